// The hub's fountain plaza: how long building it takes (headless, no GL), and one frame of it
// from the hub's start on the GL renderer (offscreen, 1280 x 720) with its draw calls. The
// frame needs SDL_VIDEODRIVER=offscreen and skips without a GL context.
#include "bench/bench_display.h"
#include "dress/dress_kit.h"
#include "dress/fountain.h"
#include "engine/app/app.h"
#include "engine/render/camera_3d.h"
#include "engine/render/light_3d.h"
#include "engine/render/renderer.h"
#include "engine/scene/scene_tree.h"
#include "greybox/greybox_main.h"
#include "greybox/map_data.h"

#include "engine/render/mesh_instance_3d.h"

#include <benchmark/benchmark.h>
#include <epoxy/gl.h>

#include <set>
#include <string>

namespace {

// The hub's own map, built into an idle world controller (its start-up never runs).
GreyboxMain* hub_main() {
    auto* main = new GreyboxMain();
    main->data = MapData::load_map("hub");
    return main;
}

void BM_FountainBuild(benchmark::State& state) {
    eng::SceneTree tree;
    tree.set_current_scene(new eng::Node3D("World"));
    size_t nodes = 0;
    for (auto _ : state) {
        state.PauseTiming();
        DressKit::clear_caches();
        GreyboxMain* main = hub_main();
        state.ResumeTiming();
        auto* f = main->world_root()->add<Fountain>();
        f->build(main);
        tree.end_frame();  // the kiosk
        state.PauseTiming();
        nodes = f->find_descendants_of_type<eng::Node>().size();
        // Distinct mesh-and-material pairs: the fewest colour draws the plaza can take.
        std::set<std::pair<std::string, const void*>> pairs;
        for (auto* mi : f->find_descendants_of_type<eng::MeshInstance3D>()) {
            const std::string& key = mi->mesh->_geometry_key();
            pairs.insert({key.empty() ? std::to_string(mi->mesh->_rid()) : key, mi->material_override.get()});
        }
        state.counters["pairs"] = double(pairs.size());
        delete main;
        state.ResumeTiming();
    }
    state.counters["nodes"] = double(nodes);
}
BENCHMARK(BM_FountainBuild)->Unit(benchmark::kMillisecond)->Iterations(10);

void BM_FountainFrame(benchmark::State& state) {
    BenchDisplay display;
    if (!display.start(state)) return;
    eng::App& app = display.app;
    eng::Renderer& renderer = *display.renderer;
    auto* root = new eng::Node3D("World");
    app.tree().set_current_scene(root);
    DressKit::clear_caches();
    GreyboxMain* main = hub_main();
    auto* f = main->world_root()->add<Fountain>();
    f->build(main);
    app.tree().end_frame();
    f->reparent(root);
    delete main;
    auto* sun = root->add<eng::DirectionalLight3D>();
    sun->shadow_enabled = true;
    sun->set_rotation({eng::deg_to_rad(-50.0f), eng::deg_to_rad(35.0f), 0.0f});
    auto* cam = root->add<eng::Camera3D>();
    cam->far = 1200.0f;
    cam->set_position({0.0f, 3.2f, 33.0f});
    cam->look_at({0.0f, 4.0f, 0.0f});
    cam->make_current();
    renderer.render(app.tree(), 1280, 720);
    for (auto _ : state) {
        renderer.render(app.tree(), 1280, 720);
        glFinish();
    }
    state.counters["draws"] = renderer.stats.draw_calls;
    state.counters["shadow_draws"] = renderer.stats.shadow_draw_calls;
    state.counters["objects"] = renderer.stats.objects;
    state.counters["lights"] = renderer.stats.lights;
    app.tree().set_current_scene(nullptr);
    renderer.shutdown();
}
BENCHMARK(BM_FountainFrame)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(10);

}  // namespace
