// The buried stash a map's "dig" marker places: a faint patch of earth that Crate Dig sniffs
// out (showing a golden X) and that a Bass Drop close enough then digs up, once.
#pragma once

#include "engine/scene/node3d.h"
#include "engine/scene/signal.h"
#include "objects/hit_protocol.h"
#include "greybox/map_data.h"

#include <memory>

namespace eng {
class StandardMaterial3D;
}

class DigSpot : public eng::Node3D, public Slammable {
public:
    static constexpr double FIND_RADIUS = 3.0;
    // A landing this much farther than the slam radius still digs it.
    static constexpr double REACH = 1.3;

    DigSpot();
    const char* get_class() const override { return "DigSpot"; }

    // Named "Dig_" and the id, at the marker's point.
    static std::unique_ptr<DigSpot> make(const MapEntry& marker);

    MapEntry marker;
    bool found = false;
    bool done = false;

    eng::Signal<DigSpot*> dug;

    // Crate Dig's nose at `from`: finds the spot within FIND_RADIUS.
    void sniff(eng::Vec3 from);
    bool on_slam(const eng::Vec3& pos, double radius) override;
    eng::Vec3 target_point() const { return get_global_position() + eng::Vec3(0.0f, 0.5f, 0.0f); }

    std::shared_ptr<eng::StandardMaterial3D> _patch_mat;
    eng::Node3D* _x = nullptr;

    void _ready() override;

private:
    void _build();
    void _paint();
    bool _built = false;
};
