// The poses of the ground actions: the three-step combo (two jabs and a spinning kick), the
// Bass Drop landing, the belly slide and its get-up, the floored hurt, and hanging from and
// climbing onto a ledge. Each is a timed motion on the state clock over the controller's
// durations, built from wind-up, snap, hold and recovery weights.
#include "anim/anim64.h"

#include "anim/anim64_bridge.h"

#include <algorithm>
#include <cmath>

using eng::Vec3;

namespace {
float lerp(float a, float b, float w) { return Anim64::_lerp(a, b, w); }
float clamp01(float x) { return std::clamp(x, 0.0f, 1.0f); }
}  // namespace

void Anim64::_pose_punch(int step) {
    _lid_tilt = 0.45f;
    _eye_open = 0.8f;
    _k = 34;
    if (step >= 3) {
        _pose_spin_kick();
        return;
    }
    const double dur = std::max(bridge->p.punch_time, 1e-4);
    float u = clamp01((float)(_st / dur));
    if (hero_v2) {
        _pose_jab_v2(u, step);
        return;
    }
    // Step 1 strikes with the right fist over a forward left foot; step 2 mirrors it.
    float d = step == 2 ? -1.0f : 1.0f;
    int front = step == 2 ? 1 : 0, back = 1 - front;
    float w = _ease_io(_seg(u, 0, 0.17f)), n = _ease_out(_seg(u, 0.17f, 0.42f)), r = _ease_io(_seg(u, 0.62f, 1));
    float e = n > 0 ? n - r : -0.4f * w;
    float ep = std::max(e, 0.0f);
    _troot_pos = Vec3(-0.03f * d * ep, -0.035f * ls * ep - 0.02f * ls * w, -0.26f * ep + 0.05f * w * (1 - n));
    _r(ROOT, -18 * ep + 7 * w * (1 - n), 8 * d * ep, 5 * d * ep);
    _r(SPINE, -12 * ep + 6 * w * (1 - n), d * (24 * ep - 22 * w * (1 - n)), -6 * d * ep);
    _r(HEAD, -4 * ep, -16 * d * ep, 6 * d * ep);
    _r(HIPS, 0, 8 * d * ep, 0);
    float sp = lerp(-40, 92, std::clamp(e + 0.35f, 0.0f, 1.35f) / 1.35f), ss = lerp(14, 30, ep), se = lerp(115, 0, clamp01(e));
    float gp = lerp(30, -30, ep), gs = 26, ge = lerp(60, 105, ep);
    if (step == 2) _arms(sp, ss, gp, gs, se, ge);
    else _arms(gp, gs, sp, ss, ge, se);
    float hy = hip_h + _troot_pos.y;
    _leg_ik(front, (0.03f + 0.06f * ep) * ls, hy, 6);
    _leg_ik(back, (-0.02f - 0.06f * ep) * ls, hy, 6);
    _ear_target = {-0.5f * ep, 0};
    if (n > 0 && n < 0.4f) _sq = std::min(_sq, -0.05f);
}

// The newer rig's jab: a longer wind-up, a shorter snap, and the fist itself shoots out.
void Anim64::_pose_jab_v2(float u, int step) {
    float d = step == 2 ? -1.0f : 1.0f;
    int front = step == 2 ? 1 : 0, back = 1 - front;
    float w = _ease_io(_seg(u, 0, 0.28f)), n = _ease_out(_seg(u, 0.28f, 0.4f)), r = _ease_io(_seg(u, 0.62f, 1));
    float x = n * (1 - r), a = w * (1 - n), h = _bell(u, 0.36f, 0.66f);
    _troot_pos = Vec3(-0.02f * d * x, -0.02f * ls * a - 0.03f * ls * x, 0.05f * a - 0.2f * x);
    _r(ROOT, -14 * x + 6 * a, d * (10 * x - 8 * a), 4 * d * x);
    _r(SPINE, -10 * x + 5 * a, d * (30 * x - 26 * a), -5 * d * x);
    _r(HEAD, -9 * a + 6 * x, -22 * d * x + 8 * d * a, 5 * d * x);
    _r(HIPS, 0, 9 * d * x, 0);
    float sp = lerp(-45 * w, 96, x), ss = lerp(18, 8, x), se = lerp(lerp(20, 120, w), 0, x);
    float gp = lerp(30, -35, x), gs = 34, ge = lerp(60, 100, x);
    float stretch = n * (1 - 0.25f * _seg(u, 0.45f, 0.62f)) * (1 - r);
    if (step == 2) {
        _arms(sp, ss, gp, gs, se, ge);
        _arm_stretch_l = stretch;
    } else {
        _arms(gp, gs, sp, ss, ge, se);
        _arm_stretch_r = stretch;
    }
    _tsq_hold = -0.05f * h;
    float hy = hip_h + _troot_pos.y;
    _leg_ik(front, (0.03f + 0.08f * x) * ls, hy, 6);
    _leg_ik(back, (-0.02f - 0.08f * x) * ls, hy, 6);
    _ear_target = {-0.6f * x + 0.3f * a, 0};
    _eye_open = x > 0.2f ? 0.75f : 0.9f;
    if (n > 0 && n < 0.5f) _sq = std::min(_sq, -0.04f);
}

// The third step: a wind-up to the left, then one whole turn to the right with the right leg
// swung out. The spin ends on a whole turn, so leaving the state shows no jump.
void Anim64::_pose_spin_kick() {
    float u = clamp01((float)(_st / std::max(bridge->p.kick_time, 1e-4)));
    float w = _ease_io(_seg(u, 0, 0.14f)), s = _ease_io(_seg(u, 0.12f, 0.72f)), e = _bell(u, 0.12f, 0.8f);
    _spin = Vec3(0, 0.45f * w * (1 - s) - TAU * s, 0);
    _troot_pos = Vec3(0, 0.09f * ls * _bell(u, 0.12f, 0.75f) - 0.03f * ls * w * (1 - s), 0);
    _r(THIGH_R, 30 * e, 0, 85 * e);
    _r(SHIN_R, -10 * (1 - e));
    _leg_ik(0, 0, hip_h + 0.3f * _troot_pos.y - 0.02f * ls, 5);
    _arms(30, 20 + 80 * e, 30, 20 + 80 * e, 25, 25);
    _r(SPINE, 8 * e, 0, -14 * e);
    _r(HEAD, 6, 0, 8 * e);
    _ear_target = {-0.2f, 0.9f * e};
    _tail_wag_amp = 30;
    if (hero_v2) {
        float k = _ease_out(_seg(u, 0.1f, 0.3f)) * (1 - _ease_io(_seg(u, 0.72f, 0.95f)));
        _r(THIGH_R, 20 * k, 0, 88 * k);
        _r(SHIN_R, -6 * (1 - k));
        _thigh_stretch_r = 0.7f * k;
        _r(SPINE, 6 * k, 0, -24 * k);
        _r(HEAD, 4, 0, 14 * k);
        _arms(40, 20 + 95 * k, 40, 20 + 95 * k, 15, 15);
        _arm_stretch_l = _arm_stretch_r = 0.15f * k;
        _tsq_hold = -0.04f * k;
    }
}

// A deep crouch held at the squash floor, rising with a small hop.
void Anim64::_pose_slam_land() {
    float u = clamp01((float)_st / 0.32f);
    if (_st < 0.085) {
        _sq = std::min(_sq, -0.32f);
        _sq_v = std::min(_sq_v, 0.0f);
    }
    float c = hero_v2 ? 0.04f : 0.08f;
    float ry = -c * ls * (1 - _ease_io(_seg(u, 0.3f, 0.9f))) + 0.08f * ls * _bell(u, 0.25f, 0.75f);
    _troot_pos = Vec3(0, ry, 0);
    _leg_ik(0, 0.03f * ls, hip_h + ry, 16);
    _leg_ik(1, -0.01f * ls, hip_h + ry, 16);
    _arms(30, lerp(85, 30, u), 30, lerp(85, 30, u), 20, 20);
    _r(SPINE, (hero_v2 ? -6.0f : -12.0f) * (1 - u));
    _r(HEAD, (hero_v2 ? -2.0f : -8.0f) + 14 * _bell(u, 0.3f, 0.9f));
    _ear_target = {-0.6f, 0.8f};
    _lid_tilt = 0.5f;
    _eye_open = 0.6f;
    _k = 26;
}

// Flat on the belly after a dive, arms ahead; the feet kick more as the slide slows.
void Anim64::_pose_belly_slide(float hs) {
    float p = clamp01(hs / 6), tt = (float)t;
    float o = std::sin(9 * tt) * p;
    _tbody_pitch = -95 * DEG;
    _troot_pos = Vec3(0, -0.28f, 0);
    if (_st < 0.035) _sq = std::min(_sq, -0.14f);
    _arms(150 + 6 * o, 30, 150 - 6 * o, 30, 10, 10);
    _leg_raw(0, -14, -12 - 35 * std::max(0.0f, std::sin(13 * tt)) * (1 - p), 8);
    _leg_raw(1, -14, -12 - 35 * std::max(0.0f, -std::sin(13 * tt)) * (1 - p), 8);
    _r(SPINE, -6, 4 * o, 0);
    _r(HEAD, 80, 6 * o, 0);
    _ear_target = {1.1f, 0};
    _tail_wag_speed = 12;
    _eye_open = 0.9f;
    _k = _st < 0.25 ? 30.0f : 14.0f;
}

void Anim64::_pose_getup() {
    float u = clamp01((float)(_st / std::max(bridge->p.slide_getup_time, 0.05)));
    float p = _ease_io(u);
    _tbody_pitch = lerp(-60, 0, p) * DEG;
    _troot_pos = Vec3(0, lerp(-0.2f, 0, p), 0);
    _arms(lerp(80, 10, p), 30, lerp(80, 10, p), 30, 30, 30);
    _stand_legs(0.3f * _troot_pos.y, 0.02f, -0.02f, 6);
    _r(HEAD, lerp(40, 0, p), 0, 10 * std::sin(12 * u) * (1 - u));
    _k = 14;
}

// Knocked onto his back, dizzy, standing up in the second half. The progress is not clamped:
// past its length the pose rests upright.
void Anim64::_pose_lying(const std::string&) {
    float u = (float)(_st / std::max(bridge->hurt_land_duration, 1e-4)), tt = (float)t;
    float p = _ease_io(_seg(u, 0.55f, 1)), b = 0.06f * _bell(u, 0, 0.35f), z = 10 * std::sin(7 * tt) * (1 - p);
    if (hero_v2) {
        _tbody_pitch = lerp(45, 0, p) * DEG;
        _troot_pos = Vec3(0, lerp(-0.16f, 0, p) + b, 0);
        _r(HEAD, lerp(-38, 0, p), z, 9 * std::sin(6 * tt) * (1 - p));
        _r(SPINE, lerp(-8, 0, p));
        _eye_open = p < 0.5f ? 0.3f + 0.15f * std::sin(9 * tt) : 0.7f;
    } else {
        _tbody_pitch = lerp(78, 0, p) * DEG;
        _troot_pos = Vec3(0, lerp(-0.24f, 0, p) + b, 0);
        _r(HEAD, -10, z, 0);
        _eye_open = p < 0.5f ? 0.15f : 0.7f;
    }
    _arms(lerp(100, 20, p), 80, lerp(100, 20, p), 80, 20, 20);
    _leg_raw(0, lerp(65, 10, p), -40, 10);
    _leg_raw(1, lerp(50, 5, p), -30, 10);
    _ear_target = {-0.4f, 0.9f};
    _k = p > 0 ? 10.0f : 16.0f;
}

// Hanging from the edge: a pendulum swing from the grab that dies out, breathing and a sway.
void Anim64::_pose_ledge_hang() {
    float st = (float)_st, tt = (float)t;
    float g = std::sin(6.5f * st) * std::exp(-2.8f * st), b = std::sin(2.6f * tt), y = 5 * std::sin(1.7f * tt);
    _troot_pos = Vec3(0, HANG_ROOT_Y + 0.008f * b, HANG_ROOT_Z);
    _tbody_pitch = (-10 + 8 * g) * DEG;
    if (hero_v2) {
        _arms(128, 50 - ARM_ABD, 128, 50 - ARM_ABD, 8, 8);
        _arm_stretch_l = _arm_stretch_r = 0.4f;
        // Three kicks a second from the grab, fading out by 0.67 s.
        float k = std::sin(TAU * 3 * st) * (1 - _seg(st, 0.45f, 0.67f));
        _leg_raw(0, 10 + 28 * k + y, -30 - 25 * std::max(k, 0.0f), 4);
        _leg_raw(1, 10 - 28 * k - y, -30 - 25 * std::max(-k, 0.0f), 4);
        _r(HEAD, 30 + 3 * b, 0, 4 * std::sin(1.3f * tt));
    } else {
        _arms(166, 6, 166, 6, 26, 26);
        _leg_raw(0, -2 - 12 * g + y, -6 - 4 * std::sin(2.6f * tt + 0.5f), 3);
        _leg_raw(1, 2 - 10 * g - y, -4 + 4 * std::sin(2.6f * tt + 0.5f), 3);
        _r(HEAD, 22 + 3 * b);
    }
    _r(SPINE, 6);
    _ear_target = {0.4f, 0};
    _k = 18;
}

// Up onto the ledge: the body rises by 62 % of the climb, the arms push down from overhead and
// the right knee comes up onto the edge.
void Anim64::_pose_ledge_climb() {
    float u = clamp01((float)(_st / std::max(bridge->_climb_time, 0.05)));
    float q0 = 1 - clamp01(u / 0.62f);
    float p = 1 - q0 * q0, k = _bell(u, 0.15f, 0.85f);
    _troot_pos = Vec3(0, lerp(HANG_ROOT_Y, 0, p), lerp(HANG_ROOT_Z, 0, _ease_io(u)));
    _tbody_pitch = -28 * DEG * k;
    float q = lerp(166, 20, _ease_io(u / 0.7f));
    _arms(q, 12, q, 12, 60 * k, 60 * k);
    _leg_raw(1, 95 * k, -110 * k, 4);
    _leg_raw(0, 25 * k, -45 * k, 4);
    _r(SPINE, -12 * k);
    _r(HEAD, 12 - 10 * k);
    _lid_tilt = 0.3f;
    _k = 28;
}
