# The checks of the worlds' content and mechanics: every map's markers stand on ground, the
# song pulse hears the beat.
foreach(map hub home lab w1 w2 w3 w4 w5 w6 w7 middleman)
  qz5_selftest(placecheck_${map} "^PLACE SUMMARY 0 problems$" --map=${map} --placecheck)
endforeach()
qz5_expect_exit(pulsetest_w1 0
                "^PULSE sfx keys [0-9]+ jump (true|false)  peak [0-9.]+ avg [0-9.]+ kicks in 10 s: [0-9]+  mats [0-9]+  lights [0-9]+  music (true|false)$"
                --headless --map=w1 --pulsetest)
# The mechanics on the test course; the World 1 chains, started inside the hook's sky line
# (43 s), and outside any sky line, where the lyric check must fail.
qz5_selftest(mechtest_lab "^MECHTEST SUMMARY 10 passed, 0 failed$" --map=lab --mechtest --profile=t_mech)
qz5_selftest(mechtest_w1 "^W1TEST SUMMARY 5 passed, 0 failed$" --map=w1 --mechtest --song=43 --profile=t_w1)
qz5_expect_exit(mechtest_w1_no_sky_line 1 "^W1TEST FAIL sky lyric on the hook$"
                --headless --map=w1 --mechtest --song=20 --profile=t_w1sky)
# The progression structure: the hub's bubble locks and Tracklist, World 1's round W1-2, the
# house's not-applicable line, and World 1 outside the round, where the round's checks fail.
qz5_selftest(structtest_hub "^STRUCT SUMMARY 5 passed, 0 failed$" --map=hub --structtest --profile=t_struct_hub)
qz5_selftest(structtest_w1 "^STRUCT SUMMARY 16 passed, 0 failed$" --map=w1 --mission=W1-2 --structtest --profile=t_struct_w1)
qz5_expect_exit(structtest_home 0 "^STRUCT SUMMARY 0 passed, 0 failed \\(home: not applicable\\)$"
                --headless --map=home --structtest --profile=t_struct_home)
qz5_expect_exit(structtest_w1_free_play 1 "^STRUCT FAIL W1-2 starts at the lot entrance$"
                --headless --map=w1 --structtest --profile=t_struct_free)
