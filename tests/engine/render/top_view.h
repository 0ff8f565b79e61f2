// A world on black with no ambient light, seen straight down by an orthographic camera that
// takes in `metres` from the image's top to its bottom (screen up is -z).
#pragma once

#include "engine/render/camera_3d.h"
#include "engine/render/environment.h"
#include "engine/scene/scene_tree.h"

namespace eng::test {

inline void add_dark_environment(Node3D* root) {
    auto env = std::make_shared<Environment>();
    env->background_mode = Environment::BG_COLOR;
    env->background_color = Color(0, 0, 0);
    env->ambient_light_source = Environment::AMBIENT_SOURCE_DISABLED;
    root->add<WorldEnvironment>(env);
}

struct TopView {
    SceneTree tree;
    Node3D* root = new Node3D("Root");
    Camera3D* cam = nullptr;
    TopView(float metres, float height) {
        tree.set_current_scene(root);
        add_dark_environment(root);
        cam = root->add<Camera3D>();
        cam->projection = Camera3D::PROJECTION_ORTHOGONAL;
        cam->size = metres;
        cam->set_position({0, height, 0});
        cam->set_rotation_degrees({-90, 0, 0});
    }
};

}  // namespace eng::test
