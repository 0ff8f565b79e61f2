// A timed ring run a map's "trial" marker places. For now the start point with its limit and
// run state; the pad, the rings and the clock come with the trials themselves.
#pragma once

#include "engine/scene/node3d.h"
#include "engine/scene/signal.h"
#include "greybox/map_data.h"

#include <string>

class QZ5Player;

class RingTrial : public eng::Node3D {
public:
    RingTrial();
    const char* get_class() const override { return "RingTrial"; }

    // Named "Trial_" and the id, at the marker's point, `limit` = `time` (30).
    static RingTrial* make(const MapEntry& marker);

    MapEntry marker;
    double limit = 30.0;
    eng::WeakRef<QZ5Player> player;
    bool running = false;
    double time_left = 0.0;
    double elapsed = 0.0;

    eng::Signal<RingTrial*> started;
    eng::Signal<RingTrial*, double> finished;
    eng::Signal<RingTrial*> failed;

    // The best-time key: the marker's `key`, else its id and "-trial".
    std::string key() const;
};
