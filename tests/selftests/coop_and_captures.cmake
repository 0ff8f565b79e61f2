# Scenario tests of players, the ending, hats and touch, and the capture tools. Captures draw
# only the frames they keep (--draw-on-request).
function(qz5_capture_set name summary files)
  add_test(NAME capture_${name}
           COMMAND ${CMAKE_SOURCE_DIR}/tests/run_capture_set.sh $<TARGET_FILE:qz5> "${summary}" "${files}" ${ARGN})
  set_tests_properties(capture_${name} PROPERTIES TIMEOUT 600)
endfunction()

# A second player joins on the lab, plays for Player 1's save and leaves; nobody joins on the hub.
qz5_selftest(cooptest_lab "^COOP SUMMARY 0 failed$" --map=lab --cooptest --profile=t_coop)
qz5_selftest(cooptest_hub "^COOP SUMMARY 0 failed$" --map=hub --cooptest --profile=t_coop_hub)
qz5_capture_set(cooptest_lab "^COOP SUMMARY 0 failed$" "@DIR@/coop_split.png,@DIR@/coop_menu.png"
                --map=lab --cooptest=@DIR@ --profile=t_coop_shots)
# The durag's speed and the headphones' beams on World 1.
qz5_selftest(hattest_w1 "^HAT SUMMARY 0 failed$" --map=w1 --hattest --profile=t_hat)
# Fingers on the on-screen controls: stick, JUMP and the camera drag.
qz5_selftest(touchtest_hub "^TOUCH SUMMARY 0 failed$" --map=hub --touchtest)
# The ending after the last boss tape: the son beside Q.Z.5, the flag set, three pictures.
qz5_capture_set(endingtest_hub "^ENDING shown \\(son there: true, ending_seen: true\\)$"
                "@DIR@/ending_0.png,@DIR@/ending_1.png,@DIR@/ending_2.png"
                --map=hub --endingtest=@DIR@ --profile=t_ending)
# Capture tools on the hub: a ripple over the bubble B1; the tape moment, the world-open moment
# and the loading screen.
qz5_capture_set(rippleshot_hub "^RIPPLE saved$" "@DIR@/ripple_0.png,@DIR@/ripple_1.png"
                --map=hub --rippleshot=@DIR@/ripple.png)
qz5_capture_set(momenttest_hub "^MOMENTTEST done$" "@DIR@/tape.png,@DIR@/world_open.png,@DIR@/loading.png"
                --map=hub --momenttest=@DIR@)
# The victory scene of each round against The Dodezavov, captured: the final round ends in the
# credits, its pictures in the order 0, 5, 1, 2.
foreach(round 1 2)
  qz5_capture_set(victorytest_round${round} "^VICTORY round ${round}: scene shown, would go home now$"
                  "@DIR@/victory_0.png,@DIR@/victory_1.png"
                  --map=middleman --mission=MM-${round} --victorytest=@DIR@ --profile=t_victory_shots${round})
endforeach()
qz5_capture_set(victorytest_round3 "^VICTORY round 3: scene \\+ credits shown \\(skip prompt: true\\)$"
                "@DIR@/victory_0.png,@DIR@/victory_5.png,@DIR@/victory_1.png,@DIR@/victory_2.png"
                --map=middleman --mission=MM-3 --victorytest=@DIR@ --profile=t_victory_shots3)
set_tests_properties(capture_victorytest_round3 PROPERTIES
                     ENVIRONMENT "CAPTURE_ORDER=SHOT victory_0,SHOT victory_5,SHOT victory_1,SHOT victory_2")
# Every spirit kind, eight townsfolk and both bosses in rows in front of the lab's spawn.
qz5_capture_set(lineup_lab "^LINEUP saved$"
                "@DIR@/line_0.png,@DIR@/line_1.png,@DIR@/line_2.png,@DIR@/line_people.png,@DIR@/line_boss.png"
                --map=lab --lineup=@DIR@/line.png)
