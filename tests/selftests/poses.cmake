# The hero's pose sheet: every animation state drawn once on the offscreen driver, for eyes.
add_executable(pose_sheet ${CMAKE_SOURCE_DIR}/tools/pose_sheet/pose_sheet.cpp)
target_link_libraries(pose_sheet PRIVATE qz5game)
add_dependencies(pose_sheet rig)
add_test(NAME capture_pose_sheet
         COMMAND ${CMAKE_SOURCE_DIR}/tests/run_capture.sh $<TARGET_FILE:pose_sheet> "^POSESHEET saved " @OUT@ --cell=120x150)
set_tests_properties(capture_pose_sheet PROPERTIES TIMEOUT 300)
