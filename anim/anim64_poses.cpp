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

const std::array<const char*, 10> Anim64::EXHALE_FROM = {"punch", "slam_land", "slide_getup", "backflip", "triple_jump",
                                                         "side_flip", "hurt_land", "ledge_climb", "skid", "rollout"};

// The breathing, weight-shifting stand with its idle arms, the exhale after exertion and the
// ear flicks. The variations and the turn toward the camera come with the full idle set.
void Anim64::_pose_idle(float dt) {
    _idle_time += dt;
    float tt = (float)t;
    float b = std::sin(2.3f * tt), w = std::sin(0.85f * tt);
    _tspine_scale = 1 + (hero_v2 ? 0.026f : 0.018f) * b;
    _troot_pos = Vec3(0.012f * w, -0.006f - 0.003f * b, 0);
    _trot[ROOT] = Vec3(0, 0, -0.025f * w);
    _r(SPINE, -2 + 1.4f * b, 0, 2 * w);
    _r(HEAD, 3 + 2.6f * b, 3 * std::sin(0.53f * tt), -2.5f * w + 2 * std::sin(0.71f * tt));
    _idle_arms(dt, b);
    _stand_legs(_troot_pos.y, 0.012f, -0.012f, 3);
    // Exhale after exertion.
    bool exhale = false;
    if (_st < 0.8)
        for (const char* s : EXHALE_FROM)
            if (_prev_state_name == s) exhale = true;
    if (exhale) {
        float st = (float)_st;
        float e = _bell(st, 0.05f, 0.8f);
        _trot[SPINE].x -= 6 * DEG * e;
        _trot[HEAD].x -= 5 * DEG * e;
        _trot[HEAD].z += 7 * DEG * std::sin(16 * st) * _bell(st, 0.35f, 0.8f);
        _troot_pos.y -= 0.012f * ls * e;
        _tspine_scale -= 0.03f * e;
        _eye_open = 1 - 0.5f * _bell(st, 0.1f, 0.45f);
    }
    // Ear flicks.
    _flick_timer -= dt;
    if (_flick_timer <= 0) {
        _flick_timer = 1.6 + 2.6 * rng.randf();
        int ear = rng.randf() < 0.5 ? 0 : 1;
        float x = -9 + 18 * (float)rng.randf();
        float y = 7 + 4 * (float)rng.randf();
        _ear_v[ear] += eng::Vec2(x, y);
    }
    _tail_wag_speed = 2.2f;
    _tail_wag_amp = 14;
    _k = 9;
}

void Anim64::_idle_arms(float dt, float b) {
    _idle_arm_t -= dt;
    if (_idle_arm_t <= 0) {
        _idle_arm_t = 4 + 3 * rng.randf();
        _idle_arm = _idle_time > 1.0 ? (_idle_arm + 1 + (int)(rng.randi() % 3)) % 4 : 0;
    }
    float d = std::clamp(-0.4f * _accel.y, -6.0f, 6.0f);
    switch (_idle_arm) {
        case 1: _arms(-14 + b, 46, -14 + b, 46, 104, 104); break;
        case 2: {
            float g = 8 * std::max(0.0f, std::sin(5 * (float)t));
            _arms(4 + 2 * b, 24, 118 + g, 8, 18, 128 - g);
            _trot[SPINE].z -= 3 * DEG;
            break;
        }
        case 3:
            _arms(-34 + b, 16, -34 + b, 16, 46, 46);
            _trot[SPINE].x += 4 * DEG;
            break;
        default: _arms(3 + 2.5f * b + d, 26 + 2 * b, 3 + 2.5f * b + d, 26 + 2 * b, 12, 12); break;
    }
}

namespace {
float lerp(float a, float b, float w) { return a + (b - a) * w; }
float sstep(float a, float b, float x) {
    float c = std::clamp((x - a) / (b - a), 0.0f, 1.0f);
    return c * c * (3 - 2 * c);
}
constexpr float PI_F = 3.14159265f;
}  // namespace

Vec3 Anim64::_foot_world(int i) const {
    if (!skeleton || _foot_bones[i] < 0) return Vec3(0.0f);
    return skeleton->get_global_transform().xform(skeleton->get_bone_global_pose(_foot_bones[i]).origin);
}

// The gait: one phase for both legs, cadence from the ground speed up to a cap, a stance that
// shortens at speed into a flight phase, planted feet locked to their spot on the ground.
void Anim64::_pose_walk(float dt, float hs, bool sniff) {
    const Anim64Player& br = *bridge;
    if (!sniff && _brake_t >= 0) {
        _pose_brake(dt, hs);
        return;
    }
    float run = std::clamp((hs - 1.5f) / 6, 0.0f, 1.0f);
    float wr = hero_v2 ? sstep(0.3f, 0.75f, run) : 0.0f;
    float boost = hero_v2 && !sniff && _run_boost_on ? sstep(0.3f, 1.0f, run) : 0.0f;
    float legl = l1 + l2 - 0.004f;
    float drop = legl * lerp(0.11f, 0.24f, run) + (sniff ? 0.02f * ls : 0.0f) + (hero_v2 && !sniff ? 0.025f * (1 - wr) : 0.0f) +
                 legl * 0.05f * boost;
    float d_mean = hip_h - drop;
    float reach = lerp(0.9f, 0.96f, boost) * std::sqrt(std::max(legl * legl - d_mean * d_mean, 0.0f));
    float sweep = 2 * reach * (_gait_lock_on ? lerp(0.8f, 0.66f, run) : 1.0f);
    float natural = hs * 0.58f / std::max(sweep, 0.01f);
    float cap = hero_v2 ? lerp(2.8f, 4.5f, run) : lerp(2.6f, 4.4f, run);
    float cadence = std::min(natural, cap);
    float duty = 0.58f;
    if (natural > cap) duty = std::clamp(1.35f * sweep * cap / std::max(hs, 0.01f), 0.2f, 0.58f);
    if (hs > 0.05f) gait = std::fmod(gait + cadence * dt, 1.0);
    float g = (float)gait;
    float hp = std::fmod(2 * g, 1.0f);
    float sd = std::min(2 * duty, 1.0f);
    float fl = std::clamp(1.6f * (1 - sd), 0.0f, 1.0f);
    float comp = 0, air = 0;
    if (hp < sd) comp = std::sin(PI_F * hp / sd);
    else air = std::sin(PI_F * (hp - sd) / std::max(1 - sd, 0.01f));

    float bob = hero_v2 ? lerp(0.03f, 0.035f, run) : lerp(0.02f, 0.035f, run);
    float root_h = (0.5f - 0.5f * std::cos(4 * PI_F * g)) * bob * (1 - fl) +
                   (air * lerp(0.095f, 0.11f, wr) - comp * lerp(0.035f, 0.05f, wr)) * ls * fl - drop;
    _troot_pos = Vec3(0, root_h, 0);
    _tspine_scale = 1 + (0.04f * air - 0.035f * comp) * fl;
    if (wr > 0) {
        float cd = std::min(hp, 1 - hp);
        float keyed = 1 - 0.08f * std::exp(-(cd / 0.08f) * (cd / 0.08f)) + 0.08f * std::exp(-std::pow((hp - 0.85f * sd) / 0.08f, 2.0f));
        _tspine_scale = lerp(_tspine_scale, keyed, wr);
    }

    float lw = 0;
    if (_gait_lock_on && _foot_lock_on && _has_foot_bones && !sniff)
        lw = hero_v2 ? std::clamp((hs - 0.3f) / 0.5f, 0.0f, 1.0f) : std::clamp((hs - 2.5f) / 1.5f, 0.0f, 1.0f);
    Vec3 F = Anim64Player::dir_from_yaw(br.facing_yaw);
    float L = hero_v2 ? lerp(0.075f, 0.2f, run) + 0.07f * boost : lerp(0.05f, 0.155f, run);
    std::array<float, 2> fs{};
    for (int i = 0; i < 2; ++i) {
        float ph = std::fmod(g + (i == 0 ? 0.0f : 0.5f), 1.0f);
        float f, lift = 0;
        if (ph < duty) {
            f = lerp(reach, -1.25f * reach, ph / duty);
            if (lw > 0) {
                Vec3 P = _foot_world(i);
                if (!_lock_on[i]) {
                    _lock_on[i] = true;
                    _lock_pt[i] = P;
                    _lock_f[i] = f;
                } else {
                    float err = glm::dot(_lock_pt[i] - P, F);
                    _lock_f[i] = std::clamp(_lock_f[i] + err / _lock_gain, -1.45f * reach, 1.1f * reach);
                }
                f = lerp(f, _lock_f[i], lw);
            }
        } else {
            _lock_on[i] = false;
            float u = (ph - duty) / (1 - duty);
            float heel = std::sin(PI_F * std::clamp(u / 0.45f, 0.0f, 1.0f));
            f = lerp(-1.25f * reach, reach, 0.5f - 0.5f * std::cos(PI_F * u)) - (0.6f + 0.35f * boost) * reach * fl * heel +
                0.3f * reach * boost * std::sin(PI_F * std::clamp((u - 0.3f) / 0.7f, 0.0f, 1.0f));
            lift = std::sin(PI_F * u) * L * ls + 0.035f * ls * air * fl + heel * (0.05f * run + 0.03f * boost) * ls;
        }
        if (ph < _prev_ph[i] && hs > 0.4f && br.grounded) {
            bridge->on_footstep(i);
            _ear_v[i] += eng::Vec2(-2.5f * run, 2 * run);
            _pack_v.x += 2.2f * run;
            _hat_v.x += (hero_v2 ? 0.35f : 1.6f) * run;
            _hb_v -= 0.8f + 1.8f * run;
        }
        _prev_ph[i] = ph;
        _leg_ik(i, f, hip_h + root_h - lift, 3);
        fs[i] = f;
    }

    float swing_l = std::clamp(fs[1] / std::max(reach, 0.01f), -1.3f, 1.3f);
    float swing_r = std::clamp(fs[0] / std::max(reach, 0.01f), -1.3f, 1.3f);
    if (hero_v2) {
        float lag = 2 * cadence / 60;
        float s_l = std::cos(2 * PI_F * (g + 0.5f - lag)), s_r = std::cos(2 * PI_F * (g - lag));
        float A = lerp(40, 72, wr) + 22 * boost, B = lerp(6, 22, wr), E = lerp(22, 58, wr), S = lerp(16, 30, wr) + 6 * boost;
        _arms(B + s_l * A, S, B + s_r * A, S, E + 12 * std::max(s_l, 0.0f) * wr, E + 12 * std::max(s_r, 0.0f) * wr);
        _arm_stretch_l = _arm_stretch_r = 0.22f * wr + 0.1f * boost;
    } else {
        float amp = lerp(30, 82, run);
        _arms(10 + swing_l * amp, lerp(18, 30, run), 10 + swing_r * amp, lerp(18, 30, run), lerp(24, 100, run), lerp(24, 100, run));
    }

    float fa = glm::dot(_accel, F);
    float lean = -lerp(3, 14 + 4 * wr, run) - std::clamp(0.9f * fa, -8.0f, 10.0f);
    float root_lean = -6 * run - 4 * wr;
    float speed_lean = -7 * boost;
    float twist = std::sin(2 * PI_F * g) * lerp(5, 13, run);
    float turn_lead = hero_v2 ? std::clamp(6 * _yaw_rate, -24.0f, 24.0f) : 0.0f;
    _r(SPINE, lean, twist + 0.35f * turn_lead, 0);
    _r(HEAD, -(lean + root_lean) * lerp(0.8f, 0.5f, wr) - 0.25f * speed_lean + lerp(3, 7, run) * std::sin(4 * PI_F * g - 0.9f - 0.6f * wr),
       -0.7f * twist + turn_lead, lerp(4, 2, run) * std::sin(2 * PI_F * g) + 0.25f * turn_lead);
    float hip_roll = std::sin(2 * PI_F * g) * lerp(8, 6, run);
    _r(HIPS, 0, -0.6f * twist, hip_roll);
    if (_gait_lock_on)
        for (int j : {THIGH_L, THIGH_R}) _trot[j] += Vec3(0, 0.6f * twist * DEG, -hip_roll * DEG);
    _trot[ROOT] = Vec3((root_lean + speed_lean) * DEG, 0, std::clamp(_yaw_rate * hs * 0.045f, -0.42f, 0.42f));

    if (run < 0.3f) {
        float ww = 1 - run / 0.3f;
        _trot[HEAD].x += (hero_v2 ? -5.0f : -3.0f) * DEG * ww * std::max(0.0f, std::cos(4 * PI_F * g));
        _trot[SPINE].z += 4 * DEG * ww * std::sin(2 * PI_F * g);
        _ear_target = {0.15f * ww * std::sin(4 * PI_F * g), 0.1f * ww};
    } else {
        _ear_target = {0.7f * run + 0.15f * air * fl, 0};
    }
    _tail_wag_speed = lerp(4, 14, run);
    _tail_wag_amp = lerp(10, 26, run);
    _k = 22;
    _gait_lock_target = hs > 0.05f && _gait_lock_on ? 1.0f : 0.0f;
    if (run > 0.6f) {
        _lid_tilt = 0.2f;
        _eye_open = 0.85f;
    }

    if (sniff) {
        float tt = (float)t;
        _r(SPINE, -22, 0.5f * twist, 0);
        _r(HEAD, -24 + 7 * std::max(0.0f, std::sin(19 * tt)), 14 * std::sin(1.7f * tt), 0);
        _ear_target = {0.4f, -0.15f};
        _tail_wag_speed = 17;
        _tail_wag_amp = 24;
        _eye_open = 0.5f;
        _arms(22 + 10 * swing_l, 14, 22 + 10 * swing_r, 14, 45, 45);
        if (hs < 0.1f) _stand_legs(root_h, 0.02f, -0.02f, 2);
    }
}

float Anim64::frac_phase() const { return (float)(gait - std::floor(gait)); }

// Letting go of the stick at speed: both feet braced ahead, leaning back with a shudder.
void Anim64::_pose_brake(float, float hs) {
    float bt = (float)_brake_t;
    float e = _ease_out(std::clamp(bt / 0.07f, 0.0f, 1.0f));
    float h = std::sin(2 * PI_F * 7 * bt) * e;
    float root_y = -0.05f * ls * e;
    _troot_pos = Vec3(0, root_y + 0.006f * ls * h, 0);
    float L = lerp(3, 13, e) * std::clamp(hs / 3, 0.4f, 1.0f);
    _trot[ROOT] = Vec3((L + 1.5f * h) * DEG, 0, 1.5f * std::sin(2 * PI_F * 5 * bt) * e * DEG);
    _r(SPINE, 2 * e);
    _r(HEAD, -(L + 2 * e) + 2 * h, 0, 3 * std::sin(20 * (float)t) * e);
    float legl = l1 + l2 - 0.004f;
    float dd = hip_h + root_y;
    float r = 0.9f * std::sqrt(std::max(legl * legl - dd * dd, 0.0f));
    int lead = _brake_lead, other = 1 - _brake_lead;
    _leg_ik(lead, 1.05f * r, dd, 5);
    _leg_ik(other, 0.55f * r, dd + 0.004f * ls, 5);
    float w = 6 * std::sin(18 * (float)t);
    _arms(lerp(10, 62, e) + w, 40, lerp(10, 56, e) - w, 40, 20, 20);
    _arm_stretch_l = _arm_stretch_r = 0.15f * e;
    _ear_target = {e, 0};
    _eye_open = 1.1f;
    _tail_wag_speed = 18;
    if (bt < 0.02f) _sq = std::min(_sq, -0.06f);
    _k = 30;
    _gait_lock_target = 0;
}

void Anim64::_pose_skid() {
    float st = (float)_st;
    float e = _ease_out(std::clamp(st / 0.08f, 0.0f, 1.0f));
    float h = std::sin(2 * PI_F * 7 * st) * e;
    _troot_pos = Vec3(0, -0.05f * ls + 0.006f * ls * h, 0);
    float L = hero_v2 ? 12 * e : 18;
    _trot[ROOT] = Vec3((L + 1.5f * h) * DEG, 0, 2 * std::sin(2 * PI_F * 4.5f * st) * e * DEG);
    _leg_ik(0, 0.12f * ls, hip_h - 0.06f * ls, 6);
    _leg_ik(1, (hero_v2 ? 0.08f : 0.04f) * ls, hip_h - 0.07f * ls, 6);
    if (hero_v2) {
        _r(SPINE, 2);
        _r(HEAD, -(L + 2) + 2.5f * h, 0, 5 * std::sin(18 * (float)t));
        float w = std::sin(22 * (float)t);
        _arms(55 + 25 * w, 48, 55 - 25 * w, 48, 20, 20);
        _arm_stretch_l = _arm_stretch_r = 0.15f;
        _ear_target = {0.9f, 0.15f * h};
        _eye_open = 1.15f;
    } else {
        _arms(-20, 40, -20, 40, 30, 30);
    }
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

// Rising the right arm reaches up and the left swings back; falling, the arms go out and the
// legs reach for the landing as the drop speeds up.
void Anim64::_pose_jump(bool big) {
    float vy = (float)bridge->vy, st = (float)_st;
    float r = sstep(-2.5f, 3.5f, vy), f = 1 - r;
    float lr = sstep(-3, -9, vy);
    if (!big) {
        _arms(lerp(60, -30, r), lerp(60, 32, r), lerp(60, 150, r), lerp(60, 25, r), lerp(25, 35, r), lerp(25, 10, r));
        _leg_raw(0, lerp(30, 60, r), lerp(-50, -90, r), 5);
        _leg_raw(1, lerp(12, -14, r), lerp(-35, -22, r), 5);
        _r(SPINE, -5 * r + 2 * f);
        _r(HEAD, 10 * r - 8 * f);
    } else {
        float k = _bell(st, 0, 0.32f);
        float c = std::sin(2 * PI_F * std::clamp(st / 0.45f, 0.0f, 1.0f)) * (1 - _seg(st, 0.3f, 0.5f));
        _spin = Vec3(0, 2 * PI_F * _ease_io(_seg(st, 0.02f, 0.5f)), 0);
        if (st < 0.05f) _sq = std::max(_sq, 0.14f);
        _tbody_pitch = -22 * DEG * k;
        _arms(lerp(70, 160, r), lerp(55, 78, r), lerp(70, 160, r), lerp(55, 78, r), 6, 6);
        if (hero_v2) {
            float fl = 1 - _seg(st, 0.2f, 0.35f);
            _trot[ARM_L].x += 45 * DEG * std::sin(22 * st) * fl;
            _trot[ARM_R].x += 45 * DEG * std::sin(22 * st + PI_F) * fl;
            _arm_stretch_l = _arm_stretch_r = 0.2f * fl;
        }
        _leg_raw(0, lerp(30, 40 + 30 * k + 30 * c, r), lerp(-50, -60 - 40 * k, r), lerp(10, 26, r));
        _leg_raw(1, lerp(10, -20 + 50 * k - 30 * c, r), lerp(-30, -30 - 60 * k, r), lerp(10, 26, r));
        _r(SPINE, 6 * r);
        _r(HEAD, 14 * r - 6 * f);
        _eye_open = 1;
    }
    if (f > 0.5f) {
        float w = std::sin(10 * (float)t) * f;
        _r(ARM_L, 70 + 18 * w, 0, -62);
        _r(ARM_R, 70 - 18 * w, 0, 62);
    }
    if (lr > 0) {
        _leg_raw(0, lerp(30, 18, lr), lerp(-50, -20, lr), 6);
        _leg_raw(1, lerp(12, 6, lr), lerp(-35, -14, lr), 6);
    }
    _ear_target = {lerp(-0.9f, 0.7f, r), 0.25f * f};
    if (!big && r > 0.5f) _sq = std::max(_sq, 0.1f * r);
    if (hero_v2) _air_secondary(vy, lr);
    _k = 16;
}

// Drifting limbs near the top of the arc, flapping ears on the way down.
void Anim64::_air_secondary(float vy, float lr) {
    float st = (float)_st;
    float a = 1 - sstep(1.5f, 5, std::fabs(vy));
    float q = 1 - lr;
    float p = 2 * PI_F * st / 0.4f;
    for (int side = 0; side < 2; ++side) {
        float arm_ph = side == 0 ? 0.0f : 1.2f, leg_ph = side == 0 ? 0.0f : PI_F;
        int arm = side == 0 ? ARM_L : ARM_R, thigh = side == 0 ? THIGH_L : THIGH_R, shin = side == 0 ? SHIN_L : SHIN_R;
        _trot[arm].x += 16 * DEG * std::sin(p + arm_ph) * a * q;
        float spread = 10 * DEG * (0.5f + 0.5f * std::sin(p / 2)) * a * q;
        _trot[arm].z += side == 0 ? -spread : spread;
        _trot[thigh].x += 18 * DEG * std::sin(p + leg_ph) * a * q;
        _trot[shin].x -= 16 * DEG * std::max(0.0f, std::sin(p + leg_ph)) * a * q;
    }
    float d = sstep(0.5f, -4, vy) * q;
    _ear_target.y += 0.35f * std::sin(14 * st) * d;
    _tail_wag_speed = lerp(_tail_wag_speed, 9, a);
    _tail_wag_amp = lerp(_tail_wag_amp, 24, std::max(a, d));
    _trot[HEAD].z += 5 * DEG * std::sin(p / 2) * a * q;
}

void Anim64::_pose_fall() {
    float vy = (float)bridge->vy;
    float w = std::sin(9 * (float)t);
    float lr = sstep(-3, -9, vy);
    _arms(70 + 15 * w, 62, 70 - 15 * w, 62, 25, 25);
    _leg_raw(0, lerp(32 + 8 * w, 18, lr), lerp(-55, -20, lr), 6);
    _leg_raw(1, lerp(12 - 8 * w, 6, lr), lerp(-38, -14, lr), 6);
    _r(SPINE, 2);
    _r(HEAD, -8);
    _ear_target = {-0.6f, 0.5f};
    if (hero_v2) _air_secondary(vy, lr);
    _k = 10;
}

// A tuck, then a star jump off the pad.
void Anim64::_pose_bounce() {
    float st = (float)_st;
    float p = 1 - _ease_out(_seg(st, 0, 0.1f));
    float k = _bell(st, 0.06f, 0.4f);
    float s = _ease_io(_seg(st, 0.3f, 0.55f));
    if (st < 0.02f) {
        _sq = std::min(_sq, -0.2f);
        _sq_v = std::max(_sq_v, 2.5f);
    }
    _leg_raw(0, lerp(lerp(-4, 85, k), 30, s), lerp(lerp(-2, -120, k), -30, s), lerp(4, 22, s));
    _leg_raw(1, lerp(lerp(4, 80, k), 20, s), lerp(lerp(-2, -115, k), -24, s), lerp(4, 22, s));
    float g = lerp(lerp(30, 60, k), 150, s), h = lerp(lerp(70, 20, k), 70, s);
    _arms(g, h, g, h, lerp(20, 100, k), lerp(20, 100, k));
    _r(SPINE, -18 * k + 6 * s);
    _r(HEAD, -10 * p + 12 * s);
    _spin = Vec3(-0.5f * k, 0, 0);
    _ear_target = {-0.8f * p + 0.6f * s, 0.4f};
    _eye_open = lerp(0.5f, 1.1f, s);
    _k = 30;
    if (bridge->vy < -2) _pose_fall();
}

void Anim64::_pose_wall_kick() {
    _leg_raw(0, 40, -60);
    _leg_raw(1, -20, -20);
    _arms(120, 40, 60, 40, 20, 20);
}

// A somersault about `axis`: a tucked whole turn with a little overshoot, stretched to fill a
// long flight, then windmilling arms and pedalling legs until the landing nears.
void Anim64::_pose_flip(const Vec3& axis, float base, bool forward) {
    float g = std::max((float)bridge->p.gravity, 1.0f);
    float flight = 2 * std::max(_entry_vy, 0.0f) / g;
    float dur = flight > 0.2f ? std::max(base, 0.68f * flight) : base;
    float st = (float)_st;
    float u = st / dur;
    const float o = 0.17f;
    if (u < 1) {
        float n = _ease_io(_seg(u, 0.06f, 0.9f));
        float k = _bell(u, 0.02f, 1);
        _spin = axis * (2 * PI_F * n + o * _ease_io(_seg(u, 0.82f, 1)));
        _leg_raw(0, lerp(10, 95, k), lerp(-20, -135, k), 10);
        _leg_raw(1, lerp(5, 90, k), lerp(-15, -128, k), 10);
        _arms(lerp(150, 70, k), lerp(40, 10, k), lerp(150, 70, k), lerp(40, 10, k), lerp(10, 110, k), lerp(10, 110, k));
        _r(SPINE, -26 * k);
        _r(HEAD, -16 * k);
        _tspine_scale = 1 - 0.06f * k;
        _ear_target = {forward ? 0.8f : -0.8f, 0};
        _eye_open = lerp(1, 0.25f, k);
        if (hero_v2) _hat_tug = -0.014f * _bell(u, 0.2f, 0.8f);
        if (u < 0.08f) _sq = std::max(_sq, 0.12f);
        _k = 30;
        return;
    }
    float s = st - dur;
    float lr = sstep(-3, -10, (float)bridge->vy), q = 1 - lr;
    float w = 2 * PI_F * 1.5f * s, b = 2 * PI_F * 2.2f * s;
    float e = _ease_out(std::clamp(s / 0.18f, 0.0f, 1.0f));
    _spin = axis * (o * std::exp(-9 * s) * std::cos(15 * s));
    _arms(lerp(100 + 55 * std::sin(w), 62, lr), lerp(72, 80, e), lerp(100 + 55 * std::sin(w + PI_F), 62, lr), lerp(72, 80, e), 15, 15);
    float tl = lerp(18, 30 + 26 * std::sin(b) * q, e), tr = lerp(4, 22 + 26 * std::sin(b + PI_F) * q, e);
    float sl = lerp(-30, -48 - 28 * std::max(0.0f, std::cos(b)) * q, e);
    float sr = lerp(-18, -40 - 28 * std::max(0.0f, std::cos(b + PI_F)) * q, e);
    _leg_raw(0, lerp(tl, 18, lr), lerp(sl, -20, lr), 9);
    _leg_raw(1, lerp(tr, 6, lr), lerp(sr, -14, lr), 9);
    _r(SPINE, 4 + 4 * std::sin(w / 2), 6 * std::sin(w), 0);
    _r(HEAD, 6 - 6 * lr, -4 * std::sin(w), 0);
    _ear_target = {-0.4f, 0.6f};
    _k = 14;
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
