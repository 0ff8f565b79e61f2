// The idle stand: breathing and weight shift, four idle arm poses, ear flicks, the exhale
// after exertion, six variations from a shuffled bag and, on the rig with lid bones, a turn of
// body and head toward the camera.
#include "anim/anim64.h"

#include "anim/anim64_bridge.h"
#include "engine/io/random_number_generator.h"
#include "engine/render/camera_3d.h"
#include "engine/render/render_scene.h"
#include "engine/render/sub_viewport.h"

#include <algorithm>
#include <cmath>

using eng::Vec3;

namespace {
float lerp(float a, float b, float w) { return Anim64::_lerp(a, b, w); }
}  // namespace

const std::array<const char*, 10> Anim64::EXHALE_FROM = {"punch", "slam_land", "slide_getup", "backflip", "triple_jump",
                                                         "side_flip", "hurt_land", "ledge_climb", "skid", "rollout"};


// Each name needs a duration in idle_var_time and a branch in _pose_idle. A name without them
// would run for one second with no pose of its own.
const std::array<const char*, 6> Anim64::IDLE_VARIATIONS = {"look", "hop", "hattip", "yawn", "tilt", "sniffair"};

float Anim64::idle_var_time(const std::string& v) {
    if (v == "look") return 2.6f;
    if (v == "yawn") return 2.4f;
    if (v == "sniffair") return 2.1f;
    if (v == "hop") return 1.3f;
    if (v == "hattip") return 2.2f;
    if (v == "tilt") return 1.8f;
    return 1.0f;
}

// Builds the pose in layers, and their order matters. The base stand sets the channels, the exhale
// adds to them, the glance replaces head and spine, and a running variation overwrites what it
// needs. A step that adds to a channel must come after the last one that sets it.
void Anim64::_pose_idle(float dt) {
    _idle_time += dt;
    _idle_look_add = 0;
    float tt = (float)t;
    // Both waves run on the animator's clock, not on _idle_time, so they do not restart when the
    // idle begins. A breath takes about 2.7 s (2 pi / 2.3) and a weight shift about 7.4 s.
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
    // The exhale belongs to the first 0.8 s of the state, and its bells are given ends within that
    // time so that it fades instead of being cut off.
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
        _flick_timer = rng.randf_range(1.6, 4.2);
        int ear = rng.randf() < 0.5 ? 0 : 1;
        float x = (float)rng.randf_range(-9, 9);
        float y = (float)rng.randf_range(7, 11);
        _ear_v[ear] += eng::Vec2(x, y);
    }
    _tail_wag_speed = 2.2f;
    _tail_wag_amp = 14;
    _k = 9;
    // Start of a variation, from a bag shuffled by the process-wide source.
    if (_idle_var.empty()) {
        _idle_next -= dt;
        // _idle_next runs down only while no variation plays. Both conditions must hold, so a
        // pause that is already over still waits until the stand has lasted 2.2 s.
        if (_idle_time > 2.2 && _idle_next <= 0) {
            if (_idle_order.empty()) {
                _idle_order.assign(IDLE_VARIATIONS.begin(), IDLE_VARIATIONS.end());
                // Shuffles by swapping each slot, from the last down, with a random one at or
                // below it. The bag is refilled only when empty, so the six variations each come
                // once per round, though the last of one round may also open the next.
                for (int i = (int)_idle_order.size() - 1; i > 0; --i)
                    std::swap(_idle_order[i], _idle_order[eng::randi_range(0, i)]);
            }
            _idle_var = _idle_order.back();
            _idle_order.pop_back();
            _idle_var_t = 0;
        }
    }
    // Turning toward the camera (newer rig), or a glance at it.
    float c = _camera_rel_yaw();
    bool turned = false;
    if (hero_v2 && _cam_turn_on) {
        turned = true;
        // Angles stay within pi, so the limit of 4 rejects the 99 that _camera_rel_yaw returns
        // when there is no usable camera.
        if (std::fabs(c) < 4 && _idle_time > 0.6 && !exhale) {
            // With the camera almost straight behind, the angle flips between +pi and -pi on tiny
            // movements. Past 2.9 the last clear side is kept: with _cam_side 1, an angle of -3.0
            // becomes 3.0, the body target is held at 1.57 and the head may add up to 0.785 of the
            // 1.43 left over.
            if (std::fabs(c) > 2.9f) c = std::fabs(c) * _cam_side;
            else if (c != 0) _cam_side = c > 0 ? 1.0f : -1.0f;
            float body = std::clamp(c, -PI / 2, PI / 2);
            _cam_turn_target = body;
            float look = std::clamp(c - body, -PI / 4, PI / 4) * _ease_io(((float)_idle_time - 0.9f) / 0.5f);
            // "look", "tilt" and "sniffair" aim the head themselves, so they get no extra yaw.
            if (_idle_var.empty() || _idle_var == "hop" || _idle_var == "hattip") _idle_look_add = look;
            if (_idle_var.empty()) _trot[HEAD].x += 3 * DEG;
        }
    }
    if (!turned && _idle_var.empty() && _idle_time > 4.0 && std::fabs(c) < 2.6f) {
        // The glance assigns the whole rotation, so the breathing and sway terms are repeated here
        // to keep them going. A camera at 1.0 rad is limited to 0.61 for the head, and the spine
        // follows with a quarter of that, 0.15.
        float y = std::clamp(c, -35 * DEG, 35 * DEG) * _ease_io(((float)_idle_time - 4.0f) / 0.6f);
        _trot[HEAD] = Vec3((6 + 2 * b) * DEG, y, -2.5f * w * DEG);
        _trot[SPINE] = Vec3((-2 + 1.4f * b) * DEG, 0.25f * y, 2 * w * DEG);
    }
    // The running variation writes over the channels it names.
    if (!_idle_var.empty()) {
        _idle_var_t += dt;
        // Progress from 0 to 1 whatever the variation's length: 0.65 s into the 1.3 s hop gives
        // 0.5. At 1 the name is cleared, and this frame keeps the base pose.
        float u = (float)(_idle_var_t / idle_var_time(_idle_var));
        if (u >= 1) {
            _idle_var.clear();
            _idle_next = rng.randf_range(1.2, 2.4);
        } else if (_idle_var == "look") _idle_look(u);
        else if (_idle_var == "yawn") _idle_yawn(u);
        else if (_idle_var == "sniffair") _idle_sniff_air(u);
        else if (_idle_var == "hop") _idle_hop(u);
        else if (_idle_var == "tilt") _idle_tilt(u);
        else if (_idle_var == "hattip") {
            if (_hat_id == "beanie" || !hero_v2) _idle_beanie(u);
            else _idle_hat_tip(u);
        }
    }
    // Added last, because the variations assign the head's rotation and would wipe out an earlier
    // addition.
    if (_idle_look_add != 0) _trot[HEAD].y += _idle_look_add;
}

// Signed yaw in radians from the hero's facing to the camera, or 99 when there is none to measure.
// The nearest SubViewport above the bridge decides whose current camera is asked for; without one,
// null is passed.
float Anim64::_camera_rel_yaw() const {
    if (!bridge || !bridge->is_inside_tree()) return 99;
    eng::World3D* world = bridge->get_world_3d();
    if (!world) return 99;
    const eng::SubViewport* view = nullptr;
    for (eng::Node* n = bridge->get_parent(); n; n = n->get_parent())
        if (auto* vp = dynamic_cast<eng::SubViewport*>(n)) {
            view = vp;
            break;
        }
    eng::Camera3D* cam = world->ext<eng::RenderScene>().get_current_camera(view);
    if (!cam) return 99;
    Vec3 d = cam->get_global_position() - bridge->get_global_position();
    d.y = 0;
    // Nearly overhead the horizontal direction means little and would swing about, so it counts as
    // no camera.
    if (glm::length(d) < 0.2f) return 99;
    return eng::angle_difference((float)bridge->facing_yaw, eng::yaw_toward(d));
}

void Anim64::_idle_arms(float dt, float b) {
    _idle_arm_t -= dt;
    if (_idle_arm_t <= 0) {
        _idle_arm_t = 4 + 3 * rng.randf();
        // Adding 1 to 3 modulo 4 cannot give the current pose again: from pose 2 with a remainder
        // of 1 comes (2 + 1 + 1) % 4 = 0. During the first second the plain pose 0 is chosen.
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

// ---------------------------------------------------------------- the variations

// Look left, then right.
void Anim64::_idle_look(float u) {
    // The yaw in degrees; neighbouring pieces meet at 42, -40 and 0, so the head does not jump
    // between them.
    float a;
    if (u < 0.15f) a = 42 * _ease_io(u / 0.15f);
    else if (u < 0.4f) a = 42;
    else if (u < 0.58f) a = lerp(42, -40, _ease_io((u - 0.4f) / 0.18f));
    else if (u < 0.82f) a = -40;
    else a = lerp(-40, 0, _ease_io((u - 0.82f) / 0.18f));
    _r(HEAD, 4 + 6 * _bell(u, 0.15f, 0.4f), a, -0.12f * a);
    _r(SPINE, -2, 0.22f * a, 0);
    // The ears start to move further once the head is past 25 degrees and get there fully at 40.
    _ear_target = {-0.25f - 0.4f * std::clamp((std::fabs(a) - 25) / 15, 0.0f, 1.0f), 0};
    _k = 10;
}

void Anim64::_idle_yawn(float u) {
    float p = _env(u, 0, 0.3f, 0.72f, 0.95f);
    _r(SPINE, lerp(-2, 14, p));
    if (u > 0.78f && u < 0.92f) _r(HEAD, 3, 18 * std::sin(30 * (float)t), 0);  // a quick shake
    else _r(HEAD, lerp(3, 28, p), 0, 6 * std::sin(9 * u) * p);
    _arms(lerp(6, 70, p), lerp(12, 72, p), lerp(6, 70, p), lerp(12, 72, p), lerp(18, 40, p), lerp(18, 40, p));
    _tspine_scale = 1 + 0.06f * p;
    _troot_pos.y += 0.008f * p;
    // The root has just been raised, so the legs are posed again for the new height; those from
    // _pose_idle were made for the old one.
    _stand_legs(_troot_pos.y, 0.012f, -0.012f, 3);
    _eye_open = u < 0.75f ? lerp(1, 0, _ease_io(_seg(u, 0.18f, 0.32f))) : _ease_io(_seg(u, 0.75f, 0.9f));
    _ear_target = {-0.6f * p, 0.5f * p};
    _k = 7;
}

// The right hand goes up to the beanie and fixes it.
void Anim64::_idle_beanie(float u) {
    float r = _env(u, 0, 0.25f, 0.72f, 0.95f), g = _bell(u, 0.3f, 0.6f);
    _arms(6, 12, lerp(6, 150, r), lerp(12, 35, r), 18, lerp(18, 105, r));
    if (u > 0.78f) _r(HEAD, 3 + 10 * _bell(u, 0.8f, 0.95f), 0, 0);
    else _r(HEAD, lerp(3, -22, r) + 6 * g, -8 * r, lerp(0, -24, r));
    _r(SPINE, -2, 0, -9 * r);
    _r(HEAD_TOP, 0, 10 * std::sin(30 * u) * g, -6 * r);
    _hat_tug = -0.022f * g;
    _eye_open = 1 - 0.6f * g;
    _k = 10;
}

// Nose up, short sniffs, a fast wag at the end.
void Anim64::_idle_sniff_air(float u) {
    float p = _env(u, 0, 0.2f, 0.8f, 1);
    // The positive halves of a sine make separate sniffs about 0.157 of u apart, roughly 0.33 s at
    // a length of 2.1 s, so about three fit.
    float s = u > 0.22f && u < 0.7f ? std::max(0.0f, std::sin(40 * (u - 0.22f))) : 0.0f;
    _r(HEAD, lerp(3, 24, p) + 5 * s, 6 * std::sin(6 * u) * p, 0);
    _r(SPINE, lerp(-2, 6, p));
    _troot_pos.y += 0.012f * p;
    _stand_legs(_troot_pos.y, 0.012f, -0.012f, 3);
    _eye_open = lerp(1, 0.45f, p);
    _ear_target = {0.45f * p, -0.2f * p};
    float q = _bell(u, 0.6f, 1);
    _tail_wag_speed = lerp(2.2f, 16, q);
    _tail_wag_amp = lerp(14, 28, q);
    if (s > 0.95f && std::fmod(t, 0.2) < 0.02 && bridge) bridge->on_anim_event("sniff_air");
    _k = 11;
}

// A little hop on the spot.
void Anim64::_idle_hop(float u) {
    // Three overlapping phases drive the hop: q crouches, a is the flight and l the landing dip.
    // The factor on q ends the crouch by 0.3, while the flight is already rising.
    float q = _bell(u, 0, 0.3f) * (1 - _seg(u, 0.18f, 0.3f)), a = _bell(u, 0.22f, 0.62f), l = _bell(u, 0.58f, 0.85f);
    _troot_pos.y += 0.1f * a - 0.07f * ls * q - 0.03f * ls * l;
    _tsq_hold = -0.12f * q;
    if (u > 0.2f && u < 0.24f) {
        // The window spans several frames, so max raises the stretch to a floor instead of adding
        // to it on each of them; min does the same for the squash on landing.
        _sq = std::max(_sq, 0.14f);
        _sq_v = std::max(_sq_v, 1.5f);
    }
    if (u > 0.6f && u < 0.64f) {
        _sq = std::min(_sq, -0.16f);
        _hb_v -= 2;
    }
    // In flight the legs are tucked directly; near the ground they go back to the standing pose,
    // which follows the root height.
    if (a > 0.15f) {
        _leg_raw(0, 40 * a, -70 * a, 6);
        _leg_raw(1, 30 * a, -60 * a, 6);
    } else {
        _stand_legs(_troot_pos.y, 0.012f, -0.012f, 3);
    }
    float f = 18 * std::sin(30 * u) * a;
    _arms(20 + 60 * a - 30 * q, 40 + 30 * a + f, 20 + 60 * a - 30 * q, 40 + 30 * a - f, 20, 20);
    _r(SPINE, -8 * q + 6 * a);
    _r(HEAD, 10 * a - 6 * q, 0, 6 * std::sin(9 * u) * a);
    _eye_open = lerp(1, 0.35f, a);
    _ear_target = {-0.5f * a + 0.4f * l, 0.4f * a};
    _tail_wag_speed = 16;
    _tail_wag_amp = 26;
    _k = 18;
}

// The right hand to the brim: the hat lifts and tilts in a small bow.
void Anim64::_idle_hat_tip(float u) {
    // The hat's lift p starts at 0.22, where the arm's rise r is complete, so the hat does not
    // leave the head before the hand is there.
    float r = _env(u, 0, 0.22f, 0.74f, 0.95f), p = _env(u, 0.22f, 0.4f, 0.62f, 0.8f), w = _bell(u, 0.25f, 0.78f);
    _arms(-24 * w, 18, lerp(6, 125, r), lerp(14, 72, r), 30, lerp(15, 70, r));
    _arm_stretch_r = 0.45f * r;
    _hat_lift = 0.075f * p;
    _hat_tip = 0.5f * p;
    if (u > 0.78f && u < 0.8f) _hat_sq_v -= 3;
    _r(HEAD, 3 - 16 * w, 0, -6 * w);
    _r(SPINE, -2 - 12 * w);
    _troot_pos.y -= 0.012f * ls * w;
    _stand_legs(_troot_pos.y, 0.03f * w, -0.05f * w, 3);
    _eye_open = 1 - 0.75f * _bell(u, 0.3f, 0.72f);
    _ear_target = {0.35f * w, -0.15f * w};
    _k = 11;
}

// A head tilt to one side; the side alternates with the clock in 7 s blocks.
void Anim64::_idle_tilt(float u) {
    float a = _env(u, 0, 0.2f, 0.75f, 1);
    float k = ((long)std::floor(t / 7) % 2 == 0) ? 1.0f : -1.0f;
    _r(HEAD, 6 * a, 10 * k * a, 20 * k * a);
    _r(SPINE, -2, 0, 4 * k * a);
    _ear_target = {0.2f * a, 0.3f * a};
    if (u > 0.25f && u < 0.27f) _ear_v[k > 0 ? 0 : 1] += eng::Vec2(-6, 8);
    // Each window lasts about 0.07 s. At the rate of 34 per second in _apply_face that shuts the
    // eyes by some 91 percent, so the lids nearly close twice.
    if ((u > 0.4f && u < 0.44f) || (u > 0.52f && u < 0.56f)) _eye_open = 0;  // a double blink
    _k = 10;
}
