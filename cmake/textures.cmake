# The texture generator (tools/tex_gen) and the `textures` target that writes the dressing's
# seamless procedural textures into assets/textures/ (build outputs, never committed). The
# game target depends on it, so scripts/play and scripts/test always have them.
set(_qz5_tex_root ${CMAKE_CURRENT_LIST_DIR}/..)
add_executable(tex_gen ${_qz5_tex_root}/tools/tex_gen/tex_gen.cpp)
target_link_libraries(tex_gen PRIVATE PkgConfig::STB PkgConfig::WEBP)
# The tool is tiny; optimised, it writes everything in well under a second.
target_compile_options(tex_gen PRIVATE -O2)

set(_qz5_tex_out ${_qz5_tex_root}/assets/textures)
set(_qz5_textures)
foreach(_name brick wood_planks plaster_wall castle_stone roof_shingles_slate roof_tiles bark grass leaf_canopy)
  list(APPEND _qz5_textures ${_qz5_tex_out}/t64/${_name}.webp)
endforeach()
foreach(_name brick concrete asphalt grass)
  list(APPEND _qz5_textures ${_qz5_tex_out}/cc0/${_name}_normal.jpg ${_qz5_tex_out}/cc0/${_name}_rough.jpg)
endforeach()
add_custom_command(OUTPUT ${_qz5_textures}
  COMMAND tex_gen ${_qz5_tex_root}/assets 256
  DEPENDS tex_gen
  COMMENT "Generating the dressing's textures into assets/textures/"
  VERBATIM)
add_custom_target(textures ALL DEPENDS ${_qz5_textures})
if(TARGET qz5)
  add_dependencies(qz5 textures)
endif()
