# The prologue: the bot plays all twelve lessons on the house map with the hero's real moves,
# the last lesson alone from a given step, and the refusal on a player's profile.
qz5_selftest(prologue_bot "^PROLOGUE SUMMARY 12 lessons, 0 missed$" --prologue-bot --profile=t_pro)
qz5_selftest(prologue_bot_grab_only "^PROLOGUE SUMMARY 12 lessons, 0 missed$"
             --prologue-bot --prologue-step=11 --profile=t_pro11)
qz5_expect_exit(prologue_bot_refused_on_player_profile 1 "^PROLOGUE FAIL --prologue-bot needs a test profile"
                --headless --prologue-bot)
set_tests_properties(prologue_bot_refused_on_player_profile PROPERTIES ENVIRONMENT "EXPECT_NO_FILES=1")

# "Skip the prologue" from the pause menu: the closing card, the end saved, the hub with the outro.
qz5_selftest(prologue_skiptest "^PROLOGUE SKIPTEST hub loaded outro=true$"
             --prologue --prologue-skiptest --profile=t_skip)
qz5_expect_exit(prologue_skiptest_done_line 0 "^PROLOGUE DONE skipped=true "
                --headless --prologue --prologue-skiptest --profile=t_skip)
# The walk-in by teleports, then the lessons; and a new game's first seconds.
qz5_expect_exit(prologue_walkin 0 "^PROLOGUE WALKIN done$"
                --headless --prologue-bot --opening --walkin-test --profile=t_walk)
qz5_expect_exit(prologue_newgame 0 "^PROLOGUE RUN step=0$" --headless --newgame --profile=t_new)
