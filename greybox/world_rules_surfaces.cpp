// The world rules that act through the ground and the air: ice, hot roofs, quicksand and
// updrafts each physics tick, rifts, lightning that crumbles platforms, and flare cover.
#include "greybox/world_rules.h"

#include "engine/physics/collision_object3d.h"
#include "engine/physics/physics_space.h"
#include "engine/scene/scene_tree.h"
#include "greybox/greybox_builder.h"
#include "greybox/greybox_weather.h"
#include "greybox/map_keys.h"
#include "objects/mover.h"
#include "player/qz5_camera.h"
#include "player/qz5_player.h"

#include <algorithm>
#include <cmath>
#include <numbers>

using eng::Vec3;

namespace {

constexpr double ICE_TRACTION = 0.22;
constexpr double HOT_BURN_AFTER = 1.1;
constexpr double HOT_BONK = 7.0;
constexpr double SAND_SINK = 3.5;
constexpr double SAND_DEPTH = 0.6;
constexpr double RIFT_COOL = 1.5;
constexpr double CRUMBLE_REACH = 9.0;
constexpr double COVER_REACH = 80.0;

// Distance over the ground only; height is left out.
double flat_dist(const Vec3& a, const Vec3& b) { return std::hypot(double(a.x - b.x), double(a.z - b.z)); }

// Crumbling platforms come with the moving platforms; until they can fall, lightning shakes nothing.
template <class M>
void trigger_of(M* m) {
    if constexpr (requires { m->trigger(); }) m->trigger();
}

}  // namespace

void WorldRules::_collect_quicksand() {
    // The rectangles and heights are parallel lists, matched by index. Both are emptied first, so
    // collecting again does not double the pits.
    _quicksand.clear();
    _quicksand_y.clear();
    if (!main) return;
    for (const MapEntry& a : main->data.areas) {
        if (!a || AreaKeys::kind(*a) != "quicksand") continue;
        _quicksand.push_back(MapData::rect_of(*a));
        _quicksand_y.push_back(AreaKeys::y(*a));
    }
}

void WorldRules::physics_tick(double dt) {
    if (!player) return;
    _rift_cool = std::max(_rift_cool - dt, 0.0);

    // Worked out afresh every physics tick; off ice, hot roof and quicksand it stays empty.
    surface.clear();
    eng::CollisionObject3D* floor = _floor_of_hero ? _floor_of_hero() : player->floor_body();
    // Ice is tested first, so a floor in both groups counts as ice and does not burn.
    if (floor && floor->is_in_group("ice"))
        surface = "ice";
    else if (floor && floor->is_in_group("hot"))
        surface = "hot";
    player->traction = surface == "ice" ? ICE_TRACTION : 1.0;

    GreyboxWeather* w = main ? main->weather : nullptr;
    // During the Hook of a sunshower the roofs do not burn, and heat already built up drains away.
    const bool cool = test_cool || (w && w->kind == "sunshower" && w->part == "Hook");
    if (surface == "hot" && !cool) {
        _hot_t += dt;
        if (_hot_t > HOT_BURN_AFTER) {
            // Starts over, so staying on the roof burns again only after another 1.1 s.
            _hot_t = 0.0;
            // The hit is placed one unit below him, as coming from the roof.
            hurt(player->get_global_position() + Vec3(0.0f, -1.0f, 0.0f), "hot roof");
            // The roof throws him off even when the burn was refused.
            player->launch(HOT_BONK, "bonk");
        }
    } else {
        // Cools at twice the rate it heats: 0.8 s on the roof takes 0.4 s off it to forget, so a
        // short hop does not clear the count.
        _hot_t = std::max(_hot_t - 2.0 * dt, 0.0);
    }

    const Vec3 p = player->get_global_position();
    // When a test supplies the floor, having one stands for being on the ground, so the hero's own
    // state is not asked.
    const bool on_floor = _floor_of_hero ? floor != nullptr : player->is_on_floor();
    bool in_sand = false;
    if (on_floor)
        for (size_t i = 0; i < _quicksand.size(); ++i) {
            const PlanarRect& r = _quicksand[i];
            // Far edges are outside, so two touching pits never both hold him.
            if (p.x >= r.x && p.x < r.end_x() && p.z >= r.z && p.z < r.end_z() &&
                std::abs(double(p.y) - _quicksand_y[i]) < SAND_DEPTH) {
                in_sand = true;
                break;
            }
        }
    if (in_sand) {
        // Replaces the name of an ice or hot floor, but the traction and the heat count above have
        // already used that floor.
        surface = "quicksand";
        _sand_t += dt;
        // Slides from 0.5 on entry down to 0.2 at 3.5 s; halfway, at 1.75 s, it is 0.35.
        player->slow = 0.5 + (0.2 - 0.5) * std::clamp(_sand_t / SAND_SINK, 0.0, 1.0);
        if (_sand_t > SAND_SINK) {
            // Cleared before fell(), so he does not come back with the sand already counting
            // against him.
            _sand_t = 0.0;
            _say("The quicksand took you under.", 2.0);
            fell();
        }
    } else {
        // Drains three times as fast as it fills: 3 s of sinking is forgotten after 1 s outside.
        _sand_t = std::max(_sand_t - 3.0 * dt, 0.0);
        player->slow = 1.0;
    }

    // Reset first, so lift ends once he leaves the column. Where updrafts overlap, the last one in
    // the list wins; strengths are not added.
    player->lift = 0.0;
    if (main && main->builder)
        for (const GreyboxBuilder::Updraft& u : main->builder->updrafts) {
            // Read again instead of using p, because the quicksand may just have moved him to the
            // respawn point.
            const Vec3 q = player->get_global_position();
            if (flat_dist(q, u.base) < u.radius && q.y > u.base.y - 0.5 && q.y < u.base.y + u.height)
                player->lift = u.strength;
        }
}

// ============================================================ rifts

bool WorldRules::_solid_below(Vec3 at, double y) const {
    eng::PhysicsSpace* space = player ? eng::PhysicsSpace::of(player) : eng::PhysicsSpace::of(this);
    if (!space) return false;
    eng::RayQuery q;
    q.from = Vec3(at.x, float(y + 1.5), at.z);
    q.to = Vec3(at.x, float(y - 1.5), at.z);
    if (player) q.exclude = {player->get_rid()};
    q.collide_with_bodies = true;
    q.collide_with_areas = false;
    return bool(space->intersect_ray(q));
}

void WorldRules::rift(const MapEntry& m) {
    if (_rift_cool > 0.0 || !m || !main || !player) return;
    MapEntry to = main->marker_by_id(MapData::text(*m, "to"));
    // An unknown target leaves before the cooldown starts, so the rift does nothing at all.
    if (!to || !to->is_object() || to->empty()) return;
    // Set before the move, so a rift at the landing place cannot send him straight back.
    _rift_cool = RIFT_COOL;

    const Vec3 p = MarkerKeys::pos(*to);
    const double face = MarkerKeys::facing_deg(*to) * std::numbers::pi / 180.0;
    // The fallback when no direction has ground: on the marker itself, facing its way.
    Vec3 landing = p + Vec3(0.0f, 0.2f, 0.0f);
    double yaw = face;
    // Tries the marker's own facing first, then turns by 45 degrees a time through the full
    // circle; the first direction that passes is taken.
    for (int k = 0; k < 8; ++k) {
        const double f = face + k * std::numbers::pi / 4.0;
        // Yaw 0 looks along -Z, which makes side +X.
        const Vec3 dir(float(-std::sin(f)), 0.0f, float(-std::cos(f)));
        const Vec3 side(-dir.z, 0.0f, dir.x);
        const Vec3 at = p + 2.2f * dir;
        const double y = p.y;
        // Four spots need ground: the landing, 2 units past it and 1.2 to either hand, so he does
        // not arrive on a ledge with a drop at his feet.
        if (_solid_below(at, y) && _solid_below(at + 2.0f * dir, y) && _solid_below(at + 1.2f * side, y) &&
            _solid_below(at - 1.2f * side, y)) {
            landing = at + Vec3(0.0f, 0.2f, 0.0f);
            yaw = f;
            break;
        }
    }
    player->teleport(landing, yaw);
    if (main->cam) main->cam->snap();
    set_flash(eng::Color(1.0f, 0.15f, 0.25f, 0.8f));
    _say(MapData::text(*to, "name", "Through the rift"), 2.0);
    _log("rift", MarkerKeys::id(*m));
}

// ============================================================ lightning and the flare

void WorldRules::crumble_near(Vec3 pos) {
    eng::SceneTree* tree = get_tree();
    if (!tree) return;
    for (eng::Node* n : tree->get_nodes_in_group("crumble")) {
        auto* mover = dynamic_cast<Mover*>(n);
        if (!mover || mover->is_queued_for_deletion()) continue;
        if (flat_dist(mover->get_global_position(), pos) < CRUMBLE_REACH) trigger_of(mover);
    }
}

bool WorldRules::exposed() const {
    if (!player) return false;
    eng::PhysicsSpace* space = eng::PhysicsSpace::of(player);
    // With no physics space there is nothing to act as cover, so he counts as exposed.
    if (!space) return true;
    eng::RayQuery q;
    // Starts 1.9 above his origin and looks 80 units straight up; a body higher than that gives no
    // cover.
    q.from = player->get_global_position() + Vec3(0.0f, 1.9f, 0.0f);
    q.to = q.from + Vec3(0.0f, float(COVER_REACH), 0.0f);
    q.exclude = {player->get_rid()};
    q.collide_with_bodies = true;
    q.collide_with_areas = false;
    return !space->intersect_ray(q);
}

void WorldRules::_flare_burst() {
    if (!player || !exposed()) return;
    hurt(player->get_global_position() + Vec3(0.0f, 6.0f, 0.0f), "solar flare");
    // Shown even if the hit was refused: it tells of being in the open, not of lost Volume.
    _say("Caught in the flare! Hide under something next time.", 2.5);
}
