# The picture generator (tools/art_gen) and the `art` target that writes the logos, the
# skyline, the clouds and the loading portrait into assets/; the files are build outputs,
# never committed.
# The game depends on it, so scripts/play and scripts/test both draw them.

get_filename_component(QZ5_ART_ROOT "${CMAKE_CURRENT_LIST_DIR}/.." ABSOLUTE)
set(_qz5_ag ${QZ5_ART_ROOT}/tools/art_gen)
add_executable(art_gen ${_qz5_ag}/main.cpp ${_qz5_ag}/canvas.cpp ${_qz5_ag}/type.cpp ${_qz5_ag}/pictures.cpp
  ${_qz5_ag}/scenery.cpp ${_qz5_ag}/signs.cpp ${_qz5_ag}/portrait.cpp)
target_include_directories(art_gen PRIVATE ${QZ5_ART_ROOT})
target_link_libraries(art_gen PRIVATE PkgConfig::FREETYPE PkgConfig::STB)
# Per-pixel loops over a few megapixels: always optimised.
target_compile_options(art_gen PRIVATE -O2)

# The heading font comes from scripts/setup; DejaVu Sans Bold stands in when it is missing.
set(_qz5_heading ${QZ5_ART_ROOT}/assets/fonts/lilita/LilitaOne-Regular.ttf)
set(_qz5_fallback /usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf)
set(_qz5_font_deps)
foreach(_f ${_qz5_heading} ${_qz5_fallback})
  if(EXISTS ${_f})
    list(APPEND _qz5_font_deps ${_f})
  endif()
endforeach()

set(_qz5_art_out ${QZ5_ART_ROOT}/assets)
set(_qz5_pictures ui/logo.png ui/credits/oku_logo.png ui/credits/qz5_logo.png
    art/horizon/atlanta_night.png art/clouds/night.png ui/block_tints_mural.png ui/loading_qz5.png)
foreach(_name atlanta_dusk city_night block_party snow highway desert cloud_sea abyss)
  list(APPEND _qz5_pictures art/horizon/${_name}.png)
endforeach()
foreach(_name dusk frost_break storm_night summer desert sunrise abyss road_dusk)
  list(APPEND _qz5_pictures art/clouds/${_name}.png)
endforeach()
foreach(_name tour_solo_crowd tour_cancelled tour_sold_out tallymarks_phone)
  list(APPEND _qz5_pictures art/signs/${_name}.png)
endforeach()
list(TRANSFORM _qz5_pictures PREPEND ${_qz5_art_out}/ OUTPUT_VARIABLE _qz5_picture_files)
add_custom_command(OUTPUT ${_qz5_picture_files}
  COMMAND art_gen --out ${_qz5_art_out} --font ${_qz5_heading} --font ${_qz5_fallback}
  DEPENDS art_gen ${_qz5_font_deps}
  COMMENT "Drawing the logos, horizons, clouds, signs and the mural into assets/"
  VERBATIM)
add_custom_target(art ALL DEPENDS ${_qz5_picture_files})
if(TARGET qz5)
  add_dependencies(qz5 art)
endif()
# The loading screen's tests read the portrait.
if(TARGET test_core)
  add_dependencies(test_core art)
endif()

# The baked shade of every dressed map, computed from its grey box by tools/bake_gen (rays
# down through the physics layer, then the sky each point can see). Rebaked when a map or the
# tool changes.
get_filename_component(_qz5_bake_root "${CMAKE_CURRENT_LIST_DIR}/.." ABSOLUTE)
add_executable(bake_gen ${_qz5_bake_root}/tools/bake_gen/bake_gen.cpp)
target_link_libraries(bake_gen PRIVATE qz5game)
target_compile_options(bake_gen PRIVATE -O2)
set(_qz5_baked_maps w1 w2 w3 w4 w5 w6 w7 middleman hub)
set(_qz5_bake_files)
set(_qz5_bake_inputs)
foreach(_m ${_qz5_baked_maps})
  list(APPEND _qz5_bake_files ${_qz5_bake_root}/assets/art/bake/${_m}_ao.png ${_qz5_bake_root}/assets/art/bake/${_m}_ao.json)
  list(APPEND _qz5_bake_inputs ${_qz5_bake_root}/design/maps/${_m}.json)
endforeach()
add_custom_command(OUTPUT ${_qz5_bake_files}
  COMMAND bake_gen ${_qz5_bake_root} ${_qz5_baked_maps}
  DEPENDS bake_gen ${_qz5_bake_inputs}
  COMMENT "Baking the shade of every dressed map into assets/art/bake/"
  VERBATIM)
add_custom_target(bake ALL DEPENDS ${_qz5_bake_files})
if(TARGET qz5)
  add_dependencies(qz5 bake)
endif()
