// The hero's procedural animator: every frame it rebuilds a target pose for 21 joints (plus
// root offset, body pitch, spin and spine stretch) from the bridge's mirrored fields, adds
// the take-off, landing, mantle, settle and stretch overlays, eases toward the target, runs
// the springs of the floppy parts, writes the rig through the skeleton adapter and keeps the
// feet above the floor. No authored clips. Poses are in the character frame (x right, y up,
// forward -z) in animation units; joint rotations are Euler triples composed Ry·Rx·Rz.
#pragma once

#include "anim/rig_adapters64.h"
#include "engine/render/shader_material.h"
#include "engine/io/random_number_generator.h"
#include "engine/scene/node.h"

#include <algorithm>
#include <array>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class Anim64Bridge;

// What the animator asks of a developer-switch node named "Dev" under the scene root.
class Anim64DevArgs {
public:
    virtual ~Anim64DevArgs() = default;
    virtual bool has_arg(const std::string& name) const = 0;
    virtual std::string arg(const std::string& name, const std::string& fallback) const = 0;
};

class Anim64 : public eng::Node {
public:
    enum Joint {
        ROOT, HIPS, SPINE, HEAD, EAR_L, EAR_R, ARM_L, FOREARM_L, ARM_R, FOREARM_R, THIGH_L, SHIN_L,
        THIGH_R, SHIN_R, TAIL, BACKPACK, HEAD_TOP, EAR_L_2, EAR_R_2, TAIL_2, TAIL_3, JOINT_COUNT
    };
    static const std::array<const char*, JOINT_COUNT> JOINTS;

    static constexpr float DEG = 0.017453292519943295f;
    static constexpr float L1 = 0.13f, L2 = 0.16f, HIP_H = 0.29f;
    static constexpr float BODY_CENTER_Y = 0.52f;
    static constexpr float HANG_ROOT_Y = 0.2f, HANG_ROOT_Z = -0.17f;
    static constexpr float ARM_ABD = 12.0f;
    static constexpr float LOCK_GAIN = 0.72f;
    static constexpr float LAND_SQ_MIN = -0.2f, SLAM_SQ_MIN = -0.3f;
    static constexpr float LID_CLOSED_DEG = 115.0f;

    static bool in_jump_kinds(const std::string& s);
    static bool in_land_overlay_states(const std::string& s);
    static bool in_ground_feet_states(const std::string& s);

    Anim64();
    ~Anim64() override;
    const char* get_class() const override { return "Anim64"; }

    // ---- setup and interfaces
    void setup(Anim64Bridge* player, eng::Skeleton3D* skeleton);
    eng::Node3D* model_root = nullptr;
    void set_hat(const std::string& id);
    // One frame of the pipeline (the _process body), also driven directly by tests.
    void frame(double delta);
    void _process(double delta) override { frame(delta); }

    // ---- links
    Anim64Bridge* bridge = nullptr;
    eng::Skeleton3D* skeleton = nullptr;
    std::unique_ptr<RigAdapters64::Skel> skel;
    bool hero_v2 = false;
    eng::RandomNumberGenerator rng;

    // ---- current pose and targets
    std::array<eng::Vec3, JOINT_COUNT> _rot{}, _trot{};
    eng::Vec3 _root_pos{0.0f}, _troot_pos{0.0f};
    float _body_pitch = 0.0f, _tbody_pitch = 0.0f;
    float _spine_scale = 1.0f, _tspine_scale = 1.0f;
    eng::Vec3 _spin{0.0f};
    float _k = 16.0f;
    float _gait_lock = 0.0f, _gait_lock_target = 0.0f;
    eng::Vec2 _ear_target{0.0f};
    float _eye_open = 1.0f, _lid_tilt = 0.0f;
    float _tail_wag_speed = 3.0f, _tail_wag_amp = 12.0f;
    float _hat_tug = 0.0f, _hat_lift = 0.0f, _hat_tip = 0.0f;
    float _arm_stretch_r = 0.0f, _arm_stretch_l = 0.0f, _thigh_stretch_r = 0.0f;
    float _tsq_hold = 0.0f;
    float _cam_turn_target = 0.0f;
    struct IkReq {
        float f = 0, d = 0, splay = 0;
    };
    std::array<std::optional<IkReq>, 2> _ik_req;  // 0 left, 1 right
    std::array<float, JOINT_COUNT> _smear{};       // 0: no stretch this frame

    // ---- clocks and memories
    double t = 0.0;
    double _st = 0.0;
    std::string _state, _prev_state_name;
    int _combo_seen = 0;
    float _entry_vy = 0.0f;
    float _yaw_rate = 0.0f;
    eng::Vec3 _accel{0.0f};
    float _prev_yaw = 0.0f;
    eng::Vec3 _prev_vel{0.0f};
    double _brake_t = -1.0;
    int _brake_lead = 0;
    double _settle_t = 99.0;
    double _land_t = 99.0;
    float _land_amt = 0.25f;
    std::array<float, 2> _foot_fix{};
    std::array<int, 2> _foot_bones{-1, -1};
    bool _has_foot_bones = false;
    float _sole_h = 0.0f;
    double gait = 0.0;  // gait phase in cycles
    float l1 = L1, l2 = L2, hip_h = HIP_H, ls = 1.0f;
    bool _gait_lock_on = true, _foot_lock_on = true, _cam_turn_on = true, _run_boost_on = true;
    float _lock_gain = LOCK_GAIN;

    // ---- springs
    float _sq = 0.0f, _sq_v = 0.0f, _sq_hold = 0.0f;
    float _pop = 1.0f, _pop_v = 0.0f;
    std::array<eng::Vec2, 2> _ear{}, _ear_v{}, _ear2{}, _ear2_v{};
    eng::Vec2 _tail{0.0f}, _tail_v{0.0f}, _tail2{0.0f}, _tail2_v{0.0f}, _tail3{0.0f}, _tail3_v{0.0f};
    eng::Vec2 _pack{0.0f}, _pack_v{0.0f};
    eng::Vec2 _hat{0.0f}, _hat_v{0.0f};
    float _hat_sq = 0.0f, _hat_sq_v = 0.0f;
    float _hb = 0.0f, _hb_v = 0.0f;
    float _cam_turn = 0.0f;
    float _prev_root_y = 0.0f;
    float _ceil_k = 0.0f;
    eng::Vec2 _folds{0.0f};
    double _probe_cd = 0.0;

    // ---- building blocks of the poses (angles in degrees)
    void _r(int j, float x, float y = 0, float z = 0);
    void _arms(float lx, float lz, float rx, float rz, float lf = 15, float rf = 15);
    void _leg_raw(int side, float thigh, float shin, float splay = 0);
    void _leg_ik(int side, float f, float d, float splay = 0);
    void _stand_legs(float root_y, float fl = 0, float fr = 0, float splay = 2);
    // (thigh, shin) angles in radians for a foot f forward of the hip and d below it.
    eng::Vec2 _ik_solve(float f, float d) const;
    static float _ease_out(float x);
    static float _ease_io(float x);
    static float _seg(float u, float a, float b);
    static float _bell(float u, float a, float b);
    static float _land_curve(float lf);
    static float _lerp(float a, float b, float w) { return a + (b - a) * w; }
    // A weight rising over u from a to b and falling from c to d.
    static float _env(float u, float a, float b, float c, float d) { return _ease_io(_seg(u, a, b)) * (1 - _ease_io(_seg(u, c, d))); }
    // Smooth step from 0 at x = a to 1 at x = b, also when a > b.
    static float _sstep(float a, float b, float x) {
        float c = std::clamp((x - a) / (b - a), 0.0f, 1.0f);
        return c * c * (3 - 2 * c);
    }
    static constexpr float PI = 3.14159265358979f, TAU = 6.28318530717959f;
    static void _spring2(eng::Vec2& pos, eng::Vec2& vel, const eng::Vec2& target, float k, float c, float dt);

    // ---- the frame's stages
    void _measure_legs();
    void _read_dev_switches();
    void _reset_targets();
    void _dispatch(const std::string& s, float dt, float hs);
    void _overlays(const std::string& s, float dt);
    void _blend(float dt);
    void _apply(float dt);
    void _apply_face(float dt);
    void _foot_floor_fix(const std::string& s, float dt);
    eng::Vec2 _space_probe(float dt);
    eng::Mat3 _joint_basis(int j, const eng::Vec3& r) const;
    float frac_phase() const;  // fractional part of the gait phase

    // ---- handlers of the bridge's signals
    void _on_landed(double impact);
    void _on_jumped(const std::string& kind);
    void _on_slam(const eng::Vec3& pos);
    void _on_attacked(const std::string& kind);
    void _on_teleported();

    // ---- pose functions
    void _pose_idle(float dt);
    void _pose_walk(float dt, float hs, bool sniffing);
    void _pose_skid();
    void _pose_crouch(float dt, float hs);
    void _pose_crouch_slide();
    void _pose_punch(int step);
    void _pose_jab_v2(float u, int step);
    void _pose_spin_kick();
    void _pose_slam_land();
    void _pose_belly_slide(float hs);
    void _pose_getup();
    void _pose_lying(const std::string& s);
    void _pose_ledge_hang();
    void _pose_ledge_climb();
    void _pose_pole();
    void _pose_jump(bool big);
    void _pose_bounce();
    void _pose_wall_kick();
    void _pose_flip(const eng::Vec3& axis, float duration, bool forward);
    void _pose_long_jump();
    void _pose_dive();
    void _pose_jump_kick();
    void _pose_wall_slide();
    void _pose_ham_slam();
    void _pose_hurt_air();
    void _pose_bonk();
    void _pose_fall();
    void _air_secondary(float vy, float lr);
    // World metres from the hero's feet down to the ground (99: none within 6 m).
    float _ground_distance() const;

    // ---- gait memories
    std::array<float, 2> _prev_ph{0.0f, 0.5f};
    std::array<bool, 2> _lock_on{false, false};
    std::array<eng::Vec3, 2> _lock_pt{};
    std::array<float, 2> _lock_f{0.0f, 0.0f};
    eng::Vec3 _foot_world(int i) const;
    void _pose_brake(float dt, float hs);

    // ---- idle memories
    static const std::array<const char*, 10> EXHALE_FROM;
    double _idle_time = 0.0;
    std::string _idle_var;
    double _idle_var_t = 0.0;
    double _flick_timer = 1.5;
    int _idle_arm = 0;
    double _idle_arm_t = 0.0;
    double _idle_next = 3.0;
    std::vector<std::string> _idle_order;
    float _idle_look_add = 0.0f;
    float _cam_side = 1.0f;
    static const std::array<const char*, 6> IDLE_VARIATIONS;
    static float idle_var_time(const std::string& var);
    void _idle_arms(float dt, float breath);
    // Signed angle from the facing to the camera on the ground plane; 99 without one.
    float _camera_rel_yaw() const;
    void _idle_look(float u);
    void _idle_yawn(float u);
    void _idle_beanie(float u);
    void _idle_sniff_air(float u);
    void _idle_hop(float u);
    void _idle_hat_tip(float u);
    void _idle_tilt(float u);

    // ---- face
    double _blink_timer = 2.5, _blink = 0.0, _turn_blink_cd = 0.0;
    float _prev_cam_turn = 0.0f;
    float _eye_cur = 1.0f, _lid_tilt_cur = 0.0f;
    std::array<int, 2> _lid_bones{-1, -1};
    std::array<eng::Quat, 2> _lid_rest{eng::Quat(1, 0, 0, 0), eng::Quat(1, 0, 0, 0)};
    std::vector<eng::Ref<eng::ShaderMaterial>> _lid_mats;
    std::array<eng::Node3D*, 2> _lid_nodes{nullptr, nullptr};
    // How far the lids show shut this frame (0 open, 1 shut).
    float _lid_shown = 0.0f;

    // ---- headwear
    std::string _hat_id = "top_hat";
    eng::Node3D* _headwear = nullptr;   // "QZ5Headwear"
    eng::Node3D* _top_hat = nullptr;    // "TopHatSocket"
    eng::Node3D* _find_hat_node(const char* key) const;
    void _wear_primitive(const std::string& id);
    void _wear_legacy_top_hat();
    static eng::Ref<eng::StandardMaterial3D> _wear_mat(const eng::Color& c, float metallic, float roughness);
};
