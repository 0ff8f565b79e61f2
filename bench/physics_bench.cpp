// The cost of the hero's slide among a grey-box world of static boxes, of building such a
// world, and of the per-tick area reports.
#include "engine/physics/area3d.h"
#include "engine/physics/character_body3d.h"
#include "engine/physics/static_body3d.h"
#include "engine/scene/scene_tree.h"

#include <benchmark/benchmark.h>

using namespace eng;

namespace {

// A ground slab and `count` boxes on a grid with gaps to run through.
Node3D* build_boxes(SceneTree& tree, int count) {
    auto* world = new Node3D("World");
    tree.set_current_scene(world);
    auto* ground = world->add<StaticBody3D>();
    ground->add_shape(std::make_shared<BoxShape3D>(Vec3(400, 1, 400)));
    ground->set_position({0, -0.5f, 0});
    for (int i = 0; i < count; ++i) {
        auto* b = new StaticBody3D();
        b->add_shape(std::make_shared<BoxShape3D>(Vec3(2, 1 + (i % 4), 2)));
        b->set_position({float(i % 20) * 6 - 60, 0.5f + (i % 4) * 0.5f, float(i / 20) * 6 - 60});
        world->add_child(b);
    }
    return world;
}

CharacterBody3D* make_hero(Node3D* world) {
    auto* c = new CharacterBody3D("Hero");
    c->add_shape(std::make_shared<CapsuleShape3D>(0.4f, 1.8f), Transform3D(Mat3(1.0f), {0, 0.9f, 0}));
    c->floor_snap_length = 0.46f;
    c->set_position({-63, 0.01f, -63});
    world->add_child(c);
    return c;
}

void BM_MoveAndSlide(benchmark::State& state) {
    SceneTree tree;
    Node3D* world = build_boxes(tree, (int)state.range(0));
    CharacterBody3D* hero = make_hero(world);
    float yaw = 0;
    for (auto _ : state) {
        // Run in a slowly turning circle, bumping into boxes on the way.
        yaw += 0.01f;
        hero->velocity = yaw_forward(yaw) * 10.8f + Vec3(0, -0.5f, 0);
        hero->move_and_slide(1.0 / 60.0);
        benchmark::DoNotOptimize(hero->is_on_floor());
    }
}
BENCHMARK(BM_MoveAndSlide)->Arg(100)->Arg(400);

void BM_BuildBoxes(benchmark::State& state) {
    for (auto _ : state) {
        SceneTree tree;
        build_boxes(tree, (int)state.range(0));
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_BuildBoxes)->Arg(2000)->Unit(benchmark::kMillisecond);

void BM_AreaReports(benchmark::State& state) {
    SceneTree tree;
    Node3D* world = build_boxes(tree, 400);
    make_hero(world);
    for (int i = 0; i < state.range(0); ++i) {
        auto* a = new Area3D();
        a->add_shape(std::make_shared<SphereShape3D>(1.0f));
        a->set_collision_layer(0);
        a->set_position({float(i % 20) * 6 - 57, 1.0f, float(i / 20) * 6 - 57});
        world->add_child(a);
    }
    for (auto _ : state) PhysicsSpace::of(world)->flush();
}
BENCHMARK(BM_AreaReports)->Arg(200);

}  // namespace
