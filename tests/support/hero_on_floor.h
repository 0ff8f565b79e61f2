// The hero on a floor: a flat solid floor under a world node, and the hero standing on it.
#pragma once

#include "engine/physics/shape3d.h"
#include "engine/physics/static_body3d.h"
#include "player/qz5_player.h"

#include <memory>

namespace support {

// A floor `side` metres square and 1 m thick under `parent`, its top at y = `top`.
inline eng::StaticBody3D* add_floor(eng::Node& parent, float side = 100.0f, float top = 0.0f) {
    auto* floor = new eng::StaticBody3D("Floor");
    floor->add_shape(std::make_shared<eng::BoxShape3D>(eng::Vec3(side, 1.0f, side)));
    floor->set_position({0.0f, top - 0.5f, 0.0f});
    parent.add_child(floor);
    return floor;
}

// A new world node made the tree's current scene, with a floor as above.
inline eng::Node3D* world_with_floor(eng::SceneTree& tree, float side = 100.0f, float top = 0.0f) {
    auto* world = new eng::Node3D("World");
    tree.set_current_scene(world);
    add_floor(*world, side, top);
    return world;
}

// The hero added under `parent`, teleported to `feet` facing `yaw`.
inline QZ5Player* add_hero(eng::Node& parent, const eng::Vec3& feet, double yaw = 0.0) {
    auto* hero = new QZ5Player();
    parent.add_child(hero);
    hero->teleport(feet, yaw);
    return hero;
}

}  // namespace support
