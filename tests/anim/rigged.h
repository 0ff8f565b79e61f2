// The hero on a generated rig in a bare world, for the animation tests: the controller holds
// still and the tests drive the bridge's fields and the animator's frames themselves.
#pragma once

#include "anim/anim64.h"
#include "engine/render/skeleton_3d.h"
#include "engine/scene/scene_tree.h"
#include "greybox/greybox_main.h"
#include "player/anim64_player.h"
#include "player/qz5_player.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>

namespace eng::test {

inline constexpr float DEG = 0.017453292519943295f;
inline std::filesystem::path test_rig(const char* kind) { return std::filesystem::path(QZ5_TEST_RIGS) / (std::string("rig_") + kind + ".glb"); }

struct Rigged : ::testing::Test {
    eng::SceneTree tree;
    eng::Node3D* world = nullptr;
    QZ5Player* hero = nullptr;
    Anim64Player* bridge = nullptr;

    void SetUp() override {
        GreyboxMain::user_args.clear();
        world = new eng::Node3D("World");
        tree.set_current_scene(world);
        hero = new QZ5Player();
        world->add_child(hero);
        hero->set_physics_process(false);
    }
    void TearDown() override {
        Anim64Player::rig_override.clear();
        GreyboxMain::user_args.clear();
    }
    bool make(const std::filesystem::path& rig = QZ5_RIG_FILE) {
        Anim64Player::rig_override = rig;
        bridge = new Anim64Player();
        hero->add_child(bridge);
        return bridge->setup(hero);
    }
    Anim64& anim() { return *bridge->animator; }
    // A bone's rest-relative position in the character frame, as posed now.
    Vec3 bone_at(const char* name) {
        auto& a = anim();
        int b = a.skeleton->find_bone(name);
        return a.skel->skeleton_in_character().xform(a.skeleton->get_bone_global_pose(b).origin);
    }
    Vec3 limb_dir(const char* from, const char* to) { return glm::normalize(bone_at(to) - bone_at(from)); }
};

inline void expect_dir(const Vec3& got, const Vec3& want, float tol = 0.02f) {
    EXPECT_NEAR(got.x, want.x, tol);
    EXPECT_NEAR(got.y, want.y, tol);
    EXPECT_NEAR(got.z, want.z, tol);
}

}  // namespace eng::test
