// `--kicktest`: the wall-kick bot alone, up every shaft the map marks with `kick`.
#pragma once

#include "engine/task/task.h"

class GreyboxMain;

class KickTest {
public:
    static constexpr const char* TAG = "KICKTEST";
    static eng::Task run(GreyboxMain& main);
};
