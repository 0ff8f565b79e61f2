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
foreach(map lab w1 w2 w3 w4 w5 w6 w7)
  qz5_selftest(kicktest_${map} "^KICKTEST PASS " --map=${map} --kicktest --profile=t_kick_${map})
endforeach()
foreach(map lab w1 w2 w3 w4 w5 w6 w7 middleman)
  qz5_selftest(mutetest_${map} "^MUTETEST PASS " --map=${map} --mutetest)
endforeach()

# Each world's counts, feature checks and solve pass in free play, then the solve pass and the
# tape and spawn checks of every mission.
foreach(map w1 w2 w3 w4 w5 w6 w7 middleman)
  qz5_selftest(worldtest_${map} "^WORLD SUMMARY ${map}: [0-9]+ passed, 0 failed$" --map=${map} --worldtest --profile=t_world_${map})
endforeach()
foreach(world 1 2 3 4 5 6 7)
  foreach(k 1 2 3 4 5 6 7 8)
    qz5_selftest(worldtest_w${world}_W${world}-${k} "^WORLD SUMMARY w${world} W${world}-${k}: [0-9]+ passed, 0 failed$"
                 --map=w${world} --mission=W${world}-${k} --worldtest --profile=t_world_w${world}_${k})
  endforeach()
endforeach()
foreach(round MM-1 MM-2 MM-3)
  qz5_selftest(worldtest_middleman_${round} "^WORLD SUMMARY middleman ${round}: [0-9]+ passed, 0 failed$"
               --map=middleman --mission=${round} --worldtest --profile=t_world_${round})
endforeach()
