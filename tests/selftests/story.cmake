# The story's captures: the title with its art, the credits' first logo, the prologue outro
# over the hub and the opening flight's frames (one every 1.5 s of its 10 s: 7).
qz5_capture(title_press "^TITLESHOT saved .* page= " --title-shot=@OUT@)
qz5_capture(title_credits "^TITLESHOT saved .* page=credits " --title-shot=@OUT@ --page=credits)
qz5_capture(outro_shot "^OUTRO shot saved$" --outro-shot=@OUT@ --profile=t_outro)
add_test(NAME capture_opening_shot
         COMMAND ${CMAKE_SOURCE_DIR}/tests/run_capture_dir.sh $<TARGET_FILE:qz5> "^OPENINGSHOT frames in " 7
                 --opening --opening-shot=@DIR@ --profile=t_open)
set_tests_properties(capture_opening_shot PROPERTIES TIMEOUT 600)
