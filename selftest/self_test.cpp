// The dispatch table of the self-tests and the refusals made before a run may write anything.
#include "selftest/self_test.h"

#include "engine/scene/scene_tree.h"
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
#include "selftest/prologue_bot.h"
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

#include <cmath>
#include <utility>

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
    {.key = "pulsetest", .tag = "PULSE", .routine = &PulseTest::run, .hears_beat = true, .budget_s = 60},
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

eng::Task SelfTest::capture(GreyboxMain& m, std::string tag, std::string path, bool& ok) {
    return SelfTestLines::capture(m, std::move(path), [&m, tag](const std::string& p) { return m._save_drawn(tag, p); }, ok);
}

// --- the table as the world session asks for it

namespace {

// Simulated ticks the requested test has used, over every start of the world scene: a test
// that spans reloads has one budget, not one per reload. A hung test fails in simulated time
// instead of running until the outer timeout.
int64_t g_watch_ticks = 0;

struct SessionTests : GreyboxMain::Tests {
    std::optional<std::string> unavailable(const eng::Json& args) const override { return SelfTest::unavailable(args); }
    std::optional<std::string> refusal(const eng::Json& args, const std::string& profile) const override {
        return SelfTest::refusal(args, profile);
    }
    double prologue_budget_s() const override { return PrologueBot::BUDGET_S; }
    bool hears_beat(const eng::Json& args) const override {
        const SelfTest::Entry* e = SelfTest::requested(args);
        if (!e) e = SelfTest::requested_outside(args);
        return e && e->hears_beat;
    }

    void start(GreyboxMain& m) override {
        // The first test key of the chain wins; later ones in the same run are ignored. A test
        // outside the chain (the prologue bot, the opening and outro captures) is watched too.
        const SelfTest::Entry* e = SelfTest::requested(m.args);
        if (!e) e = SelfTest::requested_outside(m.args);
        if (!e) return;
        if (m._selftest_refused()) return;
        if (!e->routine) {
            // Caught when the arguments are read; kept here for a start that skipped that step.
            SelfTest::print(SelfTest::not_built_line(*e));
            m.get_tree()->quit(1);
            return;
        }
        if (e->sets_running && !(std::string(e->key) == "structtest" && m.map_id == "home")) m._test_running = true;
        eng::start(&m, SelfTest::watchdog(m, e->tag, (int64_t)std::llround(e->budget_s * 60.0), g_watch_ticks));
        eng::start(&m, e->routine(m));
    }
};

}  // namespace

void SelfTest::install() {
    static SessionTests table;
    GreyboxMain::tests = &table;
    PrologueBot::install();
}
