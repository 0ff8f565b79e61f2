// The poses off the ground and on poles: jumps and falls with the secondary air layer, the
// bounce, the somersaults, the long jump, the dive, the air kick, wall slide and wall kick,
// the Bass Drop's somersault and drop, the knock-back, the bonk and the pole climb.
#include "anim/anim64.h"

#include "anim/anim64_bridge.h"
#include "engine/physics/physics_space.h"

#include <algorithm>
#include <cmath>

using eng::Vec3;

namespace {
float lerp(float a, float b, float w) { return Anim64::_lerp(a, b, w); }
float sstep(float a, float b, float x) { return Anim64::_sstep(a, b, x); }
constexpr float PI_F = Anim64::PI;
}  // namespace

// Rising the right arm reaches up and the left swings back; falling, the arms go out and the
// legs reach for the landing as the drop speeds up.
void Anim64::_pose_jump(bool big) {
    float vy = (float)bridge->vy, st = (float)_st;
    // r weighs the rising pose and f the falling one. Both come from vertical speed, not time, so
    // a jump that is cut short changes pose as soon as it slows. In the lerps below the first
    // value is the fall (r = 0) and the second the rise (r = 1).
    float r = sstep(-2.5f, 3.5f, vy), f = 1 - r;
    // The landing reach starts once vy drops below -3 and is full at -9.
    float lr = sstep(-3, -9, vy);
    if (!big) {
        _arms(lerp(60, -30, r), lerp(60, 32, r), lerp(60, 150, r), lerp(60, 25, r), lerp(25, 35, r), lerp(25, 10, r));
        _leg_raw(0, lerp(30, 60, r), lerp(-50, -90, r), 5);
        _leg_raw(1, lerp(12, -14, r), lerp(-35, -22, r), 5);
        _r(SPINE, -5 * r + 2 * f);
        _r(HEAD, 10 * r - 8 * f);
    } else {
        float k = _bell(st, 0, 0.32f);
        // One sine period over 0.45 s, faded out between 0.3 and 0.5 s. It enters the two thighs
        // with opposite signs, so the legs scissor during the turn.
        float c = std::sin(2 * PI_F * std::clamp(st / 0.45f, 0.0f, 1.0f)) * (1 - _seg(st, 0.3f, 0.5f));
        // The pirouette ends on exactly one turn, so holding that value afterwards looks the same
        // as no turn at all.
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
    // Around the top of the arc the spread, paddling arms take over from the blended ones. This
    // has to follow the _arms calls above.
    if (f > 0.5f) {
        float w = std::sin(10 * (float)t) * f;
        _r(ARM_L, 70 + 18 * w, 0, -62);
        _r(ARM_R, 70 - 18 * w, 0, 62);
    }
    // At vy = -3, r is already 0, so the small jump's legs stand at 30/-50 and 12/-35. These lerps
    // start from those same angles, which keeps the switch from showing.
    if (lr > 0) {
        _leg_raw(0, lerp(30, 18, lr), lerp(-50, -20, lr), 6);
        _leg_raw(1, lerp(12, 6, lr), lerp(-35, -14, lr), 6);
    }
    _ear_target = {lerp(-0.9f, 0.7f, r), 0.25f * f};
    if (!big && r > 0.5f) _sq = std::max(_sq, 0.1f * r);
    // Runs after the limbs and ears are set, because it adds offsets to them; an assignment to
    // _ear_target after it would wipe out the flapping.
    if (hero_v2) _air_secondary(vy, lr);
    _k = 16;
}

// Drifting limbs near the top of the arc, flapping ears on the way down.
void Anim64::_air_secondary(float vy, float lr) {
    float st = (float)_st;
    // a is the weight of the arc's top, full while the speed is within 1.5 either way and gone at
    // 5. q takes the drifting out again as the legs reach for the ground.
    float a = 1 - sstep(1.5f, 5, std::fabs(vy));
    float q = 1 - lr;
    float p = 2 * PI_F * st / 0.4f;
    for (int side = 0; side < 2; ++side) {
        float arm_ph = side == 0 ? 0.0f : 1.2f, leg_ph = side == 0 ? 0.0f : PI_F;
        int arm = side == 0 ? ARM_L : ARM_R, thigh = side == 0 ? THIGH_L : THIGH_R, shin = side == 0 ? SHIN_L : SHIN_R;
        _trot[arm].x += 16 * DEG * std::sin(p + arm_ph) * a * q;
        // The sine is shifted into 0 to 1, so the arms only open outwards, by at most 10 degrees,
        // and never cross inwards. At p / 2 this takes 0.8 s, twice the limb cycle.
        float spread = 10 * DEG * (0.5f + 0.5f * std::sin(p / 2)) * a * q;
        _trot[arm].z += side == 0 ? -spread : spread;
        _trot[thigh].x += 18 * DEG * std::sin(p + leg_ph) * a * q;
        // Only the positive half of the sine counts, so the knee bends further while its thigh is
        // offset upwards and is never pushed past straight by this term.
        _trot[shin].x -= 16 * DEG * std::max(0.0f, std::sin(p + leg_ph)) * a * q;
    }
    float d = sstep(0.5f, -4, vy) * q;
    _ear_target.y += 0.35f * std::sin(14 * st) * d;
    // Blending from the current values leaves the tail as it was set before when the weight is 0.
    _tail_wag_speed = lerp(_tail_wag_speed, 9, a);
    _tail_wag_amp = lerp(_tail_wag_amp, 24, std::max(a, d));
    _trot[HEAD].z += 5 * DEG * std::sin(p / 2) * a * q;
}

// Also the last phase of the bounce and of the wall kick. The paddling runs on t, not the state
// clock. In the legs it fades as lr grows, so from vy = -9 on they wait still at 18 and 6.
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
    // The inner lerp goes from straight to tucked by k, the outer one from there to the star by s.
    // With k = 1 and s = 0 the left thigh is at 85; with s = 1 it is at 30 whatever k is.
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
    // Called last so that its ears and _k win. It leaves _spin and _eye_open alone, so those keep
    // the values set above.
    if (bridge->vy < -2) _pose_fall();
}

// A somersault about `axis`: a tucked whole turn with a little overshoot, stretched to fill a
// long flight, then windmilling arms and pedalling legs until the landing nears.
void Anim64::_pose_flip(const Vec3& axis, float base, bool forward) {
    float g = std::max((float)bridge->p.gravity, 1.0f);
    // Time up and back down to the same height. With an entry speed of 12 and gravity 20 the
    // flight is 1.2 s, so a base of 0.5 stretches to 0.68 * 1.2 = 0.816 s. Flights of 0.2 s or
    // less keep the base, which must be positive because it divides the clock below.
    float flight = 2 * std::max(_entry_vy, 0.0f) / g;
    float dur = flight > 0.2f ? std::max(base, 0.68f * flight) : base;
    float st = (float)_st;
    // Left unclamped on purpose of the test below: reaching 1 selects the windmilling phase.
    float u = st / dur;
    const float o = 0.17f;
    if (u < 1) {
        float n = _ease_io(_seg(u, 0.06f, 0.9f));
        float k = _bell(u, 0.02f, 1);
        // The turn itself is over at u = 0.9, while the overshoot builds from 0.82, so the tuck
        // ends at one turn plus 0.17 rad.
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
    // Starts at 0.17 rad, the tuck's final angle less a whole turn, so the handover shows no jump.
    // The overshoot then swings back through zero after about 0.1 s and dies out.
    _spin = axis * (o * std::exp(-9 * s) * std::cos(15 * s));
    _arms(lerp(100 + 55 * std::sin(w), 62, lr), lerp(72, 80, e), lerp(100 + 55 * std::sin(w + PI_F), 62, lr), lerp(72, 80, e), 15, 15);
    float tl = lerp(18, 30 + 26 * std::sin(b) * q, e), tr = lerp(4, 22 + 26 * std::sin(b + PI_F) * q, e);
    // The shin follows the cosine where the thigh follows the sine, so the knee is most bent while
    // the thigh passes its middle on the way up. That makes the feet pedal in a loop instead of
    // swinging. The right leg runs half a cycle behind.
    float sl = lerp(-30, -48 - 28 * std::max(0.0f, std::cos(b)) * q, e);
    float sr = lerp(-18, -40 - 28 * std::max(0.0f, std::cos(b + PI_F)) * q, e);
    _leg_raw(0, lerp(tl, 18, lr), lerp(sl, -20, lr), 9);
    _leg_raw(1, lerp(tr, 6, lr), lerp(sr, -14, lr), 9);
    _r(SPINE, 4 + 4 * std::sin(w / 2), 6 * std::sin(w), 0);
    _r(HEAD, 6 - 6 * lr, -4 * std::sin(w), 0);
    _ear_target = {-0.4f, 0.6f};
    _k = 14;
}

// Flat out forward at take-off, rising through a flight estimated from the take-off speed,
// arms paddling from ahead down to the sides.
void Anim64::_pose_long_jump() {
    float st = (float)_st, vy = (float)bridge->vy;
    // The floors keep this finite and positive: gravity counts as at least 1, a downward entry as
    // 0, and the flight lasts at least 0.4 s. Entry speed 6 with gravity 15 gives 0.8 s.
    float F = std::max(2 * std::max(_entry_vy, 0.0f) / std::max((float)bridge->p.long_jump_gravity, 1.0f), 0.4f);
    float pr = std::clamp(st / F, 0.0f, 1.0f), s = _bell(st, 0, 0.5f), lr = sstep(-3, -8, vy);
    float a = 12 * std::sin(8 * st) * (1 - lr), l = 16 * std::sin(15 * st) * (1 - lr);
    // Leans at -62 degrees at take-off, -40 at the end of the estimated flight, and -30 with the
    // landing reach full.
    _tbody_pitch = (-62 + 22 * pr + 10 * lr) * DEG;
    float x = lerp(165, 40, _ease_io(pr)) + a;
    // x already contains +a, so taking off 2a leaves the right arm at -a and the arms paddle in
    // opposition. For a middle of 100 and a = 12 they stand at 112 and 88.
    _arms(x, 18 + 10 * pr, x - 2 * a, 18 + 10 * pr, lerp(0, 30, pr), lerp(0, 30, pr));
    _leg_raw(0, lerp(-30 + l, 34, lr), lerp(-30, -40, lr), 6);
    _leg_raw(1, lerp(-18 - l, 26, lr), lerp(-18, -30, lr), 6);
    _r(SPINE, -6 + 8 * pr);
    _r(HEAD, lerp(46, 24, pr));
    _ear_target = {1.2f, 0.15f * std::sin(11 * st)};
    _lid_tilt = 0.35f;
    _eye_open = 0.85f;
    _tspine_scale = 1 + 0.08f * s;
    _k = 14;
}

// One fast sine kicks the legs in opposition and shakes the arms by 0.4 of it. The head's 64 bends
// back against most of the body's -80, so he looks ahead and not at the ground.
void Anim64::_pose_dive() {
    float l = 10 * std::sin(16 * (float)_st);
    _tbody_pitch = -80 * DEG;
    _arms(165 + 0.4f * l, 16, 165 - 0.4f * l, 16, 0, 0);
    _leg_raw(0, -16 + l, -14, 7);
    _leg_raw(1, -10 - l, -10, 7);
    _r(SPINE, -6);
    _r(HEAD, 64);
    _ear_target = {1.3f, 0};
    _lid_tilt = 0.4f;
    _eye_open = 0.8f;
    _tspine_scale = 1.07f;
    _k = 30;
}

// The flying kick: the right knee chambers, then the leg shoots out straight forward.
void Anim64::_pose_jump_kick() {
    float u = std::clamp((float)(_st / std::max(bridge->p.jump_kick_time, 0.05)), 0.0f, 1.0f);
    float c = _ease_io(_seg(u, 0, 0.12f));
    // The extension grows from 0.1 to 0.3 of the kick, holds until 0.7 and is gone at the end.
    float e = _ease_out(_seg(u, 0.1f, 0.3f)) * (1 - _ease_io(_seg(u, 0.7f, 1)));
    _tbody_pitch = 22 * DEG * e;
    // While e is 0 the leg follows the chamber, up to 70 at the thigh and -100 at the shin; with e
    // = 1 it is at 105 and -2. Since c stays 1, the leg folds back into the chamber when e fades,
    // not down to rest.
    _r(THIGH_R, lerp(70 * c, 105, e), 0, 6);
    _r(SHIN_R, lerp(-100 * c, -2, e));
    _leg_raw(0, -20, -80, 6);
    _r(SPINE, 12 * e, -15 * e, 0);
    _r(HEAD, -10 * e);
    _arms(30 - 40 * e, 60, 30 - 40 * e, 60, 20, 20);
    _lid_tilt = 0.45f;
    _eye_open = 0.8f;
    _k = 30;
}

// The newer rig keeps its right arm near 112 and stretched while the left one swings 10 degrees
// around 55. The older rig holds both arms up and shifts them by no more than 3 degrees.
void Anim64::_pose_wall_slide() {
    float tt = (float)t;
    if (hero_v2) {
        float j = std::sin(TAU * 14 * tt);  // a judder against the wall
        _tbody_pitch = -10 * DEG;
        _troot_pos = Vec3(0.004f * j, 0.003f * j, -0.06f);
        _arms(55 + 10 * std::sin(9 * tt), 70, 112 + 2 * j, 8, 20, 12);
        _arm_stretch_r = 0.3f;
        _leg_raw(1, 78, -18, 6);
        _leg_raw(0, 12 + 8 * std::sin(7 * tt), -42, 10);
        _r(SPINE, 4, -10, 0);
        _r(HEAD, 10, 52, 12 + 2 * j);
        _ear_target = {-0.7f, 0.5f};
        _eye_open = 0.45f;
        _lid_tilt = 0.55f;
        _tail_wag_speed = 16;
        return;
    }
    float w = 0.5f * std::sin(20 * tt);
    _tbody_pitch = -6 * DEG;
    _troot_pos = Vec3(0, 0, -0.05f);
    _arms(118 + 6 * w, 32, 108 - 6 * w, 28, 25, 25);
    _leg_raw(0, 60, -60, 8);
    _leg_raw(1, 18, -45, 8);
    _r(SPINE, 6);
    _r(HEAD, 16, 0, 4 * w);
    _ear_target = {-0.5f, 0.4f};
}

// The push off the wall, then the double jump's pirouette on this state's clock while rising.
void Anim64::_pose_wall_kick() {
    float st = (float)_st;
    if (st < 0.3f) {
        float p = 1 - _ease_io(_seg(st, 0, 0.3f));
        _leg_raw(0, lerp(-10, -45, p), -10, 6);
        _leg_raw(1, lerp(-5, -35, p), -16, 6);
        _arms(lerp(120, 150, p), 35, lerp(120, 150, p), 35, 10, 10);
        _tbody_pitch = -20 * DEG * p;
        _r(HEAD, 10);
        _tspine_scale = 1 + 0.06f * p;
        _ear_target = {-1, 0};
        _lid_tilt = 0.3f;
        _k = 26;
    } else if (bridge->vy > -2) {
        // The state clock has run since the push, so the turn that spans 0.02 to 0.5 s is joined
        // at 0.28 / 0.48, about 58 % of its time. If he is already dropping faster than 2 by then,
        // the pirouette is skipped.
        _pose_jump(true);
    } else {
        _pose_fall();
    }
}

// The Bass Drop: a tucked forward somersault, then the drop seat first with the arms up,
// stretching just before the ground meets him.
void Anim64::_pose_ham_slam() {
    float u = (float)(_st / std::max(bridge->p.slam_spin_time, 1e-4)), vy = (float)bridge->vy;
    if (u < 1) {
        // k tucks, n turns and o opens out. The opening starts at 0.84, just before the turn
        // finishes at 0.86, so the two flow together.
        float k = _ease_io(_seg(u, 0, 0.16f)), n = _ease_io(_seg(u, 0.12f, 0.86f)), o = _ease_io(_seg(u, 0.84f, 1));
        // Held at a whole turn from u = 0.86, which looks the same as no spin; the drop phase
        // below does not set _spin.
        _spin = Vec3(-TAU * n, 0, 0);
        _leg_raw(0, lerp(lerp(20, 100, k), 100, o), lerp(lerp(-30, -140, k), -110, o), 12);
        _leg_raw(1, lerp(lerp(15, 96, k), 96, o), lerp(lerp(-25, -134, k), -104, o), 12);
        float m = lerp(lerp(60, 55, k), 168, o);
        _arms(m, lerp(40, 24, o), m, lerp(40, 24, o), lerp(110, 10, o), lerp(110, 10, o));
        _r(SPINE, lerp(-28 * k, 10, o));
        _r(HEAD, lerp(-18 * k, -22, o));
        _tbody_pitch = 25 * DEG * o;
        _tspine_scale = 1 - 0.08f * k * (1 - o);
        _eye_open = lerp(1, 0.2f, k * (1 - o));
        _ear_target = {0.6f, 0};
        if (u < 0.06f) _sq = std::min(_sq, -0.08f);
        _k = 34;
        return;
    }
    // Fall speed as a share of 18: at vy = -9 the body stretches to 1.05 and the limbs tremble by
    // up to 1 degree.
    float s = std::clamp(-vy / 18, 0.0f, 1.0f), j = 2 * std::sin(40 * (float)t) * s;
    _tbody_pitch = 34 * DEG;
    _leg_raw(0, 118 + j, -96, 16);
    _leg_raw(1, 112 - j, -90, 16);
    _arms(160 + j, 30, 160 - j, 30, 6, 6);
    _r(SPINE, 14);
    _r(HEAD, -30);
    _tspine_scale = 1 + 0.1f * s;
    // World metres against animation units per second, as tuned.
    if (vy < -1 && _ground_distance() < -0.055f * vy) {
        // The limit grows with speed: 0.99 at vy = -18 but 0.495 at -9, so a faster drop stretches
        // from higher up. Testing the speed first saves the ray cast when he is not dropping.
        _tspine_scale = 1.15f;
        _sq = std::max(_sq, 0.15f);
    }
    _sq = std::max(_sq, 0.12f * s);
    _ear_target = {-0.6f, -1};
    _lid_tilt = 0.55f;
    _eye_open = 0.7f;
    _k = 34;
}

// Height of the bridge's origin above the ground, or 99 when there is no ground within reach or
// nothing to ask. 99 is far above the limit the drop compares with, so it reads as "not near".
float Anim64::_ground_distance() const {
    if (!bridge || !bridge->is_inside_tree()) return 99;
    eng::PhysicsSpace* space = eng::PhysicsSpace::of(bridge);
    if (!space) return 99;
    Vec3 o = bridge->get_global_position();
    // Starting 0.05 above the origin lets the ray still hit a floor that is level with it. The ray
    // is 6 long, so it reaches 5.95 below the origin, and it ignores the bridge's own body.
    Vec3 from = o + Vec3(0, 0.05f, 0);
    eng::RayResult hit = space->intersect_ray(from, from - Vec3(0, 6, 0), {bridge->get_rid()}, 1u);
    if (!hit) return 99;
    return std::max(o.y - hit.position.y, 0.0f);
}

// Knocked back through the air: one full turn to the left, limbs flailing, eyes shut.
void Anim64::_pose_hurt_air() {
    float w = std::sin(16 * (float)t);
    _spin = Vec3(0, TAU * _ease_out((float)_st / 0.55f), 0);
    _tbody_pitch = 24 * DEG;
    _arms(150 + 22 * w, 70, 150 - 22 * w, 70, 30, 30);
    _leg_raw(0, 50 + 15 * w, -60, 12);
    _leg_raw(1, 30 - 15 * w, -40, 12);
    _r(SPINE, 22);
    _r(HEAD, 18, 0, 10 * w);
    _eye_open = 0;
    _ear_target = {-1, 1};
    _k = 22;
}

// Splat against the wall, thrown back, a dazed shake as the splat fades.
void Anim64::_pose_bonk() {
    float st = (float)_st;
    // s is the splat, full on contact and gone after 0.18 s. It pushes the body forward, and the
    // head shake is scaled by 1 - s, so the daze only sets in as the splat lets go.
    float s = 1 - _ease_out(_seg(st, 0, 0.18f));
    _tbody_pitch = lerp(-8, 40, _ease_io(_seg(st, 0.1f, 0.5f))) * DEG;
    _troot_pos = Vec3(0, 0, 0.1f * s);
    _arms(lerp(150, 120, s), 75, lerp(150, 120, s), 75, 20, 20);
    _leg_raw(0, 40, -50, 12);
    _leg_raw(1, 25, -35, 12);
    _r(HEAD, 14, 0, 12 * std::sin(18 * (float)t) * (1 - s));
    if (st < 0.05f) _sq = std::min(_sq, -0.2f);
    _eye_open = st < 0.3f ? 0.0f : 0.5f;
    _ear_target = {1, 0.8f};
    _k = 24;
}

// Hugging the pole: hands and knees climb in turn, one cycle per 0.5 of travel, so holding
// still freezes the phase.
void Anim64::_pose_pole() {
    // At a travel of 0.125 the phase is a quarter cycle: the left arm is at 148 and the right at
    // 116, the left thigh at 54 and the right at 86, so opposite hand and knee rise together.
    // Breathing uses t and goes on while he holds still.
    float c = TAU * (float)bridge->pole_climb_travel / 0.5f, s = std::sin(c), b = std::sin(2.4f * (float)t);
    float h = hero_v2 ? 0.03f * std::fabs(std::sin(c)) : 0.0f;
    _troot_pos = Vec3(0, 0.01f * b + h, -0.05f);
    float A = hero_v2 ? ARM_ABD : 0.0f;
    _arms(132 + 16 * s, -14 - A, 132 - 16 * s, -14 - A, 70 - 14 * s, 70 + 14 * s);
    _leg_raw(0, 70 - 16 * s, -96 + 10 * s, 26);
    _leg_raw(1, 70 + 16 * s, -96 - 10 * s, 26);
    _r(SPINE, -8 + 1.5f * b, 4 * s, 0);
    _r(HEAD, 8, 38, 10);
    _ear_target = {0.2f, 0.2f};
    _k = 18;
}
