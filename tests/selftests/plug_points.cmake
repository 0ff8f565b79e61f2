# Tests and captures not built yet end at once with their FAIL line and exit code 1, on a
# player's profile and on a test profile alike, instead of playing on until killed. When one
# of these is built, its own test replaces its lines here.
foreach(profile slot1 t_plug)
  qz5_expect_exit(not_built_worldtest_${profile} 1 "^WORLD FAIL --worldtest is not available in this build$"
                  --headless --map=lab --worldtest --profile=${profile})
endforeach()
