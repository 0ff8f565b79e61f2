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
