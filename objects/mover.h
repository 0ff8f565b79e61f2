// A platform of one of the five moving kinds. For now a kinematic box of the block's size in
// its kind's colour that stays where it was built; the motion comes with the platforms' clock.
#pragma once

#include "engine/physics/animatable_body3d.h"
#include "greybox/map_data.h"

#include <string>

namespace eng {
class BoxShape3D;
class MeshInstance3D;
class StandardMaterial3D;
}  // namespace eng

class QZ5Player;

class Mover : public eng::AnimatableBody3D {
public:
    Mover();
    const char* get_class() const override { return "Mover"; }

    // The box colour of each kind; any other kind is white.
    static eng::Color color_of(const std::string& kind);

    // A platform from a block of a moving kind: box (rect width, h 0.5, rect depth) centred at
    // (rect centre x, y + h / 2, rect centre z), turned by `yaw` degrees; named after `name`
    // ("Mover"); metadata "block"; group "freezable" with `freeze`, "crumble" for that kind.
    static Mover* make(const MapEntry& block);

    std::string kind = "moving";
    eng::Vec3 size{4.0f, 0.5f, 4.0f};
    eng::Vec3 to{0.0f};
    double speed = 3.0;
    double deg = 30.0;
    double phase = 0.0;
    eng::WeakRef<QZ5Player> player;
    bool frozen = false;
    MapEntry block;

    eng::Vec3 _home{0.0f};
    double _t = 0.0;
    std::string _phase = "idle";
    double _phase_t = 0.0;
    eng::MeshInstance3D* _mesh = nullptr;
    std::shared_ptr<eng::StandardMaterial3D> _mat;
    std::shared_ptr<eng::BoxShape3D> _shape;

    void _ready() override;
};
