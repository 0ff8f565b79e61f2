// The dressing pass in its order, sky and light from the look, the weather palette and the
// operations the pass's steps share (look materials, wall styles, special surfaces, fades).
#include "dress/world_dresser.h"

#include "dress/dress_world.h"
#include "dress/world_props.h"
#include "engine/render/environment.h"
#include "engine/render/light_3d.h"
#include "engine/render/mesh_instance_3d.h"
#include "engine/render/multi_mesh.h"
#include "engine/scene/scene_tree.h"
#include "greybox/map_keys.h"

#include <algorithm>
#include <cmath>

using namespace eng;

namespace {

// Dresses a loaded world in one run. dress() stores the world, reseeds the shared generator, reads
// style and look, rebuilds the blocked rects, and then calls the steps one after another. Those
// steps read the same look, rng, _blocked and _house_i, so moving or adding a step that draws
// random numbers changes what later steps produce. Values in the look win over the built-in
// tables, which fill in what it leaves out. The light pools run later through a deferred call that
// captures this, so the dresser must still exist then.
Color hex(const char* h) { return Color::html(h); }

// Builds one style row and writes just the keys the row really sets, so an absent key stays
// distinguishable from a zero. The limits differ: a lit of 0 is stored, while a cell_w or floor_h
// of 0 is skipped. The Shed row, for instance, ends up with tex, tint, tex_tile, wall_color,
// roof_color and windows = false.
WallStyle row(const char* tex, bool sideways, double tint, double tile, const char* roof_tex, const char* wall,
              const char* roof, double cell_w, double floor_h, double lit, int windows) {
    WallStyle s;
    s["tex"] = std::string(tex);
    if (sideways) s["tex_sideways"] = true;
    s["tint"] = tint;
    s["tex_tile"] = tile;
    if (roof_tex) s["roof_tex"] = std::string(roof_tex);
    s["wall_color"] = hex(wall);
    s["roof_color"] = hex(roof);
    if (cell_w > 0) s["cell_w"] = cell_w;
    if (floor_h > 0) s["floor_h"] = floor_h;
    if (lit >= 0) s["lit_chance"] = lit;
    if (windows == 0) s["windows"] = false;
    return s;
}

}  // namespace

// Looked up by marker id in _dress_pickup; an id without a row falls back there to "sun" and a
// colour given by the branch.
const std::map<std::string, WorldDresser::Bubble> WorldDresser::BUBBLES = {
    {"B1", {"storm", Color::html("4cc9f0")}},     {"B2", {"snow", Color::html("9ef0ff")}},
    {"B3", {"fog", Color::html("c7d2fe")}},       {"B4", {"sunshower", Color::html("ff9ad5")}},
    {"B5", {"sand", Color::html("ffb703")}},      {"B6", {"sun", Color::html("ffd84a")}},
    {"B7", {"eclipse", Color::html("ff4d6d")}},
};

// -1 marks a key the row leaves out; windows 0 switches them off.
const std::vector<std::pair<std::string, WallStyle>> WorldDresser::BUILDING_STYLES = {
    {"Westside High", row("brick", false, 0.72, 2.4, "roof_shingles_slate", "6a3fb0", "3a2a6a", 3.4, 4.6, 0.55, -1)},
    {"Gym", row("brick", false, 0.3, 2.4, "roof_shingles_slate", "b0394f", "2a1830", 6.0, 6.0, 0.7, -1)},
    {"House walls", row("wood_planks", true, 0.62, 2.0, "roof_shingles_slate", "1f8a8f", "123f45", 3.0, 3.6, -1, -1)},
    {"House", row("wood_planks", true, 0.62, 2.0, "roof_shingles_slate", "1f8a8f", "2a3a5a", 3.0, 3.4, 0.65, -1)},
    {"Corner store", row("plaster_wall", false, 0.7, 3.0, "roof_tiles", "ff8c42", "c2453a", 3.6, 3.6, 0.9, -1)},
    {"Laundromat", row("plaster_wall", false, 0.72, 3.0, "roof_tiles", "4cc9f0", "c2453a", 3.0, 4.0, 0.9, -1)},
    {"Barbershop", row("plaster_wall", false, 0.72, 3.0, "roof_tiles", "e63946", "c2453a", 3.0, 3.0, 0.9, -1)},
    {"Flood gate", row("castle_stone", false, 0.25, 3.0, nullptr, "8d8a9e", "5c5a6a", -1, -1, -1, 0)},
    {"Neighbour house", row("wood_planks", true, 0.65, 2.0, "roof_shingles_slate", "5b3fa0", "2a1d52", 3.0, 3.4, -1, -1)},
    {"Cascade Heights", row("brick", false, 0.55, 2.4, "roof_tiles", "2b7a8c", "23324a", 3.2, 3.0, 0.7, -1)},
    {"Press box", row("plaster_wall", false, 0.6, 3.0, nullptr, "e8e2f4", "6a3fb0", 2.4, 3.0, 1.0, -1)},
    {"Shed", row("wood_planks", false, 0.35, 2.0, nullptr, "c85f45", "3a2030", -1, -1, -1, 0)},
};

// Handed out in turn through _house_i to blocks named exactly "House"; the sixth use starts again
// at the first colour.
const std::array<Color, 5> WorldDresser::HOUSE_COLORS = {Color::html("1f8a8f"), Color::html("ff9ad5"), Color::html("ffd84a"),
                                                         Color::html("9b5de5"), Color::html("5fe08a")};

const std::array<Color, 4> WorldDresser::CONTAINER_COLORS = {Color::html("c3202e"), Color::html("2a6fdb"),
                                                             Color::html("2f9a52"), Color::html("f2b03a")};

// Serves as the base that weather_palette() copies and then overwrites key by key.
const std::map<std::string, Color> WorldDresser::DUSK_PALETTE = {
    {"clear_top", Color::html("2b1458")}, {"clear_horizon", Color::html("ff8a4c")}, {"storm_top", Color::html("0a0f2a")},
    {"storm_horizon", Color::html("244a6e")}, {"fog_clear", Color::html("b0507a")}, {"fog_storm", Color::html("1c2a44")},
};

// ============================================================ the pass

void WorldDresser::dress(DressWorld* m) {
    // Must come first: stage() returns null while main is unset, and the steps below build under
    // it.
    main = m;
    // 1. One generator for the whole pass; style and look from the map.
    rng.seed(99);
    // "night" is the one value tested in this pass; any other text gets the dusk sky.
    style = main->world_data().text("dress_style", "dusk");
    const Json& lk = main->world_data().get("look");
    // A missing or malformed look becomes an empty object, because the look.value() calls further
    // down need an object to work on.
    look = lk.is_object() ? lk : Json::object();
    // Restarts the colour rotation, so a second pass over the same map gives its houses the same
    // colours.
    _house_i = 0;

    // 2. Every block but a spiral occupies its rect grown by 1.5 m.
    _blocked.clear();
    for (const MapEntry& b : main->world_data().blocks) {
        // Blocks without a rect have no footprint to record and are passed over too.
        if (MapData::text(*b, "kind", "") == "spiral" || !MapData::has(*b, "rect")) continue;
        PlanarRect r = MapData::rect_of(*b);
        // The origin moves back by 1.5 and the size grows by 3, which widens both sides evenly: x
        // 10, w 4 becomes x 8.5, w 7, covering 8.5 to 15.5.
        _blocked.push_back({r.x - 1.5, r.z - 1.5, r.w + 3.0, r.d + 3.0});
    }

    _sky_and_light();  // 3
    _surroundings();   // 4

    // 5. Blocks and areas, over the children as they stand now.
    std::vector<Node*> children = stage()->get_children();
    // Walks a copy of the child list, since dressing a block can add rails, cars and labels to the
    // stage. Those new nodes are therefore not visited, here or in the sign step below.
    for (Node* c : children) {
        auto* n = dynamic_cast<Node3D*>(c);
        if (!n) continue;
        if (n->has_meta("block")) {
            // A node tagged as a block is not tried as an area, and an empty entry leaves the node
            // as the builder made it.
            if (MapEntry b = n->get_meta("block").as_entry()) _dress_block(n, b);
        } else if (n->has_meta("area")) {
            if (MapEntry a = n->get_meta("area").as_entry()) _dress_area(n, a);
        }
    }

    // 6. The builder's floating labels, marker discs and station posts.
    if (SceneTree* tree = stage()->get_tree())
        for (const char* g : {"gb_label", "gb_marker"})
            for (Node* n : tree->get_nodes_in_group(g))
                if (auto* n3 = dynamic_cast<Node3D*>(n)) n3->hide();

    // 7. Pickups (landmark gems carry no marker and keep their look).
    if (const std::vector<WeakRef<Node3D>>* listed = main->spinners()) {
        std::vector<WeakRef<Node3D>> spinners = *listed;
        // The list holds weak references; one whose node is gone yields null and is skipped.
        for (const auto& ref : spinners)
            if (Node3D* s = ref.get(); s && s->has_meta("marker")) _dress_pickup(s);
    }

    // 8. Sign posts: a steel post; the board and its text stay.
    for (Node* c : children) {
        auto* n = dynamic_cast<Node3D*>(c);
        if (!n || !n->has_meta("sign")) continue;
        if (MeshInstance3D* post = _mesh_of(n)) post->material_override = DressKit::std(hex("d8dbe6"), 0.3, 0.85);
    }

    _lot_props();                                             // 9
    if (look.value("road_lights", true)) _road_lights();      // 10
    _trees();                                                 // 11
    // The default depends on the look: a map without one gets puddles, while a look with any key
    // at all gets them only if it sets "puddles" to true.
    if (look.value("puddles", _look_empty())) _puddles();     // 12
    _people();                                                // 13
    _landmarks();                                             // 14
    _murals();                                                // 15
    _art_pieces();
    _baked_light();
    // 16: the pools wait for the lights the rest of the start-up adds this frame.
    stage()->call_deferred([this] { _baked_glow(); });
    if (look.contains("theme") && look["theme"].is_string()) WorldProps::dress(*this, look["theme"].get<std::string>());  // 17
    // Comes last, so draws taken for the starfield do not shift the placements made by the steps
    // above.
    if (style == "night") {                                   // 18
        stage()->add(DressKit::starfield(rng));
        _hub_rooms();
    }
}

std::map<std::string, Color> WorldDresser::weather_palette() const {
    // A palette that leaves a key out keeps the dusk colour for it.
    std::map<std::string, Color> out = DUSK_PALETTE;
    // Keys outside the dusk set are added as well. A value that _col cannot read turns white and
    // does not keep the dusk colour.
    if (look.contains("palette") && look["palette"].is_object())
        for (const auto& [key, v] : look["palette"].items()) out[key] = _col(v);
    return out;
}

// ============================================================ sky and light

void WorldDresser::_surroundings() { WorldProps::surroundings(*this); }

void WorldDresser::_sky_and_light() {
    auto* sky = main->world_sky();
    Environment* env = main->world_env();
    DirectionalLight3D* sun = main->world_sun();
    // Sky and environment are both required; the sun is optional, and set_sun does nothing without
    // it.
    if (!sky || !env) return;
    auto set_sun = [&](const Color& c, double energy, double pitch, double yaw) {
        if (!sun) return;
        sun->light_color = c;
        sun->light_energy = float(energy);
        sun->set_rotation_degrees(Vec3(float(pitch), float(yaw), 0.0f));
    };
    env->glow_enabled = true;
    env->glow_hdr_threshold = 0.9f;
    env->tonemap_mode = Environment::TONE_MAPPER_FILMIC;
    // A look with at least four sky colours beats the style. Their order is top, horizon, ground
    // horizon, ground bottom.
    if (look.contains("sky") && look["sky"].is_array() && look["sky"].size() >= 4) {
        const Json& s = look["sky"];
        sky->sky_top_color = _col(s[0]);
        sky->sky_horizon_color = _col(s[1]);
        sky->ground_horizon_color = _col(s[2]);
        sky->ground_bottom_color = _col(s[3]);
        sky->sky_curve = 0.12f;
        sky->sun_angle_max = 8.0f;
        // The four entries are colour, energy, pitch and yaw in degrees. A missing, short or
        // non-array value is replaced as a whole, not filled up entry by entry; entries 1 to 3
        // must be numbers for get<double>().
        Json sn = look.value("sun", Json::array({"fff1dc", 1.0, -45, -35}));
        if (!sn.is_array() || sn.size() < 4) sn = Json::array({"fff1dc", 1.0, -45, -35});
        set_sun(_col(sn[0]), sn[1].get<double>(), sn[2].get<double>(), sn[3].get<double>());
        // The fallbacks for ambient, fog, glow and exposure equal the dusk values in the last
        // branch, so a change to one set should be weighed against the other.
        env->ambient_light_energy = float(look.value("ambient", 0.75));
        env->fog_light_color = _col(look.value("fog_color", Json("b0507a")));
        env->glow_intensity = float(look.value("glow", 0.7));
        env->glow_bloom = 0.08f;
        env->tonemap_exposure = float(look.value("exposure", 1.05));
    } else if (style == "night") {
        // Night does not set sky_curve, sun_angle_max or glow_bloom; they keep the values the sky
        // and environment already hold.
        sky->sky_top_color = hex("0a0826");
        sky->sky_horizon_color = hex("8a2f7a");
        sky->ground_horizon_color = hex("8a2f7a");
        sky->ground_bottom_color = hex("0c0a1e");
        set_sun(hex("9fb4ff"), 0.55, -38, 30);
        env->ambient_light_energy = 0.6f;
        env->fog_light_color = hex("3a1f5e");
        env->glow_intensity = 0.8f;
        env->tonemap_exposure = 1.15f;
    } else {
        sky->sky_top_color = hex("2b1458");
        sky->sky_horizon_color = hex("ff8a4c");
        sky->ground_horizon_color = hex("c2367a");
        sky->ground_bottom_color = hex("1a1030");
        sky->sun_angle_max = 8.0f;
        sky->sky_curve = 0.12f;
        set_sun(hex("ffb070"), 1.25, -16, -62);
        env->ambient_light_energy = 0.75f;
        env->fog_light_color = hex("b0507a");
        env->glow_intensity = 0.7f;
        env->glow_bloom = 0.08f;
        env->tonemap_exposure = 1.05f;
    }
}

// ============================================================ shared operations

Color WorldDresser::_col(const Json& v, const Color& def) {
    if (!v.is_string()) return def;
    std::string s = v.get<std::string>();
    // Strips the "#" before the length test: "#ff8a4c" becomes six characters and passes, while
    // the short form "fff" returns def.
    if (!s.empty() && s[0] == '#') s.erase(0, 1);
    if (s.size() != 6 && s.size() != 8) return def;
    return Color::html(s.c_str());
}

// Looks at direct children and returns the first mesh in child order, so a node's main mesh has to
// come before other mesh children.
MeshInstance3D* WorldDresser::_mesh_of(Node3D* node) {
    if (!node) return nullptr;
    for (Node* c : node->get_children())
        if (auto* mi = dynamic_cast<MeshInstance3D*>(c)) return mi;
    return nullptr;
}

// Accepts two forms: an object gives a textured, painted material, an array gives a plain one as
// [colour, then up to three numbers]. Anything else, an empty array included, yields null.
Ref<Material> WorldDresser::_look_mat(const Json& desc) const {
    if (desc.is_object()) {
        return DressKit::painted(desc.value("tex", std::string()), _col(desc.value("color", Json("ffffff"))),
                                 desc.value("tile", 2.0), desc.value("rough", 0.8));
    }
    if (desc.is_array() && !desc.empty()) {
        // Fills a missing or non-numeric position with its default: ["ff0000", 0.5] reads as 0.5,
        // 0, 0.
        auto num = [&](size_t i, double def) { return i < desc.size() && desc[i].is_number() ? desc[i].get<double>() : def; };
        return DressKit::std(_col(desc[0]), num(1, 0.7), num(2, 0.0), num(3, 0.0));
    }
    return nullptr;
}

WallStyle WorldDresser::_style_from(const Json& obj) {
    WallStyle s;
    if (!obj.is_object()) return s;
    for (const auto& [key, v] : obj.items()) {
        // Colours are recognised by key, since in JSON they are plain strings: "wall_color" is
        // parsed to a Color, while "tex" stays text. Arrays, objects and nulls match no case and
        // are dropped.
        bool colour = (key.size() >= 5 && key.compare(key.size() - 5, 5, "color") == 0) || key == "window_lit" || key == "window_dark";
        if (colour && v.is_string()) s[key] = _col(v);
        else if (v.is_boolean()) s[key] = v.get<bool>();
        else if (v.is_number()) s[key] = v.get<double>();
        else if (v.is_string()) s[key] = v.get<std::string>();
    }
    return s;
}

// The tests run in priority order, so a block flagged both ice and hot gets ice. Null means
// nothing special, and _dress_block goes on to choose by kind and name.
Ref<Material> WorldDresser::_special_surface(const Json& b) const {
    if (BlockKeys::ice(b)) return WorldProps::ice_mat();
    if (BlockKeys::hot(b)) return WorldProps::hot_mat();
    std::string kind = MapData::text(b, "kind", "");
    if (kind == "beat") return WorldProps::beat_mat(int(MapData::num(b, "phase", 0)));
    if (BlockKeys::calm(b)) return DressKit::std(hex("ffd27a"), 0.35, 0.2, 0.9);
    if (kind == "bounce" && BlockKeys::soft(b)) return WorldProps::snow_mat();
    return nullptr;
}

void WorldDresser::_fade(GeometryInstance3D* g, float far) {
    if (g) g->visibility_range_end = far;
}

// Reaches direct children only and also turns their shadows off.
void WorldDresser::_fade_node(Node3D* node, float far) {
    if (!node) return;
    for (Node* c : node->get_children())
        if (auto* g = dynamic_cast<GeometryInstance3D*>(c)) {
            _fade(g, far);
            g->cast_shadow = GeometryInstance3D::SHADOW_CASTING_SETTING_OFF;
        }
}

void WorldDresser::_light(const Vec3& at, float yaw) {
    // Skips the lamp silently when its spot is not free, so callers cannot count on one appearing.
    if (!_free(Vec2(at.x, at.z), 0.3)) return;
    auto l = DressKit::street_light();
    l->set_position(at);
    l->set_rotation(Vec3(0.0f, yaw, 0.0f));
    stage()->add(std::move(l));
}
