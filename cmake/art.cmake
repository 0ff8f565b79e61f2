# The picture generator (tools/art_gen) and the `art` target that writes the logos, the
# skyline and the clouds into assets/; the files are build outputs, never committed.
# The game depends on it, so scripts/play and scripts/test both draw them.

get_filename_component(QZ5_ART_ROOT "${CMAKE_CURRENT_LIST_DIR}/.." ABSOLUTE)
set(_qz5_ag ${QZ5_ART_ROOT}/tools/art_gen)
add_executable(art_gen ${_qz5_ag}/main.cpp ${_qz5_ag}/canvas.cpp ${_qz5_ag}/type.cpp ${_qz5_ag}/pictures.cpp)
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
    art/horizon/atlanta_night.png art/clouds/night.png)
list(TRANSFORM _qz5_pictures PREPEND ${_qz5_art_out}/ OUTPUT_VARIABLE _qz5_picture_files)
add_custom_command(OUTPUT ${_qz5_picture_files}
  COMMAND art_gen --out ${_qz5_art_out} --font ${_qz5_heading} --font ${_qz5_fallback}
  DEPENDS art_gen ${_qz5_font_deps}
  COMMENT "Drawing the logos, skyline and clouds into assets/"
  VERBATIM)
add_custom_target(art ALL DEPENDS ${_qz5_picture_files})
if(TARGET qz5)
  add_dependencies(qz5 art)
endif()
