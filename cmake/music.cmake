# The song generator (tools/music_gen) and the `music` target that writes the game's songs into
# assets/music/ from the cue sheets; the files are build outputs, never committed.
# Needs libvorbis-dev and libmp3lame-dev; without them the target is skipped with a note.

get_filename_component(QZ5_MUSIC_ROOT "${CMAKE_CURRENT_LIST_DIR}/.." ABSOLUTE)
option(QZ5_MUSIC "Generate the songs as part of the default build" ON)

find_package(PkgConfig REQUIRED)
find_package(Threads REQUIRED)
if(NOT TARGET nlohmann_json::nlohmann_json)
  find_package(nlohmann_json REQUIRED)
endif()
pkg_check_modules(QZ5_VORBISENC IMPORTED_TARGET vorbisenc vorbis ogg)
pkg_check_modules(QZ5_LAME IMPORTED_TARGET lame)

if(NOT QZ5_VORBISENC_FOUND OR NOT QZ5_LAME_FOUND)
  message(STATUS "music: libvorbis-dev or libmp3lame-dev missing (scripts/setup installs them); no songs")
  return()
endif()

set(_qz5_mg ${QZ5_MUSIC_ROOT}/tools/music_gen)
add_library(music_gen_core STATIC
  ${_qz5_mg}/synth.cpp ${_qz5_mg}/song.cpp ${_qz5_mg}/styles.cpp ${_qz5_mg}/encode.cpp)
target_include_directories(music_gen_core PUBLIC ${QZ5_MUSIC_ROOT})
target_link_libraries(music_gen_core PUBLIC PkgConfig::QZ5_VORBISENC PkgConfig::QZ5_LAME
  nlohmann_json::nlohmann_json Threads::Threads)
# Sixty-odd seconds of synthesis at -O0 would be minutes; the tool is always optimised.
target_compile_options(music_gen_core PRIVATE -O2)
add_executable(music_gen ${_qz5_mg}/main.cpp)
target_link_libraries(music_gen PRIVATE music_gen_core)

# The songs: every map's `music` file, then every entry of the song list that no map names
# (the hub song, the ending) as .ogg. A map's own cue sheet times its song.
set(_qz5_design ${QZ5_MUSIC_ROOT}/design)
set(_qz5_song_args)
set(_qz5_song_files)
set(_qz5_cue_files)
file(GLOB _qz5_maps ${_qz5_design}/maps/*.json)
list(SORT _qz5_maps)
foreach(_map ${_qz5_maps})
  get_filename_component(_id ${_map} NAME_WE)
  file(READ ${_map} _txt)
  string(JSON _mus ERROR_VARIABLE _err GET "${_txt}" music)
  if(_err OR NOT _mus MATCHES "^assets/music/([^/]+\\.(ogg|mp3))$")
    continue()
  endif()
  set(_file ${CMAKE_MATCH_1})
  if(_file IN_LIST _qz5_song_files)
    continue()
  endif()
  list(APPEND _qz5_song_files ${_file})
  if(EXISTS ${_qz5_design}/cues/${_id}.json)
    list(APPEND _qz5_song_args "${_file}=${_id}")
    list(APPEND _qz5_cue_files ${_qz5_design}/cues/${_id}.json)
  else()
    list(APPEND _qz5_song_args "${_file}")
  endif()
endforeach()
if(EXISTS ${_qz5_design}/songs.json)
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${_qz5_design}/songs.json)
  file(READ ${_qz5_design}/songs.json _txt)
  string(JSON _n ERROR_VARIABLE _err LENGTH "${_txt}")
  if(NOT _err AND _n GREATER 0)
    math(EXPR _last "${_n} - 1")
    foreach(_i RANGE ${_last})
      string(JSON _key MEMBER "${_txt}" ${_i})
      if(NOT "${_key}.ogg" IN_LIST _qz5_song_files AND NOT "${_key}.mp3" IN_LIST _qz5_song_files)
        list(APPEND _qz5_song_files "${_key}.ogg")
        list(APPEND _qz5_song_args "${_key}.ogg")
      endif()
    endforeach()
  endif()
endif()

set(_qz5_music_out ${QZ5_MUSIC_ROOT}/assets/music)
list(TRANSFORM _qz5_song_files PREPEND ${_qz5_music_out}/ OUTPUT_VARIABLE _qz5_song_outputs)
if(_qz5_song_outputs)
  # The songs' key: everything they are made from. A new key remakes them; the same key
  # (a relinked tool, another build folder) keeps the files on disk.
  file(GLOB _qz5_mg_sources ${_qz5_mg}/*.cpp ${_qz5_mg}/*.h)
  list(SORT _qz5_mg_sources)
  set(_qz5_key_text "${_qz5_song_args}")
  foreach(_f ${_qz5_mg_sources} ${_qz5_cue_files} ${_qz5_design}/songs.json)
    if(EXISTS ${_f})
      file(SHA256 ${_f} _h)
      string(APPEND _qz5_key_text "|${_h}")
    endif()
  endforeach()
  string(SHA256 _qz5_song_key "${_qz5_key_text}")
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${_qz5_mg_sources} ${_qz5_cue_files})
  string(REPLACE ";" "|" _qz5_args_joined "--design;${_qz5_design};--out;${_qz5_music_out};${_qz5_song_args}")
  string(REPLACE ";" "|" _qz5_outputs_joined "${_qz5_song_outputs}")
  add_custom_command(OUTPUT ${_qz5_song_outputs}
    COMMAND ${CMAKE_COMMAND} -DGEN=$<TARGET_FILE:music_gen> -DOUT=${_qz5_music_out} -DKEY=${_qz5_song_key}
            "-DARGS=${_qz5_args_joined}" "-DOUTPUTS=${_qz5_outputs_joined}" -P ${QZ5_MUSIC_ROOT}/cmake/music_run.cmake
    DEPENDS music_gen ${_qz5_cue_files} ${_qz5_design}/songs.json ${QZ5_MUSIC_ROOT}/cmake/music_run.cmake
    COMMENT "Generating the songs into assets/music/ (when their inputs changed)"
    VERBATIM)
  if(QZ5_MUSIC)
    add_custom_target(music ALL DEPENDS ${_qz5_song_outputs})
  else()
    add_custom_target(music DEPENDS ${_qz5_song_outputs})
  endif()
endif()

# The generator's own test: songs decode with the game's decoders and follow their sheets.
if(TARGET engine_audio AND TARGET GTest::gtest_main AND EXISTS ${QZ5_MUSIC_ROOT}/tests/tools/music_gen_test.cpp)
  add_executable(test_tools_music_gen ${QZ5_MUSIC_ROOT}/tests/tools/music_gen_test.cpp)
  target_link_libraries(test_tools_music_gen PRIVATE music_gen_core engine_audio GTest::gtest GTest::gtest_main)
  if(COMMAND gtest_discover_tests)
    gtest_discover_tests(test_tools_music_gen DISCOVERY_TIMEOUT 30)
  endif()
endif()
