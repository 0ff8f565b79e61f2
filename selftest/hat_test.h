// `--hattest`: the durag's speed and the headphones' beams, on a world with the markers L1 to
// L4, T4 and T1. Writes the worn outfit (left on "cans"); ends with 0 whatever it finds.
#pragma once

#include "engine/task/task.h"

class GreyboxMain;

class HatTest {
public:
    static constexpr const char* TAG = "HAT";
    // Where the headphones are tried: 6 m along +x from each of these markers.
    static constexpr const char* SPOTS[] = {"L1", "L2", "L3", "L4", "T4", "T1"};

    static eng::Task run(GreyboxMain& main);
};
