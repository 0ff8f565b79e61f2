# The story's captures: the title with its art, the credits' first logo, the prologue outro
# over the hub and the opening flight's frames (one every 1.5 s of its 10 s: 7).
qz5_capture(title_press "^TITLESHOT saved .* page= " --title-shot=@OUT@)
qz5_capture(title_credits "^TITLESHOT saved .* page=credits " --title-shot=@OUT@ --page=credits)
qz5_capture(outro_shot "^OUTRO shot saved$" --outro-shot=@OUT@ --profile=t_outro)
add_test(NAME capture_opening_shot
         COMMAND ${CMAKE_SOURCE_DIR}/tests/run_capture_dir.sh $<TARGET_FILE:qz5> "^OPENINGSHOT frames in " 7
                 --opening --opening-shot=@DIR@ --profile=t_open)
set_tests_properties(capture_opening_shot PROPERTIES TIMEOUT 600)

# The victory scene on the boss stage, round 1 and the final round (which ends in the credits).
qz5_selftest(victory_round1 "^VICTORY round 1: scene shown, would go home now$"
             --map=middleman --mission=MM-1 --victorytest --profile=t_victory1)
qz5_selftest(victory_round3 "^VICTORY round 3: scene \\+ credits shown \\(skip prompt: true\\)$"
             --map=middleman --mission=MM-3 --victorytest --profile=t_victory3)
