// A small world for physics tests: a tree with a scene, helpers for boxes and the hero-sized
// capsule, and a tick that runs like the main loop's (physics, frame, end of frame).
#pragma once

#include "engine/physics/animatable_body3d.h"
#include "engine/physics/area3d.h"
#include "engine/physics/character_body3d.h"
#include "engine/physics/physics_space.h"
#include "engine/physics/static_body3d.h"
#include "engine/scene/scene_tree.h"

#include <gtest/gtest.h>

#include <functional>

namespace physics_test {

using namespace eng;

// Runs a function in its physics callback, at its place in tree order.
struct Step : Node3D {
    std::function<void(double)> fn;
    explicit Step(std::function<void(double)> f = {}) : fn(std::move(f)) {}
    void _physics_process(double dt) override {
        if (fn) fn(dt);
    }
};

struct PhysicsWorld : ::testing::Test {
    SceneTree tree;
    Node3D* scene = nullptr;

    void SetUp() override {
        scene = new Node3D("Scene");
        tree.set_current_scene(scene);
    }
    PhysicsSpace& space() { return *PhysicsSpace::of(scene); }

    void tick(int n = 1) {
        for (int i = 0; i < n; ++i) {
            tree.physics_tick(1.0 / 60.0);
            tree.process_frame(1.0 / 60.0);
            tree.end_frame();
        }
    }

    template <class T = StaticBody3D>
    T* box(const Vec3& size, const Vec3& pos, const Vec3& euler = {0, 0, 0}, uint32_t layer = 1) {
        T* b = new T();
        b->add_shape(std::make_shared<BoxShape3D>(size));
        b->set_collision_layer(layer);
        b->set_collision_mask(0);
        b->set_position(pos);
        b->set_rotation(euler);
        scene->add_child(b);
        return b;
    }

    // The hero's body: capsule radius 0.4, total height 1.8, origin at the feet.
    CharacterBody3D* hero(const Vec3& feet, uint32_t mask = 1) {
        auto* c = new CharacterBody3D("Hero");
        c->add_shape(std::make_shared<CapsuleShape3D>(0.4f, 1.8f), Transform3D(Mat3(1.0f), {0, 0.9f, 0}));
        c->set_collision_layer(1);
        c->set_collision_mask(mask);
        c->floor_snap_length = 0.46f;
        c->set_position(feet);
        scene->add_child(c);
        return c;
    }

    // A driver that runs `fn` every tick before anything added after it.
    Step* every_tick(std::function<void(double)> fn) { return scene->add<Step>(std::move(fn)); }
};

}  // namespace physics_test
