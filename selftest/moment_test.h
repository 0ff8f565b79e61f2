// `--momenttest=<dir>` on the hub: the tape moment, the world-open moment on the bubble B4 and
// the loading screen, each caught once ("<dir>/tape.png", "world_open.png", "loading.png").
// Ends with 0.
#pragma once

#include "engine/task/task.h"

class GreyboxMain;

class MomentTest {
public:
    static constexpr const char* TAG = "MOMENTTEST";
    static eng::Task run(GreyboxMain& main);
};
