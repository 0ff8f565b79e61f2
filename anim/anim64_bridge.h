// The animator's side of the bridge to a controller: it loads the rigged hero under "Visual64"
// (scaled to world size, turned with the facing) > "Model" (a half turn, the model faces +z)
// and makes the animator. The controller's side (player/anim64_player.h) mirrors the
// controller into the fields below in animation units and relays its signals as the
// animator's impulses; the animator reads only this.
#pragma once

#include "engine/physics/collision_object3d.h"
#include "engine/scene/node3d.h"
#include "engine/scene/signal.h"

#include <cmath>
#include <filesystem>
#include <string>

class Anim64;
namespace eng {
class Skeleton3D;
}

class Anim64Bridge : public eng::Node3D {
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

    Anim64Bridge();
    ~Anim64Bridge() override;
    const char* get_class() const override { return "Anim64Bridge"; }

    // True when the rig file exists and "--standin" is not among the user arguments.
    static bool available();
    // Headwear id for an outfit id ("top_hat" for any id not listed).
    static std::string hat_for(const std::string& outfit_id);
    static eng::Vec3 dir_from_yaw(double yaw) { return {(float)-std::sin(yaw), 0.0f, (float)-std::cos(yaw)}; }

    // Builds the branch at `scale` world metres per animation unit and the animator; false
    // (having freed the rig) when the rig has no skeleton or cannot be read.
    bool build(double scale);
    void set_hat(const std::string& outfit_id);
    // The body the animator's rays pass through, and where it stands; none without one.
    virtual eng::RID get_rid() const { return 0; }
    virtual bool has_body() const { return false; }
    virtual eng::Vec3 body_position() const { return get_global_position(); }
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

    // Mirrors the controller into the fields; the controller's side does it.
    virtual void _sync() {}
    void _physics_process(double dt) override;
};
