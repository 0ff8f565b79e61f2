# The worlds' own checks: boss fights, world content and solvability, route bots, wall kicks
# and the Volume cycle. One run per map (and per mission) so they run side by side.

# Every boss of the map falls to the plain bot and sets its flag. The boss stage's rounds exist
# only in their missions.
qz5_selftest(bosstest_w7 "^BOSS SUMMARY " --map=w7 --bosstest --profile=t_boss_w7)
foreach(round MM-1 MM-2 MM-3)
  qz5_selftest(bosstest_middleman_${round} "^BOSS SUMMARY " --map=middleman --mission=${round} --bosstest --profile=t_boss_${round})
endforeach()

# The climb bot on every map with climb routes; the lab's wind lane stays on for one run.
foreach(map lab w1 w2 w3 w4 w5 w6 w7)
  qz5_selftest(climbtest_${map} "^CLIMB SUMMARY " --map=${map} --climbtest --profile=t_climb_${map})
endforeach()
qz5_selftest(climbtest_lab_wind "^CLIMB SUMMARY " --map=lab --climbtest --wind --profile=t_climb_wind)

# The wall-kick bot up every shaft, and the Volume cycle. Both end with 0 whatever they find,
# so the gate reads their one line.
foreach(map lab w1)
  qz5_selftest(kicktest_${map} "^KICKTEST PASS " --map=${map} --kicktest --profile=t_kick_${map})
endforeach()
foreach(map lab w1 w2 w3 w4 w5 w6 w7 middleman)
  qz5_selftest(mutetest_${map} "^MUTETEST PASS " --map=${map} --mutetest)
endforeach()
