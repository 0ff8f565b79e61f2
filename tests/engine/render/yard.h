// A lit floor seen from above under a sun at 45 degrees, for the shadow tests: a caster at
// height h throws its shadow h metres toward -z, where the camera sees the floor past it.
#pragma once

#include "engine/render/camera_3d.h"
#include "engine/render/environment.h"
#include "engine/render/light_3d.h"
#include "engine/render/material.h"
#include "engine/render/mesh_instance_3d.h"
#include "engine/render/primitive_mesh.h"
#include "engine/render/renderer.h"
#include "engine/scene/scene_tree.h"
#include "top_view.h"

namespace eng::test {

struct Yard {
    SceneTree tree;
    Node3D* root = new Node3D("Root");
    Camera3D* cam = nullptr;
    DirectionalLight3D* sun = nullptr;
    Yard() {
        tree.set_current_scene(root);
        add_dark_environment(root);
        sun = root->add<DirectionalLight3D>();
        sun->set_rotation_degrees({-45, 0, 0});
        sun->shadow_enabled = true;
        sun->directional_shadow_max_distance = 40.0f;
        auto* floor = root->add<MeshInstance3D>(std::make_shared<BoxMesh>(Vec3(40, 1, 40)));
        floor->material_override = std::make_shared<StandardMaterial3D>();
        floor->set_position({0, -0.5f, 0});
        cam = root->add<Camera3D>();
        cam->fov = 60.0f;
        cam->set_position({0, 30, 0.01f});
        cam->look_at({0, 0, 0});
    }
    // Whether the floor is in shadow at (x, z), in the last frame drawn.
    bool dark_at(Renderer& r, float x, float z) {
        Vec2 p = cam->unproject_position({x, 0, z});
        return r.capture_frame()->get_pixel(int(p.x), int(p.y)).r < 0.2f;
    }
};

}  // namespace eng::test
