// `--placecheck`: every marker of the map (after the lifecycle filter) must stand on ground:
// nothing solid around its middle and a floor close below. Prints one line per problem and
// ends with 1 when there was any.
#pragma once

#include "engine/scene/math.h"
#include "engine/task/task.h"

#include <string>

class GreyboxMain;

class PlaceCheck {
public:
    static constexpr const char* TAG = "PLACE";
    static constexpr float PROBE_UP = 0.6f;     // where "inside something solid" is asked
    static constexpr float RAY_FROM = 0.5f;     // the ground ray starts this far up...
    static constexpr float RAY_TO = 3.0f;       // ...and ends this far down
    static constexpr double MAX_GAP = 1.6;      // a larger drop to the ground is floating
    static constexpr double NO_GROUND = 99.0;   // the gap when nothing is under it

    // The problem text of one marker ("" when it stands fine): "inside something solid",
    // " no ground under it (%.1f m)", or both.
    static std::string detail(bool inside, double gap);
    static eng::Task run(GreyboxMain& main);
};
