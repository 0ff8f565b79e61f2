// A solid body that stays where it is put: the grey-box world, poles, border walls.
#pragma once

#include "engine/physics/physics_body3d.h"

namespace eng {

class StaticBody3D : public PhysicsBody3D {
public:
    StaticBody3D() = default;
    explicit StaticBody3D(std::string name) { set_name(name); }
    const char* get_class() const override { return "StaticBody3D"; }
};

}  // namespace eng
