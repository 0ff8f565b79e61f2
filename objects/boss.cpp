// The arena boss's fight: start test, attack plans and their phases, shockwave rings and
// lightning marks, contact and stomp, hits, the hop to the next spot and the defeat.
#include "objects/boss.h"

#include "dress/dress_kit.h"
#include "engine/io/random_number_generator.h"
#include "engine/render/mesh_instance_3d.h"
#include "engine/render/primitive_mesh.h"
#include "engine/scene/scene_tree.h"
#include "engine/task/timer.h"
#include "engine/task/tween.h"
#include "greybox/map_keys.h"
#include "objects/contract.h"
#include "player/qz5_player.h"

#include <algorithm>
#include <cmath>

using eng::Color;
using eng::Vec3;

namespace {
constexpr double PI = 3.14159265358979323846;
// The slide to the next spot must be shorter than the whole pause: 0.6 s of travel leaves 0.2 s of
// standing before the next attack.
constexpr double MOVE_SLIDE = 0.6;
constexpr double MOVE_SECS = 0.8;

float flat_dist(const Vec3& a, const Vec3& b) { return std::hypot(a.x - b.x, a.z - b.z); }

// One generator serves every boss; it is seeded at the first call and keeps its sequence from then
// on.
eng::RandomNumberGenerator& strike_rng() {
    static eng::RandomNumberGenerator rng = [] {
        eng::RandomNumberGenerator r;
        r.randomize();
        return r;
    }();
    return rng;
}

// Rotates about the vertical axis and keeps height and length. For example (0, 0, -1) turned by 90
// degrees gives (-1, 0, 0).
Vec3 turned(const Vec3& v, double deg) {
    const double a = deg * PI / 180.0;
    const float c = float(std::cos(a)), s = float(std::sin(a));
    return {v.x * c + v.z * s, v.y, -v.x * s + v.z * c};
}
}  // namespace

Boss::Boss() { set_name("Boss"); }

// Copies the marker into the fields before the node starts up, because _ready builds the figure
// and the first plan from kind, level and hp. hp and max_hp start equal, so hits_taken begins at
// 0.
std::unique_ptr<Boss> Boss::make(const MapEntry& marker) {
    static const eng::Json empty = eng::Json::object();
    const eng::Json& m = marker ? *marker : empty;
    auto b = std::make_unique<Boss>();
    b->marker = marker;
    b->kind = MapData::text(m, "boss", "middleman");
    b->level = int(MapData::whole(m, "level", 1));
    b->max_hp = int(MapData::whole(m, "hp", b->kind == "middleman" ? 3 : 4));
    b->hp = b->max_hp;
    b->radius = MapData::num(m, "radius", 18.0);
    Vec3 p = MarkerKeys::pos(m);
    b->ground_y = p.y;
    b->set_name("Boss_" + valid_node_name(MarkerKeys::id(m)));
    b->set_position(p);
    // An entry needs numbers in its first two places; others are skipped and extra values ignored.
    // With no usable entry the marker's own point becomes the one spot, so the hop after a hit
    // stays in place.
    if (MapData::has(m, "spots") && m["spots"].is_array())
        for (const eng::Json& s : m["spots"])
            if (s.is_array() && s.size() >= 2 && s[0].is_number() && s[1].is_number())
                b->spots.emplace_back(float(s[0].get<double>()), p.y, float(s[1].get<double>()));
    if (b->spots.empty()) b->spots.push_back(p);
    return b;
}

double Boss::top_y() const { return get_global_position().y + (is_middleman() ? 2.8 : 4.4); }

// ------------------------------------------------------------ plans

std::vector<std::string> Boss::_plan_for(const std::string& kind, int level, int hits) {
    // Every plan ends in "tired", the one phase in which damage counts; a plan without it would
    // leave the boss unbeatable for that round. Kinds other than the middleman ignore the level. A
    // level 2 middleman hit once gets spread, stamp, tired; after the second hit he gets the
    // longer list.
    const bool late = hits >= 2;
    if (kind == "middleman") {
        if (level == 1)
            return late ? std::vector<std::string>{"throw", "stamp", "throw", "stamp", "tired"}
                        : std::vector<std::string>{"throw", "stamp", "tired"};
        if (level == 2)
            return late ? std::vector<std::string>{"throw", "spread", "stamp", "throw", "stamp", "tired"}
                        : std::vector<std::string>{"spread", "stamp", "tired"};
        return late ? std::vector<std::string>{"strikes", "spread", "stamp", "throw", "strikes", "stamp", "tired"}
                    : std::vector<std::string>{"spread", "strikes", "stamp", "tired"};
    }
    if (hits <= 0) return {"strikes", "stamp", "tired"};
    if (hits == 1) return {"throw", "strikes", "stamp", "tired"};
    return {"strikes", "stamp", "throw", "strikes", "stamp", "tired"};
}

// Scales only the phase clock _t. A level 3 middleman with two hits runs at 1.0 + 0.16 + 0.24 =
// 1.4. The clamp keeps an hp above max_hp from slowing the clock.
double Boss::_speed() const {
    const int hits = std::max(0, hits_taken());
    if (is_middleman()) return 1.0 + 0.08 * (level - 1) + 0.12 * hits;
    return 1.0 + 0.25 * hits;
}

double Boss::_tired_secs() const {
    if (!is_middleman()) return 2.6;
    if (level <= 1) return 3.2;
    if (level == 2) return 2.7;
    return 2.3;
}

// Takes the next phase off the front of the plan. An empty plan is refilled from the hits taken so
// far, so the cycle repeats until damage changes it. _t and _thrown must restart together, because
// each phase reads them as its own clock and its own count.
void Boss::_next() {
    if (_plan.empty()) _plan = _make_plan();
    phase = _plan.front();
    _plan.erase(_plan.begin());
    _t = 0.0;
    _thrown = 0;
}

// ------------------------------------------------------------ start-up and tick

void Boss::_ready() {
    add_to_group("hittable");
    add_to_group("slammable");
    // The arena test measures from this starting point.
    _home = get_global_position();
    _build_look();
    if (_dizzy) _dizzy->hide();
    _plan = _make_plan();
}

// Order matters here. Rings and marks already launched are moved first, on real time, whatever the
// phase; then the start test or the phase runs, and contact comes last. Without a player, or once
// the boss is dead, nothing moves.
void Boss::_physics_process(double dt) {
    QZ5Player* p = player.get();
    if (!alive || !p) return;
    _touch_cool -= dt;
    if (!is_middleman()) {
        _writhe += dt;
        for (size_t i = 0; i < _tendrils.size(); ++i) {
            Vec3 r = _tendrils[i]->get_rotation();
            // Each tendril runs 1.1 radians ahead of the one before it, so they sway in a wave.
            // Only the yaw is replaced; the outward lean set by the look stays in x and z.
            _tendrils[i]->set_rotation({r.x, float(std::sin(2.3 * _writhe + 1.1 * double(i)) * 0.35), r.z});
        }
    }
    _tick_rings(dt, p);
    _tick_marks(dt, p);
    // Lightning may have ended the fight through a listener; nothing more this tick then.
    if (!alive) return;
    const Vec3 hp_pos = p->get_global_position();
    if (!active) {
        // The height limit keeps a hero more than 6 m above or below the arena floor from starting
        // the fight. The first phase is chosen now but begins to run on the next tick.
        if (flat_dist(hp_pos, _home) < float(radius) && std::abs(hp_pos.y - ground_y) < 6.0) {
            active = true;
            started.emit(this);
            _next();
        }
        return;
    }
    _t += dt * _speed();
    if (phase != "tired") _face_hero(dt, p);
    _run_phase(dt, p);
    if (alive) _contact(p);
}

// Turns the body, not the boss node, by a share of the remaining angle: about 8% per tick at 60
// ticks a second. Closer than 0.1 m the direction means little, so the old yaw stays. The yaw is
// kept in _body_yaw because the tired and rest poses rebuild the whole rotation from it.
void Boss::_face_hero(double dt, const QZ5Player* p) {
    const Vec3 d = p->get_global_position() - get_global_position();
    if (std::hypot(d.x, d.z) <= 0.1f) return;
    _body_yaw = eng::lerp_angle(float(_body_yaw), eng::yaw_toward(d), float(5.0 * dt));
    if (_body) {
        Vec3 r = _body->get_rotation();
        _body->set_rotation({r.x, float(_body_yaw), r.z});
    }
}

void Boss::_rest_pose() {
    if (_dizzy) _dizzy->hide();
    if (!_body) return;
    _body->set_position({0.0f, 0.0f, 0.0f});
    _body->set_rotation({0.0f, float(_body_yaw), 0.0f});
}

// Advances the current phase on the scaled clock _t, with _thrown counting what it has launched.
// "move" and "down" have no branch: a timer in damage ends the first, and the second is final.
// Each launch test is an if, so at most one throw or mark starts per tick even after a long one.
void Boss::_run_phase(double dt, const QZ5Player* cp) {
    auto* p = const_cast<QZ5Player*>(cp);
    const bool mm = is_middleman();
    if (phase == "throw") {
        // Three contracts leave after 0.5, 1.2 and 1.9 and the phase ends after 3.3; with five the
        // last leaves after 3.3 and the end is 4.7.
        const int n = mm ? 3 : 5;
        if (_t > 0.5 + 0.7 * _thrown && _thrown < n) {
            ++_thrown;
            _throw(p, mm ? 8.5 : 11.0, mm ? 1.4 : 2.0);
        }
        if (_t > 0.6 + 0.7 * n + 0.6) _next();
    } else if (phase == "spread") {
        if (_t > 0.6 && _thrown == 0) {
            _thrown = 1;
            for (double turn : {-30.0, -15.0, 0.0, 15.0, 30.0}) _throw(p, 9.5, 0.35, turn);
        }
        if (_t > 2.0) _next();
    } else if (phase == "stamp") {
        // The leap peaks at 2.2 m when _t is 0.45 and lands at 0.9, as the first ring starts. It
        // lifts only the body, so top_y and the contact test stay with the node on the ground.
        if (_body) {
            Vec3 at = _body->get_position();
            _body->set_position({at.x, float(2.2 * std::sin(PI * std::clamp(_t / 0.9, 0.0, 1.0))), at.z});
        }
        // The middleman adds no ring at level 1 and two at level 3; the others always add one.
        const int extra = mm ? std::max(0, level - 1) : 1;
        if (_t > 0.9 && _thrown == 0) {
            _thrown = 1;
            _ring();
            if (eng::SceneTree* tree = get_tree())
                for (int k = 1; k <= extra; ++k) {
                    auto timer = eng::create_timer(*tree, 0.6 * k);
                    // These timers run in real seconds and can outlast the fight, hence the test
                    // of alive when they fire.
                    timer->timeout.connect(this, [this] {
                        if (alive) _ring();
                    });
                }
        }
        if (_t > 0.9 + 0.6 * extra + 1.3) _next();
    } else if (phase == "strikes") {
        // Marks come after 0.2, 0.65, 1.1 and 1.55. The first lies exactly under the hero, so
        // standing still is punished; the later ones miss by up to 2.5 m on each axis. Height is
        // taken from the arena floor, even if the hero is in the air.
        if (_t > 0.2 + 0.45 * _thrown && _thrown < 4) {
            Vec3 at = p->get_global_position();
            if (_thrown > 0) {
                at.x += float(strike_rng().randf_range(-2.5, 2.5));
                at.z += float(strike_rng().randf_range(-2.5, 2.5));
            }
            ++_thrown;
            _mark({at.x, float(ground_y), at.z});
        }
        if (_t > 3.4) _next();
    } else if (phase == "tired") {
        if (_body) {
            _body->set_position({0.0f, -0.6f, 0.0f});
            _body->set_rotation({0.35f, float(_body_yaw), 0.0f});
        }
        if (_dizzy) {
            _dizzy->show();
            Vec3 r = _dizzy->get_rotation();
            _dizzy->set_rotation({0.0f, r.y + float(4.0 * dt), 0.0f});
        }
        if (_t > _tired_secs()) {
            _rest_pose();
            _next();
        }
    }
}

// The height window runs from 0.5 m below the boss's origin to 0.4 m above top_y, so for the
// middleman the hero must be less than 3.2 m up. When tired, touching does no harm, and only a
// fall faster than 1 m/s onto the upper 1.6 m counts as a stomp. In other phases a touch hurts, at
// most once a second, even from above.
void Boss::_contact(QZ5Player* p) {
    const Vec3 me = get_global_position();
    const Vec3 at = p->get_global_position();
    const float reach = is_middleman() ? 1.3f : 1.9f;
    const double rel = at.y - me.y;
    if (flat_dist(at, me) >= reach || rel <= -0.5 || rel >= top_y() - me.y + 0.4) return;
    if (phase == "tired") {
        if (p->vy < -1.0 && at.y > top_y() - 1.6) {
            p->stomp_bounce();
            damage();
        }
        return;
    }
    if (_touch_cool <= 0.0) {
        _touch_cool = 1.0;
        hurt_player.emit(me, kind);
    }
}

// ------------------------------------------------------------ attacks

void Boss::_throw(QZ5Player* p, double speed, double homing, double turn) {
    eng::Node* parent = get_parent();
    if (!parent) return;
    const Vec3 from = get_global_position() + Vec3(0.0f, 2.2f, 0.0f);
    auto thrown = Contract::throw_at(from, p, speed, homing);
    if (turn != 0.0) thrown->vel = turned(thrown->vel, turn);
    Contract* c = parent->add(std::move(thrown));
    c->set_global_position(from);
    c->hit_player.connect(this, [this](Contract* k) { hurt_player.emit(k->get_global_position(), "contract"); });
}

// The mesh joins the parent and the centre is fixed here, so the ring stays put if the boss hops
// away. Its starting scale of 1 matches the default s in Ring. With radius 18 it dies at 21.6,
// about 2.1 s later for the middleman.
void Boss::_ring() {
    eng::Node* parent = get_parent();
    if (!parent) return;
    auto torus = std::make_shared<eng::TorusMesh>(0.85f, 1.0f);
    torus->rings = 48;
    auto mat = DressKit::std(Color::html(is_middleman() ? "ffcf3a" : "ff2040"), 0.3, 0.0, 3.0);
    auto* mi = parent->add_with<eng::MeshInstance3D>([&](eng::MeshInstance3D* mi) {
        mi->set_name("Shockwave");
        mi->material_override = mat;
    }, torus);
    const Vec3 me = get_global_position();
    Ring r;
    r.center = {me.x, float(ground_y + 0.35), me.z};
    mi->set_global_position(r.center);
    mi->set_scale({1.0f, 0.5f, 1.0f});
    r.node = mi;
    r.growth = is_middleman() ? 10.0 : 13.0;
    r.max_s = 1.2 * radius;
    _rings.push_back(r);
}

// The torus spans 0.85 to 1.0 times s, and the hit band is 0.7 m either side of 0.93 s: at s = 10
// a hero 8.6 to 10 m out is hit. Jumping 0.9 m above the floor clears it, and each ring hurts once
// at most.
void Boss::_tick_rings(double dt, const QZ5Player* p) {
    const Vec3 at = p->get_global_position();
    for (size_t i = 0; i < _rings.size();) {
        Ring& r = _rings[i];
        r.s += r.growth * dt;
        if (auto* n = r.node.get()) n->set_scale({float(r.s), 0.5f, float(r.s)});
        const double d = flat_dist(at, r.center);
        // A hair of slack so feet stored as 0.9 in single precision count as 0.9.
        if (!r.hurt && std::abs(d - 0.93 * r.s) < 0.7 && at.y - ground_y < 0.9 - 1e-4) {
            r.hurt = true;
            hurt_player.emit(r.center, "shockwave");
        }
        if (r.s > r.max_s) {
            if (auto* n = r.node.get()) n->queue_free();
            // The next ring slides into this index, so i must not advance.
            _rings.erase(_rings.begin() + long(i));
        } else {
            ++i;
        }
    }
}

void Boss::_mark(const Vec3& point) {
    eng::Node* parent = get_parent();
    if (!parent) return;
    const Color c = is_middleman() ? Color(1.0f, 0.75f, 0.1f, 0.5f) : Color(1.0f, 0.1f, 0.2f, 0.5f);
    // A copy: the translucency is this mark's, not the kit's shared material's.
    auto mat = std::make_shared<eng::StandardMaterial3D>(*DressKit::std(c, 0.5, 0.0, 2.0));
    mat->transparency = eng::StandardMaterial3D::TRANSPARENCY_ALPHA;
    auto* mi = parent->add_with<eng::MeshInstance3D>([&](eng::MeshInstance3D* mi) {
        mi->set_name("Strike mark");
        mi->material_override = mat;
    }, DressKit::cyl(2.2, 2.2, 0.05, 28));
    // The disc is 0.05 thick, so its underside hangs 0.035 above the floor and the two surfaces do
    // not coincide.
    mi->set_global_position(point + Vec3(0.0f, 0.06f, 0.0f));
    mi->set_scale(Vec3(0.6f));
    Mark m;
    m.node = mi;
    m.point = point;
    _marks.push_back(m);
}

// For 1.2 s the disc grows from 0.6 to full size as a warning, then it strikes once and the bolt
// stays until age 1.45. Removal is tested after the strike, so a long tick that jumps from 1.1 to
// 1.5 still strikes.
void Boss::_tick_marks(double dt, const QZ5Player* p) {
    for (size_t i = 0; i < _marks.size();) {
        Mark& m = _marks[i];
        m.age += dt;
        auto* n = m.node.get();
        if (m.age < 1.2) {
            if (n) n->set_scale(Vec3(float(0.6 + 0.4 * m.age / 1.2)));
        } else if (!m.struck) {
            m.struck = true;
            if (n) {
                // The same node turns into the bolt: a column 60 m high, raised by 30 so its foot
                // is on the ground.
                n->mesh = DressKit::cyl(0.5, 0.5, 60.0, 10);
                n->material_override = DressKit::std(Color::html(is_middleman() ? "ffd84a" : "ff6070"), 0.2, 0.0, 8.0);
                n->set_scale(Vec3(1.0f));
                n->set_global_position(m.point + Vec3(0.0f, 30.0f, 0.0f));
            }
            const Vec3 point = m.point;  // the listeners below never add marks, but keep a copy
            strike_at.emit(point);
            if (flat_dist(p->get_global_position(), point) < 2.3f) hurt_player.emit(point, "red lightning");
        }
        if (_marks[i].age > 1.45) {
            if (auto* k = _marks[i].node.get()) k->queue_free();
            _marks.erase(_marks.begin() + long(i));
        } else {
            ++i;
        }
    }
}

// ------------------------------------------------------------ hits and defeat

bool Boss::on_hit(const Vec3& center, double r, const std::string&) {
    // damage checks this too, but the caller needs a truthful answer on whether the hit counted.
    if (phase != "tired" || !alive) return false;
    if (glm::distance(center, get_global_position() + Vec3(0.0f, 1.2f, 0.0f)) > float(r + 1.6)) return false;
    damage();
    return true;
}

bool Boss::on_slam(const Vec3& pos, double r) {
    if (phase != "tired" || !alive) return false;
    // Height plays no part: a slam of radius 3 reaches a boss up to 5.5 m away on the flat.
    if (flat_dist(pos, get_global_position()) > float(r + 2.5)) return false;
    damage();
    return true;
}

void Boss::damage() {
    if (!alive || phase != "tired") return;
    hp -= 1;
    _rest_pose();
    if (_mask_mat) {
        const Color to = is_middleman() ? Color::html("3a3440") : Color(1, 1, 1, 1);
        // Each hit covers 34% of the colour still left to go, so three hits bring the mask about
        // 71% of the way.
        _mask_mat->albedo_color = _mask_mat->albedo_color.lerp(to, 0.34f);
    }
    if (_mask) {
        Vec3 s = _mask->get_scale();
        _mask->set_scale({s.x, s.y * 0.92f, s.z});
    }
    // Out of "tired" before anyone hears of the hit, so a second hit in the same tick misses.
    phase = hp <= 0 ? "down" : "move";
    took_hit.emit(this, hp);
    if (hp <= 0) {
        _defeat();
        return;
    }
    // _spot starts at 0, so the first hop goes to the second spot. Three spots are visited as 1,
    // 2, 0; a single one gives 0 again. The list can be empty on a boss not built by make.
    _spot = spots.empty() ? 0 : (_spot + 1) % int(spots.size());
    _plan = _make_plan();
    phase = "move";
    _t = 0.0;
    if (!spots.empty()) {
        const Vec3 to = spots[size_t(_spot)];
        // The slide needs the tree; outside it the boss is placed at once. The weak reference lets
        // a step that finds the boss gone do nothing.
        if (is_inside_tree()) {
            eng::WeakRef<Boss> self(this);
            auto tw = eng::create_tween(this);
            tw->set_trans(eng::Tween::TRANS_SINE).set_ease(eng::Tween::EASE_IN_OUT);
            tw->tween_property<Vec3>([self](const Vec3& v) { if (auto* b = self.get()) b->set_position(v); },
                                     get_position(), to, MOVE_SLIDE);
        } else {
            set_position(to);
        }
    }
    if (eng::SceneTree* tree = get_tree()) {
        auto timer = eng::create_timer(*tree, MOVE_SECS);
        timer->timeout.connect(this, [this] {
            // A defeat during the pause must not start another attack.
            if (alive) _next();
        });
    }
}

void Boss::_defeat() {
    // Cleared first, so pending ring and hop timers do nothing and the tick stops. As the tick
    // would otherwise grow and remove the rings, they are freed here.
    alive = false;
    phase = "down";
    for (Ring& r : _rings)
        if (auto* n = r.node.get()) n->queue_free();
    _rings.clear();
    if (!is_inside_tree()) {
        _finish_defeat();
        return;
    }
    eng::WeakRef<Boss> self(this);
    auto tw = eng::create_tween(this);
    tw->set_trans(eng::Tween::TRANS_SINE).set_ease(eng::Tween::EASE_IN_OUT);
    eng::WeakRef<eng::Node3D> body(_body);
    if (is_middleman() && level <= 2) {
        // A middleman of level 1 or 2 leaves for exit_at and thins out there; a malformed or
        // absent value falls back to x 0, z 18. All other bosses collapse on the spot, mask first.
        double ex = 0.0, ez = 18.0;
        if (marker && marker->contains("exit_at")) {
            const eng::Json& e = (*marker)["exit_at"];
            if (e.is_array() && e.size() >= 2 && e[0].is_number() && e[1].is_number()) {
                ex = e[0].get<double>();
                ez = e[1].get<double>();
            }
        }
        tw->tween_property<Vec3>([self](const Vec3& v) { if (auto* b = self.get()) b->set_position(v); },
                                 get_position(), Vec3(float(ex), float(ground_y), float(ez)), 1.0);
        tw->tween_property<Vec3>([body](const Vec3& v) { if (auto* n = body.get()) n->set_scale(v); },
                                 _body ? _body->get_scale() : Vec3(1.0f), Vec3(0.05f, 1.0f, 0.05f), 0.3);
    } else {
        eng::WeakRef<eng::Node3D> mask(_mask);
        tw->tween_property<Vec3>([mask](const Vec3& v) { if (auto* n = mask.get()) n->set_scale(v); },
                                 _mask ? _mask->get_scale() : Vec3(1.0f), Vec3(1.8f, 0.1f, 1.8f), 0.4);
        tw->tween_property<Vec3>([body](const Vec3& v) { if (auto* n = body.get()) n->set_scale(v); },
                                 _body ? _body->get_scale() : Vec3(1.0f), Vec3(1.2f, 0.05f, 1.2f), 0.5);
    }
    // Queued behind the animation steps, so listeners of defeated hear of it only after the figure
    // has gone.
    tw->tween_callback([self] { if (auto* b = self.get()) b->_finish_defeat(); });
}

void Boss::_finish_defeat() {
    hide();
    defeated.emit(this);
}
