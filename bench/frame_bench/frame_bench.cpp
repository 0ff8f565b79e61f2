// Frame benchmark: starts the real game on one map under the offscreen GL driver, waits
// until the world is built and the loading screen has gone (the camera behind the hero at
// the map's start), times N frames and prints one line:
//   FRAME map=<id> size=<w>x<h> tier=<tier> draws=<n> shadow_draws=<n> p50_ms=<x> p95_ms=<y>
//         ref_ms=<r> build_ms=<b> first_frame_ms=<f>
// draws counts every 3D draw call of a frame (colour, depth prepass and shadow passes);
// ref_ms is a fixed scene (1,000 lit boxes, one light, no shadow) drawn in the same run, so
// p50 / ref_ms compares across machines and loads. The shader cache starts cold, and the
// world is built under the loading screen, as when the title's Play starts it.
//   frame_bench --map=<id> [--size=WxH] [--tier=<name>] [--frames=N] [--headless]
// FRAME_BENCH_DETAIL=1 adds a line of counts (objects, draws, vertices per pass) and the
// median processor time of a frame over all the process's threads (cpu_ms: on a machine
// shared with other work it moves less than the wall-clock times) and on the thread that
// draws (app_ms: llvmpipe shades vertices and sorts triangles into tiles there, before its
// rasteriser threads start on a pass);
// FRAME_BENCH_DETAIL=passes also times each pass (median ms over the timed frames, each pass
// waited for, which makes the frame itself a little slower).
// FRAME_BENCH_AB=<switch> draws every other frame with the switch and prints a second line,
//   AB switch=<switch> p50_ms=<without> p50_with_ms=<with>
// so both sides see the same machine, which from one run to the next here varies more than
// most single features cost. The switch is a shader line compiled into the lit programs
// (say "#undef HAS_DECALS" or "#define NO_SPECULAR 1"), or "no_light_grid".
// FRAME_BENCH_SHOT=<file.png> saves the last timed frame.
// FRAME_BENCH_FIRST=N prints a line per frame for the first N frames that show the world, with
// the ms of each pass (timed as with "passes"), to see where a cold start's first frames go.
// With --headless it runs the world in lockstep without a window instead and prints
//   TICKS map=<id> ticks=<n> ticks_per_s=<x>
#include "core/settings.h"
#include "core/transition.h"
#include "engine/app/args.h"
#include "engine/render/camera_3d.h"
#include "engine/render/light_3d.h"
#include "engine/render/material.h"
#include "engine/render/mesh_instance_3d.h"
#include "engine/render/primitive_mesh.h"
#include "game/game_boot.h"
#include "greybox/greybox_main.h"
#include "ui/title_screen.h"

#include <epoxy/gl.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

double ms_since(Clock::time_point t0) { return std::chrono::duration<double, std::milli>(Clock::now() - t0).count(); }

double cpu_ms(clockid_t clock) {
    timespec ts{};
    clock_gettime(clock, &ts);
    return ts.tv_sec * 1e3 + ts.tv_nsec * 1e-6;
}
double process_cpu_ms() { return cpu_ms(CLOCK_PROCESS_CPUTIME_ID); }
double thread_cpu_ms() { return cpu_ms(CLOCK_THREAD_CPUTIME_ID); }

double percentile(std::vector<double> v, double q) {
    if (v.empty()) return 0.0;
    std::sort(v.begin(), v.end());
    size_t i = (size_t)std::ceil(q * double(v.size()));
    return v[std::min(v.size() - 1, i > 0 ? i - 1 : 0)];
}

// The reference scene: a 40 x 25 grid of boxes in eight materials under one sun without
// shadow, seen from above at an angle.
eng::Node3D* reference_scene() {
    using namespace eng;
    auto* root = new Node3D("Reference");
    auto* sun = root->add<DirectionalLight3D>();
    sun->shadow_enabled = false;
    sun->set_rotation({deg_to_rad(-50.0f), deg_to_rad(35.0f), 0.0f});
    auto box = std::make_shared<BoxMesh>(Vec3(1.2f, 1.0f, 1.2f));
    std::vector<Ref<Material>> mats;
    for (const char* c : {"e8b931", "4cc9f0", "f72585", "7209b7", "90be6d", "f8961e", "577590", "d9d2c3"})
        mats.push_back(std::make_shared<StandardMaterial3D>(Color::html(c)));
    for (int i = 0; i < 1000; ++i) {
        auto* m = root->add<MeshInstance3D>(box);
        m->material_override = mats[i % 8];
        m->set_position({(i % 40) * 2.0f - 39.0f, 0.5f + (i % 3) * 0.3f, (i / 40) * 2.0f - 25.0f});
    }
    auto* cam = root->add<Camera3D>();
    cam->set_position({0, 28, 38});
    cam->look_at({0, 0, -4});
    cam->make_current();
    return root;
}

struct Options {
    std::string map = "lab", tier;
    int w = 1280, h = 720, frames = 120;
    bool headless = false;
};

// The game's rule for "--key=value" (eng::Args); any other argument is a usage error.
bool parse(int argc, char** argv, Options& o) {
    for (int i = 1; i < argc; ++i) {
        const eng::Args::Arg a = eng::Args::split(argv[i]);
        const std::string v = a.value.value_or("");
        if (a.key == "map" && a.value) o.map = v;
        else if (a.key == "tier" && a.value) o.tier = v;
        else if (a.key == "frames" && a.value) o.frames = std::atoi(v.c_str());
        else if (a.key == "headless" && !a.value) o.headless = true;
        else if (a.key == "size" && a.value) {
            if (std::sscanf(v.c_str(), "%dx%d", &o.w, &o.h) != 2) return false;
        } else return false;
    }
    return !o.map.empty() && o.frames > 0 && o.w > 0 && o.h > 0;
}

}  // namespace

int main(int argc, char** argv) {
    Options opt;
    if (!parse(argc, argv, opt)) {
        std::fprintf(stderr, "usage: frame_bench --map=<id> [--size=WxH] [--tier=<name>] [--frames=N] [--headless]\n");
        return 2;
    }
    if (!opt.headless) setenv("SDL_VIDEODRIVER", "offscreen", 1);
    // A cold shader cache, so the first frame shows what a first start costs.
    setenv("MESA_SHADER_CACHE_DISABLE", "true", 1);
    // A fresh per-user folder: nobody's saves or settings are read or written.
    char home[] = "/tmp/qz5-frame-bench-XXXXXX";
    if (!mkdtemp(home)) return 1;
    setenv("XDG_DATA_HOME", home, 1);

    std::vector<std::string> args = {"frame_bench", "--map=" + opt.map};
    if (!opt.tier.empty()) args.push_back("--graphics=" + opt.tier);
    if (opt.headless) args.push_back("--headless");
    std::vector<char*> av;
    for (auto& a : args) av.push_back(a.data());
    GameBoot boot(int(av.size()), av.data());
    const auto t_start = Clock::now();
    if (int code = boot.start(); code >= 0) return code;
    if (opt.headless) {
        // Ticks once the world has started, timed over the whole run.
        eng::SceneTree& tree = boot.app.tree();
        int ticks = 0;
        Clock::time_point t0;
        tree.on_tick_end.push_back([&](double) {
            auto* world = dynamic_cast<GreyboxMain*>(tree.get_current_scene());
            if (!world || !world->_ready_done) return;
            if (ticks++ == 0) t0 = Clock::now();
            if (ticks > opt.frames) tree.quit(0);
        });
        boot.app.run();
        double s = std::chrono::duration<double>(Clock::now() - t0).count();
        std::printf("TICKS map=%s ticks=%d ticks_per_s=%.0f\n", opt.map.c_str(), ticks - 1, s > 0 ? (ticks - 1) / s : 0.0);
        std::error_code ec;
        std::filesystem::remove_all(home, ec);
        return 0;
    }
    if (!boot.renderer) {
        std::fprintf(stderr, "frame_bench: no GL context\n");
        return 1;
    }
    eng::Renderer& r = *boot.renderer;
    // As from the title's Play: the world builds under the loading screen.
    if (Transition* t = Transition::instance()) t->loading(TitleScreen::LOADING_TITLE, TitleScreen::LOADING_SUB);
    eng::SceneTree& tree = boot.app.tree();

    auto draws = [&] { return r.stats.draw_calls + r.stats.prepass_draw_calls + r.stats.shadow_draw_calls; };
    double build_ms = -1, first_frame_ms = -1;
    int warmup = 30, last_draws = 0, last_shadow = 0, cache_redraws = 0;
    long shadow_vertices_sum = 0;
    std::vector<double> times, cpu, app;
    const char* detail = std::getenv("FRAME_BENCH_DETAIL");
    const bool time_passes = detail && std::string(detail) == "passes";
    std::vector<double> pass_ms[eng::RenderStats::PASS_COUNT];
    const char* first_env = std::getenv("FRAME_BENCH_FIRST");
    const int first_frames = first_env ? std::atoi(first_env) : 0;
    int first_shown = 0;
    if (first_frames > 0) r.pass_timing = true;
    const char* ab_env = std::getenv("FRAME_BENCH_AB");
    const std::string ab = ab_env ? ab_env : "";
    std::vector<double> times_with;
    bool with = false;
    auto inner = boot.app.on_render;
    boot.app.on_render = [&](int, int) {
        if (!ab.empty()) {
            with = !with;
            if (ab == "no_light_grid") r.light_grid = !with;
            else r.extra_defines = with ? ab : "";
        }
        auto t0 = Clock::now();
        const double c0 = process_cpu_ms(), a0 = thread_cpu_ms();
        inner(opt.w, opt.h);
        glFinish();
        double dt = ms_since(t0);
        const double dc = process_cpu_ms() - c0, da = thread_cpu_ms() - a0;
        auto* world = dynamic_cast<GreyboxMain*>(tree.get_current_scene());
        if (first_frame_ms < 0 && world && r.stats.objects > 0) first_frame_ms = dt;
        if (first_shown < first_frames && world && r.stats.objects > 0) {
            std::printf("first frame=%d ms=%.1f programs=%d draws=%d", first_shown, dt, r.stats.programs, draws());
            for (int p = 0; p < eng::RenderStats::PASS_COUNT; ++p) std::printf(" %s_ms=%.1f", eng::RenderStats::PASS_NAMES[p], r.stats.pass_ms[p]);
            std::printf("\n");
            if (++first_shown == first_frames) r.pass_timing = time_passes && warmup == 0;
        }
        if (!world || !world->_ready_done) return;
        if (build_ms < 0) build_ms = ms_since(t_start);
        Transition* tr = Transition::instance();
        if (tr && tr->active) return;  // the loading screen or the iris still shows
        if (warmup > 0) {
            r.pass_timing = time_passes && warmup == 1;
            --warmup;
            return;
        }
        if (with) {
            times_with.push_back(dt);
            return;
        }
        times.push_back(dt);
        cpu.push_back(dc);
        app.push_back(da);
        for (int p = 0; p < eng::RenderStats::PASS_COUNT; ++p) pass_ms[p].push_back(r.stats.pass_ms[p]);
        last_draws = draws();
        last_shadow = r.stats.shadow_draw_calls;
        shadow_vertices_sum += r.stats.shadow_vertices;
        cache_redraws += r.stats.shadow_cache_redraws;
        if (detail && (int)times.size() == opt.frames) {
            std::printf("detail objects=%d instances=%d colour=%d prepass=%d shadow=%d programs=%d lights=%d "
                        "colour_vertices=%ld prepass_vertices=%ld shadow_vertices=%ld shadow_vertices_avg=%ld shadow_cache_redraws=%d cpu_ms=%.1f app_ms=%.1f",
                        r.stats.objects, r.stats.instances, r.stats.draw_calls, r.stats.prepass_draw_calls,
                        r.stats.shadow_draw_calls, r.stats.programs, r.stats.lights, r.stats.colour_vertices,
                        r.stats.prepass_vertices, r.stats.shadow_vertices, shadow_vertices_sum / long(times.size()), cache_redraws,
                        percentile(cpu, 0.5), percentile(app, 0.5));
            if (time_passes)
                for (int p = 0; p < eng::RenderStats::PASS_COUNT; ++p)
                    std::printf(" %s_ms=%.1f", eng::RenderStats::PASS_NAMES[p], percentile(pass_ms[p], 0.5));
            std::printf("\n");
        }
        if ((int)times.size() >= opt.frames) {
            if (const char* shot = std::getenv("FRAME_BENCH_SHOT"))
                if (auto img = r.capture_frame(); !img || !img->save_png(shot)) std::fprintf(stderr, "frame_bench: cannot save %s\n", shot);
            r.pass_timing = false;
            tree.quit(0);
        }
    };
    int code = boot.app.run();
    if ((int)times.size() < opt.frames) {
        std::fprintf(stderr, "frame_bench: the world did not start (exit code %d)\n", code);
        return code ? code : 1;
    }
    std::string tier = Settings::instance() ? Settings::instance()->graphics() : "?";

    // The reference scene in the same context, without the 2D layers or the A/B switch.
    r.draw_2d = nullptr;
    r.extra_defines.clear();
    r.light_grid = true;
    tree.set_current_scene(reference_scene());
    std::vector<double> ref;
    for (int i = 0; i < 40; ++i) {
        auto t0 = Clock::now();
        r.render(tree, opt.w, opt.h);
        glFinish();
        if (i >= 5) ref.push_back(ms_since(t0));
    }
    tree.set_current_scene(nullptr);

    if (!ab.empty())
        std::printf("AB switch=%s p50_ms=%.2f p50_with_ms=%.2f\n", ab.c_str(), percentile(times, 0.5), percentile(times_with, 0.5));
    std::printf("FRAME map=%s size=%dx%d tier=%s draws=%d shadow_draws=%d p50_ms=%.1f p95_ms=%.1f ref_ms=%.1f build_ms=%.0f first_frame_ms=%.0f\n",
                opt.map.c_str(), opt.w, opt.h, tier.c_str(), last_draws, last_shadow, percentile(times, 0.5),
                percentile(times, 0.95), percentile(ref, 0.5), build_ms, first_frame_ms);
    std::error_code ec;
    std::filesystem::remove_all(home, ec);
    return 0;
}
