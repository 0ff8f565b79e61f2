// Base of the solid bodies (static, animatable, character), as opposed to trigger areas.
#pragma once

#include "engine/physics/collision_object3d.h"

namespace eng {

class PhysicsBody3D : public CollisionObject3D {
public:
    const char* get_class() const override { return "PhysicsBody3D"; }

protected:
    PhysicsBody3D() : CollisionObject3D(false) {}
};

}  // namespace eng
