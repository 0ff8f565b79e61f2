// The hero's third-person orbit camera: a pivot that floats after the hero at chest height,
// turned by yaw and pitch from the mouse or the camera stick, with a spring arm that pulls the
// camera in front of scenery. It recentres on a button, drifts behind a running hero on its own
// and hands its yaw to the hero every tick so the move stick is camera-relative.
#pragma once

#include "engine/physics/collision_object3d.h"
#include "engine/scene/node.h"
#include "engine/scene/node3d.h"
#include "player/qz5_tuning.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace eng {
class Camera3D;
class Input;
struct InputEvent;
}  // namespace eng

class QZ5Player;

// The arm between the pivot and the camera: a sphere swept backward along its own +z. The
// camera (its child) sits at the first obstacle less a margin, or at the full length.
class QZ5SpringArm : public eng::Node3D {
public:
    static constexpr float RADIUS = 0.25f;
    static constexpr float MARGIN = 0.3f;

    QZ5SpringArm() : eng::Node3D("SpringArm") {}
    const char* get_class() const override { return "QZ5SpringArm"; }

    float spring_length = 6.192f;
    float radius = RADIUS;
    float margin = MARGIN;
    // Solid world geometry only: touch areas and the border walls never push the camera.
    uint32_t collision_mask = 1;
    std::vector<eng::RID> excluded;

    // The free length of the last update.
    float _length = 6.192f;

    // Sweeps from where the arm stands now and moves its children to the free length. Out of
    // any physics world the arm is simply at full length.
    void update();
    // The length a sweep that travels `fraction` of the arm gives.
    float length_for(float fraction) const;
};

class QZ5Camera : public eng::Node3D {
public:
    // Mouse turn per pixel at sensitivity 1.
    static constexpr double MOUSE_YAW = 0.0032;
    static constexpr double MOUSE_PITCH = 0.0028;
    // Smoothing rates: recentre, and the pivot chasing the hero.
    static constexpr double CENTER_RATE = 12.0;
    static constexpr double FOLLOW_POS_RATE = 14.0;
    static constexpr double CENTER_DONE = 0.01;  // rad
    static constexpr double STICK_MIN = 0.05;
    static constexpr float FAR = 1000.0f;

    QZ5Camera();
    ~QZ5Camera() override;
    const char* get_class() const override { return "QZ5Camera"; }

    // ---- fields
    // The hero followed; with none the camera does nothing. Cleared from outside when a
    // second player leaves; a freed hero reads as none.
    eng::WeakRef<QZ5Player> player;
    std::shared_ptr<QZ5Tuning> t;
    double yaw = 0.0;    // not wrapped; 0 looks along -z
    double pitch = 0.0;  // negative looks down from above
    eng::Camera3D* cam = nullptr;
    bool locked = false;
    std::string act;  // "p2_" for Player 2, whose camera also ignores the mouse
    QZ5SpringArm* _arm = nullptr;
    double _idle = 99.0;  // seconds since the last camera input
    bool _centering = false;
    // Null: the game's input.
    eng::Input* _input = nullptr;

    // ---- operations
    void setup(QZ5Player* p);
    void snap();

    // The pivot's goal: the hero's feet raised to chest height.
    eng::Vec3 _pivot_goal() const;
    void _apply_orientation();

    // ---- engine callbacks
    void _physics_process(double dt) override;
    void _unhandled_input(const eng::InputEvent& ev) override;

private:
    eng::Input& _in() const;
    double _rad(double deg) const;
};
