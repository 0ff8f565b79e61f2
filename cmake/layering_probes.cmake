# Proof that the include roots hold: each probe compiles, for one library, a file that includes
# a header of a library above it, and passes only when the compiler cannot find that header.
function(qz5_layering_probe lib header)
  string(MAKE_C_IDENTIFIER "${lib}_sees_${header}" id)
  set(src ${CMAKE_BINARY_DIR}/layering_probes/${id}.cpp)
  file(CONFIGURE OUTPUT ${src} CONTENT "#include \"${header}\"\n")
  add_test(NAME layering_${id}
    COMMAND ${CMAKE_CXX_COMPILER} -std=c++20 -fsyntax-only
            "-I$<JOIN:$<TARGET_PROPERTY:${lib},INCLUDE_DIRECTORIES>,;-I>" ${src}
    COMMAND_EXPAND_LISTS)
  set_tests_properties(layering_${id} PROPERTIES PASS_REGULAR_EXPRESSION "${header}: No such file")
endfunction()

qz5_layering_probe(engine_scene  core/game.h)
qz5_layering_probe(qz5_mapdata   core/game.h)
qz5_layering_probe(qz5_core      player/qz5_player.h)
qz5_layering_probe(qz5_dresskit  player/qz5_player.h)
qz5_layering_probe(qz5_player    objects/boss.h)
qz5_layering_probe(qz5_player    greybox/greybox_main.h)
qz5_layering_probe(qz5_objects   greybox/greybox_main.h)
qz5_layering_probe(qz5_objects   dress/world_dresser.h)
qz5_layering_probe(qz5_testlines selftest/self_test.h)
qz5_layering_probe(qz5_ui        greybox/greybox_main.h)
qz5_layering_probe(qz5_ui        story/prologue.h)
qz5_layering_probe(qz5_ui        dress/world_dresser.h)
qz5_layering_probe(qz5_story     greybox/greybox_main.h)
qz5_layering_probe(qz5_story     dress/world_dresser.h)
qz5_layering_probe(qz5_story     selftest/prologue_bot.h)
qz5_layering_probe(qz5_dress     greybox/greybox_main.h)
qz5_layering_probe(qz5_dress     story/moments.h)
qz5_layering_probe(qz5_dress     ui/game_hud.h)
qz5_layering_probe(qz5_greybox   selftest/self_test.h)
qz5_layering_probe(qz5_greybox   selftest/move_test.h)
