// `--worldchange-test` on World 1: winning "W1-1" rebuilds the world in place, the rail yard
// fence is gone, the guard stands inside and the CDs taken before stay counted.
// `--mirrortest` on World 1: the mirror puddle "W1" shows its steps and Journal Entry "E5"
// only in rain. Both end with 0.
#pragma once

#include "engine/task/task.h"

class GreyboxMain;

class WorldChangeTest {
public:
    static constexpr const char* TAG = "WORLDCHANGE";
    static constexpr const char* MIRROR_TAG = "MIRRORTEST";
    static eng::Task run(GreyboxMain& main);
    static eng::Task mirror(GreyboxMain& main);
    // The controller's own children (not deeper) whose names begin "Rail yard".
    static int fence_count(const GreyboxMain& main);
};
