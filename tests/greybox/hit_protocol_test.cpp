// The hit protocol through the world rules with real objects: the coarse distance filters of
// strikes and Bass Drops, which objects are offered a hit, a dive hitting each object once,
// contracts swatted by strikes, and the belly slide breaking crates without any strike.
#include "engine/audio/audio_server.h"
#include "engine/render/environment.h"
#include "engine/scene/dev_check.h"
#include "engine/scene/scene_tree.h"
#include "greybox/greybox_builder.h"
#include "greybox/greybox_main.h"
#include "greybox/marker_kinds.h"
#include "greybox/world_rules.h"
#include "objects/bass_switch.h"
#include "objects/contract.h"
#include "objects/record_crate.h"
#include "player/qz5_player.h"

#include "tests/support/idle_main.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

using eng::Json;
using eng::Vec3;

namespace {

constexpr double DT = 1.0 / 60.0;
// Works out to 2.304 m. The distances in the slam tests are chosen around this number, so changing
// it moves their limits.
constexpr double SLAM_R = 1.6 * 1.44;  // the hero's slam radius

// Each crate's rect is 1.4 m wide, which puts the centres at (0, -4) and (20, 0). The switches sit
// 10 m apart along z, so a slam aimed at one cannot reach the other.
const char* const WORLD = R"map({
    "id": "t_hits", "title": "Hit Street",
    "areas": [{"id": "ground", "kind": "lot", "rect": [-40, -40, 80, 80]}],
    "blocks": [{"kind": "crate", "name": "Near", "rect": [-0.7, -4.7, 1.4, 1.4]},
               {"kind": "crate", "name": "Far", "rect": [19.3, -0.7, 1.4, 1.4]}],
    "markers": [{"type": "switch", "id": "S1", "pos": [-3.5, 10]},
                {"type": "switch", "id": "S2", "pos": [-3.6, 20]}]
})map";

// A crate that counts what the dispatch offers it.
struct CountingCrate : RecordCrate {
    // Counts calls, not breaks: an offer that the crate turns down because it is already done
    // still adds one. The real on_hit runs afterwards, so the crate behaves as usual.
    int offered = 0;
    bool on_hit(const Vec3& c, double r, const std::string& kind) override {
        ++offered;
        return RecordCrate::on_hit(c, r, kind);
    }
};

// Members are destroyed in reverse order, so the audio server, declared first, outlives the tree
// and the nodes in it.
struct Hits : ::testing::Test {
    std::unique_ptr<eng::AudioServer> audio = std::make_unique<eng::AudioServer>();
    eng::SceneTree tree;
    IdleMain* main = nullptr;
    QZ5Player* hero = nullptr;
    WorldRules* rules = nullptr;
    std::vector<std::pair<Vec3, int>> drops;

    // Map, markers and hero must be in place before the rules are set up on main. The frame in
    // between runs while rules is still null, which is why frame() tests the pointer.
    void SetUp() override {
        main = new IdleMain();
        tree.set_current_scene(main);
        main->map_id = "t_hits";
        main->data = MapData::from_json(Json::parse(WORLD), "t_hits");
        main->builder = std::make_unique<GreyboxBuilder>(main);
        main->builder->build(main->data);
        main->builder->build_markers(main->data);
        hero = main->add<QZ5Player>();
        main->player = hero;
        hero->teleport(Vec3(0.0f, 0.05f, 0.0f));
        main->builder->player_ref = hero;
        main->env = std::make_shared<eng::Environment>();
        main->_ready_done = true;
        frame();
        rules = main->add<WorldRules>();
        // Replaces the real spawning, so a broken crate only adds an entry to the list.
        rules->spawn_drops = [this](Vec3 at, int n) { drops.emplace_back(at, n); };
        rules->setup(main);
    }
    // Takes the scene down while the fixture's members, which its nodes may still use, are alive.
    void TearDown() override { tree.set_current_scene(nullptr); }
    void frame() {
        tree.physics_tick(DT);
        tree.process_frame(DT);
        if (rules) rules->tick(DT);
        tree.end_frame();
    }
    CountingCrate* crate_at(Vec3 at) {
        auto* c = new CountingCrate();
        c->set_position(at);
        main->add_child(c);
        return c;
    }
    RecordCrate* built_crate(int i) { return main->builder->crates[i].get(); }
    BassSwitch* sw(int i) { return main->builder->switches[i].get(); }
};

// ------------------------------------------------------------------ strikes

TEST_F(Hits, StrikeReachesOnlyWhatTheCoarseFilterLetsThrough) {
    // Strike reach is radius + 2 m from the object's origin: 2.9 m passes, 3.1 m does not.
    CountingCrate* in = crate_at(Vec3(2.9f, 0.5f, 30.0f));
    CountingCrate* out = crate_at(Vec3(-3.1f, 0.5f, 30.0f));
    rules->on_strike(Vec3(0.0f, 0.5f, 30.0f), 1.0, "punch");
    EXPECT_EQ(in->offered, 1);
    EXPECT_EQ(out->offered, 0);
    EXPECT_TRUE(in->_done);
}

TEST_F(Hits, StrikeSwatsAContract) {
    Contract* c = main->add(Contract::throw_at(Vec3(0.0f, 1.0f, 10.0f), hero));
    // Tells whether the contract still exists without keeping it alive. The swat marks it as gone
    // at once, but the node itself is freed by the end of the next frame.
    eng::WeakRef<Contract> ref(c);
    rules->on_strike(Vec3(0.0f, 1.0f, 12.5f), 1.0, "punch");  // 2.5 m off: its reach is 2.0
    EXPECT_FALSE(c->_gone);
    rules->on_strike(Vec3(0.0f, 1.0f, 11.5f), 1.0, "kick");
    EXPECT_TRUE(c->_gone) << "a strike reaches a contract through the rules";
    frame();
    EXPECT_FALSE(ref);
}

TEST_F(Hits, DiveHitsEachObjectOnceUntilTheHeroLeavesTheGround) {
    CountingCrate* c = crate_at(Vec3(0.0f, 0.5f, 30.0f));
    c->_done = true;  // a crate that outlives its break, so it can be offered again
    hero->state = QZ5Player::S::AIR;
    hero->air_kind = "dive";
    // The first call enters the crate in the rules' record of this dive, and the other five find
    // it there.
    for (int i = 0; i < 6; ++i) rules->on_strike(Vec3(0.0f, 0.5f, 29.0f), 1.0, "dive");
    EXPECT_EQ(c->offered, 1) << "one dive, one hit, though its strike comes every 0.05 s";
    hero->state = QZ5Player::S::BELLY;  // the slide after the dive keeps the record
    rules->tick(DT);
    rules->on_strike(Vec3(0.0f, 0.5f, 29.0f), 1.0, "dive");
    EXPECT_EQ(c->offered, 1);
    rules->on_strike(Vec3(0.0f, 0.5f, 29.0f), 1.0, "punch");
    EXPECT_EQ(c->offered, 2) << "punches are never held back";
    hero->state = QZ5Player::S::IDLE;  // landed: the air kind still says "dive"
    rules->tick(DT);
    rules->on_strike(Vec3(0.0f, 0.5f, 29.0f), 1.0, "dive");
    EXPECT_EQ(c->offered, 2) << "a dive from the ground straight after the slide";
    hero->state = QZ5Player::S::AIR;
    hero->air_kind = "jump";
    // The record is cleared in tick(), and only once the hero is airborne with another air kind;
    // being on the ground is not enough. Without this tick the last strike would still be held
    // back.
    rules->tick(DT);
    EXPECT_TRUE(rules->_dive_hit.empty()) << "a jump clears the record";
    rules->on_strike(Vec3(0.0f, 0.5f, 29.0f), 1.0, "dive");
    EXPECT_EQ(c->offered, 3);
}

// ------------------------------------------------------------------ Bass Drops

TEST_F(Hits, SlamPressesASwitchWithinItsReachOnly) {
    // The switch's own reach is the flat distance <= radius + 1.2: 3.5 m in, 3.6 m out.
    rules->on_slam(Vec3(0.0f, 0.0f, 10.0f), SLAM_R);
    rules->on_slam(Vec3(0.0f, 0.0f, 20.0f), SLAM_R);
    EXPECT_TRUE(sw(0)->is_pressed);
    EXPECT_FALSE(sw(1)->is_pressed);
}

TEST_F(Hits, SlamBreaksBuiltCratesInsideTheCoarseFilter) {
    ASSERT_EQ(main->builder->crates.size(), 2u);
    // The near crate's centre is 4 m away (inside 2.304 + 4), the far one 20 m.
    rules->on_slam(Vec3(0.0f, 0.55f, 0.0f), SLAM_R);
    EXPECT_TRUE(built_crate(0)->_done);
    EXPECT_FALSE(built_crate(1)->_done);
}

// ------------------------------------------------------------------ the slide

TEST_F(Hits, SlowBellySlideIntoACrateBreaksIt) {
    RecordCrate* near = built_crate(0);  // centred at (0, 0.55, -4)
    // The crate's near face is at z = -3.3, 0.4 m ahead of the hero's centre. Thirty steps at 1
    // m/s cover up to 0.5 m, enough to touch it.
    hero->teleport(Vec3(0.0f, 0.05f, -2.9f));
    frame();
    hero->state = QZ5Player::S::BELLY;
    hero->velocity = Vec3(0.0f, 0.0f, -1.0f);  // far too slow for the slide's own dive strikes
    for (int i = 0; i < 30 && !near->_done; ++i) {
        // The move comes first because check_slide_hits() works from the collisions it has just
        // recorded. frame() is not called in the loop, so the hero's own logic cannot change the
        // state or the speed.
        hero->move_and_slide(DT);
        rules->check_slide_hits();
    }
    EXPECT_TRUE(near->_done) << "sliding into a crate breaks it with no strike";
}

TEST_F(Hits, WalkingIntoACrateBreaksNothing) {
    RecordCrate* near = built_crate(0);
    hero->teleport(Vec3(0.0f, 0.05f, -2.9f));
    frame();
    hero->state = QZ5Player::S::RUN;
    // Rules out the air kind of an earlier dive as a reason for a break.
    hero->air_kind = "jump";
    int touches = 0;
    for (int i = 0; i < 30; ++i) {
        // Set again at each step, because the contact takes the speed away and the hero would stop
        // pressing.
        hero->velocity = Vec3(0.0f, 0.0f, -1.0f);
        hero->move_and_slide(DT);
        touches += hero->get_slide_collision_count();
        rules->check_slide_hits();
    }
    // Without this the test would also pass if the hero had never reached the crate.
    EXPECT_GT(touches, 0) << "the hero does lean on the crate";
    EXPECT_FALSE(near->_done);
}

// ------------------------------------------------------------------ programmer errors

TEST_F(Hits, AGroupMemberWithNoInterfaceIsALoudError) {
    std::vector<std::string> errors;
    eng::set_dev_check_handler([&](const std::string& what) { errors.push_back(what); });
    auto* wrong = main->add<eng::Node3D>();
    wrong->set_name("Scenery");
    // Placed exactly where the strike and the slam land, so the distance filters let it through to
    // the check of its interface.
    wrong->set_position(Vec3(0.0f, 0.0f, 30.0f));
    wrong->add_to_group("hittable");
    wrong->add_to_group("slammable");
    rules->on_strike(Vec3(0.0f, 0.0f, 30.0f), 1.0, "punch");
    rules->on_slam(Vec3(0.0f, 0.0f, 30.0f), SLAM_R);
    // The handler captures a local list by reference, so it must be removed before the function
    // ends. It comes before the ASSERT, which returns at once when it fails.
    eng::set_dev_check_handler(nullptr);
    ASSERT_EQ(errors.size(), 2u);
    EXPECT_NE(errors[0].find("\"Scenery\" is in group \"hittable\""), std::string::npos) << errors[0];
    EXPECT_NE(errors[1].find("\"slammable\""), std::string::npos) << errors[1];
}

// ------------------------------------------------------------------ the marker table

TEST(MarkerKindsTable, EveryColouredTypeHasOneRow) {
    for (const auto& [type, colour] : GreyboxBuilder::MARK_COL) {
        // Counts rows instead of relying on find(), which returns a single row and would hide a
        // type listed twice.
        int rows = 0;
        for (const MarkerKinds::Kind& k : MarkerKinds::TABLE) rows += type == k.type;
        EXPECT_EQ(rows, 1) << type;
        const MarkerKinds::Kind* k = MarkerKinds::find(type);
        ASSERT_NE(k, nullptr) << type;
        EXPECT_NE(k->build, nullptr) << type;
    }
    // An unknown type gives null rather than a default row, so a caller has to check the result.
    EXPECT_EQ(MarkerKinds::find("teapot"), nullptr);
}

}  // namespace
