// The spirits: each kind's behaviour per physics tick, the stomp and touch by distance, the
// hit protocol, the wraith's music mute, wall slides by ray, and the banishing squash.
#include "objects/spirit.h"

#include "objects/contract.h"

#include "engine/physics/physics_space.h"
#include "engine/render/light_3d.h"
#include "engine/render/material.h"
#include "engine/render/mesh_instance_3d.h"
#include "engine/render/primitive_mesh.h"
#include "engine/render/shader_material.h"
#include "engine/scene/scene_tree.h"
#include "engine/task/tween.h"
#include "player/qz5_player.h"

#include <algorithm>
#include <cmath>
#include <random>

using eng::Color;
using eng::Vec3;

namespace {

// Drops the height, so lengths taken from the result are ground distances; where height matters it
// is tested separately.
Vec3 flat(const Vec3& v) { return {v.x, 0.0f, v.z}; }

// One generator for all spirits, seeded at first use, so ghosts do not flash in step and runs
// differ.
std::mt19937& rng() {
    static std::mt19937 r{std::random_device{}()};
    return r;
}

// The ink outline every solid spirit wears: its surface pushed out and drawn back faces only.
eng::Ref<eng::Material> outline_pass() {
    // Built at the first call and shared by every outlined spirit: changing a parameter on it
    // changes all their outlines.
    static eng::Ref<eng::ShaderMaterial> m = [] {
        auto s = std::make_shared<eng::Shader>(
            "render_mode unshaded, cull_front;\n"
            "uniform vec4 outline_color;\n"
            "uniform float grow;\n"
            "void vertex() { VERTEX += normalize(NORMAL) * grow; }\n"
            "void fragment() { ALBEDO = outline_color.rgb; }\n");
        auto mat = std::make_shared<eng::ShaderMaterial>(s);
        mat->set_shader_parameter("outline_color", SpiritLook::DARK);
        mat->set_shader_parameter("grow", 0.07f);
        return mat;
    }();
    return m;
}

}  // namespace

// The "shade" entry must stay: color_of falls back to it with at(), which throws when the key is
// missing. SIZE has the same rule.
const std::map<std::string, Color> Spirit::COLORS = {
    {"shade", Color::html("ff4d5e")}, {"ghost", Color::html("c9f2ff")}, {"wraith", Color::html("8a7dff")},
    {"mite", Color::html("e8a33a")},  {"wisp", Color::html("b9a8ff")},  {"contract", Color::html("2a2438")},
};

// These numbers shape play as well as the mesh: top_y, the contact height and the wall ray's
// length read them too.
const std::map<std::string, eng::Vec2> Spirit::SIZE = {
    {"shade", {0.45f, 2.0f}}, {"ghost", {0.45f, 2.0f}}, {"wraith", {0.7f, 2.8f}},
    {"mite", {0.32f, 0.9f}},  {"wisp", {0.4f, 1.4f}},   {"contract", {0.5f, 2.2f}},
};

Spirit::Spirit() { set_name("Spirit"); }

// The order of the list decides, not the order within the name: "ghost_wraith" gives "wraith".
std::string Spirit::kind_from_name(const std::string& name) {
    std::string n = MapData::lower(name);
    for (const char* k : {"wraith", "ghost", "mite", "wisp", "contract"})
        if (n.find(k) != std::string::npos) return k;
    return "shade";
}

eng::Color Spirit::color_of(const std::string& kind) {
    auto it = COLORS.find(kind);
    return it != COLORS.end() ? it->second : COLORS.at("shade");
}

eng::Vec2 Spirit::size_of(const std::string& kind) {
    auto it = SIZE.find(kind);
    return it != SIZE.end() ? it->second : SIZE.at("shade");
}

// The kind must be set before _setup, which reads it for size, colour and parts; changing it later
// leaves the old figure. The caller still has to give the player, without whom the tick does
// nothing.
std::unique_ptr<Spirit> Spirit::make(const std::string& kind, const eng::Vec3& at) {
    auto s = std::make_unique<Spirit>();
    s->kind = kind;
    s->set_position(at);
    s->_setup();
    return s;
}

void Spirit::_setup() {
    add_to_group("hittable");
    add_to_group("slammable");
    const eng::Vec2 size = size_of(kind);
    const Color c = color_of(kind);
    _mat = std::make_shared<eng::StandardMaterial3D>(c);
    _mat->emission_enabled = true;
    _mat->emission = Color(c.r * 0.5f, c.g * 0.5f, c.b * 0.5f);
    // The two see-through kinds get alpha in place of the outline. For a wisp the 0.7 lasts until
    // its first full tick, which sets alpha by distance.
    if (kind == "ghost" || kind == "wisp") {
        _mat->transparency = eng::StandardMaterial3D::TRANSPARENCY_ALPHA;
        _mat->albedo_color.a = 0.7f;
    } else {
        _mat->next_pass = outline_pass();
    }
    // The capsule is centred on its node, so raising it by half its height puts the spirit's
    // origin at its base, from which the distances are taken. Inside the lambda `_body` is the
    // parameter; the member is set when add_with returns, so the look must be built after it.
    _body = add_with<eng::MeshInstance3D>([&](eng::MeshInstance3D* _body) {
        _body->set_name("Body");
        _body->set_position({0.0f, size.y / 2, 0.0f});
        _body->material_override = _mat;
    }, std::make_shared<eng::CapsuleMesh>(size.x, size.y));
    _look = SpiritLook::build(_body, kind, _mat, size.x, size.y);

    const float half = size.y / 2;
    if (kind == "shade") {
        _body->add_with<eng::SpotLight3D>([&](eng::SpotLight3D* torch) {
            torch->set_name("Torch");
            torch->light_color = Color::html("fff3a8");
            torch->light_energy = 5.0f;
            torch->spot_range = 14.0f;
            torch->spot_angle = 24.0f;
            // Turns a height above the base into body space: a shade's half is 1.0, so the torch
            // sits at 0.2 there, 1.2 above the ground.
            torch->set_position({0.3f, 1.2f - half, -0.5f});
            torch->set_rotation({-0.35f, 0.0f, 0.0f});
        });
    } else if (kind == "contract") {
        _body->add_with<eng::MeshInstance3D>([&](eng::MeshInstance3D* tie) {
            tie->material_override = std::make_shared<eng::StandardMaterial3D>(Color::html("c3202e"));
            tie->set_position({0.0f, 0.25f, -0.5f});
        }, std::make_shared<eng::BoxMesh>(Vec3(0.12f, 0.6f, 0.04f)));
    } else if (kind == "ghost") {
        _body->add_with<eng::MeshInstance3D>([&](eng::MeshInstance3D* phone) {
            phone->material_override = std::make_shared<eng::StandardMaterial3D>(Color::html("111118"));
            phone->set_position({0.35f, 0.1f, -0.5f});
        }, std::make_shared<eng::BoxMesh>(Vec3(0.3f, 0.5f, 0.05f)));
    }
}

// Taken from the table, so the body's bobbing and pulsing do not move the height a stomp is judged
// by.
double Spirit::top_y() const { return get_global_position().y + size_of(kind).y; }

// Shade and mite answer with the chase state their last tick left. The other ranges repeat those
// in _physics_process (ghost flashing at 18, wisp showing at 9, contract throwing at 24) and must
// change with them. A wraith never targets.
bool Spirit::targeting() const {
    QZ5Player* p = player.get();
    if (!alive || !p) return false;
    const Vec3 off = p->get_global_position() - get_global_position();
    const double d = glm::length(flat(off));
    if (kind == "shade" || kind == "mite") return _chasing;
    if (kind == "ghost") return d < 18.0;
    if (kind == "wisp") return d < 9.0 && std::abs(off.y) < 5.0;
    if (kind == "contract") return d < 24.0;
    return false;
}

double Spirit::mute_amount(const eng::Vec3& p) const {
    if (!alive || kind != "wraith" || mute_radius <= 0.0) return 0.0;
    const double d = glm::length(flat(p - get_global_position()));
    // Full within 0.6 of the radius, then fading evenly to nothing at its edge. With radius 16: 1
    // up to 9.6, 0.5 at 12.8, 0 from 16. The test above keeps a zero radius out of the division.
    return std::clamp((mute_radius - d) / (0.4 * mute_radius), 0.0, 1.0);
}

// Measured in three dimensions from a point 1.0 above the base, with 1.0 added for the spirit's
// bulk. True means this hit banished it; a wraith shrugs hits off and falls only to a slam or a
// stomp.
bool Spirit::on_hit(const eng::Vec3& center, double radius, const std::string&) {
    if (!alive) return false;
    if (glm::distance(center, get_global_position() + Vec3(0.0f, 1.0f, 0.0f)) > float(radius + 1.0)) return false;
    if (kind == "wraith") return false;
    banish();
    return true;
}

// Height is ignored, and a wraith is caught from further out: a slam of radius 3 reaches it at 5
// and the others at 4.
bool Spirit::on_slam(const eng::Vec3& pos, double radius) {
    if (!alive) return false;
    const double reach = radius + (kind == "wraith" ? 2.0 : 1.0);
    if (glm::length(flat(pos - get_global_position())) > reach) return false;
    banish();
    return true;
}

void Spirit::banish() {
    if (!alive) return;
    // Cleared before the signal, so a listener that calls banish again returns at once and the
    // signal goes out once per spirit.
    alive = false;
    banished.emit(this);
    eng::WeakRef<eng::Node3D> body(_body);
    eng::WeakRef<Spirit> self(this);
    // Tested after the signal, since a listener may have taken the spirit out of the tree; it is
    // then hidden with no squash.
    if (!is_inside_tree()) {
        hide();
        return;
    }
    auto tw = eng::create_tween(this);
    auto set_scale = [body](const Vec3& s) {
        if (auto* b = body.get()) b->set_scale(s);
    };
    // Starts from the present scale, because a wraith may be in mid-pulse. The tick stops once
    // `alive` is false, so nothing else sets the scale meanwhile. The node is hidden at the end,
    // not freed.
    tw->tween_property<Vec3>(set_scale, _body ? _body->get_scale() : Vec3(1.0f), Vec3(1.6f, 0.1f, 1.6f), 0.18);
    tw->tween_property<Vec3>(set_scale, Vec3(1.6f, 0.1f, 1.6f), Vec3(0.001f), 0.15);
    tw->tween_callback([self] {
        if (auto* s = self.get()) s->hide();
    });
}

// Distances are taken once, then the kind moves, the figure is posed and contact is judged.
// Without a living spirit and a player nothing advances, timers included.
void Spirit::_physics_process(double dt) {
    QZ5Player* hero = player.get();
    if (!alive || !hero) return;
    _touch_cool -= dt;
    _bob += dt;
    const Vec3 pos = get_global_position();
    const Vec3 P = hero->get_global_position();
    const Vec3 off = P - pos;
    const Vec3 off_flat = flat(off);
    const double d = glm::length(off_flat);
    const Vec3 chase_at(P.x, pos.y, P.z);

    if (kind == "shade") {
        // Two thresholds keep the chase from flickering: at 12 a patrolling shade goes on
        // patrolling and a chasing one goes on chasing.
        if (d < 9.0) _chasing = true;
        else if (d > 16.0) _chasing = false;
        if (_chasing) _step_toward(chase_at, 5.5, dt);
        else _walk_patrol(4.5, dt);
    } else if (kind == "ghost") {
        if (_body) _body->set_position({0.0f, float(1.2 + 0.25 * std::sin(2.0 * _bob)), 0.0f});
        // Aims at the point 4.0 short of the hero: from 10 away it heads 6 along the line. The
        // lower bound also keeps d away from zero in the division.
        if (d > 4.0 && d < 22.0) _step_toward(pos + off_flat / float(d) * float(d - 4.0), 3.5, dt);
        if (d < 18.0) {
            // Runs down only while the hero is in range and keeps its remainder when he leaves, so
            // returning does not restart the wait.
            _flash_t -= dt;
            if (_flash_t <= 0.0) {
                _flash_t = std::uniform_real_distribution<double>(3.5, 5.5)(rng());
                flash.emit(this);
            }
        }
    } else if (kind == "wraith") {
        if (_body) {
            _body->rotate_y(float(0.8 * dt));
            _body->set_scale(Vec3(float(1.0 + 0.04 * std::sin(3.0 * _bob))));
        }
    } else if (kind == "mite") {
        if (d < 14.0) _chasing = true;
        else if (d > 20.0) _chasing = false;
        // The absolute sine makes hops, from 0.45 (half the mite's height, so standing on the
        // ground) up to 0.63.
        if (_body) _body->set_position({0.0f, float(0.45 + 0.18 * std::abs(std::sin(11.0 * _bob))), 0.0f});
        if (_chasing) _step_toward(chase_at, 7.0, dt);
        else _walk_patrol(3.0, dt);
    } else if (kind == "wisp") {
        if (_body) _body->set_position({0.0f, float(1.0 + 0.35 * std::sin(1.7 * _bob)), 0.0f});
        // Fades in from 9 away: 0.5 at 7.5, and 0.75 from 6.75 inwards. It already drifts toward
        // the hero from 20, unseen.
        const double a = std::clamp((9.0 - d) / 3.0, 0.0, 0.75);
        if (_mat) {
            _mat->albedo_color.a = float(a);
            _mat->emission_energy_multiplier = float(a);
        }
        // The eye, teeth and question marks have materials of their own that this alpha does not
        // touch, so the whole body is hidden.
        if (_body) _body->set_visible(a > 0.02);
        if (d > 0.6 && d < 20.0 && std::abs(off.y) < 5.0) _step_toward(chase_at, 2.8, dt);
    } else if (kind == "contract") {
        if (d > 0.1 && _body) _body->set_rotation({0.0f, eng::yaw_toward(off_flat), 0.0f});
        if (d < 24.0) {
            _flash_t -= dt;
            if (_flash_t <= 0.0) {
                _flash_t = 3.0;
                if (Node* parent = get_parent()) {
                    // Added beside the spirit, not under it, so the contract does not move or hide
                    // with its thrower.
                    Contract* c = parent->add(Contract::throw_at(pos + Vec3(0.0f, 1.6f, 0.0f), hero));
                    threw.emit(c);
                }
            }
        }
    }

    if (_look.built && !get_tree()->never_drawn) {
        bool lively = _chasing;
        // Livelier in the last 0.6 seconds before a flash, which warns of it.
        if (kind == "ghost") lively = _flash_t < 0.6;
        if (kind == "wraith" || kind == "wisp" || kind == "contract") lively = false;
        SpiritLook::animate(_look.anim, _bob, dt, lively, kind);
    }

    // Contact and stomp, by the distance taken at the start of the tick.
    const double reach = kind == "wraith" ? 1.5 : kind == "mite" ? 0.8 : 1.1;
    const double over = P.y - pos.y;
    // For a shade, 2.0 high, the hero must be from 0.5 below its base to 2.4 above it. Falling
    // faster than 1.0 and higher than 1.2 above the base makes it a stomp; anything else is a
    // touch, at most one a second.
    if (d < reach && over > -0.5 && over < size_of(kind).y + 0.4) {
        if (hero->vy < -1.0 && P.y > top_y() - 0.8) {
            hero->stomp_bounce();
            banish();
        } else if (_touch_cool <= 0.0) {
            _touch_cool = 1.0;
            touched_player.emit(this);
        }
    }
}

// Heads for the point after `_i`, wrapping at the end, at its own height. The index moves on only
// when that point is reached, so a wall in the way holds the patrol there. Fewer than two points
// means standing still.
void Spirit::_walk_patrol(double speed, double dt) {
    const int n = int(patrol.size());
    if (n < 2) return;
    const int next = (_i + 1) % n;
    const Vec3 p = patrol[size_t(next)];
    if (_step_toward({p.x, get_global_position().y, p.z}, speed, dt)) _i = next;
}

bool Spirit::_step_toward(const eng::Vec3& target, double speed, double dt) {
    const Vec3 off = flat(target - get_global_position());
    const float len = glm::length(off);
    const float max_step = float(speed * dt);
    // A target within one step is taken whole, so the spirit does not overshoot; this also covers
    // a zero length, which must not reach the division.
    const bool reachable = len <= max_step;
    const Vec3 step = reachable ? off : off / len * max_step;
    const Vec3 slid = _clear(step);
    set_global_position(get_global_position() + slid);
    if (glm::length(slid) > 0.001f && _body) _body->set_rotation({0.0f, eng::yaw_toward(slid), 0.0f});
    // A slide that cost more than 0.01 means the target was not reached.
    return reachable && glm::length(off - slid) <= 0.01f;
}

eng::Vec3 Spirit::_clear(const eng::Vec3& step) {
    if (glm::length(step) < 0.0001f || !is_inside_tree()) return step;
    eng::PhysicsSpace* space = eng::PhysicsSpace::of(this);
    if (!space) return step;
    auto it = SIZE.find(kind);
    const float r = it != SIZE.end() ? it->second.x : 0.45f;
    std::vector<eng::RID> exclude;
    if (QZ5Player* hero = player.get()) exclude.push_back(hero->get_rid());
    const Vec3 from = get_global_position() + Vec3(0.0f, 0.9f, 0.0f);
    Vec3 s = step;
    for (int attempt = 0; attempt < 2; ++attempt) {
        const Vec3 dir = glm::normalize(s);
        // The ray reaches past the step by the capsule's radius, so the surface, not the centre,
        // stops at the wall. The hero is excluded, or he would count as one.
        eng::RayResult hit = space->intersect_ray(from, from + s + dir * r, exclude, eng::kAllLayers, false, true);
        if (!hit) return s;
        Vec3 n = flat(hit.normal);
        // A nearly vertical normal is floor or ceiling, which does not block a flat step.
        if (glm::length(n) < 0.1f) return s;
        n = glm::normalize(n);
        // Removes the part of the step going into the wall. With normal (-1, 0, 0), a step of
        // (0.09, 0, 0.03) becomes (0, 0, 0.03). The second pass tests that slid step, and a second
        // wall there means a corner: no step at all.
        s -= n * glm::dot(s, n);
        if (glm::length(s) < 0.0005f) return Vec3(0.0f);
    }
    return Vec3(0.0f);
}
