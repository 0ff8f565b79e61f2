// The landing ring over a small test world: hidden on the ground and while clinging, placed
// level on the body below an airborne hero, growing and fading with height, gone over a pit
// deeper than its ray, and shown through a real launch when ticked after its hero.
#include "player/landing_ring.h"

#include "engine/input/input.h"
#include "engine/physics/area3d.h"
#include "engine/physics/static_body3d.h"
#include "engine/render/material.h"
#include "engine/render/mesh_instance_3d.h"
#include "engine/scene/scene_tree.h"
#include "player/qz5_player.h"

#include "tests/support/hero_on_floor.h"

#include <gtest/gtest.h>

#include <string>

using eng::Vec3;
using S = QZ5Player::S;

namespace {

constexpr double DT = 1.0 / 60.0;
const char* const ACTIONS[] = {"move_left", "move_right", "move_forward", "move_back",
                               "jump",      "crouch",     "attack",       "dig"};

struct Ring : ::testing::Test {
    eng::SceneTree tree;
    eng::Node3D* world = nullptr;
    QZ5Player* hero = nullptr;
    LandingRing* ring = nullptr;

    void SetUp() override {
        for (const char* a : ACTIONS) {
            eng::Input::singleton().map().add_action(a, 0.2f);
            eng::Input::singleton().action_release(a);
        }
        world = support::world_with_floor(tree, 80.0f);
        hero = new QZ5Player();
        world->add_child(hero);
        ring = new LandingRing();
        ring->player = hero;
        world->add_child(ring);
    }

    eng::StaticBody3D* box(const Vec3& centre, const Vec3& size, const Vec3& rotation = Vec3(0.0f)) {
        auto* b = new eng::StaticBody3D("Box");
        b->add_shape(std::make_shared<eng::BoxShape3D>(size));
        b->set_position(centre);
        b->set_rotation(rotation);
        world->add_child(b);
        return b;
    }
    // The hero frozen in a state at a place; only the ring runs.
    void pose(S state, const Vec3& feet, const std::string& air_kind = "jump") {
        hero->set_physics_process(false);
        hero->state = state;
        hero->air_kind = air_kind;
        hero->set_global_position(feet);
        ring->_update();
    }
    bool shown() const { return ring->is_visible(); }
    float scale() const { return ring->_ring->get_scale().x; }
};

}  // namespace

TEST_F(Ring, StartsHiddenAndFlat) {
    EXPECT_FALSE(shown());
    EXPECT_TRUE(ring->is_set_as_top_level());
    EXPECT_FLOAT_EQ(ring->_ring->get_scale().y, 0.25f);
    EXPECT_EQ(ring->_ring->cast_shadow, eng::GeometryInstance3D::SHADOW_CASTING_SETTING_OFF);
    EXPECT_EQ(ring->_spot->cast_shadow, eng::GeometryInstance3D::SHADOW_CASTING_SETTING_OFF);
    EXPECT_EQ(ring->_ring_mat->shading_mode, eng::StandardMaterial3D::SHADING_MODE_UNSHADED);
    EXPECT_FALSE(ring->_ring_mat->no_depth_test);
}

TEST_F(Ring, ShownOnlyWhileAirborneAndFree) {
    struct Case {
        S state;
        const char* kind;
        bool shown;
    };
    const Case cases[] = {
        {S::IDLE, "fall", false},       {S::RUN, "fall", false},        {S::SLAM_LAND, "fall", false},
        {S::BELLY, "fall", false},      {S::WALL, "fall", false},       {S::HANG, "fall", false},
        {S::CLIMB, "fall", false},      {S::POLE, "fall", false},       {S::AIR, "jump", true},
        {S::AIR, "fall", true},         {S::AIR, "pole", true},  // "pole jump" is not "pole"
        {S::SLAM_SPIN, "fall", true},   {S::SLAM_FALL, "fall", true},   {S::HURT, "fall", true},
    };
    for (const Case& c : cases) {
        pose(c.state, {0, 5, 0}, c.kind);
        EXPECT_EQ(shown(), c.shown) << hero->state_name();
    }
}

TEST_F(Ring, GrowsAndFadesOverTheFirstTwelveMetres) {
    struct Case {
        float feet;  // above the floor at 0
        bool shown;
        float scale, ring_a, spot_a;
    };
    // k = (feet + 0.3) / 12: the ray starts 0.3 m above the feet.
    const Case cases[] = {
        {0.25f, false, 0, 0, 0},  // feet less than 0.3 m up
        {0.31f, true, 0.75f + 0.5f * 0.61f / 12, 0.95f - 0.5f * 0.61f / 12, 0.45f - 0.3f * 0.61f / 12},
        {5.7f, true, 1.0f, 0.7f, 0.3f},
        {11.7f, true, 1.25f, 0.45f, 0.15f},
        {40.0f, true, 1.25f, 0.45f, 0.15f},
    };
    for (const Case& c : cases) {
        pose(S::AIR, {3, c.feet, -2});
        ASSERT_EQ(shown(), c.shown) << c.feet;
        if (!c.shown) continue;
        EXPECT_NEAR(scale(), c.scale, 1e-4f) << c.feet;
        EXPECT_NEAR(ring->_ring->get_scale().z, c.scale, 1e-4f);
        EXPECT_NEAR(ring->_spot->get_scale().x, c.scale, 1e-4f);
        EXPECT_FLOAT_EQ(ring->_spot->get_scale().y, 1.0f);
        EXPECT_NEAR(ring->_ring_mat->albedo_color.a, c.ring_a, 1e-4f) << c.feet;
        EXPECT_NEAR(ring->_spot_mat->albedo_color.a, c.spot_a, 1e-4f) << c.feet;
        EXPECT_NEAR(ring->get_global_position().y, 0.04f, 1e-4f);
        EXPECT_NEAR(ring->get_global_position().x, 3.0f, 1e-4f);
    }
}

TEST_F(Ring, SitsLevelOnWhatIsBelowInWorldCoordinates) {
    // A parent moved away must not carry the ring with it.
    auto* holder = new eng::Node3D("Holder");
    holder->set_position({100, 20, 0});
    world->add_child(holder);
    ring->get_parent()->remove_child(ring);
    holder->add_child(ring);
    // A platform top at y = 3 under the hero, a trigger area above it that the ray ignores,
    // and a 30-degree ramp farther on.
    box({0, 2.5f, 0}, {4, 1, 4});
    auto* area = new eng::Area3D("Trigger");
    area->add_shape(std::make_shared<eng::BoxShape3D>(Vec3(4, 1, 4)));
    area->set_position({0, 4.5f, 0});
    world->add_child(area);
    pose(S::AIR, {0.5f, 8, 0.5f});
    ASSERT_TRUE(shown());
    EXPECT_NEAR(ring->get_global_position().y, 3.04f, 1e-3f);
    EXPECT_NEAR(ring->get_global_position().x, 0.5f, 1e-4f);

    box({20, 0, 0}, {6, 1, 6}, {0, 0, 0.5235988f});
    pose(S::AIR, {20, 6, 0});
    ASSERT_TRUE(shown());
    const eng::Transform3D t = ring->get_global_transform();
    // Moved off the slope along its normal, but not tilted to it.
    EXPECT_GT(t.origin.y, 0.5f);
    EXPECT_LT(std::abs(t.origin.x - 20.0f), 0.1f);
    EXPECT_NEAR(t.basis[1].y, 1.0f, 1e-5f);
    EXPECT_NEAR(t.basis[0].y, 0.0f, 1e-5f);
}

TEST_F(Ring, HiddenOverAPitDeeperThanTheRay) {
    // Out over open space beyond the floor's edge, with a floor far below.
    box({200, -60.3f, 0}, {10, 1, 10});  // top at -59.8: 59.8 m below the feet
    pose(S::AIR, {200, 0, 0});
    EXPECT_FALSE(shown());
    box({220, -60.1f, 0}, {10, 1, 10});  // top at -59.6
    pose(S::AIR, {220, 0, 0});
    EXPECT_TRUE(shown());
    pose(S::AIR, {300, 0, 0});  // nothing at all below
    EXPECT_FALSE(shown());
}

TEST_F(Ring, HidesWhenTheHeroIsGone) {
    pose(S::AIR, {0, 5, 0});
    ASSERT_TRUE(shown());
    eng::Node::free_now(hero);
    ring->_update();
    EXPECT_FALSE(shown());
    LandingRing lone;
    lone._update();  // no hero ever set
    EXPECT_FALSE(lone.is_visible());
}

TEST_F(Ring, FollowsARealLaunchWhenTickedAfterItsHero) {
    hero->teleport({0, 0.05f, 0}, 0.0);
    for (int i = 0; i < 10; ++i) tree.physics_tick(DT);
    ASSERT_TRUE(hero->is_grounded_state());
    EXPECT_FALSE(shown());
    hero->launch(20.0, "bounce");
    bool seen = false;
    float top_scale = 0.0f;
    for (int i = 0; i < 240; ++i) {
        eng::Input::singleton().begin_physics_tick();
        tree.physics_tick(DT);
        eng::Input::singleton().end_physics_tick();
        if (shown()) {
            seen = true;
            top_scale = std::max(top_scale, scale());
            // The ring only shows once the feet are 0.3 m up.
            EXPECT_GE(hero->get_global_position().y, 0.3f - 1e-3f);
        }
        if (i > 10 && hero->is_grounded_state()) break;
    }
    EXPECT_TRUE(seen);
    EXPECT_GT(top_scale, 0.9f);  // several metres up at the top
    EXPECT_TRUE(hero->is_grounded_state());
    EXPECT_FALSE(shown());
}
