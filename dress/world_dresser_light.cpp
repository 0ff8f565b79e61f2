// The picture steps of the pass: the school's mural, the map's art panels, the baked shade
// laid over the whole map from its bake files, and the painted light pools under every lamp
// with the warm spill of ground-floor windows, all in one picture shown by one decal.
#include "dress/world_dresser.h"

#include "dress/dress_world.h"
#include "engine/io/json.h"
#include "engine/io/paths.h"
#include "engine/physics/character_body3d.h"
#include "engine/render/decal.h"
#include "engine/render/image.h"
#include "engine/render/light_3d.h"
#include "engine/render/mesh_instance_3d.h"
#include "engine/render/primitive_mesh.h"
#include "engine/render/texture.h"
#include "objects/mover.h"
#include "objects/spirit.h"

#include <algorithm>
#include <functional>
#include <optional>
#include <cmath>
#include <map>
#include <tuple>

using namespace eng;

namespace {

constexpr float PI_F = float(M_PI);
Color hex(const char* h) { return Color::html(h); }

// Hex tint of the baked shade for each map id. _shade_color reads it when the look names no
// shade_color, and a map that is not listed gets 1d0f3a there.
const std::map<std::string, const char*> SHADE = {
    {"hub", "120a30"}, {"home", "120a30"}, {"w1", "1d0f3a"}, {"w2", "3a4a8a"}, {"w3", "3a2350"},
    {"w4", "5a2a6a"},  {"w5", "6a3020"},   {"w6", "7a4a6a"}, {"w7", "000000"}, {"middleman", "0a0618"},
};

std::string bake_path(const std::string& id, const char* ext) { return "assets/art/bake/" + id + "_ao." + ext; }

// The bake rectangle, when the JSON is there and holds its six numbers.
struct BakeBox {
    // x0 and z0 are the low corner, w runs along x and d along z. Decals are placed by their
    // centre, so both users add half the size.
    double x0, z0, w, d, ymin, ymax;
};
// All or nothing: a missing file, a root that is no object, or one absent or non-numeric key gives
// nullopt, so no caller sees a half-filled box.
std::optional<BakeBox> read_bake(const std::string& id) {
    auto path = data_path(bake_path(id, "json"));
    if (!path) return std::nullopt;
    auto j = read_json_file(*path);
    if (!j || !j->is_object()) return std::nullopt;
    BakeBox b{};
    // Paired by index with keys below, so the two lists must keep the same order.
    double* out[6] = {&b.x0, &b.z0, &b.w, &b.d, &b.ymin, &b.ymax};
    const char* keys[6] = {"x0", "z0", "w", "d", "ymin", "ymax"};
    for (int i = 0; i < 6; ++i) {
        if (!j->contains(keys[i]) || !(*j)[keys[i]].is_number()) return std::nullopt;
        *out[i] = (*j)[keys[i]].get<double>();
    }
    return b;
}

// Folds a missing file, a failed load and a zero-width picture into one null, so callers need a
// single test.
Ref<ImageTexture> picture(const std::string& path) {
    if (!ImageTexture::exists(path)) return nullptr;
    auto t = ImageTexture::load(path);
    return t && t->get_width() > 0 ? t : nullptr;
}

}  // namespace

// ============================================================ mural and art

void WorldDresser::_murals() {
    Ref<ImageTexture> pic = picture("assets/ui/block_tints_mural.png");
    if (!pic) return;
    for (const MapEntry& e : main->world_data().blocks) {
        const Json& b = *e;
        // rfind at position 0 tests for a prefix, so a longer name that starts this way gets a
        // mural too. A block without a rect has no wall to hang it on.
        if (MapData::text(b, "name", "").rfind("Westside High", 0) != 0 || !MapData::has(b, "rect")) continue;
        PlanarRect r = MapData::rect_of(b);
        double h = MapData::num(b, "h", 14.0);
        auto m = std::make_shared<StandardMaterial3D>();
        m->albedo_texture = pic;
        // The picture also lights itself at 0.35, which keeps the mural readable where little
        // light falls.
        m->emission_enabled = true;
        m->emission = Color(1, 1, 1, 1);
        m->emission_texture = pic;
        m->emission_energy_multiplier = 0.35f;
        m->roughness = 0.7f;
        // Three quarters of the block's height, with the width following the 768 to 1056 shape: h
        // = 14 gives 10.5 high and about 7.64 wide.
        auto quad = std::make_shared<QuadMesh>(Vec2(float(h * 0.75 * 768 / 1056), float(h * 0.75)));
        // Hangs 0.06 outside the low-x wall so the two surfaces do not flicker. The turn of minus
        // a quarter points the quad's +z face toward -x, away from the building.
        auto* mural = DressKit::part(stage(), quad, m, {float(r.x - 0.06), float(h * 0.5), float(r.center_z())}, {0, -PI_F / 2, 0});
        mural->set_name("Mural");
        mural->cast_shadow = GeometryInstance3D::SHADOW_CASTING_SETTING_OFF;
    }
}

void WorldDresser::_art_pieces() {
    const Json& art = main->world_data().get("art");
    if (!art.is_array()) return;
    for (const Json& e : art) {
        // Each test guards the one after it, so the order matters. An entry without a file name or
        // with fewer than three coordinates is passed over and the rest still load.
        if (!e.is_object() || !e.contains("file") || !e["file"].is_string() || !e.contains("at") || !e["at"].is_array() ||
            e["at"].size() < 3)
            continue;
        const double w = e.value("w", 6.0);
        auto panel = DressKit::art_panel(e["file"].get<std::string>(), w, e.value("glow", 0.35), e.value("transparent", false));
        // Leaves before the holder exists, so a panel that cannot be made leaves no empty frame or
        // posts behind.
        if (!panel) continue;
        const Vec3 at(float(e["at"][0].get<double>()), float(e["at"][1].get<double>()), float(e["at"][2].get<double>()));
        // Panel, frame and posts are children of one holder and use its local space, so a single
        // yaw turns them together. The raw pointer serves until the owner is moved to the stage.
        auto holder_owner = std::make_unique<Node3D>("ArtPiece");
        Node3D* holder = holder_owner.get();
        holder->set_position(at);
        holder->set_rotation({0, deg_to_rad(float(e.value("yaw", 0.0))), 0});
        // The panel's height is known only from its quad. With another mesh type it stays 0 and
        // the frame shrinks to its margins.
        float hgt = 0.0f;
        if (auto q = std::dynamic_pointer_cast<QuadMesh>(panel->mesh)) hgt = q->size.y;
        const float fw = float(w);
        // Three mountings, and flat wins over post. Flat turns the panel's face from +z to +y, so
        // it lies on the ground, and adds no frame.
        if (e.value("flat", false)) {
            panel->set_rotation({-PI_F / 2, 0, 0});
        } else if (e.value("post", false)) {
            auto steel = DressKit::std(hex("8d8a9e"), 0.4, 0.7);
            // Posts stand at 30 percent of the width on either side, x = -1.8 and 1.8 for a width
            // of 6. Their length is at.y and their centre half that below the panel's centre, so
            // they end at world height 0.
            for (float x : {-0.3f * fw, 0.3f * fw}) DressKit::part(holder, DressKit::cyl(0.22, 0.22, at.y, 8), steel, {x, -at.y / 2, -0.25f});
            // The board is 0.3 thick and centred at -0.2, so its front face ends at -0.05, just
            // behind the panel.
            DressKit::part(holder, DressKit::box({fw + 0.5f, hgt + 0.5f, 0.3f}), DressKit::std(hex("1d1236"), 0.6), {0, 0, -0.2f});
            DressKit::part(holder, DressKit::box({fw + 0.5f, 0.12f, 0.9f}), DressKit::std(hex("5a5868"), 0.5, 0.6), {0, -hgt / 2 - 0.35f, 0.25f});
        } else {
            // A missing key means the default dark frame, while an explicit null means no frame at
            // all.
            Json frame = e.contains("frame") ? e["frame"] : Json("15131a");
            if (!frame.is_null())
                DressKit::part(holder, DressKit::box({fw + 0.3f, hgt + 0.3f, 0.12f}), DressKit::std(_col(frame, hex("15131a")), 0.4, 0.4),
                               {0, 0, -0.07f});
        }
        // The move empties panel, so its rotation and mesh must be dealt with before this point.
        holder->add(std::move(panel));
        stage()->add(std::move(holder_owner));
    }
}

// ============================================================ baked shade

Color WorldDresser::_shade_color() const {
    // The look's own colour comes first, then the table by map, then the default.
    if (look.contains("shade_color")) return _col(look["shade_color"], hex("1d0f3a"));
    auto it = SHADE.find(main->world_map());
    return hex(it == SHADE.end() ? "1d0f3a" : it->second);
}

void WorldDresser::_baked_light() {
    std::optional<BakeBox> b = read_bake(main->world_map());
    Ref<ImageTexture> pic = picture(bake_path(main->world_map(), "png"));
    // Box and picture are both needed: one says where the shade lies, the other what it looks
    // like. A map lacking either simply goes without.
    if (!b || !pic) return;
    Color s = _shade_color();
    // Each pixel holds the same value, so 4 by 4 is enough. In the usual channel order green is
    // roughness, here 0.85, and blue is metal, here none.
    auto orm = Image::create(4, 4);
    orm->fill(Color(0, 0.85f, 0, 1));
    stage()->add_with<Decal>([&](Decal* decal) {
        decal->set_name("BakedLight");
        decal->texture_albedo = pic;
        decal->texture_orm = ImageTexture::create_from_image(orm);
        // Half of the shade colour is used, so a channel of 0.4 tints with 0.2. Alpha stays at
        // full.
        decal->modulate = Color(s.r * 0.5f, s.g * 0.5f, s.b * 0.5f, 1.0f);
        decal->albedo_mix = 0.4f;
        decal->normal_fade = 0.45f;
        decal->upper_fade = 0.0f;
        decal->lower_fade = 0.0f;
        decal->cull_mask = 1;
        decal->size = Vec3(float(b->w), float(b->ymax - b->ymin), float(b->d));
        // The centre of the bake box: x0 = -50 with w = 100 puts the decal at x = 0.
        decal->set_position({float(b->x0 + b->w / 2), float((b->ymin + b->ymax) / 2), float(b->z0 + b->d / 2)});
    });
}

// ============================================================ light pools

Ref<Image> WorldDresser::_pool_brush(int r, const Color& c, double amount) {
    // The odd size gives the brush a true middle pixel; a radius of 0 still makes a 1 by 1
    // picture.
    auto img = Image::create(2 * r + 1, 2 * r + 1);
    for (int y = 0; y <= 2 * r; ++y)
        for (int x = 0; x <= 2 * r; ++x) {
            // Distance from the middle as a share of the radius. A radius of 0 would divide by
            // zero, so it counts as the rim and comes out transparent.
            double dd = r > 0 ? std::hypot(x - r, y - r) / r : 1.0;
            // Halfway out, an amount of 0.8 has dropped to about 0.17. The corners lie past the
            // rim, where the power of a negative number would be NaN, so they get 0.
            double a = dd < 1.0 ? amount * std::pow(1.0 - dd, 2.2) : 0.0;
            img->set_pixel(x, y, Color(c.r, c.g, c.b, float(a)));
        }
    return img;
}

double WorldDresser::_pool_strength() const {
    double sun = main->world_sun() ? main->world_sun()->light_energy : 1.0;
    // A sun of 1.3 or more gives 0, one of 0.7 or less gives 1, and 1.0 gives 0.5, which is also
    // the result for a map without a sun.
    double k = std::clamp((1.3 - sun) / 0.6, 0.0, 1.0);
    if (style == "dusk") k = std::max(k, 0.45);
    // A number in the look replaces the whole result, dusk floor included, and is taken as it
    // stands after the clamp; 0 turns the painted light off.
    if (look.contains("light_pools") && look["light_pools"].is_number()) k = look["light_pools"].get<double>();
    return k;
}

void WorldDresser::_baked_glow() {
    // Only the box is needed here, so glow can appear on a map whose shade picture is missing. The
    // lamps are read from the stage, so they must have been added before this runs.
    std::optional<BakeBox> b = read_bake(main->world_map());
    if (!b) return;
    const double k = _pool_strength();
    if (k <= 0.01) return;
    // Rounded up so the canvas covers the whole box. The decal is sized from nx and nz, not from w
    // and d, to keep each pixel exactly GLOW_RES wide.
    const int nx = int(std::ceil(b->w / GLOW_RES)), nz = int(std::ceil(b->d / GLOW_RES));
    auto canvas = Image::create(nx, nz);
    // Black emits nothing, so only what is painted on top will glow.
    canvas->fill(Color(0, 0, 0, 1));

    // Ground outline and top height of a block that can stand between a lamp and the open ground.
    struct Cover {
        PlanarRect r;
        double top;
    };
    std::vector<Cover> covers;
    for (const MapEntry& e : main->world_data().blocks) {
        std::string kind = MapData::text(*e, "kind", "");
        static const char* KINDS[] = {"building", "walls", "roof", "tower", "floor", "platform", "dome"};
        if (std::none_of(std::begin(KINDS), std::end(KINDS), [&](const char* x) { return kind == x; }) || !MapData::has(*e, "rect"))
            continue;
        covers.push_back({MapData::rect_of(*e), MapData::num(*e, "y", 0.0) + MapData::num(*e, "h", 0.0)});
    }

    // Lamps of the same pixel radius, colour and strength share a brush. Strength is keyed in
    // tenths, so 0.41 and 0.48 both fall under 4 and use whichever was drawn first.
    std::map<std::tuple<int, std::string, int>, Ref<Image>> brushes;
    int pools = 0;
    // A std::function because the lambda calls itself. Children are visited last to first, and
    // that order decides which pool lies on top where two overlap.
    std::function<void(Node*)> walk = [&](Node* n) {
        const auto& kids = n->get_children();
        for (auto it = kids.rbegin(); it != kids.rend(); ++it) {
            Node* c = *it;
            // These can move while the painted pool cannot. The continue also skips their
            // children, so a lamp carried by one of them leaves no pool.
            if (dynamic_cast<CharacterBody3D*>(c) || dynamic_cast<Mover*>(c) || dynamic_cast<Spirit*>(c)) continue;
            auto* light = dynamic_cast<Light3D*>(c);
            auto* omni = dynamic_cast<OmniLight3D*>(c);
            auto* spot = dynamic_cast<SpotLight3D*>(c);
            if ((omni || spot) && light->is_visible() && light->light_energy > 0) {
                Vec3 p = light->get_global_position();
                // The vector's y holds world z, here and in the cover test below.
                Vec2 centre(p.x, p.z);
                double radius = 0;
                bool keep = true;
                if (omni) {
                    // An omni pool lies straight under its lamp at 70 percent of the range: 10
                    // gives 7, and 20 would give 14 but stops at 12.
                    radius = std::min(omni->omni_range * 0.7, 12.0);
                } else {
                    Vec3 dir = -light->get_global_transform().basis[2];
                    if (glm::length(dir) > 0) dir = glm::normalize(dir);
                    // A beam less than about 11.5 degrees below the horizon paints nothing. This
                    // also keeps the division below away from zero.
                    if (dir.y > -0.2f) keep = false;
                    // Length of the beam down to height 0: a lamp 6 up with dir.y = -0.8 needs
                    // 7.5. If the spot's range is shorter, the light never lands.
                    double dist = keep ? p.y / -dir.y : 0;
                    if (keep && spot->spot_range < dist) keep = false;
                    if (keep) {
                        // Slides the pool to where the beam lands. With dir.x = 0.6 and a distance
                        // of 7.5 that is 4.5 along x, and a 38 degree angle gives a radius near
                        // 5.9.
                        centre += Vec2(dir.x, dir.z) * float(dist);
                        radius = std::min(dist * std::tan(deg_to_rad(spot->spot_angle)), 30.0);
                    }
                }
                // Drops a pool whose centre lies under a block rising more than 0.3 above the
                // lamp. A lamp at 3 inside a block 6 high is dropped; one on its roof at 6.5
                // stays.
                for (const Cover& cv : covers)
                    if (keep && _in(cv.r, centre) && cv.top > p.y + 0.3) keep = false;
                if (keep && radius >= 1.0) {
                    // An energy of 2.4 or more gives 0.8, 1.2 gives 0.4, and weak lamps never fall
                    // below 0.24.
                    double amount = std::clamp(light->light_energy / 2.4, 0.3, 1.0) * 0.8;
                    int rr = int(radius / GLOW_RES);
                    Color lc = light->light_color;
                    auto key = std::make_tuple(rr, DressKit::_color_key(lc.with_alpha(1.0f)).substr(0, 6), int(amount * 10));
                    Ref<Image>& brush = brushes[key];
                    if (!brush) brush = _pool_brush(rr, lc, amount);
                    // Taking off rr puts the brush's middle pixel, not its corner, on the pool's
                    // centre.
                    canvas->blend_image(*brush, int((centre.x - b->x0) / GLOW_RES) - rr, int((centre.y - b->z0) / GLOW_RES) - rr);
                    ++pools;
                }
            }
            // Runs for lamps, hidden ones and plain nodes alike, since a lamp may sit at any
            // depth.
            walk(c);
        }
    };
    walk(stage());

    // Window spill needs real darkness: from the sun alone, an energy below 0.94. The dusk floor
    // of 0.45 does not reach it.
    if (k > 0.6) {
        Color spill = _col(look.value("window_spill", Json("ffc978")), hex("ffc978"));
        for (const MapEntry& e : main->world_data().blocks) {
            const Json& bl = *e;
            // Only buildings at least 5 high whose base is no higher than 1 have ground-floor
            // windows to spill from. A ghost key of whatever value rules a block out.
            if (MapData::text(bl, "kind", "") != "building" || MapData::num(bl, "h", 0.0) < 5 || MapData::num(bl, "y", 0.0) > 1 ||
                bl.contains("ghost") || !MapData::has(bl, "rect"))
                continue;
            PlanarRect r = MapData::rect_of(bl);
            int ox = int((r.x - b->x0) / GLOW_RES), oz = int((r.z - b->z0) / GLOW_RES);
            int len_x = int(r.w / GLOW_RES), len_z = int(r.d / GLOW_RES);
            // Makes a band three pixels deep along one wall, with alpha falling from 0.22 through
            // about 0.12 to 0.04.
            auto strip = [&](int w, int h, bool vertical, bool toward_positive) {
                auto img = Image::create(w, h);
                img->fill(Color(0, 0, 0, 0));
                for (int i = 0; i < 3; ++i) {
                    float a = float(0.22 * std::pow(1.0 - i / 3.0, 1.5));
                    // i counts away from the wall.
                    for (int t = 0; t < (vertical ? h : w); ++t) {
                        int line = toward_positive ? i : 2 - i;
                        if (vertical) img->set_pixel(line, t, spill.with_alpha(a));
                        else img->set_pixel(t, line, spill.with_alpha(a));
                    }
                }
                return img;
            };
            canvas->blend_image(*strip(len_x, 3, false, false), ox, oz - 3);       // north, the wall below
            canvas->blend_image(*strip(len_x, 3, false, true), ox, oz + len_z);    // south
            canvas->blend_image(*strip(3, len_z, true, false), ox - 3, oz);        // west
            canvas->blend_image(*strip(3, len_z, true, true), ox + len_x, oz);     // east
        }
    }
    // Nothing was painted, so no decal is needed. The 0.6 repeats the spill gate above and the two
    // must change together.
    if (pools == 0 && k <= 0.6) return;
    // The smaller levels are derived from the pixels, so this has to follow the last blend.
    canvas->generate_mipmaps();
    stage()->add_with<Decal>([&](Decal* decal) {
        decal->set_name("BakedGlow");
        decal->texture_emission = ImageTexture::create_from_image(canvas);
        decal->emission_energy = float(1.6 * k);
        decal->normal_fade = 0.3f;
        decal->upper_fade = 0.0f;
        decal->lower_fade = 0.0f;
        decal->cull_mask = 1;
        decal->size = Vec3(float(nx * GLOW_RES), float(b->ymax - b->ymin), float(nz * GLOW_RES));
        // Centred from the rounded-up size, so the canvas's first pixel still starts at x0 and z0.
        decal->set_position({float(b->x0 + nx * GLOW_RES / 2), float((b->ymin + b->ymax) / 2), float(b->z0 + nz * GLOW_RES / 2)});
    });
}
