// The hero's controller: a kinematic capsule that turns the move stick (seen from the camera)
// and the Jump, Crouch, Attack and Dig buttons into the move set, one state handler per tick.
// Motion lives in facing / fwd / vy; the body's velocity is rebuilt from them every tick.
#pragma once

#include "engine/physics/character_body3d.h"
#include "engine/physics/shape3d.h"
#include "engine/scene/math.h"
#include "engine/scene/signal.h"
#include "player/qz5_tuning.h"

#include <array>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "engine/input/input.h"

// The text form of the hero's state ("run", "double jump", ...) that listeners compare.
using StateName = std::string;

class QZ5Player : public eng::CharacterBody3D {
public:
    // The states, in table order.
    enum class S {
        IDLE,
        RUN,
        SKID,
        CROUCH,
        CROUCH_SLIDE,
        DIG,
        PUNCH,
        AIR,
        WALL,
        HANG,
        CLIMB,
        POLE,
        SLAM_SPIN,
        SLAM_FALL,
        SLAM_LAND,
        BELLY,
        GETUP,
        HURT,
    };
    static constexpr int STATE_COUNT = 18;

    // One row of the state table: the name listeners see, whether it is a ground state, and
    // its handlers. Enter and exit run only on a real change of state; either may be empty.
    struct StateDef {
        S state;
        const char* name;  // unused for AIR, which is named by its air kind
        bool grounded;
        void (QZ5Player::*enter)();
        void (QZ5Player::*update)(double dt);
        void (QZ5Player::*exit)();
    };
    static const std::array<StateDef, STATE_COUNT> STATES;
    static const StateDef& state_def(S s) { return STATES[(size_t)s]; }
    // The air kinds with names of their own; any other kind reads "falling".
    static const std::array<std::pair<const char*, const char*>, 15> AIR_NAMES;

    explicit QZ5Player(std::string name = "QZ5");
    ~QZ5Player() override;
    const char* get_class() const override { return "QZ5Player"; }

    // ---- public fields
    // Null until the node starts; the hero then makes a default record for itself.
    std::shared_ptr<QZ5Tuning> t;
    S state = S::IDLE;
    std::string air_kind = "fall";
    double state_time = 0.0;
    double facing = 0.0;  // yaw, radians; also the direction of ground motion
    double fwd = 0.0;     // signed speed along the facing, m/s
    double vy = 0.0;      // vertical speed, m/s, up positive
    double view_yaw = 0.0;  // the camera's yaw, written by the camera each tick
    bool input_locked = false;
    eng::Vec3 spawn{0.0f};
    bool digging = false;
    eng::Vec3 wind{0.0f};
    std::string act;  // prefix of the input actions ("p2_" for Player 2)
    double speed_mult = 1.0;
    bool can_float = false;
    double traction = 1.0;
    double slow = 1.0;
    double lift = 0.0;
    double kill_y = -60.0;

    // ---- signals
    eng::Signal<eng::Vec3, double> bass_drop;                  // feet position, reach
    eng::Signal<eng::Vec3, double, std::string> strike;        // centre, radius, kind
    eng::Signal<double> landed;                                // downward speed at touchdown
    eng::Signal<StateName> state_changed;
    eng::Signal<> fell_out;
    eng::Signal<> teleported;

    // ---- public operations
    eng::Vec3 facing_vec() const;
    eng::Vec3 right_vec() const;
    StateName state_name() const;
    bool is_grounded_state() const { return state_def(state).grounded; }
    // Horizontal speed of the body as it last moved (or was set without a move).
    double speed() const;
    // The body under the feet while on a floor no steeper than about 45.6 degrees.
    eng::CollisionObject3D* floor_body() const;
    void teleport(const eng::Vec3& p, std::optional<double> yaw = std::nullopt);
    // Throws the hero upward as the given air kind (bounce pads, hot roofs, stomps).
    void launch(double up, const std::string& kind = "bounce");
    // The bounce off a stomped enemy: higher while Jump is held.
    void stomp_bounce();
    // A hit from the point `from`: knock-back and the hurt state. False (nothing happens) while
    // invulnerable or already hurt; the caller takes Volume only on true.
    bool hurt(const eng::Vec3& from);
    // Starts a dive: a hop from the ground, a boost of forward speed.
    void _start_dive(bool from_ground);

    // ---- engine callbacks
    void _ready() override;
    void _physics_process(double dt) override;

    // ---- private state (public so self-tests and the animator can read it)
    eng::Input* _input = nullptr;  // null: the game's input
    eng::Vec3 _stick{0.0f};
    double _mag = 0.0;
    eng::Vec2 _raw{0.0f};
    bool _jump_held = false, _crouch_held = false;
    double _coyote = 0.0, _buffer = 0.0;
    bool _land_brake = false;
    eng::Vec3 _steer{0.0f};
    int _chain = 0;
    double _chain_timer = 0.0;
    bool _cut_ok = false;
    // Walls, ledges and poles.
    eng::Vec3 _wall_n{0.0f};
    double _ledge_cool = 0.0;
    eng::Vec3 _hang_from{0.0f}, _hang_to{0.0f};
    double _climb_len = 0.0;
    eng::WeakRef<eng::Node3D> _pole;
    double _pole_cool = 0.0;
    double _pole_h = 0.0;
    double _pole_top_t = 0.0;
    double _pole_ang = 0.0;
    eng::Vec3 _prev_hv{0.0f};
    // Attacks and damage.
    int _punch_step = 0;
    bool _punch_queued = false;
    bool _hit_sent = false;
    bool _kicked_in_air = false;
    double _dive_t = 0.0;
    double _invuln = 0.0;
    // The capsule and its index among the body's shapes.
    std::shared_ptr<eng::CapsuleShape3D> _capsule;
    int _shape = -1;

    // ---- the tick's steps
    void _read_input();
    // The actions under the prefix `act`, looked up again only when the prefix changes.
    struct ActionSet {
        std::string prefix;
        bool made = false;
        eng::ActionHandle left, right, forward, back, jump, crouch, attack, dig;
    };
    mutable ActionSet _acts;
    const ActionSet& _actions() const;
    bool _pressed(const eng::ActionHandle& action) const;
    bool _held(const eng::ActionHandle& action) const;
    void _set_state(S s);
    // The IDLE / RUN switch: signalled, but the state's clock runs on.
    void _set_state_keep_time(S s);
    double _stick_yaw() const;
    void _turn_toward(double yaw, double rate_deg, double dt);
    void _ground_speed(double dt, double top);
    void _ground_move();
    void _update_capsule();

    // ---- jumps, air and landing
    bool _try_jump();
    void _air_physics(double dt, bool control);
    void _air_move();
    void _land();
    eng::CollisionObject3D* _floor_collider() const;

    // ---- state handlers
    void _st_run(double dt);
    void _st_skid(double dt);
    void _st_crouch(double dt);
    void _st_crouch_slide(double dt);
    void _st_dig(double dt);
    void _st_air(double dt);
    void _st_hurt(double dt);
    void _st_punch(double dt);
    void _st_wall(double dt);
    void _st_hang(double dt);
    void _st_climb(double dt);
    void _st_pole(double dt);
    void _st_slam_spin(double dt);
    void _st_slam_fall(double dt);
    void _st_slam_land(double dt);
    void _st_belly(double dt);
    void _st_getup(double dt);

    // ---- walls, ledges and poles
    // After an air move that touched a wall: ledge, bonk or cling, by the first wall contact.
    void _wall_contact();
    // Vault onto or hang from the ledge above a wall contact; `n` is the wall's flat normal.
    bool _try_ledge(const eng::Vec3& n, const eng::Vec3& contact);
    bool _grab_pole();

    // ---- attacks and the Bass Drop
    bool _start_attack();   // Attack on the ground: a dive at full run, else the combo
    bool _start_slam();     // Crouch in the air
    void _air_attack();     // Attack in the air: dive or jump kick
    void _air_strikes(double dt);  // the strikes of a dive or jump kick in flight
    void _dive_strike(double dt);  // one every 0.05 s while asked for
    void _send_strike(double ahead, double up, double radius, const char* kind);

private:
    eng::Input& _in() const;
    void _go_air_fall();
    // A ray against bodies only, on the hero's own mask, never hitting the hero.
    eng::RayResult _ray(const eng::Vec3& from, const eng::Vec3& to) const;
    // The climbable stretch of a pole, as heights above its origin.
    void _pole_span(const eng::Node3D& pole, double& lo, double& hi) const;
    void _leave_pole(double up, double speed, const char* kind, double away_yaw);
    // After a vault or climb: the body counts as standing on the ledge's top.
    void _stand_on_top();
};
