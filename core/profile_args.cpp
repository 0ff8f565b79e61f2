// Reading `--profile=` from the user arguments, and the profile name checks.
#include "core/profile_args.h"

#include "engine/io/paths.h"

#include <cstdio>
#include <cstdlib>

namespace {

constexpr std::string_view PREFIX = "--profile=";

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
    for (const std::string& a : args) {
        if (a == "--profile") {
            error = "[Game] invalid profile name: --profile needs a value (--profile=NAME, NAME of A-Z a-z 0-9 _ -)";
            return std::nullopt;
        }
        if (a.compare(0, PREFIX.size(), PREFIX) != 0) continue;
        std::string_view value = std::string_view(a).substr(PREFIX.size());
        value = value.substr(0, value.find('='));
        if (!is_valid_profile(value)) {
            error = "[Game] invalid profile name \"" + shown(value) +
                    "\": use 1 to 64 of A-Z a-z 0-9 _ -";
            return std::nullopt;
        }
        found = std::string(value);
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
