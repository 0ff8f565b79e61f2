// The self-test harness pieces: the argument dictionary, which test a run starts, the
// refusals made before anything is written, option lists, the printed line grammar, the
// watchdog and the movement test's expectations from the tuning.
#include "core/game_args.h"
#include "greybox/greybox_main.h"
#include "selftest/move_test.h"
#include "selftest/self_test.h"

#include <gtest/gtest.h>

#include <array>
#include <fstream>
#include <regex>
#include <set>
#include <string>
#include <vector>

using eng::Json;

namespace {

Json args_of(std::vector<std::string> a) { return GreyboxMain::parse_args(a); }

TEST(SelfTestArgs, DictionaryForms) {
    Json a = args_of({"--map=Lab", "smoke", "--key=", "--cam=1=2", "--map=w1", "-x"});
    EXPECT_EQ(a["map"], "w1");        // a later key replaces an earlier one
    EXPECT_EQ(a["smoke"], true);      // no dashes, no "=": the key, true
    EXPECT_EQ(a["key"], "");          // present, with an empty text
    EXPECT_EQ(a["cam"], "1=2");       // split at the first "=" only
    EXPECT_TRUE(a.contains("-x"));    // only a leading "--" is removed
    EXPECT_EQ(SelfTest::text(a, "smoke"), "true");
    EXPECT_EQ(SelfTest::text(a, "shot"), "");
}

TEST(SelfTestDispatch, FirstKeyInTableOrderWins) {
    struct Case {
        std::vector<std::string> argv;
        const char* want;  // nullptr: nothing starts
    };
    const Case cases[] = {
        {{"--worldtest", "--movetest"}, "movetest"},
        {{"--smoke", "--pulsetest"}, "pulsetest"},
        {{"--shot=a.png", "--smoke"}, "smoke"},
        {{"smoke"}, "smoke"},
        {{"--mtdebug", "--map=lab"}, nullptr},  // options of a test start nothing
        {{"--prologue-bot"}, nullptr},          // handled by the prologue, not the chain
        {{}, nullptr},
    };
    for (const Case& c : cases) {
        const SelfTest::Entry* e = SelfTest::requested(args_of(c.argv));
        if (!c.want) {
            EXPECT_EQ(e, nullptr) << c.argv.size();
        } else {
            ASSERT_NE(e, nullptr) << c.want;
            EXPECT_STREQ(e->key, c.want);
        }
    }
    // The table holds each key once, and the tests that end with 1 on failure are test mode.
    for (size_t i = 0; i < SelfTest::DISPATCH.size(); ++i)
        for (size_t j = i + 1; j < SelfTest::DISPATCH.size(); ++j)
            EXPECT_STRNE(SelfTest::DISPATCH[i].key, SelfTest::DISPATCH[j].key);
    EXPECT_STREQ(SelfTest::DISPATCH.front().key, "movetest");
    EXPECT_STREQ(SelfTest::DISPATCH.back().key, "shot");
}

TEST(SelfTestRefusal, ProfileWritingTestsNeedATestProfile) {
    struct Case {
        std::vector<std::string> argv;
        std::string profile;
        const char* line_starts;  // nullptr: allowed
    };
    const Case cases[] = {
        {{"--uitest"}, "slot1", "UITEST FAIL --uitest needs a test profile"},
        {{"--uitest"}, "t_ui", nullptr},
        {{"--uitest"}, "T_ui", "UITEST FAIL"},  // the prefix is lower case
        {{"--movetest"}, "slot1", nullptr},     // writes nothing
        {{"--movetest", "--uitest"}, "slot1", nullptr},  // only the first test counts
        {{"--worldtest", "--structtest"}, "slot2", "STRUCT FAIL"},
        {{"--bubbletest"}, "slot1", nullptr},
        {{"--bubbletest", "--enter=B1"}, "slot1", "BUBBLE FAIL"},
        {{"--prologue-bot"}, "slot1", "PROLOGUE FAIL"},
        {{"--prologue-bot"}, "t_p", nullptr},
        {{"--smoke", "--prologue-bot"}, "slot3", "PROLOGUE FAIL"},
    };
    for (const Case& c : cases) {
        auto line = SelfTest::refusal(args_of(c.argv), c.profile);
        if (!c.line_starts) {
            EXPECT_FALSE(line.has_value()) << c.argv[0] << " on " << c.profile << ": " << line.value_or("");
        } else {
            ASSERT_TRUE(line.has_value()) << c.argv[0] << " on " << c.profile;
            EXPECT_EQ(line->rfind(c.line_starts, 0), 0u) << *line;
            EXPECT_NE(line->find(c.profile), std::string::npos) << *line;
        }
    }
}

TEST(SelfTestRefusal, CaptureArgumentsNeedAPath) {
    EXPECT_EQ(SelfTest::refusal(args_of({"--shot"}), "t_a").value_or(""), "SHOT FAIL --shot needs a path (--shot=<path>)");
    EXPECT_TRUE(SelfTest::refusal(args_of({"--shot="}), "t_a").has_value());
    EXPECT_TRUE(SelfTest::refusal(args_of({"--endingtest"}), "t_a").has_value());
    EXPECT_FALSE(SelfTest::refusal(args_of({"--shot=out.png"}), "slot1").has_value());
    // Optional folders may be left out.
    EXPECT_FALSE(SelfTest::refusal(args_of({"--victorytest"}), "t_a").has_value());
    EXPECT_FALSE(SelfTest::refusal(args_of({"--cooptest"}), "t_a").has_value());
    // A path does not excuse the profile.
    EXPECT_TRUE(SelfTest::refusal(args_of({"--uishot=out"}), "slot1").has_value());
}

TEST(SelfTestOptions, NumberLists) {
    EXPECT_EQ(SelfTest::numbers("0,60,80,0,0,0").value(), (std::vector<double>{0, 60, 80, 0, 0, 0}));
    EXPECT_EQ(SelfTest::numbers(" 1.5, -2 ,3e1").value(), (std::vector<double>{1.5, -2, 30}));
    for (const char* bad : {"", "true", "1,,2", "1,2,", "1;2", "1,x", "nan", "1,inf"})
        EXPECT_FALSE(SelfTest::numbers(bad).has_value()) << bad;
    EXPECT_EQ(SelfTest::whole("45").value(), 45);
    EXPECT_EQ(SelfTest::whole("0").value(), 0);
    for (const char* bad : {"", "true", "4.5", "45x"}) EXPECT_FALSE(SelfTest::whole(bad).has_value()) << bad;
}

TEST(SelfTestCaptures, OnePathNamesSeveralCaptures) {
    // Only a trailing ".png" gives way to the suffix.
    const std::vector<std::array<std::string, 3>> cases = {
        {"out/shot.png", "_0", "out/shot_0.png"},
        {"shot.png", "_people", "shot_people.png"},
        {"a.png.dir/shot.png", "_boss", "a.png.dir/shot_boss.png"},
        {"shot", "_1", "shot_1.png"},
        {"shot.PNG", "_1", "shot.PNG_1.png"},
        {".png", "_0", "_0.png"},
    };
    for (const auto& [path, suffix, want] : cases) EXPECT_EQ(SelfTest::suffixed(path, suffix), want) << path;
}

TEST(SelfTestLines, EntriesSummariesAndTheControllerCheck) {
    EXPECT_EQ(SelfTest::entry(true, "standing jump", "2.48 m (64: 2.48 m)"), "PASS standing jump: 2.48 m (64: 2.48 m)");
    EXPECT_EQ(SelfTest::line("MOVETEST", SelfTest::entry(false, "pole", "grab false")), "MOVETEST FAIL pole: grab false");
    EXPECT_EQ(SelfTest::summary("MOVETEST", 16, 1), "MOVETEST SUMMARY 16 passed, 1 failed");
    EXPECT_EQ(SelfTest::format("%.2f m/s (top %.1f)", 10.8, 10.8), "10.80 m/s (top 10.8)");
    EXPECT_EQ(SelfTest::format("%s", std::string(300, 'x').c_str()).size(), 300u);

    GreyboxMain m;
    m._mt_check("a", true, "x");
    m._mt_check("b", false, "y");
    m._mt_check("c", false, "z");
    EXPECT_EQ(m._mt_results, (std::vector<std::string>{"PASS a: x", "FAIL b: y", "FAIL c: z"}));
    EXPECT_EQ(m._mt_fail, 2);
    EXPECT_EQ(GreyboxMain::MT_ACTIONS.size(), 8u);
}

struct WatchdogTest : ::testing::Test {
    eng::SceneTree tree;
    void ticks(int n) {
        for (int i = 0; i < n; ++i) {
            tree.physics_tick(1.0 / 60);
            tree.process_frame(1.0 / 60);
            tree.end_frame();
        }
    }
};

TEST_F(WatchdogTest, FailsInSimulatedTimeAndKeepsOneBudgetOverReloads) {
    int64_t used = 0;
    auto* first = tree.get_root()->add<eng::Node>();
    eng::start(first, SelfTest::watchdog(*first, "MOVETEST", 10, used));
    ticks(6);
    EXPECT_FALSE(tree.is_quit_requested());
    // The scene goes; the next start's watchdog goes on from the ticks already used.
    eng::Node::free_now(first);
    auto* second = tree.get_root()->add<eng::Node>();
    eng::start(second, SelfTest::watchdog(*second, "MOVETEST", 10, used));
    testing::internal::CaptureStdout();
    ticks(4);
    EXPECT_FALSE(tree.is_quit_requested());
    ticks(1);
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(out, "MOVETEST FAIL timed out\n");
    EXPECT_TRUE(tree.is_quit_requested());
    EXPECT_EQ(tree.get_exit_code(), 1);
}

TEST(MoveTestExpect, ApexesFollowTheTuningWindowsFollowMotion) {
    QZ5Tuning t;
    MoveTest::Expect e = MoveTest::expect(t);
    EXPECT_NEAR(e.standing, 2.48, 0.005);
    EXPECT_NEAR(e.backflip, 5.41, 0.005);
    EXPECT_NEAR(e.triple, 6.70, 0.005);
    EXPECT_NEAR(e.run_lo, 10.152, 1e-9);
    EXPECT_NEAR(e.run_hi, 10.908, 1e-9);
    EXPECT_NEAR(MoveTest::Expect::jump_lo, 3.168, 1e-9);
    EXPECT_NEAR(MoveTest::Expect::double_hi, 5.472, 1e-9);
    EXPECT_NEAR(MoveTest::Expect::long_far, 12.96, 1e-9);

    // Other launch speeds or gravity move the apexes with them.
    QZ5Tuning u;
    u.gravity *= 2.0;
    u.jump_up = u.launch_comp + 10.0;
    MoveTest::Expect f = MoveTest::expect(u);
    EXPECT_NEAR(f.standing, 100.0 / (4.0 * t.gravity), 1e-9);
    EXPECT_NEAR(f.backflip, e.backflip / 2.0, 1e-9);
}

}  // namespace

TEST(SelfTestTable, EveryRowWithoutARoutineSaysItIsNotBuilt) {
    int missing = 0;
    for (const auto* table : {&SelfTest::DISPATCH, &SelfTest::OUTSIDE})
        for (const SelfTest::Entry& e : *table) {
            EXPECT_EQ(SelfTest::find(e.key), &e) << e.key;
            auto line = SelfTest::unavailable(args_of({std::string("--") + e.key + "=x"}));
            if (e.routine) {
                EXPECT_FALSE(line.has_value()) << e.key;
                continue;
            }
            ++missing;
            ASSERT_TRUE(line.has_value()) << e.key;
            EXPECT_EQ(*line, std::string(e.tag) + " FAIL --" + e.key + " is not available in this build");
        }
    (void)missing;  // every test is built today; the line a missing one gives:
    const SelfTest::Entry unbuilt_row{.key = "sometest", .tag = "SOME"};
    EXPECT_EQ(SelfTest::not_built_line(unbuilt_row), "SOME FAIL --sometest is not available in this build");
    // Only the first test of the chain counts; a built one runs even beside one that is not.
    const SelfTest::Entry* unbuilt = nullptr;
    for (const SelfTest::Entry& e : SelfTest::DISPATCH)
        if (!e.routine && std::string(e.key) != "shot") {
            unbuilt = &e;
            break;
        }
    if (unbuilt) {
        const std::string arg = std::string("--") + unbuilt->key + "=x";
        EXPECT_FALSE(SelfTest::unavailable(args_of({"--movetest", arg})).has_value());
        EXPECT_TRUE(SelfTest::unavailable(args_of({"--smoke", arg})).has_value()) << unbuilt->key << " comes first";
    }
    EXPECT_FALSE(SelfTest::unavailable(args_of({"--map=lab", "--newgame", "--walkin-test"})).has_value())
        << "modifiers of a player's run are no tests";
    EXPECT_EQ(SelfTest::requested_outside(args_of({"--prologue-bot"}))->tag, std::string("PROLOGUE"));
}

namespace {

TEST(SelfTestTable, EveryTestHasAnArgumentRowOfItsKind) {
    using K = GameArgs::Kind;
    for (const auto* table : {&SelfTest::DISPATCH, &SelfTest::OUTSIDE})
        for (const SelfTest::Entry& e : *table) {
            const GameArgs::Arg* a = GameArgs::find(e.key);
            ASSERT_NE(a, nullptr) << "--" << e.key << " has no row in GameArgs::TABLE";
            if (e.needs_path)
                EXPECT_EQ(a->kind, K::Path) << "--" << e.key << " cannot run without its path";
            else
                EXPECT_TRUE(a->kind == K::Flag || a->kind == K::OptionalPath) << "--" << e.key << " runs bare";
        }
}

}  // namespace

namespace {

// The README's row of self-tests that are not built names exactly the rows without a routine,
// so building one means giving it a row of its own there.
TEST(SelfTestTable, TheReadmeNamesTheTestsNotBuilt) {
    std::ifstream in(std::string(QZ5_SOURCE_DIR) + "/README.md");
    std::string line, row;
    while (std::getline(in, line))
        if (line.rfind("|", 0) == 0 && line.find("| not built yet") != std::string::npos) row = line;
    // No row at all once every test is built.
    std::set<std::string> listed, missing;
    const std::regex arg("`--([a-z0-9-]+)");
    for (std::sregex_iterator a(row.begin(), row.end(), arg), end; a != end; ++a) listed.insert((*a)[1]);
    for (const auto* table : {&SelfTest::DISPATCH, &SelfTest::OUTSIDE})
        for (const SelfTest::Entry& e : *table)
            if (!e.routine) missing.insert(e.key);
    for (const std::string& k : missing) EXPECT_TRUE(listed.count(k)) << "--" << k << " is not built: add it to the README's not-built row";
    for (const std::string& k : listed) {
        const SelfTest::Entry* e = SelfTest::find(k);
        EXPECT_TRUE(e == nullptr || !e->routine) << "--" << k << " is built now: give it a README row of its own";
    }
}

}  // namespace
