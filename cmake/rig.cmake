# The hero's rigged model (tools/rig_gen) written into assets/models/qz5_rig/ at build time,
# and the small test rigs into the build folder; never committed.
get_filename_component(QZ5_RIG_ROOT "${CMAKE_CURRENT_LIST_DIR}/.." ABSOLUTE)

add_executable(rig_gen ${QZ5_RIG_ROOT}/tools/rig_gen/rig_gen.cpp)
target_link_libraries(rig_gen PRIVATE engine_io TinyGLTF::TinyGLTF)

set(QZ5_RIG_FILE ${QZ5_RIG_ROOT}/assets/models/qz5_rig/qz5_rigged.glb)
set(QZ5_TEST_RIGS ${CMAKE_BINARY_DIR}/test_rigs)
set(_rig_outputs ${QZ5_RIG_FILE})
add_custom_command(OUTPUT ${QZ5_RIG_FILE}
  COMMAND rig_gen ${QZ5_RIG_FILE} --kind=hero
  DEPENDS rig_gen
  COMMENT "Generating the hero rig into assets/models/qz5_rig/"
  VERBATIM)
# The older rig's separate top hat, worn by rigs that bring a beanie instead of their own hat.
set(QZ5_TOP_HAT_FILE ${QZ5_RIG_ROOT}/assets/characters/zoq/zoq_tophat.glb)
add_custom_command(OUTPUT ${QZ5_TOP_HAT_FILE}
  COMMAND rig_gen ${QZ5_TOP_HAT_FILE} --kind=tophat
  DEPENDS rig_gen
  VERBATIM)
list(APPEND _rig_outputs ${QZ5_TOP_HAT_FILE})
foreach(_kind nolids beanie noskel longlegs)
  add_custom_command(OUTPUT ${QZ5_TEST_RIGS}/rig_${_kind}.glb
    COMMAND rig_gen ${QZ5_TEST_RIGS}/rig_${_kind}.glb --kind=${_kind}
    DEPENDS rig_gen
    VERBATIM)
  list(APPEND _rig_outputs ${QZ5_TEST_RIGS}/rig_${_kind}.glb)
endforeach()
add_custom_target(rig ALL DEPENDS ${_rig_outputs})
add_dependencies(qz5 rig)

# Tests read the generated rigs.
foreach(_t test_engine_render test_anim test_player qz5_bench)
  if(TARGET ${_t})
    add_dependencies(${_t} rig)
    target_compile_definitions(${_t} PRIVATE QZ5_TEST_RIGS="${QZ5_TEST_RIGS}" QZ5_RIG_FILE="${QZ5_RIG_FILE}")
  endif()
endforeach()
