// The themes: rooftop extras per building, the neon signs, and the seven scatters of props
// over free ground. Every draw comes from the pass's one generator in the order written, and
// repeated items are instanced batches.
#include "dress/world_props.h"

#include "dress/dress_kit.h"
#include "dress/dress_world.h"
#include "dress/world_dresser.h"
#include "engine/io/random_number_generator.h"
#include "engine/render/cpu_particles_3d.h"
#include "engine/render/label_3d.h"
#include "engine/render/light_3d.h"
#include "engine/render/mesh_instance_3d.h"
#include "engine/render/multi_mesh.h"
#include "engine/render/primitive_mesh.h"
#include "greybox/map_keys.h"

#include <algorithm>
#include <cmath>

using namespace eng;

namespace {

constexpr float PI_F = float(M_PI);
constexpr double TAU = 2.0 * M_PI;
Color hex(const char* h) { return Color::html(h); }
using K = DressKit;

// Textures are optional: t64 is asked first, and the plain material stands in when it finds
// nothing. Callers build that fallback on each call, used or not.
Ref<Material> painted_or(const char* tex, const Color& tint, double tile, const Ref<Material>& plain) {
    if (K::t64(tex)) return K::painted(tex, tint, tile);
    return plain;
}

// Non-numeric items are dropped, not replaced by zero, so [4, null, 7] gives two values and the 7
// moves up a place. A missing key or a non-array gives an empty list, so callers test the size
// before indexing.
std::vector<double> numbers(const Json& v) {
    std::vector<double> out;
    if (v.is_array())
        for (const Json& x : v)
            if (x.is_number()) out.push_back(x.get<double>());
    return out;
}

// The map's bounds as min x, min z, max x, max z.
std::array<double, 4> bounds_of(WorldDresser& d) {
    // These values stand when the map has no usable bounds. With four or more items the first four
    // replace them all, and they must be numbers.
    std::array<double, 4> b = {-100, -100, 100, 100};
    const Json& j = d.main->world_data().get("bounds");
    if (j.is_array() && j.size() >= 4)
        for (int i = 0; i < 4; ++i) b[i] = j[i].get<double>();
    return b;
}

// A group placed in the world, its meshes faded out at `far` (0: kept).
Node3D* group(WorldDresser& d, const char* name, const Vec3& at, double yaw = 0.0) {
    // Returns the node that now hangs on the stage, so callers add parts in coordinates local to
    // `at`, with yaw in radians. No fade range is set here; the snowmen and umbrellas call
    // _fade_node themselves once their parts are in.
    auto* g = d.stage()->add_with<Node3D>([&](Node3D* g) {
        g->set_position(at);
        g->set_rotation({0, float(yaw), 0});
    }, name);
    return g;
}

void put_batch(WorldDresser& d, const char* name, Ref<Mesh> mesh, Ref<Material> mat, const std::vector<Transform3D>& xf, double far,
               bool shadows = true) {
    // A theme that found no room for its props adds no node at all.
    if (xf.empty()) return;
    auto b = WorldProps::batch(std::move(mesh), std::move(mat), xf, far);
    // Name and shadow setting must be in place before the add below, because the move there gives
    // the batch away.
    b->set_name(name);
    if (!shadows) b->cast_shadow = GeometryInstance3D::SHADOW_CASTING_SETTING_OFF;
    d.stage()->add(std::move(b));
}

// Position and rotation are local to the parent. Callers that put text on the -z side of a board
// pass a half turn about y so that it reads from outside.
Label3D* label(Node3D* parent, const std::string& text, const Color& c, int size, const Vec3& at, const Vec3& rot = Vec3(0.0f)) {
    auto l = K::sign_label(text, c, size);
    l->set_position(at);
    l->set_rotation(rot);
    return parent->add(std::move(l));
}

// Its own unshaded, blended, double-sided colour: the ribbons and rays of the sky.
Ref<StandardMaterial3D> veil(const Color& c) {
    // A new material is made on every call, so a caller may alter its own; _snow hangs a texture
    // on the result without touching the light rays.
    auto m = std::make_shared<StandardMaterial3D>(c);
    m->shading_mode = StandardMaterial3D::SHADING_MODE_UNSHADED;
    m->transparency = StandardMaterial3D::TRANSPARENCY_ALPHA;
    m->cull_mode = StandardMaterial3D::CULL_DISABLED;
    m->cast_shadows = false;
    return m;
}

// The aurora's coverage over a ribbon: a wavering curtain, densest along a line that meanders
// down the ribbon, fading out across it and toward both ends, streaked with faint rays. The
// ribbon's own colour and alpha tint it; a flat quad would show as a hard-edged slab.
Ref<ImageTexture> aurora_curtain() {
    // Smoothstep: 0 stays 0, 0.5 stays 0.5 and 1 stays 1, with a flat slope at both ends so that
    // fades start and stop without a visible crease. The clamp lets callers pass ratios well above
    // 1.
    auto smooth01 = [](float x) {
        x = std::clamp(x, 0.0f, 1.0f);
        return x * x * (3.0f - 2.0f * x);
    };
    const int W = 256, H = 64;
    auto img = Image::create(W, H);
    for (int x = 0; x < W; ++x) {
        // Sampled at pixel centres, so u runs from about 0.002 to 0.998 and both ends of the
        // ribbon are treated alike.
        const float u = (x + 0.5f) / W;
        // Full strength is reached 22% in from either end, here columns 56 to 199; outside them
        // the alpha falls smoothly toward zero.
        const float ends = smooth01(u / 0.22f) * smooth01((1.0f - u) / 0.22f);
        // The streaks stay between 0.6 and 1.0, so they thin the curtain but never cut through it.
        const float rays = 0.8f + 0.12f * std::sin(u * 331.0f) * std::sin(u * 97.0f + 1.3f) + 0.08f * std::sin(u * 173.0f + 0.7f);
        // The dense line wanders around 0.55 by at most 0.14, which keeps it between 0.41 and 0.69
        // and clear of the faded rims.
        const float line = 0.55f + 0.1f * std::sin(u * 2 * PI_F * 1.5f + 0.4f) + 0.04f * std::sin(u * 2 * PI_F * 4.0f);
        for (int y = 0; y < H; ++y) {
            const float v = (y + 0.5f) / H;
            // A sharper lower rim and a long soft fade above it, as curtains hang.
            const float t = v - line;
            // At 0.1 from the line the lower side has dropped to about 0.61, while the upper side
            // still holds about 0.92.
            const float across = t > 0 ? std::exp(-t * t / 0.02f) : std::exp(-t * t / 0.12f);
            // The exponentials never quite reach zero, so this second fade over the outer 15%
            // takes the first and last rows down to almost nothing. Without it the long edges of
            // the quad would show.
            const float edge = smooth01(v / 0.15f) * smooth01((1.0f - v) / 0.15f);
            // Colour stays white and only alpha varies, leaving the tint to the material. Doubling
            // before the clamp saturates the core: even the weakest streak, 0.6, becomes 1.2 and
            // is cut to 1, so streaks show only in the softer parts.
            img->set_pixel(x, y, Color(1, 1, 1, std::clamp(ends * edge * across * rays * 2.0f, 0.0f, 1.0f)));
        }
    }
    // The smaller levels are built from the finished pixels, so this has to follow the loops and
    // precede the texture's creation.
    img->generate_mipmaps();
    return ImageTexture::create_from_image(img);
}

// Roads and lots: rect, whether it runs along x, its length and breadth.
struct Strip {
    PlanarRect r;
    bool along_x;
    double length, breadth;
};
// Strips come back in the order of the map's areas. Callers that draw random numbers while walking
// them depend on that order for a repeatable layout.
std::vector<Strip> strips(WorldDresser& d, std::initializer_list<const char*> kinds) {
    std::vector<Strip> out;
    for (const MapEntry& a : d.main->world_data().areas) {
        std::string k = MapData::text(*a, "kind", "");
        if (std::find_if(kinds.begin(), kinds.end(), [&](const char* x) { return k == x; }) == kinds.end()) continue;
        PlanarRect r = MapData::rect_of(*a);
        // A square counts as running along x.
        bool ax = r.w >= r.d;
        out.push_back({r, ax, std::max(r.w, r.d), std::min(r.w, r.d)});
    }
    return out;
}

// A point along a strip: distance from its near end, offset from its centre line.
Vec2 along(const Strip& s, double dist, double across) {
    // The near end is the low-coordinate side, and the y of the result holds world z. For a rect
    // at x 10, z 0, 40 wide and 8 deep, a distance of 5 and an offset of -3 give (15, 1).
    if (s.along_x) return Vec2(float(s.r.x + dist), float(s.r.center_z() + across));
    return Vec2(float(s.r.center_x() + across), float(s.r.z + dist));
}

}  // namespace

// ============================================================ rooftop extras

void WorldProps::building_extra(WorldDresser& d, Node3D*, const MapEntry& entry, const std::string& theme) {
    // Adds the roof and front details of one building, straight onto the stage in world
    // coordinates. The front is the face at the rect's far z end. Themes without a branch here,
    // such as office, add nothing, and so do entries without a rect.
    const Json& b = *entry;
    if (!MapData::has(b, "rect")) return;
    PlanarRect r = MapData::rect_of(b);
    const float base = float(MapData::num(b, "y", 0.0));
    // A building with neither y nor h is taken to stand on the ground and be 3 high, so its roof
    // parts sit at 3.
    const float top = base + float(MapData::num(b, "h", 3.0));
    const Vec3 c(float(r.center_x()), top, float(r.center_z()));
    const float w = float(r.w), dp = float(r.d);
    auto& g = d.rng;
    if (theme == "snow") {
        K::part(d.stage(), K::box({w + 0.3f, 0.35f, dp + 0.3f}), snow_mat(), c + Vec3(0, 0.17f, 0))->set_name("RoofSnow");
        std::vector<Transform3D> icicles;
        // Walks the front eave with a random step, taking the height draw before the step draw. A
        // 10 wide building gets between 12 and 27 icicles, and the margins keep them off the
        // corners.
        for (double x = r.x + 0.4; x < r.end_x() - 0.3; x += g.randf_range(0.35, 0.8)) {
            float sy = float(g.randf_range(0.5, 1.4));
            // Only y is stretched, about the icicle's middle, so a long one grows both ways; its
            // extra top end goes up into the roof and snow.
            icicles.push_back(_xf({float(x), top - 0.35f, float(r.end_z() + 0.12)}, 0.0, {1, sy, 1}));
        }
        put_batch(d, "Icicles", K::cyl(0.06, 0, 0.6, 5), ice_mat(), icicles, 90, false);
    } else if (theme == "heat") {
        // One unit per 120 of roof area, rounded down and held to 1 to 5: a 20 by 15 roof gives
        // 2.5, so 2.
        int n = int(std::clamp(r.w * r.d / 120.0, 1.0, 5.0));
        auto unit = K::std(hex("d8dbe6"), 0.4, 0.6), fan = K::std(hex("2a2836"), 0.5);
        for (int i = 0; i < n; ++i) {
            float x = float(g.randf_range(r.x + 1.5, r.end_x() - 1.5));
            float z = float(g.randf_range(r.z + 1.5, r.end_z() - 1.5));
            // The unit is 0.9 high and rests on the roof with its centre at 0.45. The fan disc at
            // 0.93 straddles its top face, so it shows above the casing.
            K::part(d.stage(), K::box({1.4f, 0.9f, 1.0f}), unit, {x, top + 0.45f, z})->set_name("ACUnit");
            K::part(d.stage(), K::cyl(0.38, 0.38, 0.05, 16), fan, {x, top + 0.93f, z});
        }
        // Five equal bands share the whole front. On a width of 20 each is 4 wide, centred at 2,
        // 6, 10, 14 and 18 from the low x side. They sit slightly proud of the wall so the two
        // faces don't flicker.
        if (r.w > 10) {
            static const char* BANDS[5] = {"ff4d6d", "ffb703", "5fe08a", "4cc9f0", "9b5de5"};
            for (int k = 0; k < 5; ++k)
                K::part(d.stage(), K::box({w / 5, 1.2f, 0.05f}), K::std(hex(BANDS[k]), 0.6, 0, 0.3),
                        {float(r.x + (k + 0.5) * r.w / 5), base + 1.6f, float(r.end_z() + 0.04)})
                    ->set_name("AwningBand");
        }
    } else if (theme == "desert") {
        K::part(d.stage(), K::box({w + 0.4f, 0.4f, dp + 0.4f}), K::std(hex("b8734a"), 0.9), c + Vec3(0, 0.2f, 0))->set_name("RoofSlab");
        // About one beam per 2.5 of width, at least two, each centred in its equal share: a width
        // of 10 gives four, at 1.25, 3.75, 6.25 and 8.75.
        int beams = std::max(2, int(r.w / 2.5));
        auto wood = painted_or("bark", hex("c9a070"), 1.0, K::std(hex("7a5a3a")));
        // The quarter turn about x lays the upright cylinder along z, so the beam sticks out of
        // the front wall just under the roof.
        for (int k = 0; k < beams; ++k)
            K::part(d.stage(), K::cyl(0.12, 0.12, 1.2, 6), wood, {float(r.x + (k + 0.5) * r.w / beams), top - 0.8f, float(r.end_z() + 0.5)},
                    {PI_F / 2, 0, 0})
                ->set_name("RoofBeam");
    } else if (theme == "sunrise") {
        K::part(d.stage(), K::box({w + 0.2f, 0.2f, dp + 0.2f}), K::std(hex("ffcf5a"), 0.3, 0.8, 0.3), c + Vec3(0, 0.1f, 0))->set_name("RoofRim");
    } else if (theme == "eclipse") {
        auto glow = K::std(hex("ff2040"), 0.3, 0, 3.0);
        // Each pass lays two strips, one along x and one along z, on opposite sides of the roof
        // centre; two passes close the outline.
        for (float s : {-1.0f, 1.0f}) {
            K::part(d.stage(), K::box({w + 0.15f, 0.08f, 0.35f}), glow, c + Vec3(0, 0.04f, s * dp / 2))->set_name("RoofEdge");
            K::part(d.stage(), K::box({0.35f, 0.08f, dp + 0.15f}), glow, c + Vec3(s * w / 2, 0.04f, 0))->set_name("RoofEdge");
        }
    } else if (theme == "highway") {
        // Roofs of 200 or less leave before the random test, so they take no draw from the
        // generator. Larger ones always take one and pass about six times in ten.
        if (!(r.w * r.d > 200) || !(g.randf() < 0.6)) return;
        Node3D* bb = group(d, "Billboard", c);
        K::part(bb, K::cyl(0.2, 0.2, 4.0, 8), K::std(hex("8d8a9e"), 0.4, 0.7), {0, 2, 0});
        K::part(bb, K::box({9.0f, 3.6f, 0.3f}), K::std(hex("1d1236"), 0.6), {0, 5.6f, 0});
        static const char* PICS[3] = {"signs/tour_solo_crowd", "signs/tour_cancelled", "signs/tour_sold_out"};
        // The picture is drawn by lot first; if that panel can't be made the first picture is
        // tried, and only if that fails too does the board carry text.
        auto art = K::art_panel(PICS[g.randi() % 3], 8.6);
        if (!art) art = K::art_panel("signs/tour_solo_crowd", 8.6);
        if (art) {
            // The board is 0.3 thick, so its -z face lies at -0.15 and the panel floats 0.02 in
            // front of it. The half turn makes the picture face away from the board.
            art->set_position({0, 5.6f, -0.17f});
            art->set_rotation({0, PI_F, 0});
            bb->add(std::move(art));
        } else {
            static const char* TEXTS[4] = {"SOLO CROWD", "LUMARO x Q.Z.5", "TOUR 2020: SOLD OUT", "NEXT SHOW: CANCELLED"};
            // This path takes one more draw than the picture path, so later random placement
            // depends on which one ran.
            label(bb, TEXTS[g.randi() % 4], hex("ffe14d"), 64, {0, 5.6f, -0.2f}, {0, PI_F, 0});
        }
    }
}

// ============================================================ the pass's theme step

void WorldProps::dress(WorldDresser& d, const std::string& theme) {
    _neons(d);
    if (theme == "snow") _snow(d);
    else if (theme == "highway") _highway(d);
    else if (theme == "heat") _heat(d);
    else if (theme == "desert") _desert(d);
    else if (theme == "sunrise") _sunrise(d);
    else if (theme == "eclipse") _eclipse(d);
    else if (theme == "office") _office(d);
}

void WorldProps::_neons(WorldDresser& d) {
    const Json& list = d.main->world_data().get("neons");
    if (!list.is_array()) return;
    for (const Json& e : list) {
        // An entry is text, x, y, z, yaw in degrees, then colour. Short entries and those without
        // text are skipped; the four middle items must be numbers.
        if (!e.is_array() || e.size() < 6 || !e[0].is_string()) continue;
        Color col = WorldDresser::_col(e[5]);
        Vec3 at(float(e[1].get<double>()), float(e[2].get<double>()), float(e[3].get<double>()));
        float yaw = deg_to_rad(float(e[4].get<double>()));
        auto l = K::sign_label(e[0].get<std::string>(), col, 260);
        l->set_name("Neon");
        // Doubles the colour but not the alpha, so a channel of 0.8 becomes 1.6, brighter than
        // plain white allows. The light below keeps the undoubled colour.
        l->modulate = Color(col.r * 2, col.g * 2, col.b * 2, col.a);
        l->set_position(at);
        l->set_rotation({0, yaw, 0});
        d.stage()->add(std::move(l));
        d.stage()->add_with<OmniLight3D>([&](OmniLight3D* light) {
            light->set_name("NeonLight");
            light->light_color = col;
            light->light_energy = 2.0f;
            light->omni_range = 14.0f;
            // Sets the light 2 units out along the direction the sign faces, so it falls on the
            // sign's front and surroundings. A yaw of 90 degrees moves it by +2 in x.
            light->set_position(at + Vec3(std::sin(yaw), 0, std::cos(yaw)) * 2.0f);
        });
    }
}

// ============================================================ snow

void WorldProps::_snow(WorldDresser& d) {
    auto& g = d.rng;
    static const char* SCARVES[3] = {"e63946", "3a86ff", "ffd84a"};
    // The range is evaluated once, so _spots finishes all its own draws before the first scarf is
    // picked. Moving that call would change the layout.
    for (const Vec3& p : _spots(d, 14, 1.5, false)) {
        Color scarf = hex(SCARVES[g.randi() % 3]);
        double yaw = g.randf_range(0, TAU);
        Node3D* s = group(d, "Snowman", p, yaw);
        // Balls of 0.6, 0.45 and 0.3 sit at heights 0.55, 1.27 and 1.87. The squared term closes
        // the spacing as they shrink, so neighbours always overlap.
        for (int k = 0; k < 3; ++k)
            K::part(s, K::sphere(0.6 - 0.15 * k, 14), snow_mat(), {0, 0.55f + 0.78f * k - 0.06f * k * k, 0});
        K::part(s, K::cyl(0, 0.06, 0.35, 6), K::std(hex("ff8c42"), 0.5), {0, 1.95f, -0.3f}, {PI_F / 2, 0, 0});
        K::part(s, K::box({0.7f, 0.12f, 0.12f}), K::std(scarf, 0.8), {0, 1.62f, 0});
        WorldDresser::_fade_node(s, 110);
    }
    std::vector<Transform3D> drifts;
    for (const Strip& s : strips(d, {"road", "lot"}))
        for (double t = 0; t < s.length; t += g.randf_range(3, 6))
            for (double side : {-1.0, 1.0}) {
                // Keeps 0.3 inside the edge: on a strip 8 across, drifts lie 3.7 either side of
                // the centre line.
                Vec2 p = along(s, t, side * (s.breadth / 2 - 0.3));
                // A blocked point is left before its four draws, so the sequence depends on which
                // points are free.
                if (!d._free(p, 0.3)) continue;
                double yaw = g.randf_range(0, TAU);
                float sx = float(g.randf_range(1.2, 2.6)), sy = float(g.randf_range(0.3, 0.6)), sz = float(g.randf_range(0.8, 1.4));
                // Centred at ground height, so only the upper half of each flattened sphere shows
                // as a mound.
                drifts.push_back(_xf({p.x, 0, p.y}, yaw, {sx, sy, sz}));
            }
    put_batch(d, "Drifts", K::sphere(1, 10), snow_mat(), drifts, 140, false);
    for (const Vec3& p : _spots(d, 4, 4.0, false)) {
        // The two digits make a count from 1.0 to 9.9 million. They are drawn before the yaw and
        // before any part is built.
        int a = int(g.randi_range(1, 9)), b = int(g.randi_range(0, 9));
        double yaw = g.randf_range(0, TAU);
        Node3D* bb = group(d, "PhoneBillboard", p, yaw);
        K::part(bb, K::cyl(0.2, 0.2, 5.0, 8), K::std(hex("d8dbe6"), 0.3, 0.8), {0, 2.5f, 0});
        K::part(bb, K::box({3.6f, 6.2f, 0.35f}), K::std(hex("15131a"), 0.3, 0.3), {0, 7.8f, 0});
        // Without the art a glowing blank screen takes its place. Neither path draws a random
        // number, so the rest of the pass stays the same.
        if (auto screen = K::art_panel("signs/tallymarks_phone", 3.15, 0.8)) {
            screen->set_position({0, 7.8f, -0.2f});
            screen->set_rotation({0, PI_F, 0});
            bb->add(std::move(screen));
        } else {
            K::part(bb, K::box({3.2f, 5.6f, 0.05f}), K::std(hex("4cc9f0"), 0.3, 0, 1.4), {0, 7.8f, -0.2f});
        }
        char views[32];
        // The longest text is 14 bytes in UTF-8, the arrow taking three, so the buffer has ample
        // room.
        std::snprintf(views, sizeof views, "\u25b6 %d.%dM views", a, b);
        label(bb, views, hex("ffffff"), 60, {0, 5.3f, -0.26f}, {0, PI_F, 0});
    }
    const Color AURORA[3] = {Color(0.3f, 1.0f, 0.6f, 0.18f), Color(0.5f, 0.4f, 1.0f, 0.16f), Color(0.2f, 0.9f, 1.0f, 0.15f)};
    // One texture serves all five ribbons, while each has its own material because the colours
    // differ; with three colours the fourth ribbon repeats the first.
    const Ref<ImageTexture> soft = aurora_curtain();
    for (int k = 0; k < 5; ++k) {
        float x = float(g.randf_range(-120, 120));
        float ry = float(g.randf_range(-0.6, 0.6));
        Ref<StandardMaterial3D> m = veil(AURORA[k % 3]);
        m->albedo_texture = soft;
        // Ribbons climb from 120 to 176 and step from z -160 to 80, so they hang at different
        // depths; only x and the turn about y are random.
        auto* ribbon = K::part(d.stage(), std::make_shared<QuadMesh>(Vec2(320, 38)), m, {x, 120.0f + 14 * k, -160.0f + 60 * k},
                               {-0.5f, ry, 0.15f});
        ribbon->set_name("Aurora");
        ribbon->cast_shadow = GeometryInstance3D::SHADOW_CASTING_SETTING_OFF;
    }
}

// ============================================================ highway

void WorldProps::_highway(WorldDresser& d) {
    auto& g = d.rng;
    std::vector<Transform3D> dashes, barriers;
    std::vector<Strip> roads = strips(d, {"road"});
    for (const Strip& s : roads) {
        // One lane per 4 of breadth, at least one. A 12 wide road has three lanes and dividers at
        // -2 and +2 from its centre; a road under 8 wide has one lane and no dashes.
        int lanes = std::max(1, int(s.breadth / 4));
        // Dashes are modelled along x, so roads along z need a quarter turn.
        double turn = s.along_x ? 0.0 : PI_F / 2;
        for (int n = 1; n < lanes; ++n)
            for (double t = 1; t < s.length - 1; t += 6) {
                Vec2 p = along(s, t, -s.breadth / 2 + n * s.breadth / lanes);
                dashes.push_back(_xf({p.x, 0.03f, p.y}, turn));
            }
    }
    put_batch(d, "LaneDashes", K::box({2.4f, 0.02f, 0.18f}), K::std(hex("f4f1ea"), 0.6, 0, 0.3), dashes, 160, false);
    for (const Strip& s : roads) {
        double turn = s.along_x ? 0.0 : PI_F / 2;
        // Blocks 3.0 long every 3.2 leave 0.2 gaps. They stand 0.4 outside the road edge, and
        // wherever _free refuses the point the row is left open.
        for (double side : {-1.0, 1.0})
            for (double t = 2; t < s.length - 2; t += 3.2) {
                Vec2 p = along(s, t, side * (s.breadth / 2 + 0.4));
                if (d._free(p, 0.2)) barriers.push_back(_xf({p.x, 0.45f, p.y}, turn));
            }
    }
    put_batch(d, "Barriers", K::box({3.0f, 0.9f, 0.5f}), painted_or("castle_stone", hex("e6e2ee"), 2.0, K::std(hex("c8c4d0"))), barriers, 180);
    std::vector<Transform3D> cones;
    // The lift is half the cone's 0.7 height, so it stands on the ground instead of being sunk to
    // its middle.
    for (const Vec3& p : _spots(d, 60, 0.6, true)) cones.push_back(_xf(p + Vec3(0, 0.35f, 0)));
    put_batch(d, "Cones", K::cyl(0.04, 0.24, 0.7, 10), K::std(hex("ff6a1a"), 0.5, 0, 0.2), cones, 90);
    static const char* SIGNS[4] = {"I-20 WEST\nATLANTA", "NEXT SHOW\n12 MI", "EXIT 2020\nTOUR STOP", "HOME\nTOO FAR"};
    for (const Vec3& p : _spots(d, 6, 3.0, true)) {
        const char* text = SIGNS[g.randi() % 4];
        double yaw = g.randf_range(0, TAU);
        Node3D* s = group(d, "RoadSign", p, yaw);
        K::part(s, K::cyl(0.15, 0.15, 5.5, 8), K::std(hex("8d8a9e"), 0.4, 0.8), {0, 2.75f, 0});
        K::part(s, K::box({4.6f, 1.8f, 0.12f}), K::std(hex("1f7a4c"), 0.4), {0, 5.4f, 0});
        label(s, text, hex("ffffff"), 56, {0, 5.4f, -0.08f}, {0, PI_F, 0});
    }
}

// ============================================================ heat

void WorldProps::_heat(WorldDresser& d) {
    auto& g = d.rng;
    // Kept in a list because the spots are used twice: for the hydrant batch and again for the
    // sprays, which must sit on the same hydrants.
    std::vector<Vec3> hydrants = _spots(d, 24, 0.8, true);
    std::vector<Transform3D> hx;
    for (const Vec3& p : hydrants) hx.push_back(_xf(p + Vec3(0, 0.4f, 0)));
    put_batch(d, "Hydrants", K::capsule(0.22, 0.8), K::std(hex("e63946"), 0.4, 0.3), hx, 90);
    auto drop = std::make_shared<StandardMaterial3D>(Color(0.7f, 0.9f, 1.0f, 0.6f));
    drop->shading_mode = StandardMaterial3D::SHADING_MODE_UNSHADED;
    drop->transparency = StandardMaterial3D::TRANSPARENCY_ALPHA;
    // Turns every droplet quad toward the camera, so the flat squares are never seen edge on.
    drop->billboard_mode = StandardMaterial3D::BILLBOARD_PARTICLES;
    drop->cast_shadows = false;
    auto quad = std::make_shared<QuadMesh>(Vec2(0.08f, 0.08f));
    quad->material = drop;
    // Only the first six hydrants spray, or fewer if fewer spots were found; all sprays share one
    // quad and one material.
    for (size_t i = 0; i < hydrants.size() && i < 6; ++i) {
        d.stage()->add_with<CPUParticles3D>([&](CPUParticles3D* spray) {
            spray->set_name("HydrantSpray");
            spray->set_position(hydrants[i] + Vec3(0, 0.9f, 0));
            spray->amount = 120;
            spray->lifetime = 1.0f;
            spray->mesh = quad;
            spray->material_override = drop;
            spray->direction = Vec3(0, 1, 0);
            spray->spread = 25.0f;
            spray->initial_velocity_min = 5.0f;
            spray->initial_velocity_max = 7.0f;
            spray->gravity = Vec3(0, -9.8f, 0);
            spray->visibility_range_end = 70.0f;
            // Relative to the emitter, and must contain the whole spray or it may be culled while
            // still in view. The fastest drop rises 49 / 19.6 = 2.5, under the box's top at 3, and
            // drifts about 3 sideways within the 1 second life, inside the 4 allowed.
            spray->visibility_aabb = AABB(Vec3(-4, -1, -4), Vec3(8, 4, 8));
        });
    }
    static const char* CANOPIES[6] = {"ff4d6d", "ffb703", "5fe08a", "4cc9f0", "9b5de5", "ff6fae"};
    for (const Vec3& p : _spots(d, 18, 1.8, false)) {
        Color c = hex(CANOPIES[g.randi() % 6]);
        Node3D* u = group(d, "BeachUmbrella", p);
        K::part(u, K::cyl(0.04, 0.04, 2.4, 6), K::std(hex("d8dbe6"), 0.3, 0.8), {0, 1.2f, 0});
        K::part(u, K::cyl(0.05, 1.3, 0.5, 10), K::std(c, 0.7), {0, 2.5f, 0});
        WorldDresser::_fade_node(u, 100);
    }
    for (const Vec3& p : _spots(d, 2, 4.0, true)) {
        double yaw = g.randf_range(0, TAU);
        Node3D* t = group(d, "IceCreamTruck", p, yaw);
        K::part(t, K::box({2.4f, 2.6f, 5.2f}), K::std(hex("f4f1ea"), 0.4, 0.2), {0, 1.6f, 0});
        // Slightly larger than the body in x and z, so the stripe stands clear of its sides
        // instead of sharing their planes.
        K::part(t, K::box({2.45f, 0.5f, 5.25f}), K::std(hex("ff6fae"), 0.4), {0, 0.6f, 0});
        K::part(t, K::cyl(0.4, 0.15, 1.1, 12), K::std(hex("ffd84a"), 0.6), {0, 3.4f, 1.0f});
        K::part(t, K::sphere(0.45, 12), K::std(hex("ff9ad5"), 0.8), {0, 4.1f, 1.0f});
        auto tyre = K::std(hex("121216"), 0.9);
        for (float x : {-1.2f, 1.2f})
            for (float z : {-1.6f, 1.6f}) K::part(t, K::cyl(0.42, 0.42, 0.3, 12), tyre, {x, 0.42f, z}, {0, 0, PI_F / 2});
        label(t, "ICE COLD", hex("3a86ff"), 90, {1.25f, 1.9f, 0}, {0, PI_F / 2, 0});
    }
    // A batch has a single material, so the alternating colours need two lists; both use the same
    // pennant mesh.
    std::vector<Transform3D> even, odd;
    for (const Strip& s : strips(d, {"road"})) {
        double turn = s.along_x ? 0.0 : PI_F / 2;
        // A line of bunting crosses the road every 24, at least 6 from either end, so roads of 12
        // or shorter have none.
        for (double t = 6; t < s.length - 6; t += 24)
            for (int f = 0; f < 12; ++f) {
                double u = (f + 0.5) / 12;
                Vec2 p = along(s, t, -s.breadth / 2 + u * s.breadth);
                (f % 2 == 0 ? even : odd).push_back(_xf({p.x, float(7.0 - 1.2 * std::sin(M_PI * u)), p.y}, turn));
            }
    }
    auto pennant = K::cyl(0, 0.35, 0.6, 3);
    put_batch(d, "Bunting", pennant, K::std(hex("ffb703"), 0.7, 0, 0.2), even, 120);
    put_batch(d, "Bunting", pennant, K::std(hex("ff4d6d"), 0.7, 0, 0.2), odd, 120);
}

// ============================================================ desert

void WorldProps::_desert(WorldDresser& d) {
    auto& g = d.rng;
    std::vector<Transform3D> rocks, bones;
    for (const Vec3& p : _spots(d, 70, 1.2, false)) {
        double yaw = g.randf_range(0, TAU);
        float sx = float(g.randf_range(0.8, 2.6)), sy = float(g.randf_range(0.5, 1.6)), sz = float(g.randf_range(0.8, 2.2));
        // Left at ground height, so each rock is half buried whatever its vertical stretch.
        rocks.push_back(_xf(p, yaw, {sx, sy, sz}));
    }
    put_batch(d, "Rocks", K::sphere(1, 7), painted_or("cliff_rock", hex("e0956a"), 3.0, K::std(hex("b8734a"))), rocks, 160);
    for (const Vec3& p : _spots(d, 20, 1.0, false)) bones.push_back(_xf(p + Vec3(0, 0.1f, 0), g.randf_range(0, TAU)));
    put_batch(d, "Bones", K::box({1.6f, 0.12f, 0.12f}), K::std(hex("f4ead8"), 0.8), bones, 70);
    std::vector<double> at = numbers(d.main->world_data().get("hourglass_monument"));
    // The monument is optional and its entry is x then z. This return ends the whole step, so
    // anything every desert map needs must go above it.
    if (at.size() < 2) return;
    Node3D* m = group(d, "HourglassMonument", {float(at[0]), 0, float(at[1])});
    auto wood = K::std(hex("7a4a2a"), 0.7);
    auto glass = K::std(Color(0.85f, 0.95f, 1.0f, 0.25f), 0.05, 0.2);
    glass->transparency = StandardMaterial3D::TRANSPARENCY_ALPHA;
    K::part(m, K::cyl(9, 9, 1.4, 24), wood, {0, 0.7f, 0});
    K::part(m, K::cyl(9, 9, 1.4, 24), wood, {0, 40.7f, 0});
    // The lower bulb fills 1.4 to 20.4 and the upper 21.0 to 40.0, their narrow ends meeting near
    // 20.7. The wooden plates end at 1.4 and start at 40.0, so the glass touches both.
    K::part(m, K::cyl(1.0, 8, 19, 24), glass, {0, 10.9f, 0});
    K::part(m, K::cyl(8, 1.0, 19, 24), glass, {0, 30.5f, 0});
    K::part(m, K::cyl(0, 7, 6, 24), quicksand_mat(), {0, 4.4f, 0});
    K::part(m, K::cyl(4.0, 0.6, 5, 24), quicksand_mat(), {0, 23.6f, 0});
    K::part(m, K::cyl(0.15, 0.15, 19, 6), K::std(hex("ffcf7a"), 0.6, 0, 1.2), {0, 11, 0});
    for (int k = 0; k < 4; ++k) {
        // The 45 degree offset puts the posts at the corners, about 5.8 out on each axis. Their
        // ends at 0.7 and 40.7 are sunk halfway into the plates, so no gap shows.
        double a = TAU * k / 4 + M_PI / 4;
        K::part(m, K::cyl(0.5, 0.5, 40, 10), wood, {float(8.2 * std::cos(a)), 20.7f, float(8.2 * std::sin(a))});
    }
}

// ============================================================ sunrise

void WorldProps::_sunrise(WorldDresser& d) {
    auto& g = d.rng;
    std::vector<Transform3D> puffs;
    for (const MapEntry& e : d.main->world_data().blocks) {
        const Json& b = *e;
        std::string kind = MapData::text(b, "kind", "");
        // Clouds belong under solid raised surfaces only. Blocks without y count as 0 and fall to
        // the height test below.
        if ((kind != "platform" && kind != "building") || BlockKeys::ghost(b) || !MapData::has(b, "rect")) continue;
        double y = MapData::num(b, "y", 0.0);
        if (y < 3) continue;
        PlanarRect r = MapData::rect_of(b);
        // One puff per 18 of area, between 2 and 8: a 10 by 9 platform gets 5, a 20 by 20 one
        // would get 22 and is held to 8.
        int n = std::clamp(int(r.w * r.d / 18), 2, 8);
        for (int i = 0; i < n; ++i) {
            float x = float(g.randf_range(r.x, r.end_x()));
            // Puff centres lie 0.4 to 1.6 below the block's y, so the clouds seem to carry it from
            // beneath.
            float py = float(y - g.randf_range(0.4, 1.6));
            float z = float(g.randf_range(r.z, r.end_z()));
            double yaw = g.randf_range(0, TAU);
            float sx = float(g.randf_range(1.6, 3.4)), sy = float(g.randf_range(0.8, 1.4)), sz = float(g.randf_range(1.6, 3.4));
            puffs.push_back(_xf({x, py, z}, yaw, {sx, sy, sz}));
        }
    }
    put_batch(d, "CloudPuffs", K::sphere(1, 10), K::std(hex("fff3e6"), 0.95, 0, 0.2), puffs, 220, false);
    // The nine rays take no random draws. Moving from x -120 to 120 while tilting from -0.5 to
    // 0.46 radians spreads them into a fan.
    for (int k = 0; k < 9; ++k) {
        auto* ray = K::part(d.stage(), std::make_shared<QuadMesh>(Vec2(14, 420)), veil(Color(1.0f, 0.85f, 0.45f, 0.07f)),
                            {-120.0f + 30 * k, 120, -260}, {0, 0, -0.5f + 0.12f * k});
        ray->set_name("LightRay");
        ray->cast_shadow = GeometryInstance3D::SHADOW_CASTING_SETTING_OFF;
    }
}

// ============================================================ eclipse

void WorldProps::_eclipse(WorldDresser& d) {
    auto& g = d.rng;
    std::vector<Transform3D> crystals, rubble;
    for (const Vec3& p : _spots(d, 50, 1.0, false)) {
        double yaw = g.randf_range(0, TAU);
        float sy = float(g.randf_range(0.8, 2.4));
        // The stretch runs from the crystal's middle at 0.6, so its foot is always under the
        // ground: at 0.8 it reaches -0.04, at 2.4 it reaches -1.32.
        crystals.push_back(_xf(p + Vec3(0, 0.6f, 0), yaw, {0.5f, sy, 0.5f}));
    }
    put_batch(d, "Crystals", K::cyl(0, 0.5, 1.6, 5), K::std(hex("ff2040"), 0.2, 0.3, 2.5), crystals, 140);
    auto b = bounds_of(d);
    for (int i = 0; i < 90; ++i) {
        // Bounds are ordered min x, min z, max x, max z, hence the pairs 0 with 2 and 1 with 3.
        // The rubble floats 20 to 70 up, so no free-ground test is made.
        float x = float(g.randf_range(b[0], b[2])), y = float(g.randf_range(20, 70)), z = float(g.randf_range(b[1], b[3]));
        double yaw = g.randf_range(0, TAU);
        float s = float(g.randf_range(0.6, 3.0));
        rubble.push_back(_xf({x, y, z}, yaw, Vec3(s)));
    }
    put_batch(d, "Rubble", K::box({1, 1, 1}), K::std(hex("1a0e16"), 0.6, 0.2), rubble, 260);
    WallStyle style;
    style["pattern"] = 1;
    style["wall_color"] = hex("3b1a2a");
    style["roof_color"] = hex("1a0a10");
    style["lit_chance"] = 0.4;
    style["window_lit"] = hex("ff3048");
    style["top_y"] = 1.0;
    style["base_y"] = -1.0;
    auto wall = K::wall(style);
    std::vector<Transform3D> houses;
    for (int i = 0; i < 30; ++i) {
        // Houses spread 1.4 times as far as the map's bounds; with the fallback bounds that is
        // -140 to 140 on both axes.
        float x = float(g.randf_range(1.4 * b[0], 1.4 * b[2]));
        float z = float(g.randf_range(1.4 * b[1], 1.4 * b[3]));
        double yaw = g.randf_range(0, TAU);
        Vec3 s(float(g.randf_range(8, 16)), float(g.randf_range(6, 12)), float(g.randf_range(8, 14)));
        Mat3 basis = Mat3(glm::scale(glm::mat4(1.0f), s)) * basis_from_axis_angle({0, 1, 0}, float(yaw)) *
                     basis_from_axis_angle({1, 0, 0}, PI_F);
        // The half turn about x in the basis hangs the houses upside down at 150, roofs toward the
        // ground.
        houses.push_back(Transform3D(basis, {x, 150, z}));
    }
    // A range of 0 keeps the houses at any distance, unlike the scatters on the ground.
    put_batch(d, "SkyHouses", K::box({1, 1, 1}), wall, houses, 0);
}

// ============================================================ office

void WorldProps::_office(WorldDresser& d) {
    auto& g = d.rng;
    std::vector<Transform3D> cash, papers;
    for (const Vec3& p : _spots(d, 30, 0.8, true)) {
        int n = int(g.randi_range(2, 5));
        // Bundles are 0.3 high and step by 0.3, so they touch: three sit at 0.15, 0.45 and 0.75.
        // Each gets its own twist of up to 0.3 radians, so the pile looks hand stacked.
        for (int k = 0; k < n; ++k) cash.push_back(_xf(p + Vec3(0, 0.15f + 0.3f * k, 0), g.randf_range(0, 0.3)));
    }
    put_batch(d, "Cash", K::box({0.9f, 0.3f, 0.45f}), K::std(hex("3fa05a"), 0.7), cash, 80);
    // Raised just enough that the 0.01 thick sheet clears the floor and doesn't flicker against
    // it.
    for (const Vec3& p : _spots(d, 60, 0.4, true)) papers.push_back(_xf(p + Vec3(0, 0.02f, 0), g.randf_range(0, TAU)));
    put_batch(d, "Papers", K::box({0.55f, 0.01f, 0.72f}), K::std(hex("fff6dc"), 0.8), papers, 60, false);
    // One position as x, y, z, separate from the "neons" list that _neons reads. With fewer than
    // three numbers the sign is left out.
    std::vector<double> neon = numbers(d.main->world_data().get("neon"));
    if (neon.size() >= 3) {
        auto l = K::sign_label("DAD OZUZIZEDU\nEVADUVIRODODU", hex("ff6fae"), 220);
        l->set_name("CompanySign");
        l->modulate = Color(2.0f, 0.6f, 1.2f, 1.0f);
        l->set_position({float(neon[0]), float(neon[1]), float(neon[2])});
        d.stage()->add(std::move(l));
    }
    const Json& records = d.main->world_data().get("gold_records");
    if (records.is_array())
        for (const Json& e : records) {
            std::vector<double> v = numbers(e);
            if (v.size() < 3) continue;
            // A record is x, y, z and an optional yaw in degrees, 0 when absent.
            Node3D* r = group(d, "GoldRecord", {float(v[0]), float(v[1]), float(v[2])}, v.size() >= 4 ? deg_to_rad(float(v[3])) : 0.0);
            K::part(r, K::box({1.4f, 1.8f, 0.08f}), K::std(hex("15131a"), 0.4, 0.5), Vec3(0.0f));
            // The quarter turn stands the disc upright, facing along z. It spans -0.08 to -0.04,
            // so its back just meets the frame's front face.
            K::part(r, K::cyl(0.55, 0.55, 0.04, 24), K::std(hex("ffcf3a"), 0.15, 1.0), {0, 0.15f, -0.06f}, {PI_F / 2, 0, 0});
        }
}
