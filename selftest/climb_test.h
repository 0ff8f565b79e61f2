// `--climbtest` (`--wind`): the climb bot plays every climb route of the map, hop by hop, with
// damage, hot roofs and (unless --wind) the wind off, and reports each hop that fell short.
#pragma once

#include "engine/task/task.h"

class GreyboxMain;

class ClimbTest {
public:
    static constexpr const char* TAG = "CLIMB";
    static eng::Task run(GreyboxMain& main);
};
