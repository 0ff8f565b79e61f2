// The hero's controller. Map of this file:
//   [state table]  names, ground flags and handlers of the 18 states
//   [tick]         input, timers, handler, capsule, kill height
//   [ground]       speed rule, ground move, run / skid / crouch / crouch slide / dig
//   [air]          jump table, air physics, air move, landing, launch
//   [walls]        wall contact, bonk, cling and wall kick, ledge vault / hang / climb
//   [poles]        grab, climb, circle, pole jump and top leap
//   [attacks]      combo, jump kick, dive and its strikes, belly slide, get-up
//   [bass drop]    spin, fall, touchdown and recovery
//   [damage]       stomp bounce, hurt (the hurt state itself sits with the air moves it uses)
#include "player/qz5_player.h"

#include "engine/input/input.h"
#include "engine/scene/scene_tree.h"

#include <algorithm>
#include <cmath>
#include <vector>

using eng::Vec3;

namespace {

// Runs the hero as a state machine. Each tick reads input, counts the timers down and runs the
// current state's handler, which shapes the forward speed fwd, the facing and the rise vy, builds
// velocity from them and usually slides the body. What the slide touched then picks the next
// state: floor, wall, ledge or pole. Within the air state, air_kind tells the moves apart and
// selects gravity, speed caps and landing. Jump presses pass through a short buffer, so a press
// just before a landing still counts.
constexpr double PI = 3.14159265358979323846;
constexpr double DEG = PI / 180.0;

// Below this stick strength the stick counts as released.
constexpr double STICK_PUSHED = 0.01;
// Stick strength that turns a skid's jump into a side flip and a skid's end into a turn.
constexpr double SKID_STICK = 0.1;
// Speeds under which the hero counts as stopped (run / idle) or done sliding (crouch slide).
constexpr double MOVING_SPEED = 0.05;
constexpr double CROUCH_SLIDE_END = 0.5;
// The light push onto the floor every ground tick; it keeps floor contact reported.
constexpr float GROUND_PUSH = -0.5f;
// Upward share of a contact normal that makes it the floor under the feet (about 45.6 deg).
constexpr float FLOOR_BODY_UP = 0.7f;
// An updraft lifts to at most this rise.
constexpr double UPDRAFT_RISE = 9.0;
// Stick thresholds of the air moves.
constexpr double BOUNCE_TURN_STICK = 0.05;
// Measured along the facing, so a pull of -0.2 gives just the ordinary air push while -0.5 also
// brakes.
constexpr double AIR_BRAKE_PULL = -0.3;

// Brings an angle into the range -PI to PI; -4 becomes about 2.28. Turning code wraps differences
// with it so the hero takes the shorter way round.
double wrap(double a) {
    a = std::fmod(a + PI, 2.0 * PI);
    if (a < 0) a += 2.0 * PI;
    return a - PI;
}

// Steps by at most delta and lands exactly on the target, so later tests such as fwd <= 0 can
// succeed.
double toward(double v, double to, double delta) {
    if (std::fabs(to - v) <= delta) return to;
    return v + (to > v ? delta : -delta);
}

Vec3 toward(const Vec3& v, const Vec3& to, float delta) {
    Vec3 d = to - v;
    float len = glm::length(d);
    // The tiny-length test also avoids dividing by zero when both vectors are equal.
    if (len <= delta || len < 1e-9f) return to;
    return v + d / len * delta;
}

bool one_of(const std::string& k, std::initializer_list<const char*> kinds) {
    for (const char* s : kinds)
        if (k == s) return true;
    return false;
}

}  // namespace

// ---------------------------------------------------------------- [state table]

using P = QZ5Player;

// The enter and exit slots are all null, so whatever a state needs at its start is set up by the
// code that calls _set_state. Idle and run share one handler, which picks between them by speed
// and stick.
const std::array<P::StateDef, P::STATE_COUNT> P::STATES = {{
    // state            name              ground  enter    update                exit
    {S::IDLE,         "idle",           true,  nullptr, &P::_st_run,          nullptr},
    {S::RUN,          "run",            true,  nullptr, &P::_st_run,          nullptr},
    {S::SKID,         "skid",           true,  nullptr, &P::_st_skid,         nullptr},
    {S::CROUCH,       "crouch",         true,  nullptr, &P::_st_crouch,       nullptr},
    {S::CROUCH_SLIDE, "crouch slide",   true,  nullptr, &P::_st_crouch_slide, nullptr},
    {S::DIG,          "crate dig",      true,  nullptr, &P::_st_dig,          nullptr},
    {S::PUNCH,        "punch",          true,  nullptr, &P::_st_punch,        nullptr},
    {S::AIR,          "falling",        false, nullptr, &P::_st_air,          nullptr},
    {S::WALL,         "wall cling",     false, nullptr, &P::_st_wall,         nullptr},
    {S::HANG,         "ledge hang",     false, nullptr, &P::_st_hang,         nullptr},
    {S::CLIMB,        "ledge climb",    false, nullptr, &P::_st_climb,        nullptr},
    {S::POLE,         "pole",           false, nullptr, &P::_st_pole,         nullptr},
    {S::SLAM_SPIN,    "bass drop spin", false, nullptr, &P::_st_slam_spin,    nullptr},
    {S::SLAM_FALL,    "bass drop",      false, nullptr, &P::_st_slam_fall,    nullptr},
    {S::SLAM_LAND,    "bass drop land", true,  nullptr, &P::_st_slam_land,    nullptr},
    {S::BELLY,        "belly slide",    true,  nullptr, &P::_st_belly,        nullptr},
    {S::GETUP,        "get up",         true,  nullptr, &P::_st_getup,        nullptr},
    {S::HURT,         "hurt",           false, nullptr, &P::_st_hurt,         nullptr},
}};

// Pairs an air_kind with the state name it shows. launch accepts any kind, and one missing here
// reads as "falling".
const std::array<std::pair<const char*, const char*>, 15> P::AIR_NAMES = {{
    {"fall", "falling"},
    {"jump", "jump"},
    {"double", "double jump"},
    {"triple", "triple jump"},
    {"long", "long jump"},
    {"backflip", "backflip"},
    {"side", "side flip"},
    {"rollout", "rollout"},
    {"wall", "wall kick"},
    {"pole", "pole jump"},
    {"bounce", "bounce"},
    {"dive", "dive"},
    {"kick", "jump kick"},
    {"bonk", "bonk"},
    {"hurt", "knocked back"},
}};

QZ5Player::QZ5Player(std::string name) { set_name(name); }

QZ5Player::~QZ5Player() = default;

eng::Input& QZ5Player::_in() const { return _input ? *_input : eng::Input::singleton(); }

// Yaw 0 looks along -z and a yaw of PI/2 along -x. _stick_yaw and yaw_along are the inverse of
// this, so a sign changed here must change there too.
Vec3 QZ5Player::facing_vec() const { return {(float)-std::sin(facing), 0.0f, (float)-std::cos(facing)}; }

Vec3 QZ5Player::right_vec() const { return {(float)std::cos(facing), 0.0f, (float)-std::sin(facing)}; }

StateName QZ5Player::state_name() const {
    if (state != S::AIR) return state_def(state).name;
    for (const auto& [kind, name] : AIR_NAMES)
        if (air_kind == kind) return name;
    return "falling";
}

// Horizontal speed of the actual velocity, wind and side drift included. Unlike fwd it has no
// sign.
double QZ5Player::speed() const { return std::hypot(velocity.x, velocity.z); }

eng::CollisionObject3D* QZ5Player::floor_body() const { return is_on_floor() ? _floor_collider() : nullptr; }

// Takes the first contact of the last slide that is flat enough. It does not ask is_on_floor
// itself; floor_body adds that test.
eng::CollisionObject3D* QZ5Player::_floor_collider() const {
    for (const auto& c : _collisions)
        if (c.normal.y > FLOOR_BODY_UP) return c.get_collider();
    return nullptr;
}

void QZ5Player::teleport(const Vec3& p, std::optional<double> yaw) {
    set_global_position(p);
    velocity = Vec3(0.0f);
    fwd = 0.0;
    vy = 0.0;
    if (yaw) facing = *yaw;
    // Position and motion are settled before the state change and the signal, so listeners find
    // the hero at rest in the new place.
    _set_state(S::IDLE);
    teleported.emit();
}

// Setting the current state again sends no signal but still restarts state_time. On a real change
// exit runs under the old state, and enter and the signal under the new one. The signal carries
// state_name(), which reads air_kind, so callers set air_kind before calling this.
void QZ5Player::_set_state(S s) {
    if (s != state) {
        if (auto ex = state_def(state).exit) (this->*ex)();
        state = s;
        if (auto en = state_def(state).enter) (this->*en)();
        state_changed.emit(state_name());
    }
    state_time = 0.0;
}

// For the run handler, which sets its state every tick; a plain _set_state would hold the clock at
// zero.
void QZ5Player::_set_state_keep_time(S s) {
    double keep = state_time;
    _set_state(s);
    state_time = keep;
}

// ---------------------------------------------------------------- [tick]

void QZ5Player::_ready() {
    if (!t) t = std::make_shared<QZ5Tuning>();
    if (_capsule) return;  // re-added to a tree: the body is made already
    add_to_group("player");
    floor_max_angle = (float)(t->floor_max_angle_deg * DEG);
    floor_snap_length = (float)t->floor_snap;
    _capsule = std::make_shared<eng::CapsuleShape3D>((float)t->radius, (float)t->height);
    eng::Transform3D at;
    // The capsule's centre sits half its height up, so the body's origin is at the feet.
    at.origin = Vec3(0.0f, (float)(t->height * 0.5), 0.0f);
    _shape = add_shape(_capsule, at);
}

// The order matters: input is read before the handler uses it, and the capsule is fitted after the
// handler has settled the state. The timers run on below zero, so code asks whether they are above
// zero and not whether they equal it.
void QZ5Player::_physics_process(double dt) {
    _read_input();

    state_time += dt;
    _chain_timer -= dt;
    _coyote -= dt;
    _buffer -= dt;
    _invuln -= dt;
    _ledge_cool -= dt;
    _pole_cool -= dt;

    (this->*state_def(state).update)(dt);

    digging = state == S::DIG;
    _update_capsule();

    if (get_global_position().y < kill_y) {
        // Sent before the teleport, so listeners still see the hero where he fell.
        fell_out.emit();
        teleport(spawn);
    }
}

void QZ5Player::_read_input() {
    // A lock blanks the stick and the held buttons, and _pressed and _held refuse too, so handlers
    // need no lock test of their own.
    if (input_locked) {
        _raw = eng::Vec2(0.0f);
        _mag = 0.0;
        _stick = Vec3(0.0f);
        _jump_held = _crouch_held = false;
        return;
    }
    eng::Input& in = _in();
    const ActionSet& a = _actions();
    _raw = in.get_vector(a.left, a.right, a.forward, a.back);
    // Strength is capped at 1 before the curve is applied, so a diagonal cannot exceed full
    // strength.
    double m = std::min<double>(glm::length(_raw), 1.0);
    _mag = m > 0.0 ? std::pow(m, t->stick_curve) : 0.0;
    if (m > 0.0) {
        // The stick as seen from the camera: turned about the vertical by the camera's yaw.
        double c = std::cos(view_yaw), s = std::sin(view_yaw);
        // At camera yaw 0, stick up (0, -1) gives -z; at yaw PI/2 it gives -x, the same as
        // facing_vec for that yaw.
        Vec3 d((float)(_raw.x * c + _raw.y * s), 0.0f, (float)(-_raw.x * s + _raw.y * c));
        _stick = glm::normalize(d);
    } else {
        _stick = Vec3(0.0f);
    }
    // The press is stored as time left. Whichever handler acts on it clears the buffer, so one
    // press gives one action.
    if (_pressed(_actions().jump)) _buffer = t->jump_buffer;
    _jump_held = _held(_actions().jump);
    _crouch_held = _held(_actions().crouch);
}

// Builds the action handles again only when the prefix changes. The made flag covers the first
// call, when an empty prefix would already match.
const QZ5Player::ActionSet& QZ5Player::_actions() const {
    if (!_acts.made || _acts.prefix != act) {
        auto h = [this](const char* name) { return eng::ActionHandle(act + name); };
        _acts = {act, true, h("move_left"), h("move_right"), h("move_forward"), h("move_back"),
                 h("jump"),  h("crouch"), h("attack"), h("dig")};
    }
    return _acts;
}

bool QZ5Player::_pressed(const eng::ActionHandle& action) const {
    return !input_locked && _in().is_action_just_pressed(action);
}

bool QZ5Player::_held(const eng::ActionHandle& action) const {
    return !input_locked && _in().is_action_pressed(action);
}

// Resizes the capsule for the low states and moves its centre to half the new height, so the feet
// stay put while the head drops. The early return leaves the physics shape alone while the height
// is unchanged.
void QZ5Player::_update_capsule() {
    if (!_capsule) return;
    bool low = state == S::CROUCH || state == S::CROUCH_SLIDE || state == S::BELLY || state == S::DIG;
    float want = (float)(low ? t->crouch_height : t->height);
    if (std::fabs(_capsule->get_height() - want) < 1e-4f) return;
    _capsule->set_height(want);
    eng::Transform3D at;
    at.origin = Vec3(0.0f, want * 0.5f, 0.0f);
    set_shape_offset(_shape, at);
}

// ---------------------------------------------------------------- [ground]

double QZ5Player::_stick_yaw() const { return std::atan2(-_stick.x, -_stick.z); }

// Turns the shorter way by at most one tick's step. From 3.0 toward -3.0 the difference -6 wraps
// to about 0.28, so he turns across the seam and not back through zero.
void QZ5Player::_turn_toward(double yaw, double rate_deg, double dt) {
    double step = rate_deg * DEG * dt;
    facing = wrap(facing + std::clamp(wrap(yaw - facing), -step, step));
}

// Changes fwd and facing without moving the body; _ground_move does that afterwards. With the
// stick pushed, fwd nears a share of the top speed; released, it brakes to zero.
void QZ5Player::_ground_speed(double dt, double top) {
    top = top * speed_mult * slow;
    if (_mag > STICK_PUSHED) {
        double target = top * _mag;
        double rate = fwd < t->turn_slow_speed ? t->turn_rate_slow_deg : t->turn_rate_deg;
        // With no traction 22% of the turn rate is left, and with full traction all of it.
        _turn_toward(_stick_yaw(), rate * (0.22 + 0.78 * traction), dt);
        if (fwd < target) {
            // The taper measures against the full run speed in every ground state, without `slow`.
            double full = t->run_speed * speed_mult;
            // Acceleration weakens as speed grows: with a taper of 0.6, half the full run speed
            // leaves 1 - 0.6 * 0.5 = 0.7 of it.
            double a = t->accel * speed_mult * (0.4 + 0.6 * traction) *
                       (1.0 - t->accel_taper * std::clamp(fwd / full, 0.0, 1.0));
            fwd = std::min(fwd + a * dt, target);
        } else if (fwd > target) {
            // Speed above the target, say from a long jump, bleeds off gradually and stops at the
            // target.
            fwd = std::max(fwd - t->overspeed_decel * dt, target);
        }
        _land_brake = false;
    } else {
        // _land_brake is set by landing with the stick released, and this braking lasts until he
        // stops or the stick is pushed. Otherwise the speed chooses between the two decelerations.
        double d = _land_brake ? t->land_stop_decel : (fwd >= t->brake_min_speed ? t->brake_decel : t->stop_decel);
        fwd = toward(fwd, 0.0, d * (0.12 + 0.88 * traction) * dt);
        if (fwd <= 0.0) _land_brake = false;
    }
    if (is_on_floor()) {
        // The floor normal's horizontal part points downhill.
        Vec3 n = get_floor_normal();
        // Facing downhill makes the product positive and adds speed; facing uphill takes it away.
        // The clamp below keeps a climb from pushing fwd under zero.
        fwd += t->slope_factor * glm::dot(facing_vec(), Vec3(n.x, 0.0f, n.z)) * dt;
    }
    fwd = std::max(fwd, 0.0);
}

// Slides the body along the floor and drops into the fall state if the floor is gone. Handlers
// call it last because it may replace the state they have just set. Wind counts half on the
// ground.
void QZ5Player::_ground_move() {
    Vec3 v = facing_vec() * (float)fwd + wind * 0.5f;
    v.y = GROUND_PUSH;
    velocity = v;
    move_and_slide();
    if (!is_on_floor()) {
        // Opens the short time in which a jump still works after walking off an edge; _st_air uses
        // it for the "fall" kind.
        _coyote = t->coyote;
        vy = 0.0;
        _go_air_fall();
    }
}

void QZ5Player::_go_air_fall() {
    air_kind = "fall";
    _set_state(S::AIR);
}

// The checks run in order of priority: jump, attack, crouch, dig, skid. The first that takes
// effect ends the handler, so that tick makes no ground move here.
void QZ5Player::_st_run(double dt) {
    if ((is_on_floor() || _coyote > 0.0) && _try_jump()) return;
    if (_pressed(_actions().attack) && _start_attack()) return;
    if (_pressed(_actions().crouch)) {
        // A press at speed becomes a slide, a slower one a plain crouch.
        _set_state(fwd >= t->crouch_slide_min ? S::CROUCH_SLIDE : S::CROUCH);
        return;
    }
    if (_held(_actions().dig)) {
        _set_state(S::DIG);
        return;
    }
    // A skid needs both speed and a stick turned far from the facing; a slow hero just turns on
    // the spot.
    if (_mag > STICK_PUSHED && fwd >= t->skid_min_ratio * t->run_speed &&
        std::fabs(wrap(_stick_yaw() - facing)) > t->skid_angle_deg * DEG) {
        _set_state(S::SKID);
        return;
    }
    _ground_speed(dt, t->run_speed);
    _set_state_keep_time(fwd > MOVING_SPEED || _mag > STICK_PUSHED ? S::RUN : S::IDLE);
    _ground_move();
}

void QZ5Player::_st_skid(double dt) {
    if (_try_jump()) return;
    fwd = toward(fwd, 0.0, t->skid_decel * dt);
    // The time limit ends a skid even when speed remains. With the stick still pushed he snaps to
    // its direction and leaves at a fixed speed; otherwise he keeps what is left.
    if (fwd <= 0.0 || state_time > t->skid_max_time) {
        if (_mag > SKID_STICK) {
            facing = _stick_yaw();
            fwd = t->skid_exit_speed;
        }
        _set_state(S::RUN);
    }
    _ground_move();
}

void QZ5Player::_st_crouch(double dt) {
    if (_try_jump()) return;
    if (!_crouch_held) {
        _set_state(S::IDLE);
        return;
    }
    _ground_speed(dt, t->crouch_speed);
    _ground_move();
}

// Runs on its own friction and ignores the stick. Letting go of crouch does not end it; the button
// only decides whether he stays down once the slide is slow enough.
void QZ5Player::_st_crouch_slide(double dt) {
    if (_try_jump()) return;
    fwd = toward(fwd, 0.0, t->crouch_slide_decel * dt);
    if (fwd < CROUCH_SLIDE_END) _set_state(_crouch_held ? S::CROUCH : S::IDLE);
    _ground_move();
}

void QZ5Player::_st_dig(double dt) {
    if (_try_jump()) return;
    if (input_locked || !_held(_actions().dig)) {
        _set_state(S::IDLE);
        return;
    }
    _ground_speed(dt, t->dig_speed);
    _ground_move();
}

// ---------------------------------------------------------------- [air]

bool QZ5Player::_try_jump() {
    if (_buffer <= 0.0) return false;
    // Both are cleared so that one press, or one edge, cannot give a second jump.
    _buffer = 0.0;
    _coyote = 0.0;
    bool crouching = _crouch_held || state == S::CROUCH || state == S::CROUCH_SLIDE;
    // This order is the priority. Skid and belly slide come before crouching, so a crouch button
    // held there does not turn the jump into a long jump or backflip.
    if (state == S::SKID && _mag > SKID_STICK) {
        air_kind = "side";
        vy = t->side_flip_up - t->launch_comp;
        fwd = t->side_flip_speed;
        facing = _stick_yaw();
    } else if (state == S::BELLY) {
        air_kind = "rollout";
        vy = t->rollout_up - t->launch_comp;
    } else if (crouching && fwd >= t->long_jump_min_speed) {
        air_kind = "long";
        vy = t->long_jump_up - t->long_launch_comp;
        // Multiplies the running speed up to a cap: with a factor of 1.5 and a cap of 15, a speed
        // of 8 gives 12 and 12 gives 15.
        fwd = std::min(fwd * t->long_jump_mult, t->long_jump_max);
    } else if (crouching) {
        air_kind = "backflip";
        vy = t->backflip_up - t->launch_comp;
        // Negative fwd carries him backward while he keeps facing the same way.
        fwd = -t->backflip_back;
    } else if (_chain_timer > 0.0 && _chain == 2 && fwd >= t->triple_min_speed) {
        // Needs a landing from a double jump within the chain window and enough speed. When one
        // condition fails, the plain jump below is taken.
        air_kind = "triple";
        vy = t->triple_up - t->launch_comp;
        fwd *= t->jump_forward_mult;
    } else if (_chain_timer > 0.0 && _chain == 1 && fwd >= t->double_min_speed) {
        air_kind = "double";
        vy = t->double_up - t->launch_comp + t->jump_speed_bonus * fwd;
        fwd *= t->jump_forward_mult;
    } else {
        air_kind = "jump";
        vy = t->jump_up - t->launch_comp + t->jump_speed_bonus * std::max(fwd, 0.0);
        fwd *= t->jump_forward_mult;
    }
    // For these kinds releasing Jump early cuts the rise; the other jumps keep their full height.
    _cut_ok = one_of(air_kind, {"jump", "double", "long"});
    _kicked_in_air = false;
    _steer = Vec3(0.0f);
    _set_state(S::AIR);
    return true;
}

void QZ5Player::_st_air(double dt) {
    // A late jump after walking off an edge. It comes first, so it wins over a slam or an attack
    // pressed in the same tick.
    if (air_kind == "fall" && _coyote > 0.0 && _try_jump()) return;
    bool stunned = one_of(air_kind, {"bonk", "hurt"});
    if (!stunned) {
        if (_pressed(_actions().crouch) && air_kind != "dive" && _start_slam()) return;
        // May change air_kind to a dive or kick, whose strike can then go out in this same tick.
        if (_pressed(_actions().attack)) _air_attack();
    }
    _air_strikes(dt);
    _air_physics(dt, !stunned);
    _air_move();
}

// Builds the velocity for one air tick from fwd, vy, the stick and the wind; it moves nothing.
// Without control the stick is ignored, but drag, the caps and gravity still act.
void QZ5Player::_air_physics(double dt, bool control) {
    double g = air_kind == "long" ? t->long_jump_gravity : t->gravity;
    if (lift > 0.0) g -= lift;

    double v_mid;
    if (_cut_ok && !_jump_held && vy > t->jump_cut_min) {
        // Checked every tick: a released Jump keeps halving the rise down to the threshold.
        vy *= t->jump_cut;
        v_mid = vy;
    } else {
        double v_new = std::max(vy - g * dt, -t->terminal);
        // An updraft may raise vy to the limit but does not slow a rise that is already faster.
        if (lift > 0.0) v_new = std::min(v_new, std::max(vy, UPDRAFT_RISE));
        // The mean of the speeds before and after makes the arc exact under constant gravity.
        v_mid = (vy + v_new) * 0.5;
        vy = v_new;
    }

    Vec3 side(0.0f);
    if (control) {
        Vec3 push = _stick * (float)_mag;
        double f = glm::dot(push, facing_vec());
        double s = glm::dot(push, right_vec());
        if (air_kind == "bounce" && _mag > BOUNCE_TURN_STICK) _turn_toward(_stick_yaw(), t->bounce_turn_deg * _mag, dt);
        fwd += f * t->air_accel * dt;
        if (f < AIR_BRAKE_PULL && fwd > 0.0) fwd = std::max(fwd - t->air_brake * (-f) * dt, 0.0);
        // The side speed follows the stick at once and is gone on release, while _steer builds up
        // slowly and lasts. _steer is a world vector, so it does not swing round when the facing
        // turns.
        side = right_vec() * (float)(s * t->air_side_speed);
        _steer = toward(_steer, right_vec() * (float)(s * t->air_steer_speed), (float)(t->air_steer_accel * dt));
    }

    fwd = toward(fwd, 0.0, t->air_drag * dt);
    // Long jumps and dives may go faster. Speed above the cap is worn down over time and not cut
    // off, so a change of air_kind causes no jolt.
    double cap = one_of(air_kind, {"long", "dive"}) ? t->long_jump_max : t->air_max_speed;
    if (fwd > cap) fwd = std::max(fwd - t->air_overspeed_decel * dt, cap);
    if (fwd < -t->air_max_back) fwd = std::min(fwd + t->air_back_decel * dt, -t->air_max_back);

    // Floating limits the fall while Jump is held. v_mid is limited too, because it is what moves
    // him this tick.
    if (can_float && _jump_held && vy < 0.0 && !one_of(air_kind, {"dive", "hurt", "bonk"})) {
        vy = std::max(vy, -t->float_fall);
        v_mid = std::max(v_mid, -t->float_fall);
    }

    Vec3 v = facing_vec() * (float)fwd + side + _steer + wind;
    v.y = (float)v_mid;
    velocity = v;
}

void QZ5Player::_air_move() {
    // Kept from before the slide, which takes away the part of the velocity going into a wall.
    // _wall_contact needs that part to judge how hard he hit.
    _prev_hv = Vec3(velocity.x, 0.0f, velocity.z);
    move_and_slide();
    if (is_on_ceiling() && vy > 0.0) vy = 0.0;
    // The vy test keeps a hero who is just leaving the ground from landing again at once.
    if (is_on_floor() && vy <= 0.0) {
        _land();
        return;
    }
    // Poles are tried before walls, so a pole that also reports a wall contact is grabbed and not
    // bonked against.
    if (_pole_cool <= 0.0 && !one_of(air_kind, {"dive", "hurt"}) && _grab_pole()) return;
    if (is_on_wall()) _wall_contact();
}

// Sorts a touchdown by what he landed on and by air_kind. Callers leave vy at its falling value
// when the impact counts; a vault zeroes it first and so lands with impact 0.
void QZ5Player::_land() {
    double impact = -vy;
    eng::CollisionObject3D* floor = _floor_collider();
    // A bounce pad throws him up again before landed is sent, so listeners hear no landing and the
    // jump chain is not touched.
    if (floor && floor->is_in_group("bounce")) {
        launch(t->bounce_up * floor->get_meta("bounce", 1.0).as_number(1.0), "bounce");
        return;
    }
    landed.emit(impact);
    if (air_kind == "dive") {
        // fwd is kept, since the belly slide lives on the speed of the dive.
        vy = 0.0;
        _set_state(S::BELLY);
        return;
    }
    if (air_kind == "hurt") {
        fwd = 0.0;
        _set_state(S::HURT);
        // Set after _set_state, which zeroes the clock; half of the hurt time is then left.
        state_time = t->hurt_time * 0.5;
        return;
    }
    // A landed jump allows a double and a landed double allows a triple. All other kinds, the
    // triple included, start the chain over.
    _chain = air_kind == "jump" ? 1 : (air_kind == "double" ? 2 : 0);
    _chain_timer = _chain > 0 ? t->chain_window : 0.0;
    if (fwd < 0.0 || air_kind == "backflip" || air_kind == "bonk") fwd = 0.0;
    if (_mag > STICK_PUSHED)
        fwd *= t->land_keep;
    else
        _land_brake = true;
    vy = 0.0;
    _steer = Vec3(0.0f);
    _set_state(fwd > MOVING_SPEED ? S::RUN : S::IDLE);
    // Runs after the chain is set, so a press buffered before touchdown can already become the
    // next jump of the chain.
    if (_buffer > 0.0) _try_jump();
}

// Throws him upward and leaves fwd as it is. Jump release does not shorten the rise, because no
// Jump press began it. From within the air state this restarts the clock without a state_changed
// signal.
void QZ5Player::launch(double up, const std::string& kind) {
    vy = up;
    air_kind = kind;
    _cut_ok = false;
    _set_state(S::AIR);
}

void QZ5Player::_st_hurt(double dt) {
    // The vy test covers a hit taken on the ground: the floor flag still holds from the last slide
    // while the knockback is already lifting him.
    if (!is_on_floor() || vy > 0.0) {
        _air_physics(dt, false);
        _prev_hv = Vec3(velocity.x, 0.0f, velocity.z);
        move_and_slide();
        if (is_on_floor() && vy <= 0.0) {
            vy = 0.0;
            fwd = 0.0;
        }
    } else {
        fwd = toward(fwd, 0.0, t->brake_decel * dt);
        Vec3 v = facing_vec() * (float)fwd;
        v.y = GROUND_PUSH;
        velocity = v;
        move_and_slide();
    }
    // The hurt time alone does not free him; he must also be on the floor. Invulnerability is
    // counted from here, not from the hit.
    if (state_time >= t->hurt_time && is_on_floor()) {
        _invuln = t->invulnerable;
        _set_state(S::IDLE);
    }
}

// ---------------------------------------------------------------- [walls]

namespace {

using T = QZ5Tuning;

Vec3 flat(const Vec3& v) { return {v.x, 0.0f, v.z}; }

// The yaw whose forward is `d` (horizontal): the facing toward that direction.
double yaw_along(const Vec3& d) { return std::atan2(-d.x, -d.z); }

}  // namespace

// Casts against solid bodies on the hero's own collision mask, leaving out himself and touch
// areas. Outside a physics space the result is empty and reads as no hit.
eng::RayResult QZ5Player::_ray(const Vec3& from, const Vec3& to) const {
    eng::PhysicsSpace* space = eng::PhysicsSpace::of(this);
    if (!space) return {};
    eng::RayQuery q;
    q.from = from;
    q.to = to;
    q.exclude = {get_rid()};
    q.collision_mask = get_collision_mask();
    q.collide_with_bodies = true;
    q.collide_with_areas = false;
    return space->intersect_ray(q);
}

// Goes through the contacts of the last slide and takes the first ledge, bonk or cling that fits.
// A touch too soft or too slanted for these leaves him in his air move.
void QZ5Player::_wall_contact() {
    // Copied: a ledge grab or cling below does not move the body, but keep the loop safe anyway.
    const std::vector<eng::KinematicCollision3D> contacts = _collisions;
    for (const auto& c : contacts) {
        if (std::fabs(c.normal.y) > T::WALL_NORMAL_MAX_UP) continue;
        Vec3 h = flat(c.normal);
        if (glm::length(h) < 1e-6f) continue;
        const Vec3 n = glm::normalize(h);
        // Comes before the speed tests, so a hit hard enough to bonk can still end on a ledge.
        if (_try_ledge(n, c.position)) return;
        if (state != S::AIR || one_of(air_kind, {"bonk", "hurt", "dive"})) return;
        // Speed into the wall before the slide: moving (0, 0, -8) against a normal of (0, 0, 1)
        // gives 8.
        const double into = glm::dot(_prev_hv, -n);
        // The clamp matters because rounding can push the product of two unit vectors past 1,
        // where acos gives NaN.
        const double angle = std::acos(std::clamp((double)glm::dot(facing_vec(), -n), -1.0, 1.0)) / DEG;
        if (into >= t->bonk_speed && angle < T::BONK_MAX_ANGLE_DEG) {
            // Too hard to hold on: bounce back without control, still in the same air move.
            fwd = -t->bonk_back;
            // Limits a rise without lifting a hero who is already falling.
            vy = std::min(vy, t->bonk_up);
            air_kind = "bonk";
            return;
        }
        if (into >= t->wall_min_speed && angle <= t->wall_max_angle_deg) {
            _wall_n = n;
            facing = yaw_along(-n);
            _set_state(S::WALL);
            return;
        }
    }
}

void QZ5Player::_st_wall(double dt) {
    const double away = yaw_along(_wall_n);
    // A press still in the buffer from before the contact counts, so pressing slightly early kicks
    // off on the first cling tick.
    if (_buffer > 0.0) {
        _buffer = 0.0;
        facing = away;
        fwd = t->wall_kick_speed;
        vy = t->wall_kick_up - t->launch_comp;
        air_kind = "wall";
        _cut_ok = true;
        _kicked_in_air = false;
        _steer = Vec3(0.0f);
        _set_state(S::AIR);
        return;
    }
    // Only the downward speed is capped, so a rise brought to the wall runs out under gravity.
    vy = std::max(vy - t->gravity * dt, -t->wall_slide_speed);
    // The steady push into the wall keeps the contact reported; without it the is_on_wall test
    // below would let him go.
    Vec3 v = -_wall_n * (float)T::WALL_PUSH;
    v.y = (float)vy;
    velocity = v;
    _prev_hv = Vec3(0.0f);
    move_and_slide();
    if (is_on_floor()) {
        fwd = 0.0;
        air_kind = "fall";
        _land();
        return;
    }
    const std::vector<eng::KinematicCollision3D> contacts = _collisions;
    for (const auto& c : contacts)
        if (_try_ledge(_wall_n, c.position)) return;
    // The cling ends after its time window, when the wall runs out or on crouch. He then turns
    // away and leaves with a small speed.
    if (state_time > t->wall_window || !is_on_wall() || _pressed(_actions().crouch)) {
        facing = away;
        fwd = t->wall_release_speed;
        air_kind = "fall";
        _set_state(S::AIR);
    }
}

// Looks for a ledge behind wall normal n. A ray down past the wall's face finds the top, and two
// more check that the edge and the space above are free. A low ledge is vaulted at once; a higher
// one is taken as a hang. It returns true only when the hero has been moved, and callers must then
// stop.
bool QZ5Player::_try_ledge(const Vec3& n, const Vec3& contact) {
    if (_ledge_cool > 0.0 || (state != S::AIR && state != S::WALL) || one_of(air_kind, {"hurt", "dive"}))
        return false;
    const float feet = get_global_position().y;
    // Steps inside the wall's face, so the downward ray meets the top and does not run down the
    // side.
    const Vec3 probe = flat(contact) - n * (float)T::LEDGE_PROBE_IN;
    auto at = [](const Vec3& p, double y) { return Vec3(p.x, (float)y, p.z); };

    const eng::RayResult top_hit =
        _ray(at(probe, feet + t->ledge_max + T::LEDGE_TOP_ABOVE_MAX), at(probe, feet + T::LEDGE_TOP_END));
    if (!top_hit || top_hit.normal.y < T::LEDGE_TOP_UP) return false;
    const double top = top_hit.position.y;
    const double h = top - feet;
    // Something standing on the edge (a railing) or too little room above: nothing to take.
    const double edge_y = top + T::LEDGE_EDGE_ABOVE;
    if (_ray(at(flat(contact) + n * (float)T::LEDGE_EDGE_OUT, edge_y), at(probe, edge_y))) return false;
    if (_ray(at(probe, top + T::LEDGE_HEAD_FROM), at(probe, top + t->height * T::LEDGE_HEADROOM))) return false;

    const Vec3 stand = at(probe - n * (float)(t->radius + T::LEDGE_STAND_IN), top + T::LEDGE_STAND_ABOVE);
    // A vault works while rising or falling, and the landing code picks run or idle from the speed
    // he kept.
    if (h > T::LEDGE_VAULT_MIN && h <= t->ledge_vault_max) {
        set_global_position(stand);
        _stand_on_top();
        vy = 0.0;
        _land();
        return true;
    }
    // Hanging waits until he no longer rises, so a jump that may still clear the edge is not
    // caught early.
    if (vy <= 0.0 && h >= t->ledge_min && h <= t->ledge_max) {
        const Vec3 hang = at(flat(contact) + n * (float)(t->radius + T::LEDGE_HANG_GAP), top - t->ledge_hang_drop);
        set_global_position(hang);
        // Both ends are stored for _st_climb, which moves between them without testing for
        // collisions.
        _hang_from = hang;
        _hang_to = stand;
        _wall_n = n;
        facing = yaw_along(-n);
        fwd = 0.0;
        vy = 0.0;
        velocity = Vec3(0.0f);
        _set_state(S::HANG);
        return true;
    }
    return false;
}

void QZ5Player::_stand_on_top() {
    // The feet are put 2 cm above the ledge's top, out of contact. The ground push alone would
    // not close that gap in one tick and the snap only acts from a floor, so the hero would drop
    // into a one-tick fall and land a second time (a thud after every climb). He is standing
    // there: say so, and the next ground move snaps him down onto the top.
    _on_floor = true;
    _floor_normal = up_direction;
}

void QZ5Player::_st_hang(double) {
    // Held exactly at the hanging point: no slide, so nothing can nudge him off.
    velocity = Vec3(0.0f);
    // The wait keeps a stick still pushed from the jump from climbing or dropping at once. A
    // buffered Jump press must outlast it to count.
    if (state_time < t->ledge_hang_delay) return;
    // The stick's share toward the wall: positive climbs, negative lets go.
    const double toward = glm::dot(_stick, -_wall_n) * _mag;
    if (_buffer > 0.0 || toward > T::HANG_STICK) {
        _climb_len = _buffer > 0.0 ? t->ledge_climb_fast_time : t->ledge_climb_time;
        _buffer = 0.0;
        _set_state(S::CLIMB);
        return;
    }
    if (toward < -T::HANG_STICK || _pressed(_actions().crouch)) {
        // Without the cooldown the next wall contact would catch the same ledge again.
        _ledge_cool = t->ledge_regrab_cooldown;
        fwd = 0.0;
        vy = 0.0;
        _go_air_fall();
    }
}

void QZ5Player::_st_climb(double) {
    // Progress from 0 to 1; a length of zero finishes at once.
    const double k = _climb_len > 0.0 ? std::clamp(state_time / _climb_len, 0.0, 1.0) : 1.0;
    // Up first, then in over the edge.
    const float rise = (float)std::min(k * T::CLIMB_RISE_RATE, 1.0);
    // Stays 0 for the first half, then grows to 1: k = 0.75 gives 0.5. The rise runs on its own
    // faster scale.
    const float in = (float)std::clamp(2.0 * k - 1.0, 0.0, 1.0);
    Vec3 p = _hang_from + (_hang_to - _hang_from) * in;
    p.y = _hang_from.y + (_hang_to.y - _hang_from.y) * rise;
    velocity = Vec3(0.0f);
    if (k >= 1.0) {
        set_global_position(_hang_to);
        _stand_on_top();
        fwd = 0.0;
        _set_state(S::IDLE);
        return;
    }
    set_global_position(p);
}

// ---------------------------------------------------------------- [poles]

void QZ5Player::_pole_span(const eng::Node3D& pole, double& lo, double& hi) const {
    lo = pole.get_meta("base", 0.0).as_number(0.0);
    const double top = pole.get_meta("top", 3.0).as_number(3.0);
    // A pole shorter than the hold has no stretch to climb: the hero holds at its base.
    hi = std::max(lo, top - t->height * T::POLE_TOP_BELOW);
}

bool QZ5Player::_grab_pole() {
    eng::SceneTree* tree = get_tree();
    if (!tree) return false;
    const Vec3 feet = get_global_position();
    const double mid = feet.y + t->height * T::POLE_MID;
    for (eng::Node* node : tree->get_nodes_in_group("pole")) {
        auto* pole = dynamic_cast<eng::Node3D*>(node);
        if (!pole) continue;
        const Vec3 o = pole->get_global_position();
        const double base = o.y + pole->get_meta("base", 0.0).as_number(0.0);
        const double top = o.y + pole->get_meta("top", 3.0).as_number(3.0);
        const Vec3 d = flat(feet - o);
        const double dist = glm::length(d);
        // He must be close enough sideways, and a point partway up his body must lie between the
        // pole's ends. The first pole in the group that fits is taken.
        if (!(dist < t->radius + T::POLE_REACH && base < mid && mid < top)) continue;
        double lo, hi;
        _pole_span(*pole, lo, hi);
        _pole = pole;
        _pole_ang = dist < T::POLE_CENTRED ? facing + PI : std::atan2(d.x, d.z);
        // Clamped to the climbable stretch, so a grab near an end shifts him onto it.
        _pole_h = std::clamp((double)(feet.y - o.y), lo, hi);
        fwd = 0.0;
        vy = 0.0;
        _set_state(S::POLE);
        return true;
    }
    return false;
}

// Shared by the pole jump and the leap from the top. The cooldown keeps him from grabbing the same
// pole again while he is still within reach.
void QZ5Player::_leave_pole(double up, double speed, const char* kind, double away_yaw) {
    facing = away_yaw;
    vy = up;
    fwd = speed;
    air_kind = kind;
    _cut_ok = false;
    _pole_cool = t->pole_regrab;
    _set_state(S::AIR);
}

// Places him directly from a height and an angle round the pole, with no slide, so collisions do
// not move him here. The stick climbs and circles; Jump, crouch, or pulling down at the bottom
// lets go.
void QZ5Player::_st_pole(double dt) {
    eng::Node3D* pole = _pole.get();
    if (!pole) {
        // The pole went away under him (a world change): he simply falls.
        _pole_cool = t->pole_regrab;
        fwd = vy = 0.0;
        _go_air_fall();
        return;
    }
    double lo, hi;
    _pole_span(*pole, lo, hi);
    const double up = -_raw.y;  // the stick as read: up the pole whatever the camera does
    const bool at_top = _pole_h >= hi - T::POLE_END_TOL;
    // The time at the top must be unbroken: easing the stick or slipping below the end starts it
    // over.
    if (up <= T::POLE_STICK || !at_top) _pole_top_t = 0.0;
    if (up > T::POLE_STICK) {
        if (at_top) {
            _pole_top_t += dt;
            if (_pole_top_t > T::POLE_TOP_HOLD) {
                _pole_top_t = 0.0;
                const Vec3 out((float)std::sin(_pole_ang), 0.0f, (float)std::cos(_pole_ang));
                _leave_pole(t->pole_jump_up * T::POLE_LEAP_UP - t->launch_comp, t->pole_jump_speed * T::POLE_LEAP_SPEED,
                            "pole", yaw_along(out));
                return;
            }
        }
        _pole_h = std::min(_pole_h + t->climb_up * up * dt, hi);
    } else if (up < -T::POLE_STICK) {
        // up is negative here, so adding the product moves him down.
        _pole_h = std::max(_pole_h + t->climb_down * up * dt, lo);
    }
    _pole_ang += t->climb_orbit_deg * DEG * _raw.x * dt;

    // Taken again after the orbit step, so position and facing use the new angle. He faces the
    // pole, against this direction.
    const Vec3 out((float)std::sin(_pole_ang), 0.0f, (float)std::cos(_pole_ang));
    set_global_position(pole->get_global_position() + Vec3(0.0f, (float)_pole_h, 0.0f) +
                        out * (float)(t->radius + T::POLE_HOLD_GAP));
    facing = yaw_along(-out);
    velocity = Vec3(0.0f);

    if (_buffer > 0.0) {
        _buffer = 0.0;
        _leave_pole(t->pole_jump_up - t->launch_comp, t->pole_jump_speed, "pole", yaw_along(out));
    } else if (_pressed(_actions().crouch) || (_pole_h <= lo + T::POLE_END_TOL && up < -T::POLE_STICK)) {
        _pole_cool = t->pole_regrab;
        fwd = vy = 0.0;
        _go_air_fall();
    }
}

// ---------------------------------------------------------------- [attacks]

void QZ5Player::_send_strike(double ahead, double up, double radius, const char* kind) {
    const Vec3 centre = get_global_position() + facing_vec() * (float)ahead + Vec3(0.0f, (float)up, 0.0f);
    strike.emit(centre, radius, std::string(kind));
}

// Fast enough, the attack is a dive; otherwise the three-step combo starts at its first punch.
bool QZ5Player::_start_attack() {
    if (fwd >= t->dive_min_speed) {
        _start_dive(true);
        return true;
    }
    _punch_step = 0;
    _punch_queued = false;
    _hit_sent = false;
    _set_state(S::PUNCH);
    return true;
}

// Plays punch, second punch and kick as steps 0, 1 and 2 of one state, each timed by state_time
// from zero. A jump breaks off the combo at any step.
void QZ5Player::_st_punch(double) {
    if (_try_jump()) return;
    const bool kick = _punch_step >= 2;
    const double length = _punch_step == 0 ? t->punch_time : (_punch_step == 1 ? t->punch2_time : t->kick_time);
    const double chain = _punch_step == 0 ? t->punch_strike : (_punch_step == 1 ? t->punch2_strike : T::KICK_CHAIN);
    const double hit_to = kick ? t->kick_hit_to : t->hit_to;

    // A press is remembered even before the chain time, so early tapping still links the steps.
    // The kick takes none, which ends the combo.
    if (!kick && _pressed(_actions().attack)) _punch_queued = true;
    if (_punch_queued && state_time >= chain) {
        // The next step starts in place: same state, fresh clock, no move this tick.
        ++_punch_step;
        _punch_queued = false;
        _hit_sent = false;
        state_time = 0.0;
        return;
    }
    // One strike per step, on the first tick inside the window; the flag blocks the rest of it.
    if (!_hit_sent && state_time >= t->hit_from && state_time <= hit_to) {
        _send_strike(t->hit_reach, t->height * T::PUNCH_HIT_UP, T::PUNCH_HIT_RADIUS * QZ5Tuning::BODY,
                     kick ? "kick" : "punch");
        _hit_sent = true;
    }
    // Picks the forward speed for this moment of the step: at 60 entries a second, 0.06 s gives
    // 3.6 and so entry 3. Past the end of the table he stands still.
    const int i = (int)std::floor(state_time * T::LUNGE_RATE);
    fwd = i >= 0 && i < (int)t->lunge.size() ? t->lunge[i] : 0.0;
    if (state_time >= length) {
        fwd = 0.0;
        _set_state(S::IDLE);
    }
    _ground_move();
}

// Dives at speed, else kicks once. Jumps and wall kicks clear _kicked_in_air, which gives the kick
// back.
void QZ5Player::_air_attack() {
    if (air_kind == "dive") return;
    if (fwd >= t->dive_min_speed_air) {
        _start_dive(false);
        return;
    }
    if (_kicked_in_air) return;
    // One kick per jump; on the way down it gives a small hop.
    _kicked_in_air = true;
    air_kind = "kick";
    // Lifts a slow or falling hero to the hop speed and leaves a faster rise alone.
    vy = std::max(vy, t->jump_kick_up);
    _cut_ok = false;
    _hit_sent = false;
    // Restarted by hand, since he stays in the air state; the kick's strike window counts from
    // here.
    state_time = 0.0;
}

void QZ5Player::_air_strikes(double dt) {
    if (air_kind == "dive") {
        _dive_strike(dt);
    } else if (air_kind == "kick" && !_hit_sent && state_time <= t->jump_kick_hit_to) {
        _send_strike(t->hit_reach, t->height * T::JUMP_KICK_HIT_UP, T::JUMP_KICK_HIT_RADIUS * QZ5Tuning::BODY, "kick");
        _hit_sent = true;
    }
}

void QZ5Player::_dive_strike(double dt) {
    // The countdown runs in whole ticks; without the tolerance three ticks of 1/60 s leave a
    // rounding crumb above zero and the strikes come every fourth tick instead of every third.
    constexpr double TICK_CRUMB = 1e-9;
    _dive_t -= dt;
    if (_dive_t > TICK_CRUMB) return;
    // The dive and the belly slide share this countdown, so the rhythm of strikes carries on
    // through the landing.
    _dive_t = T::DIVE_STRIKE_EVERY;
    _send_strike(T::DIVE_HIT_AHEAD, t->height * T::DIVE_HIT_UP, T::DIVE_HIT_RADIUS * QZ5Tuning::BODY, "dive");
}

void QZ5Player::_start_dive(bool from_ground) {
    // A dive from the ground needs a hop to leave it; in the air the present rise or fall is kept.
    if (from_ground) vy = t->dive_hop;
    fwd = std::min(fwd + t->dive_boost, t->dive_max);
    air_kind = "dive";
    _cut_ok = false;
    _set_state(S::AIR);
}

void QZ5Player::_st_belly(double dt) {
    if (_try_jump()) return;  // the rollout
    if (_mag > T::SLIDE_STEER_STICK) _turn_toward(_stick_yaw(), t->slide_turn_deg * _mag, dt);
    fwd = toward(fwd, 0.0, t->slide_friction * dt);
    // Strikes stop once he is slow, by a threshold set as a share of the stopping speed.
    if (fwd > t->slide_stop_speed * T::SLIDE_STRIKE_RATIO) _dive_strike(dt);
    if (fwd < t->slide_stop_speed) _set_state(S::GETUP);
    _ground_move();
}

// Just waits and brakes: neither jump nor attack is read until he is back in idle.
void QZ5Player::_st_getup(double dt) {
    fwd = toward(fwd, 0.0, t->stop_decel * dt);
    if (state_time >= t->getup_time) _set_state(S::IDLE);
    _ground_move();
}

// ---------------------------------------------------------------- [bass drop]

bool QZ5Player::_start_slam() {
    _set_state(S::SLAM_SPIN);
    return true;
}

void QZ5Player::_st_slam_spin(double) {
    fwd = 0.0;
    _steer = Vec3(0.0f);
    // A short rise fading to a hover; the wind does not reach him.
    vy = state_time < t->slam_rise_time ? t->slam_rise_up * (1.0 - state_time / t->slam_rise_time) : 0.0;
    velocity = Vec3(0.0f, (float)vy, 0.0f);
    move_and_slide();
    if (state_time >= t->slam_spin_time) {
        vy = -t->slam_drop_speed;
        _set_state(S::SLAM_FALL);
    }
}

void QZ5Player::_st_slam_fall(double dt) {
    // The limit is the faster of the two speeds, so a terminal speed below the drop speed does not
    // slow the slam.
    vy = std::max(vy - t->gravity * dt, -std::max(t->terminal, t->slam_drop_speed));
    velocity = Vec3(0.0f, (float)vy, 0.0f);
    move_and_slide();
    if (!is_on_floor()) return;
    // Read the pad before the shock goes out: a listener may break what he landed on.
    eng::CollisionObject3D* floor = _floor_collider();
    const bool pad = floor && floor->is_in_group("bounce");
    bass_drop.emit(get_global_position(), t->slam_radius);
    // Sent while vy still holds the falling speed; zeroing it first would report no impact.
    landed.emit(-vy);
    vy = 0.0;
    if (pad) {
        launch(t->bounce_up * T::SLAM_BOUNCE_MULT, "bounce");
        return;
    }
    _set_state(S::SLAM_LAND);
}

void QZ5Player::_st_slam_land(double) {
    fwd = 0.0;
    // A jump has to wait out the first part of the recovery, though a press still in the buffer by
    // then counts.
    if (state_time >= t->slam_jump_after && _try_jump()) return;
    if (state_time >= t->slam_land_time) _set_state(S::IDLE);
    _ground_move();
}

// ---------------------------------------------------------------- [damage]

void QZ5Player::stomp_bounce() {
    // Holding Jump at the moment of the stomp gives the stronger bounce; the button has no effect
    // on its height afterwards.
    launch(t->stomp_bounce_up * (_held(_actions().jump) ? T::STOMP_HELD_MULT : 1.0), "bounce");
}

// Returns whether the hit took effect. It is refused while he is invulnerable or still in the hurt
// state, so a lasting contact does not hit him every tick.
bool QZ5Player::hurt(const Vec3& from) {
    if (_invuln > 0.0 || state == S::HURT) return false;
    const Vec3 away = flat(get_global_position() - from);
    // Turns him to face the source, so the negative fwd below throws him away from it. With the
    // source at the origin and the hero on +z, the yaw is 0: he looks along -z and flies toward
    // +z. When both are nearly at one point he keeps his facing.
    if (glm::length(away) > T::HURT_FACE_MIN) facing = std::atan2(away.x, away.z);
    fwd = -t->knockback;
    vy = t->knockback_up;
    // Every hit throws equally high, whichever jump was under way.
    _cut_ok = false;
    air_kind = "hurt";
    _set_state(S::HURT);
    return true;
}
