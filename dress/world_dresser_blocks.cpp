// Dressing of the builder's own nodes: block and area materials by kind and name, the props
// that stand in for boxes (fences, cars), fittings (rails, container ribs, scoreboard, school
// sign, flag), ride looks on moving platforms, and the pickups' and bubbles' final looks. The
// nodes keep their collision and place; only what is drawn changes.
#include "dress/world_dresser.h"

#include "core/game.h"
#include "dress/dress_world.h"
#include "dress/world_props.h"
#include "engine/render/cpu_particles_3d.h"
#include "engine/render/label_3d.h"
#include "engine/render/light_3d.h"
#include "engine/render/mesh_instance_3d.h"
#include "engine/render/multi_mesh.h"
#include "engine/render/shader_material.h"
#include "greybox/map_keys.h"
#include "objects/mover.h"

#include <algorithm>
#include <cctype>
#include <cmath>

using namespace eng;

namespace {

// Gives the builder's block, area and pickup nodes their final look. dress() calls _dress_block,
// _dress_area and _dress_pickup for nodes that carry the matching map entry; each reads kind, type
// or name from it and either swaps a material or hides the plain mesh and builds parts in its
// place. Fittings such as rails, ribs and cars are computed from the map rect and put under the
// stage, while ride looks, fences, flags and bubble contents become children of their node. Random
// choices draw from the pass's shared rng, so the order of blocks affects the result.
constexpr float PI_F = float(M_PI);
Color hex(const char* h) { return Color::html(h); }
// rfind with start 0 can match at the very beginning only, which makes it a prefix test that does
// not scan the rest of the string. An empty prefix matches any name.
bool begins(const std::string& s, const char* prefix) { return s.rfind(prefix, 0) == 0; }

// A rect's lie: along x when its width is at least its depth.
struct Lie {
    // Lets the fittings treat both directions alike: a rect with w 2 and d 6 gives along_x false,
    // length 6 and breadth 2. A square counts as lying along x.
    bool along_x;
    double length, breadth;
    explicit Lie(const PlanarRect& r) : along_x(r.w >= r.d), length(std::max(r.w, r.d)), breadth(std::min(r.w, r.d)) {}
};

// Scales the three colour channels and keeps alpha; 0.25 leaves three quarters of the brightness.
Color darkened(const Color& c, float amount) {
    return Color(c.r * (1 - amount), c.g * (1 - amount), c.b * (1 - amount), c.a);
}

// The cast matters: toupper is undefined for negative values, which a plain char can hold for
// non-ASCII bytes.
std::string upper(std::string s) {
    for (char& ch : s) ch = char(std::toupper((unsigned char)ch));
    return s;
}

}  // namespace

// ============================================================ blocks

void WorldDresser::_dress_block(Node3D* node, const MapEntry& entry) {
    const Json& b = *entry;
    // A block without a mesh child is left alone entirely, even if its kind would have built parts
    // of its own.
    MeshInstance3D* mesh = _mesh_of(node);
    if (!mesh) return;
    std::string kind = MapData::text(b, "kind", "");
    // Ghost and mirror blocks keep the appearance they already have.
    if (kind == "ghost" || BlockKeys::ghost(b) || b.contains("mirror")) return;
    auto* mover = dynamic_cast<Mover*>(node);

    // Surface looks such as ice or hot apply just in worlds that bring a look, and come before
    // names and kinds. Movers are excluded, so their ride look is decided below.
    if (!_look_empty() && !mover) {
        Ref<Material> special = _special_surface(b);
        // A beat block stops here in any case. If it is also ice, it takes the ice material but
        // still gets its beat trim.
        if (special || kind == "beat") {
            if (special) mesh->material_override = special;
            if (kind == "beat")
                WorldProps::beat_trim(node, MapData::rect_of(b), MapData::num(b, "h", 0.5), int(MapData::num(b, "phase", 0)));
            return;
        }
    }

    if (mover) {
        std::string ride = MapData::text(b, "look", "");
        if (ride.empty()) return;
        // Hides the old meshes before adding the ride look, so the loop cannot hide the new one.
        // The look is a child of the mover and travels with it; a mover that names no look keeps
        // its plain box.
        for (Node* c : node->get_children())
            if (auto* mi = dynamic_cast<MeshInstance3D*>(c)) mi->hide();
        node->add(DressKit::ride_look(ride, mover->size, rng));
        return;
    }

    std::string name = MapData::text(b, "name", "");
    PlanarRect r = MapData::rect_of(b);
    auto set = [&](const Ref<Material>& m) { mesh->material_override = m; };

    if (kind == "gate") {
        // Hides the mesh and not the node, because the fence becomes a child of that node and
        // would vanish with it.
        mesh->hide();
        node->add(DressKit::security_fence(Vec3(float(r.w), float(MapData::num(b, "h", 8.0)), float(r.d))));
    } else if (kind == "building" || kind == "walls") {
        set(_wall_for(b));
        // Theme extras come on top of the wall material, which is already set at this point.
        if (look.contains("theme") && look["theme"].is_string())
            WorldProps::building_extra(*this, node, entry, look["theme"].get<std::string>());
    } else if (kind == "roof" || kind == "floor") {
        set(DressKit::std(hex("2a1d40"), 0.85));
    } else if (kind == "tower") {
        // For towers the look's entry wins over the names. Platforms below do the opposite: names
        // are tested first and look["platform"] serves the remaining ones.
        if (look.contains("tower")) set(_look_mat(look["tower"]));
        else if (begins(name, "Stadium light")) set(DressKit::std(hex("d06a48"), 0.45, 0.5));
        else if (begins(name, "Water tower") || begins(name, "Roof tank")) set(DressKit::std(hex("6fc3e8"), 0.4, 0.4));
        else if (begins(name, "Bell tower")) set(DressKit::painted("castle_stone", hex("e6dcff"), 2.0));
        else set(DressKit::std(hex("8d8a9e"), 0.5, 0.6));
    } else if (kind == "platform") {
        if (begins(name, "Light rig")) set(DressKit::std(hex("2a2836"), 0.4, 0.7));
        else if (begins(name, "Freight")) set(DressKit::std(hex("a8442e"), 0.7, 0.3));
        else if (begins(name, "School ledge")) set(DressKit::painted("castle_stone", hex("e6dcff"), 2.0));
        else if (begins(name, "Fire escape") || begins(name, "Gym fire stairs") || begins(name, "Bell tower step")) {
            set(DressKit::std(hex("8fd3ff"), 0.4, 0.6, 0.15));
            // The railing follows from the name prefix; a walkway with another name gets no rails.
            _rails(node, b);
        } else if (begins(name, "Footbridge")) {
            set(DressKit::std(hex("2bb3a3"), 0.4, 0.6));
            _rails(node, b);
        } else if (begins(name, "Container")) {
            // The last character of the name picks the colour, so a container keeps its colour
            // between loads without a random draw. "Container A" ends in code 65, and 65 % 4 = 1
            // selects the second colour.
            unsigned code = name.empty() ? 0u : (unsigned char)name.back();
            Color c = CONTAINER_COLORS[code % 4u];
            set(DressKit::std(c, 0.55, 0.45));
            _ribs(b, c);
        } else if (begins(name, "Bleachers")) set(DressKit::std(hex("b8bcc8"), 0.35, 0.85));
        else if (begins(name, "AC unit")) set(DressKit::std(hex("c9ccd6"), 0.5, 0.5));
        else if (begins(name, "Scoreboard")) {
            set(DressKit::std(hex("15131a"), 0.5, 0.3));
            _scoreboard(node, b);
        } else if (begins(name, "Bass Step")) set(DressKit::std(hex("ffd84a"), 0.4, 0.0, 0.8));
        else if (look.contains("platform")) set(_look_mat(look["platform"]));
        else set(DressKit::ground(3, hex("9a96ac"), hex("9a96ac"), 0.4));
    } else if (kind == "ramp") {
        set(DressKit::ground(3, hex("8f8aa3"), hex("8f8aa3"), 0.5));
    } else if (kind == "spiral") {
        set(DressKit::std(hex("e0e3ee"), 0.4, 0.8));
    } else if (kind == "fence") {
        set(DressKit::painted("wood_planks", Color(1, 1, 1, 1), 2.0));
    } else if (kind == "car") {
        _car_block(node, b);
    } else if (kind == "prop") {
        // "sign" may stand anywhere in the name here, unlike the prefix tests above, and the match
        // is case-sensitive.
        if (name.find("sign") != std::string::npos) _school_sign(node, b);
        else set(DressKit::std(hex("3a86ff"), 0.4, 0.2));
    } else if (kind == "pole") {
        set(DressKit::std(hex("d8dbe6"), 0.25, 0.9));
        // Needs the exact name; the height, 9 if absent, tells _flag where the top of the pole is.
        if (name == "Flagpole") _flag(node, MapData::num(b, "h", 9.0));
    }
}

// Finds a wall style in four layers: the look's "styles" by name prefix, the look's general
// "wall", the built-in table, and last a plain pattern. The first layer that matches supplies the
// whole style; the layers are not merged.
Ref<Material> WorldDresser::_wall_for(const Json& b) {
    std::string nm = MapData::text(b, "name", "");
    WallStyle s;
    bool found = false;
    if (look.contains("styles") && look["styles"].is_object())
        for (const auto& [key, v] : look["styles"].items())
            if (begins(nm, key.c_str())) {
                s = _style_from(v);
                found = true;
                break;
            }
    if (!found && look.contains("wall")) {
        s = _style_from(look["wall"]);
        found = true;
        // value() returns a copy, and binding it to a const reference keeps that copy alive to the
        // end of this scope.
        const Json& tones = look.value("wall_tones", Json::array());
        if (tones.is_array() && !tones.empty()) {
            // Tones rotate with the shared counter: with three tones, counts 0, 1, 2, 3 pick tones
            // 0, 1, 2, 0.
            s["wall_color"] = _col(tones[size_t(_house_i) % tones.size()]);
            ++_house_i;
        }
    }
    // Table order decides when two prefixes fit. "House walls" has to stand before "House", which
    // is a prefix of it and would otherwise take those blocks.
    if (!found)
        for (const auto& [key, st] : BUILDING_STYLES)
            if (begins(nm, key.c_str())) {
                // Copies the row, so the colour and height written below do not alter the shared
                // table.
                s = st;
                found = true;
                break;
            }
    if (!found) {
        s["pattern"] = 2;
        s["wall_color"] = hex("7d6f9f");
        s["roof_color"] = hex("2a1d40");
    }
    // Runs after the layers and replaces wall_color whichever of them supplied it. The test is for
    // the exact name, so "House walls" is not recoloured.
    if (nm == "House") {
        s["wall_color"] = HOUSE_COLORS[size_t(_house_i) % HOUSE_COLORS.size()];
        ++_house_i;
    }
    double y = MapData::num(b, "y", 0.0);
    // Adds the block's vertical extent, which differs per building: y 2 and h 3 give base_y 2 and
    // top_y 5.
    s["base_y"] = y;
    s["top_y"] = y + MapData::num(b, "h", 3.0);
    return DressKit::wall(s);
}

// Builds two railings along the long sides, in map coordinates under the stage. The node parameter
// is unused, so the rails would not follow the node if it moved.
void WorldDresser::_rails(Node3D*, const Json& b) {
    PlanarRect r = MapData::rect_of(b);
    Lie lie(r);
    double top = MapData::num(b, "y", 0.0) + MapData::num(b, "h", 0.4);
    auto m = DressKit::std(hex("c8ecff"), 0.4, 0.6, 0.1);
    // Aims at a post about every 1.5 m: a length of 6 gives 4 + 1 = 5 posts. The minimum of two
    // puts a post at both ends of a short platform and keeps posts - 1 from being zero in the
    // spacing below.
    int posts = std::max(2, int(lie.length / 1.5) + 1);
    float cx = float(r.center_x()), cz = float(r.center_z());
    for (float side : {-1.0f, 1.0f}) {
        float off = side * float(lie.breadth / 2);
        // The bar sits 1 m above the top surface. Posts are 1 m high and centred at +0.5, so they
        // reach from the surface to the middle of the bar.
        Vec3 bar_at = lie.along_x ? Vec3(cx, float(top + 1.0), cz + off) : Vec3(cx + off, float(top + 1.0), cz);
        Vec3 bar = lie.along_x ? Vec3(float(lie.length), 0.06f, 0.06f) : Vec3(0.06f, 0.06f, float(lie.length));
        DressKit::part(stage(), DressKit::box(bar), m, bar_at)->set_name("Rail");
        for (int i = 0; i < posts; ++i) {
            // Spreads the posts from end to end: with length 6 and 5 posts, d runs -3, -1.5, 0,
            // 1.5, 3.
            float d = float(-lie.length / 2 + lie.length * i / (posts - 1));
            Vec3 at = lie.along_x ? Vec3(cx + d, float(top + 0.5), cz + off) : Vec3(cx + off, float(top + 0.5), cz + d);
            DressKit::part(stage(), DressKit::box({0.05f, 1.0f, 0.05f}), m, at);
        }
    }
}

// Draws the ribs of both long sides as a single multimesh, so a container adds one node however
// many ribs it has.
void WorldDresser::_ribs(const Json& b, const Color& colour) {
    PlanarRect r = MapData::rect_of(b);
    Lie lie(r);
    double hh = MapData::num(b, "h", 2.8), y0 = MapData::num(b, "y", 0.0);
    // Truncates, so ribs end up at least 0.6 m apart: a length of 6.2 gives 10 per side and 20
    // instances. Anything shorter than 0.6 gives none and returns before a mesh is built.
    int nrib = int(lie.length / 0.6);
    if (nrib <= 0) return;
    auto mm = std::make_shared<MultiMesh>();
    Vec3 rib = lie.along_x ? Vec3(0.12f, float(hh * 0.9), 0.08f) : Vec3(0.08f, float(hh * 0.9), 0.12f);
    mm->mesh = DressKit::box(rib);
    mm->set_instance_count(2 * nrib);
    float cx = float(r.center_x()), cz = float(r.center_z());
    int k = 0;
    for (float side : {-1.0f, 1.0f})
        for (int i = 0; i < nrib; ++i) {
            // Centres a rib in its own slot, half a slot in from the ends: for length 6.2 and 10
            // ribs, the first is at -3.1 + 0.31 = -2.79.
            float d = float(-lie.length / 2 + (i + 0.5) * lie.length / nrib);
            // A rib is 0.08 deep and its centre lies 0.03 outside the wall, so it stands out by
            // 0.07 and sinks in by 0.01, leaving no gap.
            float off = side * float(lie.breadth / 2 + 0.03);
            Vec3 at = lie.along_x ? Vec3(cx + d, float(y0 + hh / 2), cz + off) : Vec3(cx + off, float(y0 + hh / 2), cz + d);
            mm->set_instance_transform(k++, Transform3D(Mat3(1.0f), at));
        }
    stage()->add_with<MultiMeshInstance3D>([&](MultiMeshInstance3D* node) {
        node->set_name("Ribs");
        node->material_override = DressKit::std(darkened(colour, 0.25f), 0.55, 0.45);
    }, mm);
}

void WorldDresser::_scoreboard(Node3D*, const Json& b) {
    PlanarRect r = MapData::rect_of(b);
    double y0 = MapData::num(b, "y", 0.0);
    // Centre of the face, which is 3.4 high and so spans y0 + 0.7 to y0 + 4.1.
    Vec3 c(float(r.center_x()), float(y0 + 2.4), float(r.center_z()));
    DressKit::part(stage(), DressKit::box({float(r.w), 3.4f, 0.4f}), DressKit::std(hex("1d1236"), 0.5, 0.3), c)->set_name("ScoreboardFace");
    // One label per side. The panel is 0.4 deep, so its surfaces lie at 0.2 and the text at 0.22
    // floats just clear of them. The second label is turned half round; both are single-sided, so
    // neither shows its mirrored back.
    for (float side : {1.0f, -1.0f}) {
        auto t_owner = std::make_unique<Label3D>("WESTSIDE  3   GUEST  0");
        Label3D* t = t_owner.get();
        t->set_name("ScoreText");
        t->font_size = 110;
        t->pixel_size = 0.012f;
        t->modulate = hex("ffcf3a");
        t->outline_size = 10;
        t->outline_modulate = hex("1d1236");
        t->double_sided = false;
        t->set_position(c + Vec3(0, 0, 0.22f * side));
        if (side < 0) t->set_rotation({0, PI_F, 0});
        stage()->add(std::move(t_owner));
    }
    auto legs = DressKit::std(hex("8d8a9e"), 0.4, 0.7);
    // The legs are 5 m long and centred at y0 - 2.5, so they run from the block's base height
    // downwards, at 40 % of the width either side of the centre.
    for (float s : {-1.0f, 1.0f})
        DressKit::part(stage(), DressKit::cyl(0.15, 0.15, 5.0, 8), legs, {c.x + s * 0.4f * float(r.w), float(y0 - 2.5), c.z});
}

void WorldDresser::_car_block(Node3D* node, const Json& b) {
    // The box is hidden but its node stays; the car is added to the stage at the centre of the
    // rect.
    if (MeshInstance3D* m = _mesh_of(node)) m->hide();
    PlanarRect r = MapData::rect_of(b);
    bool vanto = MapData::text(b, "name", "") == "VANTO";
    // A block named "VANTO" has a fixed colour and lettering and takes no colour draw. For other
    // cars the modulo keeps the index within 0 to 6.
    auto car = vanto ? DressKit::car(hex("c3202e"), "VANTO") : DressKit::car(DressKit::CAR_COLORS[rng.randi() % 7u]);
    // Drawn for VANTO too, although that car never turns round. Making this draw conditional would
    // shift the random values of the steps that follow.
    double flip = rng.randf();
    Vec3 at(float(r.center_x()), float(MapData::num(b, "y", 0.0)), float(r.center_z()));
    car->set_position(at);
    car->set_rotation({0, flip < 0.5 && !vanto ? PI_F : 0.0f, 0});
    stage()->add(std::move(car));
    _stall_lines(at);
}

void WorldDresser::_stall_lines(const Vec3& at) {
    auto m = DressKit::std(hex("f4f1ea"), 0.6);
    for (float s : {-1.75f, 1.75f}) {
        // The two lines lie 3.5 m apart and run along z whatever the shape of the rect. Being
        // raised 0.045 keeps them from flickering against a ground surface at the car's height.
        MeshInstance3D* line = DressKit::part(stage(), DressKit::box({0.12f, 0.02f, 5.4f}), m, {at.x + s, at.y + 0.045f, at.z});
        line->cast_shadow = GeometryInstance3D::SHADOW_CASTING_SETTING_OFF;
        // Thin markings are not drawn beyond 70 m.
        _fade(line, 70.0f);
    }
}

void WorldDresser::_school_sign(Node3D* node, const Json& b) {
    if (MeshInstance3D* m = _mesh_of(node)) m->material_override = DressKit::std(hex("1d1236"), 0.6);
    PlanarRect r = MapData::rect_of(b);
    stage()->add_with<Label3D>([&](Label3D* t) {
        t->set_name("SchoolSign");
        t->font_size = 120;
        t->pixel_size = 0.012f;
        t->outline_size = 18;
        t->modulate = hex("ffcf3a");
        t->outline_modulate = hex("1d1236");
        t->double_sided = false;
        // Sits at 62 % of the block's height, 2.48 for the default 4, and 0.06 beyond the rect's
        // far z edge so that the text does not coincide with the surface there.
        t->set_position({float(r.center_x()), float(MapData::num(b, "h", 4.0) * 0.62), float(r.end_z() + 0.06)});
    }, "WESTSIDE HIGH");
}

void WorldDresser::_flag(Node3D* pole, double height) {
    // Works on a duplicate, so the stronger sway stays with this flag and does not reach other
    // users of the foliage material.
    auto own = std::dynamic_pointer_cast<ShaderMaterial>(DressKit::foliage(hex("c3202e"), hex("ffcf3a"))->duplicate());
    own->set_shader_parameter("sway", 0.9f);
    // The position is local to the pole. The quad is 2.4 wide and centred at x 1.25, so its near
    // edge starts 0.05 from the pole's axis; at height 9 it spans y 7.4 to 8.8.
    auto* flag = DressKit::part(pole, std::make_shared<QuadMesh>(Vec2(2.4f, 1.4f)), own, {1.25f, float(height - 0.9), 0});
    flag->set_name("Flag");
}

// ============================================================ areas

void WorldDresser::_dress_area(Node3D* node, const MapEntry& entry) {
    MeshInstance3D* mesh = _mesh_of(node);
    if (!mesh) return;
    const Json& a = *entry;
    std::string kind = MapData::text(a, "kind", "");
    // The look's ground entry for this kind goes first, as [pattern number, colour, colour,
    // optional wetness]. An entry that is not an array or has fewer than three values falls
    // through to the built-in materials.
    if (look.contains("ground") && look["ground"].is_object() && look["ground"].contains(kind)) {
        const Json& g = look["ground"][kind];
        if (g.is_array() && g.size() >= 3) {
            double wet = g.size() > 3 && g[3].is_number() ? g[3].get<double>() : 0.4;
            mesh->material_override = DressKit::ground(int(g[0].get<double>()), _col(g[1]), _col(g[2]), wet);
            return;
        }
    }
    Ref<Material> m;
    if (kind == "ice") m = WorldProps::ice_mat();
    else if (kind == "quicksand") m = WorldProps::quicksand_mat();
    else if (kind == "grass" || kind == "yard") m = DressKit::ground(1, hex("2f9a4f"), hex("58c96a"));
    else if (kind == "hill") m = DressKit::ground(4, hex("3c8a3e"), hex("2f7a3a"));
    else if (kind == "field") m = DressKit::ground(2, hex("2f9a52"), hex("3fb062"));
    else if (kind == "road") m = DressKit::ground(0, hex("1e1830"), hex("2e2544"), 0.75);
    else if (kind == "lot") m = DressKit::ground(0, hex("262038"), hex("383050"), 0.7);
    else if (kind == "sunken") m = DressKit::ground(3, hex("5d6a86"), hex("5d6a86"), 0.8);
    // A kind without a built-in material leaves m null, and the area keeps the material it had.
    if (m) mesh->material_override = m;
}

// ============================================================ pickups

void WorldDresser::_dress_pickup(Node3D* spinner) {
    MapEntry entry = spinner->get_meta("marker").as_entry();
    if (!entry) return;
    const Json& m = *entry;
    std::string type = MapData::text(m, "type", ""), lk = MapData::text(m, "look", ""), id = MapData::text(m, "id", "");
    // Taken before any branch hides the spinner; the limo and the door use its x and z but stand
    // at height 0.
    Vec3 p = spinner->get_position();
    // Null when the spinner is not a mesh itself, which is why the branches test mi before
    // touching it.
    auto* mi = dynamic_cast<MeshInstance3D*>(spinner);
    auto bubble = [&](const Color& fallback) -> std::pair<std::string, Color> {
        auto it = BUBBLES.find(id);
        if (it == BUBBLES.end()) return {"sun", fallback};
        return {it->second.kind, it->second.color};
    };
    // The tapes already owned in the bubble's world.
    auto owned = [&]() -> int64_t {
        // Without a target, the world name comes from the bubble's id: "B3" gives "w3", which is
        // upper-cased to "W3" for the count. With no Game instance the count is 0.
        std::string world = MapData::text(m, "target", "");
        if (world.empty()) world = "w" + (id.size() > 1 ? id.substr(1) : std::string());
        Game* g = Game::instance();
        return g ? g->tape_count(upper(world)) : 0;
    };
    auto icon = [&](const std::string& kind) {
        int64_t n = owned();
        // The icon grows with progress: 0.45 without tapes, 0.75 for one to three, full size from
        // four.
        float sc = n <= 0 ? 0.45f : n <= 3 ? 0.75f : 1.0f;
        auto ic = DressKit::weather_icon(kind, 1.5);
        ic->set_scale(Vec3(sc));
        spinner->add(std::move(ic));
    };

    // The portal branches run from special to general: limo, door, a fountain world's water
    // bubble, then the glass bubble. The last one would catch the others if it came earlier.
    if (type == "portal" && lk == "limo") {
        // The car goes to the stage and not under the spinner, because children of a hidden node
        // are not drawn.
        spinner->hide();
        auto car = DressKit::car(hex("15131a"), "ZEZUZOR");
        car->set_position({p.x, 0, p.z});
        car->set_rotation({0, PI_F / 2, 0});
        car->set_scale({1.15f, 1.0f, 1.6f});
        stage()->add(std::move(car));
    } else if (type == "portal" && lk == "door") {
        spinner->hide();
        // The holder is turned half round, so parts with negative z, such as the panels, knob and
        // mat, end up on the side facing +z in the world.
        auto* holder = stage()->add_with<Node3D>([&](Node3D* holder) {
            holder->set_position({p.x, 0, p.z});
            holder->set_rotation({0, PI_F, 0});
        }, "FrontDoor");
        auto trim = DressKit::std(hex("f4efe6"), 0.5);
        DressKit::part(holder, DressKit::box({2.0f, 0.25f, 1.2f}), DressKit::std(hex("9a8a7a"), 0.8), {0, 0.125f, 0});
        for (float x : {-0.95f, 0.95f}) DressKit::part(holder, DressKit::box({0.25f, 2.9f, 0.4f}), trim, {x, 1.6f, 0});
        DressKit::part(holder, DressKit::box({2.15f, 0.3f, 0.45f}), trim, {0, 3.1f, 0});
        // The leaf is 2.7 high and centred at 1.6, so it stands on the step's top at 0.25 and
        // meets the lintel's underside at 2.95.
        DressKit::part(holder, DressKit::box({1.65f, 2.7f, 0.12f}), DressKit::std(hex("1f8a8f"), 0.45), {0, 1.6f, 0});
        auto panel = DressKit::std(hex("17696d"), 0.5);
        for (float x : {-0.35f, 0.35f})
            for (float y : {2.2f, 1.0f}) DressKit::part(holder, DressKit::box({0.55f, 0.9f, 0.03f}), panel, {x, y, -0.07f});
        DressKit::part(holder, DressKit::sphere(0.07, 8), DressKit::std(hex("e8c35a"), 0.3, 0.9), {0.6f, 1.5f, -0.12f});
        DressKit::part(holder, DressKit::box({1.4f, 0.03f, 0.8f}), DressKit::std(hex("c3202e"), 0.9), {0, 0.27f, -0.7f});
        DressKit::part(holder, DressKit::sphere(0.18, 10), DressKit::std(hex("ffd98a"), 0.3, 0.0, 4.0), {1.25f, 2.7f, -0.2f});
        holder->add_with<OmniLight3D>([&](OmniLight3D* lamp) {
            lamp->set_name("PorchLight");
            lamp->light_color = hex("ffd98a");
            lamp->light_energy = 1.2f;
            lamp->omni_range = 5.0f;
            lamp->set_position({1.25f, 2.6f, -0.6f});
        });
        auto sign = DressKit::sign_label("MOM'S HOUSE", hex("ffd98a"), 70);
        sign->pixel_size = 0.008f;
        sign->set_position({0, 3.7f, 0});
        holder->add(std::move(sign));
    } else if (type == "portal" && main->world_data().has("fountain")) {
        auto [kind, colour] = bubble(hex("8ff0f0"));
        auto shell = std::make_shared<ShaderMaterial>(Shader::load("scripts/dress/water_bubble"));
        shell->set_shader_parameter("tint", colour);
        if (mi) mi->material_override = shell;
        // Scales relative to the current size and affects children as well, so the water and icon
        // added below grow with the shell.
        spinner->set_scale(spinner->get_scale() * 1.12f);
        // Keeps the shell material reachable from the node; the two water materials are stored
        // separately under "water_in".
        spinner->set_meta("water", shell);
        _bubble_water(spinner, colour);
        icon(kind);
    } else if (type == "part" && lk == "cd") {
        // Empties the mesh and does not hide the node, so the new parts, which are its children,
        // stay visible. Tape and entry pickups do the same.
        if (mi) mi->mesh = nullptr;
        DressKit::part(spinner, DressKit::cyl(0.32, 0.32, 0.025, 28), DressKit::std(hex("dfe6f2"), 0.1, 0.95), Vec3(0.0f),
                       {PI_F / 2, 0, 0});
        // The centre is 0.03 thick against 0.025 for the disc, so it shows on both sides without
        // sharing a surface with it.
        DressKit::part(spinner, DressKit::cyl(0.12, 0.12, 0.03, 20), DressKit::std(hex("c3202e"), 0.5, 0.0, 0.4), Vec3(0.0f),
                       {PI_F / 2, 0, 0});
    } else if (type == "portal") {
        auto [kind, colour] = bubble(hex("ff9ad5"));
        auto glass = std::make_shared<StandardMaterial3D>(colour.with_alpha(0.22f));
        glass->transparency = StandardMaterial3D::TRANSPARENCY_ALPHA;
        glass->emission_enabled = true;
        glass->emission = colour.with_alpha(1.0f);
        // The glow is brighter once eight or more tapes of that world are owned.
        glass->emission_energy_multiplier = owned() >= 8 ? 1.4f : 0.5f;
        glass->rim_enabled = true;
        glass->rim = 1.0f;
        glass->roughness = 0.05f;
        if (mi) mi->material_override = glass;
        icon(kind);
    } else if (type == "tape") {
        if (mi) mi->mesh = nullptr;
        auto tape = DressKit::cassette();
        tape->set_scale(Vec3(1.1f));
        spinner->add(std::move(tape));
    } else if (type == "entry") {
        if (mi) mi->mesh = nullptr;
        DressKit::part(spinner, DressKit::box({0.62f, 0.82f, 0.06f}), DressKit::std(hex("ff6fae"), 0.6, 0.0, 0.3), Vec3(0.0f));
        // The layers get thicker towards the front, 0.06, 0.07 and 0.075, so the page shows over
        // the cover and the lines over the page, from both sides.
        DressKit::part(spinner, DressKit::box({0.54f, 0.74f, 0.07f}), DressKit::std(hex("fffbe8"), 0.8), {0.02f, 0, 0});
        auto line = DressKit::std(hex("3a86ff"), 0.8);
        for (int i = 0; i < 5; ++i) DressKit::part(spinner, DressKit::box({0.42f, 0.02f, 0.075f}), line, {0.03f, 0.25f - i * 0.12f, 0});
    }
}

// Fills a bubble with water in three parts under the spinner: a bowl, a flat surface and rising
// beads. R and LEVEL feed both the geometry and the shaders, so they must change together.
void WorldDresser::_bubble_water(Node3D* spinner, const Color& tint) {
    constexpr float R = 1.72f, LEVEL = -0.22f;
    auto water = [&](bool surface) {
        auto m = std::make_shared<ShaderMaterial>(Shader::load("scripts/dress/bubble_water"));
        m->set_shader_parameter("tint", tint);
        m->set_shader_parameter("radius", R);
        m->set_shader_parameter("level", LEVEL);
        m->set_shader_parameter("surface", surface);
        // Draws the water ahead of transparent materials at the default priority, so the shell
        // blends over it.
        m->render_priority = -1;
        return m;
    };
    auto body_mat = water(false), surface_mat = water(true);
    // Only what the water shader keeps: the sphere below the level and a disc round the rim,
    // so no pixel is shaded to be thrown away and no tiny triangle is drawn for a flat top.
    MeshInstance3D* body = DressKit::part(spinner, DressKit::bowl(R, LEVEL, 40, 24), body_mat, Vec3(0.0f));
    body->set_name("WaterBody");
    body->cast_shadow = GeometryInstance3D::SHADOW_CASTING_SETTING_OFF;
    // Radius of the sphere's cross-section at the water level: sqrt(1.72² - 0.22²) is about 1.706,
    // so the disc meets the edge of the bowl.
    const float rim = std::sqrt(R * R - LEVEL * LEVEL);
    MeshInstance3D* top = DressKit::part(spinner, DressKit::disc(rim, 40), surface_mat, {0, LEVEL, 0});
    top->set_name("WaterSurface");
    top->cast_shadow = GeometryInstance3D::SHADOW_CASTING_SETTING_OFF;

    auto fizz_owner = std::make_unique<CPUParticles3D>();
    CPUParticles3D* fizz = fizz_owner.get();
    fizz->set_name("Fizz");
    auto bead = std::make_shared<SphereMesh>(0.045f, 8, 4);
    auto bead_mat = std::make_shared<StandardMaterial3D>(Color(1, 1, 1, 0.35f));
    bead_mat->transparency = StandardMaterial3D::TRANSPARENCY_ALPHA;
    bead_mat->rim_enabled = true;
    bead_mat->rim = 1.0f;
    bead_mat->emission_enabled = true;
    bead_mat->emission = tint.lerp(Color(1, 1, 1, 1), 0.5f);
    bead_mat->emission_energy_multiplier = 0.4f;
    bead->material = bead_mat;
    fizz->mesh = bead;
    fizz->amount = 26;
    fizz->lifetime = 1.25f;
    fizz->emission_shape = CPUParticles3D::EMISSION_SHAPE_SPHERE;
    fizz->emission_sphere_radius = 0.95f;
    fizz->set_position({0, -1.05f, 0});
    fizz->direction = {0, 1, 0};
    fizz->spread = 8.0f;
    fizz->initial_velocity_min = 0.25f;
    fizz->initial_velocity_max = 0.45f;
    // Gravity points up, so the beads speed up as they rise: over 1.25 s they climb roughly 0.9 to
    // 1.15 m at the given starting speeds.
    fizz->gravity = {0, 0.75f, 0};
    fizz->scale_amount_min = 0.4f;
    fizz->scale_amount_max = 1.2f;
    // Simulates in the node's own space, so the beads already released move along with the
    // spinner.
    fizz->local_coords = true;
    // A fixed box from -2 to 2 around the emitter, used to decide visibility without measuring the
    // particles.
    fizz->visibility_aabb = AABB(Vec3(-2.0f), Vec3(4.0f));
    spinner->add(std::move(fizz_owner));
    // The order is body first, then surface; code reading this list by index depends on it.
    spinner->set_meta("water_in", VariantList{Variant(body_mat), Variant(surface_mat)});
}
