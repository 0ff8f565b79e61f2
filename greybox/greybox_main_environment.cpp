// The world's environment, its ambience bed and the border walls round the map: the base look
// every world starts from (the weather animates it and the dressing restyles it), the looping
// bed the map asks for, and the invisible walls only the first hero runs into.
#include "core/sfx.h"
#include "engine/physics/static_body3d.h"
#include "engine/render/environment.h"
#include "engine/render/light_3d.h"
#include "greybox/greybox_main.h"
#include "greybox/map_keys.h"
#include "player/qz5_player.h"

#include <algorithm>
#include <map>

using eng::Color;
using eng::Vec3;

namespace {

// The base look: the hub is darker and bluer, every other map starts from a brighter day.
struct BaseLook {
    // Colours are hex strings without a leading hash, turned into colours by Color::html when
    // _environment() runs.
    const char* sky_top;
    const char* sky_horizon;
    const char* ground_bottom;
    const char* ground_horizon;
    float ambient_energy;
    float sun_energy;
    const char* sun_colour;
};
constexpr BaseLook HUB_LOOK = {"2a2c3a", "6c6f80", "1c1b20", "6c6f80", 0.9f, 0.55f, "c9d2ff"};
constexpr BaseLook DAY_LOOK = {"3a5f9a", "9fb3c8", "1c1b20", "9fb3c8", 0.6f, 1.0f, "fff1dc"};

constexpr float FOG_DENSITY = 0.0009f;
constexpr const char* FOG_COLOUR = "8d93a6";
constexpr float SUN_PITCH_DEG = -50.0f;
constexpr float SUN_YAW_DEG = -35.0f;
constexpr float SUN_SHADOW_DISTANCE = 140.0f;

constexpr float AMBIENCE_DB = -20.0f;

// Border walls: 600 m tall from 10 m under the kill height, 4 m thick, on layer 2 only.
constexpr double WALL_HEIGHT = 600.0;
constexpr double WALL_THICK = 4.0;
constexpr double WALL_BELOW_KILL = 10.0;
// Added on each side only when the border is worked out from blocks; a border taken from areas
// gets no margin.
constexpr double BLOCK_MARGIN = 10.0;
constexpr double SPIRAL_MARGIN = 3.0;
// Counted from 1, as set_collision_mask_value expects; the raw layer bitmask needs a shift by one
// less.
constexpr int BORDER_LAYER = 2;

// Grows r to hold o (r empty when first is true).
void grow(PlanarRect& r, const PlanarRect& o, bool& first) {
    // The first rectangle replaces r outright, so whatever r held before cannot stretch the
    // result.
    if (first) {
        r = o;
        first = false;
        return;
    }
    // Both corners are worked out before r is overwritten, since the size depends on the old
    // values. Growing {0, 0, 10, 10} by {-5, 4, 8, 20} gives corners (-5, 0) and (10, 24), so r
    // becomes {-5, 0, 15, 24}.
    double x0 = std::min(r.x, o.x), z0 = std::min(r.z, o.z);
    double x1 = std::max(r.end_x(), o.end_x()), z1 = std::max(r.end_z(), o.end_z());
    r = {x0, z0, x1 - x0, z1 - z0};
}

}  // namespace

// Builds the sky, fog and sun from one BaseLook and keeps them in sky_mat, env and sun, so later
// changes can go through those members instead of searching the scene.
void GreyboxMain::_environment() {
    const BaseLook& look = map_id == "hub" ? HUB_LOOK : DAY_LOOK;

    sky_mat = std::make_shared<eng::ProceduralSkyMaterial>();
    sky_mat->sky_top_color = Color::html(look.sky_top);
    sky_mat->sky_horizon_color = Color::html(look.sky_horizon);
    sky_mat->ground_bottom_color = Color::html(look.ground_bottom);
    sky_mat->ground_horizon_color = Color::html(look.ground_horizon);

    env = std::make_shared<eng::Environment>();
    env->background_mode = eng::Environment::BG_SKY;
    env->sky = std::make_shared<eng::Sky>(sky_mat);
    env->ambient_light_source = eng::Environment::AMBIENT_SOURCE_SKY;
    env->ambient_light_energy = look.ambient_energy;
    env->tonemap_mode = eng::Environment::TONE_MAPPER_FILMIC;
    env->fog_enabled = true;
    env->fog_density = FOG_DENSITY;
    env->fog_light_color = Color::html(FOG_COLOUR);
    // Zero keeps the fog on the geometry and leaves the sky colours unfogged.
    env->fog_sky_affect = 0.0f;
    add_with<eng::WorldEnvironment>([&](eng::WorldEnvironment* we) {
        we->set_name("WorldEnvironment");
    }, env);

    // The lambda's parameter hides the member of the same name; the member is assigned only once
    // add_with returns.
    sun = add_with<eng::DirectionalLight3D>([&](eng::DirectionalLight3D* sun) {
        sun->set_name("Sun");
        sun->set_rotation_degrees(Vec3(SUN_PITCH_DEG, SUN_YAW_DEG, 0.0f));
        sun->light_energy = look.sun_energy;
        sun->light_color = Color::html(look.sun_colour);
        sun->shadow_enabled = true;
        sun->directional_shadow_max_distance = SUN_SHADOW_DISTANCE;
    });
}

// Returns an empty string for an id that is not in the table, which _ambience() takes as no bed.
std::string GreyboxMain::_ambience_bed(const std::string& id) {
    static const std::map<std::string, std::string, std::less<>> BEDS = {
        {"hub", "amb_sky_loop"},    {"home", "amb_hub_bed"},    {"lab", "amb_hub_bed"},
        {"w1", "amb_storm_loop"},   {"w2", "amb_wind_loop"},    {"w3", "amb_w3_bed"},
        {"w4", "amb_w1_bed"},       {"w5", "amb_wind_loop"},    {"w6", "amb_sky_loop"},
        {"w7", "amb_boss_bed"},     {"middleman", "amb_storm_loop"},
    };
    auto it = BEDS.find(id);
    return it == BEDS.end() ? std::string() : it->second;
}

void GreyboxMain::_ambience() {
    Sfx* sfx = Sfx::instance();
    if (!sfx) return;
    // Comes before the no-music check, so loops already playing stop even when no new bed will
    // start.
    sfx->stop_loops();
    if (has_arg("no-music")) return;
    std::string bed = _ambience_bed(map_id);
    if (!bed.empty()) sfx->loop(bed, true, AMBIENCE_DB);
}

// Returns false and leaves out untouched when the map has nothing to measure.
bool GreyboxMain::_border_rect(const Map& map, PlanarRect& out) {
    bool first = true;
    for (const MapEntry& a : map.areas)
        if (MapData::has(*a, "rect")) grow(out, MapData::rect_of(*a), first);
    // One area with a rect is enough to settle the border; blocks are then ignored, even those
    // lying outside it.
    if (!first) return true;

    for (const MapEntry& b : map.blocks) {
        if (BlockKeys::has_rect(*b)) {
            grow(out, BlockKeys::rect(*b), first);
        } else if (auto c = BlockKeys::center(*b)) {
            // A block with a centre but no rect counts as a square round it: radius 5 gives half
            // 8, a 16 by 16 square. The centre's y is the map's z.
            double half = BlockKeys::border_radius(*b) + SPIRAL_MARGIN;
            grow(out, {c->x - half, c->y - half, 2 * half, 2 * half}, first);
        }
    }
    if (first) return false;
    out = {out.x - BLOCK_MARGIN, out.z - BLOCK_MARGIN, out.w + 2 * BLOCK_MARGIN, out.d + 2 * BLOCK_MARGIN};
    return true;
}

void GreyboxMain::_border_walls() {
    PlanarRect r;
    if (!_border_rect(data, r)) return;

    // With a kill height of -50 the walls start at -60, are centred at 240 and end at 540.
    double y0 = data.kill_y() - WALL_BELOW_KILL;
    float cy = float(y0 + WALL_HEIGHT / 2), H = float(WALL_HEIGHT), T = float(WALL_THICK);
    float cx = float(r.center_x()), cz = float(r.center_z());
    float half_t = T / 2;

    auto walls_owner = std::make_unique<eng::StaticBody3D>("BorderWalls");
    eng::StaticBody3D* walls = walls_owner.get();
    // Layer 2 is bit 1, so the mask value is 2.
    walls->set_collision_layer(1u << (BORDER_LAYER - 1));
    walls->set_collision_mask(0);
    auto wall = [&](const Vec3& size, const Vec3& centre) {
        eng::Transform3D at;
        at.origin = centre;
        walls->add_shape(std::make_shared<eng::BoxShape3D>(size), at);
    };
    // Each wall runs one thickness past both ends of its side, so the corners overlap and leave no
    // gap.
    Vec3 along_x(float(r.w) + 2 * T, H, T), along_z(T, H, float(r.d) + 2 * T);
    // Centres sit half a thickness outside the rectangle, which puts the inner faces exactly on
    // its edge: for an edge at z = -50 the centre is at -52.
    wall(along_x, {cx, cy, float(r.z) - half_t});
    wall(along_x, {cx, cy, float(r.end_z()) + half_t});
    wall(along_z, {float(r.x) - half_t, cy, cz});
    wall(along_z, {float(r.end_x()) + half_t, cy, cz});
    add(std::move(walls_owner));

    // The walls' own mask is empty, so the collision depends on the player's mask including this
    // layer. The player must already be set when this runs.
    if (player) player->set_collision_mask_value(BORDER_LAYER, true);
}
