// The world rules' frame steps for the first hero on a small world made in code: the Crate Dig
// trail and the digging it makes possible, the headphones' beams, the golden hat's magnet, the
// Guide tip and the sky lines; then the lab's "Dug Up" tape won by a scripted run.
#include "greybox/world_rules.h"

#include "core/game.h"
#include "core/settings.h"
#include "engine/audio/audio_server.h"
#include "engine/input/input.h"
#include "engine/io/paths.h"
#include "engine/physics/area3d.h"
#include "engine/render/camera_3d.h"
#include "engine/render/environment.h"
#include "engine/render/label_3d.h"
#include "engine/scene/scene_tree.h"
#include "engine/ui/label.h"
#include "greybox/ghost_run.h"
#include "greybox/greybox_builder.h"
#include "greybox/greybox_main.h"
#include "greybox/greybox_weather.h"
#include "greybox/map_keys.h"
#include "objects/dig_spot.h"
#include "player/outfits.h"
#include "player/qz5_player.h"
#include "tests/support/idle_main.h"
#include "tests/support/temp_home.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <optional>
#include <string>
#include <vector>

using eng::Json;
using eng::Vec3;

namespace {

constexpr double DT = 1.0 / 60.0;

// Distances carry the tests. D1 lies at the origin and hides HT, E1 is 30 m to the west with P1 20
// m from it, and T1 and T2 stand apart so that the nearest tape is clear. A mission points at its
// tape by marker id, so owning T1 means having collected M1.
const char* const WORLD = R"map({
    "id": "t_trail", "title": "Trail Town",
    "areas": [{"id": "ground", "kind": "lot", "rect": [-60, -60, 120, 120]}],
    "markers": [
        {"type": "cue", "id": "C1", "pos": [0, -40]},
        {"type": "dig", "id": "D1", "pos": [0, 0], "name": "the test stash", "drops": 4, "reveals": "HT"},
        {"type": "tape", "id": "HT", "pos": [0, 5], "name": "Buried Beat", "hidden": true},
        {"type": "entry", "id": "E1", "pos": [-30, 0], "name": "Diary"},
        {"type": "part", "id": "P1", "pos": [-30, 20], "name": "Cog", "set": "s"},
        {"type": "tape", "id": "T1", "pos": [30, 0], "name": "Roof Tape"},
        {"type": "tape", "id": "T2", "pos": [-12, 30], "name": "Drum Tape"}
    ],
    "missions": [
        {"id": "M1", "marker": "T1", "name": "Roof", "goal": "Reach the roof", "how": "Climb the ladder."},
        {"id": "M2", "marker": "T2", "name": "Drums", "goal": "Find the drummer", "how": "Ask around."}
    ]
})map";

// Runs the world through the controller, with real input actions and a clock of its own. The world
// is made by start() and not by SetUp(), so a test picks its map and may call start() again for
// another; the pointers to main, hero and rules then belong to the newest tree.
struct Trail : TempHome {
    std::unique_ptr<eng::AudioServer> audio = std::make_unique<eng::AudioServer>();
    // The game is declared before the tree, and TearDown also drops the tree first, so nodes never
    // outlive the game they read.
    std::unique_ptr<Game> game;
    std::unique_ptr<eng::SceneTree> tree;
    IdleMain* main = nullptr;
    QZ5Player* hero = nullptr;
    WorldRules* rules = nullptr;
    std::vector<std::pair<Vec3, int>> drops;
    // The controller's clock in milliseconds. It moves by 16 per frame, so timing does not depend
    // on how fast the test runs.
    int64_t now_ms = 100000;

    void SetUp() override {
        TempHome::SetUp();
        game = std::make_unique<Game>("t_trail");
        eng::Input& in = eng::Input::singleton();
        // The actions have to exist before hold() can press them; here they are added by hand, as
        // no app start-up runs.
        for (const std::string& a : GreyboxMain::MT_ACTIONS) in.map().add_action(a, 0.2f);
        for (const char* a : {"cam_left", "cam_right", "cam_up", "cam_down", "interact"}) in.map().add_action(a, 0.2f);
    }
    void TearDown() override {
        // Input is a singleton, so an action still held when a test fails would stay pressed in
        // the next one.
        for (const std::string& a : GreyboxMain::MT_ACTIONS) eng::Input::singleton().action_release(a);
        eng::Input::singleton().action_release("cam_left");
        if (tree) tree->set_current_scene(nullptr);
        tree.reset();
        game.reset();
        // The data root is static too, and some tests point it at the source tree.
        MapData::set_data_root({});
        TempHome::TearDown();
    }

    // The start-up's steps that matter here, in its order; `real_drops` keeps the controller's
    // own CDs instead of recording them.
    void start(const Map& map, const std::string& id, bool real_drops = false) {
        // Replaces the world of an earlier start(), along with its nodes. Every pointer into the
        // old one is stale until it is set again below.
        tree = std::make_unique<eng::SceneTree>();
        main = new IdleMain();
        tree->set_current_scene(main);
        main->map_id = id;
        main->data = map;
        // Indexes the missions by marker id, so a tape leads to its mission: T1 to M1 and T2 to
        // M2.
        for (const MapEntry& q : main->data.missions) main->missions[MapData::text(*q, "marker")] = q;
        main->builder = std::make_unique<GreyboxBuilder>(main);
        main->builder->build(main->data);
        main->builder->build_markers(main->data);
        main->_wire_touch_areas();
        hero = main->add<QZ5Player>();
        main->player = hero;
        main->builder->player_ref = hero;
        // Carries the hero's Bass Drop to the controller. Without this link a landing would dig
        // nothing up.
        hero->bass_drop.connect(main, [this](Vec3 at, double r) { main->_on_bass_drop(at, r); });
        main->ghost = new GhostRun();
        main->ghost->player = hero;
        main->add_child(main->ghost);
        // The ghost is there for the controller, but its own physics step does not run.
        main->ghost->set_physics_process(false);
        main->env = std::make_shared<eng::Environment>();
        main->_make_hud();
        main->_ms_clock = [this] { return now_ms; };
        main->_ready_done = true;
        // The hero is placed and ticked before setup(), which looks for the cue nearest to him.
        place(Vec3(0.0f, 0.05f, -40.0f));
        frame();
        rules = main->add<WorldRules>();
        if (!real_drops) rules->spawn_drops = [this](Vec3 at, int n) { drops.emplace_back(at, n); };
        rules->setup(main);
        // Set after setup(), so the controller begins to drive the rules' steps when they are
        // ready. From here on frame() does not call the rules itself.
        main->rules = rules;
    }
    void start() { start(MapData::from_json(Json::parse(WORLD), "t_trail"), "t_trail"); }
    void place(Vec3 at) {
        hero->teleport(at);
        // Speed left from a run or a fall would carry him away from the point.
        hero->velocity = Vec3(0.0f);
    }
    // As the app runs one frame; the controller drives the rules' steps itself.
    void frame() {
        // Input gets its own bracket around the physics tick and another start for the frame, so a
        // press made between frames is seen as new by both kinds of step.
        eng::Input& in = eng::Input::singleton();
        in.begin_physics_tick();
        tree->physics_tick(DT);
        in.end_physics_tick();
        in.begin_frame();
        tree->process_frame(DT);
        tree->end_frame();
        now_ms += 16;
    }
    void frames(int n) {
        for (int i = 0; i < n; ++i) frame();
    }
    // The action stays down over all following frames until it is called again with false.
    void hold(const char* action, bool on) {
        if (on)
            eng::Input::singleton().action_press(action);
        else
            eng::Input::singleton().action_release(action);
    }
    DigSpot* dig(int i = 0) { return main->builder->digs[i].get(); }
    std::vector<eng::Node3D*> notes() {
        std::vector<eng::Node3D*> out;
        // Skips notes already queued for deletion, which can still be in the group although their
        // flight is over.
        for (eng::Node* n : tree->get_nodes_in_group("dig_note"))
            if (auto* n3 = dynamic_cast<eng::Node3D*>(n); n3 && !n3->is_queued_for_deletion()) out.push_back(n3);
        return out;
    }
    // Where the first note of a fresh Crate Dig ends its flight.
    std::optional<Vec3> first_note_end() {
        // Holds Crate Dig for 90 frames, or 1.5 s, and follows the first note seen. The note is
        // freed when its flight ends, so it is held by a weak reference and `last` keeps the place
        // where it was last alive. No note at all gives nullopt.
        hold("dig", true);
        std::optional<eng::WeakRef<eng::Node3D>> first;
        Vec3 last(0.0f);
        for (int i = 0; i < 90; ++i) {
            frame();
            if (!first && !notes().empty()) first = eng::WeakRef<eng::Node3D>(notes().front());
            if (first && first->get()) last = first->get()->get_global_position();
        }
        hold("dig", false);
        if (!first) return std::nullopt;
        return last;
    }
    // A Bass Drop by the hero himself: jump, crouch at the top, land.
    void bass_drop() {
        // The hero is in the air after 12 frames, about 0.2 s, when crouch turns the jump into a
        // Bass Drop.
        hold("jump", true);
        frames(12);
        hold("crouch", true);
        frames(2);
        hold("jump", false);
        hold("crouch", false);
        // Waits for the landing for at most 2 s, so a drop that never starts fails the test's
        // checks instead of hanging it.
        for (int i = 0; i < 120 && hero->state_name() != "bass drop land"; ++i) frame();
        // Lets the landing finish, so that he can move or drop again right after this call.
        frames(30);
    }
    // An area that isn't found gives a point far outside the maps, so a check for something near
    // it fails.
    Vec3 area_pos(const std::string& id) {
        for (const auto& ref : main->builder->touch_areas)
            if (eng::Area3D* a = ref.get(); a && MarkerKeys::id(*a->get_meta("marker").as_entry()) == id)
                return a->get_global_position();
        return Vec3(9999.0f);
    }
};

// ------------------------------------------------------------------ Crate Dig

TEST_F(Trail, ADigSpotFoundByTheTrailAndDugWithABassDropGivesItsReward) {
    start();
    // About 2.1 m from D1, within the 3 m at which the trail can find a spot.
    place(Vec3(1.5f, 0.05f, 1.5f));
    frames(5);
    // Not found yet: a Bass Drop here is refused.
    bass_drop();
    EXPECT_FALSE(dig()->found);
    EXPECT_FALSE(dig()->done);
    EXPECT_TRUE(drops.empty());

    hold("dig", true);
    frames(20);
    EXPECT_TRUE(hero->digging);
    EXPECT_TRUE(dig()->found);
    EXPECT_TRUE(dig()->_x->is_visible());
    EXPECT_FALSE(notes().empty()) << "the trail points at the spot itself";
    hold("dig", false);
    frames(10);

    bass_drop();
    EXPECT_TRUE(dig()->done);
    // Each test counts on the recorded drops: one call with the spot's 4 CDs, and still one after
    // the second Bass Drop.
    ASSERT_EQ(drops.size(), 1u);
    EXPECT_EQ(drops[0].second, 4);
    EXPECT_EQ(main->_msg_text, "Buried Beat appeared!") << "the reveal speaks after the dig";
    EXPECT_FALSE(main->builder->hidden.contains("HT"));

    // Dug once: a second Bass Drop gives nothing more.
    bass_drop();
    EXPECT_EQ(drops.size(), 1u);
}

TEST_F(Trail, NotesArcToNearTargetsAndOnlyPointAtFarOnes) {
    start();
    // E1 is the nearest target for both heroes that see a note, so the note's end is measured
    // against it.
    const Vec3 e1 = area_pos("E1");
    // A note covers at most 12 m of its way. From 8 m it arrives; from 30 m it stops after 0.4 of
    // the curve, about 18 m short on the ground, and the wide range leaves room for the height of
    // the arc. From (55, -55) the nearest target is T1, about 60 m away and past the limit of 50.
    struct Case {
        Vec3 hero;
        bool flies;
        double end_from_target_min, end_from_target_max;
    } cases[] = {
        {Vec3(-22.0f, 0.05f, 0.0f), true, 0.0, 0.3},     // the entry 8 m away: the whole arc
        {Vec3(-30.0f, 0.05f, -30.0f), true, 15.0, 25.0},  // 30 m: 12/30 of the curve, stops in the air
        {Vec3(55.0f, 0.05f, -55.0f), false, 0, 0},        // nothing within 50 m
    };
    for (const Case& c : cases) {
        place(c.hero);
        frames(10);
        std::optional<Vec3> end = first_note_end();
        // Gives notes still in flight time to end, so that the next case starts without them.
        frames(60);
        ASSERT_EQ(end.has_value(), c.flies) << c.hero.x;
        if (!end) continue;
        const double d = glm::distance(*end, e1);
        EXPECT_GE(d, c.end_from_target_min) << c.hero.x;
        EXPECT_LE(d, c.end_from_target_max) << c.hero.x;
    }
    EXPECT_TRUE(notes().empty()) << "every note goes at the end of its flight";
}

TEST_F(Trail, TargetsAreUnownedTapesEntriesAndUndugSpots) {
    start();
    // Looks for a target within 1 mm of the point, since the targets come as bare positions
    // without ids.
    auto has = [&](Vec3 p) {
        for (const Vec3& t : rules->dig_targets())
            if (glm::distance(t, p) < 1e-3f) return true;
        return false;
    };
    EXPECT_TRUE(has(area_pos("E1")));
    EXPECT_TRUE(has(area_pos("T1")));
    EXPECT_TRUE(has(dig()->target_point()));
    EXPECT_FALSE(has(area_pos("P1"))) << "parts are never targets";
    EXPECT_FALSE(has(area_pos("HT"))) << "hidden until revealed";
    // Ownership is stored by mission id, so T1 goes through M1.
    game->collect_tape("M1");
    EXPECT_FALSE(has(area_pos("T1"))) << "an owned tape";
    main->reveal("HT");
    frame();
    EXPECT_TRUE(has(area_pos("HT")));
}

// ------------------------------------------------------------------ outfit powers

TEST_F(Trail, HeadphonesShineOverEntriesAndPartsInReach) {
    start();
    // E1 is about 7 m away and P1 about 16 m. D1 and T2 are also within 35 m, so the count of 2
    // below shows that dig spots and tapes get no beam.
    place(Vec3(-25.0f, 0.05f, 5.0f));
    // The beams need not change on the very next frame, so each check here waits half a second.
    frames(30);
    EXPECT_TRUE(rules->_beams.empty());
    Outfits::wear("cans", hero);
    frames(30);
    EXPECT_EQ(rules->_beams.size(), 2u);
    ASSERT_TRUE(rules->_beams.contains("E1"));
    ASSERT_TRUE(rules->_beams.contains("P1"));
    eng::Node3D* beam = rules->_beams["E1"].get();
    ASSERT_NE(beam, nullptr);
    EXPECT_NEAR(beam->get_global_position().y, area_pos("E1").y + 30.0f, 1e-3f);
    // Walk out of reach of the part (35 m) but not of the entry.
    place(Vec3(-30.0f, 0.05f, -20.0f));
    frames(30);
    EXPECT_TRUE(rules->_beams.contains("E1"));
    EXPECT_FALSE(rules->_beams.contains("P1"));
    Outfits::wear("bucket", hero);
    frames(30);
    EXPECT_TRUE(rules->_beams.empty());
}

TEST_F(Trail, TheGoldenHatPullsCdsWithinFiveMetres) {
    start();
    place(Vec3(10.0f, 0.05f, -20.0f));
    frames(10);
    // Taken after ten frames of settling, so the point 1 m above the hero's feet stays put while
    // the CDs fly.
    const Vec3 goal = hero->get_global_position() + Vec3(0.0f, 1.0f, 0.0f);
    auto cd_at = [&](Vec3 off) {
        auto* cd = main->add<eng::Node3D>();
        // The group is enough for the magnet; a bare node serves as a CD.
        cd->add_to_group("drop");
        cd->set_global_position(goal + off);
        return eng::WeakRef<eng::Node3D>(cd);
    };
    auto near = cd_at(Vec3(4.0f, 0.0f, 0.0f));
    auto far = cd_at(Vec3(0.0f, 0.0f, 5.0f));
    frame();
    EXPECT_NEAR(glm::distance(near.get()->get_global_position(), goal), 4.0, 1e-4) << "without the hat";

    Outfits::wear("gold", hero);
    frame();
    // One frame at 10 m/s covers about 0.17 m, which brings 4 m down to about 3.83.
    EXPECT_NEAR(glm::distance(near.get()->get_global_position(), goal), 4.0 - 10.0 * DT, 1e-3) << "10 m/s at 4 m";
    EXPECT_NEAR(glm::distance(far.get()->get_global_position(), goal), 5.0, 1e-4) << "5 m is out of reach";
    // 40 frames are 0.67 s, and 4 m at 10 m/s take 0.4 s. The remaining frames would show a CD
    // that shoots past the goal or swings around it.
    frames(40);
    EXPECT_LT(glm::distance(near.get()->get_global_position(), goal), 1e-3) << "flew all the way, no overshoot";
}

// ------------------------------------------------------------------ Guide tips

TEST_F(Trail, AGuideTipAfterSevenStillSecondsNamesTheNearestUnownedTape) {
    start();
    place(Vec3(-10.0f, 0.05f, 20.0f));  // T2 about 10 m, T1 about 45 m
    // 6.5 s stays under the seven still seconds and the extra second passes them, so the pair
    // brackets the limit.
    frames(int(6.5 / DT));
    EXPECT_EQ(rules->guide_text, "");
    frames(int(1.0 / DT));
    EXPECT_EQ(rules->guide_text, "GOAL (10 m away): Find the drummer\nAsk around.");
    EXPECT_EQ(main->_prompt->get_text(), rules->guide_text) << "the prompt line shows it";

    // Turning the camera clears it at once; stillness starts over.
    hold("cam_left", true);
    // One frame is enough to clear the tip, and the count of still seconds starts again from zero.
    frame();
    EXPECT_EQ(rules->guide_text, "");
    hold("cam_left", false);
    frames(int(7.5 / DT));
    EXPECT_NE(rules->guide_text, "");

    game->collect_tape("M2");
    // Walking clears the tip as the camera does, so the next one is made afresh and no longer
    // names the tape just taken.
    hold("move_forward", true);
    frames(10);
    hold("move_forward", false);
    EXPECT_EQ(rules->guide_text, "");
    frames(int(8.5 / DT));
    // Compares just the first digit: the walk has moved him a little, but the roof tape is still
    // forty-odd metres away.
    EXPECT_EQ(rules->guide_text.substr(0, 7), "GOAL (4") << "now the roof tape, farther off";
    EXPECT_NE(rules->guide_text.find("Reach the roof"), std::string::npos);

    game->collect_tape("M1");
    place(Vec3(-10.0f, 0.05f, 22.0f));
    hold("move_forward", true);
    frames(5);
    hold("move_forward", false);
    frames(int(8.5 / DT));
    EXPECT_EQ(rules->guide_text,
              "Every Master Tape here is collected. Try for better times, or race your ghost (pause menu).");

    // The option off: the tip goes at once and never comes back.
    auto settings = std::make_unique<Settings>(std::vector<std::string>{});
    // Switched off while a tip is on screen, so the next frame tests that it goes, and the long
    // wait tests that no new one comes.
    settings->options["guide_tips"] = false;
    frame();
    EXPECT_EQ(rules->guide_text, "");
    frames(int(8.5 / DT));
    EXPECT_EQ(rules->guide_text, "");
}

// ------------------------------------------------------------------ sky lines

TEST_F(Trail, ASkyLineFadesInAtItsCueAndGoesAtItsEnd) {
    start();
    GreyboxWeather weather;
    main->weather = &weather;
    auto* cam = main->add<eng::Camera3D>();
    cam->make_current();
    // Start, length and text: the line shows from 30.0 s and is gone at 34.0.
    rules->sky_lines = {{30.0, 4.0, "DROP IT"}};
    struct Case {
        double t;
        const char* text;
        float alpha;
    } cases[] = {{29.9, "", 0.0f}, {30.2, "DROP IT", 0.45f}, {31.0, "DROP IT", 0.9f}, {33.6, "DROP IT", 0.9f}, {34.0, "", 0.0f}};
    // Sets the song time directly. At 30.2 s, 0.2 s after the start, the alpha is 0.45, half of
    // the full 0.9. At 33.6 s it is still full, so the line does not fade out before its end. The
    // outline follows in step, from 0 to 0.7.
    for (const Case& c : cases) {
        weather.song_time = c.t;
        frame();
        eng::Label3D* sky = rules->_sky.get();
        ASSERT_NE(sky, nullptr);
        EXPECT_EQ(sky->text, c.text) << c.t;
        EXPECT_NEAR(sky->modulate.a, c.alpha, 1e-3) << c.t;
        EXPECT_NEAR(sky->outline_modulate.a, c.alpha / 0.9f * 0.7f, 1e-3) << c.t;
    }
    weather.song_time = 31.0;
    frame();
    const Vec3 cam_at = cam->get_global_position();
    const Vec3 at = rules->_sky.get()->get_global_position();
    // The text hangs in the sky relative to the camera: 55 m above it and 140 m away on the ground
    // plan.
    EXPECT_NEAR(at.y - cam_at.y, 55.0f, 1e-3);
    EXPECT_NEAR(std::hypot(at.x - cam_at.x, at.z - cam_at.z), 140.0f, 1e-2);
    // `weather` is a local object that is gone before TearDown, so the controller must not keep
    // its address.
    main->weather = nullptr;
}

TEST_F(Trail, SkyLinesComeFromTheMapsOwnCueSheet) {
    eng::set_data_dir(QZ5_SOURCE_DIR);
    const Map w = MapData::from_json(Json::parse(WORLD), "t_trail");
    // The map is the same small world both times; the id alone picks the cue sheet, and an id
    // without one gives no lines.
    start(w, "w1");
    ASSERT_FALSE(rules->sky_lines.empty());
    EXPECT_EQ(rules->sky_lines[0].text, "VANTO");
    start(w, "t_nothing");
    EXPECT_TRUE(rules->sky_lines.empty());
    // The data directory is global, so it is put back for the tests that follow.
    eng::set_data_dir({});
}

// ------------------------------------------------------------------ the lab

TEST_F(Trail, TheLabsDugUpTapeIsWonByAScriptedRun) {
    MapData::set_data_root(QZ5_SOURCE_DIR);
    Map lab = MapData::load_map("lab");
    ASSERT_FALSE(lab.markers.empty());
    // Both stay null if the map lacks the marker, which the assert below catches before they are
    // used.
    MapEntry d1, lt1;
    for (const MapEntry& m : lab.markers) {
        if (MarkerKeys::id(*m) == "D1") d1 = m;
        if (MarkerKeys::id(*m) == "LT1") lt1 = m;
    }
    ASSERT_TRUE(d1 && lt1);
    // Keeps the controller's own CDs, so the whole reward path runs as in the game.
    start(lab, "lab", true);
    ASSERT_EQ(main->builder->digs.size(), 1u);

    // Walk up to the stash holding Crate Dig, follow the notes, Bass Drop on the X.
    place(MapData::pos_of(*d1) + Vec3(6.0f, 0.05f, 0.0f));
    frames(10);
    hold("dig", true);
    frames(30);
    EXPECT_FALSE(dig()->found) << "6 m off: the nose needs 3 m";
    EXPECT_FALSE(notes().empty());
    hold("dig", false);
    // About 1.4 m from the spot, inside the 3 m that the first place missed, so ten frames of
    // digging are enough.
    place(MapData::pos_of(*d1) + Vec3(1.0f, 0.05f, 1.0f));
    frames(10);
    hold("dig", true);
    frames(10);
    hold("dig", false);
    ASSERT_TRUE(dig()->found);
    frames(10);
    bass_drop();
    ASSERT_TRUE(dig()->done);
    EXPECT_FALSE(main->builder->hidden.contains("LT1"));

    // The revealed tape is there to take.
    hero->teleport(MapData::pos_of(*lt1) + Vec3(0.0f, 0.05f, 0.0f));
    // Stops as soon as the tape is owned, and gives up after half a second. The game stores it
    // under a longer id than the marker's.
    for (int i = 0; i < 30 && !game->has_tape("LAB-LT1"); ++i) frame();
    EXPECT_TRUE(game->has_tape("LAB-LT1"));
}

TEST_F(Trail, EveryShippedDigSpotCanBeFoundAndDug) {
    MapData::set_data_root(QZ5_SOURCE_DIR);
    int dug = 0;
    // Each map is a fresh start() that replaces the one before it, so a spot dug in one world has
    // no effect on the next.
    for (const char* id : {"lab", "w1", "w2", "w3", "w4", "w5", "w6", "w7"}) {
        Map map = MapData::load_map(id);
        ASSERT_TRUE(map.valid()) << id;
        start(map, id);
        for (const auto& ref : main->builder->digs) {
            DigSpot* spot = ref.get();
            ASSERT_NE(spot, nullptr);
            // Names the map and the marker, so a failure tells which spot is out of reach.
            const std::string name = std::string(id) + " " + MarkerKeys::id(*spot->marker);
            // 0.8 m beside the spot and slightly above it, then ten frames to settle. A spot whose
            // surroundings keep him from landing there or from jumping fails here.
            place(spot->get_global_position() + Vec3(0.8f, 0.1f, 0.0f));
            frames(10);
            hold("dig", true);
            frames(5);
            hold("dig", false);
            EXPECT_TRUE(spot->found) << name;
            frames(5);
            bass_drop();
            EXPECT_TRUE(spot->done) << name;
            // `done` adds 1 or 0.
            dug += spot->done;
        }
    }
    // 1 + 4 + 6 * 2 = 17. A map whose spots failed to load would pass the loop without a single
    // check, and this total catches it. Adding or removing a spot in a shipped map means changing
    // the number.
    EXPECT_EQ(dug, 17) << "the lab's one, World 1's four, two in each other world";
}

}  // namespace
