# The game's own self-tests, each a headless run of qz5 judged by its printed lines.
function(qz5_selftest name summary)
  add_test(NAME selftest_${name}
           COMMAND ${CMAKE_SOURCE_DIR}/tests/run_selftest.sh $<TARGET_FILE:qz5> "${summary}" ${ARGN})
  set_tests_properties(selftest_${name} PROPERTIES TIMEOUT 900)
endfunction()

qz5_selftest(smoke_lab "^SMOKE map=lab " --map=lab --smoke)
qz5_selftest(movetest_lab "^MOVETEST SUMMARY " --map=lab --movetest --profile=t_movetest)

function(qz5_expect_exit name code pattern)
  add_test(NAME ${name} COMMAND ${CMAKE_SOURCE_DIR}/tests/expect_exit.sh ${code} "${pattern}" $<TARGET_FILE:qz5> ${ARGN})
endfunction()

qz5_expect_exit(map_missing_ends_with_1 1 "^MapData: cannot open .*nowhere\\.json$" --headless --map=nowhere)
qz5_expect_exit(map_id_refused_as_missing 1 "^MapData: cannot open " --headless --map=../etc/passwd)

qz5_expect_exit(bad_profile_ends_with_2 2 "^\\[Game\\] invalid profile name" --headless --profile=../x --smoke)
set_tests_properties(bad_profile_ends_with_2 PROPERTIES ENVIRONMENT "EXPECT_NO_FILES=1")

# Refusals come before anything is written: a profile-writing test on a player's profile,
# and a capture argument without its path.
qz5_expect_exit(victorytest_refused_on_player_profile 1 "^VICTORY FAIL --victorytest needs a test profile" --headless --map=lab --victorytest)
set_tests_properties(victorytest_refused_on_player_profile PROPERTIES ENVIRONMENT "EXPECT_NO_FILES=1")
qz5_expect_exit(bare_shot_refused 1 "^SHOT FAIL --shot needs a path" --headless --map=lab --shot)
set_tests_properties(bare_shot_refused PROPERTIES ENVIRONMENT "EXPECT_NO_FILES=1")

# Captures draw with the offscreen GL driver and must leave a valid PNG.
function(qz5_capture name summary)
  add_test(NAME capture_${name}
           COMMAND ${CMAKE_SOURCE_DIR}/tests/run_capture.sh $<TARGET_FILE:qz5> "${summary}" ${ARGN})
  set_tests_properties(capture_${name} PROPERTIES TIMEOUT 600)
endfunction()

qz5_capture(shot_lab "^SHOT saved " --map=lab --shot=@OUT@ --frames=5)

# Every shipped map starts, builds and stands the hero on the ground.
foreach(map hub home w1 w2 w3 w4 w5 w6 w7 middleman)
  qz5_selftest(smoke_${map} "^SMOKE map=${map} .* state=idle$" --map=${map} --smoke)
endforeach()
qz5_capture(title_main "^TITLESHOT saved " --title-shot=@OUT@ --page=main)

# Each topic declares its own self-tests in a file of its own under tests/selftests/.
file(GLOB qz5_selftest_topics CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tests/selftests/*.cmake)
foreach(topic ${qz5_selftest_topics})
  include(${topic})
endforeach()
