/*
 * Fills a root node handed in by the caller with one of two ready-made scenes, without drawing
 * anything itself. Both builders start with the same sky, fog and shadowed sun, differing only in
 * fog density, then place their meshes through one shared helper, add omni lights and finish by
 * making their own camera current. Nothing is random, so the same arguments give the same layout
 * each time, which keeps pictures and timings comparable.
 */
#include "tools/render_demo/demo_scene.h"

#include "engine/render/camera_3d.h"
#include "engine/render/environment.h"
#include "engine/render/label_3d.h"
#include "engine/render/light_3d.h"
#include "engine/render/material.h"
#include "engine/render/mesh_instance_3d.h"
#include "engine/render/primitive_mesh.h"

#include <memory>

using namespace eng;

namespace demo {

namespace {

void add_environment(Node3D* root, float fog_density) {
    auto sky_mat = std::make_shared<ProceduralSkyMaterial>();
    sky_mat->sky_top_color = Color::html("2b1458");
    sky_mat->sky_horizon_color = Color::html("ff8a4c");
    auto env = std::make_shared<Environment>();
    env->background_mode = Environment::BG_SKY;
    env->sky = std::make_shared<Sky>(sky_mat);
    env->fog_enabled = true;
    env->fog_density = fog_density;
    env->fog_sky_affect = 0.0f;
    env->glow_enabled = true;
    env->tonemap_mode = Environment::TONE_MAPPER_FILMIC;
    root->add<WorldEnvironment>(env);

    auto* sun = root->add<DirectionalLight3D>();
    sun->shadow_enabled = true;
    sun->light_energy = 1.2f;
    // Shadows stop well short of the crowd's 400-unit floor but cover the whole 30-unit demo
    // floor.
    sun->directional_shadow_max_distance = 140.0f;
    sun->set_rotation({deg_to_rad(-50.0f), deg_to_rad(35.0f), 0.0f});
}

// The material is set on the instance, not the mesh, so callers can share one mesh among many
// materials and the reverse. The returned node lets a caller adjust it further, as the torus does.
MeshInstance3D* add_mesh(Node3D* root, Ref<Mesh> mesh, Ref<Material> mat, const Vec3& at) {
    auto* m = root->add<MeshInstance3D>(std::move(mesh));
    m->material_override = std::move(mat);
    m->set_position(at);
    return m;
}

}  // namespace

void build_demo(Node3D* root) {
    add_environment(root, 0.02f);
    add_mesh(root, std::make_shared<BoxMesh>(Vec3(30, 0.2f, 30)), std::make_shared<StandardMaterial3D>(Color::html("5a5668")),
             {0, -0.1f, 0});
    auto crate = std::make_shared<StandardMaterial3D>(Color::html("e8b931"));
    // Each crate is one unit taller than the last and its centre rises by half a unit, so all
    // stand on y = 0: the fourth is 4 high, centred at 2.
    for (int i = 0; i < 4; ++i)
        add_mesh(root, std::make_shared<BoxMesh>(Vec3(1.5f, 1.0f + i, 1.5f)), crate, {-5.0f + i * 2.5f, 0.5f + i * 0.5f, -3});
    auto metal = std::make_shared<StandardMaterial3D>(Color::html("d9d2c3"));
    metal->metallic = 1.0f;
    metal->roughness = 0.25f;
    add_mesh(root, std::make_shared<SphereMesh>(1.0f, 48, 24), metal, {3, 1, 1});
    auto glow = std::make_shared<StandardMaterial3D>(Color::html("4cc9f0"));
    glow->emission_enabled = true;
    glow->emission = Color::html("4cc9f0");
    glow->emission_energy_multiplier = 2.5f;
    auto* torus = add_mesh(root, std::make_shared<TorusMesh>(0.6f, 1.0f), glow, {-2, 1.2f, 2});
    torus->set_rotation({deg_to_rad(70.0f), 0, 0});

    auto* label = root->add<Label3D>("SUPER Q.Z.5");
    label->font_size = 96;
    label->pixel_size = 0.01f;
    label->outline_size = 18;
    label->modulate = Color::html("f4eee2");
    label->set_position({0, 4.2f, -3});

    const Color lamp[2] = {Color::html("ff4d6d"), Color::html("8ff0f0")};
    for (int i = 0; i < 2; ++i) {
        auto* l = root->add<OmniLight3D>();
        l->light_color = lamp[i];
        l->light_energy = 3.0f;
        l->omni_range = 7.0f;
        l->set_position({i ? 4.0f : -4.0f, 2.0f, 3.0f});
    }
    auto* cam = root->add<Camera3D>();
    cam->fov = 60;
    cam->set_position({0, 5, 12});
    cam->look_at({0, 1.2f, 0});
    cam->make_current();
}

void build_crowd(Node3D* root, int boxes, int lights) {
    add_environment(root, 0.004f);
    add_mesh(root, std::make_shared<BoxMesh>(Vec3(400, 0.2f, 400)), std::make_shared<StandardMaterial3D>(Color::html("5a5668")),
             {0, -0.1f, 0});
    std::vector<Ref<Mesh>> meshes;
    // The remainders by 5, 7 and 3 repeat together only after 105 steps, so the 30 sizes all
    // differ; the last is 5 x 2 x 3.
    for (int i = 0; i < 30; ++i) meshes.push_back(std::make_shared<BoxMesh>(Vec3(1.0f + i % 5, 1.0f + i % 7, 1.0f + i % 3)));
    std::vector<Ref<Material>> mats;
    for (int i = 0; i < 20; ++i) {
        Color c(0.3f + 0.035f * i, 0.5f, 0.9f - 0.03f * i);
        mats.push_back(std::make_shared<StandardMaterial3D>(c));
    }
    // Forty boxes to a row, 5 apart, with rows added toward +z. The mesh changes on every box and
    // the material on every third, so neighbours rarely match in both. Box 100 takes mesh 10 and
    // material 33 % 20 = 13, at x = 0, z = -90.
    for (int i = 0; i < boxes; ++i)
        add_mesh(root, meshes[i % meshes.size()], mats[(i / 3) % mats.size()],
                 {float(i % 40) * 5.0f - 100.0f, 1.0f, float(i / 40) * 5.0f - 100.0f});
    // Eight lights to a row, 25 apart: light 10 stands at x = -40, z = -65.
    for (int i = 0; i < lights; ++i) {
        auto* l = root->add<OmniLight3D>();
        l->light_color = Color(1.0f, 0.6f + 0.01f * i, 0.4f);
        l->light_energy = 2.0f;
        l->omni_range = 12.0f;
        l->set_position({float(i % 8) * 25.0f - 90.0f, 3.0f, float(i / 8) * 25.0f - 90.0f});
    }
    auto* cam = root->add<Camera3D>();
    cam->fov = 70;
    cam->far = 1500;
    cam->set_position({0, 30, 110});
    cam->look_at({0, 0, 0});
    cam->make_current();
}

}  // namespace demo
