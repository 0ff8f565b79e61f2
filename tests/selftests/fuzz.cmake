# Every shipped map, design file, save and settings file damaged in each known way, each case a
# headless start of the real game: it starts, or ends with exit code 1 and a message.
add_executable(test_fuzz ${CMAKE_SOURCE_DIR}/tests/fuzz/bad_input_fuzz.cpp)
target_link_libraries(test_fuzz PRIVATE engine_io GTest::gtest)
target_compile_definitions(test_fuzz PRIVATE QZ5_SOURCE_DIR="${CMAKE_SOURCE_DIR}")
add_dependencies(test_fuzz qz5)
add_test(NAME fuzz_bad_input COMMAND test_fuzz $<TARGET_FILE:qz5>)
set_tests_properties(fuzz_bad_input PROPERTIES TIMEOUT 1200 LABELS fuzz)
