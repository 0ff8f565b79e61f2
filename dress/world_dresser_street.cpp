// The ground between the blocks: street lights on the lot and the roads, figures at the lot and
// the npc markers, the tree scatter on free unpaved ground, puddles on the tarmac, set pieces
// at named blocks, goal posts, drain water and the hub's rooms. All of it shares one model of
// free ground (`_blocked`), which the theme scatters use too.
#include "dress/world_dresser.h"

#include "dress/bird_flock.h"
#include "dress/dress_world.h"
#include "dress/idle_figure.h"
#include "dress/world_props.h"
#include "engine/render/label_3d.h"
#include "engine/render/light_3d.h"
#include "engine/render/mesh_instance_3d.h"
#include "engine/scene/scene_tree.h"

#include <algorithm>
#include <cctype>
#include <cmath>

using namespace eng;

namespace {

constexpr float PI_F = float(M_PI);
Color hex(const char* h) { return Color::html(h); }

// Colours as hex text, turned into Color when a figure is built.
struct Outfit {
    const char* hoodie;
    const char* pants;
    const char* skin;
    const char* hat;  // null: no cap
};
constexpr Outfit OUTFITS[6] = {
    {"3a86ff", "2b2b38", "8d5a3b", "ffd84a"}, {"ffd84a", "1d2240", "5a3a24", nullptr},
    {"5fe08a", "2b2b38", "c68a5e", "e63946"}, {"9b5de5", "3a3a48", "6f4428", nullptr},
    {"ff6fae", "1d2240", "8d5a3b", "1d1236"}, {"e63946", "2b2b38", "5a3a24", nullptr},
};
// Four hair colours against six outfits, so the pairing repeats only after twelve figures.
constexpr const char* HAIR[4] = {"1b1412", "2a1a10", "3a2414", "101014"};

std::string lower(std::string s) {
    // The cast matters: tolower is undefined for the negative values a plain char can hold.
    for (char& c : s) c = char(std::tolower((unsigned char)c));
    return s;
}

}  // namespace

// ============================================================ free ground

bool WorldDresser::_in(const PlanarRect& r, Vec2 p, double g) {
    // The low edges count as inside and the high edges as outside, so two touching rects never
    // both claim a point. g widens the rect on each side and a negative g shrinks it: for x from 0
    // to 10, 11 is outside, but inside with g = 2. p.y is world z.
    return p.x >= r.x - g && p.x < r.end_x() + g && p.y >= r.z - g && p.y < r.end_z() + g;
}

// True when p keeps at least pad clear of each blocked rect. The answer changes as steps add to
// _blocked, so the order of the scatters matters.
bool WorldDresser::_free(Vec2 p, double pad) const {
    for (const PlanarRect& r : _blocked)
        if (_in(r, p, pad)) return false;
    return true;
}

bool WorldDresser::_on_paved(Vec2 p) const {
    for (const MapEntry& a : main->world_data().areas) {
        std::string k = MapData::text(*a, "kind", "");
        // The margin of 2 keeps things off the verge as well as the surface itself.
        if ((k == "road" || k == "lot" || k == "field" || k == "sunken") && _in(MapData::rect_of(*a), p, 2.0)) return true;
    }
    return false;
}

double WorldDresser::_ground_y(Vec2 p) const {
    for (const MapEntry& a : main->world_data().areas) {
        double y = MapData::num(*a, "y", 0.0);
        // Only raised areas count, and the first one holding the point wins. Sunken areas have a
        // negative y, so a point in one gets 0 from here.
        if (y > 0 && _in(MapData::rect_of(*a), p)) return y;
    }
    return 0.0;
}

bool WorldDresser::_on_hill_edge(Vec2 p) const {
    for (const MapEntry& a : main->world_data().areas) {
        // Flat and sunken areas have no raised edge to keep clear of.
        if (!(MapData::num(*a, "y", 0.0) > 0)) continue;
        PlanarRect r = MapData::rect_of(*a);
        // A band reaching 3 outside and 3 inside the outline. For a hill from x = 0 to 20, points
        // at -2 and 2 are on the edge and 10 is not; a hill under 6 wide is all edge.
        if (_in(r, p, 3.0) && !_in(r, p, -3.0)) return true;
    }
    return false;
}

// The first area with this id, or an empty rect. Callers test the width before using it.
PlanarRect WorldDresser::_area(const std::string& id) const {
    for (const MapEntry& a : main->world_data().areas)
        if (MapData::text(*a, "id", "") == id) return MapData::rect_of(*a);
    return {};
}

// ============================================================ figures

IdleFigure* WorldDresser::_figure(const Vec3& at, int i, std::optional<float> yaw, const Json& fields) {
    // The double remainder keeps the index in range for negative numbers too: -1 gives -1, then 5.
    // The hair index below works the same way.
    const Outfit& o = OUTFITS[((i % 6) + 6) % 6];
    auto fig_owner = std::make_unique<IdleFigure>();
    IdleFigure* fig = fig_owner.get();
    fig->hoodie = hex(o.hoodie);
    fig->pants = hex(o.pants);
    fig->skin = hex(o.skin);
    // An alpha of 0 stands for no cap, here and for a null hat in the fields.
    fig->hat = o.hat ? hex(o.hat) : Color(0, 0, 0, 0);
    fig->hair = hex(HAIR[((i % 4) + 4) % 4]);
    // Spreads the look number by figure, 3 for the first and 10 for the second, unless the fields
    // set it.
    fig->look_i = 7 * i + 3;
    // Overrides come after the outfit defaults, so they win. Unknown keys are ignored, as are a
    // style that is no string and a look_i that is no integer.
    for (const auto& [k, v] : fields.items()) {
        if (k == "hoodie") fig->hoodie = _col(v, fig->hoodie);
        else if (k == "pants") fig->pants = _col(v, fig->pants);
        else if (k == "skin") fig->skin = _col(v, fig->skin);
        else if (k == "hair") fig->hair = _col(v, fig->hair);
        else if (k == "accent") fig->accent = _col(v, fig->accent);
        else if (k == "hat") fig->hat = v.is_null() ? Color(0, 0, 0, 0) : _col(v, Color(0, 0, 0, 0));
        else if (k == "style" && v.is_string()) fig->style = v.get<std::string>();
        else if (k == "look_i" && v.is_number_integer()) fig->look_i = v.get<int>();
    }
    // Without a yaw the figure faces a random way. That takes one draw from the shared rng, so
    // giving a figure a fixed yaw shifts each later random choice.
    float turn = yaw ? *yaw : float(rng.randf() * 2.0 * M_PI);
    fig->set_position(at);
    fig->set_rotation({0, turn, 0});
    stage()->add(std::move(fig_owner));
    // The stage owns the figure by now; the caller only borrows the pointer.
    return fig;
}

// ============================================================ the lot

void WorldDresser::_lot_props() {
    PlanarRect L = _area("lot");
    if (L.w <= 0) return;
    Vec2 c = L.center();
    // Lamps stand 1.5 outside the two long-x edges, every 22 from 6 in. A lot 50 wide gets them at
    // 6 and 28, facing opposite ways on the two sides.
    for (double x = L.x + 6; x < L.end_x(); x += 22) {
        _light({float(x), 0, float(L.z - 1.5)}, PI_F);
        _light({float(x), 0, float(L.end_z() + 1.5)}, 0.0f);
    }
    // The high-x edge gets its own row; the low-x edge has none.
    for (double z = L.z + 10; z < L.end_z(); z += 22) _light({float(L.end_x() + 1.5), 0, float(z)}, PI_F / 2);
    // Three spots are measured from the lot's centre, and the last two stand just past its high-x
    // edge.
    const Vec2 spots[5] = {c + Vec2(4, 6), c + Vec2(5.5f, 6.8f), c + Vec2(-8, -20), Vec2(float(L.end_x() + 6), float(L.z + 12)),
                           Vec2(float(L.end_x() + 7.2), float(L.z + 13.4))};
    // A blocked spot is skipped but k still advances, so the other figures keep their outfits.
    for (int k = 0; k < 5; ++k)
        if (_free(spots[k], 0.2)) _figure({spots[k].x, 0, spots[k].y}, k);
    // The renderer has no reflection probes: the lot's probe is left out.
    stage()->add_with<BirdFlock>([&](BirdFlock* flock) {
        flock->set_position({c.x, 0, c.y});
    });
}

void WorldDresser::_road_lights() {
    for (const MapEntry& a : main->world_data().areas) {
        if (MapData::text(*a, "kind", "") != "road") continue;
        PlanarRect r = MapData::rect_of(*a);
        // Lamps follow the longer side; a square road counts as running along x.
        bool along_x = r.w >= r.d;
        double length = std::max(r.w, r.d);
        Vec2 c = r.center();
        bool positive = true;
        // Starts 8 in, steps 26 and stops 4 short of the end, changing sides each time. A road of
        // 60 gets lamps at 8 and 34, and one of 12 or less gets none.
        for (double d = 8; d < length - 4; d += 26, positive = !positive) {
            float s = positive ? 1.0f : -1.0f;
            // Each lamp stands 1.2 beyond the road's edge, and its yaw flips with the side it is
            // on.
            if (along_x) _light({float(r.x + d), 0, c.y + s * float(r.d / 2 + 1.2)}, positive ? 0.0f : PI_F);
            else _light({c.x + s * float(r.w / 2 + 1.2), 0, float(r.z + d)}, positive ? PI_F / 2 : -PI_F / 2);
        }
    }
}

// ============================================================ trees and puddles

void WorldDresser::_trees() {
    std::string kind = look.value("trees", std::string("tree"));
    if (kind == "none") return;
    PlanarRect B{-100, -100, 200, 200};
    const Json& bounds = main->world_data().get("bounds");
    // The map gives low and high corners while the rect wants a size, hence the subtractions.
    // Without four numbers the default is a 200 by 200 square around the origin.
    if (bounds.is_array() && bounds.size() >= 4)
        B = {bounds[0].get<double>(), bounds[1].get<double>(), bounds[2].get<double>() - bounds[0].get<double>(),
             bounds[3].get<double>() - bounds[1].get<double>()};
    double space = look.value("tree_space", 420.0);
    // One tree per tree_space of area: 40000 over 420 gives 95. The floor of 1 on the space
    // prevents a division by zero, and the clamp keeps the count between 12 and 260.
    int target = std::clamp(int(B.area() / std::max(space, 1.0)), 12, 260);
    std::vector<Transform3D> xforms;
    std::vector<double> sizes;
    // Random spots are tried and rejected, with at most 25 tries per wanted tree. A crowded map
    // therefore ends with fewer trees instead of looping forever.
    for (int t = 0; t < target * 25 && int(xforms.size()) < target; ++t) {
        double x = rng.randf_range(B.x + 2, B.end_x() - 2);
        double z = rng.randf_range(B.z + 2, B.end_z() - 2);
        Vec2 p{float(x), float(z)};
        if (!_free(p, 2.5) || _on_paved(p) || _on_hill_edge(p)) continue;
        float yaw = float(rng.randf() * 2.0 * M_PI);
        double size = rng.randf_range(0.9, 1.45);
        // Takes the height of a raised area where there is one, so trees stand on hills. xforms
        // and sizes are matched by index and must grow together.
        xforms.push_back(Transform3D(basis_from_euler({0, yaw, 0}), Vec3(p.x, float(_ground_y(p)), p.y)));
        sizes.push_back(size);
        // Each tree blocks a 5 by 5 square. With the 2.5 pad above, the next trunk is at least 5
        // away along x or z, and later scatters that ask _free keep off too.
        _blocked.push_back({x - 2.5, z - 2.5, 5.0, 5.0});
    }
    if (xforms.empty()) return;
    stage()->add(kind == "tree" ? DressKit::tree_batch(xforms, sizes, rng) : WorldProps::tree_batch(kind, xforms, sizes, rng));
}

void WorldDresser::_puddles() {
    for (const MapEntry& a : main->world_data().areas) {
        std::string k = MapData::text(*a, "kind", "");
        if (k != "road" && k != "lot") continue;
        PlanarRect r = MapData::rect_of(*a);
        // One try per 160 of area, from 2 to 30: 800 gives 5. These are tries, not puddles, since
        // a spot under something is dropped without another go.
        int n = std::clamp(int(r.area() / 160.0), 2, 30);
        for (int t = 0; t < n; ++t) {
            double x = rng.randf_range(r.x + 2, r.end_x() - 2);
            double z = rng.randf_range(r.z + 2, r.end_z() - 2);
            if (!_free(Vec2(float(x), float(z)), 0.5)) continue;
            auto p = DressKit::puddle(rng);
            // Lifted 0.05 so the puddle does not flicker against the surface below it.
            p->set_position({float(x), 0.05f, float(z)});
            p->cast_shadow = GeometryInstance3D::SHADOW_CASTING_SETTING_OFF;
            // Must come before the add, which moves the pointer away.
            _fade(p.get(), 80.0f);
            stage()->add(std::move(p));
        }
    }
}

// ============================================================ people

void WorldDresser::_people() {
    // The group lookup goes through the scene tree, so the stage must already be in it or no
    // figures appear.
    SceneTree* tree = stage()->get_tree();
    if (!tree) return;
    int i = 0;
    for (Node* n : tree->get_nodes_in_group("gb_npc")) {
        auto* cap = dynamic_cast<Node3D*>(n);
        // Only nodes carrying their map marker are replaced. Others in the group are left visible.
        if (!cap || !cap->has_meta("marker")) continue;
        MapEntry m = cap->get_meta("marker").as_entry();
        if (!m) continue;
        // Hidden, not removed, and only once the marker has proved usable. The figure stands at
        // the marker's position, not at the node's.
        cap->hide();
        Vec3 at = MapData::pos_of(*m);
        std::string nm = MapData::text(*m, "name", "");
        // A name with an ampersand, or with "classmates" in whatever case, stands for a pair. The
        // two are 1.2 apart along x and take two numbers, so the next person does not repeat the
        // second one's outfit.
        if (nm.find('&') != std::string::npos || lower(nm).find("classmates") != std::string::npos) {
            _figure(at + Vec3(-0.6f, 0, 0), i);
            _figure(at + Vec3(0.6f, 0, 0.3f), i + 1);
            i += 2;
        } else if (nm == "Mom") {
            // A fixed look facing yaw 0; the null hat removes the cap the numbered outfit might
            // bring.
            _figure(at, i, 0.0f, Json{{"style", "woman"}, {"hoodie", "c2367a"}, {"skin", "7a4a30"}, {"hat", nullptr}});
            i += 1;
        } else {
            _figure(at, i);
            i += 1;
        }
    }
}

// ============================================================ set pieces

void WorldDresser::_landmarks() {
    // Looked up once for the rig spots and the goal posts. Its width is 0 or less when the map has
    // no field.
    PlanarRect field = _area("field");
    for (const MapEntry& e : main->world_data().blocks) {
        const Json& b = *e;
        if (!MapData::has(b, "rect")) continue;
        PlanarRect r = MapData::rect_of(b);
        Vec3 c(float(r.center_x()), 0, float(r.center_z()));
        float top = float(MapData::num(b, "y", 0.0) + MapData::num(b, "h", 0.0));
        std::string name = MapData::text(b, "name", "");
        // A prefix test, so several numbered rigs can match. The names below must match exactly.
        if (name.rfind("Light rig", 0) == 0) {
            auto lamp = DressKit::std(hex("fff6c7"), 0.2, 0.0, 6.0);
            // Four lamps spread evenly between points 1.2 in from both ends: on a block 12 wide
            // they sit at 1.2, 4.4, 7.6 and 10.8.
            for (int k = 0; k < 4; ++k)
                DressKit::part(stage(), DressKit::box({1.3f, 0.9f, 0.3f}), lamp, {float(r.x + 1.2 + k * (r.w - 2.4) / 3), top + 0.5f, c.z});
            auto spot_owner = std::make_unique<SpotLight3D>();
            SpotLight3D* spot = spot_owner.get();
            spot->set_name("RigSpot");
            spot->light_color = hex("fff3d6");
            spot->light_energy = 6.0f;
            spot->spot_range = 70.0f;
            spot->spot_angle = 38.0f;
            Vec3 from(c.x, top + 0.3f, c.z);
            // With a field each rig lights its centre; without one the beam points down and
            // slightly toward +z.
            Vec3 aim = field.w > 0 ? Vec3(float(field.center_x()), 0, float(field.center_z())) : c + Vec3(0, -1, 1);
            spot->set_position(from);
            stage()->add(std::move(spot_owner));
            // Aiming needs the position set first, and a zero-length direction has no facing,
            // hence the length test.
            if (glm::length(aim - from) > 1e-3f) spot->look_at(aim);
        } else if (name == "Water tower") {
            // The 9.0 given to the tank is also the drop below the block's top, so the two numbers
            // belong together.
            auto tank = DressKit::water_tank(std::min(r.w, r.d) * 0.75, 9.0);
            tank->set_position({c.x, top - 9.0f, c.z});
            stage()->add(std::move(tank));
        } else if (name == "Bus stop") {
            DressKit::part(stage(), DressKit::box({float(r.w + 0.4), 0.12f, float(r.d + 1.4)}), DressKit::std(hex("3a86ff"), 0.4, 0.3),
                           c + Vec3(0, 3.05f, 0));
            auto pane = DressKit::std(Color(0.7f, 0.9f, 1.0f, 0.25f), 0.05, 0.2);
            // The glass colour has an alpha of 0.25, which shows only with alpha transparency
            // switched on.
            pane->transparency = StandardMaterial3D::TRANSPARENCY_ALPHA;
            DressKit::part(stage(), DressKit::box({float(r.w), 2.2f, 0.05f}), pane, c + Vec3(0, 1.5f, float(-r.d / 2)));
        } else if (name == "Barbershop") {
            auto pole = DressKit::barber_pole();
            pole->set_position({float(r.x + 1.0), 0, float(r.z - 0.4)});
            stage()->add(std::move(pole))->add_to_group("spinning");
        } else if (name == "Freight cars") {
            auto steel = DressKit::std(hex("b8bcc8"), 0.3, 0.9);
            float len = float(std::max(r.w, r.d) + 40);
            // Two rails 1.44 apart that run along z. They are 0.14 high and centred at 0.07, so
            // they rest on the ground.
            for (float x : {-0.72f, 0.72f}) DressKit::part(stage(), DressKit::box({0.12f, 0.14f, len}), steel, c + Vec3(x, 0.07f, 0));
        } else if (name == "Overpass") {
            auto stone = DressKit::std(hex("9a96ac"), 0.7);
            // A wall 1 high along each x edge of the deck, centred half its height above the
            // block's top so it stands on it.
            for (double x : {r.x + 0.2, r.end_x() - 0.2})
                DressKit::part(stage(), DressKit::box({0.2f, 1.0f, float(r.d)}), stone, {float(x), top + 0.5f, c.z});
        }

        // Block name, then the text on its sign. This runs apart from the chain above, so the
        // barbershop gets both its pole and a sign.
        static const std::pair<const char*, const char*> SHOPS[] = {
            {"Corner store", "CORNER STORE"}, {"Laundromat", "SUDS LAUNDROMAT"}, {"Barbershop", "FRESH CUTS"}, {"Gym", "WESTSIDE GYM"}};
        for (const auto& [shop, text] : SHOPS) {
            if (name != shop) continue;
            float z = float(r.z - 0.05);
            // The gym has a sign but no awning. The awning takes the wall colour of the building
            // style with the same name, or white when there is none.
            if (name != "Gym") {
                Color wall(1, 1, 1, 1);
                for (const auto& [key, st] : BUILDING_STYLES)
                    if (key == name) wall = st.at("wall_color").as_color();
                auto aw = DressKit::awning(r.w * 0.8, wall);
                aw->set_position({c.x, 3.4f, z});
                // Half a turn, because the shop front is the low-z side and has to face -z. The
                // sign is turned the same way and sits 0.02 further out.
                aw->set_rotation({0, PI_F, 0});
                stage()->add(std::move(aw));
            }
            auto sign = DressKit::sign_label(text, hex("ffe14d"), 130);
            // The sign stays 1 below the roof line but never above 5.6: a top of 5 gives 4, and a
            // top of 20 gives 5.6.
            sign->set_position({c.x, std::min(top - 1.0f, 5.6f), float(r.z - 0.07)});
            sign->set_rotation({0, PI_F, 0});
            stage()->add(std::move(sign));
        }
    }
    // Outside the block loop, so the field gets one pair of posts, each 2 in from its low-z or
    // high-z end.
    if (field.w > 0)
        for (double z : {field.z + 2, field.end_z() - 2}) {
            auto post = DressKit::goal_post();
            post->set_position({float(field.center_x()), 0, float(z)});
            stage()->add(std::move(post));
        }
    for (const MapEntry& a : main->world_data().areas) {
        if (MapData::text(*a, "kind", "") != "sunken") continue;
        PlanarRect r = MapData::rect_of(*a);
        // Only large sunken areas hold water; a pit of 1000 or less stays dry.
        if (!(r.area() > 1000.0)) continue;
        auto water = DressKit::std(Color(0.18f, 0.4f, 0.6f, 0.55f), 0.04, 0.5);
        water->transparency = StandardMaterial3D::TRANSPARENCY_ALPHA;
        // The sheet keeps 0.4 clear of each side and lies 0.12 above the area's floor, which is -4
        // when the map gives no y.
        DressKit::part(stage(), DressKit::box({float(r.w - 0.8), 0.05f, float(r.d - 0.8)}), water,
                       {float(r.center_x()), float(MapData::num(*a, "y", -4.0) + 0.12), float(r.center_z())})
            ->set_name("DrainWater");
    }
}

// ============================================================ the hub's rooms

void WorldDresser::_hub_rooms() {
    // Position of the first marker with this id, or nothing. Each group of furniture hangs on its
    // marker, so a map without that marker just leaves it out.
    auto marker = [&](const char* id) -> std::optional<Vec3> {
        for (const MapEntry& m : main->world_data().markers)
            if (MapData::text(*m, "id", "") == id) return MapData::pos_of(*m);
        return std::nullopt;
    };
    // Takes ownership, poses the piece and hands it to the stage.
    auto put = [&](std::unique_ptr<Node3D> n, const Vec3& at, const Vec3& rot = Vec3(0.0f)) {
        n->set_position(at);
        n->set_rotation(rot);
        stage()->add(std::move(n));
    };
    if (auto s = marker("S")) put(DressKit::studio_desk(), *s + Vec3(0, 0, -2.2f));
    if (auto n1 = marker("N1")) put(DressKit::couch(hex("d9a23b")), *n1 + Vec3(0, 0, 1.4f), {0, PI_F, 0});
    // Three crates in a row, 1 apart and centred on the marker's x.
    if (auto three = marker("3"))
        for (int k = 0; k < 3; ++k) put(DressKit::record_crate(), *three + Vec3(-1.0f + k, 0, 1.2f));
    for (const MapEntry& a : main->world_data().areas) {
        if (MapData::text(*a, "id", "") != "basement") continue;
        PlanarRect r = MapData::rect_of(*a);
        // The basement's floor height. Posters, light strip and lamp are all measured up from it,
        // so they follow if the area moves.
        float y = float(MapData::num(*a, "y", -4.0));
        // Both posters hang 0.35 in from the low-z side, 3 apart along x.
        put(DressKit::poster("ZEN", "99", hex("ffcf3a"), hex("c3202e")), {float(r.x + 3), y + 2.2f, float(r.z + 0.35)});
        put(DressKit::poster("LOOPMAKER", "OKU", hex("3a86ff"), hex("ffffff")), {float(r.x + 6), y + 2.2f, float(r.z + 0.35)});
        DressKit::part(stage(), DressKit::box({float(r.w - 1), 0.06f, 0.06f}), DressKit::std(hex("b06bff"), 0.3, 0.0, 4.0),
                       {float(r.center_x()), y + 3.6f, float(r.z + 0.4)});
        // The lamp has the strip's colour, so the room's light seems to come from it. It hangs in
        // the middle of the room, 0.4 lower than the strip.
        stage()->add_with<OmniLight3D>([&](OmniLight3D* l) {
            l->set_name("BasementLight");
            l->light_color = hex("b06bff");
            l->light_energy = 1.6f;
            l->omni_range = 12.0f;
            l->set_position({float(r.center_x()), y + 3.2f, float(r.center_z())});
        });
    }
    if (auto n2 = marker("N2")) {
        // Boxes are placed by their centre, so each is raised by about half its height to stand on
        // the marker's floor: 0.47 for 0.95 here and 1.0 for 2.0 below.
        DressKit::part(stage(), DressKit::box({3.0f, 0.95f, 0.7f}), DressKit::std(hex("f4f1ea"), 0.4), *n2 + Vec3(0, 0.47f, -1.3f));
        DressKit::part(stage(), DressKit::box({0.9f, 2.0f, 0.8f}), DressKit::std(hex("d8dbe6"), 0.3, 0.4), *n2 + Vec3(2.0f, 1.0f, -1.3f));
    }
    if (auto mk = marker("M")) {
        put(DressKit::couch(hex("9b5de5")), *mk + Vec3(-2.5f, 0, 2.5f));
        DressKit::part(stage(), DressKit::box({1.6f, 0.9f, 0.08f}), DressKit::std(hex("4cc9f0"), 0.2, 0.0, 1.5), *mk + Vec3(-2.5f, 1.2f, -2.5f));
    }
    if (auto t = marker("T")) put(DressKit::telescope_mic(), *t + Vec3(0, -0.2f, 0), {-0.35f, 0, 0.25f});
}
