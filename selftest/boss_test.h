// `--bosstest`: fights every boss of the map with a plain bot (stand in the arena, wait for the
// boss to tire, step in and punch) and checks that each one falls and sets its flag.
#pragma once

#include "engine/task/task.h"

class GreyboxMain;

class BossTest {
public:
    static constexpr const char* TAG = "BOSS";
    // Passes of the fight loop before a boss that never tires counts as not beaten (150 s).
    static constexpr int MAX_PASSES = 9000;
    static eng::Task run(GreyboxMain& main);
};
