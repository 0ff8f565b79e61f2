// The story pieces of the world controller on small maps in a temporary data folder: which
// set piece start-up picks, the timing and hand-back of each (input unlocked, the hero's
// orbit camera current again), the victory after a round on the boss stage, and the ending.
#include "greybox/greybox_main.h"

#include "core/game.h"
#include "engine/input/input.h"
#include "engine/io/paths.h"
#include "engine/render/camera_3d.h"
#include "engine/render/render_scene.h"
#include "engine/scene/scene_tree.h"
#include "engine/ui/canvas_layer.h"
#include "greybox/ghost_run.h"
#include "greybox/greybox_builder.h"
#include "greybox/startup_steps.h"
#include "greybox/world_structure.h"
#include "objects/boss.h"
#include "player/qz5_camera.h"
#include "player/qz5_player.h"
#include "story/moments.h"
#include "ui/pause_menu.h"
#include "ui/speech_bubbles.h"
#include "ui/tracklist.h"

#include "tests/support/idle_main.h"
#include "tests/support/temp_home.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

namespace fs = std::filesystem;
using eng::Json;
using eng::Vec3;

namespace {

// One tick and one frame both last this long, so 1.5 s is 90 frames.
constexpr double DT = 1.0 / 60.0;

const char* const HUB = R"({"id": "hub", "title": "Zoz Odu Ziduz",
    "areas": [{"id": "ground", "kind": "lot", "rect": [-60, -60, 120, 120]}],
    "markers": [{"type": "start", "id": "START", "pos": [0, 28]}]})";

// Three intro shots set the expected length below: 3 x 1.5 s is 4.5 s of flight, and the message
// stays 5.5 s. The mission hangs on tape T1 through its marker id.
const char* const W3 = R"({"id": "w3", "title": "Fogtown: Docks", "subtitle": "World 3",
    "intro": [[0, 30, 40, 0, 0, 0], [40, 20, 0, 0, 0, 0], [0, 10, -40, 0, 0, 0]],
    "areas": [{"id": "ground", "kind": "lot", "rect": [-40, -40, 80, 80]}],
    "markers": [{"type": "tape", "id": "T1", "pos": [0, 0], "name": "Drift"}],
    "missions": [{"id": "W3-1", "marker": "T1", "name": "Drift Run", "goal": "Go.", "cam": [0, 20, 30, 0, 0, 0]}]})";

// R1 starts hidden and the boss names it in "reveals". MM-1 uses R1 as its marker, so taking that
// tape is what awards MM-1.
const char* const MIDDLEMAN = R"({"id": "middleman", "title": "The Top Floor",
    "areas": [{"id": "ground", "kind": "lot", "rect": [-40, -40, 80, 80]}],
    "markers": [
        {"type": "boss", "id": "BOSS1", "pos": [0, 0], "boss": "middleman", "level": 1, "reveals": "R1",
         "name": "The Dodezavov"},
        {"type": "tape", "id": "R1", "pos": [10, 10], "name": "Round One", "hidden": true}],
    "missions": [{"id": "MM-1", "marker": "R1", "name": "Round 1"}]})";

// Builds a playable world by hand on top of a temporary home folder and steps it frame by frame.
// The tree holds the scene, while main and hero are plain pointers into it: each start() replaces
// them, and a scene reload leaves them dangling. The Game outlives the scenes within one test, so
// flags and tapes carry over from one start() to the next.
struct Story : TempHome {
    std::unique_ptr<Game> game;
    eng::SceneTree tree;
    IdleMain* main = nullptr;
    QZ5Player* hero = nullptr;
    int made = 0;

    void SetUp() override {
        // The base goes first because the map files are written under its home folder.
        TempHome::SetUp();
        fs::create_directories(home / "data/design/maps");
        write("hub", HUB);
        write("w3", W3);
        write("middleman", MIDDLEMAN);
        MapData::set_data_root(home / "data");
        game = std::make_unique<Game>("t_story");
        // The input singleton outlives a single test, so an action is added only if an earlier
        // test has not already done so.
        for (const char* a : {"interact", "respawn", "pause", "photo", "next_marker", "prev_marker", "dev_fly", "jump",
                              "attack"})
            if (!eng::Input::singleton().map().has_action(a)) eng::Input::singleton().map().add_action(a, 0.2f);
        reset_statics();
        // A scene reload calls this factory. The new world is a bare IdleMain without the hero,
        // camera or HUD that start() adds.
        tree.register_scene("world", [this]() -> eng::Node* {
            ++made;
            return new IdleMain();
        });
    }
    void TearDown() override {
        // The input singleton would carry a held action into the next test. The scene is then
        // dropped while the Game still exists, and the data root is cleared before the base class
        // tears down.
        release_all();
        tree.set_current_scene(nullptr);
        game.reset();
        MapData::set_data_root({});
        reset_statics();
        TempHome::TearDown();
    }
    // These statics carry choices from one world to the next and survive the scene, so they are
    // cleared both before and after each test.
    static void reset_statics() {
        GreyboxMain::next_map.clear();
        GreyboxMain::mission.clear();
        GreyboxMain::from_world = GreyboxMain::from_portal = GreyboxMain::opening = GreyboxMain::prologue_outro = false;
        GreyboxMain::resume = Json::object();
        GreyboxMain::user_args.clear();
    }
    void write(const std::string& id, const char* json) {
        std::ofstream(home / "data/design/maps" / (id + ".json")) << json;
    }
    static void release_all() {
        for (const char* a : {"jump", "interact", "attack", "pause"}) eng::Input::singleton().action_release(a);
    }

    // Does the start-up's wiring directly, without running the table or any set piece. The order
    // matters: the data is loaded before the builder reads it, the hero exists before the camera
    // and ghost take a pointer to it, and _ready_done is set last. Calling it again swaps in a new
    // world on the same Game.
    void start(const std::string& id, const std::vector<std::string>& args = {}) {
        main = new IdleMain();
        tree.set_current_scene(main, "world");
        main->args = GreyboxMain::parse_args(args);
        main->map_id = id;
        main->data = MapData::load_map(id);
        // A failed ASSERT in a helper returns from start() only. The calling test goes on.
        ASSERT_TRUE(main->data);
        // Missions are keyed by the id of their marker. One without a marker gets no entry.
        for (const MapEntry& q : main->data.missions)
            if (!MapData::text(*q, "marker").empty()) main->missions[MapData::text(*q, "marker")] = q;
        main->builder = std::make_unique<GreyboxBuilder>(main);
        main->builder->build(main->data);
        main->builder->build_markers(main->data);
        main->_wire_touch_areas();
        hero = main->add<QZ5Player>();
        main->player = hero;
        main->builder->player_ref = hero;
        hero->teleport(Vec3(0.0f, 0.05f, 20.0f), 0.0);
        main->cam = main->add<QZ5Camera>();
        main->cam->setup(hero);
        // This is the camera that handed_back() expects to be current again after a set piece.
        main->cam->cam->make_current();
        main->ghost = new GhostRun();
        main->ghost->player = hero;
        main->add_child(main->ghost);
        main->moments = new Moments();
        main->moments->main = main;
        main->add_child(main->moments);
        main->bubbles = new SpeechBubbles();
        main->add_child(main->bubbles);
        main->tracklist = new Tracklist();
        main->add_child(main->tracklist);
        main->pause_menu = new PauseMenu();
        main->add_child(main->pause_menu);
        main->_make_hud();
        main->_ready_done = true;
    }
    // One frame as the game runs it: one tick, then the frame, with the input's latches.
    void frame() {
        // Events are flushed ahead of the tick and again ahead of the frame, so both see a press
        // made just before this call. The tick comes first, and end_frame closes the step.
        eng::Input& in = eng::Input::singleton();
        in.flush_events();
        in.begin_physics_tick();
        tree.physics_tick(DT);
        in.end_physics_tick();
        in.flush_events();
        in.begin_frame();
        tree.process_frame(DT);
        in.flush_events();
        tree.end_frame();
    }
    void run(double secs) {
        // Rounding matters, since dividing by DT may land just under a whole number and a plain
        // cast would then lose a frame. For example 0.2 s gives 12 frames.
        for (int i = 0, n = (int)std::lround(secs / DT); i < n; ++i) frame();
    }
    // One press seen by the next frame, then let go.
    void tap(const char* action) {
        // The press is held for exactly one frame(), and the release reaches the game with the
        // next one.
        eng::Input::singleton().action_press(action);
        frame();
        eng::Input::singleton().action_release(action);
    }
    eng::Camera3D* current_camera() {
        return main->get_world_3d()->ext<eng::RenderScene>().get_current_camera(nullptr);
    }
    // Both halves are needed: a set piece could give the camera back and still leave the hero's
    // input locked.
    bool handed_back() { return current_camera() == main->cam->cam && !hero->input_locked; }
    eng::Node* child(const std::string& name) { return main->find_child(name, false); }
    // The start-up's set-piece rows as they run at the end of start-up; returns the choice.
    std::string set_pieces(const std::string& mission_id = "") {
        // The mission entry is filled before any row runs, so the choice can take the mission's
        // camera into account. With an empty id no fly-in is expected.
        main->_mission_entry = WorldStructure::mission_of(main->data, mission_id);
        // These are only the rows that choose or play a set piece, in table order. The choice must
        // be made before the rows that act on it.
        for (const char* name : {"first visit", "set piece", "opening", "prologue run", "outro", "first-visit intro",
                                 "mission fly-in"}) {
            const StartupSteps::Step* st = StartupSteps::find(name);
            if (!st) {
                // A missing row fails the test but does not stop the others from running.
                ADD_FAILURE() << "no start-up step " << name;
                continue;
            }
            // A null when means the row applies in every world. run is a pointer to a member
            // function, hence the call through main, and a row that has wait instead is passed
            // over.
            if (st->run && (!st->when || st->when(*main))) (main->*(st->run))();
        }
        return main->_set_piece;
    }
};

}  // namespace

TEST(SetPieceChoice, PrecedenceAndConditions) {
    using C = GreyboxMain::SetPieceCase;
    // Each call starts from a fresh default case, so only the fields set by the lambda differ.
    auto with = [](auto f) {
        C c;
        f(c);
        return GreyboxMain::choose_set_piece(c);
    };
    // Everything at once: the opening wins, then the prologue, the outro, the intro, the fly-in.
    auto all = [](C& c) { c.opening_load = c.prologue_due = c.hub = c.outro_due = c.first_visit = c.has_cam = true; };
    EXPECT_EQ(with(all), "opening");
    // The command line argument picks the opening just as the load flag does.
    EXPECT_EQ(with([&](C& c) { all(c), c.opening_load = false, c.opening_arg = true; }), "opening");
    // From here each case clears the previous winner so that the next in line shows. The intro
    // case clears only hub and leaves outro_due set, which still rules the outro out.
    EXPECT_EQ(with([&](C& c) { all(c), c.opening_load = false; }), "prologue");
    EXPECT_EQ(with([&](C& c) { all(c), c.opening_load = c.prologue_due = false; }), "outro");
    EXPECT_EQ(with([&](C& c) { all(c), c.opening_load = c.prologue_due = c.hub = false; }), "intro");
    // hub stays true here, so a mission fly-in can also play on the hub.
    EXPECT_EQ(with([&](C& c) { all(c), c.opening_load = c.prologue_due = c.outro_due = c.first_visit = false; }),
              "fly-in");
    EXPECT_EQ(with([](C& c) { c.has_cam = true; }), "fly-in");
    EXPECT_EQ(with([](C& c) { c.has_cam = c.rebuild = true; }), "") << "not after a world change";
    EXPECT_EQ(with([](C& c) { c.has_cam = c.test_session = true; }), "");
    // The outro belongs to the hub.
    EXPECT_EQ(with([](C& c) { c.outro_due = true; }), "");
}

TEST(OpeningFlight, KeysCurveAndFrameNames) {
    // Positions are floats that come out of curve arithmetic, so they are compared within 0.1 mm
    // and not exactly.
    auto near = [](const Vec3& a, const Vec3& b) { return glm::distance(a, b) < 1e-4f; };
    const auto start = GreyboxMain::opening_pose(0.0), end = GreyboxMain::opening_pose(GreyboxMain::OPENING_TIME);
    EXPECT_TRUE(near(start.pos, GreyboxMain::OPENING_KEYS[0].pos));
    EXPECT_DOUBLE_EQ(start.fov, 24.0);
    EXPECT_TRUE(near(end.pos, GreyboxMain::OPENING_KEYS[5].pos));
    EXPECT_TRUE(near(end.at, GreyboxMain::OPENING_KEYS[5].at));
    EXPECT_DOUBLE_EQ(end.fov, 62.0);
    // Fast at first, slow at the end: half way through the time the flight is near key 4.
    EXPECT_NEAR(GreyboxMain::opening_progress(5.0), 0.782, 0.001);
    // Six keys make five spans, so progress times 5 gives the span and the part of it flown. 0.782
    // x 5 is 3.91: span 3, with 0.91 of the way to key 4 done.
    const double f = GreyboxMain::opening_progress(5.0) * 5.0;
    EXPECT_EQ((int)f, 3);
    EXPECT_GT(f - 3.0, 0.85);
    // The slow end must not arrive early: a second before the finish the camera is still short of
    // the last key.
    EXPECT_FALSE(near(GreyboxMain::opening_pose(9.0).pos, GreyboxMain::OPENING_KEYS[5].pos));
    // Shots every 1.5 s, named by their rounded time, halves up.
    EXPECT_EQ(GreyboxMain::opening_frame_name(0.0), "opening_00.png");
    EXPECT_EQ(GreyboxMain::opening_frame_name(1.5), "opening_02.png");
    // 4.5 is the case that tells the rounding rules apart. Rounding halves to even would give 04,
    // while 1.5 gives 02 either way.
    EXPECT_EQ(GreyboxMain::opening_frame_name(4.5), "opening_05.png");
    EXPECT_EQ(GreyboxMain::opening_frame_name(9.0), "opening_09.png");
}

TEST_F(Story, FirstVisitIntroTimesItsShotsAndHandsBack) {
    start("w3");
    main->mission = "W3-1";
    // The coroutine runs at once up to its first wait, so the lock, the camera and the message can
    // be checked before any frame has passed.
    eng::start(main, main->_play_intro());
    EXPECT_TRUE(hero->input_locked);
    ASSERT_NE(child("IntroCamera"), nullptr);
    EXPECT_EQ(current_camera(), child("IntroCamera"));
    EXPECT_EQ(main->_msg_text, "Fogtown: Docks\nWorld 3");
    EXPECT_DOUBLE_EQ(main->_msg_time, 5.5);  // 1.5 s a shot and 1 s
    // 4.4 s is 264 frames, just short of the 270 that three shots take. The 0.2 s below goes past
    // the end.
    run(4.4);
    EXPECT_TRUE(hero->input_locked) << "three shots of 1.5 s are still running";
    run(0.2);
    EXPECT_TRUE(handed_back());
    // The camera is handed back first and the intro camera goes a frame later, so the free needs
    // one more step to show.
    frame();
    EXPECT_EQ(child("IntroCamera"), nullptr) << "the intro camera is freed";
    // With a mission set, the intro ends on the mission's name and goal in place of the place's
    // title.
    EXPECT_EQ(main->_msg_text, "Drift Run\nGo.");
}

TEST_F(Story, SkippingTheFirstIntroShotEndsThemAll) {
    start("w3");
    eng::start(main, main->_play_intro());
    // At 0.3 s the first 1.5 s shot is still running, with two more to come.
    run(0.3);
    tap("jump");
    frame();
    // The flag carries the skip past the shot in which it was pressed. Without it, the next shot
    // would begin as usual.
    EXPECT_TRUE(main->_intro_skip);
    EXPECT_TRUE(handed_back());
}

TEST_F(Story, StartUpPicksTheIntroOnceAndMarksItSeen) {
    start("w3");
    GreyboxMain::from_portal = true;
    EXPECT_EQ(set_pieces(), "intro");
    EXPECT_TRUE(game->flag("intro_w3")) << "set before it plays, so a skip counts as seen";
    run(5.0);
    EXPECT_TRUE(handed_back());
    // A new world on the same Game keeps the intro_w3 flag, so the same arrival by portal now
    // picks nothing.
    start("w3");
    GreyboxMain::from_portal = true;
    EXPECT_EQ(set_pieces(), "");
    start("w3", {"--smoke"});
    GreyboxMain::from_portal = true;
    // Erasing the flag makes the place look unvisited again, which leaves --smoke as the only
    // reason for no intro.
    game->data["flags"].erase("intro_w3");
    EXPECT_EQ(set_pieces(), "") << "never in a test session";
}

TEST_F(Story, MissionFlyInBlendsToTheHeroCamera) {
    start("w3");
    main->mission = "W3-1";
    EXPECT_EQ(set_pieces("W3-1"), "fly-in");
    EXPECT_EQ(current_camera(), main->cam->cam) << "it waits one frame first";
    frame();
    EXPECT_EQ(current_camera(), child("FlyCamera"));
    EXPECT_TRUE(hero->input_locked);
    // The two runs bracket the end of the blend: input is still locked 1.1 s after the first frame
    // and free again by 1.3 s.
    run(1.1);
    EXPECT_TRUE(hero->input_locked);
    run(0.2);
    EXPECT_TRUE(handed_back());

    start("w3");
    // The flight is started directly with the same six numbers as W3-1's cam, so the skip is
    // tested without the choice of set piece.
    eng::start(main, main->_fly_in({0, 20, 30, 0, 0, 0}));
    frame();
    tap("attack");
    EXPECT_TRUE(handed_back()) << "a skip on its first frame hands over at once";
}

TEST_F(Story, OpeningFlightTakesTenSecondsThenBlends) {
    start("hub");
    // The HUD is shown first, so that finding it hidden below proves the opening hid it.
    main->_hud_layer->show();
    eng::start(main, main->_play_opening());
    EXPECT_TRUE(game->flag("opening_seen"));
    EXPECT_TRUE(hero->input_locked);
    EXPECT_FALSE(main->_hud_layer->is_visible());
    auto* fly = dynamic_cast<eng::Camera3D*>(child("OpeningCamera"));
    ASSERT_NE(fly, nullptr);
    EXPECT_EQ(current_camera(), fly);
    EXPECT_FLOAT_EQ(fly->far, 4000.0f);
    // 600 frames use up the flight itself. The flying camera stays current through the blend, and
    // 1.3 s more takes it past the end.
    run(10.0);
    EXPECT_EQ(current_camera(), fly) << "the 1.2 s blend onto the hero camera";
    run(1.3);
    EXPECT_TRUE(handed_back());
    EXPECT_TRUE(main->_hud_layer->is_visible());
    EXPECT_EQ(main->_msg_text, "SUPER Q.Z.5\nZoz Odu Ziduz") << "no prologue here";
}

TEST_F(Story, SkippedOpeningCutsStraightToTheHeroCamera) {
    start("hub", {"--hide-hud"});
    // start() does not apply the argument to the HUD, so it is hidden by hand. The argument still
    // matters at the end, when the opening would otherwise show the HUD again.
    main->_hud_layer->hide();
    eng::start(main, main->_play_opening());
    run(2.0);
    tap("pause");
    // One more frame is enough because a skip leaves out the blend, which would take 1.2 s.
    frame();
    EXPECT_TRUE(handed_back());
    EXPECT_FALSE(main->_hud_layer->is_visible()) << "--hide-hud keeps it hidden";
}

TEST_F(Story, OutroSpeaksThenHandsBackAfterTheLastLine) {
    start("hub");
    // Set after start(), as the hub would find it on returning from the prologue. The outro row
    // reads and clears it.
    GreyboxMain::prologue_outro = true;
    EXPECT_EQ(set_pieces(), "outro");
    EXPECT_FALSE(GreyboxMain::prologue_outro) << "cleared as the outro starts";
    EXPECT_EQ(current_camera(), child("OutroCamera"));
    run(1.1);
    EXPECT_FALSE(main->bubbles->is_open());
    run(0.2);
    ASSERT_TRUE(main->bubbles->is_open()) << "the hero speaks after 1.2 s";
    // The limit of 20 lines keeps a bubble that never closes from hanging the test. It ends the
    // loop and fails the check after it.
    for (int i = 0; i < 20 && main->bubbles->is_open(); ++i) {
        run(0.6);
        // The hint belongs after the last line, so it must not appear while a bubble is still
        // open.
        EXPECT_NE(main->_msg_text, "Walk up to a Sound Bubble round the fountain and press Interact to jump in.");
        tap("interact");
    }
    EXPECT_FALSE(main->bubbles->is_open());
    frame();
    EXPECT_TRUE(handed_back());
    EXPECT_EQ(main->_msg_text, "Walk up to a Sound Bubble round the fountain and press Interact to jump in.");
}

TEST_F(Story, VictoryAwardsTheRoundsTapeAndGoesHome) {
    start("middleman");
    // front() on an empty list is undefined, so the list is checked first.
    ASSERT_FALSE(main->builder->bosses.empty());
    auto* boss = dynamic_cast<Boss*>(main->builder->bosses.front().get());
    ASSERT_NE(boss, nullptr);
    // The tape starts hidden and has to be out before the victory, which pulls it to the hero.
    ASSERT_TRUE(main->reveal("R1"));
    frame();
    eng::start(main, main->middleman_victory(boss));
    EXPECT_TRUE(main->in_scene);
    EXPECT_TRUE(hero->input_locked);
    run(1.3);
    EXPECT_TRUE(game->has_tape("MM-1")) << "the revealed tape is pulled to the hero and awarded";
    EXPECT_EQ(current_camera(), child("VictoryCamera"));
    EXPECT_FALSE(main->_hud_layer->is_visible());
    // Time adds up across the runs: the boss's line is up at 3.3 s, the elevator text at 5.3 s,
    // and the trip home is done by 8.3 s.
    run(2.0);
    EXPECT_EQ(main->_msg_text, "\"This isn't over. I've got lawyers. I've got PAGES.\"");
    run(2.0);
    EXPECT_EQ(main->_msg_text, "The elevator doors close on The Dodezavov.");
    EXPECT_EQ(GreyboxMain::next_map, "");
    // The reload deletes this world, so main cannot be read to find out. The weak reference turns
    // null when the world goes.
    eng::WeakRef<IdleMain> world(main);
    run(3.0);
    // The trip home reloads the scene: this world is gone.
    EXPECT_EQ(world.get(), nullptr);
    // Both pointers now refer to deleted nodes. Clearing them keeps later code from using them.
    main = nullptr;
    hero = nullptr;
    EXPECT_EQ(GreyboxMain::next_map, "hub");
    EXPECT_TRUE(GreyboxMain::from_world);
}

TEST_F(Story, VictoryInASelfTestOnlySaysSo) {
    start("middleman");
    main->_test_running = true;
    auto* boss = dynamic_cast<Boss*>(main->builder->bosses.front().get());
    ASSERT_NE(boss, nullptr);
    // Capture begins before the coroutine starts, since it may print before its first wait.
    testing::internal::CaptureStdout();
    eng::start(main, main->middleman_victory(boss));
    run(1.0);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "VICTORY round 1 (scene skipped in tests)\n");
    // The short path must leave no trace: neither the scene mark nor the input lock may be set.
    EXPECT_FALSE(main->in_scene);
    EXPECT_FALSE(hero->input_locked);
}

TEST_F(Story, EndingPlaysOnceAndTheSonStaysForGood) {
    start("hub");
    main->_ending_check();
    EXPECT_EQ(child("Son"), nullptr) << "nothing before MM-3";
    EXPECT_FALSE(game->flag("ending_seen"));

    // The MM-3 tape is the only thing changed between the two checks, so it alone sets off the
    // ending.
    game->collect_tape("MM-3");
    main->_ending_check();
    auto* son = dynamic_cast<eng::Node3D*>(child("Son"));
    ASSERT_NE(son, nullptr);
    // The hero faces yaw 0 (toward -z): the son stands 1.1 m along +x.
    EXPECT_LT(glm::distance(son->get_global_position(), hero->get_global_position() + Vec3(1.1f, 0.0f, 0.0f)), 1e-4f);
    EXPECT_TRUE(game->flag("ending_seen"));
    // A second Game with the same profile name has to read the flag from the saved profile, so
    // finding it there proves it was written and not just held in memory.
    Game saved(game->profile);
    saved.load_profile();
    EXPECT_TRUE(saved.flag("ending_seen")) << "saved at once";
    EXPECT_GT(main->ending_until, 0);
    const std::string before = main->_msg_text;
    // The first ending text comes about 1 s in: not yet at 0.9 s, shown by 1.1 s. The 20 s run
    // then goes on to the closing text.
    run(0.9);
    EXPECT_EQ(main->_msg_text, before);
    run(0.2);
    EXPECT_EQ(main->_msg_text, "Every Sound Bubble came home.");
    run(20.0);
    EXPECT_EQ(main->_msg_text, "SUPER Q.Z.5\nThanks for playing.");

    // The new hub world shares the Game, so MM-3 and ending_seen are both set. The son is placed
    // again, but the ending's clock stays at 0.
    start("hub");
    main->_ending_check();
    EXPECT_NE(child("Son"), nullptr) << "on every hub load";
    EXPECT_EQ(main->ending_until, 0) << "no second ending";
    run(2.0);
    EXPECT_NE(main->_msg_text, "Every Sound Bubble came home.");
}

TEST(SonSpot, RightOfTheHeroForAnyFacing) {
    auto near = [](const Vec3& a, const Vec3& b) { return glm::distance(a, b) < 1e-4f; };
    EXPECT_TRUE(near(GreyboxMain::son_spot(Vec3(0.0f), 0.0), Vec3(1.1f, 0.0f, 0.0f)));
    // Facing +x (yaw -pi/2), the right hand points to +z.
    EXPECT_TRUE(near(GreyboxMain::son_spot(Vec3(0.0f, 2.0f, 0.0f), -M_PI / 2), Vec3(0.0f, 2.0f, 1.1f)));
}
