// Builds a map's grey box under the world controller: areas, blocks and walls, then the
// markers with their pickups and touch areas, filling typed lists that the rules wire to.
#pragma once

#include "engine/scene/node3d.h"
#include "greybox/map_data.h"

#include <map>
#include <string>
#include <vector>

class GreyboxBuilder {
public:
    explicit GreyboxBuilder(eng::Node3D* root) : root(root) {}

    eng::Node3D* root;
    std::string ghost_style;
    int boxes = 0;
    eng::WeakRef<eng::Node3D> player_ref;

    // What the world controller and the rules wire themselves to.
    std::vector<eng::WeakRef<eng::Node>> ghosts, calms, spinners, touch_areas, crates, movers, cues, switches, digs,
        trials, spirits, bosses;

    void build(const Map& data);
    void build_markers(const Map& data);
    void set_ghosts(bool on, double fade = 0.0);
    void set_beat(int on_phase);
    void set_calm(bool on);
};
