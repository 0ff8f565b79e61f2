// The world rules on a small world made in code: Volume, MUTED and the respawn at the lit Cue
// Point, the mute of colour and music, surfaces and updrafts, rifts, sets, groups and the
// CD-count bonus.
#include "greybox/world_rules.h"

#include "engine/audio/audio_effect.h"
#include "engine/audio/audio_server.h"
#include "engine/physics/area3d.h"
#include "engine/physics/static_body3d.h"
#include "engine/render/environment.h"
#include "engine/scene/scene_tree.h"
#include "engine/ui/texture_rect.h"
#include "greybox/greybox_builder.h"
#include "greybox/greybox_main.h"
#include "greybox/map_keys.h"
#include "objects/bass_switch.h"
#include "objects/cue_point.h"
#include "objects/spirit.h"
#include "objects/wind_lane.h"
#include "player/qz5_player.h"

#include "tests/support/idle_main.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <numbers>
#include <string>
#include <vector>

using eng::Json;
using eng::Vec3;

namespace {

// One frame of a 60 Hz game. The waits below are counted in these: frames(31) is about 0.52 s, and
// frames(10) followed by frames(100) is about 1.83 s.
constexpr double DT = 1.0 / 60.0;
// Inside the ground lot, which spans -40 to 40 on both axes, and over 42 m from the marker of C1,
// so a test can tell a respawn or a rift from no move at all.
const Vec3 AWAY(-30.0f, 0.05f, -30.0f);

// The markers lean on each other. Set "s" has three members, two parts and a switch, and H1 waits
// for all of them. The single enemy marker E1 yields three spirits, and clearing group "crew"
// reveals H2. R2 names a target that no marker has, while FAR exists but lies at 300, well off the
// ground lot. U1 and U2 stand 1 m apart and overlap, with U2 listed later. H3 and H4 wait for 50
// and 100 CDs. A change to an id, a position or the order of the list can break a test far from
// it.
const char* const WORLD = R"map({
    "id": "t_rules", "title": "Test Town",
    "areas": [{"id": "ground", "kind": "lot", "rect": [-40, -40, 80, 80]},
              {"id": "pit", "kind": "quicksand", "rect": [20, 20, 6, 6]}],
    "groups": {"crew": {"say": "Crew gone!", "drops": 20, "reveals": "H2"}},
    "markers": [
        {"type": "cue", "id": "C1", "pos": [0, 0], "facing": 0},
        {"type": "cue", "id": "C2", "pos": [10, 0], "facing": 90},
        {"type": "part", "id": "P1", "pos": [0, 20], "name": "Cog", "set": "s"},
        {"type": "part", "id": "P2", "pos": [4, 20], "name": "Cog", "set": "s"},
        {"type": "switch", "id": "SW", "pos": [8, 20], "name": "Lever", "set": "s"},
        {"type": "tape", "id": "H1", "pos": [12, 20], "name": "Set Prize", "hidden": true, "after_set": "s"},
        {"type": "tape", "id": "H2", "pos": [16, 20], "name": "Crew Prize", "hidden": true},
        {"type": "tape", "id": "H3", "pos": [-16, 20], "name": "Bonus", "hidden": true, "after_drops": 50},
        {"type": "tape", "id": "H4", "pos": [-12, 20], "name": "Later", "hidden": true, "after_drops": 100},
        {"type": "enemy", "id": "E1", "pos": [-20, -20], "name": "Mite (3)", "group": "crew"},
        {"type": "enemy", "id": "W1", "pos": [30, -30], "name": "Static Wraith", "radius": 16},
        {"type": "rift", "id": "R1", "pos": [-20, 10], "to": "ARR"},
        {"type": "rift", "id": "R2", "pos": [-20, 14], "to": "VOID"},
        {"type": "rift", "id": "R3", "pos": [-20, 18], "to": "FAR"},
        {"type": "sign", "id": "ARR", "pos": [-10, -10], "facing": 90, "name": "Far side", "text": "x"},
        {"type": "sign", "id": "FAR", "pos": [300, 300], "text": "y"},
        {"type": "updraft", "id": "U1", "pos": [30, 0], "radius": 3, "h": 10, "strength": 40},
        {"type": "updraft", "id": "U2", "pos": [31, 0], "radius": 3, "h": 10, "strength": 70}
    ]
})map";

// On the ground plan only: a hero left a few ticks settles onto the floor.
void expect_over(const Vec3& got, const Vec3& want) { EXPECT_LT(std::hypot(got.x - want.x, got.z - want.z), 1e-3f); }

// Compares height as well, so it suits checks made right after a teleport, before a tree tick lets
// the hero settle. A failure prints where he really was.
void expect_at(const Vec3& got, const Vec3& want) { EXPECT_LT(glm::distance(got, want), 1e-3f) << got.x << "," << got.y << "," << got.z; }

// Builds the world once per test and steps the rules by hand. Two hooks replace what the rules
// would otherwise take from the world: `spawn_drops` writes into `drops` and `_floor_of_hero`
// returns `floor`, so a test can read rewards as numbers and choose the ground under the hero
// without any collision.
struct Rules : ::testing::Test {
    // Declared before the tree, so it is destroyed after it: members go in reverse order, and the
    // audio server outlives the nodes.
    std::unique_ptr<eng::AudioServer> audio = std::make_unique<eng::AudioServer>();
    eng::SceneTree tree;
    IdleMain* main = nullptr;
    QZ5Player* hero = nullptr;
    WorldRules* rules = nullptr;
    // One entry for each call of the hook, with its place and CD count, in call order.
    std::vector<std::pair<Vec3, int>> drops;
    // Null means no special ground. It stays in force until a test changes it, wherever the hero
    // is moved.
    eng::CollisionObject3D* floor = nullptr;

    // The order matters. The builder makes the world and the markers before the touch areas are
    // wired to them, and the hero is placed and ticked once before the rules are set up, because
    // setup() lights the cue nearest to him.
    void SetUp() override {
        main = new IdleMain();
        tree.set_current_scene(main);
        main->map_id = "t_rules";
        main->data = MapData::from_json(Json::parse(WORLD), "t_rules");
        main->builder = std::make_unique<GreyboxBuilder>(main);
        main->builder->build(main->data);
        main->builder->build_markers(main->data);
        main->_wire_touch_areas();
        hero = main->add<QZ5Player>();
        main->player = hero;
        hero->teleport(Vec3(0.5f, 0.05f, 3.0f));  // nearest to C1
        main->builder->player_ref = hero;
        main->env = std::make_shared<eng::Environment>();
        main->_make_hud();
        main->_ready_done = true;
        // `rules` is still null here, so this frame advances the tree alone.
        frame();
        rules = main->add<WorldRules>();
        // Both hooks go in before setup(), so the rules start with them in place.
        rules->spawn_drops = [this](Vec3 at, int n) { drops.emplace_back(at, n); };
        rules->_floor_of_hero = [this] { return floor; };
        // Saturation with no mute. The mute scales it down to 15 percent, so a full mute here
        // gives 1.3 * 0.15 = 0.195.
        rules->base_saturation = 1.3;
        rules->setup(main);
    }
    // `mission` is static and would carry over into the next test.
    void TearDown() override {
        tree.set_current_scene(nullptr);
        GreyboxMain::mission.clear();
    }
    // Runs the rules' physics step after the tree's, so they see where the hero has just moved,
    // and their frame step after the tree's frame. end_frame() comes last because nodes queued for
    // deletion are freed there.
    void frame() {
        tree.physics_tick(DT);
        if (rules) rules->physics_tick(DT);
        tree.process_frame(DT);
        if (rules) rules->tick(DT);
        tree.end_frame();
    }
    void frames(int n) {
        for (int i = 0; i < n; ++i) frame();
    }
    // Index in marker order: 0 is C1 and 1 is C2. The pointer is borrowed from the builder.
    CuePoint* cue(int i) { return main->builder->cues[i].get(); }
    // A body in the group, for the hero to stand on.
    eng::StaticBody3D* ground_in(const char* group) {
        // It gets no shape or position: the group name is what the rules look at once a test puts
        // the body into `floor`.
        auto* b = main->add<eng::StaticBody3D>();
        b->add_to_group(group);
        return b;
    }
    // Lets the hero take the next hit at once.
    void hit() {
        // A hit that lands leaves the hero in his hurt state, and he refuses the next one while in
        // it. Both the timer and the state have to be reset for hits in a row to count.
        hero->_invuln = 0.0;
        hero->state = QZ5Player::S::IDLE;
        rules->hurt(hero->get_global_position() + Vec3(1.0f, 0.0f, 0.0f), "test");
    }
    // -1 means that the rules hold no filter.
    float cutoff() const { return rules->_lowpass ? rules->_lowpass->get_cutoff() : -1.0f; }
    // The builder keeps the ids still hidden, and a reveal takes its id out of this set.
    bool hidden(const std::string& id) const { return main->builder->hidden.contains(id); }
};

// ------------------------------------------------------------------ Volume and MUTED

TEST_F(Rules, StartLightsTheNearestCuePointSilently) {
    // MAX_VOLUME is 3, which the counts in the tests below rely on.
    EXPECT_EQ(rules->volume, WorldRules::MAX_VOLUME);
    ASSERT_EQ(rules->cue, cue(0));
    EXPECT_TRUE(cue(0)->lit);
    EXPECT_FALSE(cue(1)->lit);
    EXPECT_EQ(main->_msg_text, "");
    expect_at(hero->spawn, cue(0)->respawn_point());
    // setup() also hooks the rules into the controller. The rift test calls through this seam, and
    // it is null again once the rules have left the tree.
    EXPECT_EQ(main->_rules_seam, static_cast<GreyboxMain::RulesSeam*>(rules));
}

TEST_F(Rules, ThreeHitsMuteThenRespawnAtTheLitCueWithFullVolume) {
    // Records each value the signal carries, so the final check also proves that the refused hit,
    // fall and heal in the middle sent nothing.
    std::vector<int> seen;
    rules->volume_changed.connect([&](int v) { seen.push_back(v); });
    hit();
    EXPECT_EQ(rules->volume, 2);
    // The first hit leaves 2 bars and plays no warning; the low-health sound comes with the drop
    // to 1.
    EXPECT_EQ(rules->_last_sound, "");
    hit();
    EXPECT_EQ(rules->_last_sound, "low_health");
    hit();
    EXPECT_EQ(rules->volume, 0);
    EXPECT_TRUE(rules->muted());
    EXPECT_EQ(rules->_last_sound, "death");
    EXPECT_TRUE(hero->input_locked);
    EXPECT_EQ(main->_msg_text, "Back to the last Cue Point.");

    // Nothing lands while muted: hits, falls, CDs.
    hit();
    rules->fell();
    rules->heal();
    EXPECT_EQ(rules->volume, 0);

    // Ten frames are about 0.17 s, enough for the mute to ramp from 0 to 1 while MUTED still has
    // more than a second to run.
    frames(10);
    EXPECT_DOUBLE_EQ(rules->mute, 1.0);
    EXPECT_NEAR(cutoff(), WorldRules::MUFFLED_HZ, 1.0f);
    EXPECT_NEAR(main->env->adjustment_saturation, 1.3f * 0.15f, 1e-4f);

    frames(100);  // past 1.6 s
    EXPECT_FALSE(rules->muted());
    EXPECT_EQ(rules->volume, 3);
    EXPECT_FALSE(hero->input_locked);
    // The hero has been ticked since the respawn, so just his place on the ground plan is
    // compared.
    expect_over(hero->get_global_position(), cue(0)->respawn_point());
    // He faces half a turn away from the post's own angle: C1 has facing 0, so he ends at pi.
    EXPECT_NEAR(hero->facing, cue(0)->facing + std::numbers::pi, 1e-6);
    EXPECT_EQ(seen, (std::vector<int>{2, 1, 0, 3}));

    // The mute eases out within half a second.
    frames(31);
    EXPECT_DOUBLE_EQ(rules->mute, 0.0);
    EXPECT_NEAR(cutoff(), WorldRules::OPEN_HZ, 1.0f);
    EXPECT_NEAR(main->env->adjustment_saturation, 1.3f, 1e-4f);
}

TEST_F(Rules, RefusedOrSafeHitsCostNothing) {
    hit();
    ASSERT_EQ(rules->volume, 2);
    // Calls hurt() directly, because hit() would first clear the state that makes him refuse.
    rules->hurt(Vec3(0.0f), "again");  // the hero is in his hurt state now
    EXPECT_EQ(rules->volume, 2);
    // hit() resets the timer and the state, so this flag alone is what stops the next hit.
    rules->test_safe = true;
    hit();
    EXPECT_EQ(rules->volume, 2);
}

TEST_F(Rules, FallsRespawnAtOnceUntilTheLastBar) {
    hero->teleport(AWAY);
    rules->fell();
    EXPECT_EQ(rules->volume, 2);
    expect_at(hero->get_global_position(), cue(0)->respawn_point());
    hero->teleport(AWAY);
    // Two falls with no frame between them both count, 2 to 1 to 0: a fall does not wait for the
    // hero to recover as a hit does.
    rules->fell();
    rules->fell();
    EXPECT_TRUE(rules->muted());
    // The respawn waits for the end of MUTED.
    frames(50);
    EXPECT_TRUE(rules->muted());
    // 50 + 60 frames are about 1.83 s, past the 1.6 s that MUTED lasts; the first 50 were just
    // 0.83 s.
    frames(60);
    EXPECT_FALSE(rules->muted());
    expect_over(hero->get_global_position(), cue(0)->respawn_point());
}

TEST_F(Rules, ACdHealsOnlyBelowFullVolume) {
    // At full volume the heal changes nothing and stays silent, which the empty sound name shows.
    rules->heal();
    EXPECT_EQ(rules->volume, 3);
    EXPECT_EQ(rules->_last_sound, "");
    hit();
    hit();
    main->_heal(5);  // the controller's hook reaches the rules
    EXPECT_EQ(rules->volume, 3);
    EXPECT_EQ(rules->_last_sound, "heal");
}

TEST_F(Rules, TouchingAnotherCueMovesTheCheckpointAndTheLitOneIsQuiet) {
    // Emitting the post's signal stands for walking into it. The rules' cue, the lit flags and the
    // hero's spawn have to change together, or he would respawn at a post that looks unlit.
    cue(1)->touched.emit(cue(1));
    EXPECT_EQ(rules->cue, cue(1));
    EXPECT_TRUE(cue(1)->lit);
    EXPECT_FALSE(cue(0)->lit);
    EXPECT_EQ(main->_msg_text, "Cue Point set");
    EXPECT_EQ(rules->_last_sound, "checkpoint");
    expect_at(hero->spawn, cue(1)->respawn_point());
    // Back to the earlier post.
    cue(0)->touched.emit(cue(0));
    EXPECT_EQ(rules->cue, cue(0));
    EXPECT_FALSE(cue(1)->lit);
}

TEST_F(Rules, AStaticWraithMutesTheMusicNearItAndBanishingLetsItBack) {
    Spirit* wraith = nullptr;
    for (const auto& ref : main->builder->spirits)
        if (ref && ref->kind == "wraith") wraith = ref.get();
    ASSERT_NE(wraith, nullptr);
    // 2 m from the wraith, well inside its radius of 16.
    hero->teleport(wraith->get_global_position() + Vec3(2.0f, 0.05f, 0.0f));
    frames(40);
    EXPECT_DOUBLE_EQ(rules->mute, 1.0);
    EXPECT_LT(cutoff(), 500.0f);
    // Cleared before the signal goes out, so the handlers already find the spirit banished.
    wraith->alive = false;
    wraith->banished.emit(wraith);
    EXPECT_EQ(main->_msg_text, "Static Wraith banished: the music's back!");
    ASSERT_FALSE(drops.empty());
    // A wraith is worth 8 CDs, against 3 for each mite in the group test.
    EXPECT_EQ(drops.back().second, 8);
    frames(31);
    EXPECT_DOUBLE_EQ(rules->mute, 0.0);
}

TEST_F(Rules, LeavingTheTreeOpensTheMusicFilterAgain) {
    hit();
    hit();
    hit();
    frames(5);
    // A copy of the handle, since the rules and their member are gone when the cutoff is checked
    // below.
    auto lp = rules->_lowpass;
    ASSERT_TRUE(lp);
    EXPECT_NEAR(lp->get_cutoff(), WorldRules::MUFFLED_HZ, 1.0f);
    // queue_free() just marks the node; the end_frame() after it does the freeing. `rules` is then
    // cleared so that nothing here uses the dead node.
    rules->queue_free();
    tree.end_frame();
    rules = nullptr;
    // The filter outlives the rules, so they have to open it on their way out, or the music would
    // stay muffled after the world is gone.
    EXPECT_FLOAT_EQ(lp->get_cutoff(), WorldRules::OPEN_HZ);
    EXPECT_EQ(main->_rules_seam, nullptr);
    // This hook leads into the rules and must be empty once they are freed.
    EXPECT_FALSE(main->_heal);
    // The next world finds the same filter instead of stacking another.
    auto* again = main->add<WorldRules>();
    again->setup(main);
    EXPECT_EQ(again->_lowpass, lp);
}

TEST_F(Rules, ACameraFlashAfterARiftShowsInTheRiftsRed) {
    frames(100);  // the rift's own flash fades
    rules->camera_flash();
    EXPECT_FLOAT_EQ(rules->_flash->color.a, 0.85f);
    EXPECT_FLOAT_EQ(rules->_flash->color.r, 1.0f);
    EXPECT_FLOAT_EQ(rules->_flash->color.g, 1.0f);
    // The rift tints the flash, and its fade lowers the alpha without restoring white.
    // camera_flash() raises the alpha and keeps the colour, so green stays at 0.15.
    rules->rift(main->marker_by_id("R1"));
    frames(100);
    rules->camera_flash();
    EXPECT_FLOAT_EQ(rules->_flash->color.g, 0.15f);
    EXPECT_FLOAT_EQ(rules->_flash->color.a, 0.85f);
}

// ------------------------------------------------------------------ surfaces and air

TEST_F(Rules, IceAndHotRoofsActThroughTheFloor) {
    floor = ground_in("ice");
    frame();
    EXPECT_EQ(rules->surface, "ice");
    // Traction is set anew on each physics step, so it is back at 1.0 one frame after the ice is
    // gone.
    EXPECT_DOUBLE_EQ(hero->traction, 0.22);
    floor = nullptr;
    frame();
    EXPECT_EQ(rules->surface, "");
    EXPECT_DOUBLE_EQ(hero->traction, 1.0);

    floor = ground_in("hot");
    // Clears any invulnerability, so that the burn below can cost a bar.
    hero->_invuln = 0.0;
    // Steps the rules alone with a large delta. Heat adds up in seconds: 1.0 stays under the limit
    // of 1.1, and the next 0.2 makes 1.2, which burns, bounces him and puts the heat back to 0.
    rules->physics_tick(1.0);
    EXPECT_EQ(rules->volume, 3);
    rules->physics_tick(0.2);  // past 1.1 s on the roof
    EXPECT_EQ(rules->volume, 2);
    EXPECT_EQ(hero->air_kind, "bonk");
    EXPECT_DOUBLE_EQ(rules->_hot_t, 0.0);

    // Cool roofs never burn.
    rules->test_cool = true;
    rules->physics_tick(2.0);
    EXPECT_EQ(rules->volume, 2);
    // Off the roof the heat drains twice as fast as it builds.
    rules->test_cool = false;
    // Builds 1.0 s of heat, just short of a burn. 0.25 s off the roof then takes away 2 * 0.25,
    // which leaves 0.5.
    rules->physics_tick(1.0);
    floor = nullptr;
    rules->physics_tick(0.25);
    EXPECT_NEAR(rules->_hot_t, 0.5, 1e-9);
}

TEST_F(Rules, QuicksandSlowsThenSwallows) {
    floor = ground_in("sand_floor");
    // The pit's rect covers 20 to 26 on both axes. The surface needs this place as well as the
    // sand floor: further down, `floor` is unchanged and the quicksand still ends once he stands
    // outside the rect.
    hero->teleport(Vec3(22.0f, 0.05f, 22.0f));
    // A step of zero seconds finds the surface and sets the starting slow without sinking him at
    // all.
    rules->physics_tick(0.0);
    EXPECT_EQ(rules->surface, "quicksand");
    EXPECT_DOUBLE_EQ(hero->slow, 0.5);
    rules->physics_tick(1.75);
    // The slow falls evenly from 0.5 to 0.2 over 3.5 s, so halfway, at 1.75 s, it is 0.5 - 0.3 / 2
    // = 0.35.
    EXPECT_NEAR(hero->slow, 0.35, 1e-9);
    rules->physics_tick(1.75);
    // Exactly 3.5 s is not enough yet; he goes under once the time is exceeded.
    EXPECT_EQ(rules->volume, 3);
    rules->physics_tick(0.01);  // past 3.5 s
    EXPECT_EQ(rules->volume, 2);
    EXPECT_EQ(main->_msg_text, "The quicksand took you under.");
    expect_at(hero->get_global_position(), cue(0)->respawn_point());
    EXPECT_DOUBLE_EQ(hero->slow, 0.2);  // set before the fall moved him

    // The far edge of the pit is outside it.
    hero->teleport(Vec3(26.0f, 0.05f, 22.0f));
    // x = 26 is 20 + 6, the rect's upper edge, which does not count as inside.
    rules->physics_tick(DT);
    EXPECT_EQ(rules->surface, "");
    EXPECT_DOUBLE_EQ(hero->slow, 1.0);
}

TEST_F(Rules, TheLaterOverlappingUpdraftSetsTheLift) {
    // U1 is centred on x = 30 and U2 on x = 31, both with radius 3. At x = 30.5 the hero is 0.5 m
    // from each centre, so both hold him and U2's 70 replaces U1's 40 instead of adding to it. At
    // x = 28 he is exactly 3 m from U2, and the edge is outside, so U1 alone lifts him.
    struct Case {
        Vec3 at;
        double lift;
    } cases[] = {
        {{30.5f, 2.0f, 0.0f}, 70.0},   // in both: the later wins
        {{28.0f, 2.0f, 0.0f}, 40.0},   // only the first
        {{30.5f, 10.5f, 0.0f}, 0.0},   // above both columns
        {{30.5f, -0.6f, 0.0f}, 0.0},   // below the base
        {{10.0f, 2.0f, 10.0f}, 0.0},   // far away
    };
    for (const Case& c : cases) {
        hero->teleport(c.at);
        // The tree is not ticked, so gravity cannot move him off the tested point before the lift
        // is read.
        rules->physics_tick(DT);
        EXPECT_DOUBLE_EQ(hero->lift, c.lift) << c.at.x << "," << c.at.y;
    }
}

// ------------------------------------------------------------------ rifts

TEST_F(Rules, ARiftSendsTheHeroAcrossOnceAndFacesOpenGround) {
    main->_rules_seam->rift(main->marker_by_id("R1"));
    Vec3 arr = MarkerKeys::pos(*main->marker_by_id("ARR"));
    double face = std::numbers::pi / 2.0;
    // The sign faces 90 degrees, so (-sin, -cos) is (-1, 0): he lands 2.2 m from it toward -x and
    // 0.2 m up.
    Vec3 want = arr + 2.2f * Vec3(float(-std::sin(face)), 0.0f, float(-std::cos(face))) + Vec3(0.0f, 0.2f, 0.0f);
    expect_at(hero->get_global_position(), want);
    EXPECT_NEAR(hero->facing, face, 1e-6);
    EXPECT_EQ(main->_msg_text, "Far side");
    EXPECT_FLOAT_EQ(rules->_flash->color.a, 0.8f);

    // A second entry inside the cool-down does nothing.
    hero->teleport(AWAY);
    rules->rift(main->marker_by_id("R1"));
    expect_at(hero->get_global_position(), AWAY);

    // Without ground around the arrival he lands on its point; an unknown target does nothing.
    rules->_rift_cool = 0.0;
    rules->rift(main->marker_by_id("R3"));
    expect_at(hero->get_global_position(), MarkerKeys::pos(*main->marker_by_id("FAR")) + Vec3(0.0f, 0.2f, 0.0f));
    rules->_rift_cool = 0.0;
    hero->teleport(AWAY);
    rules->rift(main->marker_by_id("R2"));
    expect_at(hero->get_global_position(), AWAY);
    // A rift that leads nowhere does not start the cool-down, so a working one can be used at
    // once.
    EXPECT_DOUBLE_EQ(rules->_rift_cool, 0.0);
}

// ------------------------------------------------------------------ sets, groups and reveals

TEST_F(Rules, ASetCountsEveryMemberAndRevealsWhenComplete) {
    // P1, P2 and the switch: setup() counts switches as set members along with parts.
    EXPECT_EQ(rules->_sets["s"].need, 3);
    rules->part_collected(main->marker_by_id("P1"), nullptr);
    EXPECT_EQ(main->_msg_text, "Cog  (1 / 3)");
    EXPECT_EQ(rules->set_got("s"), 1);
    BassSwitch* sw = main->builder->switches[0].get();
    ASSERT_NE(sw, nullptr);
    // The switch counts through the signal that the rules listen to, with no call from the test.
    sw->pressed.emit(sw);
    EXPECT_EQ(main->_msg_text, "Lever  (2 / 3)");
    EXPECT_TRUE(hidden("H1"));
    rules->part_collected(main->marker_by_id("P2"), nullptr);
    EXPECT_FALSE(hidden("H1"));
    // The reveal speaks last and replaces the line with the count.
    EXPECT_EQ(main->_msg_text, "Set Prize appeared!");
    EXPECT_EQ(rules->set_got("nope"), 0);
}

TEST_F(Rules, AHallMonitorGivesTheTakenPartsBack) {
    // Added after setup(): the rules look up the current mission when asked, so it still takes
    // effect.
    main->data.missions.push_back(std::make_shared<Json>(Json{{"id", "M1"}, {"caught_resets", "s"}}));
    GreyboxMain::mission = "M1";
    ASSERT_TRUE(rules->resettable("s"));
    EXPECT_FALSE(rules->resettable(""));
    auto* area = main->add<eng::Area3D>();
    // The state of a part already taken. Passing this area to part_collected() lets the reset
    // switch it on again.
    area->set_monitoring(false);
    rules->part_collected(main->marker_by_id("P1"), area);
    hero->teleport(AWAY);
    rules->_caught();
    expect_at(hero->get_global_position(), hero->spawn);
    EXPECT_EQ(main->_msg_text, "Caught by a Hall Monitor! Your CDs got taken back: start the round again.");
    EXPECT_EQ(rules->set_got("s"), 1);  // not yet: 0.3 s later
    // 20 frames are about 0.33 s, just past the delay of 0.3 s.
    frames(20);
    EXPECT_EQ(rules->set_got("s"), 0);
    EXPECT_TRUE(area->is_monitoring());
    // Within the cool-down a second catch does not reset again.
    rules->part_collected(main->marker_by_id("P1"), nullptr);
    // The second catch comes about 0.33 s after the first. The wait that follows is long enough
    // for a delayed reset to have shown up.
    rules->_caught();
    frames(20);
    EXPECT_EQ(rules->set_got("s"), 1);
}

TEST_F(Rules, ClearingAGroupGivesItsRewardOnce) {
    EXPECT_EQ(rules->group_left("crew"), 3);
    std::vector<Spirit*> crew;
    for (const auto& ref : main->builder->spirits)
        if (ref && ref->marker && MarkerKeys::id(*ref->marker) == "E1") crew.push_back(ref.get());
    ASSERT_EQ(crew.size(), 3u);
    for (Spirit* s : crew) {
        // Set before the signal, because the group's reward depends on how many of its spirits are
        // still alive when the handler runs.
        s->alive = false;
        s->banished.emit(s);
    }
    EXPECT_EQ(rules->group_left("crew"), 0);
    // 3 from each mite and the group's 20 at the last one.
    ASSERT_EQ(drops.size(), 4u);
    EXPECT_EQ(drops[3].second, 20);
    EXPECT_FALSE(hidden("H2"));
    // The reveal's line follows the group's.
    EXPECT_EQ(main->_msg_text, "Crew Prize appeared!");
}

TEST_F(Rules, TheCdBonusRevealsTheFirstThresholdOnlyOnce) {
    main->_drops_changed(49);
    EXPECT_TRUE(hidden("H3"));
    // 60 passes H3's threshold of 50, and the line gives the count reached, not the threshold.
    main->_drops_changed(60);
    EXPECT_FALSE(hidden("H3"));
    EXPECT_EQ(main->_msg_text, "60 CDs! A bonus Master Tape appeared.");
    main->_drops_changed(120);
    // 120 is past H4's threshold of 100 too, but one bonus is given per world, and H3 has used it.
    EXPECT_TRUE(hidden("H4"));
}

TEST_F(Rules, TheBonusLineNeedsATapeThatWasStillHidden) {
    main->builder->hidden.erase("H3");  // owned already
    // Empties the message, so any line the bonus might say would show up below.
    main->say("", 0.0);
    rules->drops_changed(55);
    EXPECT_EQ(main->_msg_text, "");
    // The bonus counts as given even though there was nothing left to reveal.
    EXPECT_TRUE(rules->_drops_bonus_done);
}

}  // namespace

// ------------------------------------------------------------------ wind

TEST_F(Rules, WindLanesPushTheHeroOnlyInsideThem) {
    auto path = std::make_shared<Json>(Json::parse(R"({"kind": "wind", "pts": [[-20, -10], [20, -10]], "strength": 9})"));
    // The node tree takes the lane from make(); the rules get a plain pointer to it through
    // add_wind().
    WindLane* lane = main->add(WindLane::make(path, 0.0));
    rules->add_wind(lane);
    hero->teleport(Vec3(0.0f, 0.05f, -10.0f));
    frame();
    EXPECT_GT(glm::length(hero->wind), 0.1f) << "inside the lane";
    EXPECT_NEAR(hero->wind.z, 0.0f, 1e-3f) << "the lane blows along its segment";
    hero->teleport(AWAY);
    frame();
    EXPECT_EQ(hero->wind, Vec3(0.0f)) << "outside the lane";
    // Frees the lane at once, without telling the rules, which have to notice by themselves that
    // it is gone.
    eng::Node::free_now(lane);
    hero->teleport(Vec3(0.0f, 0.05f, -10.0f));
    frame();
    EXPECT_EQ(hero->wind, Vec3(0.0f)) << "a freed lane blows no more";
}
