// A character's move gathers what it can reach once and sweeps among it: the sweeps give what
// the tree's own walk gives, bit for bit (same contact, same collider, first of equals kept),
// and a body called clear of everything really has no contact.
#include "physics_fixture.h"

#include "engine/physics/bt_convert.h"

#include <random>

using namespace physics_test;

namespace {

struct Nearby : PhysicsWorld {
    CharacterBody3D* body = nullptr;
    void SetUp() override {
        PhysicsWorld::SetUp();
        box({40, 1, 40}, {0, -0.5f, 0});                       // the ground
        box({2, 2, 2}, {3, 1, 0});                              // a crate
        box({2, 2, 2}, {3, 1, 2});                              // and one flush beside it
        box({1, 3, 4}, {-3, 1.5f, 1}, {0, 0.6f, 0.2f});         // a slanted slab
        auto* ball = new StaticBody3D();                        // not a box: the general query
        ball->add_shape(std::make_shared<SphereShape3D>(0.8f));
        ball->set_position({0, 0.8f, -3});
        scene->add_child(ball);
        body = hero({0, 0.0005f, 0});
        tick();
    }
    QueryFilter filter() const {
        QueryFilter f;
        f.mask = body->get_collision_mask();
        f.self = body->_bt_object();
        return f;
    }
    const btConvexShape* capsule() const {
        return static_cast<const btConvexShape*>(body->get_shape(0)->bt());
    }
};

}  // namespace

TEST_F(Nearby, SweepsAmongTheGatheredMatchTheTreeWalk) {
    std::mt19937 rng(11);
    std::uniform_real_distribution<float> u(-1.0f, 1.0f);
    PhysicsSpace& sp = space();
    const QueryFilter f = filter();
    int hits = 0, walked = 0;
    for (int i = 0; i < 300; ++i) {
        SCOPED_TRACE(testing::Message() << "sweep " << i);
        Transform3D from;
        from.origin = Vec3(u(rng) * 5.0f, 0.9f + std::abs(u(rng)) * 2.5f, u(rng) * 5.0f);
        const Vec3 motion = Vec3(u(rng), u(rng), u(rng)) * 2.5f;
        PhysicsSpace::Nearby near;
        // Mostly a region that holds the sweep; now and then one too small, which must walk.
        const float pad = i % 7 == 0 ? 0.1f : 3.5f;
        sp._gather(from.origin - Vec3(pad + 1.0f), from.origin + Vec3(pad + 1.0f), f, near);
        walked += pad < 1.0f;
        PhysicsSpace::SweepHit a, b;
        const bool met_tree = sp._sweep(capsule(), from, motion, f, a);
        const bool met_near = sp._sweep_among(near, capsule(), from, motion, f, b);
        ASSERT_EQ(met_near, met_tree);
        if (!met_tree) continue;
        ++hits;
        EXPECT_EQ(b.fraction, a.fraction);
        EXPECT_EQ(b.normal, a.normal);
        EXPECT_EQ(b.point, a.point);
        EXPECT_EQ(b.collider, a.collider);
        EXPECT_EQ(b.shape, a.shape);
    }
    EXPECT_GT(hits, 100);
    EXPECT_GT(walked, 20);
}

TEST_F(Nearby, ClearOnlyWhenTheContactTestFindsNothing) {
    PhysicsSpace& sp = space();
    const QueryFilter f = filter();
    struct Row {
        const char* where;
        Vec3 feet;
        float max_distance;
        bool clear;
    };
    const Row rows[] = {
        {"resting a hair above the ground", {0, 0.0009f, 0}, -1e-4f, true},
        {"sunk into the ground", {0, -0.01f, 0}, -1e-4f, false},
        {"touching, within reach of a floor test", {0, -0.00005f, 0}, 0.0025f, false},
        {"well above the ground", {0, 0.5f, 0}, 0.0025f, true},
        {"pressed into the crate", {1.65f, 0.5f, 0}, -1e-4f, false},
        {"beside the ball, not a box", {0, 0.5f, -2.0f}, -1e-4f, false},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.where);
        body->set_global_position(r.feet);
        PhysicsSpace::Nearby near;
        sp._gather(r.feet - Vec3(3.0f), r.feet + Vec3(3.0f), f, near);
        const bool clear = sp._clear_among(near, body->_bt_object(), r.max_distance);
        EXPECT_EQ(clear, r.clear);
        std::vector<PhysicsSpace::Contact> cs;
        sp._contacts(body->_bt_object(), f, r.max_distance, cs);
        if (clear) {
            EXPECT_TRUE(cs.empty());
        }
        // Gathered too far away, nothing can be promised.
        PhysicsSpace::Nearby elsewhere;
        sp._gather(Vec3(20.0f), Vec3(21.0f), f, elsewhere);
        EXPECT_FALSE(sp._clear_among(elsewhere, body->_bt_object(), r.max_distance));
    }
}
