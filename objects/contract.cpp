// The contract: its glowing sheet, the bounded homing flight, the hit report and the swat.
#include "objects/contract.h"

#include "engine/render/material.h"
#include "engine/render/mesh_instance_3d.h"
#include "engine/render/primitive_mesh.h"
#include "player/qz5_player.h"

using eng::Color;
using eng::Vec3;

namespace {
// Measured from the contract's origin to the chest point, after each tick's move. At the default
// speed of 9.0 and 60 ticks a second it flies 0.15 a tick, too little to jump past a reach of
// 0.85.
constexpr float HIT_REACH = 0.85f;
// Added to the strike's own radius: a strike of radius 1.0 swats a contract up to 2.0 away.
constexpr double SWAT_REACH = 1.0;
}  // namespace

Contract::Contract() { set_name("Contract"); }

Vec3 Contract::chest_of(const QZ5Player* p) { return p->get_global_position() + Vec3(0.0f, 1.0f, 0.0f); }

// The caller owns the result. With a null `p` the contract has no velocity, and its first physics
// tick removes it.
std::unique_ptr<Contract> Contract::throw_at(const Vec3& from, QZ5Player* p, double spd, double home) {
    auto c = std::make_unique<Contract>();
    c->player = p;
    c->speed = spd;
    c->homing = home;
    c->set_position(from);
    if (p) {
        Vec3 d = chest_of(p) - from;
        float len = glm::length(d);
        // Thrown from the chest point itself there is no direction to normalise, so `vel` stays
        // zero instead of dividing by zero.
        if (len > 1e-5f) c->vel = d / len * float(spd);
    }
    return c;
}

void Contract::_ready() {
    _build();
    add_to_group("hittable");
}

void Contract::_build() {
    if (_sheet) return;
    // Own materials: the sheet's glow is never shared with the kit's cache.
    auto paper = std::make_shared<eng::StandardMaterial3D>(Color::html("fff6dc"));
    paper->emission_enabled = true;
    paper->emission = Color::html("ffcf3a");
    paper->emission_energy_multiplier = 1.2f;
    auto* sheet = add_with<eng::MeshInstance3D>([&](eng::MeshInstance3D* sheet) {
        sheet->set_name("Sheet");
        sheet->material_override = paper;
    }, std::make_shared<eng::BoxMesh>(Vec3(0.55f, 0.72f, 0.03f)));
    sheet->add_with<eng::MeshInstance3D>([&](eng::MeshInstance3D* line) {
        line->set_name("Line");
        line->material_override = std::make_shared<eng::StandardMaterial3D>(Color::html("c3202e"));
        line->set_position({0.0f, -0.22f, 0.0f});
    }, std::make_shared<eng::BoxMesh>(Vec3(0.4f, 0.03f, 0.035f)));
    _sheet = sheet;
}

void Contract::_remove() {
    // The latch makes removal happen once. It is set before the node is queued, so later ticks and
    // strikes on the same contract return early.
    if (_gone) return;
    _gone = true;
    if (is_inside_tree()) queue_free();
}

void Contract::_physics_process(double dt) {
    if (_gone) return;
    life -= dt;
    QZ5Player* p = player.get();
    if (life <= 0.0 || !p) {
        _remove();
        return;
    }
    const Vec3 pos = get_global_position();
    Vec3 to = chest_of(p) - pos;
    float len = glm::length(to);
    if (len > 1e-5f) {
        const Vec3 want = to / len * float(speed);
        Vec3 step = want - vel;
        // The most the velocity may change this tick. The defaults give 1.6 * 9.0 = 14.4 per
        // second, so a full reversal from +9 to -9 takes 18 / 14.4 = 1.25 s and the hero can
        // sidestep.
        const float max_step = float(homing * speed * dt);
        const float sl = glm::length(step);
        // Shortens the correction without turning it. One within the limit is applied whole, which
        // lands `vel` exactly on `want`.
        if (sl > max_step && sl > 0.0f) step *= max_step / sl;
        vel += step;
    }
    set_global_position(pos + vel * float(dt));
    if (_sheet) {
        Vec3 r = _sheet->get_rotation();
        _sheet->set_rotation({r.x + float(7.0 * dt), r.y + float(9.0 * dt), r.z});
    }
    if (glm::distance(get_global_position(), chest_of(p)) < HIT_REACH) {
        // Reported before removal, so listeners get the contract before it is queued for freeing.
        hit_player.emit(this);
        _remove();
    }
}

bool Contract::on_hit(const Vec3& center, double radius, const std::string&) {
    if (_gone) return false;
    if (glm::distance(center, get_global_position()) > float(radius + SWAT_REACH)) return false;
    _remove();
    return true;
}
