// The hero's face lives in his eyelids: random blinks (now and then a double one), a blink
// when the view turns fast, and the openness and lid tilt the poses ask for, eased into a lid
// closure shown by lid bones or, on the older rig, by the shader lids of RigFix64.
#include "anim/anim64.h"

#include "anim/rig_fix64.h"

#include <algorithm>
#include <cmath>

void Anim64::_apply_face(float dt) {
    _blink_timer -= dt;
    _turn_blink_cd = std::max(_turn_blink_cd - dt, 0.0);
    float turn_rate = std::fabs(_yaw_rate) + std::fabs(_cam_turn - _prev_cam_turn) / dt;
    _prev_cam_turn = _cam_turn;
    if (hero_v2 && turn_rate > 4.5f && _turn_blink_cd <= 0 && _blink <= 0 && _blink_timer > 0.5) {
        _blink = 0.07;
        _turn_blink_cd = 1.2;
        _blink_timer = std::max(_blink_timer, 1.5);
    }
    if (_blink_timer <= 0) {
        _blink_timer = rng.randf_range(2.5, 5.0);
        _blink = 0.07;
        if (rng.randf() < 0.2) _blink_timer = 0.32;  // a second blink follows
    }
    _blink = std::max(_blink - dt, 0.0);
    bool blinking = _blink > 0;
    float goal = blinking ? 0.0f : _eye_open;
    _eye_cur += (goal - _eye_cur) * (1 - std::exp(-(blinking ? 75.0f : 34.0f) * dt));
    _lid_tilt_cur += (_lid_tilt - _lid_tilt_cur) * (1 - std::exp(-12 * dt));
    float c = std::clamp(1 - _eye_cur, 0.0f, 1.0f);
    if (hero_v2) {
        _lid_shown = std::max(c, 0.3f * _lid_tilt_cur);
        if (!skeleton) return;
        eng::Quat shut = glm::angleAxis(LID_CLOSED_DEG * DEG * _lid_shown, eng::Vec3(1, 0, 0));
        for (int i = 0; i < 2; ++i)
            if (_lid_bones[i] >= 0) skeleton->set_bone_pose_rotation(_lid_bones[i], _lid_rest[i] * shut);
        return;
    }
    _lid_shown = std::max(c, 0.25f * _lid_tilt_cur);
    for (auto& m : _lid_mats) {
        m->set_shader_parameter("close_amount", _lid_shown);
        m->set_shader_parameter("tilt", 0.6f * _lid_tilt_cur);
    }
    for (eng::Node3D* lid : _lid_nodes)
        if (lid) lid->set_visible(_lid_shown > 0.02f);
}
