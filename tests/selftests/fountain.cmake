# The hub's fountain plaza: its mic stand leads to the top tape and its lookout pole back up.
qz5_selftest(fountaintest_hub "^FOUNTAIN SUMMARY " --map=hub --fountaintest --profile=t_fountain)
