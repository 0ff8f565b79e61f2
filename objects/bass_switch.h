// The Bass Drop floor switch a map's "switch" marker places. For now a low solid disc that
// knows its marker and whether it was pressed; pressing comes with the hit protocol.
#pragma once

#include "engine/physics/static_body3d.h"
#include "engine/scene/signal.h"
#include "greybox/map_data.h"

class BassSwitch : public eng::StaticBody3D {
public:
    BassSwitch();
    const char* get_class() const override { return "BassSwitch"; }

    // Named "Switch_" and the id, at the marker's point.
    static BassSwitch* make(const MapEntry& marker);

    MapEntry marker;
    bool is_pressed = false;

    eng::Signal<BassSwitch*> pressed;
};
