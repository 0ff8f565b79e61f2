// The offscreen window and renderer a drawing benchmark runs in (SDL_VIDEODRIVER=offscreen).
#pragma once

#include "engine/app/app.h"
#include "engine/render/renderer.h"

#include <benchmark/benchmark.h>

#include <optional>

struct BenchDisplay {
    char name[10] = "qz5_bench";
    char* argv[1] = {name};
    eng::App app{1, argv};
    std::optional<eng::Renderer> renderer;

    // False, with the benchmark skipped, when there is no GL context or renderer.
    bool start(benchmark::State& state) {
        if (!app.init() || !app.has_gl()) {
            state.SkipWithError("no GL context (SDL_VIDEODRIVER=offscreen)");
            return false;
        }
        renderer.emplace();
        if (!renderer->init()) {
            state.SkipWithError("renderer did not start");
            return false;
        }
        return true;
    }
};
