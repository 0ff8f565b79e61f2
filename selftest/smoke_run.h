// `--smoke`: after 90 physics ticks, one line on what the world holds; with `--orphans` one
// line per mesh node left outside the scene tree. Ends with 0.
#pragma once

#include "engine/task/task.h"

class GreyboxMain;

class SmokeRun {
public:
    static constexpr const char* TAG = "SMOKE";
    static eng::Task run(GreyboxMain& main);
};
