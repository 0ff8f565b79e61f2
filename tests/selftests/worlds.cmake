# The worlds' own checks: boss fights, world content and solvability, route bots, wall kicks
# and the Volume cycle. One run per map (and per mission) so they run side by side.

# Every boss of the map falls to the plain bot and sets its flag. The boss stage's rounds exist
# only in their missions.
qz5_selftest(bosstest_w7 "^BOSS SUMMARY " --map=w7 --bosstest --profile=t_boss_w7)
foreach(round MM-1 MM-2 MM-3)
  qz5_selftest(bosstest_middleman_${round} "^BOSS SUMMARY " --map=middleman --mission=${round} --bosstest --profile=t_boss_${round})
endforeach()
