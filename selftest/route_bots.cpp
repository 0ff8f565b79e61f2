/*
 * Turns the marks on a map's blocks into routes, then plays them by teleporting the hero to a
 * start, pressing named inputs and watching his position and state tick by tick. climb_routes
 * feeds hop, while grouped feeds wallkick directly and longjump and flip through play_legs. Held
 * inputs are shared state, so an attempt begins by releasing everything and lets go of its own
 * keys at the end. Results come back through reference parameters, which the caller must keep
 * alive until the task has finished.
 */
#include "selftest/route_bots.h"

#include "engine/physics/collision_object3d.h"
#include "greybox/greybox_main.h"
#include "player/qz5_camera.h"
#include "player/qz5_player.h"
#include "selftest/self_test.h"
#include "selftest/test_kit.h"

#include <algorithm>
#include <cmath>

using eng::Vec3;
using S = QZ5Player::S;

namespace {

// A route block's top when it gives none: the bots' walls and platforms default to 3 m.
constexpr double BOT_H = 3.0;

std::string joined(const std::vector<std::string>& parts, const std::string& sep) {
    std::string out;
    for (size_t i = 0; i < parts.size(); ++i) out += (i ? sep : "") + parts[i];
    return out;
}

PlanarRect grown(const PlanarRect& r, double by) { return {r.x - by, r.z - by, r.w + 2 * by, r.d + 2 * by}; }

// Landed on B: on its top (within 0.4 m below it) and inside its rect grown by 0.3 m.
bool landed_on(const Vec3& p, const PlanarRect& b, double top) {
    // There is no upper limit on the height, so callers also ask that he stands on a floor. A top
    // at 3.0 accepts any y above 2.6.
    return double(p.y) > top - 0.4 && grown(b, 0.3).contains(p.x, p.z);
}

}  // namespace

// The match is exact, and whatever is not listed counts as steady, an empty kind included. A new
// kind of moving block has to be added here to stay out of the climb routes.
bool RouteBots::steady_kind(const std::string& kind) {
    static const char* moving[] = {"moving", "rotating", "falling", "vanishing", "crumble", "beat"};
    for (const char* k : moving)
        if (kind == k) return false;
    return true;
}

// Both tests must hold: 9 x 3 m is long (9 > 7.5 and 9 > 8), 9 x 4 m is too wide (9 < 10), and 7 x
// 2 m is too short.
bool RouteBots::long_rect(const PlanarRect& r) {
    double lo = std::min(r.w, r.d), hi = std::max(r.w, r.d);
    return hi > 2.5 * lo && hi > 8.0;
}

Vec3 RouteBots::nearest_in(const PlanarRect& r, double sx, double sz, const Vec3& p) {
    double x0 = r.x + sx, x1 = r.end_x() - sx, z0 = r.z + sz, z1 = r.end_z() - sz;
    // Margins that meet or cross collapse that axis to its centre; std::clamp is undefined when
    // its lower bound exceeds the upper. A width of 2 with sx 1.2 would give bounds 1.2 and 0.8,
    // so x becomes 1.0.
    if (x0 > x1) x0 = x1 = r.center_x();
    if (z0 > z1) z0 = z1 = r.center_z();
    return {float(std::clamp(double(p.x), x0, x1)), p.y, float(std::clamp(double(p.z), z0, z1))};
}

std::vector<std::pair<std::string, std::vector<MapEntry>>> RouteBots::grouped(const Map& map, const std::string& key) {
    std::vector<std::pair<std::string, std::vector<MapEntry>>> out;
    for (const MapEntry& b : map.blocks) {
        if (!b || !b->is_object() || !b->contains(key) || !(*b)[key].is_string()) continue;
        const std::string name = (*b)[key].get<std::string>();
        // A linear search over a vector keeps the groups in map order, which a sorted map would
        // lose. The order matters: callers play from one block of a group to the next.
        auto it = std::find_if(out.begin(), out.end(), [&](const auto& g) { return g.first == name; });
        if (it == out.end()) out.push_back({name, {b}});
        else it->second.push_back(b);
    }
    return out;
}

std::vector<RouteBots::Route> RouteBots::climb_routes(const Map& map) {
    std::vector<Route> routes;
    // Finds a route by name or appends an empty one, so a spiral and blocks with the same name
    // share a route. The reference points into the vector, and a later call that appends may
    // invalidate it; use it before asking for another route.
    auto route = [&](const std::string& name) -> Route& {
        for (Route& r : routes)
            if (r.name == name) return r;
        routes.push_back({name, {}});
        return routes.back();
    };
    for (const MapEntry& e : map.blocks) {
        if (!e || MapData::text(*e, "kind") != "spiral") continue;
        Route& r = route(MapData::text(*e, "name"));
        double size = MapData::num(*e, "size", SPIRAL_SIZE);
        for (const Vec3& p : MapData::spiral_steps(*e)) r.steps.push_back({p, size, std::nullopt});
    }
    for (const MapEntry& e : map.blocks) {
        if (!e || !e->contains("climb") || !(*e)["climb"].is_string() || !MapData::has(*e, "rect")) continue;
        if (!steady_kind(MapData::text(*e, "kind"))) continue;
        PlanarRect rc = MapData::rect_of(*e);
        Vec3 top{float(rc.center_x()), float(TestKit::top_of(*e, 1.0)), float(rc.center_z())};
        // The size is the shorter side, so 6 x 2 m counts as 2. The rect goes along because hop
        // needs it to recognise a long walkway.
        route((*e)["climb"].get<std::string>()).steps.push_back({top, std::min(rc.w, rc.d), rc});
    }
    std::vector<Step> ledges;
    for (const MapEntry& e : map.blocks) {
        // rfind with position 0 can match only at the start, which makes this a prefix test.
        if (!e || MapData::text(*e, "name").rfind(LEDGE_PREFIX, 0) != 0) continue;
        if (!MapData::has(*e, "y") || !MapData::has(*e, "h") || !MapData::has(*e, "rect")) continue;
        PlanarRect rc = MapData::rect_of(*e);
        Vec3 top{float(rc.center_x()), float(MapData::num(*e, "y") + MapData::num(*e, "h")), float(rc.center_z())};
        // Ledges are measured by their longer side and carry no rect, so hop does not treat them
        // as walkways.
        ledges.push_back({top, std::max(rc.w, rc.d), std::nullopt});
    }
    if (!ledges.empty()) {
        Route& r = route(LEDGE_ROUTE);
        // A made-up first step on the ground, 10 m toward -x and 3 m toward +z from the first
        // ledge. That is about 10.4 m between centres, so with a 4 m ledge hop reports a gap of
        // 10.4 - (6 + 4) / 2 = 5.4 m.
        r.steps.push_back({Vec3(ledges[0].top.x - 10.0f, 0.0f, ledges[0].top.z + 3.0f), LEDGE_GROUND_SIZE, std::nullopt});
        r.steps.insert(r.steps.end(), ledges.begin(), ledges.end());
    }
    return routes;
}

eng::Task RouteBots::hop(GreyboxMain& m, const Step& from, const Step& to, Hop& out) {
    // Clears whatever an earlier hop left; without a player the result stays failed with an empty
    // diagnostic.
    out = Hop{};
    bool& ok = out.ok;
    QZ5Player* p = m.player;
    if (!p) co_return;
    Vec3 a = from.top, b = to.top;
    double half = from.size / 2.0;
    // A long walkway ahead is aimed at by its near part, and left from its far end.
    if (to.rect && long_rect(*to.rect)) {
        const PlanarRect& r = *to.rect;
        // The margin stays under half of either side, so a usable strip remains: a 2 m side gets
        // 0.9 and leaves 0.2 m around its middle.
        b = nearest_in(r, std::min(1.2, 0.45 * r.w), std::min(1.2, 0.45 * r.d), a);
    }
    if (from.rect && long_rect(*from.rect)) {
        const PlanarRect& r = *from.rect;
        double lo = std::min(r.w, r.d);
        double s = std::min(0.6, 0.3 * lo);
        // This comes after b has been settled, since the take-off point is the one nearest to the
        // final aim. From here on half is measured across the walkway, not along it.
        a = nearest_in(r, s, s, b);
        half = lo / 2.0;
    }
    Vec3 flat = b - a;
    flat.y = 0.0f;
    const double len = std::hypot(double(flat.x), double(flat.z));
    // Two points in the same place give no direction; a fixed one avoids dividing by zero.
    const Vec3 dir = len > 1e-6 ? flat / float(len) : Vec3(0.0f, 0.0f, -1.0f);
    const double yaw = TestKit::yaw_of(dir);
    const double floor_y = std::min(a.y, b.y) - 4.0;
    out.rise = double(b.y - a.y);
    // Centre distance less half of each size: 5 m between steps of 3 m and 2 m leaves 2.5 m.
    // Overlapping steps give a negative gap.
    out.gap = len - (from.size + to.size) / 2.0;
    std::string touching = "-";
    for (int attempt = 0; attempt < 2 && !ok; ++attempt) {
        TestKit::release_all();
        // He starts 0.5 m inside the rear edge and runs across the centre. With size 3 that is 1.0
        // m behind it, short of the 1.15 m that triggers the jump, so the run-up cannot set it off
        // at once.
        TestKit::teleport(m, a + Vec3(0.0f, 0.1f, 0.0f) - dir * float(half - 0.5), yaw);
        co_await m._f(6);
        TestKit::press("move_forward");
        bool jumped = false, let_go = false;
        for (int tick = 0; tick < 260; ++tick) {
            const Vec3 at = p->get_global_position();
            // The second condition is for a blocked run-up: after 20 ticks a hero slower than 0.5
            // jumps where he stands instead of pushing until time runs out.
            if (!jumped && (TestKit::flat(at, a) > half - 0.35 || (tick > 20 && p->speed() < 0.5))) {
                TestKit::press("jump");
                jumped = true;
            } else if (jumped && attempt == 0 && !let_go && p->vy <= 0.0) {
                // The first try lets go at the apex, the second holds the jump throughout.
                TestKit::release("jump");
                let_go = true;
            }
            co_await m._f(1);
            // Keeps the name of the last thing he slid against, over both attempts, for the
            // failure line.
            if (const eng::KinematicCollision3D* c = p->get_last_slide_collision())
                if (eng::CollisionObject3D* o = c->get_collider()) touching = o->get_name();
            const Vec3 now = p->get_global_position();
            // The distance allowed is the whole size, not half, so the corners count: on a 3 m
            // square they lie 2.1 m from the centre.
            if (p->is_on_floor() && jumped && tick > 8 && std::fabs(double(now.y) - b.y) < 0.3 &&
                TestKit::flat(now, b) < to.size) {
                ok = true;
                break;
            }
            // Falling 4 m below the lower point ends this attempt early; the keys are still
            // released below.
            if (double(now.y) < floor_y) break;
        }
        TestKit::release("move_forward");
        TestKit::release("jump");
    }
    if (!ok) {
        // Position and state are read after the last attempt, so the line describes the second try
        // and not the first.
        out.where = SelfTest::format("  ended at %s state %s (aim %s) vel %s floor %s wall %s touching %s",
                                 TestKit::point(p->get_global_position()).c_str(), p->state_name().c_str(),
                                 TestKit::point(b).c_str(), TestKit::point(p->velocity).c_str(),
                                 SelfTest::yes(p->is_on_floor()), SelfTest::yes(p->is_on_wall()), touching.c_str());
    }
}

eng::Task RouteBots::wallkick(GreyboxMain& m, Result& out) {
    // A map without kick walls, or a missing player, leaves this as it is: the bare prefix and not
    // passed.
    out = {"wall kicks: ", false};
    QZ5Player* p = m.player;
    const auto shafts = grouped(m.data, "kick");
    if (shafts.empty() || !p) co_return;
    std::vector<std::string> notes;
    bool all = true;
    for (const auto& [name, walls] : shafts) {
        if (walls.size() != 2) {
            notes.push_back(SelfTest::format("%s: %d walls (want 2)", name.c_str(), int(walls.size())));
            all = false;
            continue;
        }
        const PlanarRect A = MapData::rect_of(*walls[0]), B = MapData::rect_of(*walls[1]);
        const double lower = std::min(TestKit::top_of(*walls[0], BOT_H), TestKit::top_of(*walls[1], BOT_H));
        Vec3 c, n;
        // Walls apart along x form a shaft along x; the 0.01 tolerance lets touching ones count.
        // With A over x 0 to 1 and B over 4 to 5 the middle is x = 2.5, and z is the middle of the
        // stretch they share. In both branches n points from the first wall to the second.
        if (A.end_x() <= B.x + 0.01 || B.end_x() <= A.x + 0.01) {
            // Side by side along x: the shaft lies between their facing x sides.
            const bool a_first = A.x < B.x;
            const double x = a_first ? (A.end_x() + B.x) / 2 : (B.end_x() + A.x) / 2;
            const double z = (std::max(A.z, B.z) + std::min(A.end_z(), B.end_z())) / 2;
            c = Vec3(float(x), 0.0f, float(z));
            n = Vec3(a_first ? 1.0f : -1.0f, 0.0f, 0.0f);
        } else {
            const bool a_first = A.z < B.z;
            const double z = a_first ? (A.end_z() + B.z) / 2 : (B.end_z() + A.z) / 2;
            const double x = (std::max(A.x, B.x) + std::min(A.end_x(), B.end_x())) / 2;
            c = Vec3(float(x), 0.0f, float(z));
            n = Vec3(0.0f, 0.0f, a_first ? 1.0f : -1.0f);
        }
        c.y = float(m._ground_at(c.x, c.z, lower - 1.0) + 0.1);
        const double yaw = TestKit::yaw_of(n);
        TestKit::release_all();
        // He starts 1.2 m from the middle on the first wall's side, facing the second, so the
        // first jump carries him across.
        TestKit::teleport(m, c - n * 1.2f, yaw);
        if (m.cam) m.cam->snap();
        co_await m._f(6);
        TestKit::face(m, yaw);
        co_await m._f(2);
        TestKit::press("move_forward");
        co_await m._f(5);
        TestKit::press("jump");
        // Reaching no wall within 40 ticks is not judged here; the loop below finds out where he
        // ends up.
        for (int i = 0; i < 40 && p->state != S::WALL; ++i) {
            co_await m._f(1);
        }
        TestKit::release("move_forward");
        TestKit::release("jump");
        int kicks = 0;
        double highest = p->get_global_position().y;
        bool roof = false;
        // The header has no increment because each branch adds the ticks it waited: 2 + 6 = 8 for
        // a kick, 2 + 30 = 32 for a hang. A branch with other waits must change its sum, or the
        // limit of 900 no longer measures time.
        for (int tick = 0; tick < 900;) {
            highest = std::max(highest, double(p->get_global_position().y));
            if (p->state == S::WALL) {
                // Jump is still held from the previous leap, so it is let go for two ticks to make
                // the next press a new one.
                TestKit::release("jump");
                co_await m._f(2);
                TestKit::press("jump");
                co_await m._f(6);
                ++kicks;
                tick += 8;
                continue;
            }
            if (p->state == S::HANG) {
                TestKit::release("jump");
                co_await m._f(2);
                TestKit::press("move_forward");
                co_await m._f(30);
                TestKit::release("move_forward");
                tick += 32;
                continue;
            }
            if (p->is_on_floor()) {
                TestKit::release("jump");
                // The goal is the lower of the two tops, with 0.5 m to spare: for walls of 6 and 7
                // m any floor above 5.5 m counts as the roof. A lower floor is tolerated for the
                // first 30 ticks, then taken as a fall.
                if (double(p->get_global_position().y) > lower - 0.5) {
                    roof = true;
                    break;
                }
                if (tick > 30) break;
            }
            co_await m._f(1);
            ++tick;
        }
        TestKit::release("jump");
        // The loop samples the height before it waits, so the last movement needs one more look.
        highest = std::max(highest, double(p->get_global_position().y));
        const std::string end = roof ? "on the roof" : "FELL at " + TestKit::point(p->get_global_position());
        notes.push_back(SelfTest::format("%s: %s after %d kicks (top %.1f m, highest %.1f m)", name.c_str(), end.c_str(),
                                         kicks, lower, highest));
        if (!roof) all = false;
    }
    out.text += joined(notes, "; ");
    out.passed = all;
}

namespace {

// One leg of a route: the jump from block A (the i-th) to the block after it.
struct Leg {
    size_t i = 0;
    PlanarRect A, B;
    double a_top = 0.0, b_top = 0.0;
};

// Plays every leg of every route whose blocks carry `key`; `play` makes one attempt and sets
// a note when the hero did not land on B. Ends with one line per route ("<name>: <n> <what>").
template <class Play>
eng::Task play_legs(GreyboxMain& m, RouteBots::Result& out, const char* key, const char* what, Play& play) {
    const auto routes = RouteBots::grouped(m.data, key);
    if (routes.empty() || !m.player) co_return;
    std::vector<std::string> route_notes;
    bool all = true;
    for (const auto& [name, blocks] : routes) {
        std::vector<std::string> notes;
        // Four blocks make three legs, and a single block makes none. A failed leg does not stop
        // the route, because each attempt teleports to its own start.
        for (size_t i = 0; i + 1 < blocks.size(); ++i) {
            const Leg leg{i, MapData::rect_of(*blocks[i]), MapData::rect_of(*blocks[i + 1]),
                          TestKit::top_of(*blocks[i], BOT_H), TestKit::top_of(*blocks[i + 1], BOT_H)};
            std::string note;
            // play holds leg and note by reference across its waits; both outlive it because the
            // loop body is suspended here until it finishes.
            co_await play(leg, note);
            if (!note.empty()) notes.push_back(note);
        }
        if (!notes.empty()) all = false;
        route_notes.push_back(SelfTest::format("%s: %d %s%s", name.c_str(), int(blocks.size()) - 1, what,
                                               notes.empty() ? "" : ("  failed " + joined(notes, ", ")).c_str()));
    }
    out.text += joined(route_notes, "; ");
    out.passed = all;
}

}  // namespace

eng::Task RouteBots::longjump(GreyboxMain& m, Result& out) {
    // play_legs appends to this text and leaves the result untouched when there is nothing to
    // play, so prefix and verdict must be set first.
    out = {"long jumps: ", false};
    QZ5Player* p = m.player;
    // The captures live in the lambda object, not in the coroutine it starts. It has to stay a
    // named local that outlives every leg, which awaiting play_legs below ensures.
    auto play = [&m, p](const Leg& leg, std::string& note) -> eng::Task {
        const PlanarRect &A = leg.A, &B = leg.B;
        // The distance between facing sides, negative where the blocks overlap on that axis; the
        // larger one picks the jump's direction. With A over x 0 to 10, B over 16 to 22 and both
        // over z 0 to 4, gx is 6 and gz is -4, so he jumps along x.
        const double gx = std::max(B.x - A.end_x(), A.x - B.end_x());
        const double gz = std::max(B.z - A.end_z(), A.z - B.end_z());
        Vec3 d, edge;
        double length, gap;
        if (gx >= gz) {
            const double lane = (std::max(A.z, B.z) + std::min(A.end_z(), B.end_z())) / 2;
            const bool ahead = B.center_x() > A.center_x();
            d = Vec3(ahead ? 1.0f : -1.0f, 0.0f, 0.0f);
            edge = Vec3(float(ahead ? A.end_x() : A.x), float(leg.a_top), float(lane));
            length = A.w;
            gap = gx;
        } else {
            const double lane = (std::max(A.x, B.x) + std::min(A.end_x(), B.end_x())) / 2;
            const bool ahead = B.center_z() > A.center_z();
            d = Vec3(0.0f, 0.0f, ahead ? 1.0f : -1.0f);
            edge = Vec3(float(lane), float(leg.a_top), float(ahead ? A.end_z() : A.z));
            length = A.d;
            gap = gz;
        }
        // At most 9 m of run-up, and at least 0.6 m of block behind him: a 5 m block gives 4.4 m.
        const double run = std::min(9.0, length - 0.6);
        const double yaw = TestKit::yaw_of(d);
        TestKit::release_all();
        TestKit::teleport(m, edge - d * float(run) + Vec3(0.0f, 0.1f, 0.0f), yaw);
        if (m.cam) m.cam->snap();
        co_await m._f(4);
        TestKit::face(m, yaw);
        TestKit::press("move_forward");
        for (int t = 0; t < 120; ++t) {
            const Vec3 at = p->get_global_position();
            // Take-off begins within 1.2 m of the edge, measured along the jump only. After 120
            // ticks he jumps from wherever he is.
            if (glm::dot(edge - at, d) < 1.2f) break;
            co_await m._f(1);
        }
        // Crouch goes down a tick before jump and is held four ticks into it, while jump stays
        // held until he lands or time runs out.
        TestKit::press("crouch");
        co_await m._f(1);
        TestKit::press("jump");
        co_await m._f(4);
        TestKit::release("crouch");
        bool landed = false;
        for (int t = 0; t < 240 && !landed; ++t) {
            co_await m._f(1);
            // Floor contact counts from the seventh tick on, so the block he is leaving is not
            // taken for a landing.
            landed = t + 1 > 6 && p->is_on_floor();
        }
        TestKit::release("jump");
        TestKit::release("move_forward");
        const Vec3 at = p->get_global_position();
        if (!(landed && landed_on(at, B, leg.b_top)))
            note = SelfTest::format("%d->%d (gap %.1f m, landed %s at %s)", int(leg.i + 1), int(leg.i + 2), gap,
                                    SelfTest::yes(landed), TestKit::point(at).c_str());
    };
    co_await play_legs(m, out, "long", "jumps", play);
}

eng::Task RouteBots::flip(GreyboxMain& m, Result& out) {
    out = {"backflips: ", false};
    QZ5Player* p = m.player;
    auto play = [&m, p](const Leg& leg, std::string& note) -> eng::Task {
        const PlanarRect &A = leg.A, &B = leg.B;
        // No run-up here: he drops 0.1 m onto the middle of A and gets 20 ticks to settle before
        // crouching.
        const Vec3 start{float(A.center_x()), float(leg.a_top + 0.1), float(A.center_z())};
        const Vec3 toward{float(B.center_x() - A.center_x()), 0.0f, float(B.center_z() - A.center_z())};
        // Facing away from B: the backflip carries him toward it.
        const double yaw = TestKit::yaw_of(-toward);
        TestKit::release_all();
        TestKit::teleport(m, start, yaw);
        if (m.cam) m.cam->snap();
        co_await m._f(20);
        TestKit::face(m, yaw);
        TestKit::press("crouch");
        co_await m._f(4);
        TestKit::press("jump");
        std::string kind;
        bool landed = false;
        for (int t = 0; t < 200 && !landed; ++t) {
            co_await m._f(1);
            if (t + 1 == 3) {
                // The kind of jump is read on the third tick, while it is under way. It only goes
                // into the note, where it tells a wrong move from a short one; the verdict rests
                // on the landing.
                kind = p->air_kind;
                TestKit::release("crouch");
            }
            landed = t + 1 > 6 && p->is_on_floor();
        }
        TestKit::release("jump");
        TestKit::release("crouch");
        const Vec3 at = p->get_global_position();
        if (!(landed && landed_on(at, B, leg.b_top)))
            note = SelfTest::format("%d->%d (%s, landed %s at %s)", int(leg.i + 1), int(leg.i + 2), kind.c_str(),
                                    SelfTest::yes(landed), TestKit::point(at).c_str());
    };
    co_await play_legs(m, out, "flip", "flips", play);
}
