// What the world's own screens (the HUD, the floating track names) ask of the world session
// beyond what the objects do: its missions and its counters. The session sits above the ui
// folder and answers.
#pragma once

#include "greybox/map_data.h"
#include "objects/object_world.h"

#include <string>

class ScreenWorld : public ObjectWorld {
public:
    // The mission a tape marker opens; null when it opens none.
    virtual MapEntry mission_of(const std::string& marker_id) const = 0;
    // The id of the tape a tape marker gives (its mission's id when it has one).
    virtual std::string mission_id(const std::string& marker_id) const = 0;
    // What has been collected in this load and what there is, by kind ("tape", "entry", "drop").
    virtual const eng::Json& world_counts() const = 0;
    virtual const eng::Json& world_totals() const = 0;
};
