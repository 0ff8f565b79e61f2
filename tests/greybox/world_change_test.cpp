// The in-place rebuild: the resume record a world change stores (with Player 2), the wait
// after a world-changing tape, the reload of the same map, and the next start-up taking the
// record (hero 0.1 m above, banner and message) or dropping one meant for another map.
#include "greybox/greybox_main.h"

#include "core/game.h"
#include "engine/input/input.h"
#include "engine/io/paths.h"
#include "engine/physics/area3d.h"
#include "engine/scene/scene_tree.h"
#include "engine/ui/label.h"
#include "greybox/ghost_run.h"
#include "greybox/greybox_builder.h"
#include "greybox/map_keys.h"
#include "player/coop.h"
#include "player/qz5_player.h"

#include "tests/support/idle_main.h"
#include "tests/support/temp_home.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

namespace fs = std::filesystem;
using eng::Json;
using eng::Vec3;

namespace {

// The waits below are counted in these steps: 150 frames make the 2.5 s between a world-changing
// tape and the rebuild.
constexpr double DT = 1.0 / 60.0;

// The gate stands until tape T_WC-T1 is taken, an id made of the map id in capitals and the marker
// id. That makes T1 a tape that changes the world. No block depends on T2, so taking it changes
// nothing.
const char* const WORLD = R"({
    "id": "t_wc", "title": "Test Yard",
    "areas": [{"id": "ground", "kind": "lot", "rect": [-40, -40, 80, 80]}],
    "blocks": [{"id": "gate", "rect": [20, 20, 4, 1], "h": 3, "before": "T_WC-T1",
                "sign": "GATE CLOSED\nCome back later"}],
    "markers": [{"type": "start", "id": "S", "pos": [-30, -30]},
                {"type": "tape", "id": "T1", "pos": [0, 0], "name": "Key Tape"},
                {"type": "tape", "id": "T2", "pos": [10, 0], "name": "Other Tape"}]
})";

// Fixture for the rebuild in place. Most tests use an IdleMain put together by start(); the last
// two create a GreyboxMain themselves, so that its own start-up reads the record.
struct WorldChange : TempHome {
    std::unique_ptr<Game> game;
    eng::SceneTree tree;
    GreyboxMain* main = nullptr;
    QZ5Player* hero = nullptr;
    bool real_start = false;  // the factory makes a controller that runs its start-up
    int made = 0;             // worlds the factory made: reloads (a new one may reuse the old address)

    // The hand-over fields and user_args are static, so they are reset before each test; otherwise
    // a record or a switch such as "--nodress" would carry over from the test before.
    void SetUp() override {
        TempHome::SetUp();
        fs::create_directories(home / "data/design/maps");
        std::ofstream(home / "data/design/maps/t_wc.json") << WORLD;
        MapData::set_data_root(home / "data");
        game = std::make_unique<Game>("t_wc");
        for (const std::string& a : GreyboxMain::MT_ACTIONS) eng::Input::singleton().map().add_action(a, 0.2f);
        for (const char* a : {"interact", "respawn", "pause", "photo", "next_marker", "prev_marker", "dev_fly"})
            eng::Input::singleton().map().add_action(a, 0.2f);
        GreyboxMain::next_map.clear();
        GreyboxMain::mission.clear();
        GreyboxMain::resume = Json::object();
        GreyboxMain::user_args = {};
        tree.register_scene("world", [this]() -> eng::Node* {
            ++made;
            if (real_start) return new GreyboxMain();
            return new IdleMain();
        });
    }
    // The scene is dropped while the Game and the data root are still in place, and the temporary
    // folder goes last.
    void TearDown() override {
        tree.set_current_scene(nullptr);
        game.reset();
        MapData::set_data_root({});
        GreyboxMain::next_map.clear();
        GreyboxMain::resume = Json::object();
        TempHome::TearDown();
    }

    // A smaller world than in the travel tests, without Tracklist or pause menu. _test_running is
    // not touched here, so a test that wants the rebuild to skip the waiting sets it after this
    // call.
    void start() {
        main = new IdleMain();
        tree.set_current_scene(main, "world");
        main->map_id = "t_wc";
        main->data = MapData::load_map("t_wc");
        ASSERT_TRUE(main->data);
        main->builder = std::make_unique<GreyboxBuilder>(main);
        main->builder->build(main->data);
        main->builder->build_markers(main->data);
        main->_wire_touch_areas();
        hero = main->add<QZ5Player>();
        main->player = hero;
        main->builder->player_ref = hero;
        // On the start marker, about 42 m from T1, so a tape is collected when a test asks for it
        // and not by a chance touch.
        hero->teleport(Vec3(-30.0f, 0.05f, -30.0f), 0.0);
        main->ghost = new GhostRun();
        main->ghost->player = hero;
        main->add_child(main->ghost);
        main->_make_hud();
        main->_ready_done = true;
    }
    void frame() {
        tree.physics_tick(DT);
        tree.process_frame(DT);
        tree.end_frame();
    }
    // The builder keeps references that can outlive their nodes, so get() may give null and is
    // checked before the marker is read. The result is null when no area carries that id.
    eng::Area3D* area(const std::string& id) {
        for (const auto& ref : main->builder->touch_areas)
            if (eng::Area3D* a = ref.get(); a && MarkerKeys::id(*a->get_meta("marker").as_entry()) == id) return a;
        return nullptr;
    }
};

// Position, yaw, taken pickups, drop count and messages must all be in the record, because the
// world that holds them is about to be replaced. The values differ from the defaults, so a field
// that was not copied shows up.
TEST_F(WorldChange, RebuildStoresTheRecordWithPlayerTwoAndReloadsTheSameMap) {
    start();
    main->_test_running = true;
    hero->teleport(Vec3(3.0f, 0.05f, -4.0f), 1.25);
    main->_taken = Json{{"cd_1_2", true}, {"cd_5_5", true}};
    main->counts["drop"] = 12;
    auto* coop = new Coop();
    coop->main = main;
    main->add_child(coop);
    main->coop = coop;
    auto* p2 = main->add<QZ5Player>();
    p2->teleport(Vec3(6.0f, 0.05f, 1.0f), -0.5);
    coop->p2 = p2;
    coop->hat2 = "cap";

    main->_rebuild_world(Json{{"say", "GATE OPEN"}, {"say_more", "Something here is different now. Go look."}});
    const Json& r = GreyboxMain::resume;
    EXPECT_EQ(r["map"], "t_wc");
    EXPECT_NEAR(r["pos"][0].get<double>(), 3.0, 1e-4);
    EXPECT_NEAR(r["pos"][2].get<double>(), -4.0, 1e-4);
    EXPECT_NEAR(r["yaw"].get<double>(), 1.25, 1e-6);
    EXPECT_EQ(r["taken"], main->_taken);
    EXPECT_EQ(r["drop"], 12);
    EXPECT_EQ(r["say"], "GATE OPEN");
    EXPECT_EQ(r["say_more"], "Something here is different now. Go look.");
    ASSERT_TRUE(r.contains("p2"));
    EXPECT_EQ(r["p2"]["hat"], "cap");
    EXPECT_NEAR(r["p2"]["pos"][0].get<double>(), 6.0, 1e-4);
    EXPECT_NEAR(r["p2"]["yaw"].get<double>(), -0.5, 1e-6);
    // Raised by the rebuild so that Player 2 is kept over the change and not treated as leaving.
    EXPECT_TRUE(coop->keep_on_exit);
    EXPECT_EQ(GreyboxMain::next_map, "t_wc");

    EXPECT_EQ(made, 0);
    frame();
    EXPECT_EQ(made, 1);
}

// The optional parts differ: "p2" is left out altogether, while "say_more" and "taken" are still
// there as an empty text and an object, so a reader can use those two without checking for them.
TEST_F(WorldChange, WithoutPlayerTwoTheRecordHasNoP2AndEmptySayMore) {
    start();
    main->_test_running = true;
    main->_rebuild_world(Json{{"say", "THE WORLD CHANGED"}});
    EXPECT_FALSE(GreyboxMain::resume.contains("p2"));
    EXPECT_EQ(GreyboxMain::resume["say_more"], "");
    EXPECT_TRUE(GreyboxMain::resume["taken"].is_object());
}

// The wait is caught between two bounds: nothing after 140 frames (2.33 s), a reload by frame 160
// (2.67 s). The record is still empty during the wait, so it holds the moment of the rebuild and
// not that of the pickup.
TEST_F(WorldChange, AWorldChangingTapeRebuildsTwoAndAHalfSecondsLater) {
    start();
    eng::start(main, main->_collect_tape(main->marker_by_id("T1"), area("T1")));
    for (int i = 0; i < 140; ++i) frame();  // 2.33 s
    EXPECT_TRUE(GreyboxMain::resume.empty());
    EXPECT_EQ(made, 0);
    // Stops at the first reload, so main is not needed again. The new IdleMain does not take the
    // record, which is why it can still be read below.
    for (int i = 0; i < 20 && made == 0; ++i) frame();
    EXPECT_EQ(made, 1);
    EXPECT_EQ(GreyboxMain::resume["say"], "GATE OPEN");
    EXPECT_EQ(GreyboxMain::next_map, "t_wc");
}

// 200 frames are 3.33 s, well past the 2.5 s wait, so a rebuild that was merely late would be seen
// too.
TEST_F(WorldChange, ATapeThatChangesNothingDoesNotRebuild) {
    start();
    eng::start(main, main->_collect_tape(main->marker_by_id("T2"), area("T2")));
    for (int i = 0; i < 200; ++i) frame();
    EXPECT_EQ(made, 0);
    EXPECT_TRUE(GreyboxMain::resume.empty());
}

// The record must be set before the world enters the tree, since start-up moves it from the static
// field into _resume straight away. Emptying the static field keeps a later start from using it
// again. The stored height of 1.0 becomes 1.1, so the hero drops onto the ground and does not
// start inside it.
TEST_F(WorldChange, TheNextStartTakesTheRecord) {
    GreyboxMain::user_args = {"--nodress", "--no-music"};
    real_start = true;
    GreyboxMain::resume = Json{{"map", "t_wc"}, {"pos", {4.0, 1.0, -2.0}}, {"yaw", 0.75}, {"taken", Json::object()},
                               {"drop", 5},      {"say", "GATE OPEN"},    {"say_more", "Go look."}};
    GreyboxMain::next_map = "t_wc";
    auto* m = new GreyboxMain();
    tree.set_current_scene(m, "world");
    EXPECT_TRUE(GreyboxMain::resume.empty());
    EXPECT_EQ(m->_resume["say"], "GATE OPEN");
    EXPECT_NEAR(m->player->get_global_position().y, 1.1f, 1e-3);
    EXPECT_NEAR(m->player->get_global_position().x, 4.0f, 1e-3);
    // Start-up ends some frames after the world enters the tree. The loop gives it up to ten, and
    // the message is looked for three frames later.
    for (int i = 0; i < 10 && !m->_ready_done; ++i) frame();
    ASSERT_TRUE(m->_ready_done);
    for (int i = 0; i < 3; ++i) frame();
    EXPECT_EQ(m->_msg_text, "Go look.");
}

// The record names w9 but t_wc is starting, so its position means nothing here. It is dropped from
// both places, and the hero stands at x = -30 and not at the recorded 4.
TEST_F(WorldChange, ARecordForAnotherMapIsDropped) {
    GreyboxMain::user_args = {"--nodress", "--no-music"};
    GreyboxMain::resume = Json{{"map", "w9"}, {"pos", {4.0, 1.0, -2.0}}, {"yaw", 0.0}};
    GreyboxMain::next_map = "t_wc";
    auto* m = new GreyboxMain();
    tree.set_current_scene(m, "world");
    EXPECT_TRUE(GreyboxMain::resume.empty());
    EXPECT_TRUE(m->_resume.empty());
    EXPECT_NEAR(m->player->get_global_position().x, -30.0f, 1e-3);  // the start marker
}

}  // namespace
