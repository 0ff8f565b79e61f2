// A kinematic platform, moved by setting its transform. With sync_to_physics on (the default)
// its change of place between two moves of a character standing on it carries that character
// (turning included); off, each new place is a jump that carries no one.
#pragma once

#include "engine/physics/static_body3d.h"

namespace eng {

class AnimatableBody3D : public StaticBody3D {
public:
    AnimatableBody3D() = default;
    explicit AnimatableBody3D(std::string name) { set_name(name); }
    const char* get_class() const override { return "AnimatableBody3D"; }

    void set_sync_to_physics(bool on) { sync_to_physics = on; }
    bool is_sync_to_physics_enabled() const { return sync_to_physics; }

    bool sync_to_physics = true;
};

}  // namespace eng
