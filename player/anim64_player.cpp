/*
 * Mirrors the hero's controller into the fields the animator reads, dividing lengths and speeds by
 * MOTION to reach animation units. setup has to succeed first: it stores the controller, converts
 * its tuning, builds the rig, folds the coarse body copies into the body mesh and connects the
 * signal relays. After that _sync copies the controller's present state and compares it with the
 * values kept from the previous sync to notice new jumps. Before a controller is set, _sync does
 * nothing and the body position is the node's own.
 */
#include "player/anim64_player.h"

#include "player/qz5_player.h"

#include "engine/render/mesh.h"
#include "engine/render/mesh_instance_3d.h"

#include <cmath>
#include <map>
#include <string>

namespace {
constexpr double MOTION = QZ5Tuning::MOTION;

// The rig file carries coarser copies of the body (nodes "qz5_lod<level>", skinned alike):
// they become the body mesh's levels of detail, for a small image and the shadow map, and
// leave the tree, so only one body is ever drawn.
void take_body_lods(eng::Node* rig) {
    if (!rig) return;
    eng::Ref<eng::ArrayMesh> body;
    std::vector<std::pair<int, eng::MeshInstance3D*>> lods;
    for (auto* mi : rig->find_descendants_of_type<eng::MeshInstance3D>()) {
        const std::string& n = mi->get_name();
        if (n == "body") body = std::dynamic_pointer_cast<eng::ArrayMesh>(mi->mesh);
        else if (n.rfind("qz5_lod", 0) == 0) lods.push_back({std::atoi(n.c_str() + 7), mi});
    }
    // A second pass, because the body may be listed after its copies. A copy whose surface count
    // differs from the body's is not used as a level, but its node is freed all the same.
    for (auto [level, mi] : lods) {
        if (body && mi->mesh && mi->mesh->get_surface_count() == body->get_surface_count()) body->set_lod(level, mi->mesh);
        eng::Node::free_now(mi);
    }
}
}  // namespace

Anim64Player::Anim64Player() { set_name("Anim64Player"); }

// The air kind matters only in the AIR state; the other states map directly. A kind absent from
// the table, such as "fall", plays "jump".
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
        case S::HURT: return on_floor ? "hurt_land" : "hurt_air";
        case S::AIR: break;
    }
    static const std::map<std::string, std::string> AIR = {
        {"jump", "jump"},        {"double", "double_jump"}, {"triple", "triple_jump"}, {"long", "long_jump"},
        {"backflip", "backflip"}, {"side", "side_flip"},    {"wall", "wall_kick"},     {"bounce", "bounce"},
        {"pole", "jump"},        {"rollout", "rollout"},   {"dive", "dive"},          {"kick", "jump_kick"},
        {"bonk", "bonk"},        {"hurt", "hurt_air"}};
    auto it = AIR.find(air);
    return it == AIR.end() ? "jump" : it->second;
}

bool Anim64Player::setup(QZ5Player* player) {
    qz5 = player;
    if (!qz5) return false;
    // A controller without tuning falls back to the default values. Only the gravities are divided
    // by MOTION; durations are the same in both unit systems.
    const QZ5Tuning t = qz5->t ? *qz5->t : QZ5Tuning{};
    p.gravity = t.gravity / MOTION;
    p.long_jump_gravity = t.long_jump_gravity / MOTION;
    p.jump_kick_time = t.jump_kick_time;
    p.kick_time = t.kick_time;
    p.punch_time = t.punch_time;
    p.slam_spin_time = t.slam_spin_time;
    p.slide_getup_time = t.getup_time;
    // The relays are connected only after a successful build, so a failed setup leaves no signal
    // handlers behind.
    if (!build(MOTION)) return false;
    take_body_lods(model);

    qz5->landed.connect(this, [this](double impact) { landed.emit(impact / MOTION); });
    qz5->bass_drop.connect(this, [this](eng::Vec3 pos, double) { ground_pounded.emit(pos); });
    qz5->strike.connect(this, [this](eng::Vec3, double, std::string kind) { attacked.emit(kind); });
    qz5->teleported.connect(this, [this]() {
        // Synced first, so listeners to the relayed signal already see the position and state
        // after the jump.
        _sync();
        teleported.emit();
    });
    return true;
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
    // The controller counts punches from 0, the animator from 1.
    combo_step = c._punch_step + 1;
    hurt_blink = std::max(c._invuln, 0.0);
    double brake_min = c.t ? c.t->brake_min_speed : QZ5Tuning{}.brake_min_speed;
    // Braking shows only while running with _mag close to zero and fwd still above half the tuned
    // minimum.
    braking = c.state == S::RUN && c._mag < 0.01 && c.fwd > brake_min / 2;
    _climb_time = c._climb_len;
    // -1 marks that no climb is under way.
    mantle_time = c.state == S::CLIMB ? c.state_time : -1.0;
    // Adds up distance in both directions, so climbing up and sliding back down both advance the
    // travel.
    if (c.state == S::POLE) pole_climb_travel += std::fabs(c._pole_h - _prev_pole_h) / MOTION;
    _prev_pole_h = c._pole_h;
    std::string name = anim_state_for((int)c.state, c.air_kind, on_floor);
    // Fires on entering the air and again when the kind changes in flight, as from "jump" to
    // "double"; a plain fall is silent. It must run before the previous values are overwritten
    // below.
    if (c.state == S::AIR && (_prev_state != (int)S::AIR || c.air_kind != _prev_air) && c.air_kind != "fall") jumped.emit(name);
    _prev_state = (int)c.state;
    _prev_air = c.air_kind;
    state = name;
}

eng::Vec3 Anim64Player::body_position() const { return qz5 ? qz5->get_global_position() : get_global_position(); }
