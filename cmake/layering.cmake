# Fails the build when game code includes a library the engine wraps (see layering_check.cmake)
# or attaches a child with add_child (see add_child_check.cmake).
set(QZ5_GAME_FOLDERS core player anim greybox objects story ui dress selftest game)
set(_qz5_layering_globs)
foreach(d ${QZ5_GAME_FOLDERS})
  list(APPEND _qz5_layering_globs ${CMAKE_SOURCE_DIR}/${d}/*.h ${CMAKE_SOURCE_DIR}/${d}/*.cpp)
endforeach()
file(GLOB_RECURSE _qz5_layering_sources CONFIGURE_DEPENDS ${_qz5_layering_globs})
set(_qz5_layering_stamp ${CMAKE_BINARY_DIR}/layering.checked)
add_custom_command(OUTPUT ${_qz5_layering_stamp}
  COMMAND ${CMAKE_COMMAND} -DROOT=${CMAKE_SOURCE_DIR} "-DFOLDERS=${QZ5_GAME_FOLDERS}"
          -P ${CMAKE_SOURCE_DIR}/cmake/add_child_check.cmake
  COMMAND ${CMAKE_COMMAND} -DROOT=${CMAKE_SOURCE_DIR} "-DFOLDERS=${QZ5_GAME_FOLDERS}" -DSTAMP=${_qz5_layering_stamp}
          -P ${CMAKE_SOURCE_DIR}/cmake/layering_check.cmake
  DEPENDS ${_qz5_layering_sources} ${CMAKE_SOURCE_DIR}/cmake/layering_check.cmake
          ${CMAKE_SOURCE_DIR}/cmake/add_child_check.cmake
  COMMENT "Checking that game code includes no SDL, GL or Bullet and attaches no orphans"
  VERBATIM)
add_custom_target(layering ALL DEPENDS ${_qz5_layering_stamp})
add_dependencies(qz5_core layering)
foreach(lib qz5_testlines qz5_dresskit qz5_anim qz5_player qz5_objects qz5_ui qz5_story qz5_dress qz5_greybox qz5_selftest)
  add_dependencies(${lib} layering)
endforeach()
