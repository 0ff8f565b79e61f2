// The arena boss a map's "boss" marker places. For now a still figure that reads its marker's
// keys and carries the fields and signals the rules wire to; the fight comes with the boss.
#pragma once

#include "engine/scene/node3d.h"
#include "engine/scene/signal.h"
#include "greybox/map_data.h"

#include <string>
#include <vector>

class QZ5Player;

class Boss : public eng::Node3D {
public:
    Boss();
    const char* get_class() const override { return "Boss"; }

    // From a boss marker: `boss` ("middleman") as kind, `level` 1, `hp` (3 for the
    // middleman, else 4), `radius` 18, the marker's point, `spots` [x, z] at its height.
    static Boss* make(const MapEntry& marker);

    std::string kind = "middleman";
    int level = 1;
    MapEntry marker;
    eng::WeakRef<QZ5Player> player;
    int hp = 3;
    int max_hp = 3;
    std::vector<eng::Vec3> spots;
    double radius = 18.0;
    bool active = false;
    bool alive = true;
    std::string phase;
    double ground_y = 0.0;

    eng::Signal<eng::Vec3, std::string> hurt_player;
    eng::Signal<eng::Vec3> strike_at;
    eng::Signal<Boss*> started;
    eng::Signal<Boss*, int> took_hit;
    eng::Signal<Boss*> defeated;

    // Its y + 2.8 m for the middleman, + 4.4 m for the others.
    double top_y() const;
};
