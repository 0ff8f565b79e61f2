// The animator's frame: state entry, motion estimates, brake and settle, the target pose,
// overlays, blend, springs and output through the skeleton adapter, then the foot-floor fix.
// Sections: setup (legs, lids, switches), building blocks, the frame (entry, estimates, brake,
// dispatch, overlays, blend), springs and output, impulses and trails. The pose functions live
// in anim64_idle, anim64_poses (gait), anim64_actions, anim64_air; the face and the headwear
// in anim64_face and anim64_headwear.
#include "anim/anim64.h"

#include "anim/anim64_bridge.h"
#include "anim/rig_fix64.h"
#include "anim/swoosh64.h"
#include "engine/physics/physics_space.h"
#include "engine/scene/scene_tree.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <map>

using eng::Mat3;
using eng::Transform3D;
using eng::Vec2;
using eng::Vec3;

namespace {
constexpr float PI = 3.14159265358979f;

float clampf(float v, float lo, float hi) { return std::clamp(v, lo, hi); }
Vec2 clamp2(Vec2 v, float x, float y) { return {clampf(v.x, -x, x), clampf(v.y, -y, y)}; }
float lerpf(float a, float b, float t) { return a + (b - a) * t; }
// Subtracting the floor rather than truncating keeps negative input in the cycle: -0.25 gives
// 0.75.
float frac(double x) { return (float)(x - std::floor(x)); }

}  // namespace

// The order must match enum Joint, because the enum value is both the index into _rot and _trot
// and the joint number handed to skel. Inserting a name in one place alone shifts each joint after
// it.
const std::array<const char*, Anim64::JOINT_COUNT> Anim64::JOINTS = {
    "root", "hips", "spine", "head", "ear_l", "ear_r", "arm_l", "forearm_l", "arm_r", "forearm_r", "thigh_l",
    "shin_l", "thigh_r", "shin_r", "tail", "backpack", "head_top", "ear_l_2", "ear_r_2", "tail_2", "tail_3"};

// Gates the take-off crouch in _overlays. wall_kick is not listed, so it gets no crouch; its
// stretch is set in _on_jumped instead.
bool Anim64::in_jump_kinds(const std::string& s) {
    for (const char* k : {"jump", "double_jump", "triple_jump", "backflip", "side_flip", "long_jump", "rollout", "bounce"})
        if (s == k) return true;
    return false;
}
// States that take the landing dip on top of their pose. slam_land is left out, so its own pose is
// not pushed down a second time.
bool Anim64::in_land_overlay_states(const std::string& s) {
    for (const char* k : {"idle", "walk", "crouch", "skid", "sniff"})
        if (s == k) return true;
    return false;
}
// States in which _foot_floor_fix may bend the legs. The bridge must also report grounded.
bool Anim64::in_ground_feet_states(const std::string& s) {
    for (const char* k : {"idle", "walk", "sniff", "skid", "crouch", "crouch_slide", "punch", "slam_land", "slide_getup"})
        if (s == k) return true;
    return false;
}

Anim64::Anim64() { set_name("Anim64"); }
Anim64::~Anim64() = default;

// ---------------------------------------------------------------- setup

void Anim64::setup(Anim64Bridge* player, eng::Skeleton3D* sk) {
    // Runs while paused, but holds the pose itself (the visual's children keep running).
    set_process_mode(PROCESS_MODE_ALWAYS);
    if (player && player->visual) player->visual->set_process_mode(PROCESS_MODE_ALWAYS);
    bridge = player;
    skeleton = sk;
    if (skeleton && bridge && bridge->visual) {
        std::vector<std::string> names(JOINTS.begin(), JOINTS.end());
        skel = std::make_unique<RigAdapters64::Skel>(skeleton, bridge->visual, names);
    }
    // Has to follow the creation of skel, whose skeleton-to-character transform it uses. Without
    // skel the default leg lengths stay.
    _measure_legs();
    // Both eyelid bones must exist to select this rig variant. The flag then changes arm spread,
    // spring limits, landing and the space probe, not just the lids.
    hero_v2 = skeleton && skeleton->find_bone("eyelid_l") >= 0 && skeleton->find_bone("eyelid_r") >= 0;
    if (hero_v2) {
        _lid_bones = {skeleton->find_bone("eyelid_l"), skeleton->find_bone("eyelid_r")};
        // Scale is stripped first because quat_cast expects a pure rotation matrix.
        for (int i = 0; i < 2; ++i)
            _lid_rest[i] = glm::quat_cast(eng::basis_orthonormalized(skeleton->get_bone_rest(_lid_bones[i]).basis));
    } else if (skeleton) {
        // Needed here already, since the skin sampling on the next line reads model_root. The same
        // fallback further down serves the paths that skip this branch.
        if (model_root == nullptr && bridge) model_root = bridge->model;
        _lid_mats = RigFix64::add_eyelids(skeleton, RigFix64::sample_lid_skin(model_root));
        if (eng::Node* socket = skeleton->find_child("EyelidSocket", false))
            for (int i = 0; i < 2 && i < (int)socket->get_children().size(); ++i)
                _lid_nodes[i] = dynamic_cast<eng::Node3D*>(socket->get_children()[i]);
    }
    _rot.fill(Vec3(0.0f));
    _trot.fill(Vec3(0.0f));
    rng.seed(6464);
    _read_dev_switches();
    if (model_root == nullptr && bridge) model_root = bridge->model;
    if (bridge) {
        // Starts the yaw memory at the current facing, so the first frame does not read the whole
        // angle from zero as a turn.
        _prev_yaw = (float)bridge->facing_yaw;
        bridge->landed.connect(this, [this](double i) { _on_landed(i); });
        bridge->jumped.connect(this, [this](std::string k) { _on_jumped(k); });
        bridge->ground_pounded.connect(this, [this](Vec3 p) { _on_slam(p); });
        bridge->teleported.connect(this, [this]() { _on_teleported(); });
        bridge->attacked.connect(this, [this](std::string k) { _on_attacked(k); });
    }
}

// Replaces the default leg lengths with those of the rig, measured from the rest pose in character
// space. Each early return comes before the first assignment to a length, so a rig that fails a
// check keeps the full set of defaults rather than a mix.
void Anim64::_measure_legs() {
    if (!skel || !skeleton) return;
    int th = skeleton->find_bone("thigh_r"), sh = skeleton->find_bone("shin_r"), ft = skeleton->find_bone("foot_r");
    if (th < 0 || sh < 0) return;
    const Transform3D& x = skel->skeleton_in_character();
    Vec3 T = x.xform(skeleton->get_bone_global_rest(th).origin);
    Vec3 S = x.xform(skeleton->get_bone_global_rest(sh).origin);
    // With no foot bone the knee's height above the character origin stands in for the lower leg.
    // With one, it is knee to ankle plus the ankle's height, so that the leg reaches the floor and
    // not just the ankle.
    float shin = S.y;
    Vec3 F(0.0f);
    if (ft >= 0) {
        F = x.xform(skeleton->get_bone_global_rest(ft).origin);
        shin = glm::length(F - S) + std::max(F.y, 0.0f);
    }
    float thigh = glm::length(S - T);
    if (thigh < 0.02f || shin < 0.02f) return;
    l1 = thigh;
    l2 = shin;
    hip_h = T.y;
    _foot_bones = {skeleton->find_bone("foot_l"), ft};
    _has_foot_bones = _foot_bones[0] >= 0 && _foot_bones[1] >= 0;
    if (ft >= 0) _sole_h = F.y;
    // Ratio to the reference leg of 0.13 + 0.16 = 0.29. Measured lengths that sum to 0.435 give
    // 1.5, and offsets multiplied by ls grow by that factor.
    ls = clampf((l1 + l2) / (L1 + L2), 0.3f, 2.0f);
    std::printf("[Anim64] rigged legs: thigh %.3f m, shin+foot %.3f m, hip %.3f m, leg scale %.2f\n", l1, l2, hip_h, ls);
    std::fflush(stdout);
}

// Switches of an optional developer node "Dev" directly under the root; nothing in the game
// makes one.
void Anim64::_read_dev_switches() {
    eng::SceneTree* tree = get_tree();
    if (!tree || !tree->get_root()) return;
    auto* dev = dynamic_cast<const Anim64DevArgs*>(tree->get_root()->find_child("Dev", false));
    if (!dev) return;
    if (dev->has_arg("no-gait-lock")) _gait_lock_on = false;
    if (dev->has_arg("no-foot-lock")) _foot_lock_on = false;
    if (dev->has_arg("no-cam-turn")) _cam_turn_on = false;
    if (dev->has_arg("no-run-boost")) _run_boost_on = false;
    std::string g = dev->arg("lock-gain", "");
    // atof yields 0 for text that is not a number, which the clamp turns into 0.2.
    if (!g.empty()) _lock_gain = clampf((float)std::atof(g.c_str()), 0.2f, 2.0f);
}

// ---------------------------------------------------------------- building blocks

void Anim64::_r(int j, float x, float y, float z) { _trot[j] = Vec3(x, y, z) * DEG; }

// Both z arguments are mirrored, so equal lz and rz give a symmetric pose. On hero_v2 12 degrees
// are added per side: lz = 10 becomes -22 on the left arm, and -10 on the other rig.
void Anim64::_arms(float lx, float lz, float rx, float rz, float lf, float rf) {
    float abd = hero_v2 ? ARM_ABD : 0.0f;
    _r(ARM_L, lx, 0, -(lz + abd));
    _r(ARM_R, rx, 0, rz + abd);
    _r(FOREARM_L, lf);
    _r(FOREARM_R, rf);
}

// Sets the angles directly and drops any IK request for this side, so _foot_floor_fix lets its
// correction fade instead of bending this leg. The last leg call for a side in a frame decides
// which way it is treated.
void Anim64::_leg_raw(int side, float thigh, float shin, float splay) {
    _r(side == 0 ? THIGH_L : THIGH_R, thigh, 0, side == 0 ? -splay : splay);
    _r(side == 0 ? SHIN_L : SHIN_R, shin);
    _ik_req[side].reset();
}

// Stores the uncorrected distance d but solves with last frame's floor correction taken off.
// _foot_floor_fix needs the raw d to solve again with a new correction; storing the shortened one
// would count it twice.
void Anim64::_leg_ik(int side, float f, float d, float splay) {
    _ik_req[side] = IkReq{f, d, splay};
    Vec2 a = _ik_solve(f, d - _foot_fix[side]);
    _trot[side == 0 ? THIGH_L : THIGH_R] = Vec3(a.x, 0, (side == 0 ? -splay : splay) * DEG);
    _trot[side == 0 ? SHIN_L : SHIN_R] = Vec3(a.y, 0, 0);
}

void Anim64::_stand_legs(float root_y, float fl, float fr, float splay) {
    // The hip-to-floor distance follows the root offset, which keeps the feet planted while the
    // body sinks: hip_h 0.29, root_y -0.05 and ls 1 give 0.236. The small deduction leaves the
    // knee slightly bent.
    float d = hip_h + root_y - 0.004f * ls;
    _leg_ik(0, fl * ls, d, splay);
    _leg_ik(1, fr * ls, d, splay);
}

// Two-bone solution by the law of cosines: a is the direction from hip to foot, b the angle
// between that line and the thigh, k the inner knee angle.
Vec2 Anim64::_ik_solve(float f, float d) const {
    // The upper limit stops just short of full reach and the lower one keeps D away from zero,
    // which divides below. The direction a still comes from the unclamped target, so a foot out of
    // reach is aimed at with a nearly straight leg.
    float D = clampf(std::sqrt(f * f + d * d), 0.04f * ls, l1 + l2 - 0.002f);
    float a = std::atan2(f, d);
    float b = std::acos(clampf((l1 * l1 + D * D - l2 * l2) / (2 * l1 * D), -1, 1));
    float k = std::acos(clampf((l1 * l1 + l2 * l2 - D * D) / (2 * l1 * l2), -1, 1));
    // With l1 = 0.13, l2 = 0.16, f = 0 and d = 0.25 the thigh swings about 34 degrees forward and
    // the shin bends back about 61, which puts the foot straight under the hip.
    return {a + b, -(PI - k)};
}

float Anim64::_ease_out(float x) {
    float c = clampf(x, 0, 1);
    return 1 - (1 - c) * (1 - c);
}
float Anim64::_ease_io(float x) {
    float c = clampf(x, 0, 1);
    return c * c * (3 - 2 * c);
}
// Position of u between a and b, held to 0..1. The floor on the width avoids a division by zero,
// so a equal to b acts as a step.
float Anim64::_seg(float u, float a, float b) { return clampf((u - a) / std::max(b - a, 0.0001f), 0, 1); }
// Zero at a and b and outside them, one halfway between, so a pulse built on it starts and ends
// without a jump.
float Anim64::_bell(float u, float a, float b) { return std::sin(PI * _seg(u, a, b)); }
// Takes time in 60ths of a second: up over 2, held to 4, back to zero at 15, with 0.5 at 9.5.
// Negative input gives 0, which the delayed head motion in _overlays relies on.
float Anim64::_land_curve(float lf) {
    if (lf < 0) return 0;
    if (lf < 2) return _ease_out(lf / 2);
    if (lf < 4) return 1;
    return 1 - _ease_io((lf - 4) / 11);
}

void Anim64::_spring2(Vec2& pos, Vec2& vel, const Vec2& target, float k, float c, float dt) {
    // Velocity is updated first and the position then moves with the new velocity. Swapping the
    // two would feed energy into the stiffer springs at long steps.
    Vec2 acc = (target - pos) * k - vel * c;
    vel += acc * dt;
    pos += vel * dt;
}

Mat3 Anim64::_joint_basis(int j, const Vec3& r) const {
    Mat3 b = eng::basis_from_euler(r);
    // Zero means no stretch, not zero size. Other values scale the joint evenly on all three axes.
    if (_smear[j] > 0.0f) b *= _smear[j];
    return b;
}

// ---------------------------------------------------------------- the frame

void Anim64::frame(double delta) {
    if (!bridge || !skel) return;
    // The node also processes while the tree is paused, so it must stop itself here. Clocks and
    // springs stand still and the last pose stays on the rig.
    if (eng::SceneTree* tree = get_tree(); tree && tree->is_paused()) return;
    // The lower bound protects the divisions by dt below, the upper one the springs. A hitch of
    // 0.2 s therefore advances the animation by just 0.05 s.
    float dt = (float)std::clamp(delta, 0.0001, 0.05);
    t += dt;
    Anim64Bridge& b = *bridge;

    // State entry.
    const std::string& s = b.state;
    // A new combo step counts as a new entry although the state is still punch; otherwise _st
    // would run on and the second strike would start partway through. On the entry frame _st is
    // exactly 0.
    if (s != _state || (s == "punch" && b.combo_step != _combo_seen)) {
        _prev_state_name = _state;
        _state = s;
        _st = 0.0;
        _combo_seen = b.combo_step;
        _entry_vy = (float)b.vy;
        if (_prev_state_name == "skid" && (s == "idle" || s == "walk")) {
            _settle_t = 0.0;
            for (auto& v : _ear_v) v += Vec2(8, -2);
            _hat_v.x -= 4;
        }
        if (s == "ledge_hang")
            for (auto& v : _ear_v) v += Vec2(-6, 9);
    } else {
        _st += dt;
    }

    // Motion estimates.
    Vec3 v = b.velocity;
    float hs = std::sqrt(v.x * v.x + v.z * v.z);
    float yaw = (float)b.facing_yaw;
    // Wrapping keeps the step small where the yaw crosses half a turn: from 3.1 to -3.1 counts as
    // about +0.08 rad, not -6.2.
    float raw_rate = eng::wrap_angle(yaw - _prev_yaw) / dt;
    _yaw_rate = clampf(_yaw_rate + (raw_rate - _yaw_rate) * (1 - std::exp(-10 * dt)), -12, 12);
    // Velocity differences are noisy from frame to frame, so they are smoothed with an exponential
    // weight that depends on dt. _apply uses the result to drive the ears, pack, hat and head.
    _accel += ((v - _prev_vel) / dt - _accel) * (1 - std::exp(-12 * dt));
    _prev_yaw = yaw;
    _prev_vel = v;

    // Brake and settle.
    bool braking = b.braking && s == "walk" && hs > 0.3f;
    if (braking) {
        // A negative _brake_t means not braking. The impulses and the choice of leading leg happen
        // once, on the frame the brake starts.
        if (_brake_t < 0) {
            _brake_t = 0;
            _brake_lead = frac(gait) < 0.5f ? 0 : 1;
            for (auto& ev : _ear_v) ev += Vec2(9, -3);
            _pack_v.x += 6;
            _hat_v.x += 4;
        } else {
            _brake_t += dt;
        }
    } else if (_brake_t >= 0) {
        // Settling starts if the brake ended in a near stop. Letting go of it at a speed of 0.6 or
        // more in walk leaves the settle clock alone.
        if (s == "idle" || (s == "walk" && hs < 0.6f)) _settle_t = 0;
        _brake_t = -1;
    }
    _settle_t += dt;

    // The order of these calls matters. The pose writes onto neutral targets, the overlays adjust
    // them, _blend eases with the final _k, _apply writes the joints, and the floor fix then reads
    // the posed feet back from the skeleton.
    _reset_targets();
    _dispatch(s, dt, hs);
    _overlays(s, dt);
    _blend(dt);
    _apply(dt);
    _foot_floor_fix(s, dt);
}

// Whatever a pose function does not set falls back to these values, so nothing leaks from the
// previous state. _spin is not eased by _blend but goes straight into the root, so a flip has to
// set it anew each frame.
void Anim64::_reset_targets() {
    _trot.fill(Vec3(0.0f));
    _troot_pos = Vec3(0.0f);
    _tbody_pitch = 0;
    _tspine_scale = 1;
    _spin = Vec3(0.0f);
    _k = 16;
    _gait_lock_target = 0;
    _ear_target = Vec2(0.0f);
    _eye_open = 1;
    _lid_tilt = 0;
    _tail_wag_speed = 3;
    _tail_wag_amp = 12;
    _hat_tug = _hat_lift = _hat_tip = 0;
    _arm_stretch_r = _arm_stretch_l = _thigh_stretch_r = 0;
    _tsq_hold = 0;
    _cam_turn_target = 0;
    _ik_req[0].reset();
    _ik_req[1].reset();
}

void Anim64::_dispatch(const std::string& s, float dt, float hs) {
    const Anim64Bridge& b = *bridge;
    // Leaving idle forgets the running variation and its timer, so the next idle starts from the
    // beginning.
    if (s != "idle") {
        _idle_time = 0;
        _idle_var.clear();
    }
    if (s == "idle") _pose_idle(dt);
    else if (s == "walk") _pose_walk(dt, hs, false);
    else if (s == "sniff") _pose_walk(dt, hs, true);
    else if (s == "skid") _pose_skid();
    else if (s == "crouch") _pose_crouch(dt, hs);
    else if (s == "crouch_slide") _pose_crouch_slide();
    else if (s == "punch") _pose_punch(b.combo_step);
    else if (s == "slam_land") _pose_slam_land();
    else if (s == "belly_slide") _pose_belly_slide(hs);
    else if (s == "slide_getup") _pose_getup();
    else if (s == "hurt_land") _pose_lying(s);
    else if (s == "ledge_hang") _pose_ledge_hang();
    else if (s == "ledge_climb") _pose_ledge_climb();
    else if (s == "pole_climb") _pose_pole();
    else if (s == "jump") _pose_jump(false);
    else if (s == "double_jump") _pose_jump(true);
    else if (s == "bounce") _pose_bounce();
    else if (s == "wall_kick") _pose_wall_kick();
    else if (s == "triple_jump") _pose_flip({-1, 0, 0}, 0.62f, true);
    else if (s == "backflip") _pose_flip({1, 0, 0}, 0.7f, false);
    else if (s == "side_flip") _pose_flip({0, 0, 1}, 0.62f, false);
    else if (s == "rollout") _pose_flip({-1, 0, 0}, 0.42f, true);
    else if (s == "long_jump") _pose_long_jump();
    else if (s == "dive") _pose_dive();
    else if (s == "jump_kick") _pose_jump_kick();
    else if (s == "wall_slide") _pose_wall_slide();
    else if (s == "ham_slam") _pose_ham_slam();
    else if (s == "hurt_air") _pose_hurt_air();
    else if (s == "bonk") _pose_bonk();
    else _pose_fall();
}

void Anim64::_overlays(const std::string& s, float dt) {
    const Anim64Bridge& b = *bridge;
    float f = (float)_st * 60.0f;
    // Take-off crouch.
    if (in_jump_kinds(s) && f < 6) {
        // crouch is 1 on the entry frame and gone after 2.2 frames of 1/60 s. ext is weighted by 1
        // - crouch, so the legs straighten as the crouch releases.
        float crouch = 1 - _ease_out(f / 2.2f);
        float ext = _bell(f, 0.6f, 6) * (1 - crouch);
        float depth = s == "backflip" ? 0.15f : 0.045f;
        _troot_pos.y -= depth * ls * crouch;
        // The outer blend wins: at crouch 1 the thigh is at 48 degrees whatever the pose asked
        // for, and at crouch 0 just the extension remains.
        for (int j : {THIGH_L, THIGH_R}) _trot[j].x = lerpf(lerpf(_trot[j].x, -6 * DEG, ext), 48 * DEG, crouch);
        for (int j : {SHIN_L, SHIN_R}) _trot[j].x = lerpf(lerpf(_trot[j].x, -4 * DEG, ext), -86 * DEG, crouch);
        for (int j : {ARM_L, ARM_R}) _trot[j].x = lerpf(_trot[j].x, -38 * DEG, crouch);
        _trot[SPINE].x -= 10 * DEG * crouch;
        _tspine_scale *= 1 + 0.06f * ext;
        // At the default 16 a 60 Hz frame closes about 23% of the gap to the target, too slow for
        // a six-frame overlay; 46 closes about 54%. Taking the maximum keeps a faster rate set by
        // the pose.
        _k = std::max(_k, 46.0f);
    }
    // Landing dip.
    _land_t += dt;
    if (in_land_overlay_states(s) && _land_t < 0.3) {
        float lf = (float)_land_t * 60;
        float dip = _land_curve(lf) * _land_amt;
        // Same curve two frames later, so the head nods after the body has dropped.
        float late = _land_curve(lf - 2) * _land_amt;
        if (hero_v2) {
            dip *= 0.6f;
            late *= 0.5f;
            float reb = _bell(lf, 5, 15);
            _ear_target.y -= 0.5f * reb * _land_amt;
            _hat_lift += 0.015f * reb * _land_amt;
            // _land_amt is the impact divided by 13, so the stagger needs an impact above 8.45.
            if (_land_amt > 0.65f) {
                float stg = std::exp(-std::max(lf - 3, 0.0f) / 9) * _seg(lf, 2, 4);
                _trot[HEAD].z += 9 * DEG * std::sin(0.75f * lf) * stg;
                _trot[ROOT].z += 4 * DEG * std::sin(0.5f * lf) * stg;
            }
        }
        // The pose has already solved the legs, so lowering the root here pushes the feet down
        // with it. For legs with an IK request _foot_floor_fix takes that up by bending the knees.
        _troot_pos.y -= 0.065f * ls * dip;
        _tbody_pitch -= 9 * DEG * dip;
        _trot[ARM_L].x = lerpf(_trot[ARM_L].x, -42 * DEG, dip);
        _trot[ARM_R].x = lerpf(_trot[ARM_R].x, -42 * DEG, dip);
        _trot[ARM_L].z -= 28 * DEG * dip;
        _trot[ARM_R].z += 28 * DEG * dip;
        _trot[SPINE].x -= 10 * DEG * dip;
        _trot[HEAD].x -= 14 * DEG * late;
        _ear_target += Vec2(-0.5f * late, 0.5f * late);
        _k = std::max(_k, 40.0f);
    }
    // Mantle.
    if (b.mantle_time >= 0 && b.mantle_time <= 0.3) {
        float mu = _bell((float)b.mantle_time, 0, 0.3f);
        _tbody_pitch -= 20 * DEG * mu;
        _trot[THIGH_R].x += 70 * DEG * mu;
        _trot[THIGH_L].x += 35 * DEG * mu;
        _trot[SHIN_L].x -= 80 * DEG * mu;
        _trot[SHIN_R].x -= 80 * DEG * mu;
        _trot[ARM_L].x = lerpf(_trot[ARM_L].x, 40 * DEG, mu);
        _trot[ARM_R].x = lerpf(_trot[ARM_R].x, 40 * DEG, mu);
        _k = std::max(_k, 30.0f);
    }
    // Settle after a brake or skid.
    if (_settle_t < 0.5 && (s == "idle" || s == "walk")) {
        // These swings decay fast enough that little is left when the window closes at 0.5 s:
        // exp(-3) leaves 5% of the body pitch, so the cut does not show as a snap.
        float st = (float)_settle_t;
        _tbody_pitch -= 6 * DEG * std::sin(13 * st) * std::exp(-6 * st);
        if (hero_v2) {
            _trot[HEAD].x -= 14 * DEG * std::sin(19 * st) * std::exp(-9 * st);
            _k = std::max(_k, 30.0f);
        }
        _trot[ARM_L].x += 20 * DEG * std::exp(-7 * st);
        _trot[ARM_R].x += 20 * DEG * std::exp(-7 * st);
    }
    // Limb stretch.
    _smear.fill(0.0f);
    if (_arm_stretch_r > 0.001f) _smear[ARM_R] = 1 + _arm_stretch_r;
    if (_arm_stretch_l > 0.001f) _smear[ARM_L] = 1 + _arm_stretch_l;
    if (_thigh_stretch_r > 0.001f) _smear[THIGH_R] = 1 + _thigh_stretch_r;
    const auto& p = b.p;
    if (s == "punch" && !hero_v2) {
        if (b.combo_step == 3) {
            // The floor of 0.05 guards the division against a zero duration. The stretch peaks at
            // 1.25 when u is 0.35, midway through the bell.
            float u = (float)(_st / std::max(p.kick_time, 0.05));
            _smear[THIGH_R] = 1 + 0.25f * _bell(u, 0.15f, 0.55f);
        } else if (b.combo_step == 1 || b.combo_step == 2) {
            float u = (float)(_st / std::max(p.punch_time, 0.05));
            _smear[b.combo_step == 1 ? ARM_R : ARM_L] = 1 + 0.32f * _bell(u, 0.16f, 0.5f);
        }
    }
    if (s == "jump_kick") {
        float u = (float)(_st / std::max(p.jump_kick_time, 0.05));
        _smear[THIGH_R] = 1 + 0.25f * _bell(u, 0.08f, 0.45f);
    }
}

void Anim64::_blend(float dt) {
    float a = 1 - std::exp(-_k * dt);
    // Moves between 0 and 1 in 0.12 s, so handing the legs over to or from an exact pose is
    // gradual.
    _gait_lock = eng::move_toward(_gait_lock, _gait_lock_target, dt / 0.12f);
    // Legs, hips and root offset use the larger weight. At lock 1 they copy the target outright,
    // since easing would make planted feet lag and slide; the upper body keeps its soft follow.
    float g = std::max(a, _gait_lock);
    for (int j = 0; j < JOINT_COUNT; ++j) {
        bool locked = j == THIGH_L || j == SHIN_L || j == THIGH_R || j == SHIN_R || j == HIPS;
        _rot[j] += (_trot[j] - _rot[j]) * (locked ? g : a);
    }
    _root_pos += (_troot_pos - _root_pos) * g;
    _body_pitch += (_tbody_pitch - _body_pitch) * a;
    _spine_scale += (_tspine_scale - _spine_scale) * (hero_v2 ? g : a);
}

// ---------------------------------------------------------------- springs and output

void Anim64::_apply(float dt) {
    const Anim64Bridge& b = *bridge;
    const std::string& s = _state;
    Vec3 fwd3 = Anim64Bridge::dir_from_yaw(b.facing_yaw);
    float f_a = glm::dot(_accel, fwd3);
    float a_y = _accel.y;

    // 1. Squash and stretch.
    {
        _sq_v += (230 * (0 - _sq) - 11 * _sq_v) * dt;
        _sq += _sq_v * dt;
        // The deeper squash is allowed in the slam states. In others hero_v2 is cut off at
        // LAND_SQ_MIN, while the other rig has the wide limit of -0.5.
        float floor_ = (s == "slam_land" || s == "ham_slam") ? SLAM_SQ_MIN : hero_v2 ? LAND_SQ_MIN : -0.5f;
        _sq = clampf(_sq, floor_, 0.5f);
        _sq_hold += (_tsq_hold - _sq_hold) * (1 - std::exp(-12 * dt));
    }
    float sy = 1 + _sq + _sq_hold;
    // Under a low ceiling the part above 1 is reduced, by half at _ceil_k = 1. Squash is
    // untouched. The value comes from an earlier frame, as the probe runs further down.
    if (_ceil_k > 0 && sy > 1) sy = 1 + (sy - 1) * (1 - 0.5f * _ceil_k);
    // Widens the body as it flattens to keep its volume: sy = 0.81 gives about 1.11 sideways, and
    // 0.81 * 1.11 * 1.11 is about 1.
    float sxz = 1 / std::sqrt(std::max(sy, 0.3f));
    // 2. Camera turn.
    {
        // Turning toward a target is slow, and returning to straight is more than three times
        // faster.
        float r = std::fabs(_cam_turn_target) > 0.01f ? 4.0f : 14.0f;
        _cam_turn += (_cam_turn_target - _cam_turn) * (1 - std::exp(-r * dt));
    }
    // 3. Pop.
    _pop_v += (180 * (1 - _pop) - 11 * _pop_v) * dt;
    _pop += _pop_v * dt;
    // The lower limit keeps the root scale positive; a zero scale would make the root basis
    // singular.
    _pop = clampf(_pop, 0.05f, 1.4f);
    // 4. Space probe.
    _folds = _space_probe(dt);
    // 5. Ears, tips, tail.
    for (int i = 0; i < 2; ++i) {
        Vec2 goal = _ear_target + Vec2(clampf(0.012f * f_a, -0.5f, 0.5f), clampf(-0.004f * a_y, -0.4f, 0.4f));
        // Near a wall the goal slides toward a folded ear, fully at fold 1, overriding pose and
        // acceleration.
        goal += (Vec2(-1, 0.9f) - goal) * _folds[i];
        _spring2(_ear[i], _ear_v[i], goal, 150, 9, dt);
        _ear[i] = {clampf(_ear[i].x, -1.1f, 1.1f), clampf(_ear[i].y, -0.8f, 1.0f)};
        // The tip chases 0.8 of the first segment on a weaker spring, so it trails behind. The
        // tail segments are chained the same way.
        _spring2(_ear2[i], _ear2_v[i], _ear[i] * 0.8f, 90, 6, dt);
        _ear2[i] = {clampf(_ear2[i].x, -1, 1), clampf(_ear2[i].y, -0.8f, 0.9f)};
    }
    _spring2(_tail, _tail_v, Vec2(std::sin((float)t * _tail_wag_speed) * _tail_wag_amp * DEG, 0), 120, 7, dt);
    _spring2(_tail2, _tail2_v, _tail * 0.9f, 85, 5, dt);
    _spring2(_tail3, _tail3_v, _tail2 * 0.9f, 70, 4.2f, dt);
    // 6. Root height speed.
    float root_vy = (_root_pos.y - _prev_root_y) / dt;
    _prev_root_y = _root_pos.y;
    // 7. Backpack.
    {
        bool braking = _brake_t >= 0;
        float m = hero_v2 ? 0.006f : 0.01f;
        float L = hero_v2 ? ((s == "skid" || braking) ? 0.08f : 0.2f) : 0.35f;
        Vec2 goal(clampf(m * f_a - 0.004f * a_y + 0.08f * root_vy, -L, L), clampf(-0.04f * _yaw_rate, -0.25f, 0.25f));
        _spring2(_pack, _pack_v, goal, 70, 4.4f, dt);
        _pack = clamp2(_pack, hero_v2 ? 0.3f : 0.45f, 0.3f);
        if (hero_v2 && (s == "skid" || braking || _settle_t < 0.3)) {
            _pack.x = clampf(_pack.x, -0.1f, 0.1f);
            _pack_v.x *= 0.5f;
        }
    }
    // 8. Hat, hat squash, head bob.
    {
        // Uses the head bob of the previous frame, since _hb is updated at the end of this block.
        Vec2 goal(clampf(0.008f * f_a - 0.0025f * a_y - 0.6f * _hb, -0.22f, 0.22f), clampf(-0.025f * _yaw_rate, -0.14f, 0.14f));
        if (hero_v2) goal = clamp2(goal * 0.25f, 0.045f, 0.035f);
        _spring2(_hat, _hat_v, goal, hero_v2 ? 320.0f : 300.0f, hero_v2 ? 26.0f : 12.0f, dt);
        _hat = hero_v2 ? clamp2(_hat, 0.052f, 0.04f) : clamp2(_hat, 0.25f, 0.2f);
        _hat_sq_v += (300 * (0 - _hat_sq) - 12 * _hat_sq_v) * dt;
        _hat_sq = clampf(_hat_sq + _hat_sq_v * dt, -0.25f, 0.25f);
        float hb_goal = -clampf(0.0035f * a_y + 0.05f * root_vy, -0.3f, 0.3f);
        _hb_v += (190 * (hb_goal - _hb) - 10 * _hb_v) * dt;
        _hb = clampf(_hb + _hb_v * dt, -0.32f, 0.32f);
    }
    // 9. Root transform, from the outside in.
    {
        Vec3 bc(0, BODY_CENTER_Y, 0);
        Transform3D tr(Mat3(1.0f), _root_pos);
        Mat3 turn = eng::basis_from_axis_angle({0, 1, 0}, _cam_turn) * eng::basis_from_euler(_rot[ROOT]);
        Mat3 pivot = eng::basis_from_axis_angle({1, 0, 0}, _body_pitch) * eng::basis_from_euler(_spin);
        Vec3 sc = Vec3(sxz, sy, sxz) * _pop;
        Mat3 scale(Vec3(sc.x, 0, 0), Vec3(0, sc.y, 0), Vec3(0, 0, sc.z));
        Transform3D t_turn(turn, Vec3(0.0f));
        // Moves the body centre to the origin, rotates and moves it back, so pitch and flips turn
        // about the middle of the body instead of the feet.
        Transform3D t_pivot = Transform3D(Mat3(1.0f), bc) * Transform3D(pivot, Vec3(0.0f)) * Transform3D(Mat3(1.0f), -bc);
        // Applied from right to left: scale about the character origin, pivot about the body
        // centre, camera turn with the root rotation, then the offset. Scaling first keeps the
        // squash along the body's own axis during a flip.
        Transform3D root = tr * t_turn * t_pivot * Transform3D(scale, Vec3(0.0f));
        skel->set_root(root);
    }
    // 10. Every other joint with its springs.
    for (int j = 0; j < JOINT_COUNT; ++j) {
        if (j == skel->root_joint()) continue;
        if (j == ROOT) continue;
        Vec3 r = _rot[j];
        Vec3 off(0.0f);
        Mat3 extra(1.0f);
        switch (j) {
            case EAR_L: r += Vec3(_ear[0].x, 0, _ear[0].y); break;
            case EAR_R: r += Vec3(_ear[1].x, 0, -_ear[1].y); break;
            case EAR_L_2: {
                // The tip inherits the first segment's rotation, so it adds just the excess over
                // 0.58 of it. With the ear held at 0.5 the tip spring rests at 0.4, and 1.3 * (0.4
                // - 0.29) adds about 0.14 rad.
                Vec2 e = _ear2[0] - 0.58f * _ear[0];
                r += 1.3f * Vec3(e.x, 0, e.y);
                break;
            }
            case EAR_R_2: {
                Vec2 e = _ear2[1] - 0.58f * _ear[1];
                r += 1.3f * Vec3(e.x, 0, -e.y);
                break;
            }
            case TAIL: r += Vec3(_tail.y, _tail.x, 0); break;
            case TAIL_2: r += 0.7f * Vec3(_tail2.y, _tail2.x, 0); break;
            case TAIL_3: r += 0.7f * Vec3(_tail3.y, _tail3.x, 0); break;
            case BACKPACK: r += Vec3(_pack.x, 0, _pack.y); break;
            case HEAD_TOP:
                r += Vec3(_hat.x - _hat_tip, 0, _hat.y);
                off = Vec3(0, _hat_tug + _hat_lift, -0.4f * _hat_lift);
                if (std::fabs(_hat_sq) > 0.001f)
                    extra = Mat3(Vec3(1 - 0.5f * _hat_sq, 0, 0), Vec3(0, 1 + _hat_sq, 0), Vec3(0, 0, 1 - 0.5f * _hat_sq));
                break;
            case HEAD: r += Vec3(_hb, 0, 0); break;
            case SPINE: extra = Mat3(Vec3(1, 0, 0), Vec3(0, _spine_scale, 0), Vec3(0, 0, 1)); break;
            default: break;
        }
        skel->set_joint(j, _joint_basis(j, r) * extra, off);
    }
    // 11. The face.
    _apply_face(dt);
    // 12. Hurt blink.
    if (b.visual) {
        // Hides the hero for the first 0.05 s of each 0.14 s. Visibility is written on each
        // animated frame, so hiding the visual from elsewhere does not last.
        bool hide = b.hurt_blink > 0 && s != "hurt_air" && std::fmod(t, 0.14) < 0.05;
        b.visual->set_visible(!hide);
    }
}

// Reads the feet back after the joints are written and shortens a leg whose foot has sunk. The
// correction is kept per side and enters the next frame's _leg_ik, so it carries on instead of
// being found anew.
void Anim64::_foot_floor_fix(const std::string& s, float dt) {
    if (!skeleton || !_has_foot_bones || !bridge) return;
    bool active = in_ground_feet_states(s) && bridge->grounded;
    for (int side = 0; side < 2; ++side) {
        float& fix = _foot_fix[side];
        if (!active || !_ik_req[side]) {
            // Eases the correction out at 0.8 per second: the largest, 0.18, is gone in 0.225 s,
            // without a jump on leaving the ground.
            fix = eng::move_toward(fix, 0.0f, 0.8f * dt);
            continue;
        }
        float fy = skel->skeleton_in_character().xform(skeleton->get_bone_global_pose(_foot_bones[side]).origin).y;
        float err = _sole_h - fy - 0.006f;
        // A sunken foot is raised by the full error at once, while a raised one comes down by half
        // of it per frame, which damps jitter. With _sole_h 0.05 and the foot at 0.024, err is
        // 0.02 and the correction grows by that much.
        float nf = err > 0 ? clampf(fix + err, 0, 0.18f) : std::max(fix + 0.5f * err, 0.0f);
        if (std::fabs(nf - fix) > 0.0015f) {
            const IkReq& q = *_ik_req[side];
            // Just the difference between the two solutions is added to the eased angles, so the
            // blend in progress is kept. _rot itself stays unchanged.
            Vec2 a0 = _ik_solve(q.f, q.d - fix), a1 = _ik_solve(q.f, q.d - nf);
            int th = side == 0 ? THIGH_L : THIGH_R, sh = side == 0 ? SHIN_L : SHIN_R;
            Vec3 rt = _rot[th] + Vec3(a1.x - a0.x, 0, 0), rs = _rot[sh] + Vec3(a1.y - a0.y, 0, 0);
            skel->set_joint(th, _joint_basis(th, rt));
            skel->set_joint(sh, eng::basis_from_euler(rs));
        }
        fix = nf;
    }
}

Vec2 Anim64::_space_probe(float dt) {
    if (!hero_v2 || !bridge || !bridge->is_inside_tree() || !bridge->has_body()) {
        _ceil_k = 0;
        return Vec2(0.0f);
    }
    _probe_cd -= dt;
    // Rays are cast about 30 times a second; frames in between reuse the last folds.
    if (_probe_cd > 0) return _folds;
    _probe_cd = 1.0 / 30.0;
    eng::PhysicsSpace* space = eng::PhysicsSpace::of(bridge);
    if (!space) return _folds;
    std::vector<eng::RID> ex{bridge->get_rid()};
    Vec3 o = bridge->body_position();
    Vec3 c0 = o + Vec3(0, 1.3f, 0);
    eng::RayResult up = space->intersect_ray(c0, c0 + Vec3(0, 0.8f, 0), ex, 1u);
    // 0 with the ceiling 0.8 or more above the ray's start, 1 right at it: a hit 0.2 above gives
    // 0.75.
    _ceil_k = up ? clampf(1 - (up.position.y - c0.y) / 0.8f, 0, 1) : 0.0f;
    Vec3 fwd = Anim64Bridge::dir_from_yaw(bridge->facing_yaw + _cam_turn);
    Vec3 right(-fwd.z, 0, fwd.x);
    Vec3 s0 = o + Vec3(0, 1.0f, 0);
    Vec2 folds(0.0f);
    for (int i = 0; i < 2; ++i) {
        Vec3 dir = i == 0 ? -right : right;
        eng::RayResult h = space->intersect_ray(s0, s0 + dir * 0.6f, ex, 1u);
        // The factor 1.6 makes the ear fold fully while the wall is still 0.225 away; at 0.3 the
        // fold is 0.8.
        folds[i] = h ? clampf(1.6f * (1 - glm::length(h.position - s0) / 0.6f), 0, 1) : 0.0f;
    }
    return folds;
}

// ---------------------------------------------------------------- impulses

void Anim64::_on_landed(double impact_d) {
    float impact = (float)impact_d;
    _land_t = 0;
    _land_amt = clampf(impact / 13, 0.25f, 1);
    // The depth grows with the impact but stops at -0.2: an impact of 5 gives -0.12, one of 10
    // would give -0.24 and is cut. The inner minimum keeps a squash that is already deeper, up to
    // that limit.
    _sq = std::max(std::min(_sq, -clampf(0.024f * impact, 0.06f, 0.36f)), -0.2f);
    _sq_v = 0;
    for (auto& v : _ear_v) v += Vec2(-impact, 0.55f * impact);
    _tail_v.x += 0.8f * impact;
    _pack_v.x += 0.6f * impact;
    _hat_v.x += 0.35f * impact;
    _hat_sq_v -= 0.15f * impact;
    _hb_v -= 0.22f * impact;
    // Lets the legs and root reach the landing pose nearly at once. _blend lets it fade in 0.12 s
    // unless the pose asks for the lock.
    _gait_lock = 1;
}

void Anim64::_on_jumped(const std::string& kind) {
    // Added to the velocities rather than set, so motion already in the springs carries through
    // the jump.
    for (auto& v : _ear_v) v += Vec2(6, -2.5f);
    _pack_v.x -= 3;
    _hb_v -= 3.5f;
    _hat_sq_v += 2;
    if (kind == "wall_kick") {
        _sq = 0.2f;
        _sq_v = 1;
    }
}

void Anim64::_on_slam(const Vec3&) {
    _sq = SLAM_SQ_MIN;
    _sq_v = 0;
    _hb_v -= 5;
    _hat_sq_v -= 3;
    _gait_lock = 1;
    _pack_v.x += 9;
    for (auto& v : _ear_v) v += Vec2(-14, 9);
}

// A trail for each strike, under the visual so it turns with the hero. The air kick is a
// forward flying kick, so it draws the arc in front rather than the spin kick's full turn.
void Anim64::_on_attacked(const std::string& kind) {
    if (!bridge || !bridge->visual) return;
    std::string k = kind == "kick" && bridge->state == "jump_kick" ? "jump_kick" : kind;
    std::map<std::string, eng::Variant> cfg;
    auto row = [&](double a0, double a1, double r, double h, double w, double life, const char* axis) {
        cfg = {{"a0", a0}, {"a1", a1}, {"r", r}, {"h", h}, {"w", w}, {"life", life}, {"axis", axis}};
    };
    // The second punch sweeps from the opposite side to the others, matching the change of arm in
    // _overlays. The kick runs from 40 to 400, a full turn.
    if (k == "punch" && bridge->combo_step == 2) row(110, -25, 0.6, 0.54, 0.28, 0.24, "y");
    else if (k == "punch") row(-110, 25, 0.6, 0.5, 0.28, 0.24, "y");
    else if (k == "kick") row(40, 400, 0.72, 0.26, 0.3, 0.4, "y");
    else if (k == "dive") row(150, 80, 0.66, 0.3, 0.22, 0.24, "x");
    else if (k == "jump_kick") row(160, 60, 0.58, 0.35, 0.24, 0.26, "x");
    else return;
    Swoosh64::spawn(bridge->visual, cfg);
}

void Anim64::_on_teleported() {
    // Clears the eased offset and pitch directly, so the hero does not glide out of the old pose;
    // the small _pop makes it grow back to full size on its spring.
    _root_pos = Vec3(0.0f);
    _body_pitch = 0;
    _pop = 0.25f;
    _pop_v = 0;
    // Without this the new facing would count as a very fast turn on the next frame and swing the
    // pack and hat.
    if (bridge) _prev_yaw = (float)bridge->facing_yaw;
    _prev_vel = Vec3(0.0f);
}
