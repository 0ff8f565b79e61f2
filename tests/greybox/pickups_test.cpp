// The touch dispatch and the pickups on a small world made in code: a Master Tape's award and
// messages, medals, owned pickups at start, the pickup block, both heroes in one tick, parts,
// set reveals, the other marker types, and the Bass Drop and strike handlers.
#include "greybox/greybox_main.h"

#include "core/game.h"
#include "engine/input/input.h"
#include "engine/io/paths.h"
#include "engine/physics/area3d.h"
#include "engine/render/label_3d.h"
#include "engine/render/mesh_instance_3d.h"
#include "engine/scene/scene_tree.h"
#include "engine/ui/label.h"
#include "greybox/ghost_run.h"
#include "player/coop.h"
#include "greybox/greybox_builder.h"
#include "greybox/map_keys.h"
#include "player/qz5_player.h"

#include "tests/support/idle_main.h"
#include "tests/support/temp_home.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using eng::Json;
using eng::Vec3;

namespace {

constexpr double DT = 1.0 / 60.0;
// Open ground, far from every marker.
const Vec3 AWAY(35.0f, 0.05f, 35.0f);

// The set counting of the world rules, as far as the pickups lean on it.
struct FakeRules : GreyboxMain::RulesSeam {
    // Set by start() once the scene exists. part_collected() reads the markers through it, so no
    // part may be collected before that.
    GreyboxMain* main = nullptr;
    // While this is empty no set is resettable, so parts are freed for good. A test that needs the
    // other behaviour fills it in first.
    std::string resettable_set;
    // Parts collected so far, by set name. start() does not clear it, so a test that starts twice
    // would carry its counts over.
    std::map<std::string, int> got;
    std::vector<std::pair<std::string, bool>> parts;  // marker id, area kept
    std::vector<std::string> rifts;
    int slams = 0, strikes = 0;

    void rift(const MapEntry& m) override { rifts.push_back(MarkerKeys::id(*m)); }
    bool resettable(const std::string& set) override { return !set.empty() && set == resettable_set; }
    // Counts the part, compares the count with the number of markers in the same set, and reveals
    // what waits for that set. With WORLD, set "s" needs 2: P1 brings the count to 1 and returns
    // early, P2 brings it to 2 and reveals H1.
    void part_collected(const MapEntry& m, eng::Area3D* area) override {
        parts.emplace_back(MarkerKeys::id(*m), area != nullptr);
        std::string set = MarkerKeys::set(*m);
        int need = 0;
        for (const MapEntry& e : main->data.markers)
            if (MarkerKeys::set(*e) == set) ++need;
        if (++got[set] < need) return;
        for (const MapEntry& e : main->data.markers)
            if (MarkerKeys::after_set(*e) == set) main->reveal(MarkerKeys::id(*e));
    }
    void on_slam(Vec3, double) override { ++slams; }
    void on_strike(Vec3, double, const std::string&) override { ++strikes; }
};

// Markers stand at least 10 apart, so walking into one does not touch another. T1 has no mission
// and is saved as T_PICK-T1; T2 belongs to mission TP-1 and is saved under that id. H1 stays
// hidden until both parts of set "s" are in.
const char* const WORLD = R"({
    "id": "t_pick", "title": "Test Town: The Block",
    "areas": [{"id": "ground", "kind": "lot", "rect": [-40, -40, 80, 80]}],
    "markers": [
        {"type": "tape", "id": "T1", "pos": [0, 0], "name": "Bassline"},
        {"type": "tape", "id": "T2", "pos": [10, 0], "name": "Hook"},
        {"type": "tape", "id": "H1", "pos": [20, 0], "name": "Hidden Hit", "hidden": true, "after_set": "s"},
        {"type": "entry", "id": "E1", "pos": [0, 10], "name": "Diary", "note": "Day one."},
        {"type": "part", "id": "P1", "pos": [10, 10], "name": "Cog", "set": "s"},
        {"type": "part", "id": "P2", "pos": [20, 10], "name": "Cog", "set": "s"},
        {"type": "sign", "id": "SG1", "pos": [-10, 0], "name": "Main St", "text": "Welcome to Main St"},
        {"type": "npc", "id": "N1", "pos": [-10, 20], "name": "Neighbour"},
        {"type": "exit", "id": "HOME", "pos": [-20, 20]},
        {"type": "wardrobe", "id": "WR", "pos": [-30, 20]},
        {"type": "portal", "id": "B1", "pos": [-30, -20], "name": "Bubble: One"},
        {"type": "rift", "id": "R1", "pos": [-20, -20], "to": "T1"}
    ],
    "missions": [{"id": "TP-1", "marker": "T2", "name": "Second", "medals": [60, 45, 30]}]
})";

void expect_at(const Vec3& got, const Vec3& want) { EXPECT_NEAR(glm::distance(got, want), 0.0f, 1e-4f); }

struct Pickups : TempHome {
    std::unique_ptr<Game> game;
    eng::SceneTree tree;
    IdleMain* main = nullptr;
    QZ5Player* hero = nullptr;
    FakeRules rules;
    // The time that main reads through _ms_clock. Tests move it by hand, so waits measured in
    // milliseconds need no real time and can be checked to the millisecond.
    int64_t now_ms = 100000;

    // The base fixture goes first and Game is made after it; TearDown() undoes this in reverse and
    // lets go of the scene while the Game still exists.
    void SetUp() override {
        TempHome::SetUp();
        game = std::make_unique<Game>("t_pick");
        // The input map belongs to a singleton, not to this fixture, so the actions are added here
        // before any scene or hero is made.
        for (const std::string& a : GreyboxMain::MT_ACTIONS) eng::Input::singleton().map().add_action(a, 0.2f);
        for (const char* a : {"interact", "respawn", "pause", "photo", "next_marker", "prev_marker", "dev_fly"})
            eng::Input::singleton().map().add_action(a, 0.2f);
    }
    void TearDown() override {
        tree.set_current_scene(nullptr);
        game.reset();
        TempHome::TearDown();
    }

    // The start-up's steps that matter here, in its order, on a map made in code.
    void start(const char* json = WORLD) {
        // A test may call start() again: it puts a new scene in the tree and points main and hero
        // at the new nodes. Pointers and handles taken before that belong to the earlier scene and
        // must be fetched again.
        main = new IdleMain();
        tree.set_current_scene(main);
        main->map_id = "t_pick";
        main->data = MapData::from_json(Json::parse(json), "t_pick");
        // Keyed by the marker's id, which is how a touched tape finds its mission: "T2" leads to
        // TP-1 with its medal times. The value is the shared map entry, not a copy.
        for (const MapEntry& q : main->data.missions) main->missions[MapData::text(*q, "marker")] = q;
        main->builder = std::make_unique<GreyboxBuilder>(main);
        main->builder->build(main->data);
        main->builder->build_markers(main->data);
        // Wiring connects the touch areas the builder has made, so it has to follow
        // build_markers(); before that there would be nothing to connect.
        main->_wire_touch_areas();
        hero = main->add<QZ5Player>();
        main->player = hero;
        // Moved before the first tick. T1 stands at the origin, and a hero left there would take
        // it before the test begins.
        hero->teleport(AWAY);
        main->builder->player_ref = hero;
        main->ghost = new GhostRun();
        main->ghost->player = hero;
        main->add_child(main->ghost);
        main->ghost->set_physics_process(false);  // the run clock is set by hand
        main->_make_hud();
        rules.main = main;
        main->_rules_seam = &rules;
        main->_ms_clock = [this] { return now_ms; };
        // Set last, because touches are ignored until it is true.
        // NothingCountsBeforeStartUpHasFinished turns it off again to check that.
        main->_ready_done = true;
    }

    // Player 2 as the game brings them in: a Coop joined from a second pad, with the wiring
    // of the world start.
    QZ5Player* join_p2() {
        main->_step_ghost_coop();
        // Holds the run clock again after the step above, so times in the messages stay as the
        // test set them. BothHeroesInOneTickCountOnce expects 0:00.00 after several frames.
        main->ghost->set_physics_process(false);
        main->coop->join(1, true);
        return main->coop->p2.get();
    }
    // One whole game frame in a fixed order: physics notices who entered an area, then processing
    // runs, then end_frame() carries out what was put off, such as freeing nodes or switching
    // detection on. Without that last call the checks on freed nodes would still find them.
    void frame() {
        tree.physics_tick(DT);
        tree.process_frame(DT);
        tree.end_frame();
    }
    void frames(int n) {
        for (int i = 0; i < n; ++i) frame();
    }
    // Finds a touch area by the id in its marker metadata and skips references whose node is gone.
    // A null result therefore means no such marker or a pickup already taken, and tests use it for
    // both looking up and checking removal.
    eng::Area3D* area(const std::string& id) {
        for (const auto& ref : main->builder->touch_areas)
            if (eng::Area3D* a = ref.get(); a && MarkerKeys::id(*a->get_meta("marker").as_entry()) == id) return a;
        return nullptr;
    }
    Vec3 point(const std::string& id) { return MarkerKeys::pos(*main->marker_by_id(id)); }
    // Feet on the marker's point: inside its touch area.
    void walk_into(const std::string& id, QZ5Player* who = nullptr) {
        (who ? who : hero)->teleport(point(id) + Vec3(0.0f, 0.05f, 0.0f));
        // One frame is enough for the area to notice the hero and for the touch to be handled, so
        // callers can check the result straight away.
        frame();
    }
    void walk_away(QZ5Player* who = nullptr) {
        (who ? who : hero)->teleport(AWAY);
        frame();
    }
    std::string message() const { return main->_msg_text; }
    int count(const char* k) const { return main->counts[k].get<int>(); }
    int total(const char* k) const { return main->totals[k].get<int>(); }
    // The pickup's three nodes, as handles that go dead when freed.
    struct Nodes {
        eng::WeakRef<eng::Area3D> area;
        eng::WeakRef<eng::Node3D> spinner, label;
    };
    // Must be called while the pickup still exists: the label hangs on the area's metadata, and
    // the spinner is recognised by standing within 0.2 of the area. Once the area is gone all
    // three handles come back empty, which would look the same as a correct removal, so tests
    // first assert that they are set.
    Nodes nodes(const std::string& id) {
        Nodes n;
        n.area = area(id);
        if (!n.area) return n;
        n.label = n.area->get_meta("label").as_node<eng::Node3D>();
        for (const auto& ref : main->builder->spinners)
            if (eng::Node3D* s = ref.get(); s && glm::distance(s->get_global_position(), n.area->get_global_position()) < 0.2f)
                n.spinner = s;
        return n;
    }
};

// ------------------------------------------------------------------ Master Tapes

TEST_F(Pickups, TouchingATapeAwardsItAndItsNodesLeaveTogether) {
    start();
    // The hidden H1 counts too: T1, T2 and H1 make three, although only two can be touched at the
    // start.
    EXPECT_EQ(total("tape"), 3);
    EXPECT_EQ(total("entry"), 1);
    EXPECT_EQ(count("tape"), 0);
    Nodes t1 = nodes("T1");
    ASSERT_TRUE(t1.area && t1.spinner && t1.label);

    // The clock value becomes both the stored best time and the text: 42.5 seconds is shown as
    // 0:42.50. The last line of the message is 3 tapes minus this 1, and the town's name is the
    // title up to its colon.
    main->ghost->clock = 42.5;
    walk_into("T1");
    EXPECT_TRUE(game->has_tape("T_PICK-T1"));
    EXPECT_DOUBLE_EQ(game->best_time("T_PICK-T1"), 42.5);
    EXPECT_TRUE(GhostRun::exists("T_PICK-T1")) << "a first win writes its ghost";
    EXPECT_EQ(count("tape"), 1);
    EXPECT_EQ(message(),
              "Master Tape: Bassline\n"
              "Time 0:42.50  \xc2\xb7  NEW BEST\n"
              "Medal times (Gold / Platinum / Diamond) get set after play-testing.\n"
              "2 Master Tapes left in Test Town.");
    EXPECT_DOUBLE_EQ(main->_msg_time, 5.0 - DT) << "shown for 5 s, one frame counted down";
    EXPECT_FALSE(t1.area || t1.spinner || t1.label) << "area, spinner and label are freed together";

    // Out and back in: nothing is left to touch.
    main->say("", 0.0);
    walk_away();
    walk_into("T1");
    EXPECT_EQ(count("tape"), 1);
    EXPECT_EQ(message(), "");
}

TEST_F(Pickups, TheTapeMomentComesBeforeTheMessageUnlessATestRuns) {
    for (bool test_running : {false, true}) {
        game->wipe();
        start();
        main->_test_running = test_running;
        std::vector<std::pair<Vec3, std::string>> moments;
        // The coroutine outlives the call that starts it, so its arguments come by value. The list
        // it fills is held by reference and lives for one pass of the loop; the one-second wait
        // ends within the 70 frames run below.
        main->_tape_moment = [&moments](Vec3 at, std::string name) -> eng::Task {
            moments.emplace_back(at, name);
            co_await eng::seconds(1.0);
        };
        // Calls the handler directly instead of walking in, so no frame passes and the state
        // between the award and the message can be seen.
        main->_on_touch(hero, area("T1"));
        EXPECT_TRUE(game->has_tape("T_PICK-T1")) << "saved before the moment";
        if (test_running) {
            EXPECT_TRUE(moments.empty());
            EXPECT_EQ(message().rfind("Master Tape: Bassline\n", 0), 0u);
            continue;
        }
        ASSERT_EQ(moments.size(), 1u);
        // The moment happens at the touch area's height, 1 above the marker's point on the floor.
        expect_at(moments[0].first, Vec3(0.0f, 1.0f, 0.0f));
        EXPECT_EQ(moments[0].second, "Bassline");
        EXPECT_EQ(message(), "");
        // 70 frames are about 1.17 seconds, just past the one-second wait, so the message held
        // back until now has appeared.
        frames(70);
        EXPECT_EQ(message().rfind("Master Tape: Bassline\n", 0), 0u);
    }
}

TEST_F(Pickups, AnOwnedTapeSaysSoOnceEveryFourSeconds) {
    start();
    MapEntry t1 = main->marker_by_id("T1");
    // Saved after start(), so the start-up has not removed the tape and its area is still there to
    // touch. The counter was not raised either, which is why the message still says 3 left.
    game->collect_tape("T_PICK-T1");
    eng::start(main, main->_collect_tape(t1, area("T1")));
    EXPECT_EQ(message(), "Already yours: Bassline\n3 Master Tapes left in Test Town.");
    EXPECT_EQ(count("tape"), 0);
    main->say("", 0.0);
    // The first line was shown at 100000. At 103999 the repeat is still held back; one more
    // millisecond makes exactly 4000 and lets it through, so the limit itself counts as long
    // enough.
    now_ms += 3999;
    eng::start(main, main->_collect_tape(t1, area("T1")));
    EXPECT_EQ(message(), "");
    now_ms += 1;
    eng::start(main, main->_collect_tape(t1, area("T1")));
    EXPECT_NE(message(), "");
    EXPECT_TRUE(area("T1")) << "an owned tape's touch removes nothing";
}

TEST_F(Pickups, MedalLinesAndTheBestTimeLine) {
    struct Case {
        const char* tape;
        double secs;
        double stored_best;  // < 0: none
        const char* time_line;
        const char* medal_line;
    } cases[] = {
        {"T2", 50.0, -1, "Time 0:50.00  \xc2\xb7  NEW BEST", "Gold medal!"},
        {"T2", 44.0, -1, "Time 0:44.00  \xc2\xb7  NEW BEST", "Platinum medal!"},
        {"T2", 29.0, -1, "Time 0:29.00  \xc2\xb7  NEW BEST", "Diamond medal!"},
        {"T2", 70.0, -1, "Time 1:10.00  \xc2\xb7  NEW BEST", "Beat the Gold time for a medal."},
        {"T2", 70.0, 30.0, "Time 1:10.00  \xc2\xb7  best 0:30.00", "Beat the Gold time for a medal."},
        {"T1", 10.0, -1, "Time 0:10.00  \xc2\xb7  NEW BEST", "Medal times (Gold / Platinum / Diamond) get set after play-testing."},
    };
    // The medal times of TP-1 are 60, 45 and 30. So 50 beats only the first and earns Gold, 44
    // also beats the second for Platinum, 29 beats all three for Diamond, and 70 earns nothing.
    for (const Case& c : cases) {
        game->wipe();  // the ghosts of the last case too
        start();
        // A mission's tape goes by the mission's id.
        std::string id = std::string(c.tape) == "T2" ? "TP-1" : "T_PICK-T1";
        // Stored before the touch, so the run has something to lose against: 70 does not beat 30,
        // the line shows the old best, and no ghost is written.
        if (c.stored_best >= 0) game->record_time(id, c.stored_best);
        main->ghost->clock = c.secs;
        main->_on_touch(hero, area(c.tape));
        EXPECT_TRUE(game->has_tape(id)) << c.tape << " " << c.secs;
        EXPECT_EQ(message(), std::string("Master Tape: ") + (std::string(c.tape) == "T2" ? "Hook" : "Bassline") + "\n" +
                                 c.time_line + "\n" + c.medal_line + "\n2 Master Tapes left in Test Town.")
            << c.tape << " " << c.secs;
        EXPECT_EQ(GhostRun::exists(id), c.stored_best < 0) << "a ghost only for a record";
    }
}

TEST_F(Pickups, TapesLeftLine) {
    struct Case {
        int total, got;
        const char* title;
        const char* line;
    } cases[] = {
        {3, 1, "World 2: Tallymarks", "2 Master Tapes left in World 2."},
        {3, 2, "World 2: Tallymarks", "1 Master Tape left in World 2."},
        {3, 3, "Plaza", "Every Master Tape in Plaza is yours."},
        {1, 4, "Plaza", "Every Master Tape in Plaza is yours."},  // never below 0
    };
    start();
    // The numbers are written straight into main, so the line is tested apart from any pickup. The
    // name stops at the title's colon, one tape left takes the singular, and 1 total with 4
    // collected still reads as none left.
    for (const Case& c : cases) {
        main->data.root["title"] = c.title;
        main->totals["tape"] = c.total;
        main->counts["tape"] = c.got;
        EXPECT_EQ(main->_tapes_left(), c.line);
    }
    main->data.root.erase("title");
    main->counts["tape"] = 0;
    EXPECT_EQ(main->_tapes_left(), "1 Master Tape left in t_pick.") << "the map id stands in for a missing title";
}

// The award hands a world-changing tape to the rebuild: at once in the world-change test,
// never in other quiet runs, 2.5 s after the message in play.
TEST_F(Pickups, AWorldChangingTapeGoesToTheRebuild) {
    fs::create_directories(home / "data" / "design" / "maps");
    Json file = Json::parse(WORLD);
    // The block that T1 changes stands only in this file; start() builds from WORLD, which has no
    // blocks. The expected rebuild therefore depends on the map on disk, and on the data root set
    // below.
    file["blocks"] = Json::parse(R"([{"rect": [30, 30, 2, 2], "before": "T_PICK-T1", "sign": "GATE CLOSED\nWin it"}])");
    std::ofstream(home / "data" / "design" / "maps" / "t_pick.json") << file.dump();
    MapData::set_data_root(home / "data");
    struct Case {
        const char* tape;
        const char* arg;  // "" for play
        bool test_running;
        bool at_once, later;
    } cases[] = {{"T1", "worldchange-test", false, true, true}, {"T1", "", true, false, false},
                 {"T1", "", false, false, true},                 {"T2", "worldchange-test", false, false, false}};
    // T2 is saved as TP-1, which no block names in "before", so it must not cause a rebuild even
    // in the world-change run.
    for (const Case& c : cases) {
        game->wipe();
        start();
        if (*c.arg) main->args[c.arg] = true;
        main->_test_running = c.test_running;
        std::vector<Json> rebuilt;
        main->_rebuild_changed = [&](const Json& change) { rebuilt.push_back(change); };
        main->_on_touch(hero, area(c.tape));
        EXPECT_EQ(rebuilt.size(), c.at_once ? 1u : 0u) << c.tape << " " << c.arg;
        // 140 frames are about 2.33 seconds and the 20 after them make 2.67, so the two checks
        // stand on either side of the 2.5-second delay. The rebuild made at once must also not be
        // repeated later.
        frames(140);
        EXPECT_EQ(rebuilt.size(), c.at_once ? 1u : 0u) << "not before 2.5 s";
        frames(20);
        ASSERT_EQ(rebuilt.size(), c.later ? 1u : 0u) << c.tape << " " << c.arg;
        if (c.later) {
            // The sign's first line, GATE CLOSED, comes back as GATE OPEN; its second line is not
            // part of what is said.
            EXPECT_EQ(rebuilt[0], Json::parse(R"({"say": "GATE OPEN", "say_more": "Something here is different now. Go look."})"));
        }
    }
    MapData::set_data_root({});
}

// ------------------------------------------------------------------ start, block, two heroes

TEST_F(Pickups, OwnedPickupsAreTakenAwayAtStart) {
    game->collect_tape("T_PICK-T1");
    game->collect_tape("T_PICK-H1");  // hidden: no reveal may bring it back
    game->collect_entry("T_PICK-E1");
    start();
    EXPECT_EQ(total("tape"), 3);
    EXPECT_EQ(total("entry"), 1);
    EXPECT_EQ(count("tape"), 2);
    EXPECT_EQ(count("entry"), 1);
    EXPECT_EQ(main->builder->hidden.count("H1"), 0u);
    // Taken after start() but before the first frame. The owned tape's nodes are still alive at
    // this point and go during the frame, so the handles can show them leaving while T2 stays.
    Nodes t1 = nodes("T1"), t2 = nodes("T2");
    frame();
    EXPECT_FALSE(t1.area || t1.spinner || t1.label);
    EXPECT_TRUE(t2.area && t2.spinner && t2.label);
    EXPECT_FALSE(area("E1"));
    EXPECT_FALSE(main->reveal("H1"));
    EXPECT_EQ(main->_tapes_left(), "1 Master Tape left in Test Town.");

    // The third and last tape, under its mission's id. The second start() counts again from the
    // saved profile, so the total is reached without touching anything.
    game->collect_tape("TP-1");
    start();
    EXPECT_EQ(count("tape"), total("tape"));
    EXPECT_EQ(main->_tapes_left(), "Every Master Tape in Test Town is yours.");
}

TEST_F(Pickups, PickupBlockIgnoresTheTouchUntilTheHeroComesBack) {
    start();
    main->_pickup_block = 1.5;
    walk_into("E1");
    EXPECT_EQ(count("entry"), 0);
    frames(100);  // the block runs out while he stands inside: no second chance
    // Exactly zero: 101 frames take more than the 1.5 seconds set, and the countdown must stop
    // there rather than go negative.
    EXPECT_EQ(main->_pickup_block, 0.0);
    EXPECT_EQ(count("entry"), 0);
    walk_away();
    walk_into("E1");
    EXPECT_EQ(count("entry"), 1);
    EXPECT_TRUE(game->has_entry("T_PICK-E1"));
    EXPECT_EQ(message(), "Journal Entry: Diary\nDay one.");
}

TEST_F(Pickups, BothHeroesInOneTickCountOnce) {
    start();
    QZ5Player* p2 = join_p2();
    ASSERT_TRUE(p2);
    for (const char* id : {"E1", "P1", "T1"}) {
        // The heroes stand 0.3 to either side of the point, both inside the area, so a single tick
        // reports two entries. T1 comes last, which leaves its message on the screen for the check
        // below.
        hero->teleport(point(id) + Vec3(0.3f, 0.05f, 0.0f));
        p2->teleport(point(id) + Vec3(-0.3f, 0.05f, 0.0f));
        frame();
    }
    EXPECT_EQ(count("entry"), 1);
    EXPECT_EQ(count("tape"), 1);
    ASSERT_EQ(rules.parts.size(), 1u);
    EXPECT_EQ(rules.parts[0].first, "P1");
    EXPECT_EQ(message(), "Master Tape: Bassline\nTime 0:00.00  \xc2\xb7  NEW BEST\n"
                         "Medal times (Gold / Platinum / Diamond) get set after play-testing.\n"
                         "2 Master Tapes left in Test Town.")
        << "no already-owned line for the second hero";
}

TEST_F(Pickups, PlayerTwoTakesPickupsOnly) {
    start();
    QZ5Player* p2 = join_p2();
    ASSERT_TRUE(p2);
    p2->teleport(AWAY);
    // These types act for Player 1 alone: a sign must stay silent, no "near" flag may be set and
    // no rift may open when Player 2 walks in. The tape afterwards shows that the same hero's
    // touches do arrive.
    for (const char* id : {"SG1", "N1", "HOME", "WR", "B1", "R1"}) walk_into(id, p2);
    EXPECT_EQ(message(), "");
    EXPECT_FALSE(main->_near_npc || main->_near_portal || main->_near_wardrobe || main->_near_exit);
    EXPECT_TRUE(rules.rifts.empty());
    walk_into("T1", p2);
    EXPECT_TRUE(game->has_tape("T_PICK-T1")) << "into Player 1's profile";
    EXPECT_EQ(count("tape"), 1);
}

// ------------------------------------------------------------------ parts and reveals

TEST_F(Pickups, ACompletedSetRevealsItsHiddenTape) {
    start();
    // The hidden tape's nodes are built from the start, only invisible and without detection. A
    // reveal switches them on, so these handles stay valid through the whole test.
    Nodes h1 = nodes("H1");
    ASSERT_TRUE(h1.area && h1.spinner && h1.label);
    EXPECT_FALSE(h1.area->is_monitoring());
    EXPECT_FALSE(h1.spinner->is_visible() || h1.label->is_visible());

    Nodes p1 = nodes("P1");
    walk_into("P1");
    frame();
    EXPECT_FALSE(p1.area || p1.spinner) << "a plain part frees its area and spinner";
    EXPECT_TRUE(p1.label) << "but not its label";
    EXPECT_FALSE(h1.area->is_monitoring());

    walk_into("P2");
    EXPECT_EQ(message(), "Hidden Hit appeared!");
    EXPECT_EQ(main->builder->hidden.count("H1"), 0u);
    EXPECT_TRUE(h1.spinner->is_visible() && h1.label->is_visible());
    frame();  // detection comes on at the end of the frame
    EXPECT_TRUE(h1.area->is_monitoring());

    main->say("", 0.0);
    EXPECT_FALSE(main->reveal("H1")) << "a second reveal does nothing";
    EXPECT_EQ(message(), "");

    walk_into("H1");
    EXPECT_TRUE(game->has_tape("T_PICK-H1"));
    ASSERT_EQ(rules.parts.size(), 2u);
    EXPECT_FALSE(rules.parts[0].second || rules.parts[1].second);
}

TEST_F(Pickups, RevealAtAPointMovesTheThreeTogether) {
    start();
    Nodes h1 = nodes("H1");
    // The offsets are noted before the move, since the reveal must shift all three nodes by the
    // same amount. Comparing them afterwards catches a spinner or label left behind.
    Vec3 spin_off = h1.spinner->get_global_position() - h1.area->get_global_position();
    Vec3 label_off = h1.label->get_global_position() - h1.area->get_global_position();
    ASSERT_TRUE(main->reveal("H1", Vec3(5.0f, 2.0f, -7.0f)));
    Vec3 a = h1.area->get_global_position();
    EXPECT_NEAR(glm::distance(a, Vec3(5.0f, 3.0f, -7.0f)), 0.0f, 1e-5f);
    EXPECT_NEAR(glm::distance(h1.spinner->get_global_position() - a, spin_off), 0.0f, 1e-5f);
    EXPECT_NEAR(glm::distance(h1.label->get_global_position() - a, label_off), 0.0f, 1e-5f);
    // The hero already standing where it appears takes it as soon as it watches.
    hero->teleport(Vec3(5.0f, 2.05f, -7.0f));
    // The ground lies at height 0, so a hero with physics running would fall from 2.05. Standing
    // still, he waits one frame for detection to come on and is noticed in the next.
    hero->set_physics_process(false);
    frame();
    frame();
    EXPECT_TRUE(game->has_tape("T_PICK-H1"));
    EXPECT_FALSE(main->reveal("NOPE"));
}

TEST_F(Pickups, AResettablePartKeepsItsAreaAndHidesItsSpinner) {
    rules.resettable_set = "s";
    start();
    // Unlike a plain part, this one may come back, so its nodes must survive the touch. Detection
    // goes off and the spinner is hidden, which keeps it from being taken twice in the meantime.
    Nodes p1 = nodes("P1");
    walk_into("P1");
    frame();
    ASSERT_TRUE(p1.area && p1.spinner && p1.label);
    EXPECT_FALSE(p1.area->is_monitoring());
    EXPECT_FALSE(p1.spinner->is_visible());
    EXPECT_TRUE(p1.label->is_visible());
    ASSERT_EQ(rules.parts.size(), 1u);
    EXPECT_TRUE(rules.parts[0].second) << "the area goes to the rules to be handed back";
}

// ------------------------------------------------------------------ the other markers

TEST_F(Pickups, OtherMarkersAndLeaving) {
    start();
    walk_into("SG1");
    EXPECT_EQ(message(), "Welcome to Main St");
    main->say("", 0.0);
    walk_away();
    walk_into("SG1");
    EXPECT_EQ(message(), "Welcome to Main St") << "at every entry";

    walk_into("N1");
    EXPECT_EQ(main->_near_npc, main->marker_by_id("N1")) << "the shared map entry itself";
    walk_away();
    EXPECT_FALSE(main->_near_npc);

    walk_into("HOME");
    EXPECT_TRUE(main->_near_exit);
    walk_away();
    EXPECT_FALSE(main->_near_exit);

    walk_into("WR");
    EXPECT_TRUE(main->_near_wardrobe);
    walk_away();
    EXPECT_FALSE(main->_near_wardrobe);

    walk_into("B1");
    EXPECT_EQ(main->_near_portal, main->marker_by_id("B1"));
    walk_away();
    EXPECT_FALSE(main->_near_portal);

    walk_into("R1");
    EXPECT_EQ(rules.rifts, std::vector<std::string>{"R1"});

    ASSERT_TRUE(main->_speakers.count("N1"));
    EXPECT_NEAR(glm::distance(main->_speakers["N1"]->get_global_position(), point("N1")), 0.0f, 1e-5f);
    // Only the four types that set a "near" flag listen for leaving.
    EXPECT_EQ(area("N1")->body_exited.connection_count(), 1);
    EXPECT_EQ(area("T1")->body_exited.connection_count(), 0);
    EXPECT_EQ(area("SG1")->body_exited.connection_count(), 0);
}

TEST_F(Pickups, NothingCountsBeforeStartUpHasFinished) {
    start();
    main->_ready_done = false;
    walk_into("E1");
    EXPECT_EQ(count("entry"), 0);
}

TEST_F(Pickups, MarkerById) {
    start();
    EXPECT_EQ(main->marker_by_id("T2"), main->data.markers[1]);
    // An unknown id gives an empty object and not a null entry, so callers can read keys from the
    // result without checking it first.
    MapEntry none = main->marker_by_id("nope");
    ASSERT_TRUE(none);
    EXPECT_TRUE(none->is_object() && none->empty());
}

// ------------------------------------------------------------------ hits

TEST_F(Pickups, BassDropRingAndStrikeReachTheRules) {
    start();
    // Counts are compared with their values at this point, so the test does not depend on them
    // starting at zero.
    int slams = main->_slams, strikes = main->_strikes;
    main->_on_bass_drop(Vec3(1.0f, 2.0f, 3.0f), 2.0);
    EXPECT_EQ(main->_slams, slams + 1);
    EXPECT_EQ(rules.slams, 1) << "at once, not after the ring";
    auto* ring = dynamic_cast<eng::MeshInstance3D*>(main->find_child("SlamRing", false));
    ASSERT_TRUE(ring);
    // The ring frees itself when its growth ends. The raw pointer would then dangle, so the check
    // for its end goes through a weak handle.
    eng::WeakRef<eng::MeshInstance3D> w(ring);
    EXPECT_NEAR(glm::distance(ring->get_global_position(), Vec3(1.0f, 2.15f, 3.0f)), 0.0f, 1e-5f);
    // 15 frames are a quarter of a second and catch the ring part way, with a scale between 1 and
    // 4.8. After 12 more, 0.45 seconds in all, it must be gone.
    frames(15);
    ASSERT_TRUE(w);
    float s = ring->get_scale().x;
    EXPECT_GT(s, 1.0f);
    EXPECT_LT(s, 4.8f);
    frames(12);
    EXPECT_FALSE(w) << "freed once grown to 4.8";

    main->_on_strike(Vec3(0.0f), 1.0, "punch");
    EXPECT_EQ(main->_strikes, strikes + 1);
    EXPECT_EQ(rules.strikes, 1);
    // Without the rules the counters still count.
    main->_rules_seam = nullptr;
    main->_on_strike(Vec3(0.0f), 1.0, "kick");
    EXPECT_EQ(main->_strikes, strikes + 2);
}

TEST_F(Pickups, PlayerTwosMovesHitButAreNotTheHerosToCount) {
    start();
    main->_rules_seam = &rules;
    QZ5Player* p2 = join_p2();
    ASSERT_TRUE(p2);
    const int slams = main->_slams, strikes = main->_strikes;
    // Sent through Player 2's own signals, so this also tests the wiring made when they join. The
    // rules hear the hit, while main's counters, which stand for the hero's moves, must not
    // change.
    p2->bass_drop.emit(Vec3(1.0f, 0.0f, 1.0f), 2.0);
    p2->strike.emit(Vec3(1.0f, 1.0f, 1.0f), 1.0, std::string("punch"));
    EXPECT_EQ(rules.slams, 1);
    EXPECT_EQ(rules.strikes, 1);
    EXPECT_EQ(main->_slams, slams);
    EXPECT_EQ(main->_strikes, strikes);
    // Connects the hero's own signals, a step start() does not call. The strike after it raises
    // the counter, which shows that the difference lies in who strikes and not in a counter that
    // is stuck.
    main->_step_hero_signals();
    hero->strike.emit(Vec3(0.0f), 1.0, std::string("kick"));
    EXPECT_EQ(main->_strikes, strikes + 1);
}

}  // namespace
