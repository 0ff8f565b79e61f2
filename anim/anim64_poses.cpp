// Neutral poses of every animation state: each state stands, walks, hangs or flies in a
// plain, readable pose built from the animator's blocks, so no state freezes or breaks the
// rig. Distances scale with the leg measure `ls`.
#include "anim/anim64.h"

#include "anim/anim64_player.h"

#include <algorithm>
#include <cmath>

using eng::Vec3;

namespace {
constexpr float TAU = 6.2831853f;
}

void Anim64::_pose_idle(float) {
    float br = std::sin((float)t * 2.2f);
    _stand_legs(-0.004f * ls * (1 + br));
    _arms(4, 6 + br, 4, 6 + br, 12, 12);
    _r(SPINE, 1.5f * br);
    _r(HEAD, -1.0f * br);
    _tail_wag_amp = 10;
}

void Anim64::_pose_walk(float dt, float hs, bool sniffing) {
    // Cadence grows with speed; stride length follows from it.
    float cadence = 1.2f + 0.55f * std::min(hs, 6.0f);
    gait += dt * cadence * 0.5f;
    float ph = frac_phase();
    float amt = std::clamp(hs / 2.5f, 0.0f, 1.0f);
    float stride = 0.075f * ls * amt;
    float lift = 0.045f * ls * amt;
    float bob = -0.012f * ls * amt * std::fabs(std::cos(ph * TAU));
    for (int side = 0; side < 2; ++side) {
        float p = ph * TAU + (side == 0 ? 0.0f : TAU / 2);
        float f = std::sin(p) * stride;
        float up = std::max(0.0f, std::cos(p)) * lift;
        _leg_ik(side, f, hip_h + bob - 0.004f * ls - up, 2);
    }
    _troot_pos.y = bob;
    float sw = 28 * amt * std::sin(ph * TAU);
    _arms(-sw, 8, sw, 8, 20 + 20 * amt, 20 + 20 * amt);
    _r(SPINE, -6 * amt, -6 * amt * std::sin(ph * TAU));
    _r(HIPS, 0, 7 * amt * std::sin(ph * TAU));
    _tbody_pitch = -8 * DEG * amt;
    if (sniffing) {
        _r(HEAD, -22);
        _arms(50, 10, 50, 10, 40, 40);
        _tbody_pitch = -18 * DEG;
    }
    _gait_lock_target = _gait_lock_on ? 1.0f : 0.0f;
}

float Anim64::frac_phase() const { return (float)(gait - std::floor(gait)); }

void Anim64::_pose_skid() {
    _stand_legs(-0.03f * ls, 0.05f, 0.01f, 6);
    _tbody_pitch = 14 * DEG;
    _arms(-20, 40, -20, 40, 30, 30);
    _ear_target = {0.6f, 0.2f};
}

void Anim64::_pose_crouch(float dt, float hs) {
    if (hs > 0.2f) gait += dt * 1.6f;
    float w = hs > 0.2f ? std::sin(frac_phase() * TAU) * 0.03f * ls : 0.0f;
    _stand_legs(-0.1f * ls, w, -w, 5);
    _troot_pos.y = -0.1f * ls;
    _r(SPINE, -14);
    _arms(25, 10, 25, 10, 40, 40);
}

void Anim64::_pose_crouch_slide() {
    _stand_legs(-0.11f * ls, 0.06f, -0.02f, 5);
    _troot_pos.y = -0.11f * ls;
    _tbody_pitch = 10 * DEG;
    _arms(-30, 30, -30, 30, 20, 20);
}

void Anim64::_pose_punch(int step) {
    const auto& p = bridge->p;
    if (step >= 3) {
        float u = (float)(_st / std::max(p.kick_time, 0.05));
        float k = _bell(u, 0.1f, 0.7f);
        _leg_ik(0, 0, hip_h - 0.01f * ls);
        _leg_raw(1, 85 * k, -10 * (1 - k));
        _tbody_pitch = 10 * DEG * k;
        _arms(-20, 30, -20, 30, 30, 30);
        return;
    }
    float u = (float)(_st / std::max(p.punch_time, 0.05));
    float k = _bell(u, 0.05f, 0.7f);
    _stand_legs(-0.02f * ls, step == 1 ? -0.03f : 0.03f, step == 1 ? 0.03f : -0.03f, 4);
    if (step == 1) _arms(20, 10, 20 + 70 * k, 5, 90, 90 * (1 - k));
    else _arms(20 + 70 * k, 5, 20, 10, 90 * (1 - k), 90);
    _r(SPINE, -4, (step == 1 ? 25.0f : -25.0f) * k);
}

void Anim64::_pose_slam_land() {
    _stand_legs(-0.09f * ls, 0.03f, -0.03f, 10);
    _troot_pos.y = -0.09f * ls;
    _arms(-10, 60, -10, 60, 20, 20);
    _r(SPINE, -18);
}

void Anim64::_pose_belly_slide(float) {
    _troot_pos = Vec3(0, -0.2f * ls, 0);
    _tbody_pitch = -80 * DEG;
    _leg_raw(0, -10, -20);
    _leg_raw(1, -10, -20);
    _arms(160, 15, 160, 15, 10, 10);
    _r(HEAD, 40);
}

void Anim64::_pose_getup() {
    float u = _seg((float)_st, 0, (float)bridge->p.slide_getup_time);
    _troot_pos.y = -0.12f * ls * (1 - u);
    _stand_legs(_troot_pos.y, 0.02f, -0.02f, 4);
    _tbody_pitch = -30 * DEG * (1 - u);
    _arms(30 * (1 - u), 20, 30 * (1 - u), 20, 30, 30);
}

void Anim64::_pose_lying() {
    _troot_pos = Vec3(0, -0.22f * ls, 0);
    _tbody_pitch = 80 * DEG;
    _leg_raw(0, 20, -30);
    _leg_raw(1, 10, -15);
    _arms(40, 60, 40, 60, 10, 10);
    _eye_open = 0.4f;
}

void Anim64::_pose_ledge_hang() {
    _troot_pos = Vec3(0, HANG_ROOT_Y, HANG_ROOT_Z);
    _arms(170, 10, 170, 10, 10, 10);
    _leg_raw(0, 10, -20);
    _leg_raw(1, 5, -10);
    _r(HEAD, -10);
}

void Anim64::_pose_ledge_climb() {
    float u = _seg((float)bridge->mantle_time, 0, (float)std::max(bridge->_climb_time, 0.05));
    _troot_pos = Vec3(0, HANG_ROOT_Y * (1 - u), HANG_ROOT_Z * (1 - u));
    _arms(170 - 140 * u, 15, 170 - 140 * u, 15, 20, 20);
    _leg_raw(0, 60 * _bell(u, 0, 1), -70 * _bell(u, 0, 1));
    _leg_raw(1, 30 * _bell(u, 0, 1), -40 * _bell(u, 0, 1));
}

void Anim64::_pose_pole() {
    float ph = (float)bridge->pole_climb_travel * 6.0f;
    float s = std::sin(ph);
    _arms(150 + 15 * s, 10, 150 - 15 * s, 10, 40, 40);
    _leg_raw(0, 50 - 15 * s, -70);
    _leg_raw(1, 50 + 15 * s, -70);
}

void Anim64::_pose_jump(bool big) {
    float rise = std::clamp((float)bridge->vy / 6.0f, -1.0f, 1.0f);
    float tuck = big ? 1.0f : 0.6f;
    _leg_raw(0, 30 * tuck + 10 * rise, -50 * tuck);
    _leg_raw(1, 10 * tuck, -25 * tuck);
    _arms(40 + 60 * rise * tuck, 20, 20 - 30 * rise, 30, 30, 30);
    _r(HEAD, -8 * rise);
    _ear_target = {-0.3f * rise, 0.2f};
}

void Anim64::_pose_bounce() {
    _pose_jump(true);
    _arms(160, 30, 160, 30, 10, 10);
}

void Anim64::_pose_wall_kick() {
    _leg_raw(0, 40, -60);
    _leg_raw(1, -20, -20);
    _arms(120, 40, 60, 40, 20, 20);
}

void Anim64::_pose_flip(const Vec3& axis, float duration, bool forward) {
    float u = _ease_io((float)_st / std::max(duration, 0.05f));
    _spin = axis * (TAU * u);
    float tuck = _bell(u, 0.0f, 1.0f);
    _leg_raw(0, 80 * tuck, -110 * tuck);
    _leg_raw(1, 80 * tuck, -110 * tuck);
    _arms(forward ? 60 * tuck : 30, 20, forward ? 60 * tuck : 30, 20, 60 * tuck, 60 * tuck);
    _k = std::max(_k, 24.0f);
}

void Anim64::_pose_long_jump() {
    _tbody_pitch = -45 * DEG;
    _leg_raw(0, -15, -20);
    _leg_raw(1, 20, -40);
    _arms(150, 20, 150, 20, 10, 10);
}

void Anim64::_pose_dive() {
    _tbody_pitch = -75 * DEG;
    _leg_raw(0, -10, -10);
    _leg_raw(1, -10, -10);
    _arms(165, 10, 165, 10, 5, 5);
    _r(HEAD, 30);
}

void Anim64::_pose_jump_kick() {
    float u = (float)(_st / std::max(bridge->p.jump_kick_time, 0.05));
    float k = _bell(u, 0.0f, 0.6f);
    _leg_raw(0, 40, -80);
    _leg_raw(1, 80 * k + 10, -10);
    _arms(-20, 40, -20, 40, 30, 30);
}

void Anim64::_pose_wall_slide() {
    _leg_raw(0, 30, -40);
    _leg_raw(1, 10, -20);
    _arms(110, 30, 30, 50, 20, 20);
    _ear_target = {0.4f, 0.3f};
}

void Anim64::_pose_ham_slam() {
    float spin_time = (float)bridge->p.slam_spin_time;
    float u = _seg((float)_st, 0, spin_time);
    if (u < 1) {
        _spin = Vec3(-TAU * _ease_io(u), 0, 0);
        _leg_raw(0, 90, -120);
        _leg_raw(1, 90, -120);
        _arms(60, 20, 60, 20, 90, 90);
    } else {
        _leg_raw(0, 10, -30);
        _leg_raw(1, 10, -30);
        _arms(170, 20, 170, 20, 5, 5);
        _ear_target = {-0.8f, 0.6f};
    }
}

void Anim64::_pose_hurt_air() {
    _tbody_pitch = 25 * DEG;
    _leg_raw(0, 30, -40);
    _leg_raw(1, 10, -20);
    _arms(120, 50, 120, 50, 20, 20);
    _eye_open = 0.3f;
}

void Anim64::_pose_bonk() {
    _pose_hurt_air();
    _tbody_pitch = 35 * DEG;
}

void Anim64::_pose_fall() {
    float wave = std::sin((float)t * 9.0f);
    _leg_raw(0, 20 + 10 * wave, -30);
    _leg_raw(1, 20 - 10 * wave, -30);
    _arms(110 + 20 * wave, 35, 110 - 20 * wave, 35, 20, 20);
    _ear_target = {-0.5f, 0.3f};
}
