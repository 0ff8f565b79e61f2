// The fountain plaza's life: particle jets, the ring of lamps, benches and planters, a marble
// font under every Sound Bubble, the glowing city far below, the wardrobe kiosk, and the beat
// animation that spins the record, circles the basin lights and swells water, lights and jets
// with the music.
//
//   [jets]       particle jets and the basin ring of them
//   [furniture]  keeping clear of markers; lamps, benches, planters and their trees
//   [fonts]      bubble fonts
//   [city]       the night city 160 m below
//   [kiosk]      the wardrobe kiosk, built at the end of the frame
//   [beat]       the per-frame animation
#include "dress/fountain.h"

#include "dress/dress_kit.h"
#include "dress/dress_world.h"
#include "dress/song_pulse.h"
#include "engine/io/random_number_generator.h"
#include "engine/physics/static_body3d.h"
#include "engine/render/cpu_particles_3d.h"
#include "engine/render/light_3d.h"
#include "engine/render/mesh_instance_3d.h"
#include "engine/render/multi_mesh.h"
#include "engine/render/primitive_mesh.h"
#include "engine/render/texture.h"
#include "greybox/map_data.h"

#include <cmath>

using eng::Color;
using eng::Ref;
using eng::Vec2;
using eng::Vec3;

namespace {

constexpr double PI = M_PI;
constexpr double TAU = 2.0 * M_PI;

// Lets callers work out angles and sums in double and narrows to float once, at the end.
Vec3 v3(double x, double y, double z) { return Vec3(float(x), float(y), float(z)); }

// The night city seen from far above: glowing patches of value noise fading into the haze.
const char* CITY_SHADER = R"(
render_mode unshaded, fog_disabled, shadows_disabled;
float ci_hash(vec2 p) { return fract(sin(dot(p, vec2(127.1, 311.7))) * 43758.5453); }
float ci_noise(vec2 p) {
    vec2 i = floor(p);
    vec2 f = fract(p);
    f = f * f * (3.0 - 2.0 * f);
    return mix(mix(ci_hash(i), ci_hash(i + vec2(1, 0)), f.x), mix(ci_hash(i + vec2(0, 1)), ci_hash(i + vec2(1, 1)), f.x), f.y);
}
void fragment() {
    vec2 p = WORLD_POSITION.xz;
    float n = 0.6 * ci_noise(p / 140.0) + 0.4 * ci_noise(p / 55.0 + 13.7);
    float glow = smoothstep(0.35, 0.95, n);
    vec3 col = to_linear(vec3(0.0196, 0.0157, 0.0392));
    col += to_linear(vec3(0.549, 0.251, 0.122)) * 0.35 * glow;
    col += to_linear(vec3(0.251, 0.102, 0.349)) * 0.12 * (1.0 - glow);
    float far = smoothstep(120.0, 1020.0, length(p));
    ALBEDO = mix(col, to_linear(vec3(0.0902, 0.0353, 0.1216)), far);
}
)";

// Numbers of a marker read as MapData reads them.
Vec2 flat_pos(const eng::Json& m) {
    // The returned y holds the marker's z, which is why the builders below write p.y wherever they
    // place something along z.
    Vec3 p = MapData::pos_of(m);
    return Vec2(p.x, p.z);
}

}  // namespace

// ============================================================ [jets]

Ref<eng::Texture2D> Fountain::_soft_disc() {
    // The cache doesn't own the texture: it lives as long as some material holds it, and a call
    // after the last one has gone builds it again.
    static std::weak_ptr<eng::GradientTexture2D> shared;
    if (auto t = shared.lock()) return t;
    auto g = std::make_shared<eng::GradientTexture2D>();
    g->gradient = std::make_shared<eng::Gradient>(std::vector<float>{0.0f, 1.0f},
                                                  std::vector<Color>{Color(1, 1, 1, 1), Color(1, 1, 1, 0)});
    g->width = g->height = 32;
    g->fill = eng::GradientTexture2D::FILL_RADIAL;
    // From the centre to the middle of the right edge is a radius of 0.5, so the fade reaches zero
    // alpha where the disc touches the texture's border.
    g->fill_from = Vec2(0.5f, 0.5f);
    g->fill_to = Vec2(1.0f, 0.5f);
    shared = g;
    return g;
}

// The length of vel sets the launch speed and its direction the aim. Each call adds a node of its
// own but shares drop material and quad, so changing either on one jet changes them all.
eng::CPUParticles3D* Fountain::_jet(const Vec3& at, const Vec3& vel, int amount, double life) {
    // One drop material and one quad for every jet, so they share their buffers.
    static std::weak_ptr<eng::StandardMaterial3D> shared_mat;
    // The quad holds a reference to the material, so while the quad lives the material can't
    // expire, and the two stay a pair.
    static std::weak_ptr<eng::QuadMesh> shared_quad;
    auto mat = shared_mat.lock();
    if (!mat) {
        mat = std::make_shared<eng::StandardMaterial3D>(Color::html("d9f7ff"));
        mat->billboard_mode = eng::StandardMaterial3D::BILLBOARD_PARTICLES;
        mat->shading_mode = eng::StandardMaterial3D::SHADING_MODE_UNSHADED;
        mat->transparency = eng::StandardMaterial3D::TRANSPARENCY_ALPHA;
        // Lets the colour ramp set below tint and fade the drops; without it they would keep the
        // plain material colour.
        mat->vertex_color_use_as_albedo = true;
        mat->albedo_texture = _soft_disc();
        mat->cast_shadows = false;
        mat->resource_name = "fountain_drop";
        shared_mat = mat;
    }
    auto quad = shared_quad.lock();
    if (!quad) {
        quad = std::make_shared<eng::QuadMesh>(Vec2(0.14f, 0.14f));
        quad->material = mat;
        shared_quad = quad;
    }
    auto* j = add<eng::CPUParticles3D>();
    j->set_name("Jet");
    j->set_position(at);
    j->amount = amount;
    j->lifetime = float(life);
    j->local_coords = false;
    j->mesh = quad;
    j->material_override = mat;
    // Normalising a zero vector would give NaN, so a jet without velocity points straight up, with
    // both of its speeds at 0.
    j->direction = glm::length(vel) > 0.0f ? glm::normalize(vel) : Vec3(0, 1, 0);
    j->spread = 3.0f;
    // Five percent either way: the ring's velocity of 3.6 inward and 6.2 up has length 7.17, so
    // its drops leave at 6.81 to 7.53.
    j->initial_velocity_min = 0.95f * glm::length(vel);
    j->initial_velocity_max = 1.05f * glm::length(vel);
    j->gravity = Vec3(0.0f, -9.8f, 0.0f);
    j->scale_amount_min = 0.6f;
    j->scale_amount_max = 1.2f;
    j->color_ramp = std::make_shared<eng::Gradient>(
        std::vector<float>{0.0f, 1.0f}, std::vector<Color>{Color(1, 1, 1, 0.9f), Color::html("ccf2ff").with_alpha(0.0f)});
    // Bounds around the jet: 12 to each side, 2 below and 12 above. A much stronger jet needs a
    // larger box, or it may be culled while its drops are still in view.
    j->visibility_aabb = eng::AABB(Vec3(-12.0f, -2.0f, -12.0f), Vec3(24.0f, 14.0f, 24.0f));
    j->cast_shadow = eng::GeometryInstance3D::SHADOW_CASTING_SETTING_OFF;
    // _animate goes through this list every frame, so a jet must leave it before its node is
    // freed.
    _jets.push_back(j);
    return j;
}

// Eight jets just inside the rim throw water towards the middle. With the default sizes they start
// at radius 15 - 1.2 - 0.1 = 13.7 and height 0.75, peak near 2.7 after 0.63 s and meet the water
// at 0.55 after about 1.3 s, near radius 9. The life of 1.45 s outlasts that flight, so drops
// don't vanish in the air.
void Fountain::_jets_ring() {
    auto nozzle = DressKit::cyl(0.12, 0.18, 0.3, 10);
    for (int i = 0; i < 8; ++i) {
        // The half step of 22.5 degrees keeps the jets off the x and z axes.
        const double a = TAU * i / 8 + TAU / 16;
        const Vec3 dir = v3(std::cos(a), 0, std::sin(a));
        const Vec3 at = float(R_BASIN - RIM_W - 0.1) * dir + v3(0, 0.75, 0);
        _jet(at, -3.6f * dir + v3(0, 6.2, 0), 140, 1.45);
        // The nozzle is 0.3 tall and centred 0.12 below the jet, so its top sits 0.03 above the
        // point where the drops start.
        _piece(nozzle, _gold(), at - v3(0, 0.12, 0));
    }
}

// ============================================================ [furniture]

bool Fountain::_clear(Vec2 p, double pad) const {
    // Without a world there are no markers to avoid, so every spot counts as clear.
    if (!main) return true;
    for (const MapEntry& m : main->world_data().markers) {
        // Portals need 3.5 more than other markers: a lamp with a pad of 2.5 stays 6.0 from a
        // portal. The distance is flat, so a marker's height plays no part, and a point exactly at
        // the limit is clear.
        const double need = pad + (MapData::text(*m, "type", "") == "portal" ? 3.5 : 0.0);
        if (glm::length(flat_pos(*m) - p) < need) return false;
    }
    return true;
}

// The trunk takes three draws and each crown five. They go into named locals one by one because
// C++ leaves the order of call arguments open, and drawing inside the calls could change the
// shapes between compilers.
std::unique_ptr<eng::Node3D> Fountain::_tree(eng::RandomNumberGenerator& rng, double size) {
    // Seventeen draws, always in this order, so the planters keep their shapes.
    auto t = std::make_unique<eng::Node3D>("Tree");
    const double trunk_h = rng.randf_range(1.6, 2.2) * size;
    const double lean_x = rng.randf_range(-0.08, 0.08), lean_z = rng.randf_range(-0.08, 0.08);
    // The trunk is centred at half its height, so it stands on the node's origin, and the lean
    // turns it slightly about that middle.
    DressKit::part(t.get(), DressKit::cyl(0.1 * size, 0.16 * size, trunk_h, 8), DressKit::std(Color::html("6b4a32"), 0.9),
                   v3(0, trunk_h / 2, 0), v3(lean_x, 0, lean_z));
    static const char* const GREENS[] = {"3f9f5a", "5fbf6a", "2f7f4a"};
    for (int k = 0; k < 3; ++k) {
        const double r = rng.randf_range(0.7, 1.1) * size;
        const double ox = rng.randf_range(-0.35, 0.35) * size, oz = rng.randf_range(-0.35, 0.35) * size;
        const double oy = rng.randf_range(-0.15, 0.25) * size;
        const int tone = int(rng.randi_range(0, 2));
        // Crowns climb from the trunk's top by 0.45 of the size: for a planter tree of size 0.8
        // they sit at 0, 0.36 and 0.72 above it, each shifted by up to 0.12 down or 0.2 up.
        DressKit::part(t.get(), DressKit::sphere(r, 10), DressKit::std(Color::html(GREENS[tone]), 0.8),
                       v3(ox, trunk_h + 0.45 * size * k + oy, oz));
    }
    return t;
}

// Three rings around the fountain: lamps at radius 33, benches at 29.5 and planters at 30.5. A
// slot too near a marker is left empty rather than moved, so the counters tell how many were
// really placed. The radii are plain numbers and don't follow R_PLAZA.
void Fountain::_lamps_benches_planters() {
    auto metal = DressKit::std(Color::html("241b33"), 0.35, 0.75);
    auto gold = _gold();
    auto wood = DressKit::t64("wood_planks") ? DressKit::painted("wood_planks", Color::html("8a5a3a"), 1.0, 0.7)
                                             : DressKit::std(Color::html("8a5a3a"), 0.7);
    // The fixed seed gives the same trees on every build. Only planters draw from it, and a
    // skipped planter draws nothing, so a marker that blocks one slot hands its tree to the next.
    eng::RandomNumberGenerator rng(33);

    auto base = DressKit::cyl(0.35, 0.45, 0.4, 12);
    auto post = DressKit::cyl(0.09, 0.12, 4.2, 10);
    auto band = DressKit::cyl(0.15, 0.15, 0.1, 10);
    auto arm = DressKit::box(v3(0.9, 0.06, 0.06));
    auto globe = DressKit::sphere(0.3, 12);
    auto cap = DressKit::cyl(0, 0.34, 0.3, 10);
    auto warm = DressKit::std(Color::html("ffe2a8"), 0.3, 0.0, 4.5);
    _lamps = _benches = _planters = 0;
    for (int i = 0; i < 14; ++i) {
        // The offset of 0.11 radians, about 6 degrees, keeps the first lamp from lining up with
        // the bench at angle 0.
        const double a = TAU * i / 14 + 0.11;
        const Vec2 p(float(33 * std::cos(a)), float(33 * std::sin(a)));
        if (!_clear(p, 2.5)) continue;
        auto* lamp = add<eng::Node3D>("Lamp");
        lamp->set_position(v3(p.x, 0, p.y));
        // Rotation and scale are spelled out only to reach the parent argument; with the lamp as
        // parent, positions count from its foot.
        _piece(base, metal, v3(0, 0.2, 0), Vec3(0.0f), Vec3(1.0f), lamp);
        _piece(post, metal, v3(0, 2.3, 0), Vec3(0.0f), Vec3(1.0f), lamp);
        for (double h : {1.2, 3.6}) _piece(band, gold, v3(0, h, 0), Vec3(0.0f), Vec3(1.0f), lamp);
        for (double s : {-1.0, 1.0}) {
            // Each arm is 0.9 long and centred 0.45 out, so it runs from the post's axis to the
            // globe's.
            _piece(arm, metal, v3(0.45 * s, 4.25, 0), Vec3(0.0f), Vec3(1.0f), lamp);
            _piece(globe, warm, v3(0.9 * s, 4.05, 0), Vec3(0.0f), Vec3(1.0f), lamp);
            _piece(cap, gold, v3(0.9 * s, 4.42, 0), Vec3(0.0f), Vec3(1.0f), lamp);
        }
        // One light between the two globes serves both, which halves the number of lights on the
        // ring.
        auto* light = lamp->add<eng::OmniLight3D>();
        light->light_color = Color::html("ffd89a");
        light->light_energy = 1.8f;
        light->omni_range = 11.0f;
        light->distance_fade_enabled = true;
        light->distance_fade_begin = 60.0f;
        light->set_position(v3(0, 4.1, 0));
        // The pieces have no collision, so one cylinder from the ground to 4.5 stands in for the
        // post. It is placed in the fountain's space, not the lamp's.
        _cyl_collider(0.25, 4.5, v3(p.x, 2.25, p.y));
        ++_lamps;
    }

    auto seat = DressKit::box(v3(2.4, 0.07, 0.16));
    auto back = DressKit::box(v3(2.4, 0.16, 0.06));
    auto leg = DressKit::box(v3(0.08, 0.5, 0.55));
    auto support = DressKit::box(v3(0.08, 0.55, 0.08));
    for (int i = 0; i < 12; ++i) {
        const double a = TAU * i / 12;
        const Vec2 p(float(29.5 * std::cos(a)), float(29.5 * std::sin(a)));
        if (!_clear(p, 2.8)) continue;
        // The atan2 turns local +z towards the centre, and the added PI turns it away again, so
        // the backrest on the +z side is outermost and a sitter faces the fountain. At p = (29.5,
        // 0) the yaw is PI / 2, which points +z along +x, outwards.
        const double yaw = std::atan2(-p.x, -p.y) + PI;
        auto* bench = add<eng::Node3D>("Bench");
        bench->set_position(v3(p.x, 0, p.y));
        bench->set_rotation(v3(0, yaw, 0));
        for (int k = 0; k < 3; ++k) _piece(seat, wood, v3(0, 0.48, -0.2 + 0.2 * k), Vec3(0.0f), Vec3(1.0f), bench);
        for (int k = 0; k < 2; ++k) _piece(back, wood, v3(0, 0.75 + 0.22 * k, 0.28), Vec3(0.0f), Vec3(1.0f), bench);
        for (double s : {-1.0, 1.0}) {
            _piece(leg, metal, v3(1.05 * s, 0.25, 0), Vec3(0.0f), Vec3(1.0f), bench);
            _piece(support, metal, v3(1.05 * s, 0.85, 0.3), Vec3(0.0f), Vec3(1.0f), bench);
        }
        // Covers the ground up to 0.55, so only the seat is solid and the back isn't. The collider
        // isn't a child of the bench and needs the same yaw passed in.
        _box_collider(v3(2.4, 0.55, 0.7), v3(p.x, 0.275, p.y), yaw);
        ++_benches;
    }

    // The profile climbs from the foot over the lip at 1.9 and runs in to radius 0, which closes
    // the pot with a surface at 0.95 in the middle.
    auto pot = lathe(rev({{1.5f, 0}, {1.7f, 0.2f}, {1.75f, 0.9f}, {1.9f, 1.0f}, {1.55f, 1.02f}, {0, 0.95f}}), 28, 0.6);
    auto pot_mat = _marble(Color::html("e8ddd0"));
    auto flower = DressKit::sphere(0.22, 8);
    static const char* const BLOOMS[] = {"ff9ad5", "ffd84a", "9ef0ff"};
    for (int i = 0; i < 12; ++i) {
        // Half a step, 15 degrees, puts each planter between two benches.
        const double a = TAU * i / 12 + TAU / 24;
        const Vec2 p(float(30.5 * std::cos(a)), float(30.5 * std::sin(a)));
        if (!_clear(p, 3.2)) continue;
        _solid(pot, pot_mat, v3(p.x, 0, p.y))->set_name("Planter");
        auto tree = _tree(rng, 0.8);
        // The root sits at 0.9, just under the pot's surface at 0.95, so no gap shows below the
        // trunk. The position must be set before the move below leaves this pointer empty.
        tree->set_position(v3(p.x, 0.9, p.y));
        add(std::move(tree));
        for (int k = 0; k < 5; ++k) {
            const double f = TAU * k / 5;
            _piece(flower, DressKit::std(Color::html(BLOOMS[k % 3]), 0.5, 0.0, 0.3),
                   v3(p.x + 1.2 * std::cos(f), 1.05, p.y + 1.2 * std::sin(f)));
        }
        ++_planters;
    }
}

// ============================================================ [fonts]

eng::Color Fountain::_bubble_colour(const std::string& id) const {
    // The dressing's bubble table: B1 to B7 in bubble order.
    if (id.size() == 2 && id[0] == 'B' && id[1] >= '1' && id[1] <= '7') return BUBBLE_COLS[size_t(id[1] - '1')];
    // Ids outside the table share one colour: \"B3\" takes entry 2 of BUBBLE_COLS, while \"B8\" or
    // \"B12\" ends up here.
    return Color::html("8ff0f0");
}

// Sets a font at each portal marker whose id starts with B. That test is looser than the one in
// _bubble_colour, so a portal \"B12\" still gets a font, in the fallback colour.
void Fountain::_bubble_fonts() {
    if (!main) return;
    auto bowl = lathe(rev({{1.5f, 0}, {1.45f, 0.15f}, {0.8f, 0.3f}, {0.6f, 0.55f}, {1.3f, 0.75f}, {1.38f, 0.85f}, {1.25f, 0.86f}, {0, 0.7f}}),
                      36, 0.6);
    auto ring = _torus(1.3, 1.42, 36);
    // The disc lies at 0.78, above the bowl's middle at 0.7 and below its lip at 0.86, and its
    // radius matches the lip's inner edge, so it fills the bowl like a liquid.
    auto dish = DressKit::cyl(1.25, 1.25, 0.02, 32);
    _fonts = 0;
    for (const MapEntry& m : main->world_data().markers) {
        const std::string id = MapData::text(*m, "id", "");
        if (MapData::text(*m, "type", "") != "portal" || id.rfind("B", 0) != 0) continue;
        const Vec2 p = flat_pos(*m);
        const Color c = _bubble_colour(id);
        _solid(bowl, _marble(), v3(p.x, 0, p.y))->set_name("Bubble font");
        _piece(ring, _gold(), v3(p.x, 0.8, p.y));
        auto* d = _piece(dish, DressKit::std(c, 0.05, 0.0, 1.2), v3(p.x, 0.78, p.y));
        d->cast_shadow = eng::GeometryInstance3D::SHADOW_CASTING_SETTING_OFF;
        // This light isn't added to _lights, so _animate neither moves it nor changes its
        // strength.
        auto* l = add<eng::OmniLight3D>();
        l->light_color = c;
        l->light_energy = 1.4f;
        l->omni_range = 5.0f;
        l->set_position(v3(p.x, 1.2, p.y));
        ++_fonts;
    }
}

// ============================================================ [city]

void Fountain::_city_below() {
    // The plane reaches 1200 to each side, while the shader has faded fully into the haze at 1020,
    // so its edge doesn't show as a line.
    auto ground = std::make_shared<eng::PlaneMesh>(Vec2(2400.0f, 2400.0f));
    auto gm = std::make_shared<eng::ShaderMaterial>(std::make_shared<eng::Shader>(CITY_SHADER));
    gm->resource_name = "city_below";
    auto* g = _piece(ground, gm, v3(0, -160, 0));
    g->set_name("City below");
    g->cast_shadow = eng::GeometryInstance3D::SHADOW_CASTING_SETTING_OFF;

    auto mat = std::make_shared<eng::StandardMaterial3D>(Color(1, 1, 1, 1));
    mat->shading_mode = eng::StandardMaterial3D::SHADING_MODE_UNSHADED;
    mat->billboard_mode = eng::StandardMaterial3D::BILLBOARD_ENABLED;
    mat->transparency = eng::StandardMaterial3D::TRANSPARENCY_ALPHA;
    // Additive blending gives the same result in any order, so the overlapping lights need no
    // sorting.
    mat->blend_mode = eng::StandardMaterial3D::BLEND_MODE_ADD;
    mat->disable_fog = true;
    mat->vertex_color_use_as_albedo = true;
    mat->albedo_texture = _soft_disc();
    mat->cast_shadows = false;
    mat->resource_name = "city_light";
    auto quad = std::make_shared<eng::QuadMesh>(Vec2(1.6f, 1.6f));
    auto mm = std::make_shared<eng::MultiMesh>();
    mm->mesh = quad;
    mm->use_colors = true;
    mm->set_instance_count(5000);
    static const char* const TONES[] = {"ffbf66", "ff994c", "cce6ff", "ff5959", "ffe6b2"};
    // A fixed seed, so the city is the same on every build; adding, removing or reordering a draw
    // in the loop changes every light after it.
    eng::RandomNumberGenerator rng(404);
    for (int k = 0; k < 5000; ++k) {
        // Picks a crossing on a street grid 46 apart. Even lights then slide along x and odd ones
        // along z, by up to one block, so they line the streets instead of filling the blocks.
        const double gx = double(rng.randi_range(-24, 24)) * 46.0;
        const double gz = double(rng.randi_range(-24, 24)) * 46.0;
        const double along = rng.randf_range(0.0, 46.0);
        Vec3 p = k % 2 == 0 ? v3(gx + along, -158, gz) : v3(gx, -158, gz + along);
        // The length includes the depth of 158, so the flat limit is about 1089. Lights beyond it
        // are scattered freely over a square of 1800, off the grid.
        if (glm::length(p) > 1100.0f) {
            // Drawn into a local first, so that x takes the earlier draw whatever order the
            // compiler evaluates arguments in.
            const double x = rng.randf_range(-900.0, 900.0);
            p = v3(x, -158, rng.randf_range(-900.0, 900.0));
        }
        const float s = float(rng.randf_range(0.6, 1.6));
        eng::Transform3D t(eng::Mat3(s), p);
        mm->set_instance_transform(k, t);
        const float alpha = float(rng.randf_range(0.35, 0.9));
        // Tones repeat every five lights and street directions every two, so each tone appears
        // along both directions.
        mm->set_instance_color(k, Color::html(TONES[k % 5]).with_alpha(alpha));
    }
    auto* lights = add<eng::MultiMeshInstance3D>(mm);
    lights->set_name("City lights");
    lights->material_override = mat;
    lights->cast_shadow = eng::GeometryInstance3D::SHADOW_CASTING_SETTING_OFF;
    _city_lights = lights;
}

// ============================================================ [kiosk]

void Fountain::_kiosk() {
    // Hides the stand that already exists for the marker and builds the kiosk in its place, so it
    // must run after that stand has been added to the world.
    if (!main) return;
    MapEntry wr;
    // The loop doesn't stop at a match, so the last wardrobe marker wins. Without one there is no
    // kiosk and _kiosk_node stays null.
    for (const MapEntry& m : main->world_data().markers)
        if (MapData::text(*m, "type", "") == "wardrobe") wr = m;
    if (!wr) return;

    // The grey-box stand the builder made for the marker goes: the kiosk takes its place.
    const std::vector<eng::Node*>& children = main->world_root()->get_children();
    // A copy, because the walk uses it as a stack, popping nodes and pushing their children, and
    // mustn't alter the world root's own list.
    std::vector<eng::Node*> todo(children.begin(), children.end());
    while (!todo.empty()) {
        eng::Node* n = todo.back();
        todo.pop_back();
        // Skips the fountain before its children are pushed, so nothing built here can be hidden
        // by its name.
        if (n == this) continue;
        for (eng::Node* c : n->get_children()) todo.push_back(c);
        // Matches by prefix, at any depth. Nodes are hidden rather than freed, so pointers to them
        // held elsewhere stay valid.
        if (auto* n3 = dynamic_cast<eng::Node3D*>(n); n3 && n3->get_name().rfind("Wardrobe", 0) == 0) n3->set_visible(false);
    }

    const Vec3 p = MapData::pos_of(*wr);
    auto gold = _gold();
    auto wood = DressKit::std(Color::html("5a3a2a"), 0.6);
    // The floor is the kiosk's one solid part; what is added through put below has no collision.
    // Its top lies at 0.25.
    _solid(lathe(rev({{2.2f, 0}, {2.3f, 0.1f}, {2.25f, 0.25f}, {0, 0.25f}}), 32, 0.6), _marble(Color::html("e8ddd0")), p)
        ->set_name("Kiosk floor");
    auto* k = add<eng::Node3D>("Kiosk");
    k->set_position(p);
    // The same turn as the benches: local +z points away from the plaza's centre and -z towards
    // it.
    k->set_rotation(v3(0, std::atan2(-p.x, -p.z) + PI, 0));
    _kiosk_node = k;
    auto put = [&](Ref<eng::Mesh> mesh, Ref<eng::Material> mat, const Vec3& at, const Vec3& rot = Vec3(0.0f),
                   const Vec3& sc = Vec3(1.0f)) { return _piece(std::move(mesh), std::move(mat), at, rot, sc, k); };

    static const char* const CANOPY[] = {"ff4d6d", "fffbe8", "3a86ff", "fffbe8", "ffd84a", "fffbe8"};
    auto cone = DressKit::cyl(0, 2.5, 1.3, 3);
    auto fringe = DressKit::sphere(0.2, 8);
    // Twelve three-sided cones share one axis, each turned 30 degrees further, and together form
    // the striped canopy. Colours repeat after six, so opposite segments match.
    for (int i = 0; i < 12; ++i) {
        const double a = TAU * i / 12;
        auto mat = DressKit::std(Color::html(CANOPY[i % 6]), 0.7);
        // Squashed along its own z: the scale acts before the turn.
        auto* seg = put(cone, mat, v3(0, 3.65, 0), v3(0, a, 0), v3(1, 1, 0.55));
        (void)seg;
        put(fringe, mat, v3(2.35 * std::cos(a), 2.95, 2.35 * std::sin(a)));
    }
    put(DressKit::cyl(2.45, 2.45, 0.12, 32), gold, v3(0, 3.0, 0));
    put(DressKit::sphere(0.35, 12), gold, v3(0, 4.45, 0));
    auto spike = DressKit::cyl(0.02, 0.07, 0.5, 6);
    for (int i = 0; i < 5; ++i) {
        const double a = TAU * i / 5;
        put(spike, gold, v3(0.3 * std::cos(a), 4.75, 0.3 * std::sin(a)), v3(0.4 * std::cos(a), 0, 0.4 * std::sin(a)));
    }
    auto kpost = DressKit::cyl(0.07, 0.09, 2.8, 8);
    for (int i = 0; i < 5; ++i) {
        // Runs from 207 to 333 degrees in steps of 31.5, where the sine is negative, so the five
        // posts stand in the half towards the plaza. Each reaches from the floor at 0.25 to 3.05,
        // just through the gold ring.
        const double a = PI * (1.15 + 0.7 * i / 4.0);
        put(kpost, gold, v3(2.1 * std::cos(a), 1.65, 2.1 * std::sin(a)));
    }
    // Turned a quarter about z, the cylinder lies along x and becomes the clothes rail, from -1.3
    // to 1.3.
    put(DressKit::cyl(0.04, 0.04, 2.6, 8), gold, v3(0, 2.2, 1.2), v3(0, 0, PI / 2));
    static const char* const HOODIES[] = {"ff4d6d", "3a86ff", "5fe08a", "ffd84a", "9b5de5", "1d1236"};
    auto body = DressKit::box(v3(0.36, 0.75, 0.12));
    auto sleeve = DressKit::box(v3(0.1, 0.5, 0.1));
    auto hook = DressKit::cyl(0.01, 0.01, 0.12, 4);
    for (int i = 0; i < 6; ++i) {
        const double x = -1.0 + 0.4 * i;
        auto cloth = DressKit::std(Color::html(HOODIES[i]), 0.8);
        put(body, cloth, v3(x, 1.75, 1.2));
        put(sleeve, cloth, v3(x - 0.2, 1.8, 1.2), v3(0, 0, 0.2));
        // The hook spans 2.11 to 2.23, which joins the top of the garment at 2.125 to the rail at
        // 2.2.
        put(hook, gold, v3(x, 2.17, 1.2));
    }
    static const char* const HATS[] = {"1a1420", "c3202e", "f2c14e"};
    auto stand = DressKit::cyl(0.05, 0.05, 1.0, 6);
    auto brim = DressKit::cyl(0.28, 0.3, 0.06, 16);
    auto crown = DressKit::cyl(0.16, 0.18, 0.18, 16);
    for (int i = 0; i < 3; ++i) {
        // The point h is the top of the stand: the stand hangs below it, and brim and crown stack
        // upwards from it.
        const Vec3 h = v3(-1.3 + 0.5 * i, 1.05, -0.9);
        auto felt = DressKit::std(Color::html(HATS[i]), 0.6);
        put(stand, wood, h - v3(0, 0.5, 0));
        put(brim, felt, h + v3(0, 0.03, 0));
        put(crown, felt, h + v3(0, 0.14, 0));
    }
    put(DressKit::box(v3(0.9, 1.9, 0.08)), gold, v3(1.2, 1.25, -1.2), v3(0, -0.6, 0));
    // Slightly thicker than the gold frame, 0.09 against 0.08, so the glass stands 0.005 proud on
    // both faces and doesn't flicker against it. The frame shows 0.07 all round.
    put(DressKit::box(v3(0.76, 1.76, 0.09)), DressKit::std(Color::html("cfe6f2"), 0.02, 1.0), v3(1.2, 1.25, -1.2), v3(0, -0.6, 0));
    auto sign = _sign_label("WARDROBE", Color::html("ffd98a"), 80, 0.009);
    // Turned to face the plaza, as the lookout's sign does: unturned, its front would face
    // away from everyone walking up to the kiosk.
    sign->set_position(v3(0, 5.2, 0));
    sign->set_rotation(v3(0, PI, 0));
    k->add(std::move(sign));
    auto* light = k->add<eng::OmniLight3D>();
    light->light_color = Color::html("ffe2b0");
    light->light_energy = 1.5f;
    light->omni_range = 6.0f;
    light->set_position(v3(0, 2.7, 0.4));
}

// ============================================================ [beat]

double Fountain::_beat() const {
    // Squaring weakens soft kicks more than strong ones: 0.5 gives 0.25, while 1 stays 1. Without
    // a world or a pulse the result is 0, which leaves the animation at its resting values.
    SongPulse* pulse = main ? main->song_pulse() : nullptr;
    if (!pulse) return 0.0;
    return pulse->kick * pulse->kick;
}

void Fountain::_process(double dt) { _animate(dt); }

// Reads the beat once, so water, lights and jets swell by the same amount within a frame. The
// record's spin and the lights' circling depend on time alone and go on without music.
void Fountain::_animate(double dt) {
    _t += dt;
    const double k = _beat();
    for (auto& m : water_mats) m->set_shader_parameter("pulse", k);
    for (auto& m : fall_mats) m->set_shader_parameter("pulse", k);
    if (_plaza_mat) _plaza_mat->set_shader_parameter("pulse", k);
    // 0.6 radians a second, a full turn in about 10.5 s at any frame rate.
    if (_record) _record->rotate_y(float(0.6 * dt));
    // Counts only the circling lights. Fixed ones skip the increment, so their place in the list
    // doesn't disturb the spacing.
    int i = 0;
    for (eng::OmniLight3D* l : _lights) {
        if (l->get_meta("fixed", false).as_bool(false)) {
            l->light_energy = float(3.0 + 2.0 * k);
            continue;
        }
        // Seven slots about 51 degrees apart, drifting by 0.15 radians a second, so a lap takes
        // about 42 s. Changing the number of circling lights means changing the 7 too.
        const double a = TAU * i / 7 + 0.15 * _t;
        const Vec3 at = v3(10.5 * std::cos(a), 0.3, 10.5 * std::sin(a));
        l->set_position(at);
        l->light_energy = float(2.0 + 2.5 * k);
        // The visible lamp follows 0.22 below its light. Both get coordinates from the same point,
        // so their parents must share one frame; a light without a lamp just moves alone.
        if (auto* lamp = l->get_meta("lamp").as_node<eng::Node3D>()) lamp->set_position(at - v3(0, 0.22, 0));
        ++i;
    }
    // At k = 1 the jets run 35 percent faster, and they return to normal speed as the kick fades.
    for (eng::CPUParticles3D* j : _jets) j->speed_scale = float(1.0 + 0.35 * k);
}
