// The dispatch table of the self-tests, the refusals made before a run may write anything,
// and the small text helpers every test prints with.
#include "selftest/self_test.h"

#include <cerrno>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>

// key, tag, test mode, sets _test_running, test profile, path, watchdog budget (simulated s)
const std::array<SelfTest::Entry, 27> SelfTest::DISPATCH = {{
    {"movetest", "MOVETEST", true, true, false, false, 180},
    {"uitest", "UITEST", true, true, true, false, 600},
    {"uishot", "UISHOT", true, true, true, true, 600},
    {"mechtest", "MECHTEST", true, true, true, false, 600},
    {"bubbletest", "BUBBLE", false, true, false, false, 600},
    {"worldchange-test", "WORLDCHANGE", false, false, true, false, 600},
    {"divetest", "DIVETEST", false, false, true, false, 600},
    {"kicktest", "KICKTEST", false, false, true, false, 600},
    {"mutetest", "MUTETEST", false, false, false, false, 600},
    {"victorytest", "VICTORY", false, false, true, false, 600},
    {"lineup", "LINEUP", false, false, false, true, 300},
    {"rippleshot", "RIPPLE", false, false, false, true, 300},
    {"cooptest", "COOP", false, false, true, false, 600},
    {"touchtest", "TOUCH", false, false, false, false, 600},
    {"endingtest", "ENDING", false, false, true, true, 900},
    {"hattest", "HAT", false, false, true, false, 600},
    {"mirrortest", "MIRRORTEST", false, false, false, false, 600},
    {"momenttest", "MOMENTTEST", false, false, false, true, 600},
    {"fountaintest", "FOUNTAIN", false, true, true, false, 600},
    {"pulsetest", "PULSE", false, false, false, false, 60},
    {"placecheck", "PLACE", true, false, false, false, 300},
    {"climbtest", "CLIMB", true, true, true, false, 1800},
    {"structtest", "STRUCT", true, true, true, false, 1800},
    {"worldtest", "WORLD", true, true, true, false, 1800},
    {"bosstest", "BOSS", true, true, true, false, 900},
    {"smoke", "SMOKE", true, false, false, false, 60},
    {"shot", "SHOT", true, false, false, true, 120},
}};

const SelfTest::Entry* SelfTest::requested(const eng::Json& args) {
    if (!args.is_object()) return nullptr;
    for (const Entry& e : DISPATCH)
        if (args.contains(e.key)) return &e;
    return nullptr;
}

const SelfTest::Entry* SelfTest::find(const std::string& key) {
    for (const Entry& e : DISPATCH)
        if (key == e.key) return &e;
    return nullptr;
}

std::string SelfTest::text(const eng::Json& args, const std::string& key) {
    if (!args.is_object() || !args.contains(key)) return "";
    const eng::Json& v = args[key];
    if (v.is_string()) return v.get<std::string>();
    if (v.is_boolean()) return v.get<bool>() ? "true" : "false";
    return v.dump();
}

std::optional<std::string> SelfTest::refusal(const eng::Json& args, const std::string& profile) {
    auto profile_line = [&](const char* tag, const char* what) {
        return format("%s FAIL %s needs a test profile: run it with --profile=t_<name> (this run's profile is \"%s\"), "
                      "so a player's save is never touched",
                      tag, what, profile.c_str());
    };
    if (const Entry* e = requested(args)) {
        if (e->needs_path) {
            // A bare capture argument would otherwise write into a file or folder named "true".
            const eng::Json& v = args[e->key];
            if (!v.is_string() || v.get<std::string>().empty())
                return format("%s FAIL --%s needs a path (--%s=<path>)", e->tag, e->key, e->key);
        }
        if (e->needs_test_profile && !is_test_profile(profile)) return profile_line(e->tag, (std::string("--") + e->key).c_str());
        if (std::string(e->key) == "bubbletest" && args.contains("enter") && !is_test_profile(profile))
            return profile_line(e->tag, "--bubbletest --enter=");
    }
    // The bot and the skip test save the prologue's step and its end into the profile.
    for (const char* key : {"prologue-bot", "prologue-skiptest"})
        if (args.is_object() && args.contains(key) && !is_test_profile(profile))
            return profile_line("PROLOGUE", (std::string("--") + key).c_str());
    return std::nullopt;
}

std::optional<std::vector<double>> SelfTest::numbers(const std::string& text) {
    std::vector<double> out;
    size_t at = 0;
    while (true) {
        size_t comma = text.find(',', at);
        std::string item = text.substr(at, comma == std::string::npos ? std::string::npos : comma - at);
        size_t a = item.find_first_not_of(" \t"), b = item.find_last_not_of(" \t");
        if (a == std::string::npos) return std::nullopt;
        item = item.substr(a, b - a + 1);
        char* end = nullptr;
        errno = 0;
        double d = std::strtod(item.c_str(), &end);
        if (end != item.c_str() + item.size() || errno == ERANGE || !std::isfinite(d)) return std::nullopt;
        out.push_back(d);
        if (comma == std::string::npos) break;
        at = comma + 1;
    }
    return out;
}

std::optional<long> SelfTest::whole(const std::string& text) {
    if (text.empty()) return std::nullopt;
    char* end = nullptr;
    errno = 0;
    long v = std::strtol(text.c_str(), &end, 10);
    if (end != text.c_str() + text.size() || errno == ERANGE) return std::nullopt;
    return v;
}

std::string SelfTest::format(const char* fmt, ...) {
    va_list ap;
    va_start(ap, fmt);
    va_list copy;
    va_copy(copy, ap);
    int n = std::vsnprintf(nullptr, 0, fmt, copy);
    va_end(copy);
    std::string out(n > 0 ? (size_t)n : 0, '\0');
    if (n > 0) std::vsnprintf(out.data(), out.size() + 1, fmt, ap);
    va_end(ap);
    return out;
}

std::string SelfTest::entry(bool ok, const std::string& name, const std::string& detail) {
    return std::string(ok ? "PASS " : "FAIL ") + name + ": " + detail;
}

std::string SelfTest::summary(const std::string& tag, int passed, int failed) {
    return format("%s SUMMARY %d passed, %d failed", tag.c_str(), passed, failed);
}

void SelfTest::print(const std::string& line) {
    std::fputs(line.c_str(), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

eng::Task SelfTest::watchdog(eng::Node& owner, std::string tag, int64_t budget, int64_t& used) {
    while (owner.is_inside_tree() && !owner.is_queued_for_deletion()) {
        co_await eng::next_tick();
        if (++used > budget) {
            print(tag + " FAIL timed out");
            if (eng::SceneTree* tree = owner.get_tree()) tree->quit(1);
            co_return;
        }
    }
}
