// The rigged hero per tick: one animator frame (pose, overlays, blend, springs, output, foot
// fix) plus the skin's bone matrices, on a walking hero; and a GL frame of a small scene with
// the rigged hero against the primitive figure (SDL_VIDEODRIVER=offscreen; skips without GL).
#include "anim/anim64.h"
#include "bench/bench_display.h"
#include "engine/app/app.h"
#include "engine/render/camera_3d.h"
#include "engine/render/light_3d.h"
#include "engine/render/mesh_instance_3d.h"
#include "engine/render/primitive_mesh.h"
#include "engine/render/renderer.h"
#include "engine/render/skinned_mesh_instance_3d.h"
#include "engine/scene/scene_tree.h"
#include "greybox/greybox_main.h"
#include "player/anim64_player.h"
#include "player/qz5_player.h"
#include "player/qz5_visual.h"

#include <SDL2/SDL.h>
#include <benchmark/benchmark.h>
#include <epoxy/gl.h>

namespace {

// Two benchmarks place heroes in a scene by hand with their physics processing off, so that
// animation or drawing is what gets timed. The first calls the animator directly and starts no
// display; the second lets the scene tree's process pass run over three figures and then renders
// them. Both choose the rig through a static on Anim64Player, and the second also fills
// GreyboxMain::user_args; these are set before the figures' setup calls and cleared when a run
// ends.
void BM_AnimatorAndSkinPerHero(benchmark::State& state) {
    Anim64Player::rig_override = QZ5_RIG_FILE;
    eng::SceneTree tree;
    auto* world = new eng::Node3D("World");
    tree.set_current_scene(world);
    auto* hero = new QZ5Player();
    world->add_child(hero);
    hero->set_physics_process(false);
    auto* bridge = new Anim64Player();
    hero->add_child(bridge);
    if (!bridge->setup(hero)) {
        state.SkipWithError("rig not loaded");
        return;
    }
    auto* body = bridge->model->find_child_of_type<eng::SkinnedMeshInstance3D>();
    bridge->state = "walk";
    bridge->velocity = {0, 0, -4};
    Anim64& a = *bridge->animator;
    size_t n = 0;
    for (auto _ : state) {
        a.frame(1 / 60.0);
        // Summing the matrix counts gives the results a use, and DoNotOptimize after the loop
        // keeps the sum alive, so the compiler can't drop it. A model without a skinned mesh adds
        // 0, and the loop then times the animator alone.
        n += body ? body->bone_matrices().size() : 0;
    }
    benchmark::DoNotOptimize(n);
    Anim64Player::rig_override.clear();
}
BENCHMARK(BM_AnimatorAndSkinPerHero)->Unit(benchmark::kMicrosecond);

void BM_RenderHero(benchmark::State& state) {
    BenchDisplay display;
    if (!display.start(state)) return;
    eng::App& app = display.app;
    eng::Renderer& renderer = *display.renderer;
    Anim64Player::rig_override = QZ5_RIG_FILE;
    GreyboxMain::user_args.clear();
    // Argument 0 passes the flag and argument 1 leaves the list empty, matching the labels
    // "primitive x3" and "rigged x3" set after the loop.
    if (state.range(0) == 0) GreyboxMain::user_args = {"--standin"};
    auto* root = new eng::Node3D("Stage");
    app.tree().set_current_scene(root);
    auto* floor = new eng::MeshInstance3D(std::make_shared<eng::BoxMesh>(eng::Vec3(20, 0.2f, 20)));
    floor->set_position({0, -0.1f, 0});
    root->add_child(floor);
    auto* sun = new eng::DirectionalLight3D();
    sun->shadow_enabled = true;
    sun->set_rotation({-0.9f, 0.6f, 0});
    root->add_child(sun);
    auto* cam = new eng::Camera3D();
    cam->set_position({0, 1.2f, 4});
    root->add_child(cam);
    cam->make_current();
    std::vector<QZ5Visual*> looks;
    for (int i = 0; i < 3; ++i) {
        auto* hero = new QZ5Player();
        hero->set_position({-1.5f + 1.5f * i, 0, 0});
        root->add_child(hero);
        hero->set_physics_process(false);
        auto* vis = new QZ5Visual();
        hero->add_child(vis);
        vis->setup(hero);
        looks.push_back(vis);
    }
    // One untimed frame first, so that work done only on a first render stays out of the figures.
    renderer.render(app.tree(), 1280, 720);
    for (auto _ : state) {
        app.tree().process_frame(1 / 60.0);
        renderer.render(app.tree(), 1280, 720);
        // Waits until the GL commands issued so far are complete, so the wall time chosen by
        // UseRealTime covers their execution and not just their submission.
        glFinish();
    }
    state.SetLabel(state.range(0) ? "rigged x3" : "primitive x3");
    state.counters["draws"] = renderer.stats.draw_calls;
    // The scene is dropped before the renderer shuts down, and both happen while display is still
    // in scope.
    app.tree().set_current_scene(nullptr);
    renderer.shutdown();
    GreyboxMain::user_args.clear();
    Anim64Player::rig_override.clear();
}
BENCHMARK(BM_RenderHero)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(30);

}  // namespace
