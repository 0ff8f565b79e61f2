// The checkpoint post a map's "cue" marker places. For now a trigger column that reports an
// unlit post touched by either hero and knows its respawn point; the look comes later.
#pragma once

#include "engine/physics/area3d.h"
#include "engine/scene/signal.h"
#include "greybox/map_data.h"

class CuePoint : public eng::Area3D {
public:
    CuePoint();
    const char* get_class() const override { return "CuePoint"; }

    // Named "Cue_" and the id, at the marker's point, `facing` from its degrees.
    static CuePoint* make(const MapEntry& marker);

    MapEntry marker;
    double facing = 0.0;  // yaw, radians
    bool lit = false;

    eng::Signal<CuePoint*> touched;

    void set_lit(bool on) { lit = on; }
    // 1.6 m in front of the post along its facing, 0.2 m up.
    eng::Vec3 respawn_point() const;

    void _ready() override;
};
