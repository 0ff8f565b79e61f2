# The checks of the worlds' content and mechanics: every map's markers stand on ground, the
# song pulse hears the beat.
foreach(map hub home lab w1 w2 w3 w4 w5 w6 w7 middleman)
  qz5_selftest(placecheck_${map} "^PLACE SUMMARY 0 problems$" --map=${map} --placecheck)
endforeach()
qz5_expect_exit(pulsetest_w1 0
                "^PULSE sfx keys [0-9]+ jump (true|false)  peak [0-9.]+ avg [0-9.]+ kicks in 10 s: [0-9]+  mats [0-9]+  lights [0-9]+  music (true|false)$"
                --headless --map=w1 --pulsetest)
