// One hero tick (controller, input and slide) in a grey-box world of 2,000 boxes.
#include "engine/input/input.h"
#include "engine/physics/static_body3d.h"
#include "engine/scene/scene_tree.h"
#include "player/qz5_player.h"

#include <benchmark/benchmark.h>

using namespace eng;

namespace {

void BM_HeroTick(benchmark::State& state) {
    SceneTree tree;
    auto* world = new Node3D("World");
    tree.set_current_scene(world);
    auto* ground = world->add<StaticBody3D>();
    ground->add_shape(std::make_shared<BoxShape3D>(Vec3(800, 1, 800)));
    ground->set_position({0, -0.5f, 0});
    const int count = (int)state.range(0);
    for (int i = 0; i < count; ++i) {
        auto* b = new StaticBody3D();
        b->add_shape(std::make_shared<BoxShape3D>(Vec3(2, 1 + (i % 4), 2)));
        // The centre sits at half the height, so each box stands on the ground's top at 0. Box 47
        // is column 2, row 1: x -164, z -172, height 4, centre 2.
        b->set_position({float(i % 45) * 8 - 180, 0.5f + (i % 4) * 0.5f, float(i / 45) * 8 - 180});
        world->add_child(b);
    }
    Input& input = Input::singleton();
    // The input singleton outlives a run, and this function may be called more than once, so the
    // actions may already exist.
    for (const char* a : {"move_forward", "move_back", "move_left", "move_right", "jump", "crouch", "attack", "dig"})
        if (!input.map().has_action(a)) input.map().add_action(a);
    auto* hero = world->add<QZ5Player>();
    // Just outside the grid, whose first box is centred at -180, -180.
    hero->teleport({-184, 0.1f, -184}, 0.0);
    input.action_press("move_forward");
    int tick = 0;
    for (auto _ : state) {
        // Run and turn, jumping now and then, into and around the boxes.
        hero->view_yaw += 0.004;
        // Pressed at ticks 90, 180 and so on, and released 20 ticks later.
        if (++tick % 90 == 0) input.action_press("jump");
        if (tick % 90 == 20) input.action_release("jump");
        input.begin_physics_tick();
        tree.physics_tick(1.0 / 60.0);
        input.end_physics_tick();
        benchmark::DoNotOptimize(hero->get_global_position());
    }
    // The loop can end while jump is held; releasing both keeps them from staying pressed in the
    // singleton.
    input.action_release("move_forward");
    input.action_release("jump");
}
BENCHMARK(BM_HeroTick)->Arg(2000);

}  // namespace
