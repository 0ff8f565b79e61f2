// Reading `--profile=` from the user arguments, and the profile name checks.
#include "core/profile_args.h"

#include "engine/app/args.h"
#include "engine/io/paths.h"

#include <cstdio>
#include <cstdlib>

namespace {

constexpr std::string_view KEY = "profile";

// Keeps an unprintable or endless name from garbling the error line.
std::string shown(std::string_view s) {
    std::string out;
    for (char c : s.substr(0, 80)) {
        unsigned char u = (unsigned char)c;
        out += (u < 0x20 || u == 0x7f) ? '?' : c;
    }
    if (s.size() > 80) out += "...";
    return out;
}

}  // namespace

bool is_valid_profile(std::string_view name) { return eng::is_valid_profile_name(name); }

bool is_slot_name(std::string_view name) {
    return name == "slot1" || name == "slot2" || name == "slot3";
}

std::optional<std::string> parse_profile_arg(const std::vector<std::string>& args, std::string& error) {
    error.clear();
    std::optional<std::string> found;
    // Every `--profile` is checked, not only the last: a bad one never falls back to a slot.
    for (const std::string& a : args) {
        eng::Args::Arg arg = eng::Args::split(a);
        if (arg.key != KEY) continue;
        if (!arg.value) {
            error = "[Game] invalid profile name: --profile needs a value (--profile=NAME, NAME of A-Z a-z 0-9 _ -)";
            return std::nullopt;
        }
        if (!is_valid_profile(*arg.value)) {
            error = "[Game] invalid profile name \"" + shown(*arg.value) + "\": use 1 to 64 of A-Z a-z 0-9 _ -";
            return std::nullopt;
        }
        found = std::move(arg.value);
    }
    return found;
}

std::string profile_from_args_or_exit(const std::vector<std::string>& args, const std::string& fallback) {
    std::string error;
    std::optional<std::string> p = parse_profile_arg(args, error);
    if (!error.empty()) {
        std::fprintf(stderr, "%s\n", error.c_str());
        std::fflush(stderr);
        std::exit(PROFILE_ARG_EXIT_CODE);
    }
    return p.value_or(fallback);
}
