// The walk and run gait and the other poses of moving on foot: the crate dig, the brake,
// the skid, the crouch (still and crawling) and the crouch slide.
#include "anim/anim64.h"

#include "anim/anim64_bridge.h"

#include <algorithm>
#include <cmath>

using eng::Vec3;

namespace {
float lerp(float a, float b, float w) { return Anim64::_lerp(a, b, w); }
float sstep(float a, float b, float x) { return Anim64::_sstep(a, b, x); }
constexpr float PI_F = Anim64::PI;
}  // namespace

// The foot bone's origin in world space, read from the pose the skeleton holds at the time of the
// call. Without a skeleton or a foot bone it is the zero vector, so callers check _has_foot_bones
// before using it as a lock point.
Vec3 Anim64::_foot_world(int i) const {
    if (!skeleton || _foot_bones[i] < 0) return Vec3(0.0f);
    return skeleton->get_global_transform().xform(skeleton->get_bone_global_pose(_foot_bones[i]).origin);
}

// The gait: one phase for both legs, cadence from the ground speed up to a cap, a stance that
// shortens at speed into a flight phase, planted feet locked to their spot on the ground.
void Anim64::_pose_walk(float dt, float hs, bool sniff) {
    const Anim64Bridge& br = *bridge;
    // Braking replaces the gait before the phase moves, so gait and _prev_ph keep their values and
    // the walk resumes from the same point in the step. Sniffing ignores the brake.
    if (!sniff && _brake_t >= 0) {
        _pose_brake(dt, hs);
        return;
    }
    // run is 0 up to speed 1.5 and 1 from 7.5. The lower edge of wr and boost, run 0.3, is speed
    // 3.3.
    float run = std::clamp((hs - 1.5f) / 6, 0.0f, 1.0f);
    float wr = hero_v2 ? sstep(0.3f, 0.75f, run) : 0.0f;
    float boost = hero_v2 && !sniff && _run_boost_on ? sstep(0.3f, 1.0f, run) : 0.0f;
    float legl = l1 + l2 - 0.004f;
    float drop = legl * lerp(0.11f, 0.24f, run) + (sniff ? 0.02f * ls : 0.0f) + (hero_v2 && !sniff ? 0.025f * (1 - wr) : 0.0f) +
                 legl * 0.05f * boost;
    float d_mean = hip_h - drop;
    // Pythagoras: with the hip at d_mean, this is how far ahead a nearly straight leg can touch
    // the ground. The factor leaves some bend in the knee, and the max keeps the root real if the
    // hip stands higher than the leg is long.
    float reach = lerp(0.9f, 0.96f, boost) * std::sqrt(std::max(legl * legl - d_mean * d_mean, 0.0f));
    float sweep = 2 * reach * (_gait_lock_on ? lerp(0.8f, 0.66f, run) : 1.0f);
    // The cadence at which the ground passes by one sweep during a stance of 0.58 of the cycle. At
    // speed 3 with a sweep of 0.6 it is 2.9 cycles a second.
    float natural = hs * 0.58f / std::max(sweep, 0.01f);
    float cap = hero_v2 ? lerp(2.8f, 4.5f, run) : lerp(2.6f, 4.4f, run);
    float cadence = std::min(natural, cap);
    float duty = 0.58f;
    // Above the cap the legs can't step faster, so each foot spends less of the cycle on the
    // ground. At speed 6, sweep 0.6 and cap 4.075 the duty falls to about 0.55.
    if (natural > cap) duty = std::clamp(1.35f * sweep * cap / std::max(hs, 0.01f), 0.2f, 0.58f);
    if (hs > 0.05f) gait = std::fmod(gait + cadence * dt, 1.0);
    float g = (float)gait;
    // hp runs from 0 to 1 once per step, twice per gait cycle, and sd is the part of it with a
    // foot down. A duty of 0.4 gives sd 0.8 and flight weight fl 0.32; from a duty of 0.5 up there
    // is no flight.
    float hp = std::fmod(2 * g, 1.0f);
    float sd = std::min(2 * duty, 1.0f);
    float fl = std::clamp(1.6f * (1 - sd), 0.0f, 1.0f);
    float comp = 0, air = 0;
    if (hp < sd) comp = std::sin(PI_F * hp / sd);
    else air = std::sin(PI_F * (hp - sd) / std::max(1 - sd, 0.01f));

    float bob = hero_v2 ? lerp(0.03f, 0.035f, run) : lerp(0.02f, 0.035f, run);
    // Two vertical motions share the root: a cosine bob, two rises per cycle, that fades as fl
    // grows, and a rise in flight with a dip in stance that grows with fl.
    float root_h = (0.5f - 0.5f * std::cos(4 * PI_F * g)) * bob * (1 - fl) +
                   (air * lerp(0.095f, 0.11f, wr) - comp * lerp(0.035f, 0.05f, wr)) * ls * fl - drop;
    _troot_pos = Vec3(0, root_h, 0);
    _tspine_scale = 1 + (0.04f * air - 0.035f * comp) * fl;
    if (wr > 0) {
        // Distance to the nearest touchdown, measured across the wrap, so the squash is centred on
        // hp 0. The spine shortens by 8% there and lengthens by 8% near push-off, at 0.85 of the
        // stance.
        float cd = std::min(hp, 1 - hp);
        float keyed = 1 - 0.08f * std::exp(-(cd / 0.08f) * (cd / 0.08f)) + 0.08f * std::exp(-std::pow((hp - 0.85f * sd) / 0.08f, 2.0f));
        _tspine_scale = lerp(_tspine_scale, keyed, wr);
    }

    float lw = 0;
    if (_gait_lock_on && _foot_lock_on && _has_foot_bones && !sniff)
        lw = hero_v2 ? std::clamp((hs - 0.3f) / 0.5f, 0.0f, 1.0f) : std::clamp((hs - 2.5f) / 1.5f, 0.0f, 1.0f);
    Vec3 F = Anim64Bridge::dir_from_yaw(br.facing_yaw);
    float L = hero_v2 ? lerp(0.075f, 0.2f, run) + 0.07f * boost : lerp(0.05f, 0.155f, run);
    std::array<float, 2> fs{};
    for (int i = 0; i < 2; ++i) {
        float ph = std::fmod(g + (i == 0 ? 0.0f : 0.5f), 1.0f);
        float f, lift = 0;
        if (ph < duty) {
            // In stance the foot slides back under the body, from reach ahead to 1.25 reach
            // behind. Leg 1 does the same half a cycle later.
            f = lerp(reach, -1.25f * reach, ph / duty);
            if (lw > 0) {
                Vec3 P = _foot_world(i);
                // The first stance frame stores the foot's world spot and its forward offset.
                // Later frames see how far the foot has drifted from that spot along the facing
                // and shift the offset by that error over _lock_gain. A foot 0.02 too far ahead
                // gives an error of -0.02 and moves back. The position is read before this leg is
                // solved below, so the correction answers the earlier pose.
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
            // Swing drops the lock, so the next stance takes a fresh spot.
            _lock_on[i] = false;
            float u = (ph - duty) / (1 - duty);
            float heel = std::sin(PI_F * std::clamp(u / 0.45f, 0.0f, 1.0f));
            // The cosine ease leaves the ground and lands without a jump in speed. The heel term
            // pulls the foot back during the first 45% of the swing, and boost throws it forward
            // over the last 70%.
            f = lerp(-1.25f * reach, reach, 0.5f - 0.5f * std::cos(PI_F * u)) - (0.6f + 0.35f * boost) * reach * fl * heel +
                0.3f * reach * boost * std::sin(PI_F * std::clamp((u - 0.3f) / 0.7f, 0.0f, 1.0f));
            lift = std::sin(PI_F * u) * L * ls + 0.035f * ls * air * fl + heel * (0.05f * run + 0.03f * boost) * ls;
        }
        // A phase smaller than last frame's, say 0.03 after 0.98, has wrapped, which is the
        // touchdown. It reports the footstep and kicks the ears, pack and hat once; _prev_ph must
        // be updated only after this test.
        if (ph < _prev_ph[i] && hs > 0.4f && br.grounded) {
            bridge->on_footstep(i);
            _ear_v[i] += eng::Vec2(-2.5f * run, 2 * run);
            _pack_v.x += 2.2f * run;
            _hat_v.x += (hero_v2 ? 0.35f : 1.6f) * run;
            _hb_v -= 0.8f + 1.8f * run;
        }
        _prev_ph[i] = ph;
        // The vertical target follows the root: lowering the body by 0.1 shortens the hip-to-foot
        // distance by 0.1, which keeps the planted foot at ground height.
        _leg_ik(i, f, hip_h + root_h - lift, 3);
        fs[i] = f;
    }

    float swing_l = std::clamp(fs[1] / std::max(reach, 0.01f), -1.3f, 1.3f);
    float swing_r = std::clamp(fs[0] / std::max(reach, 0.01f), -1.3f, 1.3f);
    if (hero_v2) {
        // Two frames at 60 a second, in cycles: at cadence 3 the arms trail by 0.1 of a cycle. The
        // left arm uses the phase of leg 1 and the right arm that of leg 0.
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
    // Negative pitch leans forward. Speeding up along the facing adds up to 10 degrees of lean,
    // and slowing down takes away up to 8.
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
    // Cancels the pelvis twist and roll set just above, so that the swaying hips don't drag the
    // feet off their spots. It is added, not assigned, to keep the angles the thighs already have.
    if (_gait_lock_on)
        for (int j : {THIGH_L, THIGH_R}) _trot[j] += Vec3(0, 0.6f * twist * DEG, -hip_roll * DEG);
    // The roll banks into turns and is in radians, unlike the pitch beside it: a yaw rate of 2 at
    // speed 4 gives 0.36, and the limit is 0.42.
    _trot[ROOT] = Vec3((root_lean + speed_lean) * DEG, 0, std::clamp(_yaw_rate * hs * 0.045f, -0.42f, 0.42f));

    // Walking accents fade out by run 0.3: a head nod on every step and a spine sway once per
    // cycle.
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

    // Sniffing overwrites the spine, head, ears, tail and arms chosen above, so it has to come
    // last. The root, hips and legs of the gait remain, except that below speed 0.1 the legs
    // stand.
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

// Taking off the floor keeps the result from 0 up to 1 for negative phases too: -0.25 gives 0.75.
float Anim64::frac_phase() const { return (float)(gait - std::floor(gait)); }

// Letting go of the stick at speed: both feet braced ahead, leaning back with a shudder.
void Anim64::_pose_brake(float, float hs) {
    float bt = (float)_brake_t;
    float e = _ease_out(std::clamp(bt / 0.07f, 0.0f, 1.0f));
    float h = std::sin(2 * PI_F * 7 * bt) * e;
    float root_y = -0.05f * ls * e;
    _troot_pos = Vec3(0, root_y + 0.006f * ls * h, 0);
    // Full lean needs a speed of 3, and it never drops below 40% of that. At speed 1.5 with e at 1
    // it is 6.5 degrees.
    float L = lerp(3, 13, e) * std::clamp(hs / 3, 0.4f, 1.0f);
    _trot[ROOT] = Vec3((L + 1.5f * h) * DEG, 0, 1.5f * std::sin(2 * PI_F * 5 * bt) * e * DEG);
    _r(SPINE, 2 * e);
    _r(HEAD, -(L + 2 * e) + 2 * h, 0, 3 * std::sin(20 * (float)t) * e);
    float legl = l1 + l2 - 0.004f;
    float dd = hip_h + root_y;
    // Ground reach from the lowered hip. The lead foot's 1.05 r is still about 0.945 of the full
    // extent, so the knee isn't forced straight.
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
    // The landing squash belongs to the first 0.02 seconds only; min keeps a deeper squash that is
    // already under way.
    if (bt < 0.02f) _sq = std::min(_sq, -0.06f);
    _k = 30;
    _gait_lock_target = 0;
}

// The turn-around skid: braced and leaning back with a shudder.
void Anim64::_pose_skid() {
    float st = (float)_st, tt = (float)t;
    float e = _ease_out(std::clamp(st / 0.08f, 0.0f, 1.0f));
    float h = std::sin(2 * PI_F * 7 * st) * e;
    _troot_pos = Vec3(0, -0.05f * ls + 0.006f * ls * h, 0);
    // The lean eases in over 0.08 seconds with hero_v2 and is at its full 18 degrees from the
    // first frame without it.
    float L = hero_v2 ? 12 * e : 18;
    _trot[ROOT] = Vec3((L + 1.5f * h) * DEG, 0, 2 * std::sin(2 * PI_F * 4.5f * st) * e * DEG);
    _leg_ik(0, 0.12f * ls, hip_h - 0.06f * ls, 6);
    _leg_ik(1, (hero_v2 ? 0.08f : 0.04f) * ls, hip_h - 0.07f * ls, 6);
    if (hero_v2) {
        _r(SPINE, 2);
        // The head pitches back by the root's L and the spine's 2 degrees, which keeps the gaze
        // level while the body leans.
        _r(HEAD, -(L + 2) + 2.5f * h, 0, 5 * std::sin(18 * tt));
        float w = std::sin(22 * tt);
        _arms(55 + 25 * w, 48, 55 - 25 * w, 48, 20, 20);
        _arm_stretch_l = _arm_stretch_r = 0.15f;
        _ear_target = {0.9f, 0.15f * h};
    } else {
        _r(SPINE, 12);
        _r(HEAD, 2, 0, 6 * std::sin(18 * tt));
        float w = std::sin(24 * tt);  // arms windmilling
        _arms(-30 + 40 * w, 65, -30 - 40 * w, 65, 30, 30);
        _ear_target = {0.9f, 0};
    }
    _eye_open = 1.15f;
    _k = 22;
}

// Crouched still, or crawling on the shared gait phase with the hands paddling.
void Anim64::_pose_crouch(float dt, float hs) {
    float ry = (hero_v2 ? -0.16f : -0.1f) * ls;
    if (hero_v2) _tsq_hold = -0.15f;
    _troot_pos = Vec3(0, ry, 0);
    _tspine_scale = 0.84f;
    if (hs > 0.1f) {
        const float amp = 0.085f, duty = 0.55f;
        // Ground covered per cycle. The floor hs / 7.5 limits the cadence to 7.5 cycles a second:
        // with ls 1 the first term is about 0.247, so the limit takes over near speed 1.85.
        float stride = _gait_lock_on ? std::max(2 * amp * ls * 0.8f / duty, hs / 7.5f) : 0.3f;
        gait = std::fmod(gait + hs * dt / stride, 1.0);
        _gait_lock_target = _gait_lock_on ? 1.0f : 0.0f;
        for (int i = 0; i < 2; ++i) {
            float ph = (float)std::fmod(gait + (i == 0 ? 0.0 : 0.5), 1.0);
            float f, lift = 0;
            if (ph < duty) {
                f = lerp(amp, -amp, ph / duty) * ls;
            } else {
                float u = (ph - duty) / (1 - duty);
                f = lerp(-amp, amp, 0.5f - 0.5f * std::cos(PI_F * u)) * ls;
                lift = 0.035f * ls * std::sin(PI_F * u);
            }
            _leg_ik(i, f, hip_h + ry - lift, 8);
            // Same wrap test as in the walk, on the same gait and _prev_ph, so changing between
            // walking and crawling carries the phase over.
            if (ph < _prev_ph[i] && bridge->grounded) bridge->on_footstep(i);
            _prev_ph[i] = ph;
        }
        float pad = std::sin(2 * PI_F * (float)gait);
        _tbody_pitch = (hero_v2 ? -40.0f : -26.0f) * DEG;
        _arms(75 + 35 * pad, 16, 75 - 35 * pad, 16, 30, 30);
        _r(HEAD, hero_v2 ? 34.0f : 26.0f, 6 * pad, 0);
        _r(SPINE, -6, 5 * pad, 0);
        if (hero_v2) {
            _r(HIPS, 0, 7 * pad, 9 * pad);
            _r(ROOT, 0, 0, 4 * pad);
        }
    } else {
        // Standing still, gait is left alone and the feet are slightly staggered. The sine b
        // breathes about once every two seconds, the head moving against the spine.
        _leg_ik(0, 0.03f * ls, hip_h + ry, 12);
        _leg_ik(1, -0.02f * ls, hip_h + ry, 12);
        float b = std::sin(3.2f * (float)t);
        _tbody_pitch = -9 * DEG;
        _r(SPINE, -18 + 1.5f * b);
        _r(HEAD, 14 - b);
        _arms(36, 22, 36, 22, 62, 62);
    }
    _ear_target = hero_v2 ? eng::Vec2(-0.95f, 0.75f) : eng::Vec2(-0.3f, 0.35f);
    _k = 16;
}

// A fixed pose that reads neither time nor speed. The root's drop ry is also given to both legs,
// so the feet stay at ground height.
void Anim64::_pose_crouch_slide() {
    float ry = -0.08f * ls;
    _troot_pos = Vec3(0, ry, 0);
    _tspine_scale = 0.92f;
    _leg_ik(0, 0.08f * ls, hip_h + ry, 8);
    _leg_ik(1, 0.03f * ls, hip_h + ry, 8);
    _r(SPINE, 10);
    _r(HEAD, 2);
    _arms(-30, 40, -30, 40, 20, 20);
    _ear_target = {0.6f, 0};
    _k = 18;
}
