// The fountain plaza's structure: the lathe, the plaza disc and its floating island, the
// railing with its lookout opening, the basin, the two tiers with their falls and lily pads,
// and the crown (record, golden mic stand, glow, crown jets). Furniture, fonts, the city, the
// kiosk and the beat live in fountain_furniture.cpp.
//
//   [build]      order of the pieces, hiding the grey-box areas
//   [lathe]      profiles turned about y, the side they show
//   [pieces]     solids, water surfaces, falling sheets, colliders
//   [structure]  plaza, island, railing, basin, tiers, crown
#include "dress/fountain.h"

#include "core/ui_style.h"
#include "dress/dress_kit.h"
#include "dress/dress_world.h"
#include "engine/io/random_number_generator.h"
#include "engine/physics/static_body3d.h"
#include "engine/render/label_3d.h"
#include "engine/render/light_3d.h"
#include "engine/render/mesh_instance_3d.h"
#include "engine/render/primitive_mesh.h"

#include <cmath>

using eng::Color;
using eng::Ref;
using eng::Vec2;
using eng::Vec3;

namespace {

constexpr double PI = M_PI;
constexpr double TAU = 2.0 * M_PI;

Vec3 v3(double x, double y, double z) { return Vec3(float(x), float(y), float(z)); }

// Every call makes a new material, so the radius, centre or speed set on one surface leaves the
// others alone. The price is that water discs and falls don't have a material in common.
Ref<eng::ShaderMaterial> shader_mat(const char* path) {
    return std::make_shared<eng::ShaderMaterial>(eng::Shader::load(path));
}

// The glass-tile mosaic on the basin floor, drawn from the world position.
const char* MOSAIC_SHADER = R"(
float mo_hash(vec2 p) { return fract(sin(dot(p, vec2(41.3, 289.1))) * 43758.5453); }
void fragment() {
    vec2 p = WORLD_POSITION.xz;
    vec2 q = p * 3.2;
    vec2 cell = floor(q);
    vec2 f = fract(q);
    vec3 deep = to_linear(vec3(0.051, 0.251, 0.502));
    vec3 light = to_linear(vec3(0.102, 0.451, 0.698));
    vec3 col = mix(deep, light, mo_hash(cell));
    float grout = step(0.92, max(f.x, f.y));
    col = mix(col, mix(col, to_linear(vec3(0.902)), 0.5), grout);
    float r = length(p);
    float ang = atan(p.y, p.x);
    // Fourteen thin rays from the centre and soft rings every 3 m (at 1.5, 4.5, 7.5 ...).
    float ray_m = abs(fract(ang / 6.2831853 * 14.0 + 0.5) - 0.5) * 6.2831853 / 14.0 * r;
    float ray = 1.0 - smoothstep(0.03, 0.08, ray_m);
    float ring = 1.0 - smoothstep(0.04, 0.12, abs(mod(r, 3.0) - 1.5));
    float inlay = max(ray, ring) * 0.8;
    col = mix(col, to_linear(vec3(1.0, 0.8, 0.349)), inlay);
    ALBEDO = col;
    ROUGHNESS = 0.3;
    METALLIC = inlay * 0.5;
}
)";

}  // namespace

const std::array<Color, 7> Fountain::BUBBLE_COLS = {
    Color::html("4cc9f0"), Color::html("9ef0ff"), Color::html("c7d2fe"), Color::html("ff9ad5"),
    Color::html("ffb703"), Color::html("ffd84a"), Color::html("ff4d6d"),
};

Fountain::Fountain() : eng::Node3D("Fountain") {}

// ============================================================ [build]

void Fountain::build(DressWorld* m) {
    main = m;
    // Without a world, or when "fountain" is absent or not an object, cfg becomes an empty object
    // and the defaults below apply. A value that is not a number, such as "40" in quotes, also
    // falls back to its default.
    const eng::Json* given = m ? eng::find_key(m->world_data().root, "fountain") : nullptr;
    cfg = given && given->is_object() ? *given : eng::Json::object();
    auto num = [&](const char* key, double def) {
        return cfg.contains(key) && cfg[key].is_number() ? cfg[key].get<double>() : def;
    };
    // These sizes have to be set before the pieces are built, since plaza, railing, basin and
    // falls read them. With the defaults the water lies inside a radius of 15.0 - 1.2 = 13.8.
    R_PLAZA = num("plaza_r", 38.0);
    R_BASIN = num("basin_r", 15.0);
    RIM_W = num("rim_w", 1.2);
    WATER_Y = num("water_y", 0.55);

    set_name("Fountain");
    // The body comes before the pieces because they hang their collision shapes on it.
    // _box_collider and _cyl_collider use it without a check, so calling them earlier would
    // dereference a missing body.
    _body = add<eng::StaticBody3D>("Plaza stone");
    _body->set_collision_layer(1);

    _plaza();
    _island();
    _railing();
    _basin();
    _tiers();
    _crown();
    _jets_ring();
    _lamps_benches_planters();
    _bubble_fonts();
    _city_below();
    // The kiosk is queued and built after this function has returned, so code right after build()
    // can't count on it. The lambda holds a bare this, so the fountain has to be alive when it
    // runs.
    call_deferred([this] { _kiosk(); });
    _hide_areas();
}

void Fountain::_hide_areas() {
    if (!main) return;
    for (int i = 0; i < main->world_root()->get_child_count(); ++i) {
        auto* n = dynamic_cast<eng::Node3D*>(main->world_root()->get_child(i));
        // The fountain may itself be a child of the world root, so it is skipped. Of the direct
        // children, those carrying the "area" meta are hidden; the nodes stay in the tree.
        if (!n || n == this || !n->has_meta("area")) continue;
        n->set_visible(false);
        // Hiding a node stops it being drawn but not being collided with. Disabling its shapes as
        // well keeps the hero from bumping into invisible grey boxes.
        if (auto* body = dynamic_cast<eng::CollisionObject3D*>(n))
            for (int s = 0; s < body->get_shape_count(); ++s) body->set_shape_disabled(s, true);
    }
}

// ============================================================ [lathe]

std::vector<Vec2> Fountain::rev(std::vector<Vec2> p) { return {p.rbegin(), p.rend()}; }

// Each band shows the side to the left of the profile's direction of travel (radius to the
// right, height up): a profile running up a wall faces the axis, one running outward faces
// up. Normals come from the profile itself, so the seam and the axis stay smooth.
Ref<eng::ArrayMesh> Fountain::lathe(const std::vector<Vec2>& profile, int seg, double v_scale) {
    auto mesh = std::make_shared<eng::ArrayMesh>();
    const int n = (int)profile.size();
    // A profile without a band or a ring of fewer than three sides gives an empty mesh, not null,
    // so callers can use the result without checking it.
    if (n < 2 || seg < 3) return mesh;
    std::vector<float> len(n, 0.0f);
    // The distance travelled along the profile becomes the v coordinate, so the texture keeps its
    // scale on short and long bands. Points (0,0), (3,4), (3,6) give 0, 5 and 7.
    for (int i = 1; i < n; ++i) len[i] = len[i - 1] + glm::length(profile[i] - profile[i - 1]);
    // Left normals of the segments, averaged at the points.
    std::vector<Vec2> nrm(n, Vec2(0.0f));
    for (int i = 0; i + 1 < n; ++i) {
        Vec2 d = profile[i + 1] - profile[i];
        float l = glm::length(d);
        // Repeated points have no direction, and dividing by their zero length would spoil the
        // normals.
        if (l <= 0.0f) continue;
        Vec2 left(-d.y / l, d.x / l);
        nrm[i] += left;
        nrm[i + 1] += left;
    }
    // A point whose normals cancel out, or which touches only zero-length segments, gets an upward
    // normal, because normalizing a zero vector gives no usable result.
    for (Vec2& v : nrm) v = glm::length(v) > 0.0f ? glm::normalize(v) : Vec2(0.0f, 1.0f);

    eng::SurfaceArrays a;
    a.vertices.reserve(size_t((seg + 1) * n));
    // There are seg + 1 columns: the last repeats the position of the first but has u = 8 where
    // the first has 0. Sharing one column would squeeze the whole texture backwards into the last
    // segment.
    for (int s = 0; s <= seg; ++s) {
        const double ang = TAU * s / seg;
        const float c = float(std::cos(ang)), sn = float(std::sin(ang));
        for (int i = 0; i < n; ++i) {
            a.vertices.push_back(Vec3(profile[i].x * c, profile[i].y, profile[i].x * sn));
            a.normals.push_back(glm::normalize(Vec3(nrm[i].x * c, nrm[i].y, nrm[i].x * sn)));
            a.uvs.push_back(Vec2(float(8.0 * s / seg), float(len[i] * v_scale)));
        }
    }
    for (int s = 0; s < seg; ++s)
        for (int i = 0; i + 1 < n; ++i) {
            // Vertices are stored column by column, n to a column. With n = 3, s = 1, i = 0 the
            // corners are 3, 6, 4 and 7, giving triangles (3,7,4) and (3,6,7). They wind
            // counter-clockwise seen from the side the normals point to; swapping two indices
            // would turn the surface inside out.
            const uint32_t a0 = uint32_t(s * n + i), a1 = uint32_t((s + 1) * n + i);
            const uint32_t b0 = a0 + 1, b1 = a1 + 1;
            a.indices.insert(a.indices.end(), {a0, b1, b0, a0, a1, b1});
        }
    eng::generate_tangents(a);
    mesh->add_surface_from_arrays(std::move(a));
    return mesh;
}

// ============================================================ [pieces]

eng::MeshInstance3D* Fountain::_piece(Ref<eng::Mesh> mesh, Ref<eng::Material> mat, const Vec3& at, const Vec3& rot,
                                      const Vec3& sc, eng::Node3D* parent) {
    return DressKit::part(parent ? parent : this, std::move(mesh), std::move(mat), at, rot, sc);
}

eng::MeshInstance3D* Fountain::_solid(Ref<eng::Mesh> mesh, Ref<eng::Material> mat, const Vec3& at, bool collide) {
    eng::MeshInstance3D* mi = _piece(mesh, std::move(mat), at);
    if (collide && _body) {
        eng::Transform3D off;
        off.origin = at;
        // The shape is made from the drawn triangles, so it follows the hollow of a bowl that a
        // convex shape would fill. _solid takes neither rotation nor scale, so the same offset
        // keeps drawing and collider together.
        _body->add_shape(std::make_shared<eng::ConcavePolygonShape3D>(mesh->get_faces()), off);
    }
    return mi;
}

void Fountain::_box_collider(const Vec3& size, const Vec3& at, double yaw) {
    eng::Transform3D off(eng::basis_from_euler(Vec3(0.0f, float(yaw), 0.0f)), at);
    _body->add_shape(std::make_shared<eng::BoxShape3D>(size), off);
}

void Fountain::_cyl_collider(double radius, double height, const Vec3& at) {
    eng::Transform3D off;
    off.origin = at;
    _body->add_shape(std::make_shared<eng::CylinderShape3D>(float(radius), float(height)), off);
}

eng::MeshInstance3D* Fountain::_water(double radius, double y, Vec2 centre) {
    auto mesh = DressKit::cyl(radius, radius, 0.02, 64);
    mesh->rings = 1;
    auto mat = shader_mat(WATER_SHADER);
    mat->set_shader_parameter("radius", radius);
    mat->set_shader_parameter("centre", centre);
    mat->set_shader_parameter("pulse", 0.0);
    auto* mi = _piece(mesh, mat, v3(centre.x, y, centre.y));
    mi->cast_shadow = eng::GeometryInstance3D::SHADOW_CASTING_SETTING_OFF;
    // The material is kept in water_mats so that "pulse", zero at first, can be changed after the
    // surface is built. The centre goes both to the shader and into the position, and the two have
    // to agree.
    water_mats.push_back(mat);
    return mi;
}

eng::MeshInstance3D* Fountain::_fall(double r_top, double y_top, double r_bot, double y_bot) {
    // The middle point bulges 0.25 outward at 45 percent of the drop. The lower fall, from radius
    // 7.25 at 4.05 to 8.6 at 0.55, passes radius 8.175 at height 2.475. Running the profile
    // downward makes the sheet face away from the axis.
    std::vector<Vec2> p = {Vec2(float(r_top), float(y_top)),
                           Vec2(float((r_top + r_bot) / 2 + 0.25), float(y_top + 0.45 * (y_bot - y_top))),
                           Vec2(float(r_bot), float(y_bot))};
    auto mat = shader_mat(FALL_SHADER);
    // Dividing by the drop brings v close to 0 to 1 from top to bottom, so falls of different
    // heights show the pattern alike. The minimum of 0.1 prevents a division by zero when both
    // heights are equal.
    auto* mi = _piece(lathe(p, 72, 1.0 / std::max(y_top - y_bot, 0.1)), mat, Vec3(0.0f));
    mi->cast_shadow = eng::GeometryInstance3D::SHADOW_CASTING_SETTING_OFF;
    fall_mats.push_back(mat);
    return mi;
}

Ref<eng::StandardMaterial3D> Fountain::_marble(const Color& c) {
    if (DressKit::t64("castle_stone")) return DressKit::painted("castle_stone", c, 1.6, 0.35);
    return DressKit::std(c, 0.35);
}

Ref<eng::StandardMaterial3D> Fountain::_gold() { return DressKit::std(Color::html("f2c14e"), 0.22, 0.95); }

Ref<eng::Mesh> Fountain::_torus(double inner, double outer, int rings, int ring_segments) {
    auto t = std::make_shared<eng::TorusMesh>(float(inner), float(outer));
    t->rings = rings;
    t->ring_segments = ring_segments;
    return t;
}

std::unique_ptr<eng::Node3D> Fountain::_sign_label(const std::string& text, const Color& c, int size, double pixel) {
    auto l = std::make_unique<eng::Label3D>(text);
    l->set_name("Sign");
    l->font = UIStyle::HEAD();
    l->font_size = size;
    l->pixel_size = float(pixel);
    l->modulate = c;
    l->outline_modulate = Color::html("1a0f24");
    l->outline_size = std::max(4, size / 8);
    l->double_sided = false;
    return l;
}

// ============================================================ [structure]

void Fountain::_plaza() {
    // The disc is 1.2 thick and centred at -0.6, so its top is at y = 0, the level the other
    // pieces are measured from. The collider uses the same numbers and must change with it.
    auto floor = DressKit::cyl(R_PLAZA, R_PLAZA - 0.4, 1.2, 96);
    _plaza_mat = shader_mat(TILES_SHADER);
    _plaza_mat->set_shader_parameter("pulse", 0.0);
    _piece(floor, _plaza_mat, v3(0, -0.6, 0))->set_name("Plaza floor");
    _cyl_collider(R_PLAZA, 1.2, v3(0, -0.6, 0));

    _piece(_torus(R_PLAZA - 0.08, R_PLAZA + 0.12, 128, 8), _gold(), v3(0, -0.05, 0), Vec3(0.0f), v3(1, 1.4, 1));

    // The disc fills the basin inside the rim. At height 0.012 and 0.02 thick it spans 0.002 to
    // 0.022, so its underside clears the plaza floor and the two don't flicker.
    auto mosaic = DressKit::cyl(R_BASIN - RIM_W, R_BASIN - RIM_W, 0.02, 64);
    mosaic->rings = 1;
    auto mm = std::make_shared<eng::ShaderMaterial>(std::make_shared<eng::Shader>(MOSAIC_SHADER));
    mm->resource_name = "basin_mosaic";
    _piece(mosaic, mm, v3(0, 0.012, 0))->set_name("Basin mosaic");
}

void Fountain::_island() {
    Ref<eng::StandardMaterial3D> rock = DressKit::t64("castle_stone")
                                            ? DressKit::painted("castle_stone", Color::html("5a4a6a"), 3.0, 0.9)
                                            : DressKit::std(Color::html("4a3a5a"), 0.9);
    // The profile is written from the tip outward and reversed for the lathe, which makes the rock
    // show its outer, lower side. The last point follows the plaza radius while the rest are
    // fixed, so a plaza much smaller than the default would fold the profile back on itself.
    std::vector<Vec2> under = {{0, -34}, {5, -30}, {12, -22}, {22, -13}, {30, -6}, {35.5f, -2.2f}, {float(R_PLAZA - 0.3), -1.2f}};
    // Nothing under the plaza shadows anything the sun reaches.
    auto no_shadow = [](eng::MeshInstance3D* mi) {
        mi->cast_shadow = eng::GeometryInstance3D::SHADOW_CASTING_SETTING_OFF;
        return mi;
    };
    no_shadow(_piece(lathe(rev(under), 48, 0.12), rock, Vec3(0.0f)))->set_name("Island");

    // Boulders and crystals are one unit sphere and one unit cone scaled to size, so each
    // kind draws as one instanced batch.
    eng::RandomNumberGenerator rng(7);
    auto blue = DressKit::std(Color::html("9ad0ff"), 0.15, 0.2, 2.2);
    auto pink = DressKit::std(Color::html("ff9ad5"), 0.15, 0.2, 2.2);
    auto boulder = DressKit::sphere(1.0, 10);
    auto crystal = DressKit::cyl(0, 1.0, 1.0, 6);
    for (int i = 0; i < 34; ++i) {
        const double a = rng.randf() * TAU;
        const double d = rng.randf_range(3.0, 26.0);
        // The radius narrows with depth like the rock itself. With R_PLAZA = 38 and d = 15 it is
        // 36 - 33 * 0.5 = 19.5, less 0.5 to 2.0, so the boulder's centre lies between 17.5 and 19.
        const double r = (R_PLAZA - 2) + (3.0 - (R_PLAZA - 2)) * (d / 30.0) - rng.randf_range(0.5, 2.0);
        const double br = rng.randf_range(2.0, 5.0);
        const Vec3 p = v3(r * std::cos(a), -d, r * std::sin(a));
        const double sy = rng.randf_range(0.6, 1.3);
        no_shadow(_piece(boulder, rock, p, Vec3(0.0f), v3(br, br * sy, br)));
        if (i % 2 == 0) {
            const double cr = rng.randf_range(0.4, 0.9), ch = rng.randf_range(2.0, 5.0);
            const Vec3 at = p + v3(0, -2.5, 0) + 1.2f * v3(std::cos(a), 0, std::sin(a));
            // Turning by PI about x hangs the cone point down, and up to 0.4 radians of tilt
            // either way on two axes breaks the uniformity. These draws happen for even i alone,
            // so changing that condition rearranges the later boulders too.
            const double rx = PI + rng.randf_range(-0.4, 0.4), rz = rng.randf_range(-0.4, 0.4);
            no_shadow(_piece(crystal, i % 4 == 2 ? blue : pink, at, v3(rx, 0, rz), v3(cr, ch, cr)));
        }
    }
    for (int i = 0; i < 6; ++i) {
        const double a = TAU * i / 6 + 0.3;
        auto* l = add<eng::OmniLight3D>();
        l->light_color = Color::html(i % 2 ? "9ad0ff" : "ff9ad5");
        l->light_energy = 2.5f;
        l->omni_range = 18.0f;
        l->set_position(v3(22 * std::cos(a), -14, 22 * std::sin(a)));
    }
    auto sheet = std::make_shared<eng::QuadMesh>(Vec2(3.2f, 40.0f));
    auto lip = DressKit::box(v3(2.4, 0.5, 1.6));
    for (int i = 0; i < 4; ++i) {
        const double a = TAU * i / 4 + PI / 4;
        auto mat = shader_mat(FALL_SHADER);
        mat->set_shader_parameter("speed", 1.2);
        mat->set_shader_parameter("strength", 0.7);
        fall_mats.push_back(mat);
        // A quad faces +z, and a yaw of PI / 2 - a turns that to (cos a, sin a), straight out from
        // the centre. The sheet is 40 high and centred at -20, so it falls from plaza level.
        const Vec3 turn = v3(0, -a + PI / 2, 0);
        auto* fall = _piece(sheet, mat, v3((R_PLAZA + 0.6) * std::cos(a), -20, (R_PLAZA + 0.6) * std::sin(a)), turn);
        fall->cast_shadow = eng::GeometryInstance3D::SHADOW_CASTING_SETTING_OFF;
        no_shadow(_piece(lip, _gold(), v3((R_PLAZA - 0.2) * std::cos(a), -0.25, (R_PLAZA - 0.2) * std::sin(a)), turn));
    }
}

void Fountain::_railing() {
    auto metal = DressKit::std(Color::html("241b33"), 0.35, 0.75);
    auto gold = _gold();
    const double r = R_PLAZA - 0.5;
    const double gap = eng::deg_to_rad(9.0f);
    // Gives the angle between a direction and -z, where the lookout is, with wrapping: 270 degrees
    // plus 90 is 360, which becomes 0. Comparing raw angles would fail at the turn from 360 to 0.
    auto from_north = [](double ang) { return std::fabs(eng::wrap_angle(float(ang + PI / 2))); };
    auto post = DressKit::cyl(0.06, 0.08, 1.1, 8);
    auto ball = DressKit::sphere(0.1, 8);
    Ref<eng::Mesh> top_rail, mid_rail;  // every segment has one length
    _posts = _segments = 0;
    for (int i = 0; i < 72; ++i) {
        const double a = TAU * i / 72, a1 = TAU * (i + 1) / 72;
        const Vec3 p0 = v3(r * std::cos(a), 0, r * std::sin(a)), p1 = v3(r * std::cos(a1), 0, r * std::sin(a1));
        // Posts stand 5 degrees apart and the opening reaches 9 degrees to either side of -z, so
        // the three at -5, 0 and 5 are left out and 69 remain. A segment needs both ends outside
        // the opening, which drops four and leaves 68.
        if (from_north(a) >= gap - 0.02) {
            _piece(post, metal, p0 + v3(0, 0.55, 0));
            _piece(ball, gold, p0 + v3(0, 1.15, 0));
            ++_posts;
        }
        if (from_north(a) < gap || from_north(a1) < gap) continue;
        const Vec3 d = p1 - p0;
        const float length = glm::length(d);
        const double yaw = std::atan2(d.x, d.z);
        const Vec3 mid = (p0 + p1) * 0.5f;
        // The 72 chords of the circle are equally long, so the first segment's rails serve the
        // rest and can be batched.
        if (!top_rail) {
            top_rail = DressKit::box(v3(0.09, 0.09, length));
            mid_rail = DressKit::box(v3(0.05, 0.05, length));
        }
        _piece(top_rail, gold, mid + v3(0, 1.1, 0), v3(0, yaw, 0));
        _piece(mid_rail, metal, mid + v3(0, 0.55, 0), v3(0, yaw, 0));
        // One solid box per segment, 1.2 high and 0.3 thick, blocks the space between and below
        // the thin rails. The opening gets no box, so it can be walked through.
        _box_collider(v3(0.3, 1.2, length), mid + v3(0, 0.6, 0), yaw);
        ++_segments;
    }
    auto pillar = DressKit::cyl(0.12, 0.16, 2.2, 10);
    auto lamp = DressKit::sphere(0.28, 12);
    auto glow = DressKit::std(Color::html("ffd98a"), 0.3, 0.0, 4.0);
    for (double s : {-1.0, 1.0}) {
        const double a = -PI / 2 + s * gap;
        const Vec3 p = v3(r * std::cos(a), 0, r * std::sin(a));
        _piece(pillar, gold, p + v3(0, 1.1, 0));
        _piece(lamp, glow, p + v3(0, 2.4, 0));
    }
    auto sign = _sign_label("LOOKOUT", Color::html("ffd98a"), 90, 0.008);
    sign->set_position(v3(0, 2.9, -r + 0.2));
    add(std::move(sign));
}

void Fountain::_basin() {
    // The wall's profile climbs the inner face, crosses the rim and comes down outside, so the
    // lathe shows the inside towards the water, the rim upward and the outside outward. Listing
    // the points the other way round would turn it inside out.
    const float ri = float(R_BASIN - RIM_W), rb = float(R_BASIN);
    std::vector<Vec2> wall = {{ri, 0},          {ri, 0.62f},        {ri + 0.08f, 0.76f},  {ri + 0.2f, 0.82f},
                              {rb - 0.15f, 0.82f}, {rb, 0.72f},     {rb + 0.05f, 0.5f},   {rb + 0.05f, 0.18f},
                              {rb + 0.25f, 0.08f}, {rb + 0.3f, 0}};
    _solid(lathe(wall, 96, 0.6), _marble())->set_name("Basin wall");
    _piece(_torus(R_BASIN + 0.02, R_BASIN + 0.11, 96), _gold(), v3(0, 0.62, 0));
    // The disc is 0.02 wider than the inner wall, so its edge is buried in the stone and no gap
    // shows.
    _water(ri + 0.02, WATER_Y)->set_name("Basin water");
    auto ball = DressKit::sphere(0.25, 10);
    for (int i = 0; i < 7; ++i) {
        auto* l = add<eng::OmniLight3D>();
        l->light_color = BUBBLE_COLS[i];
        l->light_energy = 2.2f;
        l->omni_range = 7.0f;
        l->shadow_enabled = false;
        auto* lamp = _piece(ball, DressKit::std(BUBBLE_COLS[i], 0.2, 0.0, 5.0), Vec3(0.0f));
        // Light and ball both start at the fountain's centre. The meta links them, so code that
        // moves a light can find the ball to take along. The pointer stays valid only while the
        // ball exists.
        l->set_meta("lamp", eng::Variant(static_cast<eng::Node*>(lamp)));
        _lights.push_back(l);
    }
}

void Fountain::_tiers() {
    auto marble = _marble();
    auto marble2 = _marble(Color::html("f6efe4"));
    auto gold = _gold();
    // The points run from the foot up to the axis, a direction that would show the inside, so rev
    // turns them round. Ending at radius 0 closes the top without a separate lid.
    _solid(lathe(rev({{3.4f, 0}, {3.1f, 0.35f}, {2.4f, 0.6f}, {1.9f, 1.2f}, {1.7f, 2.0f}, {1.9f, 2.6f}, {2.3f, 3.0f}, {0, 3.05f}}),
                 48, 0.6),
           marble2)
        ->set_name("Pedestal");
    _piece(DressKit::cyl(1.78, 1.78, 0.22, 48), gold, v3(0, 2.1, 0));
    _solid(lathe(rev({{1.6f, 2.9f},
                      {3.5f, 3.05f},
                      {5.5f, 3.35f},
                      {6.7f, 3.7f},
                      {7.2f, 4.0f},
                      {7.25f, 4.12f},
                      {7.05f, 4.14f},
                      {6.9f, 4.0f},
                      {5.4f, 3.62f},
                      {3.2f, 3.42f},
                      {0, 3.4f}}),
                 72, 0.5),
           marble)
        ->set_name("Lower bowl");
    _piece(_torus(7.15, 7.3, 72), gold, v3(0, 4.08, 0));
    // At height 3.95 the bowl's inner side has a radius of about 6.7, so the disc of 6.95 ends
    // inside the stone. It also stays below the lip at 4.14. The upper bowl follows the same idea.
    _water(6.95, 3.95);
    _fall(7.25, 4.05, 8.6, WATER_Y);
    _solid(lathe(rev({{1.6f, 3.4f}, {1.3f, 3.8f}, {1.0f, 4.6f}, {0.95f, 5.6f}, {1.1f, 6.3f}, {1.5f, 6.6f}, {0, 6.65f}}), 40, 0.6),
           marble2)
        ->set_name("Stem");
    _solid(lathe(rev({{1.0f, 6.5f},
                      {2.2f, 6.65f},
                      {3.3f, 7.0f},
                      {3.85f, 7.45f},
                      {3.9f, 7.6f},
                      {3.72f, 7.62f},
                      {3.55f, 7.48f},
                      {2.4f, 7.12f},
                      {0, 7.05f}}),
                 56, 0.5),
           marble)
        ->set_name("Upper bowl");
    _piece(_torus(3.82, 3.95, 56), gold, v3(0, 7.56, 0));
    _water(3.7, 7.42);
    // The upper fall ends at 3.97, just above the lower bowl's water surface at 3.95 + 0.01, so
    // these two heights belong together.
    _fall(3.9, 7.55, 4.7, 3.97);

    // Lily pads at rising heights: three over the basin, two over the lower bowl.
    struct Pad {
        Vec3 p;
        // The height of the water the stem rises from. The first pad, at 1.0 over 0.55, gets a
        // stem 0.55 long centred at 0.725, which spans 0.45 to 1.0: from 0.1 under the water to
        // the middle of the pad.
        double w;
    };
    const Pad pads[] = {{v3(0, 1.0, 11.6), WATER_Y},
                        {v3(-2.6, 1.7, 9.6), WATER_Y},
                        {v3(-1.4, 2.5, 8.2), WATER_Y},
                        {v3(-3.6, 5.1, 3.4), 3.95},
                        {v3(-4.6, 6.1, -0.6), 3.95}};
    auto pad = DressKit::cyl(1.05, 1.05, 0.14, 20);
    auto leaf = DressKit::std(Color::html("3fbf6f"), 0.5);
    auto flower = DressKit::sphere(0.2, 8);
    auto bloom = DressKit::std(Color::html("ff9ad5"), 0.4, 0.0, 0.6);
    auto stem = DressKit::std(Color::html("2a7a4a"), 0.6);
    auto stalk = DressKit::cyl(0.08, 0.1, 1.0, 6);
    for (const Pad& q : pads) {
        _solid(pad, leaf, q.p)->set_name("Lily pad");
        _piece(flower, bloom, q.p + v3(0.45, 0.15, 0.2));
        // One stem mesh stretched to each pad's height, so the five draw as one batch.
        _piece(stalk, stem, v3(q.p.x, (q.p.y + q.w) / 2 - 0.05, q.p.z), Vec3(0.0f), v3(1, q.p.y - q.w + 0.1, 1));
    }
}

void Fountain::_crown() {
    auto gold = _gold();
    // Disc, grooves, centre and lettering hang from this node, so the record can turn as one. The
    // mic stand is added to the fountain instead and stays still.
    _record = add<eng::Node3D>("Record");
    _record->set_position(v3(0, 7.72, 0));
    _piece(DressKit::cyl(2.3, 2.3, 0.08, 64), DressKit::std(Color::html("1a1420"), 0.25, 0.4), Vec3(0.0f), Vec3(0.0f), Vec3(1.0f),
           _record);
    auto groove = DressKit::std(Color::html("3a2e48"), 0.3, 0.6);
    for (int k = 0; k < 6; ++k)
        _piece(_torus(0.9 + 0.22 * k, 0.92 + 0.22 * k, 48, 4), groove, v3(0, 0.045, 0), Vec3(0.0f), v3(1, 0.3, 1), _record);
    _piece(DressKit::cyl(0.75, 0.75, 0.1, 32), gold, v3(0, 0.02, 0), Vec3(0.0f), Vec3(1.0f), _record);
    _record->add_with<eng::Label3D>([&](eng::Label3D* label) {
        label->font = UIStyle::HEAD();
        label->font_size = 64;
        label->pixel_size = 0.008f;
        label->modulate = Color::html("1a1420");
        label->outline_size = 0;
        label->set_position(v3(0, 0.08, 0));
        label->set_rotation(v3(-PI / 2, 0, 0));
    }, "Q.Z.5");
    // The collider belongs to the plaza body and does not turn with the record. Because both are
    // round with radius 2.3, the footing matches the disc at whatever angle it stands.
    _cyl_collider(2.3, 0.1, v3(0, 7.72, 0));

    // The pole contract of the hero: group "pole", span from "base" to "top" above the origin.
    auto* stand = add<eng::StaticBody3D>("Golden mic stand");
    stand->set_collision_layer(1);
    stand->set_position(v3(0, 7.78, 0));
    stand->add_to_group("pole");
    stand->set_meta("base", 0.0);
    stand->set_meta("top", 5.0);
    eng::Transform3D up;
    up.origin = v3(0, 2.5, 0);
    // The shape is centred on itself, so it is lifted by half its height to stand on the stand's
    // origin. The height of 5 appears in the shape, the drawn pole, this offset and the "top"
    // meta, and these must change together.
    stand->add_shape(std::make_shared<eng::CylinderShape3D>(0.16f, 5.0f), up);
    auto brass = DressKit::std(Color::html("b8862a"), 0.3, 0.9);
    _piece(DressKit::cyl(0.13, 0.16, 5, 12), gold, v3(0, 2.5, 0), Vec3(0.0f), Vec3(1.0f), stand);
    for (double h : {0.6, 2.2, 3.8}) _piece(DressKit::cyl(0.2, 0.2, 0.12, 12), brass, v3(0, h, 0), Vec3(0.0f), Vec3(1.0f), stand);
    _piece(DressKit::cyl(0, 0.9, 0.35, 24), gold, v3(0, 0.18, 0), Vec3(0.0f), Vec3(1.0f), stand);

    const Vec3 from = v3(0, 4.6, 0), head = v3(1.7, 5.7, 0.4);
    const Vec3 dir = glm::normalize(head - from);
    const Vec3 axis = glm::cross(Vec3(0, 1, 0), dir);
    auto* boom = _piece(DressKit::cyl(0.07, 0.07, glm::length(head - from), 8), gold, (from + head) * 0.5f, Vec3(0.0f), Vec3(1.0f),
                        stand);
    // A cylinder stands along y, so the boom is turned about the axis square to both y and its
    // direction. Here dir.y is 1.1 / 2.06 = 0.53, a turn of about 58 degrees. The clamp stops
    // rounding from pushing acos out of its range. A vertical boom would have no such axis.
    boom->set_basis(eng::basis_from_axis_angle(glm::normalize(axis), std::acos(glm::clamp(dir.y, -1.0f, 1.0f))));
    auto* mic = stand->add<eng::Node3D>("Microphone");
    mic->set_position(head);
    mic->set_rotation(v3(0, -0.2, -0.45));
    _piece(DressKit::capsule(0.42, 1.5), gold, v3(0, 0.3, 0), Vec3(0.0f), Vec3(1.0f), mic);
    _piece(DressKit::sphere(0.5, 20), DressKit::std(Color::html("fff1c2"), 0.35, 0.6, 0.5), v3(0, 0.95, 0), Vec3(0.0f), Vec3(1.0f),
           mic);
    for (int k = 0; k < 5; ++k)
        _piece(DressKit::cyl(0.505, 0.505, 0.03, 20), brass, v3(0, 0.75 + 0.1 * k, 0), Vec3(0.0f), Vec3(1.0f), mic);

    auto* glow = add<eng::OmniLight3D>();
    glow->set_name("Crown glow");
    glow->light_color = Color::html("ffd98a");
    glow->light_energy = 3.0f;
    glow->omni_range = 16.0f;
    // The stand's foot is at 7.78 and the pole is 5 long, so the light hangs 1.5 above its tip, at
    // 14.28.
    glow->set_position(v3(0, 7.78 + 5 + 1.5, 0));
    // This light is in the same list as the basin's lights but has no "lamp" meta. The "fixed"
    // mark lets code that walks _lights tell it apart.
    glow->set_meta("fixed", true);
    _lights.push_back(glow);

    for (int k = 0; k < 6; ++k) {
        const double a = TAU * k / 6;
        _jet(v3(1.4 * std::cos(a), 7.5, 1.4 * std::sin(a)), v3(0.6 * std::cos(a), 6.5, 0.6 * std::sin(a)), 60, 1.2);
    }
}
