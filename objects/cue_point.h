// The checkpoint post a map's "cue" marker places: a trigger column that reports an unlit
// post touched by either hero, a lamp and sky beam that the rules switch lit or unlit, and
// the respawn point in front of it.
#pragma once

#include "engine/physics/area3d.h"
#include "engine/scene/signal.h"
#include "greybox/map_data.h"

#include <memory>

namespace eng {
class MeshInstance3D;
class OmniLight3D;
class StandardMaterial3D;
}  // namespace eng

class CuePoint : public eng::Area3D {
public:
    static constexpr const char* LIT_COL = "ffc21a";
    static constexpr const char* UNLIT_COL = "3ee6d2";
    static constexpr const char* METAL_COL = "2a2733";
    static constexpr float HEAD_Y = 2.6f;

    CuePoint();
    const char* get_class() const override { return "CuePoint"; }

    // Named "Cue_" and the id, at the marker's point, `facing` from its degrees.
    static std::unique_ptr<CuePoint> make(const MapEntry& marker);

    MapEntry marker;
    double facing = 0.0;  // yaw, radians
    bool lit = false;

    eng::Signal<CuePoint*> touched;

    void set_lit(bool on);
    // 1.6 m in front of the post along its facing, 0.2 m up.
    eng::Vec3 respawn_point() const;

    // The lamp head turns and the ground ring breathes on this clock.
    double _t = 0.0;
    eng::Node3D* _head = nullptr;
    eng::MeshInstance3D* _lamp = nullptr;
    eng::MeshInstance3D* _beam = nullptr;
    eng::MeshInstance3D* _ring = nullptr;
    eng::OmniLight3D* _light = nullptr;
    std::shared_ptr<eng::StandardMaterial3D> _lamp_mat, _beam_mat, _ring_mat;

    void _ready() override;
    void _process(double dt) override;

private:
    void _build();
    void _paint();
    bool _built = false;
};
