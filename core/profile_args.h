// The one reader of the `--profile=` argument, shared by the save profile and the settings so
// both always agree on the profile, and the name checks that keep profile names safe as files.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The profile of the last `--profile=` argument among the user arguments, read by the one
// rule of eng::Args ("--profile=a=b" is the name "a=b", and refused). nullopt with an empty error when
// no such argument is given. A name outside [A-Za-z0-9_-]{1,64}, in any `--profile`
// argument (a bare `--profile` included), gives nullopt and a tagged message in error; the
// caller must then stop before anything is written rather than fall back to a player's slot.
std::optional<std::string> parse_profile_arg(const std::vector<std::string>& args, std::string& error);

// The profile to run: the argument's, else fallback. On a refused name prints the error on
// stderr and ends the process with exit code 2.
std::string profile_from_args_or_exit(const std::vector<std::string>& args,
                                      const std::string& fallback = "slot1");

// The exit code of a refused profile name.
inline constexpr int PROFILE_ARG_EXIT_CODE = 2;

// [A-Za-z0-9_-]{1,64}: the only names that become save files and ghost folders.
bool is_valid_profile(std::string_view name);
// The names a `last_slot` setting may hold: "slot1", "slot2" or "slot3".
bool is_slot_name(std::string_view name);
