# The prologue: the bot plays all twelve lessons on the house map with the hero's real moves,
# the last lesson alone from a given step, and the refusal on a player's profile.
qz5_selftest(prologue_bot "^PROLOGUE SUMMARY 12 lessons, 0 missed$" --prologue-bot --profile=t_pro)
qz5_selftest(prologue_bot_grab_only "^PROLOGUE SUMMARY 12 lessons, 0 missed$"
             --prologue-bot --prologue-step=11 --profile=t_pro11)
qz5_expect_exit(prologue_bot_refused_on_player_profile 1 "^PROLOGUE FAIL --prologue-bot needs a test profile"
                --headless --prologue-bot)
set_tests_properties(prologue_bot_refused_on_player_profile PROPERTIES ENVIRONMENT "EXPECT_NO_FILES=1")
