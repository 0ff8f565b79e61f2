// The breakable record crate a map's "crate" block places. For now a plain solid box of the
// block's size that knows its CD count; breaking it comes with the hit protocol.
#pragma once

#include "engine/physics/static_body3d.h"
#include "engine/scene/signal.h"
#include "greybox/map_data.h"

namespace eng {
class MeshInstance3D;
}

class RecordCrate : public eng::StaticBody3D {
public:
    static constexpr const char* COLOR = "9c6328";

    RecordCrate();
    const char* get_class() const override { return "RecordCrate"; }

    // A crate from a "crate" block: size (rect width, h 1.1, rect depth), `drops` 3, named
    // after the block's `name` ("Crate"), its centre at the rect's centre, y + h / 2 up.
    static RecordCrate* make(const MapEntry& block);

    eng::Vec3 size{1.4f, 1.1f, 1.4f};
    int drops = 3;
    MapEntry block;  // the entry it was made from (shared with the map)

    eng::Signal<eng::Vec3, int> burst;

    eng::MeshInstance3D* _mesh = nullptr;
    bool _done = false;
};
