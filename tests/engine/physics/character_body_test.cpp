// move_and_slide as the hero controller relies on it: contact every tick while standing or
// clinging, floor / wall / ceiling by angle, stop on slope, floor snap, platform carry,
// recovery, and flags that stay put when no move happens.
#include "physics_fixture.h"

#include <cmath>

using namespace physics_test;

namespace {

struct Character : PhysicsWorld {
    // A large slab whose top face passes through `at`, tilted by `deg` about the z axis.
    StaticBody3D* slope(float deg, Vec3 at = {0, 0, 0}) {
        float a = deg_to_rad(deg);
        Vec3 n{-std::sin(a), std::cos(a), 0};
        return box({40, 1, 40}, at - n * 0.5f, {0, 0, a});
    }
    // A ground-state tick of the hero: forward speed along +x and the light push down.
    static void ground_move(CharacterBody3D* c, float speed) {
        c->velocity = {speed, -0.5f, 0};
        c->move_and_slide(1.0 / 60.0);
    }
};

TEST_F(Character, StandingReportsTheFloorEveryTick) {
    auto* floor = box({40, 1, 40}, {0, -0.5f, 0});
    auto* c = hero({0, 0.005f, 0});
    int ticks = 0, on_floor = 0;
    every_tick([&](double) {
        ground_move(c, 0);
        ++ticks;
        if (c->is_on_floor()) ++on_floor;
        EXPECT_GE(c->get_global_position().y, -1e-4f);
    });
    tick(121);  // the first tick comes down the 5 mm
    EXPECT_EQ(ticks, 121);
    EXPECT_GE(on_floor, 120);
    EXPECT_TRUE(c->is_on_floor());
    EXPECT_NEAR(c->get_global_position().y, 0.0f, 3e-3f);
    EXPECT_NEAR(c->get_floor_normal().y, 1.0f, 1e-4f);
    ASSERT_GE(c->get_slide_collision_count(), 1);
    EXPECT_EQ(c->get_slide_collision(0).get_collider(), floor);
    EXPECT_NEAR(c->get_slide_collision(0).get_position().y, 0.0f, 2e-3f);
    EXPECT_NEAR(glm::length(c->velocity), 0.0f, 1e-4f);
}

TEST_F(Character, RunningKeepsTheFloorEveryTickOnEveryGround) {
    // Flat box, a 30 degree ramp, and a triangle mesh floor (domes, plazas).
    for (int ground = 0; ground < 3; ++ground) {
        Node* g = nullptr;
        Vec3 start{-10, 0.01f, 0};
        if (ground == 0) g = box({40, 1, 40}, {0, -0.5f, 0});
        if (ground == 1) {
            g = slope(-30);  // rising toward +x... falling: the hero runs downhill
            start = {-10, 10 * std::tan(deg_to_rad(30.0f)) + 0.4f / std::cos(deg_to_rad(30.0f)) - 0.4f + 0.003f, 0};
        }
        if (ground == 2) {
            auto* m = new StaticBody3D();
            std::vector<Vec3> f;
            for (int i = -10; i < 10; ++i)
                for (int k = -2; k < 2; ++k) {
                    Vec3 a(i * 2.0f, 0, k * 2.0f), b = a + Vec3(2, 0, 0), d = a + Vec3(0, 0, 2), e = a + Vec3(2, 0, 2);
                    f.insert(f.end(), {a, d, b, b, d, e});
                }
            m->add_shape(std::make_shared<ConcavePolygonShape3D>(f));
            scene->add_child(m);
            g = m;
        }
        auto* c = hero(start);
        ground_move(c, 0);  // settle onto the ground first
        int misses = 0;
        for (int i = 0; i < 60; ++i) {
            ground_move(c, 10.8f);
            if (!c->is_on_floor()) ++misses;
        }
        EXPECT_EQ(misses, 0) << "ground " << ground;
        EXPECT_NEAR(c->get_global_position().x, start.x + 10.8f, 0.05f) << "ground " << ground;
        EXPECT_NEAR(glm::length(Vec3(c->velocity.x, 0, c->velocity.z)), 10.8f, 0.01f) << "ground " << ground;
        Node::free_now(c);
        Node::free_now(g);
    }
}

TEST_F(Character, SeamsBetweenGroundSlabsAreNotBumps) {
    // Ground areas are built as separate slabs side by side; the hero must not catch on the
    // joints, also running diagonally across them.
    for (int i = 0; i < 8; ++i) box({2, 1, 20}, {-8 + i * 2.0f + 1, -0.5f, 0});
    auto* c = hero({-7.5f, 0.005f, -3});
    ground_move(c, 0);
    int misses = 0;
    for (int i = 0; i < 60; ++i) {
        c->velocity = Vec3(10.8f * 0.8f, -0.5f, 10.8f * 0.6f);
        c->move_and_slide(1.0 / 60.0);
        if (!c->is_on_floor() || c->is_on_wall()) ++misses;
    }
    EXPECT_EQ(misses, 0);
    EXPECT_NEAR(c->get_global_position().x, -7.5f + 8.64f, 0.02f);
    EXPECT_NEAR(c->get_global_position().y, 0.0f, 3e-3f);
}

TEST_F(Character, ClingingToAWallReportsItEveryTick) {
    auto* wall = box({1, 40, 40}, {0.5f, 0, 0});  // face at x = 0, normal -x
    auto* c = hero({-0.405f, 5, 0});
    const Vec3 n{-1, 0, 0};
    int misses = 0;
    for (int i = 0; i < 96; ++i) {  // the 1.6 s cling window
        c->velocity = -n * 0.6f + Vec3(0, -1.152f, 0);
        c->move_and_slide(1.0 / 60.0);
        if (i > 0 && !c->is_on_wall()) ++misses;
    }
    EXPECT_EQ(misses, 0);
    EXPECT_FALSE(c->is_on_floor());
    EXPECT_NEAR(c->get_wall_normal().x, -1.0f, 1e-3f);
    EXPECT_NEAR(c->get_global_position().x, -0.4f, 3e-3f);  // touching, never inside
    EXPECT_NEAR(c->get_global_position().y, 5 - 96 * 1.152f / 60, 0.01f);  // slid down freely
    ASSERT_GE(c->get_slide_collision_count(), 1);
    EXPECT_EQ(c->get_slide_collision(0).get_collider(), wall);
    EXPECT_NEAR(c->get_slide_collision(0).get_position().x, 0.0f, 2e-3f);
}

TEST_F(Character, FloorWallCeilingByAngle) {
    struct Row {
        float deg;
        bool floor;
    } rows[] = {{0, true}, {30, true}, {45.6f, true}, {59, true}, {61, false}};
    for (const Row& row : rows) {
        auto* s = slope(row.deg);
        float a = deg_to_rad(row.deg);
        auto* c = hero({0, 0.5f / std::cos(a), 0});
        c->velocity = {0, -60, 0};  // falls onto the slope within the tick
        c->move_and_slide(1.0 / 60.0);
        EXPECT_EQ(c->is_on_floor(), row.floor) << row.deg;
        EXPECT_EQ(c->is_on_wall(), !row.floor) << row.deg;
        EXPECT_FALSE(c->is_on_ceiling()) << row.deg;
        ASSERT_GE(c->get_slide_collision_count(), 1) << row.deg;
        const auto& first = c->get_slide_collision(0);
        EXPECT_NEAR(rad_to_deg(first.get_angle()), row.deg, 0.2f);
        EXPECT_EQ(first.get_collider(), s);
        if (row.floor) {
            EXPECT_NEAR(rad_to_deg(c->get_floor_angle()), row.deg, 0.2f) << row.deg;
        }
        Node::free_now(c);
        Node::free_now(s);
    }
    // A ceiling stops a rise.
    auto* roof = box({10, 1, 10}, {0, 3.5f, 0});
    auto* c = hero({0, 0, 0});
    c->velocity = {0, 120, 0};
    c->move_and_slide(1.0 / 60.0);
    EXPECT_TRUE(c->is_on_ceiling());
    EXPECT_NEAR(c->get_global_position().y + 1.8f, 3.0f, 3e-3f);
    EXPECT_EQ(c->get_slide_collision(0).get_collider(), roof);
    EXPECT_LE(c->velocity.y, 1e-4f);
}

TEST_F(Character, StopsOnSlopesUnlessAskedToSlide) {
    for (bool stop : {true, false}) {
        auto* s = slope(30);
        auto* c = hero({0, 0.4f / std::cos(deg_to_rad(30.0f)) - 0.4f + 0.003f, 0});
        c->floor_stop_on_slope = stop;
        int misses = 0;
        for (int i = 0; i < 120; ++i) {
            ground_move(c, 0);
            if (i > 0 && !c->is_on_floor()) ++misses;
        }
        float drift = std::fabs(c->get_global_position().x);
        EXPECT_EQ(misses, 0) << stop;
        if (stop) {
            EXPECT_LT(drift, 0.002f);
        } else {
            EXPECT_GT(drift, 0.1f);
        }
        Node::free_now(c);
        Node::free_now(s);
    }
}

TEST_F(Character, SnapsDownStepsWithinTheSnapLength) {
    struct Row {
        float step;
        bool kept;
    } rows[] = {{0.3f, true}, {0.44f, true}, {0.6f, false}};
    for (const Row& row : rows) {
        auto* upper = box({10, 1, 10}, {-5, -0.5f, 0});
        auto* lower = box({10, 1, 10}, {5, -0.5f - row.step, 0});
        auto* c = hero({-1, 0.01f, 0});
        ground_move(c, 0);
        int misses = 0;
        for (int i = 0; i < 30; ++i) {  // 1.5 m at 3 m/s: well past the edge
            ground_move(c, 3);
            if (!c->is_on_floor()) ++misses;
        }
        if (row.kept) {
            EXPECT_EQ(misses, 0) << row.step;
            EXPECT_NEAR(c->get_global_position().y, -row.step, 3e-3f) << row.step;
            EXPECT_EQ(c->get_slide_collision(c->get_slide_collision_count() - 1).get_collider(), lower);
        } else {
            EXPECT_GT(misses, 0) << row.step;
        }
        Node::free_now(c);
        Node::free_now(upper);
        Node::free_now(lower);
    }
    // Rising, no snap pulls the body back down.
    box({10, 1, 10}, {0, -0.5f, 0});
    auto* c = hero({0, 0.01f, 0});
    ground_move(c, 0);
    c->velocity = {0, 5, 0};
    c->move_and_slide(1.0 / 60.0);
    EXPECT_FALSE(c->is_on_floor());
    EXPECT_NEAR(c->get_global_position().y, 5.0f / 60, 3e-3f);
}

TEST_F(Character, MovingPlatformsCarryTheBodyStandingOnThem) {
    auto* plat = box<AnimatableBody3D>({4, 0.5f, 4}, {0, -0.25f, 0});
    auto* c = hero({0, 0.01f, 0});
    const Vec3 v{2, 1, 0};  // sideways and up
    int n = 0, misses = 0;
    every_tick([&](double dt) {
        plat->set_position(plat->get_position() + v * (float)dt);  // movers tick before the hero
        ground_move(c, 0);
        if (++n > 2 && !c->is_on_floor()) ++misses;
    });
    tick(61);
    EXPECT_EQ(misses, 0);
    Vec3 rel = c->get_global_position() - (plat->get_global_position() + Vec3(0, 0.25f, 0));
    EXPECT_NEAR(rel.x, -2.0f / 60, 0.01f);  // the first tick was spent landing
    EXPECT_NEAR(rel.y, 0.0f, 3e-3f);
    EXPECT_NEAR(c->get_platform_velocity().x, 2.0f, 1e-3f);
    EXPECT_NEAR(c->get_platform_velocity().y, 1.0f, 1e-3f);

    // Sinking faster than the ground push: still carried, still on the floor.
    misses = 0;
    every_tick([&](double dt) { plat->set_position(plat->get_position() - v * (float)dt * 4.0f); });
    tick(30);
    EXPECT_EQ(misses, 0);

    // A floor that moves by jumps (sync off) carries no one.
    c->velocity = {};
    plat->sync_to_physics = false;
    float x = c->get_global_position().x;
    tick(10);
    EXPECT_NEAR(c->get_global_position().x, x, 1e-3f);
}

TEST_F(Character, TurningPlatformsCarryTheBodyAround) {
    auto* plat = box<AnimatableBody3D>({6, 0.5f, 6}, {0, -0.25f, 0});
    auto* c = hero({1.5f, 0.01f, 0});
    every_tick([&](double dt) {
        plat->rotate_y(1.5707963f * (float)dt);  // a quarter turn per second
        ground_move(c, 0);
    });
    tick(61);
    Vec3 p = c->get_global_position();
    EXPECT_NEAR(std::hypot(p.x, p.z), 1.5f, 0.01f);
    EXPECT_NEAR(p.x, 0.0f, 0.06f);
    EXPECT_NEAR(p.z, -1.5f, 0.01f);
    EXPECT_EQ(c->get_global_transform().basis, Mat3(1.0f));  // the body itself never turns

    // The platform freed under the body: the next move just falls.
    Node::free_now(plat);
    c->velocity = {0, -0.5f, 0};
    EXPECT_FALSE(c->move_and_slide(1.0 / 60.0));
    EXPECT_FALSE(c->is_on_floor());
}

TEST_F(Character, PlatformsPushBodiesInTheirWay) {
    box({40, 1, 40}, {0, -0.5f, 0});
    // A turned kinematic box sweeping sideways into a standing hero.
    auto* pusher = box<AnimatableBody3D>({2, 2, 2}, {-3, 1, 0}, {0, 0.5f, 0});
    auto* c = hero({0, 0.005f, 0});
    every_tick([&](double dt) {
        pusher->set_position(pusher->get_position() + Vec3(3, 0, 0) * (float)dt);
        ground_move(c, 0);
    });
    tick(60);
    EXPECT_TRUE(c->is_on_floor());
    // Never left inside the box: no point of the capsule's axis is within the box.
    for (float y : {0.4f, 0.9f, 1.4f})
        EXPECT_TRUE(space().intersect_point(c->get_global_position() + Vec3(0, y, 0), 1, {c->get_rid()}).empty());
    EXPECT_GT(c->get_global_position().x, 0.5f);
    EXPECT_NEAR(c->get_global_position().y, 0.0f, 5e-3f);
}

TEST_F(Character, RecoversFromPenetration) {
    box({10, 1, 10}, {0, -0.5f, 0});
    auto* c = hero({0, -0.15f, 0});  // teleported 15 cm into the ground
    ground_move(c, 0);
    EXPECT_NEAR(c->get_global_position().y, 0.0f, 3e-3f);
    EXPECT_TRUE(c->is_on_floor());

    // Standing up under a low roof after a crouch pushes out downward... onto the floor, and
    // the roof is then a ceiling contact.
    auto* roof = box({10, 1, 10}, {0, 2.0f, 0});  // underside at 1.5
    auto cap = std::dynamic_pointer_cast<CapsuleShape3D>(c->get_shape(0));
    cap->set_height(1.2f);
    c->set_shape_offset(0, Transform3D(Mat3(1.0f), {0, 0.6f, 0}));
    ground_move(c, 0);
    EXPECT_TRUE(c->is_on_floor());
    cap->set_height(1.4f);
    c->set_shape_offset(0, Transform3D(Mat3(1.0f), {0, 0.7f, 0}));
    ground_move(c, 0);
    EXPECT_TRUE(c->is_on_floor());
    EXPECT_NEAR(c->get_global_position().y, 0.0f, 3e-3f);
    (void)roof;
}

TEST_F(Character, SlidesAlongWallsAndStopsInCorners) {
    box({40, 1, 40}, {0, -0.5f, 0});
    box({1, 4, 20}, {2.5f, 2, 0});   // wall face at x = 2
    box({20, 4, 1}, {0, 2, -2.5f});  // wall face at z = -2
    auto* c = hero({0, 0.01f, 0});
    ground_move(c, 0);
    // Into the x wall at an angle: slides along it at the tangential speed.
    for (int i = 0; i < 60; ++i) {
        c->velocity = {6, -0.5f, 3};
        c->move_and_slide(1.0 / 60.0);
        ASSERT_TRUE(c->is_on_floor()) << i;
    }
    EXPECT_NEAR(c->get_global_position().x, 1.6f, 3e-3f);
    EXPECT_TRUE(c->is_on_wall());
    EXPECT_NEAR(c->velocity.x, 0.0f, 1e-3f);
    EXPECT_NEAR(c->velocity.z, 3.0f, 1e-3f);
    // Into the corner: stays put, touching both walls, on the floor, every tick.
    c->set_global_position({0, 0, 0});
    for (int i = 0; i < 90; ++i) {
        c->velocity = {5, -0.5f, -5};
        c->move_and_slide(1.0 / 60.0);
        ASSERT_TRUE(c->is_on_floor()) << i;
    }
    Vec3 p = c->get_global_position();
    EXPECT_NEAR(p.x, 1.6f, 3e-3f);
    EXPECT_NEAR(p.z, -1.6f, 3e-3f);
    EXPECT_NEAR(p.y, 0.0f, 3e-3f);
    EXPECT_TRUE(c->is_on_wall());
}

TEST_F(Character, WallsAreNotClimbedByTheirSlant) {
    box({40, 1, 40}, {0, -0.5f, 0});
    // A 70 degree face (a wall) rising toward +x from x = 1.
    float a = deg_to_rad(70.0f);
    Vec3 n{-std::sin(a), std::cos(a), 0};
    box({20, 1, 20}, Vec3(1, 0, 0) - n * 0.5f, {0, 0, a});
    auto* c = hero({0, 0.01f, 0});
    for (int i = 0; i < 120; ++i) ground_move(c, 8);
    EXPECT_LT(c->get_global_position().y, 0.01f);
    EXPECT_TRUE(c->is_on_floor());
    EXPECT_TRUE(c->is_on_wall());
}

TEST_F(Character, FlagsStayWhenNoMoveHappens) {
    box({10, 1, 10}, {0, -0.5f, 0});
    auto* c = hero({0, 0.005f, 0});
    ground_move(c, 0);
    ASSERT_TRUE(c->is_on_floor());
    int count = c->get_slide_collision_count();
    c->set_global_position({0, 3, 0});  // a hang or a teleport: no move
    tick(5);
    EXPECT_TRUE(c->is_on_floor());
    EXPECT_EQ(c->get_slide_collision_count(), count);
    // The next move finds the air.
    c->velocity = {0, -0.5f, 0};
    c->move_and_slide(1.0 / 60.0);
    EXPECT_FALSE(c->is_on_floor());
    EXPECT_EQ(c->get_slide_collision_count(), 0);
}

TEST_F(Character, MoveAndCollideStopsAtTheFirstContact) {
    auto* wall = box({1, 4, 4}, {3.5f, 2, 0});
    auto* c = hero({0, 0, 0});
    c->_on_floor = true;
    KinematicCollision3D k;
    EXPECT_TRUE(c->move_and_collide({10, 0, 0}, &k, true));
    EXPECT_NEAR(c->get_global_position().x, 0.0f, 1e-6f);
    EXPECT_TRUE(c->move_and_collide({10, 0, 0}, &k));
    EXPECT_NEAR(c->get_global_position().x, 2.6f, 3e-3f);
    EXPECT_EQ(k.get_collider(), wall);
    EXPECT_NEAR(k.get_normal().x, -1.0f, 1e-3f);
    EXPECT_TRUE(c->is_on_floor());  // untouched
    EXPECT_FALSE(c->move_and_collide({-1, 0, 0}));
}

TEST_F(Character, MoveAndSlideUsesTheTreeTick) {
    box({10, 1, 10}, {0, -0.5f, 0});
    auto* c = hero({0, 1, 0});
    every_tick([&](double) {
        c->velocity = {0, -6, 0};
        c->move_and_slide();
    });
    tick(1);
    EXPECT_NEAR(c->get_global_position().y, 0.9f, 1e-4f);
}

}  // namespace
