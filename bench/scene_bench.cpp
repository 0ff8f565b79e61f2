// The cost of the scene tree's passes at the size of a dressed world (a few thousand nodes).
#include "engine/scene/node3d.h"
#include "engine/scene/scene_tree.h"
#include "engine/task/task.h"

#include <benchmark/benchmark.h>
#include <nlohmann/json.hpp>

using namespace eng;

namespace {

// Times the scene tree on nodes that do very little themselves, so the tree's own passes make up
// most of the cost. Spinner gives the process pass a small override to call on each node, the
// reload benchmark rebuilds a registered scene through its factory, and the last one keeps
// coroutines waiting on ticks.
struct Spinner : Node3D {
    void _process(double dt) override { rotate_y((float)dt); }
};

void build_world(SceneTree& tree, int count) {
    auto* world = tree.get_root()->add<Node3D>("World");
    for (int i = 0; i < count; ++i) {
        auto* n = world->add<Spinner>();
        n->set_position({float(i % 50), 0.0f, float(i / 50)});
        n->add_to_group(i % 3 == 0 ? "hittable" : "prop");
        n->set_meta("block", Json{{"kind", "box"}});
    }
}

void BM_FramePass(benchmark::State& state) {
    SceneTree tree;
    build_world(tree, (int)state.range(0));
    for (auto _ : state) {
        tree.physics_tick(1.0 / 60);
        tree.process_frame(1.0 / 60);
        tree.end_frame();
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_FramePass)->Arg(1000)->Arg(3000);

void BM_BuildAndReloadScene(benchmark::State& state) {
    SceneTree tree;
    // The count is copied into n, so the factory stands on its own when a reload calls it again.
    tree.register_scene("world", [n = (int)state.range(0)] {
        auto* root = new Node3D("World");
        for (int i = 0; i < n; ++i) root->add<Node3D>("Block")->add_to_group("block");
        return root;
    });
    tree.change_scene("world");
    // This first change runs untimed, so the loop starts with a current scene to reload.
    tree.end_frame();
    for (auto _ : state) {
        tree.reload_current_scene();
        tree.end_frame();
    }
}
BENCHMARK(BM_BuildAndReloadScene)->Arg(1000)->Arg(3000);

Task waiter() {
    // Never finishes: after each resumption it waits again, so the number of waiting routines
    // stays the same for the whole run.
    for (;;) co_await next_tick();
}

void BM_RoutinesWaitingTicks(benchmark::State& state) {
    SceneTree tree;
    auto* owner = tree.get_root()->add<Node>();
    for (int i = 0; i < state.range(0); ++i) start(owner, waiter());
    for (auto _ : state) tree.physics_tick(1.0 / 60);
}
BENCHMARK(BM_RoutinesWaitingTicks)->Arg(100);

}  // namespace
