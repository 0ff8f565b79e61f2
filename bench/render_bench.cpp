// A frame of a world-sized scene on the GL renderer (offscreen): 1,500 mesh instances and 40
// omni lights at 1280 x 720. Needs SDL_VIDEODRIVER=offscreen; skips without a GL context.
#include "bench/bench_display.h"
#include "engine/app/app.h"
#include "engine/render/renderer.h"
#include "tools/render_demo/demo_scene.h"

#include <SDL2/SDL.h>
#include <benchmark/benchmark.h>
#include <epoxy/gl.h>

namespace {

void BM_RenderCrowd(benchmark::State& state) {
    BenchDisplay display;
    if (!display.start(state)) return;
    eng::App& app = display.app;
    eng::Renderer& renderer = *display.renderer;
    auto* root = new eng::Node3D("Crowd");
    app.tree().set_current_scene(root);
    demo::build_crowd(root, (int)state.range(0), (int)state.range(1));
    renderer.render(app.tree(), 1280, 720);
    for (auto _ : state) {
        renderer.render(app.tree(), 1280, 720);
        glFinish();
    }
    state.counters["draws"] = renderer.stats.draw_calls;
    state.counters["shadow_draws"] = renderer.stats.shadow_draw_calls;
    state.counters["fps"] = benchmark::Counter(state.iterations(), benchmark::Counter::kIsRate);
    app.tree().set_current_scene(nullptr);
    renderer.shutdown();
}
BENCHMARK(BM_RenderCrowd)->Args({1500, 40})->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(10);

}  // namespace
