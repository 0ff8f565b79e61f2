// The playtest log: sampling against the physics tick, events, when the file is written,
// its format, and distinct file names for loads in the same second.
#include "core/playtest_log.h"
#include "tests/support/temp_home.h"

#include "engine/io/files.h"
#include "engine/io/json.h"
#include "engine/scene/node3d.h"
#include "engine/scene/scene_tree.h"

#include <gtest/gtest.h>

#include <ctime>

namespace fs = std::filesystem;
using eng::Json;

namespace {

constexpr double DT = 1.0 / 60.0;

// Runs the log and a hero as nodes in a private tree, with files going to the temporary home.
// Tests advance time by hand through play, while the wall clock stands still, so file names are
// predictable.
struct PlaytestLogTest : TempHome {
    eng::SceneTree tree;
    eng::Node3D* hero = nullptr;
    std::time_t fixed = 0;  // the wall clock every log reads

    void SetUp() override {
        TempHome::SetUp();
        std::tm tm{};
        // tm counts years from 1900 and months from 0, so 11 is December. With tm_isdst at -1,
        // mktime works out daylight saving itself, which keeps the local time at 01:18:43 in the
        // expected names.
        tm.tm_year = 2026 - 1900;
        tm.tm_mon = 11;
        tm.tm_mday = 31;
        tm.tm_hour = 1;
        tm.tm_min = 18;
        tm.tm_sec = 43;
        tm.tm_isdst = -1;
        fixed = std::mktime(&tm);
        hero = tree.get_root()->add<eng::Node3D>();
    }
    PlaytestLog* make_log() {
        return tree.get_root()->add_with<PlaytestLog>([this](PlaytestLog* log) { log->_now = [this] { return fixed; }; });
    }
    // Moves the hero 1 m along x per second of play.
    void play(double seconds) {
        // Adding 0.5 rounds to the nearest tick, so 19.9 s gives 1194 ticks even if the product
        // falls just below. The hero moves before each tick, so the log sees the new position.
        int ticks = int(seconds * 60.0 + 0.5);
        for (int i = 0; i < ticks; ++i) {
            hero->set_position(hero->get_position() + eng::Vec3(float(DT), 0.0f, 0.0f));
            tree.physics_tick(DT);
        }
    }
    std::vector<std::string> logs() { return eng::list_files(user / "playtests"); }
    // A missing or unreadable file gives a null value, so the caller's checks fail instead of
    // dereferencing nothing.
    Json read(const std::string& name) {
        auto j = eng::read_json_file(user / "playtests" / name);
        return j ? *j : Json();
    }
};

TEST_F(PlaytestLogTest, ShortSessionLeavesNoFile) {
    PlaytestLog* log = make_log();
    log->start(hero, "w1");
    play(3.0);
    // Freeing the node is what ends a session and triggers the last write; three seconds is too
    // short for one.
    eng::Node::free_now(log);
    EXPECT_TRUE(fs::is_directory(user / "playtests"));  // made at start
    EXPECT_TRUE(logs().empty());
}

TEST_F(PlaytestLogTest, WritesEveryTwentySecondsAndWhenTheWorldGoes) {
    PlaytestLog* log = make_log();
    log->start(hero, "w1");
    const std::string name = "2026-12-31_01-18-43_w1.json";

    play(19.9);
    EXPECT_TRUE(logs().empty());
    // Six more ticks bring the total to 1200, exactly 20 s. Samples fall on ticks 1, 61 and so on
    // up to 1141, which makes 20.
    play(0.1);
    ASSERT_EQ(logs(), std::vector<std::string>{name});
    Json at20 = read(name);
    EXPECT_EQ(at20["path"].size(), 20u);
    EXPECT_DOUBLE_EQ(at20["seconds"].get<double>(), 20.0);

    play(20.0);
    EXPECT_DOUBLE_EQ(read(name)["seconds"].get<double>(), 40.0);
    // These five seconds lie between two timed writes, so they reach the file only through the
    // write when the log is freed.
    play(5.0);
    eng::Node::free_now(log);
    Json end = read(name);
    EXPECT_DOUBLE_EQ(end["seconds"].get<double>(), 45.0);
    // One sample a second from the first tick: t = 0.0 (1/60 s), 1.0, ... 44.0.
    ASSERT_EQ(end["path"].size(), 45u);
    for (size_t i = 0; i < end["path"].size(); ++i) EXPECT_DOUBLE_EQ(end["path"][i][0].get<double>(), double(i));
    EXPECT_EQ(logs(), std::vector<std::string>{name});
}

TEST_F(PlaytestLogTest, RecordFormat) {
    PlaytestLog* log = make_log();
    // Values that need rounding to one decimal: 2.04 is stored as 2.0 and -3.26 as -3.3.
    hero->set_position(eng::Vec3(0.0f, 2.04f, -3.26f));
    log->start(hero, "w1");
    play(5.0);
    log->event("cue", "Cue 2");
    log->event("fell");
    ASSERT_TRUE(log->save());

    std::string text = slurp(user / "playtests" / "2026-12-31_01-18-43_w1.json");
    EXPECT_EQ(text.find('\t'), std::string::npos);
    EXPECT_EQ(text.find('\n'), std::string::npos) << "one line";
    EXPECT_EQ(text.rfind("{\"events\":", 0), 0u) << text;
    Json j = *eng::parse_json(text);
    EXPECT_EQ(j["map"], "W1");
    EXPECT_EQ(j["started"], "2026-12-31T01:18:43");
    // A sample is time, x, y, z. The fifth is taken at tick 241, about 4.017 s, with x at the same
    // value, so both round to 4.0. An event puts its kind after the time and its text last.
    EXPECT_EQ(j["path"][0], Json::parse("[0.0, 0.0, 2.0, -3.3]"));
    EXPECT_EQ(j["path"][4], Json::parse("[4.0, 4.0, 2.0, -3.3]"));
    EXPECT_EQ(j["events"][0], Json::parse(R"([5.0, "cue", 5.0, 2.0, -3.3, "Cue 2"])"));
    EXPECT_EQ(j["events"][1][5], "");
    std::vector<std::string> keys;
    for (auto it = j.begin(); it != j.end(); ++it) keys.push_back(it.key());
    EXPECT_EQ(keys, (std::vector<std::string>{"events", "map", "path", "seconds", "started"}));
}

TEST_F(PlaytestLogTest, EventsBeforeStartLeaveNoTraceAndTakeTheHerosPositionNow) {
    PlaytestLog* log = make_log();
    log->event("hit", "spirit");
    play(2.0);
    EXPECT_FALSE(log->save());
    EXPECT_FALSE(fs::exists(user / "playtests"));

    log->start(hero, "w1");
    EXPECT_TRUE(log->_record["events"].empty());
    // The last sample was at about 1.0 s. The event must read the hero's position itself, or it
    // would report x near 1 instead of 7.
    play(1.7);
    hero->set_position(eng::Vec3(7.0f, 1.0f, -2.0f));  // between two samples
    log->event("hit", "");
    EXPECT_EQ(log->_record["events"][0], Json::parse(R"([1.7, "hit", 7.0, 1.0, -2.0, ""])"));
}

TEST_F(PlaytestLogTest, StandsStillWhilePaused) {
    PlaytestLog* log = make_log();
    log->start(hero, "w1");
    play(2.5);
    // Three samples by now, near 0, 1 and 2 s. Play goes on for ten paused seconds without adding
    // one, and the next second after the pause brings the sample due near 3 s.
    const size_t samples = log->_record["path"].size();
    tree.set_pause(true);
    play(10.0);
    EXPECT_EQ(log->_record["path"].size(), samples);
    EXPECT_NEAR(log->_clock, 2.5, 1e-6);
    tree.set_pause(false);
    play(1.0);
    EXPECT_EQ(log->_record["path"].size(), samples + 1);
}

TEST_F(PlaytestLogTest, LoadsInTheSameSecondGetDistinctFiles) {
    // The first load leaves at once, before it ever wrote; the second must not take its name.
    PlaytestLog* a = make_log();
    a->start(hero, "w1");
    PlaytestLog* b = make_log();
    b->start(hero, "w1");
    // The name is chosen at start, when the first log has no file on disk yet, so looking for
    // existing files would not be enough to keep the two apart.
    EXPECT_NE(a->_path, b->_path);
    play(6.0);
    eng::Node::free_now(a);
    eng::Node::free_now(b);

    // A third in the same second, after both files exist.
    PlaytestLog* c = make_log();
    // A function can supply the position instead of a node.
    c->start([] { return eng::Vec3(1.0f, 2.0f, 3.0f); }, "w1");
    play(6.0);
    // Copied out before the log is freed, since the pointer is dead after that.
    const std::string third_name = c->_path.filename().string();
    eng::Node::free_now(c);

    std::vector<std::string> files = logs();
    ASSERT_EQ(files.size(), 3u);
    EXPECT_EQ(files[0], "2026-12-31_01-18-43_w1.json");
    for (const std::string& f : files) EXPECT_EQ(f.rfind("2026-12-31_01-18-43_w1", 0), 0u) << f;
    Json third = read(third_name);
    EXPECT_EQ(third["path"][0], Json::parse("[0.0, 1.0, 2.0, 3.0]"));
}

TEST_F(PlaytestLogTest, AMapIdThatCannotBeAFileNameNeverWrites) {
    PlaytestLog* log = make_log();
    log->start(hero, "../w1");
    // Long enough for a log with a usable id to write when freed, so the missing file is due to
    // the id and not to a short session.
    play(6.0);
    EXPECT_FALSE(log->save());
    log->event("fell");
    EXPECT_EQ(log->_record["events"].size(), 1u);  // still logs in memory, harmlessly
    eng::Node::free_now(log);
    EXPECT_FALSE(fs::exists(user / "w1.json"));
    EXPECT_TRUE(logs().empty());
}

TEST_F(PlaytestLogTest, TheHeroLeavingFirstKeepsItsLastPosition) {
    PlaytestLog* log = make_log();
    hero->set_position(eng::Vec3(4.0f, 0.0f, 0.0f));
    log->start(hero, "w1");
    play(1.1);  // the second sample, at x = 5.0
    eng::Node::free_now(hero);
    hero = tree.get_root()->add<eng::Node3D>();  // play() moves a hero the log does not follow
    log->event("fell");
    // The hero was at x = 5.1 when freed, but the last sample, at tick 61, had about 5.017. The
    // stored 5.0 shows that the event falls back to that sample.
    EXPECT_EQ(log->_record["events"][0][2], 5.0);
}

}  // namespace
