// The breakable record crate a map's "crate" block places: a solid box that any strike or
// Bass Drop the dispatch offers breaks once, reporting its CDs and scattering planks.
#pragma once

#include "engine/physics/static_body3d.h"
#include "engine/scene/signal.h"
#include "objects/hit_protocol.h"
#include "greybox/map_data.h"

#include <string>

namespace eng {
class MeshInstance3D;
}

class RecordCrate : public eng::StaticBody3D, public SlideHittable, public Slammable {
public:
    // The flying planks' colour; the box is the painted wood, else BOX_COLOR.
    static constexpr const char* COLOR = "9c6328";
    static constexpr const char* BOX_COLOR = "b9772f";
    static constexpr int PLANKS = 8;

    RecordCrate();
    const char* get_class() const override { return "RecordCrate"; }

    // A crate from a "crate" block: size (rect width, h 1.1, rect depth), `drops` 3, named
    // after the block's `name` ("Crate"), its centre at the rect's centre, y + h / 2 up.
    static std::unique_ptr<RecordCrate> make(const MapEntry& block);

    eng::Vec3 size{1.4f, 1.1f, 1.4f};
    int drops = 3;
    MapEntry block;  // the entry it was made from (shared with the map)

    eng::Signal<eng::Vec3, int> burst;

    // Every hit breaks it; the answer stays true after it broke.
    bool on_hit(const eng::Vec3& center, double radius, const std::string& kind) override;
    bool on_slam(const eng::Vec3& pos, double radius) override;

    eng::MeshInstance3D* _mesh = nullptr;
    bool _done = false;

    void _ready() override;

private:
    void _build();
    void _break();
    void _planks();
    bool _built = false;
};
