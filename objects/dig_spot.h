// The buried stash a map's "dig" marker places. For now a marked point that knows whether it
// was found and dug; sniffing and digging come with Crate Dig and the hit protocol.
#pragma once

#include "engine/scene/node3d.h"
#include "engine/scene/signal.h"
#include "greybox/map_data.h"

class DigSpot : public eng::Node3D {
public:
    static constexpr double FIND_RADIUS = 3.0;

    DigSpot();
    const char* get_class() const override { return "DigSpot"; }

    // Named "Dig_" and the id, at the marker's point.
    static DigSpot* make(const MapEntry& marker);

    MapEntry marker;
    bool found = false;
    bool done = false;

    eng::Signal<DigSpot*> dug;

    eng::Vec3 target_point() const { return get_global_position() + eng::Vec3(0.0f, 0.5f, 0.0f); }
};
