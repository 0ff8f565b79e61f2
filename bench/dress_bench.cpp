// The dressing pass: how long it takes on every dressed map (headless, no GL), and frames of the
// dressed (and, for comparison, the grey) w1 and hub from the hero's start on the GL renderer
// at 1280 x 720, with their draw calls and the median and 95th-percentile frame times. The
// frames need SDL_VIDEODRIVER=offscreen and skip without a GL context.
#include "bench/bench_display.h"
#include "dress/dress_kit.h"
#include "dress/fountain.h"
#include "dress/world_dresser.h"
#include "engine/app/app.h"
#include "engine/render/camera_3d.h"
#include "engine/render/renderer.h"
#include "engine/scene/scene_tree.h"
#include "greybox/greybox_builder.h"
#include "greybox/greybox_main.h"
#include "greybox/map_data.h"

#include <benchmark/benchmark.h>
#include <epoxy/gl.h>

#include <algorithm>
#include <chrono>
#include <vector>

namespace {

const char* const MAPS[] = {"w1", "hub"};
// Every map that is dressed, for the pass's time per map.
const char* const DRESSED[] = {"w1", "w2", "w3", "w4", "w5", "w6", "w7", "middleman", "hub"};

struct IdleMain : GreyboxMain {
    void _ready() override {}
};

// The start-up's building steps on a real map: environment, grey box, fountain, dressing.
IdleMain* world(eng::SceneTree& tree, const char* id, bool dressed) {
    auto* main = new IdleMain();
    tree.set_current_scene(main);
    main->map_id = id;
    main->data = MapData::load_map(id);
    main->_environment();
    main->builder = std::make_unique<GreyboxBuilder>(main);
    main->builder->build(main->data);
    main->builder->build_markers(main->data);
    if (main->data.has("fountain")) {
        main->fountain = main->world_root()->add<Fountain>();
        main->fountain->build(main);
    }
    if (dressed && main->data.has("dress_zones")) {
        main->dresser = std::make_unique<WorldDresser>();
        main->dresser->dress(main);
    }
    tree.end_frame();
    return main;
}

void BM_DressPass(benchmark::State& state) {
    eng::SceneTree tree;
    const char* id = DRESSED[state.range(0)];
    state.SetLabel(id);
    for (auto _ : state) {
        state.PauseTiming();
        DressKit::clear_caches();
        IdleMain* main = world(tree, id, false);
        state.ResumeTiming();
        main->dresser = std::make_unique<WorldDresser>();
        main->dresser->dress(main);
        state.PauseTiming();
        tree.set_current_scene(nullptr);
        state.ResumeTiming();
    }
}
BENCHMARK(BM_DressPass)->DenseRange(0, 8)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_WorldFrame(benchmark::State& state) {
    const char* id = MAPS[state.range(0)];
    bool dressed = state.range(1) != 0;
    state.SetLabel(std::string(id) + (dressed ? " dressed" : " grey"));
    BenchDisplay display;
    if (!display.start(state)) return;
    eng::App& app = display.app;
    eng::Renderer& renderer = *display.renderer;
    DressKit::clear_caches();
    IdleMain* main = world(app.tree(), id, dressed);
    // The hero camera's view from the start: 6 m behind and 2.5 m above the spawn point.
    auto [pos, yaw] = main->_spawn_point();
    auto* cam = main->add<eng::Camera3D>();
    cam->far = 1500.0f;
    eng::Vec3 fwd = eng::yaw_forward(yaw);
    cam->set_position(pos - fwd * 6.0f + eng::Vec3(0, 2.5f, 0));
    cam->look_at(pos + fwd * 4.0f + eng::Vec3(0, 1.0f, 0));
    cam->make_current();
    renderer.render(app.tree(), 1280, 720);
    glFinish();
    std::vector<double> ms;
    for (auto _ : state) {
        auto t0 = std::chrono::steady_clock::now();
        renderer.render(app.tree(), 1280, 720);
        glFinish();
        ms.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count());
    }
    std::sort(ms.begin(), ms.end());
    auto pct = [&](double p) { return ms.empty() ? 0.0 : ms[std::min(ms.size() - 1, size_t(p * double(ms.size() - 1) + 0.5))]; };
    state.counters["draws"] = renderer.stats.draw_calls;
    state.counters["shadow_draws"] = renderer.stats.shadow_draw_calls;
    state.counters["objects"] = renderer.stats.objects;
    state.counters["p50_ms"] = pct(0.5);
    state.counters["p95_ms"] = pct(0.95);
    app.tree().set_current_scene(nullptr);
    renderer.shutdown();
}
BENCHMARK(BM_WorldFrame)
    ->Args({0, 1})
    ->Args({0, 0})
    ->Args({1, 1})
    ->Args({1, 0})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(20);

}  // namespace
