/*
 * Connects the game's player controller to the animator. setup copies the tuning, builds the
 * visual branch, loads the rig and starts the animator, then relays the controller's signals.
 * After that _sync runs on each physics step and on a teleport, turning the controller's state
 * into the fields and state names the animator reads. Lengths and speeds are divided by MOTION on
 * the way, while times and angles pass unchanged. What _sync remembers from its previous run lets
 * it notice new jumps and add up pole travel.
 */
#include "anim/anim64_player.h"

#include "anim/anim64.h"
#include "core/game_args.h"
#include "engine/io/paths.h"
#include "engine/render/gltf_loader.h"
#include "engine/render/skeleton_3d.h"
#include "player/qz5_player.h"

#include <cmath>
#include <cstdio>
#include <map>

namespace {
constexpr double MOTION = QZ5Tuning::MOTION;

// An override wins without a check that it exists; available makes that check, while setup relies
// on the loader to fail.
std::optional<std::filesystem::path> rig_file() {
    if (!Anim64Player::rig_override.empty()) return Anim64Player::rig_override;
    return eng::data_path(Anim64Player::RIG);
}

// The node passed in is not tested itself and must not be null; setup calls this only with a
// loaded rig.
eng::Skeleton3D* first_skeleton(eng::Node* n) {
    for (eng::Node* c : n->get_children()) {
        if (auto* s = dynamic_cast<eng::Skeleton3D*>(c)) return s;
        if (eng::Skeleton3D* s = first_skeleton(c)) return s;
    }
    return nullptr;
}
}  // namespace

Anim64Player::Anim64Player() { set_name("Anim64Player"); }
Anim64Player::~Anim64Player() = default;

bool Anim64Player::available() {
    if (GameArgs::has("standin")) return false;
    std::optional<std::filesystem::path> f = rig_file();
    std::error_code ec;
    return f && std::filesystem::is_regular_file(*f, ec);
}

std::string Anim64Player::hat_for(const std::string& id) {
    static const std::map<std::string, std::string> HATS = {
        {"bucket", "top_hat"}, {"gold", "golden_top_hat"}, {"durag", "beanie"}, {"crown", "deerstalker"}, {"cans", "bowler"}};
    auto it = HATS.find(id);
    // "bowler" has no mesh of its own in set_hat, and an unknown outfit falls back to the top hat.
    return it == HATS.end() ? "top_hat" : it->second;
}

std::string Anim64Player::anim_state_for(int state_i, const std::string& air, bool on_floor) {
    using S = QZ5Player::S;
    switch ((S)state_i) {
        case S::IDLE: return "idle";
        case S::RUN: return "walk";
        case S::SKID: return "skid";
        case S::CROUCH: return "crouch";
        case S::CROUCH_SLIDE: return "crouch_slide";
        case S::DIG: return "sniff";
        case S::PUNCH: return "punch";
        case S::WALL: return "wall_slide";
        case S::HANG: return "ledge_hang";
        case S::CLIMB: return "ledge_climb";
        case S::POLE: return "pole_climb";
        case S::SLAM_SPIN:
        case S::SLAM_FALL: return "ham_slam";
        case S::SLAM_LAND: return "slam_land";
        case S::BELLY: return "belly_slide";
        case S::GETUP: return "slide_getup";
        // The same hurt state changes its animation once the body touches the floor.
        case S::HURT: return on_floor ? "hurt_land" : "hurt_air";
        case S::AIR: break;
    }
    static const std::map<std::string, std::string> AIR = {
        {"jump", "jump"},        {"double", "double_jump"}, {"triple", "triple_jump"}, {"long", "long_jump"},
        {"backflip", "backflip"}, {"side", "side_flip"},    {"wall", "wall_kick"},     {"bounce", "bounce"},
        {"pole", "jump"},        {"rollout", "rollout"},   {"dive", "dive"},          {"kick", "jump_kick"},
        {"bonk", "bonk"},        {"hurt", "hurt_air"}};
    auto it = AIR.find(air);
    // Kinds not in the table, such as "fall", show the jump.
    return it == AIR.end() ? "jump" : it->second;
}

bool Anim64Player::setup(QZ5Player* player) {
    qz5 = player;
    if (!qz5) return false;
    const QZ5Tuning t = qz5->t ? *qz5->t : QZ5Tuning{};
    p.gravity = t.gravity / MOTION;
    p.long_jump_gravity = t.long_jump_gravity / MOTION;
    p.jump_kick_time = t.jump_kick_time;
    p.kick_time = t.kick_time;
    p.punch_time = t.punch_time;
    p.slam_spin_time = t.slam_spin_time;
    p.slide_getup_time = t.getup_time;

    visual = add_with<eng::Node3D>([&](eng::Node3D* visual) {
        visual->set_scale(eng::Vec3((float)MOTION));
    }, "Visual64");
    model = visual->add_with<eng::Node3D>([&](eng::Node3D* model) {
        model->set_rotation({0.0f, 3.14159265f, 0.0f});
    }, "Model");
    std::optional<std::filesystem::path> f = rig_file();
    std::string err;
    eng::Node3D* rig = f ? eng::load_gltf(*f, &err) : nullptr;
    if (rig) model->add_child(rig);
    skeleton = rig ? first_skeleton(rig) : nullptr;
    if (!skeleton) {
        if (!rig) std::fprintf(stderr, "[Anim64] rig not read: %s\n", err.c_str());
        else std::fprintf(stderr, "[Anim64] rig has no skeleton: %s\n", f->string().c_str());
        // Freeing the model also frees a rig already attached to it, so the pointer is cleared.
        // The animator is not made and no signal is connected.
        eng::Node::free_now(model);
        model = nullptr;
        return false;
    }
    visual->set_scale(eng::Vec3((float)MOTION));
    // The fields are filled before the animator is set up, so it starts from the controller's real
    // state and not from the defaults.
    _sync();
    animator = add<Anim64>();
    animator->model_root = model;
    animator->setup(this, skeleton);
    animator->model_root = model;

    qz5->landed.connect(this, [this](double impact) { landed.emit(impact / MOTION); });
    qz5->bass_drop.connect(this, [this](eng::Vec3 pos, double) { ground_pounded.emit(pos); });
    qz5->strike.connect(this, [this](eng::Vec3, double, std::string kind) { attacked.emit(kind); });
    qz5->teleported.connect(this, [this]() {
        // Mirrored first, so that listeners to the relayed signal read the fields as they are
        // after the jump in position.
        _sync();
        teleported.emit();
    });
    return true;
}

void Anim64Player::set_hat(const std::string& outfit_id) {
    if (animator) animator->set_hat(hat_for(outfit_id));
}

eng::RID Anim64Player::get_rid() const { return qz5 ? qz5->get_rid() : 0; }

void Anim64Player::_sync() {
    if (!qz5) return;
    using S = QZ5Player::S;
    const QZ5Player& c = *qz5;
    vy = c.vy / MOTION;
    velocity = c.get_velocity() / (float)MOTION;
    facing_yaw = c.facing;
    if (visual) visual->set_rotation({0.0f, (float)facing_yaw, 0.0f});
    bool on_floor = c.is_on_floor();
    grounded = on_floor || c.is_grounded_state();
    combo_step = c._punch_step + 1;
    hurt_blink = std::max(c._invuln, 0.0);
    double brake_min = c.t ? c.t->brake_min_speed : QZ5Tuning{}.brake_min_speed;
    // Braking means running with almost no stick input while still faster than half the skid
    // threshold: with a minimum of 6, above 3.
    braking = c.state == S::RUN && c._mag < 0.01 && c.fwd > brake_min / 2;
    _climb_time = c._climb_len;
    mantle_time = c.state == S::CLIMB ? c.state_time : -1.0;
    // Climbing and sliding both add to the travel: 3 up and 2 down make 5. The previous height is
    // stored in other states too, so grabbing a pole does not add the whole distance since the
    // last one.
    if (c.state == S::POLE) pole_climb_travel += std::fabs(c._pole_h - _prev_pole_h) / MOTION;
    _prev_pole_h = c._pole_h;
    std::string name = anim_state_for((int)c.state, c.air_kind, on_floor);
    // Fires on entering the air and on a change of kind while airborne, such as a jump turning
    // into a double. The previous values must be stored after this test. The state field is set
    // later still, so listeners should take the name from the argument.
    if (c.state == S::AIR && (_prev_state != (int)S::AIR || c.air_kind != _prev_air) && c.air_kind != "fall") jumped.emit(name);
    _prev_state = (int)c.state;
    _prev_air = c.air_kind;
    state = name;
}

void Anim64Player::_physics_process(double) { _sync(); }
