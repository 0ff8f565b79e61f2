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

# The UI test: pause menu, live rebinding, a conversation, and a timed run with its ghost; on
# the hub and on the lab, each with its first figure and its lowest visible tape.
foreach(map hub lab)
  qz5_scenario(uitest_${map} "^UITEST SUMMARY 4 passed, 0 failed$" --map=${map} --uitest --profile=t_ui_${map})
endforeach()

# The screens, captured by map; the software renderer draws only the frames read back.
function(qz5_capture_set name summary names)
  add_test(NAME capture_${name}
           COMMAND ${CMAKE_SOURCE_DIR}/tests/run_capture_files.sh $<TARGET_FILE:qz5> "${summary}" "${names}" ${ARGN})
  set_tests_properties(capture_${name} PROPERTIES TIMEOUT 600)
endfunction()
qz5_capture_set(uishot_hub "^UISHOT photo saved: .*/photo_[^/]*\\.png exists=true$"
                "ui_speech_bubble,ui_controls,ui_photo_mode" --map=hub --uishot=@DIR@ --profile=t_uishot)
qz5_capture_set(uishot_w1 "^UISHOT ui_mute_zone$" "ui_tracklist,ui_mute_zone" --map=w1 --uishot=@DIR@ --profile=t_uishot)
qz5_capture_set(uishot_lab "^UISHOT ui_triple_jump$" "ui_wardrobe,ui_spirits,ui_run,ui_triple_jump"
                --map=lab --uishot=@DIR@ --profile=t_uishot)

# World 1 changes in place once "W1-1" is won: fence gone, guard inside, the CDs kept.
qz5_scenario(worldchange_w1 "^WORLDCHANGE PASS fences=0 guard_inside=true cds=2 pos="
             --map=w1 --worldchange-test --profile=t_worldchange)
# The mirror puddle answers the weather: steps and the entry in the hook's rain, none in the
# dry intro.
qz5_scenario(mirrortest_w1_wet "^MIRRORTEST PASS rain=[0-9.]+ steps=4 hidden_before=0 solid_after=4 entry5_shown=true$"
             --map=w1 --mirrortest --song=50)
qz5_scenario(mirrortest_w1_dry "^MIRRORTEST PASS rain=0\\.00 steps=4 hidden_before=0 solid_after=0 entry5_shown=false$"
             --map=w1 --mirrortest --song=0)
