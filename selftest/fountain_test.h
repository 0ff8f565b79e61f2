// `--fountaintest`: the hub's golden mic stand leads up to the Master Tape "HUB-5", and the
// lookout pole below the plaza's edge leads back up onto the plaza. Both climbs are played
// with held actions as a player would; ends with 0 whatever it finds.
#pragma once

#include "engine/scene/math.h"
#include "engine/task/task.h"

#include <string>

class GreyboxMain;

class FountainTest {
public:
    static constexpr const char* TAG = "FOUNTAIN";

    // The whole test; started by the dispatch, it prints its lines and quits.
    static eng::Task run(GreyboxMain& main);
    // One climb from a start point facing yaw: run at the pole, jump for it, climb off the
    // top and land. `on_pole` tells whether the hero caught the pole.
    static eng::Task climb(GreyboxMain& main, eng::Vec3 start, double yaw, bool& on_pole);
};
