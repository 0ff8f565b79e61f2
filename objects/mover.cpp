// Moving platforms: the sliding and turning ones move in step with the physics tick so the
// engine's character carry takes the hero along; the others run a small timing state machine.
#include "objects/mover.h"

#include "engine/physics/shape3d.h"
#include "engine/render/material.h"
#include "engine/render/mesh_instance_3d.h"
#include "engine/render/primitive_mesh.h"
#include "greybox/map_keys.h"
#include "player/qz5_player.h"

#include <cmath>
#include <numbers>

namespace {
// Holds moving platforms of five kinds, told apart by the string in kind. make() reads a map
// block, places the box and builds it at once; _ready() then fixes the home position and collision
// layer that later resets return to. Each physics tick advances two clocks: _t drives the sliding
// kind, _phase_t times the states of the falling, vanishing and crumbling kinds. Those states
// change only through _go(), and the collider and look change only through _set_solid(), which
// defers the work to the end of the step.
constexpr double PI = std::numbers::pi;
const eng::Color CRUMBLE_HOT = eng::Color::html("ff3040");
}  // namespace

Mover::Mover() : _rng(uint32_t(get_instance_id() * 2654435761u + 1u)) { set_name("Mover"); }

eng::Color Mover::color_of(const std::string& kind) {
    if (kind == block_kind::MOVING) return eng::Color::html("5ec2ff");
    if (kind == block_kind::ROTATING) return eng::Color::html("c792ff");
    if (kind == block_kind::FALLING) return eng::Color::html("ff9b52");
    if (kind == block_kind::VANISHING) return eng::Color::html("ff6fae");
    if (kind == block_kind::CRUMBLE) return eng::Color::html("8a3a4a");
    return eng::Color(1, 1, 1, 1);
}

std::unique_ptr<Mover> Mover::make(const MapEntry& block) {
    // A null block is read as an empty object, so the key readers below need no null checks of
    // their own.
    static const eng::Json empty = eng::Json::object();
    const eng::Json& b = block ? *block : empty;
    auto m = std::make_unique<Mover>();
    m->block = block;
    m->kind = BlockKeys::mover_kind(b);
    PlanarRect r = BlockKeys::rect(b);
    double h = BlockKeys::h(b, m->kind);
    m->size = eng::Vec3(float(r.w), float(h), float(r.d));
    m->to = BlockKeys::to(b);
    m->speed = BlockKeys::speed(b);
    m->deg = BlockKeys::deg(b);
    m->phase = BlockKeys::mover_phase(b);
    m->set_name(valid_node_name(MapData::text(b, "name", BlockKeys::default_name(m->kind))));
    m->set_position({float(r.center_x()), float(BlockKeys::y(b) + h / 2), float(r.center_z())});
    m->set_rotation({0.0f, eng::deg_to_rad(float(BlockKeys::yaw_deg(b))), 0.0f});
    m->_home = m->get_position();
    if (BlockKeys::freeze(b)) m->add_to_group("freezable");
    if (m->kind == block_kind::CRUMBLE) m->add_to_group("crumble");
    if (block) m->set_meta("block", block);
    // Built here already so the dresser finds the box whether or not the world is live yet.
    m->_build();
    return m;
}

void Mover::_build() {
    // Only sliding and turning platforms carry the hero; the others jump to each new place.
    sync_to_physics = kind == block_kind::MOVING || kind == block_kind::ROTATING;
    // make() and _ready() both come here, so the box is made once. A later change of size or kind
    // does not reshape or recolour it.
    if (_shape) return;
    _shape = std::make_shared<eng::BoxShape3D>(size);
    add_shape(_shape);
    _mat = std::make_shared<eng::StandardMaterial3D>(color_of(kind));
    _mat->transparency = eng::StandardMaterial3D::TRANSPARENCY_ALPHA;
    _mesh = add_with<eng::MeshInstance3D>([&](eng::MeshInstance3D* _mesh) {
        _mesh->set_name("Mesh");
        _mesh->material_override = _mat;
    }, std::make_shared<eng::BoxMesh>(size));
    if (kind == block_kind::ROTATING) {
        // The stripe is 0.05 thick and centred 0.03 above the top face, so its underside clears
        // the box by 0.005 and the two faces do not flicker. On a box 0.5 high the top is at 0.25
        // and the stripe starts at 0.255.
        auto stripe = std::make_shared<eng::BoxMesh>(eng::Vec3(0.9f * size.x, 0.05f, 0.4f));
        _stripe = add_with<eng::MeshInstance3D>([&](eng::MeshInstance3D* _stripe) {
            _stripe->set_name("Stripe");
            _stripe->material_override = std::make_shared<eng::StandardMaterial3D>(eng::Color(1, 1, 1, 1));
            _stripe->set_position({0.0f, size.y / 2 + 0.03f, 0.0f});
        }, stripe);
    }
}

void Mover::_ready() {
    _build();
    // Read again because the platform may have been moved since make(). It must come before
    // _slide(), which places the platform relative to _home.
    _home = get_position();
    // A layer of 0 is not remembered, because _apply_solid() could then never make the platform
    // solid again.
    if (uint32_t l = get_collision_layer()) _layer = l;
    // Start where the phase says, not at home for the first tick.
    if (kind == block_kind::MOVING) _slide();
}

void Mover::_slide() {
    float len = glm::length(to);
    // A path this short counts as no path, which also keeps the division by len below away from
    // zero.
    if (len <= 0.01f) return;
    // A platform without speed rests where its phase puts it.
    double legs = speed != 0.0 ? _t * speed / len : 0.0;
    // One leg is one trip along `to`, and two legs are a full cycle. With a path of 6, speed 3 and
    // phase 0, t = 2 gives legs = 1, cos(PI) = -1 and k = 1, the far end; t = 4 brings it home.
    // Phase counts in whole cycles, so 0.25 starts halfway out and 0.5 at the far end.
    double k = 0.5 - 0.5 * std::cos(PI * std::fmod(legs + 2.0 * phase, 2.0));
    set_position(_home + to * float(k));
}

eng::Node3D* Mover::_look() const { return dynamic_cast<eng::Node3D*>(find_child("Look", false)); }

eng::Vec3 Mover::_jitter(float r) {
    std::uniform_real_distribution<float> u(-r, r);
    float x = u(_rng);
    return {x, 0.0f, u(_rng)};
}

bool Mover::stood_on() const {
    // The player is held weakly, so a hero who is gone simply counts as not standing here.
    QZ5Player* p = player.get();
    if (!p || !p->is_on_floor()) return false;
    for (int i = 0; i < p->get_slide_collision_count(); ++i)
        if (p->get_slide_collision(i).get_collider() == this) return true;
    return false;
}

void Mover::trigger() {
    // Only a resting platform reacts, so a second call cannot restart the shake or interrupt a
    // fall.
    if (kind == block_kind::CRUMBLE && _phase == "idle") _go("shake");
}

void Mover::_go(const std::string& state) {
    _phase = state;
    // The clock keeps its old value in "idle", where nothing reads it; leaving idle goes through
    // here again and zeroes it.
    if (state != "idle") _phase_t = 0.0;
}

void Mover::_set_solid(bool on) {
    // The flag flips at once while the collider and look follow later, so is_solid() already gives
    // the coming state.
    _solid = on;
    call_deferred([this, on] { _apply_solid(on); });
}

void Mover::_apply_solid(bool on) {
    set_collision_layer(on ? _layer : 0u);
    // A child named "Look" takes the place of the plain box here; when there is one, the box's own
    // visibility is left alone.
    if (eng::Node3D* look = _look()) look->set_visible(on);
    else if (_mesh) _mesh->set_visible(on);
}

void Mover::_physics_process(double dt) {
    // Freezing stops only this clock and the turning below. _phase_t runs on, so shakes, falls and
    // returns keep their timing.
    if (!frozen) _t += dt;
    _phase_t += dt;
    const float fdt = float(dt);

    if (kind == block_kind::MOVING) {
        _slide();
    } else if (kind == block_kind::ROTATING) {
        if (!frozen) {
            double yaw = get_rotation().y + eng::deg_to_rad(deg) * dt;
            // Wraps the angle into -PI..PI so it does not grow and lose float precision: 170
            // degrees plus 20 becomes -170.
            yaw = std::remainder(yaw, 2.0 * PI);
            set_rotation({0.0f, float(yaw), 0.0f});
        }
    } else if (kind == block_kind::FALLING) {
        if (_phase == "idle") {
            if (stood_on()) _go("shake");
        } else if (_phase == "shake") {
            // The offset is taken from _home, not from the current place, so the shaking never
            // drifts away.
            set_position(_home + _jitter(0.06f));
            if (_phase_t > 0.6) _go("fall");
        } else if (_phase == "fall") {
            eng::Vec3 p = get_position();
            // The speed grows with the time in this state, from 4 to 54 units a second after 2
            // seconds, a drop of about 58 units. The collider stays on all the way down.
            p.y -= float(4.0 + 25.0 * _phase_t) * fdt;
            set_position(p);
            if (_phase_t > 2.0) {
                _go("gone");
                _set_solid(false);
            }
        } else if (_phase == "gone") {
            if (_phase_t > 2.0) {
                _go("idle");
                // Moved home while the collider is still off; the deferred switch then makes it
                // solid at home, not at the bottom of the fall.
                set_position(_home);
                _set_solid(true);
            }
        }
    } else if (kind == block_kind::VANISHING) {
        if (_phase == "idle") {
            if (stood_on()) _go("tell");
        } else if (_phase == "tell") {
            // One flicker cycle lasts about 0.35 s, and the look is hidden for roughly 40% of it.
            // The platform stays solid for the whole warning.
            double s = std::sin(18.0 * _phase_t);
            if (_mat) _mat->albedo_color.a = float(0.5 + 0.5 * std::abs(s));
            if (eng::Node3D* look = _look()) look->set_visible(s > -0.3);
            if (_phase_t > 1.0) {
                _go("gone");
                _set_solid(false);
            }
        } else if (_phase == "gone") {
            if (_phase_t > 3.0) {
                _go("idle");
                // The warning leaves the alpha anywhere from 0.5 to 1, so it is put back before
                // the box shows again.
                if (_mat) _mat->albedo_color.a = 1.0f;
                _set_solid(true);
            }
        }
    } else if (kind == block_kind::CRUMBLE) {
        // Standing does nothing here: only trigger() sets a crumbling platform off.
        if (_phase == "shake") {
            set_position(_home + _jitter(0.08f));
            if (_mat) _mat->albedo_color = color_of(kind).lerp(CRUMBLE_HOT, float(std::abs(std::sin(14.0 * _phase_t))));
            if (_phase_t > 0.9) _go("fall");
        } else if (_phase == "fall") {
            eng::Vec3 p = get_position();
            p.y -= float(3.0 + 22.0 * _phase_t) * fdt;
            set_position(p);
            if (_phase_t > 1.5) {
                _go("gone");
                _set_solid(false);
            }
        } else if (_phase == "gone") {
            if (_phase_t > 6.0) {
                _go("idle");
                set_position(_home);
                // The shake leaves the box at some mix of its own colour and the hot one, so the
                // colour is restored here.
                if (_mat) _mat->albedo_color = color_of(kind);
                _set_solid(true);
            }
        }
    }
}
