// `--victorytest[=<dir>]`: brings the arena boss to its last hit so the victory scene plays.
#pragma once

#include "engine/task/task.h"

class GreyboxMain;

class VictoryTest {
public:
    static constexpr const char* TAG = "VICTORY";
    static eng::Task run(GreyboxMain& main);
};
