# Scenario self-tests that span screens and scene reloads: the hub's bubbles, the dive test's
# two runs on one profile, the UI test and captures, the world change and the mirror puddle.
# Each also must end with exit code 0 (SELFTEST_EXIT), so a crash after the last line fails.
function(qz5_scenario name summary)
  qz5_selftest(${name} "${summary}" ${ARGN})
  set_tests_properties(selftest_${name} PROPERTIES ENVIRONMENT "SELFTEST_EXIT=0")
endfunction()

# Every bubble of the hub touched and reported; then through B1 into World 1's first track.
qz5_scenario(bubbletest_hub "^BUBBLE B1 open=true tracklist=true hud=" --map=hub --bubbletest)
qz5_scenario(bubbletest_enter_b1 "^WORLD LOADED w1 mission=W1-1 save=t_bubble$"
             --map=hub --bubbletest --enter=B1 --profile=t_bubble)

# The dive test twice on one profile: the second start runs after the first and finds the
# tape it won still gone from the world.
set(qz5_dive_home ${CMAKE_BINARY_DIR}/selftest_homes/divetest)
qz5_selftest(divetest_w1_first "^DIVETEST SUMMARY 0 failed " --map=w1 --divetest --profile=t_dive)
set_tests_properties(selftest_divetest_w1_first PROPERTIES
                     ENVIRONMENT "SELFTEST_EXIT=0;SELFTEST_HOME=${qz5_dive_home};SELFTEST_FRESH=1"
                     FIXTURES_SETUP divetest_profile)
qz5_selftest(divetest_w1_again "^DIVETEST PASS owned tapes gone after reload: 0 left in the world$"
             --map=w1 --divetest --profile=t_dive)
set_tests_properties(selftest_divetest_w1_again PROPERTIES
                     ENVIRONMENT "SELFTEST_EXIT=0;SELFTEST_HOME=${qz5_dive_home}"
                     FIXTURES_REQUIRED divetest_profile)
