// The hero's poses per frame: one animator frame in each kind of state (on the lid rig and on
// the older rig with shader lids), and one attack trail rebuilding its five strips.
#include "anim/anim64.h"
#include "anim/swoosh64.h"
#include "engine/scene/scene_tree.h"
#include "greybox/greybox_main.h"
#include "player/anim64_player.h"
#include "player/qz5_player.h"

#include <benchmark/benchmark.h>

namespace {

const char* const STATES[] = {"idle", "punch", "belly_slide", "ledge_hang", "long_jump", "ham_slam", "wall_slide", "pole_climb"};

void BM_AnimatorFrameByState(benchmark::State& state) {
    GreyboxMain::user_args.clear();
    Anim64Player::rig_override = state.range(1) ? QZ5_TEST_RIGS "/rig_nolids.glb" : QZ5_RIG_FILE;
    eng::SceneTree tree;
    auto* world = new eng::Node3D("World");
    tree.set_current_scene(world);
    auto* hero = world->add<QZ5Player>();
    hero->set_physics_process(false);
    auto* bridge = new Anim64Player();
    hero->add_child(bridge);
    if (!bridge->setup(hero)) {
        state.SkipWithError("rig not loaded");
        return;
    }
    const char* s = STATES[state.range(0)];
    bridge->state = s;
    bridge->vy = std::string(s) == "ham_slam" ? -12.0 : 0.0;
    state.SetLabel(std::string(s) + (state.range(1) ? " (shader lids)" : ""));
    Anim64& a = *bridge->animator;
    for (auto _ : state) {
        a.frame(1 / 60.0);
        // Stay in the state's early motion rather than its resting end.
        if (a._st > 1.0) a._st = 0.2;
    }
    Anim64Player::rig_override.clear();
}
BENCHMARK(BM_AnimatorFrameByState)
    ->ArgsProduct({benchmark::CreateDenseRange(0, (int)std::size(STATES) - 1, 1), {0}})
    ->Args({0, 1})
    ->Unit(benchmark::kMicrosecond);

void BM_TrailRebuild(benchmark::State& state) {
    eng::SceneTree tree;
    auto* world = new eng::Node3D("World");
    tree.set_current_scene(world);
    Swoosh64* s = Swoosh64::spawn(world, {{"a0", 40.0}, {"a1", 400.0}, {"life", 0.4}});
    s->age = 0.2;
    int strips = 0;
    for (auto _ : state) strips += s->_build();
    benchmark::DoNotOptimize(strips);
}
BENCHMARK(BM_TrailRebuild)->Unit(benchmark::kMicrosecond);

}  // namespace
