// The dispatch table of the self-tests, the refusals made before a run may write anything,
// and the small text helpers every test prints with.
#include "selftest/self_test.h"

#include "core/game_args.h"
#include "engine/app/app.h"
#include "greybox/greybox_main.h"
#include "selftest/boss_test.h"
#include "selftest/bubble_test.h"
#include "selftest/climb_test.h"
#include "selftest/coop_test.h"
#include "selftest/dive_test.h"
#include "selftest/ending_test.h"
#include "selftest/fountain_test.h"
#include "selftest/hat_test.h"
#include "selftest/kick_test.h"
#include "selftest/line_up.h"
#include "selftest/mech_test.h"
#include "selftest/moment_test.h"
#include "selftest/move_test.h"
#include "selftest/mute_test.h"
#include "selftest/place_check.h"
#include "selftest/pulse_test.h"
#include "selftest/ripple_shot.h"
#include "selftest/smoke_run.h"
#include "selftest/still_shot.h"
#include "selftest/struct_test.h"
#include "selftest/touch_test.h"
#include "selftest/ui_test.h"
#include "selftest/world_change_test.h"
#include "selftest/victory_test.h"
#include "selftest/world_test.h"

#include <cerrno>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <filesystem>

// One row per line, so tests added side by side merge cleanly. A row's routine lives in
// selftest/<its file>.cpp; a row without one says it is not built.
// clang-format off
const std::vector<SelfTest::Entry> SelfTest::DISPATCH = {
    {.key = "movetest", .tag = "MOVETEST", .routine = &MoveTest::run, .test_mode = true, .sets_running = true, .budget_s = 180},
    {.key = "uitest", .tag = "UITEST", .routine = &UiTest::run, .test_mode = true, .sets_running = true, .needs_test_profile = true, .budget_s = 120},
    {.key = "uishot", .tag = "UISHOT", .routine = &UiTest::shots, .test_mode = true, .sets_running = true, .needs_test_profile = true, .needs_path = true, .budget_s = 120},
    {.key = "mechtest", .tag = "MECHTEST", .routine = &MechTest::run, .test_mode = true, .sets_running = true, .needs_test_profile = true},
    {.key = "bubbletest", .tag = "BUBBLE", .routine = &BubbleTest::run, .sets_running = true, .budget_s = 60},
    {.key = "worldchange-test", .tag = "WORLDCHANGE", .routine = &WorldChangeTest::run, .needs_test_profile = true, .budget_s = 60},
    {.key = "divetest", .tag = "DIVETEST", .routine = &DiveTest::run, .needs_test_profile = true, .budget_s = 60},
    {.key = "kicktest", .tag = "KICKTEST", .routine = &KickTest::run, .needs_test_profile = true},
    {.key = "mutetest", .tag = "MUTETEST", .routine = &MuteTest::run},
    {.key = "victorytest", .tag = "VICTORY", .routine = &VictoryTest::run, .needs_test_profile = true},
    {.key = "lineup", .tag = "LINEUP", .routine = &LineUp::run, .needs_path = true, .budget_s = 300},
    {.key = "rippleshot", .tag = "RIPPLE", .routine = &RippleShot::run, .needs_path = true, .budget_s = 300},
    {.key = "cooptest", .tag = "COOP", .routine = &CoopTest::run, .needs_test_profile = true, .budget_s = 90},
    {.key = "touchtest", .tag = "TOUCH", .routine = &TouchTest::run, .budget_s = 120},
    {.key = "endingtest", .tag = "ENDING", .routine = &EndingTest::run, .needs_test_profile = true, .needs_path = true, .budget_s = 900},
    {.key = "hattest", .tag = "HAT", .routine = &HatTest::run, .needs_test_profile = true},
    {.key = "mirrortest", .tag = "MIRRORTEST", .routine = &WorldChangeTest::mirror, .budget_s = 60},
    {.key = "momenttest", .tag = "MOMENTTEST", .routine = &MomentTest::run, .needs_path = true},
    {.key = "fountaintest", .tag = "FOUNTAIN", .routine = &FountainTest::run, .sets_running = true, .needs_test_profile = true},
    {.key = "pulsetest", .tag = "PULSE", .routine = &PulseTest::run, .budget_s = 60},
    {.key = "placecheck", .tag = "PLACE", .routine = &PlaceCheck::run, .test_mode = true, .budget_s = 300},
    {.key = "climbtest", .tag = "CLIMB", .routine = &ClimbTest::run, .test_mode = true, .sets_running = true, .needs_test_profile = true, .budget_s = 1800},
    {.key = "structtest", .tag = "STRUCT", .routine = &StructTest::run, .test_mode = true, .sets_running = true, .needs_test_profile = true, .budget_s = 1800},
    {.key = "worldtest", .tag = "WORLD", .routine = &WorldTest::run, .test_mode = true, .sets_running = true, .needs_test_profile = true, .budget_s = 1800},
    {.key = "bosstest", .tag = "BOSS", .routine = &BossTest::run, .test_mode = true, .sets_running = true, .needs_test_profile = true, .budget_s = 900},
    {.key = "smoke", .tag = "SMOKE", .routine = &SmokeRun::run, .test_mode = true, .budget_s = 60},
    {.key = "shot", .tag = "SHOT", .routine = &StillShot::run, .test_mode = true, .needs_path = true, .budget_s = 120},
};

// The piece itself does the work (the prologue runs its bot, the set pieces their captures);
// the row's routine only marks it as built, so the watchdog guards it.
static eng::Task run_by_its_piece(GreyboxMain&) { co_return; }

const std::vector<SelfTest::Entry> SelfTest::OUTSIDE = {
    {.key = "prologue-bot", .tag = "PROLOGUE", .routine = &run_by_its_piece, .needs_test_profile = true, .budget_s = 1800},
    {.key = "opening-shot", .tag = "OPENINGSHOT", .routine = &run_by_its_piece, .needs_path = true, .budget_s = 300},
    {.key = "outro-shot", .tag = "OUTRO", .routine = &run_by_its_piece, .needs_path = true, .budget_s = 300},
};
// clang-format on

const SelfTest::Entry* SelfTest::requested(const eng::Json& args) {
    if (!args.is_object()) return nullptr;
    for (const Entry& e : DISPATCH)
        if (args.contains(e.key)) return &e;
    return nullptr;
}

const SelfTest::Entry* SelfTest::requested_outside(const eng::Json& args) {
    if (!args.is_object()) return nullptr;
    for (const Entry& e : OUTSIDE)
        if (args.contains(e.key)) return &e;
    return nullptr;
}

std::string SelfTest::not_built_line(const Entry& e) {
    return format("%s FAIL --%s is not available in this build", e.tag, e.key);
}

std::optional<std::string> SelfTest::unavailable(const eng::Json& args) {
    if (const Entry* e = requested(args); e && !e->routine) return not_built_line(*e);
    if (args.is_object())
        for (const Entry& e : OUTSIDE)
            if (args.contains(e.key) && !e.routine) return not_built_line(e);
    return std::nullopt;
}

const SelfTest::Entry* SelfTest::find(const std::string& key) {
    for (const auto* table : {&DISPATCH, &OUTSIDE})
        for (const Entry& e : *table)
            if (key == e.key) return &e;
    return nullptr;
}

std::string SelfTest::text(const eng::Json& args, const std::string& key) {
    GameArgs::expect_listed(key);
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

std::string SelfTest::suffixed(const std::string& png, const std::string& suffix) {
    static const std::string ext = ".png";
    const bool has_ext = png.size() >= ext.size() && png.compare(png.size() - ext.size(), ext.size(), ext) == 0;
    return (has_ext ? png.substr(0, png.size() - ext.size()) : png) + suffix + ext;
}

eng::Task SelfTest::capture(GreyboxMain& m, std::string tag, std::string path, bool& ok) {
    ok = false;
    eng::App::request_draw_now();
    // A routine resumed in a physics tick meets the next frame pass before that frame is
    // drawn: wait on until a frame has been drawn since the request.
    const eng::App* app = eng::App::instance();
    const uint64_t asked_at = app ? app->frames() : 0;
    do {
        co_await eng::next_frame();
        if (!m.is_inside_tree() || m.is_queued_for_deletion()) co_return;
    } while (app && app->frames() == asked_at);
    const std::filesystem::path folder = std::filesystem::path(path).parent_path();
    std::error_code ec;
    if (!folder.empty()) std::filesystem::create_directories(folder, ec);
    ok = m._save_drawn(tag, path);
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
