// The bridge between the hero's controller and the procedural animator: it loads the rigged
// hero under "Visual64" (scaled to world size, turned with the facing) > "Model" (a half turn,
// the model faces +z), makes the animator, and every physics tick mirrors the controller into
// animation units and animation state names. It relays the controller's landing, Bass Drop,
// strike and teleport signals as the animator's impulses.
#pragma once

#include "engine/physics/collision_object3d.h"
#include "engine/scene/node3d.h"
#include "engine/scene/signal.h"

#include <cmath>
#include <filesystem>
#include <string>

class Anim64;
class QZ5Player;
namespace eng {
class Skeleton3D;
}

class Anim64Player : public eng::Node3D {
public:
    static constexpr const char* RIG = "assets/models/qz5_rig/qz5_rigged.glb";
    // When set, the rig is read from this file instead (tests and tools).
    static inline std::filesystem::path rig_override;

    struct Profile {
        double gravity = 28.125;
        double long_jump_gravity = 14.06;
        double jump_kick_time = 0.4;
        double kick_time = 0.867;
        double punch_time = 0.467;
        double slam_spin_time = 0.5;
        double slide_getup_time = 0.3;
    };

    Anim64Player();
    ~Anim64Player() override;
    const char* get_class() const override { return "Anim64Player"; }

    // True when the rig file exists and "--standin" is not among the user arguments.
    static bool available();
    // Headwear id for an outfit id ("top_hat" for any id not listed).
    static std::string hat_for(const std::string& outfit_id);
    // The animation state name of a controller state (and air kind, in the air).
    static std::string anim_state_for(int state, const std::string& air_kind, bool on_floor);
    static eng::Vec3 dir_from_yaw(double yaw) { return {(float)-std::sin(yaw), 0.0f, (float)-std::cos(yaw)}; }

    // Builds the branch, the animator and the relays; false (having freed the rig) when the
    // rig has no skeleton or cannot be read.
    bool setup(QZ5Player* player);
    void set_hat(const std::string& outfit_id);
    eng::RID get_rid() const;
    void on_footstep(int /*foot*/) {}
    void on_anim_event(const std::string& /*name*/) {}

    // ---- mirrored fields (animation units)
    std::string state = "idle";
    int combo_step = 0;
    double vy = 0.0;
    eng::Vec3 velocity{0.0f};
    double facing_yaw = 0.0;
    bool grounded = true;
    bool braking = false;
    double mantle_time = -1.0;
    double _climb_time = 0.42;
    double pole_climb_travel = 0.0;
    double hurt_land_duration = 0.8;
    double hurt_blink = 0.0;

    QZ5Player* qz5 = nullptr;
    Anim64* animator = nullptr;
    eng::Node3D* visual = nullptr;  // "Visual64"
    eng::Node3D* model = nullptr;   // "Model"
    eng::Skeleton3D* skeleton = nullptr;
    Profile p;

    // ---- signals for the animator
    eng::Signal<double> landed;
    eng::Signal<std::string> jumped;
    eng::Signal<eng::Vec3> ground_pounded;
    eng::Signal<std::string> attacked;
    eng::Signal<> teleported;

    void _sync();
    void _physics_process(double dt) override;

    int _prev_state = -1;
    std::string _prev_air;
    double _prev_pole_h = 0.0;
};
