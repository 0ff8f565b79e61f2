// The controller's side of the bridge to the procedural animator: it builds the animator's
// branch on the hero (anim/anim64_bridge.h), and every physics tick mirrors the controller
// into animation units and animation state names. It relays the controller's landing, Bass
// Drop, strike and teleport signals as the animator's impulses.
#pragma once

#include "anim/anim64_bridge.h"

#include <string>

class QZ5Player;

class Anim64Player : public Anim64Bridge {
public:
    Anim64Player();
    const char* get_class() const override { return "Anim64Player"; }

    // The animation state name of a controller state (and air kind, in the air).
    static std::string anim_state_for(int state, const std::string& air_kind, bool on_floor);

    // Builds the branch, the animator and the relays; false (having freed the rig) when the
    // rig has no skeleton or cannot be read.
    bool setup(QZ5Player* player);
    eng::RID get_rid() const override;
    bool has_body() const override { return qz5 != nullptr; }
    eng::Vec3 body_position() const override;

    QZ5Player* qz5 = nullptr;

    void _sync() override;

    int _prev_state = -1;
    std::string _prev_air;
    double _prev_pole_h = 0.0;
};
