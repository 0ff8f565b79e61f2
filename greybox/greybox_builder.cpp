// The grey-box builder: ground pieces, every block kind, the colour tables and grid
// materials, labels, room lights, the Ghost Step, beat, calm and mirror switches, and the
// markers with their pickups, touch areas and objects.
//
// Map: [tables] [construction and caches] [areas] [blocks] [dome shell] [labels and lights]
//      [switches] [markers]
#include "greybox/greybox_builder.h"

#include "core/sfx.h"
#include "engine/physics/area3d.h"
#include "engine/physics/static_body3d.h"
#include "engine/render/label_3d.h"
#include "engine/render/light_3d.h"
#include "engine/render/material.h"
#include "engine/render/mesh_instance_3d.h"
#include "engine/render/primitive_mesh.h"
#include "engine/render/shader_material.h"
#include "greybox/map_keys.h"
#include "greybox/marker_kinds.h"
#include "objects/bass_switch.h"
#include "objects/boss.h"
#include "objects/cue_point.h"
#include "objects/dig_spot.h"
#include "objects/mover.h"
#include "objects/record_crate.h"
#include "objects/ring_trial.h"
#include "objects/spirit.h"
#include "player/qz5_player.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

using eng::Color;
using eng::Vec3;

namespace {
constexpr double PI = 3.14159265358979323846;
// The UTF-8 bytes of the dot, written out so that the text does not depend on the source file's
// encoding.
const char* const MIDDLE_DOT = "\xc2\xb7";
}  // namespace

// ============================================================ [tables]

const std::map<std::string, std::string, std::less<>> GreyboxBuilder::AREA_COL = {
    {"grass", "53684c"}, {"road", "45444c"}, {"lot", "67646f"},  {"field", "4a8a4f"},
    {"hill", "7b7651"},  {"sunken", "43607a"}, {"yard", "5c7c54"},
};

const std::map<std::string, std::string, std::less<>> GreyboxBuilder::BLOCK_COL = {
    {"building", "9a8fae"}, {"ring", "e9e4f2"},  {"roof", "7c7090"},   {"floor", "8c8199"},
    {"platform", "d2ae58"}, {"ramp", "c49a48"},  {"tower", "d9795a"},  {"walls", "aa9ec0"},
    {"prop", "9c99a6"},     {"spiral", "d2ae58"}, {"car", "5c9be0"},   {"pole", "e0e0e8"},
    {"dome", "b9c6ff"},     {"gate", "b8bcc8"},  {"fence", "8a7356"},  {"beat", "c7d2fe"},
    {"bounce", "ff6fae"},   {"ghost", "8ae7ff"},
};

const std::map<std::string, std::string, std::less<>> GreyboxBuilder::MARK_COL = {
    {"start", "ffffff"},  {"tape", "e8b931"},   {"entry", "7fd1a8"},   {"npc", "6fb5ff"},  {"enemy", "ff4d5e"},
    {"weather", "8ae7ff"}, {"landmark", "c7a6ff"}, {"portal", "ff9ad5"}, {"station", "f2eee6"}, {"part", "c7a6ff"},
    {"cue", "ffc21a"},    {"switch", "e63946"}, {"dig", "b07a3a"},     {"trial", "3a86ff"}, {"wardrobe", "ff9ad5"},
    {"sign", "ffcf3a"},   {"exit", "ff9ad5"},   {"rift", "ff2040"},    {"boss", "15131a"},  {"updraft", "ffd84a"},
};

// A type without an entry gives white. _marker() comes here when a kind's label names no colour of
// its own.
Color GreyboxBuilder::mark_colour(const std::string& type) {
    auto it = MARK_COL.find(type);
    return it == MARK_COL.end() ? Color(1, 1, 1) : Color::html(it->second.c_str());
}

const std::array<const char*, 6> GreyboxBuilder::RAINBOW = {"ff4d6d", "ff9f1c", "ffe14d", "5fe08a", "4cc9f0", "9b5de5"};

namespace {

// Kinds are looked up by their exact text; an unknown one takes the fallback colour, so a new kind
// in a map still builds and shows.
Color area_colour(const std::string& kind) {
    auto it = GreyboxBuilder::AREA_COL.find(kind);
    return Color::html(it == GreyboxBuilder::AREA_COL.end() ? GreyboxBuilder::AREA_OTHER : it->second.c_str());
}

Color block_colour(const std::string& kind) {
    auto it = GreyboxBuilder::BLOCK_COL.find(kind);
    return Color::html(it == GreyboxBuilder::BLOCK_COL.end() ? GreyboxBuilder::BLOCK_OTHER : it->second.c_str());
}

// The ghost material's look per style; "rainbow" pieces take their own copies.
struct GhostLook {
    Color albedo;
    Color emission;
};
// A style other than "aurora" or "red", the empty one included, gets the pale blue look. "rainbow"
// gets it too, but _make_ghost() then gives its pieces their own colours instead.
GhostLook ghost_look(const std::string& style) {
    if (style == "aurora") return {Color(0.4f, 1.0f, 0.7f, 0.4f), Color(0.3f, 1.0f, 0.6f)};
    if (style == "red") return {Color(1.0f, 0.25f, 0.3f, 0.4f), Color(1.0f, 0.15f, 0.25f)};
    return {Color(0.54f, 0.9f, 1.0f, 0.35f), Color(0.4f, 0.85f, 1.0f)};
}

// The albedo's alpha sets how far the piece is seen through. The emission's alpha is forced to 1,
// since callers pass colours whose alpha was meant for the surface.
std::shared_ptr<eng::StandardMaterial3D> glow_material(const Color& albedo, const Color& emission, float energy) {
    auto m = std::make_shared<eng::StandardMaterial3D>(albedo);
    m->transparency = eng::StandardMaterial3D::TRANSPARENCY_ALPHA;
    m->emission_enabled = true;
    m->emission = emission.with_alpha(1.0f);
    m->emission_energy_multiplier = energy;
    return m;
}

}  // namespace

// Whole numbers lose their decimals: 12.0 gives "12" and 7.25 gives one decimal. The tolerance
// grows with the value, so 300.002 still reads "300" (0.002 is under 0.003), which hides the noise
// of float sums.
std::string GreyboxBuilder::number_text(double v) {
    double r = std::round(v);
    double tol = std::max(1e-5, 1e-5 * std::fabs(v));
    char buf[64];
    if (std::fabs(v - r) < tol)
        std::snprintf(buf, sizeof buf, "%.0f", r == 0 ? 0.0 : r);
    else
        std::snprintf(buf, sizeof buf, "%.1f", v);
    return buf;
}

Color GreyboxBuilder::darkened(const Color& c, float amount) {
    return {c.r * (1.0f - amount), c.g * (1.0f - amount), c.b * (1.0f - amount), c.a};
}

// The text has eight digits, alpha last, and serves as the cache key in mat(). Channels are
// clamped first, so a value above 1 prints as "ff" and not as three digits.
std::string GreyboxBuilder::hex_of(const Color& c) {
    auto byte = [](float f) { return int(std::lround(std::clamp(f, 0.0f, 1.0f) * 255.0f)); };
    char buf[16];
    std::snprintf(buf, sizeof buf, "%02x%02x%02x%02x", byte(c.r), byte(c.g), byte(c.b), byte(c.a));
    return buf;
}

// ============================================================ [construction and caches]

GreyboxBuilder::GreyboxBuilder(eng::Node3D* root_) : root(root_) {
    // The white is a placeholder, replaced at once by _recolor_ghost_mat(). The material object
    // itself stays the same for the builder's life, which lets later recolouring work in place.
    _ghost_mat = glow_material(Color(1, 1, 1), Color(1, 1, 1), 1.5f);
    _recolor_ghost_mat();
}

GreyboxBuilder::~GreyboxBuilder() = default;

// Changes the shared material in place, so ghost pieces that already hold it follow the new style
// without being visited.
void GreyboxBuilder::_recolor_ghost_mat() {
    GhostLook look = ghost_look(ghost_style);
    _ghost_mat->albedo_color = look.albedo;
    _ghost_mat->emission = look.emission;
    _ghost_mat->emission_energy_multiplier = 1.5f;
}

// One material per colour, shared by the pieces that ask for it: changing a parameter on the
// result would change them all. Colours that round to the same eight hex digits share an entry,
// and the first one asked for sets the exact tint.
std::shared_ptr<eng::ShaderMaterial> GreyboxBuilder::mat(const Color& colour) {
    std::string key = hex_of(colour);
    auto it = _mats.find(key);
    if (it != _mats.end()) return it->second;
    // A missing shader file leaves the material plain, tinted by base_color.
    auto m = std::make_shared<eng::ShaderMaterial>(eng::Shader::load(GRID_SHADER));
    m->set_shader_parameter("base_color", colour);
    m->resource_name = "grid_" + key;
    _mats.emplace(key, m);
    return m;
}

// Builds one box centred on pos and hands it to root; the returned pointer is borrowed. With
// collide the node is a StaticBody3D on layer 1, otherwise a bare Node3D, and callers that cast
// the result to a body rely on that.
eng::Node3D* GreyboxBuilder::box(const std::string& label, const Vec3& size, const Vec3& pos, const Color& colour,
                                 bool collide, const Vec3& rot) {
    std::unique_ptr<eng::Node3D> node_owner;
    if (collide) {
        auto body = std::make_unique<eng::StaticBody3D>();
        body->set_collision_layer(1);
        body->add_shape(std::make_shared<eng::BoxShape3D>(size));
        node_owner = std::move(body);
    } else {
        node_owner = std::make_unique<eng::Node3D>();
    }
    eng::Node3D* node = node_owner.get();
    node->set_name(valid_node_name(label));
    node->set_position(pos);
    if (rot != Vec3(0.0f)) node->set_rotation(rot);

    // Boxes of one size share one mesh; each node carries its own material override, so a
    // re-skin of one piece never touches another.
    auto* mi = node->add<eng::MeshInstance3D>(_shared_box(size));
    mi->set_name("Mesh");
    mi->material_override = mat(colour);

    // _block is set while build() works on a block, so pieces of areas and markers carry no
    // "block" entry.
    if (_block) node->set_meta("block", _block);
    root->add(std::move(node_owner));
    ++boxes;
    return node;
}

// ============================================================ [areas]

void GreyboxBuilder::build(const Map& data) {
    ghost_style = data.text("ghost_style", "");
    // The style is read before the blocks are built because _make_ghost() picks the material by
    // it; setting it later would leave rainbow pieces in the wrong look.
    _recolor_ghost_mat();

    // The pits are gathered in a first pass, since a ground area may stand before them in the map
    // and must still be cut around them.
    std::vector<PlanarRect> holes;
    for (const MapEntry& a : data.areas)
        if (AreaKeys::is_sunken(*a)) holes.push_back(MapData::rect_of(*a));
    for (const MapEntry& a : data.areas) _area(a, holes);

    for (const MapEntry& b : data.blocks) {
        // Held just for this block: box() tags its nodes with it, so a block made of many boxes,
        // such as walls or a spiral, has the same entry on each box. Left set, it would also mark
        // boxes built later for markers.
        _block = b;
        _block_piece(b);
        _block.reset();
    }
}

// Four cases, tested in order: ground slab, pit, raised solid, flat colour plate. The order
// matters, since the ground case ignores y and a pit must be taken before y is tested for a raised
// piece.
void GreyboxBuilder::_area(const MapEntry& e, const std::vector<PlanarRect>& holes) {
    const eng::Json& a = *e;
    std::string kind = AreaKeys::kind(a);
    Color colour = area_colour(kind);
    double y = AreaKeys::y(a);
    std::string name = AreaKeys::name(a);
    PlanarRect r = MapData::rect_of(a);
    auto tag = [&](eng::Node3D* n) { n->set_meta("area", e); };

    // The slab is 1 thick and centred at -0.5, so it spans -1 to 0. Each rectangle left after the
    // cut becomes its own box with the same name and tag.
    if (AreaKeys::is_ground(a)) {
        // The base slab: its top is at 0 whatever the area's y, with the pits cut out.
        for (const PlanarRect& p : MapData::subtract_all(r, holes))
            tag(box(name, Vec3(float(p.w), 1.0f, float(p.d)), Vec3(float(p.center_x()), -0.5f, float(p.center_z())), colour));
        return;
    }
    if (kind == "sunken") {
        // The floor is 0.5 thick and centred 0.25 below y, which puts its top at y: for y = -3 it
        // spans -3.5 to -3.
        tag(box(name + " floor", Vec3(float(r.w), 0.5f, float(r.d)),
                Vec3(float(r.center_x()), float(y - 0.25), float(r.center_z())), colour));
        // Small pits get a lamp 2.6 above their floor: 30 by 30 is 900 and is lit with a reach of
        // 22.5, while 40 by 25 is exactly 1000 and is not.
        if (r.area() < 1000.0)
            _room_light(Vec3(float(r.center_x()), float(y + 2.6), float(r.center_z())), float(std::max(r.w, r.d) * 0.75));
        // A pit at or above the ground has no walls to build.
        double depth = -y;
        if (depth <= 0) return;
        Color wall = darkened(colour, 0.25f);
        // The walls run from the pit floor up to the ground: for y = -3 they are 3 high and
        // centred at -1.5. Shifting them inwards by half their thickness keeps them inside the
        // pit's rectangle, so they do not cut into the slab around it.
        float cy = float(y / 2), t = 0.3f, half = 0.15f;
        tag(box(name + " wall N", Vec3(float(r.w), float(depth), t), Vec3(float(r.center_x()), cy, float(r.z + half)), wall));
        tag(box(name + " wall S", Vec3(float(r.w), float(depth), t), Vec3(float(r.center_x()), cy, float(r.end_z() - half)), wall));
        tag(box(name + " wall W", Vec3(t, float(depth), float(r.d)), Vec3(float(r.x + half), cy, float(r.center_z())), wall));
        tag(box(name + " wall E", Vec3(t, float(depth), float(r.d)), Vec3(float(r.end_x() - half), cy, float(r.center_z())), wall));
        return;
    }
    // A solid box from 0 up to y, with collision, so its top can be stood on; y = 2 gives a box 2
    // high centred at 1.
    if (y > 0) {
        tag(box(name, Vec3(float(r.w), float(y), float(r.d)), Vec3(float(r.center_x()), float(y / 2), float(r.center_z())), colour));
        return;
    }
    // Flat ground colour: a thin plate without collision, cut around the pits as well.
    for (const PlanarRect& p : MapData::subtract_all(r, holes))
        tag(box(name, Vec3(float(p.w), 0.04f, float(p.d)), Vec3(float(p.center_x()), 0.02f, float(p.center_z())), colour, false));
}

// ============================================================ [blocks]

void GreyboxBuilder::_block_piece(const MapEntry& e) {
    std::string kind = BlockKeys::kind(*e);
    if (kind == block_kind::WALLS) return _walls(e);
    if (kind == block_kind::RAMP) return _ramp(e);
    if (kind == block_kind::DOME) return _dome(e);
    if (kind == block_kind::RING) return _ring(e);
    if (kind == block_kind::POLE) return _pole(e);
    if (kind == block_kind::SPIRAL) return _spiral(e);
    if (kind == block_kind::CRATE) {
        // root owns the crate, as it does the movers below; the lists keep handles for later use
        // and must not free them.
        RecordCrate* c = root->add(RecordCrate::make(e));
        crates.push_back(c);
        return;
    }
    if (BlockKeys::is_mover_kind(kind)) {
        Mover* m = root->add(Mover::make(e));
        movers.push_back(m);
        return;
    }
    _plain(e);
}

void GreyboxBuilder::_plain(const MapEntry& e) {
    const eng::Json& b = *e;
    std::string kind = BlockKeys::kind(b);
    std::string name = BlockKeys::name(b);
    PlanarRect r = BlockKeys::rect(b);
    double y = BlockKeys::y(b), h = BlockKeys::h(b);
    bool ice = BlockKeys::ice(b), hot = BlockKeys::hot(b);
    // Ice comes before hot, and both before the kind's colour. A block that is both looks like ice
    // but still joins both groups further down.
    Color colour = ice ? Color::html(ICE_COL) : hot ? Color::html(HOT_COL) : block_colour(kind);
    // The cast holds because box() makes a StaticBody3D for a colliding piece; passing collide as
    // false here would make it invalid. y is the block's foot, so y = 2 and h = 3 give a box from
    // 2 to 5 centred at 3.5.
    auto* body = static_cast<eng::StaticBody3D*>(
        box(name, Vec3(float(r.w), float(h), float(r.d)), Vec3(float(r.center_x()), float(y + h / 2), float(r.center_z())), colour));

    // These steps run after box() has set the normal material, which they replace. A block that is
    // both ghost and mirror ends up with the mirror look, since that call comes second.
    if (BlockKeys::is_ghost_step(b)) _make_ghost(body);
    if (auto puddle = BlockKeys::mirror(b)) _make_mirror(body, *puddle);
    if (kind == block_kind::BOUNCE) {
        body->add_to_group("bounce");
        // The value is stored just for soft blocks; a normal one is in the group without it, so
        // readers need their own default for a missing entry.
        if (BlockKeys::soft(b)) body->set_meta("bounce", BlockKeys::SOFT_BOUNCE);
    }
    if (ice) body->add_to_group("ice");
    if (hot) body->add_to_group("hot");
    // The body is stored with its phase, and set_beat() compares that phase with the one now on.
    if (kind == block_kind::BEAT) beats.emplace_back(body, BlockKeys::beat_phase(b));
    if (BlockKeys::calm(b)) {
        calms.push_back(body);
        // Calm pieces start hidden and without collision, and stay so until set_calm(true).
        _switch(body, false);
    }
    if (kind == block_kind::GATE) {
        if (auto sign = BlockKeys::sign(b)) {
            // The gate's own sign stays when the world is dressed, so it is no gb_label.
            root->add_with<eng::Label3D>([&](eng::Label3D* l) {
                l->set_name("GateSign");
                l->font_size = 64;
                l->pixel_size = 0.012f;
                l->outline_size = 14;
                l->outline_modulate = Color::html("1d1236");
                l->modulate = Color::html("ffcf3a");
                l->billboard = eng::StandardMaterial3D::BILLBOARD_FIXED_Y;
                // The sign hangs at the gate's top, but at most 4 above its foot: a gate 9 high
                // carries it at 4, one 3 high at 3, where it can still be read from the ground.
                l->set_position(Vec3(float(r.center_x()), float(y + std::min(h, 4.0)), float(r.center_z())));
            }, *sign);
        }
    }
    // The label gives the height of the top above 0, not the block's own height: y = 2 and h = 10
    // read 12m. Towers get one whatever their size, buildings only above 120 in area.
    if (kind == block_kind::TOWER || (kind == block_kind::BUILDING && r.area() > 120.0)) _height_label(name, y + h, r);
}

// Builds four sides, each cut into upright pieces around its doors. For a side 10 long and 4 high
// with a door at 3, 2 wide and 2.5 high, that gives 0 to 3 and 5 to 10 at full height, and a
// lintel from 2.5 to 4 over the door.
void GreyboxBuilder::_walls(const MapEntry& e) {
    const eng::Json& b = *e;
    PlanarRect r = BlockKeys::rect(b);
    double y0 = BlockKeys::y(b), h = BlockKeys::h(b), t = BlockKeys::t(b);
    std::string name = BlockKeys::name(b);
    Color colour = block_colour(block_kind::WALLS);
    std::vector<WallDoor> doors = BlockKeys::doors(b);

    // A piece of one side: a to b runs along the side from its low x or low z end, bot to top runs
    // up from the wall's foot.
    struct Seg {
        double a, b, bot, top;
    };
    for (const char* side : {"n", "s", "w", "e"}) {
        bool along_x = side[0] == 'n' || side[0] == 's';
        double len = along_x ? r.w : r.d;
        std::vector<WallDoor> mine;
        for (const WallDoor& d : doors)
            if (d.side == side) mine.push_back(d);
        // The sweep below needs the doors in order of offset. The stable sort keeps doors with
        // equal offsets in the map's order, so the result is the same on each load.
        std::stable_sort(mine.begin(), mine.end(), [](const WallDoor& p, const WallDoor& q) { return p.offset < q.offset; });

        std::vector<Seg> segs;
        double cursor = 0;
        for (const WallDoor& d : mine) {
            double o = d.offset, w = d.width;
            // Per door: the full-height piece up to it, the sill when it starts above the foot (a
            // window), then the lintel when it ends below the top. cursor then marks where the
            // next full-height piece begins.
            if (o > cursor) segs.push_back({cursor, o, 0, h});
            if (d.bottom > 0) segs.push_back({o, o + w, 0, d.bottom});
            if (d.bottom + d.height < h) segs.push_back({o, o + w, d.bottom + d.height, h});
            cursor = o + w;
        }
        // A side without doors has cursor still at 0, so this adds the whole side as one piece.
        if (cursor < len) segs.push_back({cursor, len, 0, h});

        for (Seg s : segs) {
            // A door reaching past the side's end or above the wall is cut to the wall.
            s.a = std::max(s.a, 0.0);
            s.b = std::min(s.b, len);
            s.bot = std::max(s.bot, 0.0);
            s.top = std::min(s.top, h);
            double L = s.b - s.a, H = s.top - s.bot;
            // Clipping can leave nothing, for instance of a door that starts beyond the end of the
            // side; a box of zero or negative size must not be built.
            if (L <= 0 || H <= 0) continue;
            double mid = (s.a + s.b) / 2, cy = y0 + (s.bot + s.top) / 2;
            Vec3 size, pos;
            // North is the low z edge, south the high z, west the low x and east the high x. Half
            // the thickness is added or taken off so that the walls stay inside the block's
            // rectangle.
            switch (side[0]) {
                case 'n': size = {float(L), float(H), float(t)}; pos = {float(r.x + mid), float(cy), float(r.z + t / 2)}; break;
                case 's': size = {float(L), float(H), float(t)}; pos = {float(r.x + mid), float(cy), float(r.end_z() - t / 2)}; break;
                case 'w': size = {float(t), float(H), float(L)}; pos = {float(r.x + t / 2), float(cy), float(r.z + mid)}; break;
                default: size = {float(t), float(H), float(L)}; pos = {float(r.end_x() - t / 2), float(cy), float(r.z + mid)}; break;
            }
            box(name, size, pos, colour);
        }
    }

    float reach = float(std::max(r.w, r.d) * 0.75);
    // One lamp per storey of 4, the first 2.6 above the foot: walls 10 high get lamps at 2.6 and
    // 6.6, and walls of 2.6 or less get none.
    for (double hy = 2.6; hy < h; hy += 4.0)
        _room_light(Vec3(float(r.center_x()), float(y0 + hy), float(r.center_z())), reach);
    // A bracketed note is dropped from the label, so "Hall (open)" reads "Hall". Without " ("
    // find() gives npos, and substr() then keeps the whole name.
    if (r.area() > 120.0) _height_label(name.substr(0, name.find(" (")), y0 + h, r);
}

// A tilted slab 0.4 thick whose length is the slope, not the ground distance: a run of 4 with a
// rise of 3 gives a length of 5 and a tilt of about 36.9 degrees.
void GreyboxBuilder::_ramp(const MapEntry& e) {
    const eng::Json& b = *e;
    PlanarRect r = BlockKeys::rect(b);
    double y0 = BlockKeys::y(b), rise = BlockKeys::h(b);
    std::string up = BlockKeys::up(b);
    bool along_z = !up.empty() && up.back() == 'z';
    double run = along_z ? r.d : r.w;
    double a = std::atan2(rise, run);
    double L = std::sqrt(run * run + rise * rise);
    Vec3 size = along_z ? Vec3(float(r.w), 0.4f, float(L)) : Vec3(float(L), 0.4f, float(r.d));
    // The centre is lowered by the upright share of half the thickness, so that the middle of the
    // top face, not of the slab, lies at half the rise. With run 4, rise 3 and y0 = 0 that is 1.5
    // - 0.2 x 0.8 = 1.34.
    Vec3 pos(float(r.center_x()), float(y0 + rise / 2 - 0.2 * std::cos(a)), float(r.center_z()));
    float fa = float(a);
    // The signs follow the right-hand rule: a positive turn about x lowers the +z end, so "+z"
    // needs a negative one, while a positive turn about z lifts the +x end. A direction matching
    // none of the four leaves the slab level.
    Vec3 rot(0.0f);
    if (up == "+z") rot = {-fa, 0, 0};
    else if (up == "-z") rot = {fa, 0, 0};
    else if (up == "+x") rot = {0, 0, fa};
    else if (up == "-x") rot = {0, 0, -fa};
    box(BlockKeys::name(b), size, pos, block_colour(block_kind::RAMP), true, rot);
}

void GreyboxBuilder::_ring(const MapEntry& e) {
    const eng::Json& b = *e;
    PlanarRect r = BlockKeys::rect(b);
    double t = BlockKeys::t(b), h = BlockKeys::h(b), y = BlockKeys::y(b);
    // R is the circle through the middle of the band, so that its outer face touches the block's
    // width: 20 wide with a band of 1 gives 9.5. The block's depth is used for the centre alone.
    double R = r.w / 2 - t / 2;
    // A band wider than the ring has no circle to lie on.
    if (!(R > 0)) return;
    constexpr int N = 40;
    // Each piece is 8 percent longer than its share of the circle, so neighbours overlap and the
    // outer side shows no gaps at the joints: with R = 9.5 the share is about 1.49 and the piece
    // about 1.61.
    double s = 2 * PI * R / N * 1.08;
    Color colour = block_colour(block_kind::RING);
    for (int i = 0; i < N; ++i) {
        // The piece is turned by -a because a positive turn about y takes the x axis towards -z.
        // This way its thin side points out from the centre and its long side follows the circle.
        double a = 2 * PI * i / N;
        box("Ring", Vec3(float(t), float(h), float(s)),
            Vec3(float(r.center_x() + R * std::cos(a)), float(y + h / 2), float(r.center_z() + R * std::sin(a))), colour, true,
            Vec3(0.0f, float(-a), 0.0f));
    }
}

// Built by hand instead of through box(), since it needs a round shape and a body whose origin is
// at the foot. It therefore sets its own name, layer and block entry and counts itself in boxes.
void GreyboxBuilder::_pole(const MapEntry& e) {
    const eng::Json& b = *e;
    PlanarRect r = BlockKeys::rect(b);
    double y = BlockKeys::y(b), h = BlockKeys::h(b);
    float radius = float(std::max(r.w, r.d) / 2);
    std::string name = BlockKeys::name(b);

    auto body_owner = std::make_unique<eng::StaticBody3D>();
    eng::StaticBody3D* body = body_owner.get();
    body->set_name(valid_node_name(name));
    body->set_collision_layer(1);
    body->set_position(Vec3(float(r.center_x()), float(y), float(r.center_z())));
    body->add_to_group("pole");
    // Both ends are measured from the body's origin, which is the pole's foot, so they do not
    // contain y: a pole at y = 5 with h = 8 still has 0 and 8.
    body->set_meta("base", 0.0);
    body->set_meta("top", h);
    // The dressing's pole row finds poles by their block, as it does every other piece.
    body->set_meta("block", e);
    // Shape and mesh are centred on their own middle, so both are raised by half the height to
    // stand on the foot. They must move together, or the pole seen and the pole touched would
    // differ.
    eng::Transform3D up;
    up.origin = Vec3(0.0f, float(h / 2), 0.0f);
    body->add_shape(std::make_shared<eng::CylinderShape3D>(radius, float(h)), up);
    auto* mi = body->add<eng::MeshInstance3D>(std::make_shared<eng::CylinderMesh>(radius, radius, float(h), 12));
    mi->set_name("Mesh");
    mi->set_position(up.origin);
    mi->material_override = mat(block_colour(block_kind::POLE));
    root->add(std::move(body_owner));
    ++boxes;

    label3d(name + " (climb)", Vec3(float(r.center_x()), float(y + h + 0.8), float(r.center_z())), Color(1, 1, 1, 0.8f), 40, 30.0f);
}

void GreyboxBuilder::_spiral(const MapEntry& e) {
    const eng::Json& b = *e;
    double size = BlockKeys::step_size(b);
    bool ice = BlockKeys::ice(b), ghost = BlockKeys::ghost(b);
    Color colour = ice ? Color::html(ICE_COL) : block_colour(block_kind::SPIRAL);
    std::string name = BlockKeys::name(b);
    for (const Vec3& p : MapData::spiral_steps(b)) {
        auto* step = static_cast<eng::StaticBody3D*>(
            box(name, Vec3(float(size), 0.4f, float(size)), Vec3(p.x, p.y - 0.2f, p.z), colour));
        // A ghost step loses its ice colour here, as _make_ghost() replaces the material, yet it
        // still joins the "ice" group. In the rainbow style each step takes the next colour.
        if (ghost) _make_ghost(step);
        if (ice) step->add_to_group("ice");
    }
}

// ============================================================ [dome shell]

namespace {

using Poly = std::vector<Vec3>;

// Outside the half-space is dot(n, p) > d.
struct Plane {
    Vec3 n;
    float d;
};

// Cuts a convex polygon by a plane, keeping the order of the corners on both sides. A corner
// exactly on the plane goes to the back. front and back are added to, so callers pass them empty.
void split(const Poly& p, const Plane& pl, Poly& front, Poly& back) {
    size_t n = p.size();
    for (size_t i = 0; i < n; ++i) {
        const Vec3& a = p[i];
        const Vec3& b = p[(i + 1) % n];
        float da = glm::dot(pl.n, a) - pl.d, db = glm::dot(pl.n, b) - pl.d;
        if (da > 0) front.push_back(a);
        else back.push_back(a);
        // The crossing is found by the ratio of the distances: da = 1 and db = -3 give a quarter
        // of the way from a to b. The two lie on different sides, so da - db cannot be 0. The new
        // corner belongs to both parts, which closes each along the cut.
        if ((da > 0) != (db > 0)) {
            Vec3 x = a + (b - a) * (da / (da - db));
            front.push_back(x);
            back.push_back(x);
        }
    }
}

// The parts of a convex polygon outside a convex box given by its outward planes.
void keep_outside(const Poly& p, const std::vector<Plane>& box, size_t i, std::vector<Poly>& out) {
    if (p.size() < 3 || i == box.size()) return;
    Poly front, back;
    split(p, box[i], front, back);
    if (front.size() >= 3) out.push_back(std::move(front));
    if (back.size() >= 3) keep_outside(back, box, i + 1, out);
}

// Collects triangles wound counter-clockwise as seen from the side `facing` gives.
struct ShellSurface {
    eng::SurfaceArrays arrays;
    void tri(Vec3 a, Vec3 b, Vec3 c, const Vec3& na, const Vec3& nb, const Vec3& nc) {
        // The cross product's length is twice the triangle's area, so slivers and repeated
        // corners, which the cuts and the dome's pole produce, are dropped here before they reach
        // the mesh or the collision.
        Vec3 cr = glm::cross(b - a, c - a);
        if (glm::dot(cr, cr) < 1e-12f) return;
        Vec3 want = na + nb + nc;
        Vec3 n0 = na, n1 = nb, n2 = nc;
        // The wanted normals decide the winding: when the corners run the other way, two of them
        // change places along with their normals. Callers may therefore pass corners in either
        // order.
        if (glm::dot(cr, want) < 0) {
            std::swap(b, c);
            std::swap(n1, n2);
        }
        for (auto [p, n] : {std::pair{a, n0}, std::pair{b, n1}, std::pair{c, n2}}) {
            arrays.vertices.push_back(p);
            arrays.normals.push_back(n);
            // Texture coordinates come from the position, so pieces that meet continue the same
            // pattern without stored coordinates.
            arrays.uvs.push_back(eng::Vec2(p.x + p.z, p.y));
        }
    }
    // A fan from the first corner, which covers the polygon without overlap only while it is
    // convex. The inputs here are triangles, their cuts and convex strips, so that holds.
    void poly(const Poly& p, const std::function<Vec3(const Vec3&)>& normal) {
        for (size_t i = 1; i + 1 < p.size(); ++i) tri(p[0], p[i], p[i + 1], normal(p[0]), normal(p[i]), normal(p[i + 1]));
    }
};

}  // namespace

// Builds a half sphere with an outer and an inner skin, cuts a doorway out of both, then closes
// the cut with a ground rim, two jambs and a head. All points are relative to the dome's centre on
// its base; the body's position moves them into the world.
void GreyboxBuilder::_dome(const MapEntry& e) {
    const eng::Json& b = *e;
    PlanarRect r = BlockKeys::rect(b);
    float R = float(r.w / 2);
    // The shell is 0.3 thick. For a radius of 0.3 or less the inner radius becomes 0, and the
    // inner skin is left out.
    float Ri = std::max(R - 0.3f, 0.0f);
    constexpr int SEG = 32, RINGS = 16;  // around, and pole to pole (so 8 in the upper half)
    constexpr float HW = 0.9f, DOOR_H = 2.6f, DOOR_D = 1.0f;

    // The door box, as the planes whose outer sides are kept. The shell lies above its base,
    // so the box's floor plane is left out.
    std::vector<Plane> door = {{{-1, 0, 0}, HW}, {{1, 0, 0}, HW}, {{0, 1, 0}, DOOR_H}, {{0, 0, -1}, -(R - DOOR_D)}, {{0, 0, 1}, R + DOOR_D}};

    ShellSurface outer, inner;
    // facing turns the normals: 1 points them away from the centre for the outer skin, -1 towards
    // it for the inner one. ShellSurface::tri() then winds the triangles to match.
    auto sphere = [&](float rad, ShellSurface& into, float facing) {
        auto at = [&](int i, int j) {
            float th = float(2 * PI * i / SEG), ph = float(PI * j / RINGS);
            return Vec3(rad * std::cos(ph) * std::sin(th), rad * std::sin(ph), rad * std::cos(ph) * std::cos(th));
        };
        auto normal = [facing](const Vec3& p) { return glm::normalize(p) * facing; };
        // j stops at the top, so there is no lower half. The four corners of a patch need not lie
        // in one plane, so it is split into two triangles, which do and can be cut by the door's
        // planes.
        for (int j = 0; j < RINGS / 2; ++j)
            for (int i = 0; i < SEG; ++i) {
                Poly quad_a = {at(i, j), at(i + 1, j), at(i + 1, j + 1)};
                Poly quad_b = {at(i, j), at(i + 1, j + 1), at(i, j + 1)};
                for (const Poly* q : {&quad_a, &quad_b}) {
                    std::vector<Poly> kept;
                    keep_outside(*q, door, 0, kept);
                    for (const Poly& k : kept) into.poly(k, normal);
                }
            }
    };
    sphere(R, outer, 1.0f);
    if (Ri > 0) sphere(Ri, inner, -1.0f);

    // The shell's cut edge on the ground, facing down.
    auto down = [](const Vec3&) { return Vec3(0, -1, 0); };
    // The rim runs from Ri to R at height 0, in the same steps as the spheres, so its corners meet
    // theirs. It is cut by the door as well, or it would leave a bar across the doorway.
    for (int i = 0; i < SEG; ++i) {
        float t0 = float(2 * PI * i / SEG), t1 = float(2 * PI * (i + 1) / SEG);
        Vec3 o0(R * std::sin(t0), 0, R * std::cos(t0)), o1(R * std::sin(t1), 0, R * std::cos(t1));
        Vec3 i0(Ri * std::sin(t0), 0, Ri * std::cos(t0)), i1(Ri * std::sin(t1), 0, Ri * std::cos(t1));
        for (const Poly& q : {Poly{o0, o1, i1}, Poly{o0, i1, i0}}) {
            std::vector<Poly> kept;
            keep_outside(q, door, 0, kept);
            for (const Poly& k : kept) outer.poly(k, down);
        }
    }

    // The doorway's jambs and head: where the door box's faces pass through the shell.
    // (For small domes the box's back face also grazes the shell at the head's corners; that
    // sliver is left open.)
    auto clampz = [&](float z) { return std::clamp(z, R - DOOR_D, R + DOOR_D); };
    // Gives where a line along z enters and leaves the shell, limited to the door box. With R = 6,
    // Ri = 5.7 and q = 0.81 the span is about 5.63 to 5.93. The max() keeps the root real where
    // the line misses the sphere, as in domes smaller than the door.
    auto zspan = [&](float q) {  // q: the squared distance off the z axis
        return std::pair{clampz(std::sqrt(std::max(Ri * Ri - q, 0.0f))), clampz(std::sqrt(std::max(R * R - q, 0.0f)))};
    };
    // The curved edges of jambs and head are followed in eight straight strips each; more strips
    // would fit the spheres more closely.
    constexpr int STRIPS = 8;
    for (float sx : {-1.0f, 1.0f}) {
        // The jamb's normal points into the doorway: at the right side, x = 0.9, it faces -x.
        Vec3 n(-sx, 0, 0);
        auto nf = [n](const Vec3&) { return n; };
        float x = sx * HW;
        for (int k = 0; k < STRIPS; ++k) {
            float ya = DOOR_H * k / STRIPS, yb = DOOR_H * (k + 1) / STRIPS;
            auto [za_in, za_out] = zspan(x * x + ya * ya);
            auto [zb_in, zb_out] = zspan(x * x + yb * yb);
            // A strip is skipped when the shell has no thickness at either of its edges; with
            // thickness at one edge it is still drawn and tapers to a point.
            if (za_out - za_in <= 1e-4f && zb_out - zb_in <= 1e-4f) continue;
            outer.poly({{x, ya, za_in}, {x, ya, za_out}, {x, yb, zb_out}, {x, yb, zb_in}}, nf);
        }
    }
    {
        auto nf = [](const Vec3&) { return Vec3(0, -1, 0); };
        for (int k = 0; k < STRIPS; ++k) {
            float xa = -HW + 2 * HW * k / STRIPS, xb = -HW + 2 * HW * (k + 1) / STRIPS;
            auto [za_in, za_out] = zspan(xa * xa + DOOR_H * DOOR_H);
            auto [zb_in, zb_out] = zspan(xb * xb + DOOR_H * DOOR_H);
            if (za_out - za_in <= 1e-4f && zb_out - zb_in <= 1e-4f) continue;
            outer.poly({{xa, DOOR_H, za_in}, {xa, DOOR_H, za_out}, {xb, DOOR_H, zb_out}, {xb, DOOR_H, zb_in}}, nf);
        }
    }

    // The collision takes a copy of the corners of both skins, and must do so before the arrays
    // are moved into the mesh further down, which leaves them empty.
    std::vector<Vec3> faces = outer.arrays.vertices;
    faces.insert(faces.end(), inner.arrays.vertices.begin(), inner.arrays.vertices.end());

    // The body holds the shell's collision; its look sits one level down, so the dressing
    // (which re-skins a piece's first direct mesh child) leaves the dome as it is.
    auto body_owner = std::make_unique<eng::StaticBody3D>();
    eng::StaticBody3D* body = body_owner.get();
    body->set_name("Dome");
    body->set_collision_layer(1);
    body->set_position(Vec3(float(r.center_x()), float(BlockKeys::y(b)), float(r.center_z())));
    body->set_meta("block", e);
    body->add_shape(std::make_shared<eng::ConcavePolygonShape3D>(std::move(faces)));

    auto mesh = std::make_shared<eng::ArrayMesh>();
    mesh->add_surface_from_arrays(std::move(outer.arrays), mat(block_colour(block_kind::DOME)));
    // The inner skin is its own surface, so it can have a dark, plain material while the outside
    // keeps the grid.
    if (!inner.arrays.vertices.empty()) {
        auto in_mat = std::make_shared<eng::StandardMaterial3D>(Color::html("231d40"));
        in_mat->roughness = 0.7f;
        mesh->add_surface_from_arrays(std::move(inner.arrays), in_mat);
    }
    auto shell_owner = std::make_unique<eng::Node3D>("Shell");
    eng::Node3D* shell = shell_owner.get();
    auto* mi = shell->add<eng::MeshInstance3D>(mesh);
    mi->set_name("Mesh");
    body->add(std::move(shell_owner));
    root->add(std::move(body_owner));
}

// ============================================================ [labels and lights]

eng::Label3D* GreyboxBuilder::label3d(const std::string& text, const Vec3& pos, const Color& colour, int size, float range_end) {
    auto* l = root->add_with<eng::Label3D>([&](eng::Label3D* l) {
        l->set_name("Label");
        l->font_size = size;
        l->pixel_size = 0.01f;
        l->outline_size = 14;
        l->outline_modulate = Color(0, 0, 0, 0.85f);
        l->modulate = colour;
        l->billboard = eng::StandardMaterial3D::BILLBOARD_ENABLED;
        l->visibility_range_end = range_end;
        l->autowrap_mode = eng::Label3D::AUTOWRAP_WORD;
        l->width = 900.0f;
        l->set_position(pos);
        l->add_to_group("gb_label");
    }, text);
    return l;
}

eng::Label3D* GreyboxBuilder::_height_label(const std::string& name, double top, const PlanarRect& r) {
    std::string text = name + " " + MIDDLE_DOT + " " + number_text(top) + "m";
    return label3d(text, Vec3(float(r.center_x()), float(top + 1.5), float(r.center_z())), Color(1, 1, 1, 0.8f), 90, 160.0f);
}

void GreyboxBuilder::_room_light(const Vec3& at, float reach) {
    root->add_with<eng::OmniLight3D>([&](eng::OmniLight3D* l) {
        l->set_name("RoomLight");
        l->omni_range = reach;
        l->light_energy = 1.4f;
        l->light_color = Color::html("ffe9cc");
        l->set_position(at);
    });
}

// ============================================================ [switches]

void GreyboxBuilder::_set_material(eng::Node3D* piece, const std::shared_ptr<eng::Material>& m) {
    for (eng::Node* c : piece->get_children())
        if (auto* mi = dynamic_cast<eng::MeshInstance3D*>(c)) mi->material_override = m;
}

void GreyboxBuilder::_set_fade(eng::Node3D* piece, float transparency) {
    for (eng::Node* c : piece->get_children())
        if (auto* mi = dynamic_cast<eng::MeshInstance3D*>(c)) mi->transparency = transparency;
}

// Turns a piece off for the eye and for physics together. A layer of 0 puts the body on no layer,
// so the hero passes through; on restores layer 1, the one box() gives.
void GreyboxBuilder::_switch(eng::Node3D* piece, bool on) {
    piece->set_visible(on);
    if (auto* body = dynamic_cast<eng::CollisionObject3D*>(piece)) body->set_collision_layer(on ? 1u : 0u);
}

void GreyboxBuilder::_make_ghost(eng::StaticBody3D* body) {
    ghosts.push_back(body);
    // Each rainbow piece has a material of its own, and the count wraps round the table's six
    // colours: the seventh piece is coloured like the first. The count runs on across blocks, so
    // pieces built one after the other differ.
    if (ghost_style == "rainbow") {
        Color c = Color::html(RAINBOW[_rainbow % RAINBOW.size()]);
        ++_rainbow;
        _set_material(body, glow_material(c.with_alpha(0.55f), c, 1.5f));
    } else {
        _set_material(body, _ghost_mat);
    }
}

// Mirror pieces are kept in lists by puddle name, so one puddle can bring up several of them. They
// start switched off, hidden and without collision.
void GreyboxBuilder::_make_mirror(eng::StaticBody3D* body, const std::string& puddle) {
    mirrors[puddle].push_back(body);
    auto m = glow_material(Color(0.75f, 0.95f, 1.0f, 0.55f), Color(0.55f, 0.9f, 1.0f), 1.1f);
    m->metallic = 0.9f;
    m->roughness = 0.05f;
    m->rim_enabled = true;
    m->rim = 1.0f;
    _set_material(body, m);
    _switch(body, false);
}

eng::CollisionObject3D* GreyboxBuilder::_step_under_hero() const {
    // A function set in _floor_of_hero takes the place of the real hero, so the rule for held
    // steps can be run without one. With neither, the result is null and no step is held.
    if (_floor_of_hero) return _floor_of_hero();
    auto* hero = dynamic_cast<QZ5Player*>(player_ref.get());
    return hero ? hero->floor_body() : nullptr;
}

int64_t GreyboxBuilder::_now_ms() const { return _clock ? _clock() : Sfx::now_msec(); }

// Meant to be called again and again, not just on a change: the first part acts when the state
// flips, the second lets go of held steps and drives the red blink, and both need later calls with
// the same value.
void GreyboxBuilder::set_ghosts(bool on, double fade) {
    eng::CollisionObject3D* under = _step_under_hero();
    if (on != _ghosts_on) {
        _ghosts_on = on;
        for (const auto& ref : ghosts) {
            eng::StaticBody3D* g = ref.get();
            if (!g) continue;
            // When the ghosts go off, the step under the hero stays solid and is faded to mark it;
            // the others vanish at once. Without this he would drop the moment the time ran out.
            if (!on && g == under) {
                _held.push_back(g);
                _switch(g, true);
                _set_fade(g, HELD_STEP_FADE);
            } else {
                _switch(g, on);
                _set_fade(g, 0.0f);
            }
        }
        // The loop above has already made every living step solid and unfaded, so a step held from
        // before needs no more care. Left in the list, it would be handled as held at the next
        // switch-off.
        if (on) _held.clear();
    }
    if (!on && !_held.empty()) {
        // A held step keeps the hero up until he leaves it, by walking, jumping or falling.
        std::erase_if(_held, [&](const eng::WeakRef<eng::StaticBody3D>& ref) {
            eng::StaticBody3D* g = ref.get();
            if (!g) return true;
            // Returning true removes the entry: steps that were freed, and steps the hero has
            // left, which are switched off first. The step he still stands on stays for the next
            // call.
            if (g == under) return false;
            _switch(g, false);
            _set_fade(g, 0.0f);
            return true;
        });
    } else if (on && ghost_style == "red") {
        float t = 0.0f;
        // While fade is above 0 the steps change look every 120 ms: at 0 to 119 ms they are at
        // 0.75, at 120 to 239 at 0.1. Otherwise the value is 0, written on each call, so the blink
        // leaves no trace.
        if (fade > 0) t = (_now_ms() / 120) % 2 == 0 ? 0.75f : 0.1f;
        for (const auto& ref : ghosts)
            if (eng::StaticBody3D* g = ref.get()) _set_fade(g, t);
    }
}

void GreyboxBuilder::set_beat(int on_phase) {
    for (const auto& [ref, phase] : beats) {
        eng::StaticBody3D* body = ref.get();
        if (!body) continue;
        bool on = phase == on_phase;
        // Blocks out of phase lose collision but are faded, not hidden, so the player can see
        // where the next ones will be. That is why _switch() is not used here.
        body->set_collision_layer(on ? 1u : 0u);
        _set_fade(body, on ? 0.0f : BEAT_OFF_FADE);
    }
}

void GreyboxBuilder::set_calm(bool on) {
    for (const auto& ref : calms)
        if (eng::Node3D* n = ref.get()) _switch(n, on);
}

// ============================================================ [markers]

void GreyboxBuilder::build_markers(const Map& data) {
    // Empty entries and ones that are not objects are skipped here, so the marker methods can read
    // keys without testing for them.
    for (const MapEntry& m : data.markers)
        if (m && m->is_object()) _marker(m);
}

void GreyboxBuilder::_marker(const MapEntry& e) {
    const eng::Json& m = *e;
    const MarkerKinds::Kind* kind = MarkerKinds::find(MarkerKeys::type(m));
    // An unknown type, or a kind without a build function, places nothing, not even a label.
    if (!kind || !kind->build) return;
    kind->build(*this, e);
    const MarkerKinds::Label& l = kind->label;
    // A size of 0 means no label from the table; kinds that make their own, such as pickups, would
    // otherwise show two.
    if (l.size > 0)
        label3d(MarkerKeys::title(m), MarkerKeys::pos(m) + Vec3(0.0f, l.up, 0.0f),
                l.colour ? Color::html(l.colour) : mark_colour(kind->type), l.size, l.range);
}

void GreyboxBuilder::_wardrobe(const MapEntry& e, const Color& colour) {
    const Vec3 p = MarkerKeys::pos(*e);
    // The hub's wardrobe kiosk hides this box by its name.
    box("Wardrobe " + MarkerKeys::id(*e), Vec3(1.4f, 2.2f, 0.6f), p + Vec3(0.0f, 1.1f, 0.0f), colour, false);
    // The box has no collision, so the hero can walk into it; the touch area around it is what
    // notices him.
    _touch_area(e, 2.2f, p + Vec3(0.0f, 1.0f, 0.0f));
    label3d(MarkerKeys::title(*e), p + Vec3(0.0f, 2.7f, 0.0f), colour, 40, 25.0f);
}

void GreyboxBuilder::_npc(const MapEntry& e, const Color& colour) {
    const Vec3 p = MarkerKeys::pos(*e);
    auto* fig = _mesh_at("Npc " + MarkerKeys::id(*e), std::make_shared<eng::CapsuleMesh>(0.35f, 1.7f), mat(colour),
                         p + Vec3(0.0f, 0.85f, 0.0f));
    fig->add_to_group("gb_npc");
    // The figure and its touch area carry the same marker entry, so either leads back to the map's
    // data.
    fig->set_meta("marker", e);
    _touch_area(e, 3.0f, p + Vec3(0.0f, 1.0f, 0.0f));
    label3d(MarkerKeys::name(*e), p + Vec3(0.0f, 2.15f, 0.0f), Color::html("fffbe8"), 34, 25.0f);
}

void GreyboxBuilder::_disc(const MapEntry& e, const Color& colour) {
    const Vec3 p = MarkerKeys::pos(*e);
    auto disc = std::make_shared<eng::CylinderMesh>(1.5f, 1.5f, 0.06f, 32);
    _mesh_at("Marker " + MarkerKeys::id(*e), disc, mat(colour), p + Vec3(0.0f, 0.05f, 0.0f))->add_to_group("gb_marker");
    label3d(MarkerKeys::title(*e), p + Vec3(0.0f, 1.6f, 0.0f), colour, 44, 35.0f);
}

void GreyboxBuilder::_landmark(const MapEntry& e, const Color& colour) {
    const Vec3 p = MarkerKeys::pos(*e);
    // No "marker" metadata: the dressing leaves the gem as it is.
    auto gem = _mesh_at("Landmark " + MarkerKeys::id(*e), std::make_shared<eng::SphereMesh>(0.45f, 4, 2), mat(colour),
                        p + Vec3(0.0f, 1.0f, 0.0f));
    spinners.push_back(gem);
    label3d(MarkerKeys::title(*e), p + Vec3(0.0f, 2.0f, 0.0f), colour, 44, 35.0f);
}

void GreyboxBuilder::_station(const MapEntry& e, const Color& colour) {
    const Vec3 p = MarkerKeys::pos(*e);
    box("Station " + MarkerKeys::id(*e), Vec3(0.12f, 1.2f, 0.12f), p + Vec3(0.0f, 0.6f, 0.0f), colour, false)
        ->add_to_group("gb_marker");
    label3d(MarkerKeys::title(*e), p + Vec3(0.0f, 1.7f, 0.0f), colour, 40, 25.0f);
}

// The spinner and the touch area share one point, by which the controller later finds the
// spinner of an area; the area also holds its label, so all three can leave together.
void GreyboxBuilder::_pickup(const MapEntry& e, const Color& colour) {
    const eng::Json& m = *e;
    const std::string type = MarkerKeys::type(m);
    const std::string id = MarkerKeys::id(m);
    const bool tape = type == marker_type::TAPE;
    const Vec3 p = MarkerKeys::pos(m);
    const Vec3 at = p + Vec3(0.0f, 1.0f, 0.0f);

    auto glow = std::make_shared<eng::StandardMaterial3D>(colour);
    glow->emission_enabled = true;
    // Each pickup has a material of its own and not one from mat(), so a change to one leaves the
    // others alone.
    glow->emission = colour;
    glow->emission_energy_multiplier = 0.8f;
    std::string kind = tape ? "Tape" : type == marker_type::ENTRY ? "Entry" : "Part";
    auto* spin = _mesh_at(kind + " " + id, _shared_box(tape ? Vec3(0.9f, 0.58f, 0.18f) : Vec3(0.6f, 0.8f, 0.05f)), glow, at);
    spin->set_meta("marker", e);
    spinners.push_back(spin);

    eng::Area3D* area = _touch_area(e, 1.0f, at);
    eng::Label3D* label = label3d(MarkerKeys::title(m), p + Vec3(0.0f, 2.2f, 0.0f), colour, tape ? 56 : 44, tape ? 60.0f : 40.0f);
    // The label is stored on the area as a plain node pointer that the area does not own, so
    // whoever removes the label must not read this entry afterwards.
    area->set_meta("label", static_cast<eng::Node*>(label));

    // A hidden pickup is built in full but unseen, and its area stops watching, so walking over
    // the spot does not collect it. The record under its id holds what is needed to reveal it; ids
    // must differ, since a second one would replace the first.
    if (MarkerKeys::starts_hidden(m)) {
        spin->hide();
        label->hide();
        area->set_monitoring(false);
        hidden[id] = HiddenPickup{area, spin, label};
    }
}

void GreyboxBuilder::_enemy(const MapEntry& e, const Color& colour) {
    const eng::Json& m = *e;
    // Enemies with a story place nothing here, neither figure nor label.
    if (MarkerKeys::has_story(m)) return;
    const std::string name = MarkerKeys::name(m);
    const Vec3 p = MarkerKeys::pos(m);
    if (MarkerKeys::kind(m) == "boss" || MapData::lower(name).find("middleman") != std::string::npos) {
        // A stand-in only: the arena boss comes from "boss" markers.
        auto cone = std::make_shared<eng::CylinderMesh>(0.0f, 0.7f, 1.5f, 5);
        _mesh_at("Boss " + MarkerKeys::id(m), cone, mat(colour), p + Vec3(0.0f, 0.75f, 0.0f));
        label3d(MarkerKeys::title(m), p + Vec3(0.0f, 2.0f, 0.0f), colour, 44, 35.0f);
        return;
    }
    std::string kind = Spirit::kind_from_name(name);
    // A name with "(3)" gives three spirits in a row along x, 2.5 apart and centred on the marker:
    // the offsets are -2.5, 0 and 2.5. With one spirit the formula gives 0.
    int n = name.find("(3)") != std::string::npos ? 3 : 1;
    for (int i = 0; i < n; ++i) {
        auto s_owner = Spirit::make(kind, p + Vec3(float(2.5 * i - 1.25 * (n - 1)), 0.0f, 0.0f));
        Spirit* s = s_owner.get();
        // The marker and the radius are set before the spirit is added to root, so they are
        // already there when it enters the tree.
        s->marker = e;
        s->mute_radius = MarkerKeys::radius(m);
        root->add(std::move(s_owner));
        spirits.push_back(s);
    }
}

void GreyboxBuilder::_portal(const MapEntry& e, const Color& colour) {
    const eng::Json& m = *e;
    const Vec3 p = MarkerKeys::pos(m);
    auto glass = std::make_shared<eng::StandardMaterial3D>(colour.with_alpha(0.3f));
    glass->transparency = eng::StandardMaterial3D::TRANSPARENCY_ALPHA;
    glass->emission_enabled = true;
    glass->emission = colour;
    glass->emission_energy_multiplier = 0.6f;
    glass->rim_enabled = true;
    glass->rim = 1.0f;
    // The marker's position is the bubble's centre, not its foot, so no height is added, and the
    // touch sphere has the same centre and radius.
    auto* sphere = _mesh_at("Bubble " + MarkerKeys::id(m), std::make_shared<eng::SphereMesh>(1.8f, 32, 16), glass, p);
    sphere->set_meta("marker", e);
    spinners.push_back(sphere);
    _touch_area(e, 1.8f, p);
    label3d(MarkerKeys::name(m) + "\n" + MarkerKeys::note(m), p + Vec3(0.0f, 2.6f, 0.0f), colour, 48, 60.0f);
}

void GreyboxBuilder::_sign(const MapEntry& e) {
    const eng::Json& m = *e;
    const Vec3 p = MarkerKeys::pos(m);
    Vec3 turn(0.0f, eng::deg_to_rad(float(MarkerKeys::facing_deg(m))), 0.0f);
    // Board and text are children of the post, so turning the post turns them too. Their heights
    // count from its middle: 0.75 there is 1.75 above the ground.
    eng::Node3D* post = box("Sign " + MarkerKeys::id(m), Vec3(0.14f, 2.0f, 0.14f), p + Vec3(0.0f, 1.0f, 0.0f),
                            Color::html("d8dbe6"), false, turn);
    post->set_meta("sign", e);

    post->add_with<eng::MeshInstance3D>([&](eng::MeshInstance3D* board) {
        board->set_name("Board");
        board->set_position({0.0f, 0.75f, 0.0f});
        board->material_override = std::make_shared<eng::StandardMaterial3D>(Color::html("ffcf3a"));
    }, _shared_box(Vec3(1.5f, 0.9f, 0.08f)));

    // Painted on the board: it stays when the world is dressed, so it is no gb_label.
    post->add_with<eng::Label3D>([&](eng::Label3D* text) {
        text->set_name("BoardText");
        text->font_size = 40;
        text->pixel_size = 0.008f;
        text->modulate = Color::html("1d1236");
        text->outline_size = 0;
        text->autowrap_mode = eng::Label3D::AUTOWRAP_WORD;
        text->width = 170.0f;
        // The board is 0.08 thick, so its face is at 0.04; the text sits 0.01 in front of it, or
        // the two would flicker through each other.
        text->set_position({0.0f, 0.75f, 0.05f});
    }, MarkerKeys::name(m));

    _touch_area(e, 2.6f, p + Vec3(0.0f, 1.0f, 0.0f));
}

void GreyboxBuilder::_exit(const MapEntry& e) {
    const Vec3 p = MarkerKeys::pos(*e);
    auto glass = std::make_shared<eng::StandardMaterial3D>(Color(1.0f, 0.6f, 0.85f, 0.28f));
    glass->transparency = eng::StandardMaterial3D::TRANSPARENCY_ALPHA;
    glass->emission_enabled = true;
    glass->emission = Color::html("ff9ad5");
    glass->emission_energy_multiplier = 0.7f;
    glass->rim_enabled = true;
    _mesh_at("Exit " + MarkerKeys::id(*e), std::make_shared<eng::SphereMesh>(1.3f, 24, 12), glass, p + Vec3(0.0f, 1.4f, 0.0f));

    root->add_with<eng::Label3D>([&](eng::Label3D* l) {
        l->set_name("ExitLabel");
        l->font_size = 48;
        l->pixel_size = 0.01f;
        l->outline_size = 12;
        l->modulate = Color::html("ffe9f6");
        l->billboard = eng::StandardMaterial3D::BILLBOARD_ENABLED;
        l->set_position(p + Vec3(0.0f, 3.2f, 0.0f));
    }, "Back to zoz Odu Ziduz");

    _touch_area(e, 2.2f, p + Vec3(0.0f, 1.0f, 0.0f));
}

void GreyboxBuilder::_rift(const MapEntry& e, const Color& colour) {
    const eng::Json& m = *e;
    const Vec3 p = MarkerKeys::pos(m);
    const Vec3 at = p + Vec3(0.0f, 1.6f, 0.0f);
    auto glow = std::make_shared<eng::StandardMaterial3D>(Color::html("2a0610"));
    glow->emission_enabled = true;
    glow->emission = Color::html("ff2040");
    glow->emission_energy_multiplier = 2.5f;
    auto* ring = _mesh_at("Rift " + MarkerKeys::id(m), std::make_shared<eng::TorusMesh>(1.25f, 1.55f), glow, at);
    ring->set_rotation({float(PI / 2), 0.0f, 0.0f});  // the hole faces along z
    ring->set_meta("marker", e);

    auto dark = std::make_shared<eng::StandardMaterial3D>(Color(0.1f, 0.0f, 0.05f, 0.6f));
    dark->transparency = eng::StandardMaterial3D::TRANSPARENCY_ALPHA;
    dark->emission_enabled = true;
    dark->emission = Color::html("6a0a1a");
    // The veil is a ball flattened to 0.15 of its depth. Its radius of 1.3 lies between the ring's
    // 1.25 and 1.55, so its edge is hidden inside the ring and no gap shows.
    auto* veil = _mesh_at("RiftVeil", std::make_shared<eng::SphereMesh>(1.3f, 20, 10), dark, at);
    veil->set_scale({1.0f, 1.0f, 0.15f});

    _touch_area(e, 1.4f, p + Vec3(0.0f, 1.4f, 0.0f));
    label3d(MarkerKeys::title(m), p + Vec3(0.0f, 3.6f, 0.0f), colour, 40, 30.0f);
}

void GreyboxBuilder::_updraft(const MapEntry& e) {
    const eng::Json& m = *e;
    const Vec3 p = MarkerKeys::pos(m);
    double r = MarkerKeys::radius(m), H = MarkerKeys::h(m);
    auto tube = std::make_shared<eng::CylinderMesh>(float(r), float(r), float(H), 20);
    // The tube is open at both ends and drawn from both sides, so it still shows when the camera
    // is inside it.
    tube->cap_top = tube->cap_bottom = false;
    auto air = std::make_shared<eng::StandardMaterial3D>(Color(1.0f, 0.85f, 0.35f, 0.18f));
    air->transparency = eng::StandardMaterial3D::TRANSPARENCY_ALPHA;
    air->shading_mode = eng::StandardMaterial3D::SHADING_MODE_UNSHADED;
    air->cull_mode = eng::StandardMaterial3D::CULL_DISABLED;
    auto* col = _mesh_at("Updraft " + MarkerKeys::id(m), tube, air, p + Vec3(0.0f, float(H / 2), 0.0f));
    col->cast_shadow = eng::GeometryInstance3D::SHADOW_CASTING_SETTING_OFF;
    // What is stored is plain data with the foot of the column, not the mesh's middle; no touch
    // area is made, so whatever lifts the hero has to test these numbers itself.
    updrafts.push_back(Updraft{p, r, H, MarkerKeys::strength(m)});
}

// An unseen sphere that watches layer 1 and carries its marker. It is listed in touch_areas, where
// the areas of different marker kinds come together.
eng::Area3D* GreyboxBuilder::_touch_area(const MapEntry& m, float radius, const Vec3& at) {
    auto* a = root->add_with<eng::Area3D>([&](eng::Area3D* a) {
        a->set_collision_mask(1);
        a->add_shape(std::make_shared<eng::SphereShape3D>(radius));
        a->set_position(at);
        a->set_meta("marker", m);
    }, "Touch_" + valid_node_name(MarkerKeys::id(*m)));
    touch_areas.push_back(a);
    return a;
}

// For pieces that are looks alone: the mesh node hangs directly under root, without a body or
// collision. The material is moved inside the callback, so it can be used there just once.
eng::MeshInstance3D* GreyboxBuilder::_mesh_at(const std::string& name, std::shared_ptr<eng::Mesh> mesh,
                                              std::shared_ptr<eng::Material> material, const Vec3& at) {
    auto* mi = root->add_with<eng::MeshInstance3D>([&](eng::MeshInstance3D* mi) {
        mi->set_name(valid_node_name(name));
        mi->material_override = std::move(material);
        mi->set_position(at);
    }, std::move(mesh));
    return mi;
}

std::shared_ptr<eng::BoxMesh> GreyboxBuilder::_shared_box(const Vec3& size) {
    // std::to_string writes six decimals, so sizes that differ by less share a mesh. The mesh is
    // shared by many nodes, so a different size means asking for another one, not changing this
    // one.
    std::string key = std::to_string(size.x) + "," + std::to_string(size.y) + "," + std::to_string(size.z);
    // operator[] adds an empty pointer for a new key, and the reference lets the next line fill
    // that same entry.
    auto& mesh = _box_meshes[key];
    if (!mesh) mesh = std::make_shared<eng::BoxMesh>(size);
    return mesh;
}
