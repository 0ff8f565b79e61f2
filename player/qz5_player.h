// The hero's controller. Until the body and its move set are built, the hero is a point
// that can be placed, with the fields and signals the world controller wires.
#pragma once

#include "engine/scene/node3d.h"

#include <string>

class QZ5Player : public eng::Node3D {
public:
    QZ5Player() : eng::Node3D("QZ5") {}

    eng::Vec3 spawn{0.0f, 2.0f, 0.0f};
    double kill_y = -60.0;
    float facing = 0.0f;
    float fwd = 0.0f, vy = 0.0f;
    bool input_locked = false;

    std::string state_name() const { return _state; }
    bool is_grounded_state() const { return true; }
    float speed() const { return 0.0f; }
    void teleport(const eng::Vec3& pos, float yaw) {
        set_global_position(pos);
        facing = yaw;
        teleported.emit();
    }

    eng::Signal<> teleported, fell_out, landed;
    eng::Signal<eng::Vec3, float> bass_drop;
    eng::Signal<std::string, eng::Vec3, float> strike;

    std::string _state = "idle";
};
