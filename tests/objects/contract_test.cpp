// Contracts against a hero held still: the throw's aim, bounded homing that turns back toward
// a hero it overshot, the hit report at his chest, the swat, and expiry without a hero.
#include "objects/contract.h"

#include "engine/scene/scene_tree.h"
#include "player/qz5_player.h"

#include <gtest/gtest.h>

using eng::Vec3;

namespace {

constexpr double DT = 1.0 / 60.0;

struct Flight : ::testing::Test {
    eng::SceneTree tree;
    eng::Node3D* world = nullptr;
    QZ5Player* hero = nullptr;
    int arrived = 0;

    void SetUp() override {
        world = new eng::Node3D("World");
        tree.set_current_scene(world);
        hero = new QZ5Player();
        world->add_child(hero);
        hero->set_physics_process(false);
        hero->set_global_position({0, 0, 0});
    }
    eng::WeakRef<Contract> toss(const Vec3& from, double spd = 9.0, double home = 1.6) {
        Contract* c = world->add(Contract::throw_at(from, hero, spd, home));
        c->hit_player.connect([this](Contract*) { ++arrived; });
        return c;
    }
    void step(int n = 1) {
        for (int i = 0; i < n; ++i) {
            tree.physics_tick(DT);
            tree.process_frame(DT);
            tree.end_frame();
        }
    }
};

TEST_F(Flight, ThrownAtTheChestAndArrivesOnce) {
    auto c = toss({0, 1, -9});
    ASSERT_TRUE(c);
    EXPECT_NEAR(c->vel.z, 9.0f, 1e-4f);
    EXPECT_NEAR(c->vel.x, 0.0f, 1e-5f);
    EXPECT_TRUE(c->is_in_group("hittable"));
    step(60);
    EXPECT_EQ(arrived, 1);
    EXPECT_FALSE(c);  // removed right after
}

TEST_F(Flight, HomingIsBoundedAndTurnsBack) {
    auto c = toss({0, 1, -6}, 9.0, 1.6);
    hero->set_global_position({0, 10, 0});  // jumped high over it
    step();
    // One tick may turn the velocity by at most homing x speed x dt.
    EXPECT_NEAR(glm::length(c->vel - Vec3(0, 0, 9)), 1.6f * 9.0f * float(DT), 1e-3f);
    hero->set_global_position({0, 0, -30});  // now behind the contract
    step(60);
    ASSERT_TRUE(c);
    EXPECT_LT(c->vel.z, 0.0f);
}

TEST_F(Flight, ExpiresOrVanishesWithoutAHero) {
    auto c = toss({0, 1, -200});
    step(int(4.4 / DT));
    EXPECT_TRUE(c);
    step(10);
    EXPECT_FALSE(c);
    EXPECT_EQ(arrived, 0);

    Contract* lone = world->add(Contract::throw_at({0, 0, 0}, nullptr));
    eng::WeakRef<Contract> ref(lone);
    step(2);
    EXPECT_FALSE(ref);
}

TEST_F(Flight, SwattedByAnyStrikeInReach) {
    auto c = toss({0, 1, -20});
    EXPECT_FALSE(c->on_hit({0, 1, -22.5f}, 1.0, "punch"));  // 2.5 m off, reach 2.0
    EXPECT_TRUE(c->on_hit({0, 1, -21.5f}, 1.0, "kick"));
    EXPECT_FALSE(c->on_hit({0, 1, -20}, 1.0, "punch"));  // already gone
    step();
    EXPECT_FALSE(c);
    EXPECT_EQ(arrived, 0);
}

}  // namespace
