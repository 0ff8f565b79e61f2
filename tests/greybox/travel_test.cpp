// Travel on small maps written to a temporary data folder: Sound Bubble targets and messages,
// the hand-over fields each travel writes, the reload at the end of the frame, the Tracklist
// choices, the dive in play, bubble locks and cages, and the ghost races.
#include "greybox/greybox_main.h"

#include "core/game.h"
#include "engine/input/input.h"
#include "engine/io/paths.h"
#include "engine/render/label_3d.h"
#include "engine/render/shader_material.h"
#include "engine/scene/scene_tree.h"
#include "greybox/ghost_run.h"
#include "greybox/greybox_builder.h"
#include "greybox/map_keys.h"
#include "greybox/world_structure.h"
#include "player/qz5_player.h"
#include "ui/pause_menu.h"
#include "ui/tracklist.h"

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

// One step of a 60 Hz clock. frame() passes it to both ticks, so a count of frames divided by 60
// gives seconds: 30 frames are 0.5 s.
constexpr double DT = 1.0 / 60.0;

// The bubbles differ so that one map covers the cases: B2 waits for a tape count, B3 for a count
// and a story flag, B4 has neither target nor need, B5 is direct, B6 points at a map that SetUp
// does not write, and B7 opens with one tape. B2 and B3 also hang at different heights, which
// decides where their cage labels go.
const char* const HUB = R"({
    "id": "hub", "title": "Zoz Odu Ziduz",
    "areas": [{"id": "ground", "kind": "lot", "rect": [-60, -60, 120, 120]}],
    "markers": [
        {"type": "portal", "id": "B2", "pos": [0, 20], "y": 10, "name": "Snow Bubble", "target": "w2", "need": 3},
        {"type": "portal", "id": "B3", "pos": [20, 0], "y": 5, "name": "Fog Bubble", "need": 3,
         "need_flag": "met_fog", "flag_hint": "Talk to the fog first.", "flag_short": "ASK AROUND"},
        {"type": "portal", "id": "B4", "pos": [-20, 0], "name": "Sun Bubble"},
        {"type": "portal", "id": "B5", "pos": [0, -20], "name": "Sand Bubble", "direct": true, "target": "w2"},
        {"type": "portal", "id": "B6", "pos": [-30, -30], "name": "Far Bubble", "target": "nowhere"},
        {"type": "portal", "id": "B7", "pos": [30, 30], "name": "Open Bubble", "target": "w4", "need": 1}
    ]
})";

// W2-C has no marker on purpose: it still gets a button in the Tracklist, but start() cannot file
// it under a marker.
const char* const W2 = R"({
    "id": "w2", "title": "Snowtown: Main", "song": "Flurry: the long mix",
    "areas": [{"id": "ground", "kind": "lot", "rect": [-40, -40, 80, 80]}],
    "markers": [{"type": "tape", "id": "T1", "pos": [0, 0], "name": "Drift"},
                {"type": "tape", "id": "T2", "pos": [10, 0], "name": "Slide"}],
    "missions": [{"id": "W2-A", "marker": "T1", "name": "Drift Run", "goal": "Go."},
                 {"id": "W2-B", "marker": "T2", "name": "Slide Run"},
                 {"id": "W2-C", "name": "No Marker"}]
})";

// No missions here, so there is nothing to choose from and a bubble leading here dives without the
// Tracklist.
const char* const W4 = R"({"id": "w4", "title": "Sunnyside",
    "areas": [{"id": "ground", "kind": "lot", "rect": [-40, -40, 80, 80]}]})";

// Fixture that puts a world together by hand around an IdleMain, with the real travel code on top.
// The tree holds the world, while main and hero are plain pointers into it that go stale once the
// world is replaced.
struct Travel : TempHome {
    std::unique_ptr<Game> game;
    eng::SceneTree tree;
    IdleMain* main = nullptr;
    QZ5Player* hero = nullptr;
    int made = 0;  // worlds the scene factory made: reloads

    // The hand-over fields are static and outlive a world, which is how one world tells the next
    // where to go. For the same reason they must be emptied here, or a test would begin with the
    // travel of the one before.
    void SetUp() override {
        TempHome::SetUp();
        fs::create_directories(home / "data/design/maps");
        write("hub", HUB);
        write("w2", W2);
        write("w4", W4);
        MapData::set_data_root(home / "data");
        game = std::make_unique<Game>("t_trav");
        for (const char* a : {"interact", "respawn", "pause", "photo", "next_marker", "prev_marker", "dev_fly"})
            eng::Input::singleton().map().add_action(a, 0.2f);
        GreyboxMain::next_map.clear();
        GreyboxMain::mission.clear();
        GreyboxMain::from_world = GreyboxMain::from_portal = false;
        GreyboxMain::resume = Json::object();
        tree.register_scene("world", [this]() -> eng::Node* {
            ++made;
            return new IdleMain();
        });
    }
    // The scene goes first, while the Game and the data root its nodes were built with still
    // exist. The temporary folder goes last.
    void TearDown() override {
        tree.set_current_scene(nullptr);
        game.reset();
        MapData::set_data_root({});
        GreyboxMain::next_map.clear();
        GreyboxMain::mission.clear();
        GreyboxMain::from_world = GreyboxMain::from_portal = false;
        TempHome::TearDown();
    }
    // The id becomes the file name, which is how load_map finds the map again. The folder must
    // exist already, because an ofstream does not create folders and would fail without a word.
    void write(const std::string& id, const char* json) {
        std::ofstream(home / "data/design/maps" / (id + ".json")) << json;
    }

    // Does the start-up steps by hand, in order: the map is loaded before the builder reads it,
    // and the markers are built before their touch areas are wired. With test_running true a
    // bubble is entered at once; with false the hero flies the dive first. A failed ASSERT in here
    // leaves start() but not the test that called it.
    void start(const std::string& id, bool test_running = true) {
        main = new IdleMain();
        tree.set_current_scene(main, "world");
        main->map_id = id;
        main->data = MapData::load_map(id);
        ASSERT_TRUE(main->data);
        // Missions are looked up by marker id, so one without a marker is left out. For w2 this
        // gives T1 to W2-A and T2 to W2-B, and W2-C is skipped.
        for (const MapEntry& q : main->data.missions)
            if (!MapData::text(*q, "marker").empty()) main->missions[MapData::text(*q, "marker")] = q;
        main->builder = std::make_unique<GreyboxBuilder>(main);
        main->builder->build(main->data);
        main->builder->build_markers(main->data);
        main->_wire_touch_areas();
        hero = main->add<QZ5Player>();
        main->player = hero;
        // Well away from the markers: the nearest hub bubble, B7 at (30, 30), is about 14 m off. A
        // frame() therefore does not set off a travel by touch unless a test moves the hero first.
        hero->teleport(Vec3(40.0f, 0.05f, 40.0f));
        main->builder->player_ref = hero;
        main->ghost = new GhostRun();
        main->ghost->player = hero;
        main->add_child(main->ghost);
        main->tracklist = new Tracklist();
        main->add_child(main->tracklist);
        main->pause_menu = new PauseMenu();
        main->add_child(main->pause_menu);
        main->_make_hud();
        main->_ready_done = true;
        main->_test_running = test_running;
    }
    // A whole frame in engine order. A scene change asked for during either tick is carried out in
    // end_frame(), so one call is enough to see a reload.
    void frame() {
        tree.physics_tick(DT);
        tree.process_frame(DT);
        tree.end_frame();
    }
    // Gives the map's own entry, so comparing it with _pending_from or _pending_bubble checks for
    // the same marker and not just for equal JSON.
    MapEntry bubble(const std::string& id) { return main->marker_by_id(id); }
    // The ids start at W9-0 on each call. After give_tapes(2), a give_tapes(3) names W9-0 and W9-1
    // again and adds W9-2, so three different tapes are held and not five.
    void give_tapes(int n) {
        for (int i = 0; i < n; ++i) game->collect_tape("W9-" + std::to_string(i));
    }
    // The reload is only asked for: the world is replaced when the frame ends.
    void expect_reload_at_frame_end() {
        // Needs made to be 0 on entry, so a test with a second reload sets it back first. The
        // count is what proves the reload, as a new world could land on the old one's address.
        EXPECT_EQ(tree.get_current_scene(), main);
        EXPECT_EQ(made, 0);
        frame();
        EXPECT_EQ(made, 1);
        // The old world has been replaced, so the pointer is dropped. A test that goes on has to
        // call start() again.
        main = nullptr;
    }
};

// A target that is present and not empty wins, so B3 with "w9" gives w9. Otherwise the number in
// the id picks the world: B4 gives w4 and B12 with an empty target gives w12. With no id at all
// the answer is w0.
TEST_F(Travel, PortalTargetFromTargetOrId) {
    start("hub");
    struct {
        const char* json;
        const char* want;
    } cases[] = {{R"({"id": "B3", "target": "w9"})", "w9"},
                 {R"({"id": "B4"})", "w4"},
                 {R"({})", "w0"},
                 {R"({"id": "B12", "target": ""})", "w12"}};
    for (const auto& c : cases)
        EXPECT_EQ(main->_portal_target(std::make_shared<Json>(Json::parse(c.json))), c.want) << c.json;
}

// One tape is enough for B7 (need 1) but not for B2 (need 3), so the same count shows both
// prompts. _near_portal is set by hand in place of walking the hero up to the bubble.
TEST_F(Travel, TheBubblePromptSaysLockedOrInvitesInAndHidesUnderTheTracklist) {
    start("hub");
    give_tapes(1);
    struct Case {
        const char* bubble;
        std::string prompt;
    };
    const std::string go = "unbound  Go into ";  // no settings service: no bindings to show
    for (const Case& c : {Case{"B2", "LOCKED: Snow Bubble"}, Case{"B7", go + "Open Bubble"}}) {
        main->_near_portal = bubble(c.bubble);
        main->_update_hud();
        EXPECT_EQ(main->_prompt->get_text(), c.prompt) << c.bubble;
    }
    main->tracklist->show();
    main->_update_hud();
    EXPECT_EQ(main->_prompt->get_text(), "") << "the Tracklist is the bubble's own screen";
}

// 61.5 s on the ghost's clock must read 1:01.50, with minutes split off and two decimals. The
// order is checked by comparing where the two texts are found.
TEST_F(Travel, TheDebugOverlayListsRunTimeThenTheCounts) {
    start("w4");
    main->args["debug"] = true;
    main->ghost->clock = 61.5;
    main->_update_hud();
    const std::string t = main->_hud->get_text();
    const size_t run = t.find("Run time 1:01.50"), tapes = t.find("Master Tapes ");
    ASSERT_NE(run, std::string::npos) << t;
    ASSERT_NE(tapes, std::string::npos) << t;
    EXPECT_LT(run, tapes);
}

// The reasons are checked in a fixed order: tape count, then story flag, then whether the target
// map exists. B3 lacks both tapes and flag at first, and the count is what the player hears about;
// the flag's hint comes up once three tapes are held.
TEST_F(Travel, LockedAndUnbuiltBubblesExplainThemselves) {
    start("hub");
    give_tapes(2);
    main->_enter_bubble(bubble("B2"));
    EXPECT_EQ(main->_msg_text, "Snow Bubble\nLocked: 3 Master Tapes opens it (you have 2).");
    main->_enter_bubble(bubble("B3"));
    EXPECT_EQ(main->_msg_text, "Fog Bubble\nLocked: 3 Master Tapes opens it (you have 2).");
    give_tapes(3);
    main->_enter_bubble(bubble("B3"));
    EXPECT_EQ(main->_msg_text, "Fog Bubble\nTalk to the fog first.");

    // B6 has no need, so it passes both locks and fails on the missing map. The message then gives
    // its need as 0.
    main->_enter_bubble(bubble("B6"));
    EXPECT_EQ(main->_msg_text,
              "Far Bubble\nNot built yet: this world gets its own map later.\n(Opens at 0 Master Tapes)");
    // A refusal must leave no trace in the hand-over fields, and the frame after it must not
    // reload.
    EXPECT_EQ(GreyboxMain::next_map, "");
    frame();
    EXPECT_EQ(made, 0);
}

// Two ways past the Tracklist: B4 leads to w4, which has no missions, and B5 is marked direct
// although w2 has three.
TEST_F(Travel, DirectBubbleOrWorldWithoutTracksDivesStraightIn) {
    for (const char* id : {"B4", "B5"}) {
        start("hub");
        // Leaving a world stores its drop count in the save under the map id in capitals. Both
        // rounds share one Game and both expect 7, so the count is set and not added up to 14.
        main->counts["drop"] = 7;
        // A mission left over from an earlier world must be cleared, or the dive would start the
        // new world on a track nobody chose.
        GreyboxMain::mission = "old";
        MapEntry b = bubble(id);
        main->_enter_bubble(b);
        EXPECT_EQ(GreyboxMain::next_map, std::string(id) == "B4" ? "w4" : "w2") << id;
        EXPECT_EQ(GreyboxMain::mission, "") << id;
        EXPECT_TRUE(GreyboxMain::from_portal);
        // _pending_from remembers the bubble that was entered. _pending_bubble stays empty because
        // it marks a bubble whose Tracklist is still waiting for a choice.
        EXPECT_EQ(main->_pending_from, b);
        EXPECT_FALSE(main->_pending_bubble);
        EXPECT_FALSE(main->tracklist->is_visible());
        EXPECT_EQ(game->data["drops"]["HUB"], 7);
        expect_reload_at_frame_end();
        made = 0;
        GreyboxMain::from_portal = false;
    }
}

// Opening the list is not yet a travel: next_map stays empty until a track is chosen. The choice
// then moves the bubble from _pending_bubble to _pending_from and fills in map and mission
// together.
TEST_F(Travel, BubbleWithTracksOpensTheTracklistThenDives) {
    give_tapes(3);
    start("hub");
    MapEntry b = bubble("B2");
    main->_enter_bubble(b);
    EXPECT_EQ(main->_pending_bubble, b);
    EXPECT_TRUE(main->tracklist->is_visible());
    EXPECT_EQ(main->tracklist->_title->get_text(), "SNOWTOWN: MAIN");  // the list shows titles in capitals
    // The song line stops at the colon, so "Flurry: the long mix" is shown as "Flurry".
    EXPECT_EQ(main->tracklist->_song->get_text(), "Song: Flurry");
    EXPECT_EQ(main->tracklist->_mission_buttons.size(), 3u);
    EXPECT_NE(main->tracklist->_not_now, nullptr);
    EXPECT_EQ(GreyboxMain::next_map, "");

    main->_on_track_chosen(WorldStructure::mission_of(MapData::load_map("w2"), "W2-B"));
    EXPECT_EQ(GreyboxMain::next_map, "w2");
    EXPECT_EQ(GreyboxMain::mission, "W2-B");
    EXPECT_EQ(main->_pending_from, b);
    EXPECT_FALSE(main->_pending_bubble);
    expect_reload_at_frame_end();
}

// An empty object stands for "no track". The old mission is set after the list has opened, so it
// must be the choice itself that clears it.
TEST_F(Travel, JustPlayFromABubbleIsFreePlay) {
    give_tapes(3);
    start("hub");
    main->_enter_bubble(bubble("B2"));
    GreyboxMain::mission = "stale";
    main->_on_track_chosen(std::make_shared<Json>(Json::object()));
    EXPECT_EQ(GreyboxMain::next_map, "w2");
    EXPECT_EQ(GreyboxMain::mission, "");
}

// With no bubble pending, a choice is about the current world and is compared with the mission
// being played. An empty choice while mission is empty is the same track, so there is no reload;
// W2-A differs and reloads w2 itself.
TEST_F(Travel, TrackChoiceInAWorld) {
    start("w2");
    // The same track (here free play) changes nothing.
    main->_on_track_chosen(std::make_shared<Json>(Json::object()));
    EXPECT_EQ(GreyboxMain::next_map, "");
    frame();
    EXPECT_EQ(made, 0);
    // Another one restarts the world on it.
    main->_on_track_chosen(WorldStructure::mission_of(main->data, "W2-A"));
    EXPECT_EQ(GreyboxMain::mission, "W2-A");
    EXPECT_EQ(GreyboxMain::next_map, "w2");
    EXPECT_FALSE(GreyboxMain::from_portal);
    expect_reload_at_frame_end();
}

// Going home from the hub gives a message and leaves the hand-over fields alone. From w2 it stores
// the drops and sets from_world, which tells the hub where the hero came from; a restart must
// leave that flag false.
TEST_F(Travel, WayHomeAndRestart) {
    start("hub");
    main->_go_hub();
    EXPECT_EQ(main->_msg_text, "You're already in zoz Odu Ziduz.");
    EXPECT_EQ(GreyboxMain::next_map, "");
    EXPECT_FALSE(GreyboxMain::from_world);

    start("w2");
    GreyboxMain::mission = "W2-A";
    main->counts["drop"] = 4;
    main->_go_hub();
    EXPECT_EQ(GreyboxMain::next_map, "hub");
    EXPECT_TRUE(GreyboxMain::from_world);
    EXPECT_EQ(game->data["drops"]["W2"], 4);
    expect_reload_at_frame_end();

    made = 0;
    GreyboxMain::from_world = false;
    start("w2");
    // The mission is still the W2-A set before going home, since nothing on the way cleared it.
    // The restart keeps it, so the player gets the same track again.
    main->_restart();
    EXPECT_EQ(GreyboxMain::next_map, "w2");
    EXPECT_EQ(GreyboxMain::mission, "W2-A");
    EXPECT_FALSE(GreyboxMain::from_world);
    expect_reload_at_frame_end();
}

// Three travels are asked for before the frame ends. If a later one could still write its fields,
// the next world would get a mix, such as w2 as the map with from_world set or a resume record it
// should not have.
TEST_F(Travel, TheFirstTravelAskedForWins) {
    start("w2");
    main->_restart();
    main->_go_hub();
    main->_rebuild_world(Json{{"say", "X"}});
    EXPECT_EQ(GreyboxMain::next_map, "w2");
    EXPECT_FALSE(GreyboxMain::from_world);
    EXPECT_TRUE(GreyboxMain::resume.empty());
}

// With the self-test switch off, next_map is filled in when the dive begins but the reload waits
// for the landing. The hero is still flying after 20 frames (0.33 s) and must be through within 50
// (0.83 s).
TEST_F(Travel, DiveInPlayFliesTheHeroIntoTheBubble) {
    start("hub", false);
    MapEntry b = bubble("B4");
    eng::Node3D* sphere = main->_bubble_node(b);
    ASSERT_NE(sphere, nullptr);
    hero->teleport(MapData::pos_of(*b) + Vec3(4.0f, 0.05f, 0.0f));
    main->_enter_bubble(b);
    EXPECT_TRUE(hero->input_locked);
    EXPECT_EQ(GreyboxMain::next_map, "w4");
    EXPECT_EQ(made, 0);
    for (int i = 0; i < 20; ++i) frame();
    // Mid-arc: above the straight line between the two points.
    EXPECT_GT(hero->get_global_position().y, MapData::pos_of(*b).y + 1.0f);
    EXPECT_EQ(made, 0);
    for (int i = 0; i < 30 && made == 0; ++i) frame();
    EXPECT_EQ(made, 1);
}

// Goes through the wired touch area instead of calling _enter_bubble. One frame covers it: the
// touch is noticed, the travel is asked for and the world is replaced at the end.
TEST_F(Travel, SelfTestTouchEntersAtOnce) {
    start("hub");
    hero->teleport(MapData::pos_of(*bubble("B4")) + Vec3(0.0f, 0.05f, 0.0f));
    frame();
    EXPECT_EQ(made, 1);
    EXPECT_EQ(GreyboxMain::next_map, "w4");
}

TEST_F(Travel, BubbleLocksCagesAndOpenedMoment) {
    give_tapes(2);
    start("hub");
    // The dressing's water on one locked bubble.
    eng::Node3D* b2 = main->_bubble_node(bubble("B2"));
    ASSERT_NE(b2, nullptr);
    auto water = std::make_shared<eng::ShaderMaterial>();
    auto body = std::make_shared<eng::ShaderMaterial>(), surface = std::make_shared<eng::ShaderMaterial>();
    // The materials have to be on the node before _bubble_locks() runs, as it reads them there. It
    // sets "locked" to 1 on the outer water and on both inner ones.
    b2->set_meta("water", water);
    b2->set_meta("water_in", eng::VariantList{eng::Variant(body), eng::Variant(surface)});
    main->_bubble_locks();

    // A bubble without the mark counts as open, so this does not tell a missing mark from a false
    // one.
    auto locked = [&](const char* id) { return main->_bubble_node(bubble(id))->get_meta("locked", false).as_bool(); };
    EXPECT_TRUE(locked("B2"));
    EXPECT_TRUE(locked("B3"));
    EXPECT_FALSE(locked("B4"));
    EXPECT_FALSE(locked("B7"));
    for (auto* m : {water.get(), body.get(), surface.get()}) EXPECT_FLOAT_EQ(m->get_shader_parameter("locked").as_float(), 1.0f);

    auto* label2 = dynamic_cast<eng::Label3D*>(main->find_child("CageLabel_B2", false));
    auto* label3 = dynamic_cast<eng::Label3D*>(main->find_child("CageLabel_B3", false));
    ASSERT_NE(label2, nullptr);
    ASSERT_NE(label3, nullptr);
    EXPECT_EQ(label2->text, "LOCKED\n3 MASTER TAPES");
    // The label hangs 2.6 m below the centre of B2, which is high up, but stands 2.9 m above the
    // centre of the lower B3.
    EXPECT_NEAR(label2->get_global_position().y, b2->get_global_position().y - 2.6f, 1e-4);  // 10 m up
    EXPECT_NEAR(label3->get_global_position().y, main->_bubble_node(bubble("B3"))->get_global_position().y + 2.9f, 1e-4);
    EXPECT_NE(main->find_child("Cage_B2_0", false), nullptr);
    EXPECT_NE(main->find_child("Cage_B2_1", false), nullptr);
    EXPECT_EQ(main->find_child("CageLabel_B4", false), nullptr);

    // B7 (need 1) was announced once; B4 (need 0) never.
    EXPECT_TRUE(game->flag("opened_B7"));
    EXPECT_FALSE(game->flag("opened_B4"));
}

// Three tapes meet the count of both B2 and B3. B2 opens and loses its label, while B3 still waits
// for its flag and shows flag_short where the tape count would stand.
TEST_F(Travel, StoryLockedCageShowsItsShortText) {
    give_tapes(3);
    start("hub");
    main->_bubble_locks();
    auto* label3 = dynamic_cast<eng::Label3D*>(main->find_child("CageLabel_B3", false));
    ASSERT_NE(label3, nullptr);
    EXPECT_EQ(label3->text, "LOCKED\nASK AROUND");
    EXPECT_EQ(main->find_child("CageLabel_B2", false), nullptr);
}

TEST_F(Travel, BubbleLocksDoNothingOffTheHub) {
    start("w2");
    main->_bubble_locks();
    EXPECT_EQ(main->find_child("CageLabel_B2", false), nullptr);
}

// A mission becomes a ghost choice when it has a saved run, so the time and the recording are
// stored before the list is refreshed. W2-A has neither and is left out, which leaves one choice,
// labelled with marker id, mission name and best time.
TEST_F(Travel, GhostChoicesAndRaces) {
    start("w2");
    game->record_time("W2-B", 42.5);
    main->ghost->_rec = {0, 0, 0, 0, 0, 0.1f, 1, 0, 0, 0, 0.2f, 2, 0, 0, 0};
    ASSERT_TRUE(main->ghost->save_for("W2-B"));
    main->_refresh_ghost_choices();
    ASSERT_EQ(main->pause_menu->ghost_choices.size(), 1u);
    EXPECT_EQ(main->pause_menu->ghost_choices[0].first, "W2-B");
    EXPECT_EQ(main->pause_menu->ghost_choices[0].second, "T2 Slide Run (" + Game::clock(42.5) + ")");

    main->_play_ghost("W2-B");
    EXPECT_EQ(main->_msg_text, "Racing your best run to W2-B (" + Game::clock(42.5) + ").");
    EXPECT_FALSE(main->ghost->_play.empty());
    // Cleared so that the two silent cases below can be told from the message of the race just
    // started.
    main->_msg_text.clear();
    main->_play_ghost("W3-B");  // another world's: stops the race
    EXPECT_TRUE(main->ghost->_play.empty());
    EXPECT_EQ(main->_msg_text, "");
    main->_play_ghost("W2-A");  // this world's, but no file: nothing said
    EXPECT_EQ(main->_msg_text, "");
}

}  // namespace
