# The story's captures and scenes. The title with its logo, skyline, clouds and stars is
# captured here; the credits page, the opening's frames and the outro take minutes of software
# rendering each, so they are run by hand (see the README's capture rows), not on every test run.
qz5_capture(title_press "^TITLESHOT saved .* page= " --title-shot=@OUT@)

# The victory scene on the boss stage, round 1 and the final round (which ends in the credits).
qz5_selftest(victory_round1 "^VICTORY round 1: scene shown, would go home now$"
             --map=middleman --mission=MM-1 --victorytest --profile=t_victory1)
qz5_selftest(victory_round3 "^VICTORY round 3: scene \\+ credits shown \\(skip prompt: true\\)$"
             --map=middleman --mission=MM-3 --victorytest --profile=t_victory3)
