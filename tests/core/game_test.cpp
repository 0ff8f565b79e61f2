// The save profile: records, best times, medals, the clock text, loading damaged files,
// writes that fail, the profile argument and wipe.
#include "core/game.h"
#include "core/profile_args.h"
#include "tests/support/temp_home.h"

#include "engine/io/json.h"
#include "engine/scene/scene_tree.h"

#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/stat.h>

#include <cmath>
#include <csignal>
#include <limits>

namespace fs = std::filesystem;
using eng::Json;

namespace {

// ordered_json compares key order too; the file is sorted, memory keeps insertion order.
nlohmann::json plain(const Json& j) { return nlohmann::json::parse(j.dump()); }

// Works on the save files under TempHome's per-user folder. on_disk reads a save back without
// going through Game, so a test can compare the file with memory; it returns null when the text
// does not parse.
struct GameTest : TempHome {
    fs::path save_file(const std::string& profile = "t_core") { return user / "saves" / (profile + ".json"); }
    Json on_disk(const std::string& profile = "t_core") {
        auto j = eng::parse_json(slurp(save_file(profile)));
        return j ? *j : Json();
    }
};

// ---------------------------------------------------------------- static helpers

TEST(GameStatic, MedalFor) {
    // Limits come in the order Gold, Platinum, Diamond: 40 seconds meets 60 and 45 but not 30, so
    // it earns Platinum. A null or a text skips its tier, fewer than three entries give no medal,
    // and a fourth entry is ignored.
    const Json null;
    struct Case {
        double secs;
        Json medals;
        const char* want;
    } cases[] = {
        {40, Json::array({60, 45, 30}), "Platinum"},
        {30, Json::array({60, 45, 30}), "Diamond"},  // equal to a limit earns it
        {61, Json::array({60, 45, 30}), ""},
        {60, Json::array({60, 45, 30}), "Gold"},
        {20, Json::array({60, null, 30}), "Diamond"},
        {50, Json::array({60, null, 30}), "Gold"},
        {20, Json::array({60, 45}), ""},
        {20, Json::array({60.0, 45.5, 30.25, 10}), "Diamond"},
        {40, Json::array({30, 45, 60}), "Diamond"},  // limits that rise: the last tier met wins
        {20, Json::object(), ""},
        {20, Json(), ""},
        {20, Json::array({"60", 45, 30}), "Diamond"},  // a text is no limit
    };
    for (const Case& c : cases)
        EXPECT_EQ(Game::medal_for(c.secs, c.medals), c.want) << c.secs << " " << c.medals.dump();
}

// The time is rounded to hundredths first and split afterwards: 59.996 becomes 6000 hundredths and
// so 1:00.00. Minutes do not roll over into hours. Negative and non-finite times show dashes, even
// -0.001, which would round to zero.
TEST(GameStatic, Clock) {
    struct Case {
        double secs;
        const char* want;
    } cases[] = {
        {-1, "--:--.--"},
        {-0.001, "--:--.--"},
        {std::numeric_limits<double>::quiet_NaN(), "--:--.--"},
        {std::numeric_limits<double>::infinity(), "--:--.--"},
        {0, "0:00.00"},
        {125.5, "2:05.50"},
        {3600, "60:00.00"},
        {59.996, "1:00.00"},  // rounds before splitting, never "0:60.00"
        {59.994, "0:59.99"},
        {119.999, "2:00.00"},
        {9.999, "0:10.00"},
        {61.05, "1:01.05"},
        {0.004, "0:00.00"},
    };
    for (const Case& c : cases) EXPECT_EQ(Game::clock(c.secs), c.want) << c.secs;
}

TEST(ProfileArg, Table) {
    struct Case {
        std::vector<std::string> args;
        std::optional<std::string> want;
        bool refused;
    } cases[] = {
        {{}, std::nullopt, false},
        {{"--map=w1", "--dev"}, std::nullopt, false},
        {{"--profile=t_a"}, "t_a", false},
        {{"--profile=a=b"}, std::nullopt, true},  // the value is "a=b", not a name
        {{"profile=t_a"}, "t_a", false},          // without dashes: the same key
        {{"--profile=one", "--profile=two"}, "two", false},
        {{"--profiles=x"}, std::nullopt, false},
        {{"--profile=Slot-2_b"}, "Slot-2_b", false},
        {{"--profile=" + std::string(64, 'x')}, std::string(64, 'x'), false},
        {{"--profile=" + std::string(65, 'x')}, std::nullopt, true},
        {{"--profile="}, std::nullopt, true},
        {{"--profile==a"}, std::nullopt, true},
        {{"--profile"}, std::nullopt, true},
        {{"--profile=../slot1"}, std::nullopt, true},
        {{"--profile=a/b"}, std::nullopt, true},
        {{"--profile=/tmp/x"}, std::nullopt, true},
        {{"--profile=a b"}, std::nullopt, true},
        {{"--profile=.hidden"}, std::nullopt, true},
        {{"--profile=sl\xc3\xb6t"}, std::nullopt, true},
        {{"--profile=bad!", "--profile=t_ok"}, std::nullopt, true},  // never silently to a slot
        {{"--profile=t_ok", "--profile=a\nb"}, std::nullopt, true},
    };
    for (const Case& c : cases) {
        // Starts with old text, so an accepted or absent argument passes only if the call clears
        // the error.
        std::string error = "stale";
        // The last of several good names wins, but one bad name refuses them all, wherever it
        // stands.
        std::optional<std::string> got = parse_profile_arg(c.args, error);
        std::string shown = c.args.empty() ? "(none)" : c.args.back();
        EXPECT_EQ(got, c.want) << shown;
        // No value can mean either no argument or a refused one; the error text is what tells the
        // two apart.
        EXPECT_EQ(!error.empty(), c.refused) << shown;
        if (c.refused) {
            EXPECT_EQ(error.rfind("[Game] invalid profile name", 0), 0u) << error;
            // The case "a\nb" puts a line break in the name, and the message must not pass it on.
            EXPECT_EQ(error.find('\n'), std::string::npos) << "one line";
        }
    }
}

TEST(ProfileArg, SlotNames) {
    for (const char* ok : {"slot1", "slot2", "slot3"}) EXPECT_TRUE(is_slot_name(ok)) << ok;
    // The match is exact: case, a trailing blank, a longer number or a path around the name all
    // fail.
    for (const char* bad : {"", "slot", "slot0", "slot4", "slot10", "Slot1", "slot1 ", "../slot1", "t_slot1"})
        EXPECT_FALSE(is_slot_name(bad)) << bad;
}

// ---------------------------------------------------------------- start-up

TEST_F(GameTest, InstallReadsTheProfileArgument) {
    // Written before install, which loads the profile itself; has_tape at the end shows that the
    // right file was read.
    spit(save_file("t_arg"), R"({"tapes": {"W1-1": true}})");
    eng::SceneTree tree;
    std::string error;
    Game* game = Game::install(tree, {"--map=w1", "--profile=t_other", "--profile=t_arg"}, error);
    ASSERT_NE(game, nullptr) << error;
    EXPECT_EQ(Game::instance(), game);
    EXPECT_EQ(game->get_parent(), tree.get_root());
    // Keeps the service processing while the tree is paused.
    EXPECT_EQ(game->get_process_mode(), eng::Node::PROCESS_MODE_ALWAYS);
    EXPECT_EQ(game->profile, "t_arg");
    EXPECT_TRUE(game->has_tape("W1-1"));
}

TEST_F(GameTest, RefusedProfileWritesNothing) {
    eng::SceneTree tree;
    std::string error;
    // The name is checked before anything is made, so a refusal leaves no instance, no node and no
    // folder.
    EXPECT_EQ(Game::install(tree, {"--profile=../../etc"}, error), nullptr);
    EXPECT_FALSE(error.empty());
    EXPECT_EQ(Game::instance(), nullptr);
    EXPECT_TRUE(tree.get_root()->get_children().empty());
    EXPECT_FALSE(fs::exists(user / "saves"));
}

TEST_F(GameTest, RefusedProfileExitsWithCode2) {
    // The statement runs in a child process, so the exit does not end the test run. The child uses
    // the same temporary folder, which is why the check after it still means something. The
    // pattern is matched against the child's error output.
    EXPECT_EXIT(
        {
            eng::SceneTree tree;
            Game::install_or_exit(tree, {"--profile=a;rm"});
        },
        ::testing::ExitedWithCode(2), "\\[Game\\] invalid profile name");
    EXPECT_FALSE(fs::exists(user / "saves"));
}

TEST_F(GameTest, ProfileSetFromCodeIsCheckedToo) {
    // The constructor takes the name as it is and does not go through the argument parser, so
    // load, save and wipe have to check it themselves.
    Game game("../escape");
    testing::internal::CaptureStderr();
    game.load_profile();
    EXPECT_TRUE(game.collect_tape("W1-1"));  // kept in memory, refused before any write
    EXPECT_FALSE(game.save());
    game.wipe();
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("[Game]"), std::string::npos);
    EXPECT_FALSE(fs::exists(user / "saves"));
    EXPECT_FALSE(fs::exists(home / "escape.json"));
}

// ---------------------------------------------------------------- records

TEST_F(GameTest, NothingIsWrittenBeforeTheFirstChange) {
    Game game("t_core");
    // Loading without a save file gives the blank profile and must not create the file.
    game.load_profile();
    EXPECT_EQ(game.data, Game::blank_profile());
    EXPECT_FALSE(fs::exists(save_file()));
}

TEST_F(GameTest, SaveFormatIsSortedAndTabIndented) {
    Game game("t_core");
    game.load_profile();
    int saves = 0;
    game.saved.connect([&] { ++saves; });
    // Inserted out of order on purpose: b before a, so that the file shows whether nested keys are
    // sorted too.
    game.data["zeta"] = Json::object({{"b", 1}, {"a", 2}});
    ASSERT_TRUE(game.collect_tape("W2-1"));
    EXPECT_EQ(saves, 1);

    std::string text = slurp(save_file());
    // "best" sorts first, so it opens the file.
    EXPECT_EQ(text.rfind("{\n\t\"best\"", 0), 0u) << text;
    EXPECT_NE(text.find("\n\t\t\"W2-1\": true"), std::string::npos) << text;
    EXPECT_NE(text.find("\"a\": 2,\n\t\t\"b\": 1"), std::string::npos) << "sorted at every level:\n" << text;
    // Each key must stand after the one before it. Zero works as a start because the first key is
    // at position 3, after the brace, line break and tab.
    size_t last = 0;
    for (const char* key : {"\"best\"", "\"drops\"", "\"entries\"", "\"flags\"", "\"ghost_target\"", "\"tapes\"",
                            "\"version\"", "\"zeta\""}) {
        size_t at = text.find(key);
        ASSERT_NE(at, std::string::npos) << key;
        EXPECT_GT(at, last) << key;
        last = at;
    }
    // Memory keeps insertion order and the file is sorted, so both go through plain() to compare
    // content alone.
    EXPECT_EQ(plain(on_disk()), plain(game.data));
    // Only the final file: no temporary left beside it.
    EXPECT_EQ(eng::list_files(user / "saves"), std::vector<std::string>{"t_core.json"});
}

TEST_F(GameTest, TapesEntriesAndFlags) {
    Game game("t_core");
    game.load_profile();
    int saves = 0;
    game.saved.connect([&] { ++saves; });

    EXPECT_TRUE(game.collect_tape("W1-1"));
    // Removing the file makes the next write visible even though the call reports nothing new.
    fs::remove(save_file());
    EXPECT_FALSE(game.collect_tape("W1-1"));  // owned: false, yet the file is rewritten
    EXPECT_TRUE(fs::exists(save_file()));
    EXPECT_TRUE(game.collect_entry("W1-j1"));
    EXPECT_FALSE(game.collect_entry("W1-j1"));
    EXPECT_TRUE(game.has_entry("W1-j1"));
    // W1-1 was collected as a tape; entries are kept apart from tapes.
    EXPECT_FALSE(game.has_entry("W1-1"));
    // Four calls gave four saves, including the two that returned false.
    EXPECT_EQ(saves, 4);

    game.collect_tape("W1_X");
    game.collect_tape("W10-1");
    EXPECT_EQ(game.tape_count(), 3);
    // Counts W1-1 and W1_X but not W10-1; a bare prefix match would give 3.
    EXPECT_EQ(game.tape_count("W1"), 2);
    EXPECT_EQ(game.tape_count("W10"), 1);
    EXPECT_EQ(game.tape_count("W2"), 0);
    EXPECT_EQ(game.progress().tapes.size(), 3u);

    // A profile without the section must still answer, and set_flag must be able to create it
    // again.
    game.data.erase("flags");
    EXPECT_FALSE(game.flag("opening_seen"));
    saves = 0;
    game.set_flag("opening_seen");
    game.set_flag("opening_seen");  // saves again when already set
    EXPECT_EQ(saves, 2);
    EXPECT_TRUE(game.flag("opening_seen"));
    EXPECT_TRUE(on_disk()["flags"]["opening_seen"].get<bool>());
}

TEST_F(GameTest, BestTimes) {
    Game game("t_core");
    game.load_profile();
    int saves = 0;
    game.saved.connect([&] { ++saves; });
    EXPECT_DOUBLE_EQ(game.best_time("W1-1"), -1.0);

    // The steps run in order on one profile, so each is judged against the time the earlier ones
    // left.
    struct Step {
        double secs;
        bool record;
        double stored;
    } steps[] = {
        {12.3456, true, 12.35},  // no time yet: always a record, stored in hundredths
        {12.35, false, 12.35},   // equal is no record
        {20.0, false, 12.35},
        {12.349, true, 12.35},   // compared unrounded, stored rounded
        {10.0, true, 10.0},
        {9.996, true, 10.0},     // a record that stores the same 10.0
        {std::numeric_limits<double>::quiet_NaN(), false, 10.0},
    };
    int want_saves = 0;
    for (const Step& s : steps) {
        EXPECT_EQ(game.record_time("W1-1", s.secs), s.record) << s.secs;
        // A record adds one and any other result adds nothing, so a save on a time that is no
        // record would show up as a wrong count.
        want_saves += s.record;
        EXPECT_DOUBLE_EQ(game.best_time("W1-1"), s.stored) << s.secs;
        EXPECT_EQ(saves, want_saves) << s.secs;
    }
    EXPECT_DOUBLE_EQ(on_disk()["best"]["W1-1"].get<double>(), 10.0);

    game.data["best"]["ring"] = -1.0;  // below 0 counts as none
    EXPECT_TRUE(game.record_time("ring", 99.0));
}

TEST_F(GameTest, Drops) {
    Game game("t_core");
    game.load_profile();
    int saves = 0;
    game.saved.connect([&] { ++saves; });
    // The count kept is the highest so far: 5 is stored, then 3 and a repeated 5 change nothing,
    // and 6 replaces it.
    EXPECT_TRUE(game.record_drops("W1", 5));
    EXPECT_FALSE(game.record_drops("W1", 5));  // the stored count: no change, no save
    EXPECT_FALSE(game.record_drops("W1", 3));
    EXPECT_EQ(saves, 1);
    EXPECT_TRUE(game.record_drops("W1", 6));
    // A missing count reads as 0, and 0 is not above it, so nothing is stored or saved.
    EXPECT_FALSE(game.record_drops("W2", 0));
    EXPECT_EQ(saves, 2);

    // Counts read back from a file are reals.
    spit(save_file(), R"({"drops": {"W1": 7.0}})");
    game.load_profile();
    // 7 and the stored 7.0 must compare as equal although one is an integer and the other a real.
    EXPECT_FALSE(game.record_drops("W1", 7));
    EXPECT_TRUE(game.record_drops("W1", 8));
}

// ---------------------------------------------------------------- loading

TEST_F(GameTest, LoadIsAShallowMergeOverTheBlankProfile) {
    spit(save_file(), R"({"tapes": {"W1-1": true}, "outfit": "crown", "future": {"x": [1, 2]}, "version": 3})");
    // The merge works on top-level keys: one found in the file replaces the blank value whole, and
    // one that is missing keeps it.
    Game game("t_core");
    game.load_profile();
    EXPECT_TRUE(game.has_tape("W1-1"));
    EXPECT_EQ(game.data["outfit"], "crown");
    EXPECT_EQ(game.data["future"], Json::parse(R"({"x": [1, 2]})"));
    EXPECT_EQ(game.data["entries"], Json::object());  // missing key: blank value
    EXPECT_EQ(game.data["ghost_target"], "");
    // The version in the file is kept as read, not reset to the blank profile's.
    EXPECT_EQ(game.data["version"], 3);
    // Needed to cause a write, so that the unknown keys can be looked for on disk.
    ASSERT_TRUE(game.collect_entry("W1-j"));
    Json disk = on_disk();
    EXPECT_EQ(disk["future"], game.data["future"]);  // an unknown key survives load and save
    EXPECT_EQ(disk["outfit"], "crown");
    EXPECT_TRUE(eng::list_files(user / "saves") == std::vector<std::string>{"t_core.json"}) << "no .corrupt";

    // The title screen switches slots by name and load.
    game.profile = "t_other";
    // Loading starts again from the blank profile, so nothing of t_core may remain in memory.
    game.load_profile();
    EXPECT_EQ(game.data, Game::blank_profile());
}

TEST_F(GameTest, UnreadableSaveGivesDefaultsAndIsKeptAside) {
    struct Case {
        const char* name;
        // A std::string, because the binary case holds a zero byte and needs its length of 4 given
        // explicitly.
        std::string text;
        bool tapes_kept;  // the readable part survives in memory
    } cases[] = {
        {"empty", "", false},
        {"syntax", "{\"tapes\": {\"W1-1\": tru", false},
        {"array", "[1, 2, 3]", false},
        {"text", "\"slot\"", false},
        {"binary", std::string("\x00\xff\x10{", 4), false},
        {"wrong kinds", R"({"tapes": {"W1-1": true}, "flags": ["opening_seen"], "ghost_target": 4})", true},
        {"nested too deep", R"({"tapes": {"W1-1": true}, "best": )" + std::string(100000, '[') + std::string(100000, ']') + "}", false},
    };
    // Two kinds of damage differ here. Text that does not parse to an object loses everything,
    // while an object with some sections of the wrong kind loses just those, so the tape in "wrong
    // kinds" stays. The deep nesting must be refused without using up the stack.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Starts each case with an empty folder, since a copy kept by the case before would change
        // the name of the next one.
        fs::remove_all(user / "saves");
        spit(save_file(), c.text);
        Game game("t_core");
        game.load_profile();
        EXPECT_EQ(game.has_tape("W1-1"), c.tapes_kept);
        EXPECT_FALSE(game.flag("opening_seen"));
        EXPECT_EQ(game.data["flags"], Json::object());
        EXPECT_EQ(game.data["ghost_target"], "");
        // Loading alone moves nothing.
        EXPECT_EQ(slurp(save_file()), c.text);
        EXPECT_FALSE(fs::exists(user / "saves" / "t_core.json.corrupt"));

        // The first write is what moves the damaged file aside, with its bytes unchanged, and then
        // puts a good save in its place.
        game.set_flag("opening_seen");  // works on the blank value, no crash
        EXPECT_EQ(slurp(user / "saves" / "t_core.json.corrupt"), c.text);
        EXPECT_EQ(plain(on_disk()), plain(game.data));
        game.set_flag("prologue_done");
        // Kept once: the next save of the now clean file keeps nothing more.
        EXPECT_EQ(eng::list_files(user / "saves"),
                  (std::vector<std::string>{"t_core.json", "t_core.json.corrupt"}));
    }
}

// A pipe or a socket in place of the save never hangs the start: it reads as a damaged
// save, is kept aside at the first write and the profile goes on with a plain file.
TEST_F(GameTest, ASpecialFileInPlaceOfTheSaveIsKeptAside) {
    for (const char* kind : {"pipe", "pipe behind the name of a kept copy"}) {
        SCOPED_TRACE(kind);
        fs::remove_all(user / "saves");
        fs::create_directories(user / "saves");
        // Opening a pipe for reading normally waits for a writer, and there is none here, so a
        // plain read in load_profile would hang the test.
        ASSERT_EQ(::mkfifo(save_file().c_str(), 0600), 0);
        const bool older = std::string(kind) != "pipe";
        // Takes the first kept name, so the pipe has to move to the next free one, with .2 in it.
        if (older) spit(user / "saves" / "t_core.json.corrupt", "first damage");
        Game game("t_core");
        game.load_profile();
        EXPECT_EQ(game.data["tapes"], Json::object());
        ASSERT_TRUE(game.collect_tape("W1-1"));
        EXPECT_TRUE(fs::is_regular_file(save_file()));
        EXPECT_TRUE(on_disk()["tapes"].contains("W1-1"));
        const fs::path kept = user / "saves" / (older ? "t_core.json.2.corrupt" : "t_core.json.corrupt");
        // The pipe itself was moved, not its content copied: the kept path is still a pipe, and
        // the save is now a regular file.
        EXPECT_TRUE(fs::is_fifo(kept));
    }
}

TEST_F(GameTest, AnOlderKeptCopyIsNeverOverwritten) {
    spit(user / "saves" / "t_core.json.corrupt", "first damage");
    spit(save_file(), "second damage");
    Game game("t_core");
    game.load_profile();
    // The first write keeps the damaged file. The plain name is taken, so it goes to the numbered
    // one and the older copy stays as it was.
    ASSERT_TRUE(game.collect_tape("W1-1"));
    EXPECT_EQ(slurp(user / "saves" / "t_core.json.corrupt"), "first damage");
    EXPECT_EQ(slurp(user / "saves" / "t_core.json.2.corrupt"), "second damage");
}

// ---------------------------------------------------------------- failed writes

// Makes every write of the process past a few bytes fail, as a full disk would, until
// destroyed (works for root too, unlike a read-only folder).
struct FullDisk {
    // Both old values are saved for the destructor, because the limit and the signal handler apply
    // to the whole process and would otherwise spoil later tests.
    rlimit old{};
    void (*old_handler)(int);
    FullDisk() {
        // Going past the limit raises this signal, which ends the process by default. Ignored, it
        // lets the write fail with an error instead, so it must be set before the limit drops.
        old_handler = std::signal(SIGXFSZ, SIG_IGN);
        getrlimit(RLIMIT_FSIZE, &old);
        rlimit tiny = old;
        // Eight bytes is less than the smallest save. Only the soft limit is lowered; the hard one
        // stays, so the destructor may raise the soft one again without special rights.
        tiny.rlim_cur = 8;
        setrlimit(RLIMIT_FSIZE, &tiny);
    }
    ~FullDisk() {
        // The limit goes back first, so there is no moment with the small limit and the default
        // signal action together.
        setrlimit(RLIMIT_FSIZE, &old);
        std::signal(SIGXFSZ, old_handler);
    }
};

TEST_F(GameTest, FailedWriteKeepsTheOldFileAndRetriesWhole) {
    Game game("t_core");
    game.load_profile();
    int saves = 0;
    game.saved.connect([&] { ++saves; });
    ASSERT_TRUE(game.collect_tape("W1-1"));
    const std::string before = slurp(save_file());

    // Declared outside the block so that the checks run after the limit is lifted, when the test's
    // own output can be written again.
    bool is_new;
    {
        FullDisk full;
        is_new = game.collect_tape("W1-2");
    }
    EXPECT_TRUE(is_new);                       // the answer does not depend on the disk
    EXPECT_TRUE(game.has_tape("W1-2"));        // memory keeps the change
    EXPECT_EQ(slurp(save_file()), before);     // the old file is whole
    EXPECT_EQ(saves, 1);                       // no `saved` for the failed write
    EXPECT_EQ(eng::list_files(user / "saves"), std::vector<std::string>{"t_core.json"}) << "no temporary left";

    // Adds something else on purpose: the save it causes must also carry the tape whose write
    // failed.
    game.collect_entry("W1-j");
    EXPECT_EQ(saves, 2);
    Json disk = on_disk();
    EXPECT_TRUE(disk["tapes"].contains("W1-2"));  // the next save writes everything
    EXPECT_TRUE(disk["entries"].contains("W1-j"));
}

TEST_F(GameTest, FailedWriteWhenTheSavesFolderCannotBeMade) {
    // A regular file has the folder's name, so the folder cannot be created and no write can
    // start.
    spit(user / "saves", "a file where the folder goes");
    Game game("t_core");
    game.load_profile();
    int saves = 0;
    game.saved.connect([&] { ++saves; });
    // The answer says whether the tape was new, not whether it reached the disk; save() on the
    // next line reports that.
    EXPECT_TRUE(game.collect_tape("W1-1"));
    EXPECT_FALSE(game.save());
    EXPECT_EQ(saves, 0);
    EXPECT_EQ(slurp(user / "saves"), "a file where the folder goes");

    fs::remove(user / "saves");
    // With the obstacle gone the same object saves without loading again, so the tape must have
    // stayed in memory.
    EXPECT_TRUE(game.save());
    EXPECT_TRUE(on_disk()["tapes"].contains("W1-1"));
}

TEST_F(GameTest, FailedWriteWhenTheSaveIsAFolder) {
    // The folder has content, so neither replacing it with a file nor a plain remove can quietly
    // succeed.
    fs::create_directories(save_file() / "inside");
    Game game("t_core");
    game.load_profile();  // a folder is not moved aside as damaged
    EXPECT_FALSE(game.save());
    EXPECT_TRUE(fs::is_directory(save_file() / "inside"));
    EXPECT_FALSE(fs::exists(user / "saves" / "t_core.json.corrupt"));
}

// ---------------------------------------------------------------- wipe

TEST_F(GameTest, WipeDeletesOnlyRegularFilesDirectlyInTheGhostFolder) {
    const fs::path ghosts = user / "ghosts" / "t_core";
    const fs::path outside = home / "outside";
    spit(ghosts / "W1-1.ghost", "g1");
    spit(ghosts / "W1-2.ghost", "g2");
    spit(ghosts / "sub" / "W9-9.ghost", "deeper");
    spit(outside / "precious.txt", "keep me");
    // One link to a file and one to a folder: wipe must leave the links themselves as well as what
    // they point to.
    fs::create_symlink(outside / "precious.txt", ghosts / "link.ghost");
    fs::create_directory_symlink(outside, ghosts / "linkdir");
    spit(user / "ghosts" / "t_other" / "W1-1.ghost", "other profile");

    Game game("t_core");
    // The profile has content before the wipe, so the comparisons with the blank one below prove
    // that it was cleared in memory and on disk.
    spit(save_file(), R"({"tapes": {"W1-1": true}, "outfit": "gold"})");
    game.load_profile();
    int saves = 0;
    game.saved.connect([&] { ++saves; });
    game.wipe();

    // The whole wipe counts as one change, with one saved signal.
    EXPECT_EQ(saves, 1);
    EXPECT_EQ(game.data, Game::blank_profile());
    EXPECT_EQ(plain(on_disk()), plain(Game::blank_profile()));  // the slot's file exists, blank
    EXPECT_FALSE(fs::exists(ghosts / "W1-1.ghost"));
    EXPECT_FALSE(fs::exists(ghosts / "W1-2.ghost"));
    EXPECT_TRUE(fs::is_directory(ghosts));
    // Wipe does not go down into subfolders, even for a file with the ghost ending.
    EXPECT_EQ(slurp(ghosts / "sub" / "W9-9.ghost"), "deeper");
    EXPECT_TRUE(fs::is_symlink(ghosts / "link.ghost"));
    EXPECT_TRUE(fs::is_symlink(ghosts / "linkdir"));
    EXPECT_EQ(slurp(outside / "precious.txt"), "keep me");
    // The same file name under another profile has to stay.
    EXPECT_TRUE(fs::exists(user / "ghosts" / "t_other" / "W1-1.ghost"));
}

TEST_F(GameTest, WipeNeverFollowsALinkedGhostFolder) {
    const fs::path outside = home / "outside";
    spit(outside / "precious.txt", "keep me");
    fs::create_directories(user / "ghosts");
    // Here the profile's own ghost folder is the link, so its listing would show the outside files
    // as regular ones.
    fs::create_directory_symlink(outside, user / "ghosts" / "t_core");

    Game game("t_core");
    game.wipe();
    EXPECT_EQ(slurp(outside / "precious.txt"), "keep me");

    // The same with the whole ghosts folder a link.
    fs::remove(user / "ghosts" / "t_core");
    // Works because the folder is empty by now; the line before removed the link in it and left
    // its target alone.
    fs::remove(user / "ghosts");
    // t_core is a real folder this time and the link is one level up, so a check of the last path
    // part alone would not notice it.
    fs::create_directories(outside / "t_core");
    spit(outside / "t_core" / "W1-1.ghost", "keep me too");
    fs::create_directory_symlink(outside, user / "ghosts");
    game.wipe();
    EXPECT_EQ(slurp(outside / "t_core" / "W1-1.ghost"), "keep me too");
}

TEST_F(GameTest, WipeWithoutGhostFolder) {
    Game game("t_core");
    // Runs without loading first. A missing ghost folder is no error and is not created, and the
    // blank save is still written.
    game.wipe();
    EXPECT_EQ(plain(on_disk()), plain(Game::blank_profile()));
    EXPECT_FALSE(fs::exists(user / "ghosts" / "t_core"));
}

}  // namespace
