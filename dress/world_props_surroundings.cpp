// The distant scenery of a dressed world: the outer ground out to four times the world's
// half-size, the horizon band, the cloud dome, and the ring of lit towers or one of the
// themed rings. First user of the pass's generator after its seeding.
#include "dress/world_props.h"

#include "dress/dress_kit.h"
#include "dress/dress_world.h"
#include "dress/world_dresser.h"
#include "engine/io/random_number_generator.h"
#include "engine/render/mesh_instance_3d.h"
#include "engine/render/multi_mesh.h"
#include "engine/render/primitive_mesh.h"
#include "engine/render/shader_material.h"
#include "engine/render/texture.h"

#include <algorithm>
#include <cmath>

using namespace eng;

namespace {

// Builds the scenery around the playable area under the dresser's stage. surroundings() is the
// entry: it works out the world's centre and half-size, lays the outer ground, calls horizon() and
// clouds(), and then either hands over to ring() or sets up towers itself. ring() chooses by name
// and builds from batch(), tree_batch(), _skyline() and _sun_disc(). The dresser's look overrides
// defaults that are mostly found under the ring name or style. Ground, band and dome draw no
// random numbers, so a missing picture does not alter the ring or towers that follow.
constexpr double TAU = 2.0 * M_PI;
// How far under the ground the top of a cloud-sea puff below the world stays.
constexpr float PUFF_CLEARANCE = 0.5f;
Color hex(const char* h) { return Color::html(h); }

// A missing key and a value of the wrong type are treated alike: both give the default, so a badly
// typed look entry does not stop the pass.
double num(const Json& look, const char* key, double def) {
    return look.contains(key) && look[key].is_number() ? look[key].get<double>() : def;
}
std::string text(const Json& look, const char* key, const std::string& def) {
    return look.contains(key) && look[key].is_string() ? look[key].get<std::string>() : def;
}
// Uses find because the tables are const and must not gain entries. The default's type comes from
// the map and is not deduced from the argument.
template <class M>
typename M::mapped_type lookup(const M& m, const std::string& key, typename M::mapped_type def) {
    auto it = m.find(key);
    return it == m.end() ? def : it->second;
}

// The picture of a layer, or null when it is not in the game data.
Ref<ImageTexture> picture(const std::string& folder, const std::string& name) {
    if (name.empty()) return nullptr;
    std::string path = "assets/art/" + folder + "/" + name + ".png";
    if (!ImageTexture::exists(path)) return nullptr;
    auto t = ImageTexture::load(path);
    // Loading can still fail after the file was found. A width of 0 is refused as well, because
    // horizon() divides by the picture's aspect ratio and would get an endless height.
    return t && t->get_width() > 0 ? t : nullptr;
}

// The parent owns the node, and the returned pointer serves for naming and further settings.
// Shadows are off because this scenery lies far outside the play area.
MeshInstance3D* distant(Node3D* parent, Ref<Mesh> mesh, Ref<Material> mat, const Transform3D& xf) {
    auto* mi = parent->add_with<MeshInstance3D>([&](MeshInstance3D* mi) {
        mi->material_override = std::move(mat);
        mi->set_transform(xf);
        mi->cast_shadow = GeometryInstance3D::SHADOW_CASTING_SETTING_OFF;
    }, std::move(mesh));
    return mi;
}

// Distant towers share one unit box and one wall material per tone and window colour: at this
// range a tower's own parapet line cannot be seen, and the shared pair draws as one batch.
struct TowerKit {
    Ref<BoxMesh> unit = DressKit::box({1, 1, 1});
    std::map<std::string, Ref<ShaderMaterial>> mats;
    // All five arguments enter the key because each one changes the material. One left out would
    // hand a tower the look of an earlier one.
    Ref<ShaderMaterial> get(const Color& tone, const Color& lit, double lit_chance, double glow, double base) {
        std::string key = DressKit::_color_key(tone) + DressKit::_color_key(lit) + DressKit::_num_key(lit_chance) +
                          DressKit::_num_key(glow) + DressKit::_num_key(base);
        // Indexing adds a null entry for a new key, which the test below then fills through the
        // reference.
        auto& m = mats[key];
        if (!m) {
            WallStyle s;
            s["pattern"] = 3;
            s["wall_color"] = tone;
            s["roof_color"] = hex("1a1030");
            s["cell_w"] = 3.0;
            s["floor_h"] = 3.6;
            s["base_y"] = base;
            // Far above the tallest tower of 140, since one material serves towers of different
            // heights and cannot hold the top of each.
            s["top_y"] = 10000.0;
            s["lit_chance"] = lit_chance;
            s["window_lit"] = lit;
            s["glow"] = glow;
            m = DressKit::wall(s);
        }
        return m;
    }
};

}  // namespace

// Maps a ring name or style to a picture name. A look's own "horizon" text takes precedence, and a
// key that is not listed leaves the band out unless the look names a picture.
const std::map<std::string, std::string> WorldProps::HORIZON = {
    {"pines", "snow"},       {"highway", "highway"},   {"skyline_day", "block_party"},
    {"dunes", "desert"},     {"clouds", "cloud_sea"},  {"void", "abyss"},
    {"city_night", "city_night"}, {"dusk", "atlanta_dusk"}, {"night", "atlanta_night"},
};
const std::map<std::string, std::string> WorldProps::CLOUDS = {
    {"pines", "frost_break"}, {"highway", "road_dusk"}, {"skyline_day", "summer"},
    {"dunes", "desert"},      {"clouds", "sunrise"},    {"void", "abyss"},
    {"city_night", "storm_night"}, {"dusk", "dusk"},    {"night", "night"},
};
// Fog values for the dome that differ from the general 450 used in clouds().
const std::map<std::string, double> WorldProps::FOG_K = {{"void", 110.0}, {"city_night", 160.0}};

// Small worlds get at least 350, middle ones 3.9 times their half-size, and larger ones are held
// so that radius plus half-size is 930. Half-sizes of 50, 150 and 200 give 350, 585 and 730.
double WorldProps::band_radius(double half) {
    double r = half * 3.9;
    if (r < 350.0) return 350.0;
    return std::min(r, 930.0 - half);
}

void WorldProps::surroundings(WorldDresser& d) {
    const Json& look = d.look;
    // Same order as the world data: min x, min z, max x, max z. Without usable bounds a 400 by 400
    // world is assumed.
    double b[4] = {-200, -200, 200, 200};
    const Json& bounds = d.main->world_data().get("bounds");
    if (bounds.is_array() && bounds.size() >= 4)
        for (int i = 0; i < 4; ++i) b[i] = bounds[i].get<double>();
    const Vec2 c(float((b[0] + b[2]) / 2), float((b[1] + b[3]) / 2));
    // Half of the longer side, so that in an oblong world the distances also clear the far ends.
    const double half = std::max(b[2] - b[0], b[3] - b[1]) / 2;
    const bool has_ring = look.contains("ring") && look["ring"].is_string();
    // A ring named in the look also picks the band, dome and fog defaults. Without one, the style
    // does.
    const std::string key = has_ring ? look["ring"].get<std::string>() : d.style;
    // Lowers the outer ground and the plain towers. It is not passed on to the themed rings, the
    // band or the dome.
    const double sink = num(look, "sink", 0.0);

    // 1. The outer ground, with the sunken areas left open as pits.
    Json outer = look.contains("outer") ? look["outer"] : Json::array({1, "1f6e3c", "2f8a4a"});
    if (outer.is_array() && outer.size() >= 3) {
        auto mat = DressKit::ground(outer[0].is_number() ? outer[0].get<int>() : 1, WorldDresser::_col(outer[1]),
                                    WorldDresser::_col(outer[2]));
        std::vector<PlanarRect> holes;
        for (const MapEntry& a : d.main->world_data().areas)
            if (MapData::text(*a, "kind", "") == "sunken") holes.push_back(MapData::rect_of(*a));
        // The square also runs beneath the world itself, which is why sunken areas must be cut out
        // of it or they would be covered. A half-size of 100 around the origin gives -400 to 400
        // on both axes.
        PlanarRect square{c.x - 4 * half, c.y - 4 * half, 8 * half, 8 * half};
        // The 0.06 keeps the plane just under ground at height 0, where two surfaces at one level
        // would flicker.
        const float y = float(-0.06 + num(look, "outer_y", 0.0) + sink);
        for (const PlanarRect& p : MapData::subtract_all(square, holes)) {
            // Cutting along an edge can leave strips without any area, and those need no mesh.
            if (p.w <= 0 || p.d <= 0) continue;
            auto* g = DressKit::part(d.stage(), std::make_shared<PlaneMesh>(Vec2(float(p.w), float(p.d))), mat,
                                     {float(p.center_x()), y, float(p.center_z())});
            g->set_name("OuterGround");
        }
    }

    // 2. Band and dome.
    horizon(d, key, c, half);
    clouds(d, key, c, half);

    // 3-5. A themed ring, or the lit towers.
    if (has_ring) {
        // A named ring replaces the towers even if ring() does not know the name, in which case
        // nothing is added here.
        ring(d, key, c, half);
        return;
    }
    // Just an explicit false turns the towers off. A missing entry or another type leaves them on.
    if (look.contains("towers") && look["towers"].is_boolean() && !look["towers"].get<bool>()) return;
    static const char* TONES[5] = {"3b2460", "2c1a63", "4a2d7a", "22154a", "5b3fa0"};
    TowerKit kit;
    auto* towers = d.stage()->add<Node3D>("Towers");
    for (int i = 0; i < 70; ++i) {
        // Towers sit about 0.09 radians apart and move by at most 0.03 either way, so neighbours
        // cannot swap places and no large gap opens.
        double angle = TAU * i / 70 + d.rng.randf_range(-0.03, 0.03);
        double dist = half * d.rng.randf_range(3.0, 4.2);
        double w = d.rng.randf_range(22, 46);
        double h = i % 3 == 0 ? d.rng.randf_range(70, 140) : d.rng.randf_range(25, 80);
        double yaw = d.rng.randf_range(0, TAU);
        Color lit = i % 4 == 0 ? hex("ff9ad5") : hex("ffd27a");
        // Half the height lifts the centred unit box onto its foot, and the extra 0.1 sinks the
        // foot slightly. A tower 80 high without sink is centred at 39.9 and starts at -0.1.
        Vec3 at(float(c.x + std::cos(angle) * dist), float(h / 2 - 0.1 + sink), float(c.y + std::sin(angle) * dist));
        // Five tones and two window colours make ten materials for the 70 towers. Width and depth
        // are equal, so scaling after the yaw does not skew the box.
        distant(towers, kit.unit, kit.get(hex(TONES[i % 5]), lit, 0.22, 2.4, 0.0), _xf(at, yaw, Vec3(float(w), float(h), float(w))))
            ->set_name("Tower");
    }
}

void WorldProps::horizon(WorldDresser& d, const std::string& key, Vec2 c, double half) {
    std::string name = text(d.look, "horizon", lookup(HORIZON, key, std::string()));
    Ref<ImageTexture> pic = picture("horizon", name);
    auto shader = Shader::load("scripts/dress/horizon");
    // The band needs both picture and shader. Without either one nothing is added, and the rest of
    // the pass goes on.
    if (!pic || !shader) return;
    const double r = band_radius(half);
    // The picture runs four times round the circle, so one copy covers a quarter of it, and the
    // height follows from its proportions. At radius 350 a quarter is about 550 long, and a
    // picture four times as wide as high makes the band about 137 high.
    const double h = TAU * r / 4 / (double(pic->get_width()) / pic->get_height());
    // By default a tenth of the band lies below zero, which hides its lower edge behind the
    // ground.
    const double y0 = num(d.look, "horizon_y", -0.1 * h), y1 = y0 + h;
    SurfaceArrays a;
    const int SEG = 160;
    auto point = [&](int i, double y) {
        double ang = TAU * i / SEG;
        return Vec3(float(std::cos(ang) * r), float(y), float(std::sin(ang) * r));
    };
    for (int i = 0; i < SEG; ++i) {
        // u keeps growing to 4 and does not restart at 0. The last segment ends at 4 where the
        // first began at 0, so the seam does not squeeze the whole picture backwards into one
        // segment.
        float u0 = 4.0f * i / SEG, u1 = 4.0f * (i + 1) / SEG;
        Vec3 t0 = point(i, y1), t1 = point(i + 1, y1), b0 = point(i, y0), b1 = point(i + 1, y0);
        // Two triangles per segment without shared vertices. The texture coordinates in the next
        // line must keep exactly this order of corners.
        a.vertices.insert(a.vertices.end(), {t0, t1, b1, t0, b1, b0});
        a.uvs.insert(a.uvs.end(), {Vec2(u0, 0), Vec2(u1, 0), Vec2(u1, 1), Vec2(u0, 0), Vec2(u1, 1), Vec2(u0, 1)});
    }
    auto mesh = std::make_shared<ArrayMesh>();
    mesh->add_surface_from_arrays(std::move(a));
    auto mat = std::make_shared<ShaderMaterial>(shader);
    mat->set_shader_parameter("tex", pic);
    mat->set_shader_parameter("tint", WorldDresser::_col(d.look.value("horizon_tint", Json("ffffff"))));
    mat->set_shader_parameter("bright", num(d.look, "horizon_bright", 1.0));
    // The mesh is built around the origin and moved in x and z alone, so the heights above are
    // world heights.
    auto* band = distant(d.stage(), mesh, mat, Transform3D(Mat3(1.0f), {c.x, 0, c.y}));
    band->set_name("Horizon");
    band->extra_cull_margin = float(r);
    band->layers = FAR_LAYER;
}

void WorldProps::clouds(WorldDresser& d, const std::string& key, Vec2 c, double half) {
    std::string name = text(d.look, "clouds", lookup(CLOUDS, key, std::string()));
    Ref<ImageTexture> pic = picture("clouds", name);
    auto shader = Shader::load("scripts/dress/clouds");
    if (!pic || !shader) return;
    // The dome stands 14 farther out than the band, so the band's picture lies in front of it.
    const double r = band_radius(half) + 14.0;
    // The limits are angles above the horizon in degrees, converted here. With radius 364 the
    // defaults of 1.5 and 40 put the lower rim about 9.5 high and the upper one about 234. The
    // dome is open above that.
    const double e0 = num(d.look, "clouds_low", 1.5) * M_PI / 180, e1 = num(d.look, "clouds_high", 40.0) * M_PI / 180;
    const int SEG = 128, RINGS = 14;
    auto point = [&](int i, int j) {
        double ang = TAU * i / SEG, e = e0 + (e1 - e0) * j / RINGS;
        return Vec3(float(std::cos(ang) * std::cos(e) * r), float(std::sin(e) * r), float(std::sin(ang) * std::cos(e) * r));
    };
    // Three copies of the picture go round the dome. v is flipped because j counts upward while
    // the picture's top row is at v = 0.
    auto uv = [&](int i, int j) { return Vec2(3.0f * i / SEG, 1.0f - float(j) / RINGS); };
    SurfaceArrays a;
    for (int i = 0; i < SEG; ++i)
        for (int j = 0; j < RINGS; ++j) {
            a.vertices.insert(a.vertices.end(), {point(i, j), point(i + 1, j), point(i + 1, j + 1), point(i, j), point(i + 1, j + 1), point(i, j + 1)});
            a.uvs.insert(a.uvs.end(), {uv(i, j), uv(i + 1, j), uv(i + 1, j + 1), uv(i, j), uv(i + 1, j + 1), uv(i, j + 1)});
        }
    auto mesh = std::make_shared<ArrayMesh>();
    mesh->add_surface_from_arrays(std::move(a));
    auto mat = std::make_shared<ShaderMaterial>(shader);
    mat->set_shader_parameter("tex", pic);
    mat->set_shader_parameter("bright", num(d.look, "clouds_bright", 1.0));
    mat->set_shader_parameter("drift", num(d.look, "clouds_drift", 0.0015));
    mat->render_priority = -1;
    auto* dome = distant(d.stage(), mesh, mat, Transform3D(Mat3(1.0f), {c.x, 0, c.y}));
    dome->set_name("CloudLayer");
    dome->extra_cull_margin = float(r);
    dome->layers = FAR_LAYER;
    // The look's own value wins, then the table entry for this key, then 450. The value is kept as
    // metadata and the dome joins a group, so that code elsewhere can find it and read it.
    dome->set_meta("fog_k", num(d.look, "clouds_fog", lookup(FOG_K, key, 450.0)));
    dome->add_to_group("cloud_layer");
}

void WorldProps::_skyline(WorldDresser& d, Vec2 c, double radius, const std::vector<Color>& tones, const Color& lit, int count,
                          double base) {
    // tones needs at least one colour, because the index below is taken modulo its size. The kit
    // lives for this call alone, but the towers keep their shared mesh and materials alive.
    TowerKit kit;
    auto* root = d.stage()->add<Node3D>("Skyline");
    for (int i = 0; i < count; ++i) {
        double angle = TAU * i / count + d.rng.randf_range(-0.03, 0.03);
        // The given radius is the nearest distance, and towers reach up to 1.4 times as far.
        double dist = radius * d.rng.randf_range(1.0, 1.4);
        double w = d.rng.randf_range(20, 44);
        double h = i % 3 == 0 ? d.rng.randf_range(70, 140) : d.rng.randf_range(25, 80);
        double yaw = d.rng.randf_range(0, TAU);
        // base is the level of the towers' feet. With base -60 a tower 100 high is centred at
        // -10.1 and shows just its top 40 above zero. The material receives the same base.
        Vec3 at(float(c.x + std::cos(angle) * dist), float(base + h / 2 - 0.1), float(c.y + std::sin(angle) * dist));
        distant(root, kit.unit, kit.get(tones[i % tones.size()], lit, 0.3, 2.2, base), _xf(at, yaw, Vec3(float(w), float(h), float(w))))
            ->set_name("Tower");
    }
}

void WorldProps::_sun_disc(Node3D* parent, const Vec3& pos, double radius, const Color& colour, const Color& corona) {
    // The corona's alpha is the switch, and the default colour has alpha 0. With a corona the disc
    // itself gets no glow, so it stays dark inside a bright ring.
    bool has_corona = corona.a > 0;
    auto* disc = DressKit::part(parent, DressKit::sphere(radius, 32), DressKit::std(colour, 0.5, 0, has_corona ? 0.0 : 4.0), pos);
    disc->set_name("SunDisc");
    disc->cast_shadow = GeometryInstance3D::SHADOW_CASTING_SETTING_OFF;
    if (!has_corona) return;
    // The inner radius is slightly smaller than the disc, which closes the gap between them. For a
    // disc of 45 the ring runs from 44.1 to 56.25.
    auto ring_mesh = std::make_shared<TorusMesh>(float(0.98 * radius), float(1.25 * radius));
    ring_mesh->rings = 48;
    // The quarter turn about x stands the flat ring upright, facing along z.
    auto* halo = DressKit::part(parent, ring_mesh, DressKit::std(corona, 0.3, 0, 6.0), pos, {float(M_PI / 2), 0, 0});
    halo->set_name("Corona");
    halo->cast_shadow = GeometryInstance3D::SHADOW_CASTING_SETTING_OFF;
}

void WorldProps::ring(WorldDresser& d, const std::string& kind, Vec2 c, double half) {
    // A reference, not a copy: draws here move the dresser's own generator on. Adding, removing or
    // reordering a draw changes everything that is placed after it.
    auto& g = d.rng;
    auto around = [&](double angle, double dist, double y) {
        return Vec3(float(c.x + std::cos(angle) * dist), float(y), float(c.y + std::sin(angle) * dist));
    };
    // Gives the node to the stage and returns a pointer, so the node can still be named after
    // ownership has moved.
    auto add = [&](auto n) { return d.stage()->add(std::move(n)); };
    if (kind == "pines") {
        std::vector<Transform3D> hills;
        for (int i = 0; i < 26; ++i) {
            // The centres lie 6 under zero, so hills with a half-height of 18 to 40 show as low
            // domes 12 to 34 high.
            Vec3 at = around(TAU * i / 26, half * g.randf_range(1.7, 2.4), -6);
            double yaw = g.randf_range(0, TAU);
            Vec3 s(float(g.randf_range(60, 110)), float(g.randf_range(18, 40)), float(g.randf_range(60, 110)));
            hills.push_back(_xf(at, yaw, s));
        }
        add(batch(DressKit::sphere(1, 16), snow_mat(), hills))->set_name("SnowHills");
        std::vector<Transform3D> feet;
        std::vector<double> sizes;
        for (int i = 0; i < 160; ++i) {
            double angle = g.randf_range(0, TAU);
            Vec3 at = around(angle, half * g.randf_range(1.25, 1.8), 0);
            double yaw = g.randf_range(0, TAU);
            // Sizes and transforms are added in pairs because tree_batch() matches them by index.
            // The size stays out of the transform, since tree_batch() applies it itself and it
            // would otherwise count twice.
            sizes.push_back(g.randf_range(1.6, 2.8));
            feet.push_back(_xf(at, yaw));
        }
        add(tree_batch("pine", feet, sizes, g));
        // Begins at 2.8 times the half-size, beyond the farthest hill centre at 2.4, so the towers
        // stand behind the hills.
        _skyline(d, c, half * 2.8, {hex("3a4a7a"), hex("2c3a63"), hex("4a5a8a")}, hex("bfefff"), 40);
    } else if (kind == "highway") {
        auto rock = DressKit::std(hex("4a4a6a"), 0.95);
        for (int i = 0; i < 10; ++i) {
            double angle = TAU * i / 10 + 0.2, dist = half * g.randf_range(2.0, 2.6);
            double rb = g.randf_range(70, 120), hh = g.randf_range(50, 90);
            // Each cone has its own radius and height, so these are separate meshes and not a
            // batch. Centred at 20, a mountain 90 high runs from -25 to 65 and its base stays
            // buried.
            distant(d.stage(), DressKit::cyl(0, rb, hh, 7), rock, Transform3D(Mat3(1.0f), around(angle, dist, 20)))->set_name("Mountain");
        }
        _skyline(d, c, half * 2.2, {hex("2c2f4a"), hex("3b3f63"), hex("22254a")}, hex("ffd27a"), 30);
    } else if (kind == "skyline_day") {
        _skyline(d, c, half * 2.6, {hex("ff6fae"), hex("ffb703"), hex("4cc9f0"), hex("9b5de5"), hex("5fe08a")}, hex("fff6c7"), 70);
    } else if (kind == "dunes") {
        std::vector<Transform3D> dunes;
        for (int i = 0; i < 40; ++i) {
            Vec3 at = around(TAU * i / 40 + g.randf_range(-0.05, 0.05), half * g.randf_range(1.3, 2.6), -4);
            double yaw = g.randf_range(0, TAU);
            // Different x and z scales make long dunes, and the sunken centre leaves crests 6 to
            // 24 above zero.
            Vec3 s(float(g.randf_range(40, 90)), float(g.randf_range(10, 28)), float(g.randf_range(25, 50)));
            dunes.push_back(_xf(at, yaw, s));
        }
        add(batch(DressKit::sphere(1, 16), DressKit::std(hex("e0a85a"), 0.95), dunes))->set_name("Dunes");
        // Both results are converted to the base type because the conditional operator needs one
        // common type.
        Ref<Material> cliff = DressKit::t64("cliff_rock") ? Ref<Material>(DressKit::painted("cliff_rock", hex("e08a5a"), 8.0))
                                                         : Ref<Material>(DressKit::std(hex("c2653a")));
        for (int i = 0; i < 9; ++i) {
            double angle = TAU * i / 9 + 0.3, dist = half * g.randf_range(2.6, 3.2);
            double rt = g.randf_range(30, 50), rb = g.randf_range(45, 70), hh = g.randf_range(40, 70);
            distant(d.stage(), DressKit::cyl(rt, rb, hh, 9), cliff, Transform3D(Mat3(1.0f), around(angle, dist, 20)))->set_name("Mesa");
        }
    } else if (kind == "clouds") {
        std::vector<Transform3D> puffs;
        for (int i = 0; i < 220; ++i) {
            // Drawing the distance evenly packs the puffs more densely toward the centre, since
            // inner circles have less area.
            double angle = g.randf_range(0, TAU), dist = g.randf_range(0, half * 2.4);
            Vec3 at = around(angle, dist, g.randf_range(-14, -6));
            double yaw = g.randf_range(0, TAU);
            Vec3 s(float(g.randf_range(14, 30)), float(g.randf_range(5, 9)), float(g.randf_range(14, 30)));
            // The sea lies below the world: a puff reaching under its ground stays under it
            // instead of bulging up through the grass. Out beyond the edge they may rise.
            const float reach = std::max(s.x, s.z);
            // The world's square is widened by the puff's larger half-width, so a puff centred
            // outside but reaching in is caught too. One with half-height 8 at -6 would rise to 2,
            // so it drops to -8.5 and tops out at -0.5. One at -14 is low enough and stays.
            if (std::fabs(at.x - c.x) < half + reach && std::fabs(at.z - c.y) < half + reach)
                at.y = std::min(at.y, -s.y - PUFF_CLEARANCE);
            puffs.push_back(_xf(at, yaw, s));
        }
        add(batch(DressKit::sphere(1, 12), DressKit::std(hex("fff0e0"), 0.95, 0, 0.25), puffs))->set_name("CloudSea");
        // Height and radius are both 70, so the sun just touches level zero, three half-sizes away
        // toward -z.
        _sun_disc(d.stage(), {c.x, 70, float(c.y - half * 3)}, 70, hex("ffcf5a"));
    } else if (kind == "void") {
        std::vector<Transform3D> obelisks, veins;
        for (int i = 0; i < 46; ++i) {
            double angle = TAU * i / 46 + g.randf_range(-0.04, 0.04), dist = half * g.randf_range(1.4, 2.4);
            double h = g.randf_range(30, 90);
            // Makes a pair at one spot: the first stands with its foot at -10, the second hangs
            // with its top at 160. At h = 60 they cover -10 to 50 and 100 to 160. Yaw and widths
            // are drawn anew for each.
            for (double y : {-10 + h / 2, 160 - h / 2}) {
                Vec3 at = around(angle, dist, y);
                double yaw = g.randf_range(0, TAU);
                float sx = float(g.randf_range(4, 9));
                float sz = float(g.randf_range(4, 9));
                obelisks.push_back(_xf(at, yaw, Vec3(sx, float(h), sz)));
            }
        }
        // A separate pass, so that the draws for the veins come after those for all obelisks.
        for (const Transform3D& o : obelisks) {
            float y = float(g.randf_range(-0.4, 0.4));
            // Multiplying by the obelisk's transform makes the vein follow its place, turn and
            // size. On one 60 high the band is 3 thick and up to 24 from the middle, and the 2
            // percent of extra width lets it stand out from the sides.
            veins.push_back(o * Transform3D(Mat3(glm::scale(glm::mat4(1.0f), Vec3(1.02f, 0.05f, 1.02f))), {0, y, 0}));
        }
        add(batch(DressKit::box({1, 1, 1}), DressKit::std(hex("0e0810"), 0.3, 0.4), obelisks))->set_name("Obelisks");
        add(batch(DressKit::box({1, 1, 1}), DressKit::std(hex("ff2040"), 0.3, 0, 3.0), veins))->set_name("Veins");
        _sun_disc(d.stage(), {float(c.x + half * 1.5), 120, float(c.y - half * 2.5)}, 45, hex("1a0006"), hex("ff2040"));
    } else if (kind == "city_night") {
        // The feet lie 60 below zero, so the view goes down into the city: towers under 60 stay
        // below ground level, and the tallest rise to about 80.
        _skyline(d, c, half * 2.0, {hex("1d1236"), hex("2c1a63"), hex("22154a"), hex("3b2460")}, hex("ffd27a"), 90, -60);
    }
}
