// The dressing pass on the shipped maps and on small maps made in code: the same map always
// dresses into the same node tree, sky and light by look and style, the weather palette,
// wall styles and house colours, block, area and pickup looks, and the street furniture's
// placement rules on free ground.
#include "dress/world_dresser.h"

#include "dress/idle_figure.h"

#include "core/game.h"
#include "engine/io/paths.h"
#include "engine/render/environment.h"
#include "engine/render/label_3d.h"
#include "engine/render/light_3d.h"
#include "engine/render/mesh_instance_3d.h"
#include "engine/render/multi_mesh.h"
#include "engine/render/shader_material.h"
#include "engine/scene/scene_tree.h"
#include "greybox/greybox_builder.h"
#include "greybox/greybox_main.h"

#include "tests/support/built_world.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <string>

using eng::Color;
using eng::Json;
using eng::Vec3;

namespace {

// Gives a colour as six lower-case hex digits so tests can compare it with the text a map or table
// holds. Channels are rounded, not cut, so a value that comes out a hair low after the float
// conversion still gives the digit it came from. Alpha is left out: two colours that differ only
// in opacity read the same here.
std::string hx(const Color& c) {
    // Six digits and the terminator fit; this holds for channels within 0 to 1, where each takes
    // exactly two digits.
    char buf[8];
    std::snprintf(buf, sizeof buf, "%02x%02x%02x", int(std::lround(c.r * 255)), int(std::lround(c.g * 255)), int(std::lround(c.b * 255)));
    return buf;
}

// FNV-1a over the names, classes and transforms of a whole tree, in tree order.
struct TreeHash {
    uint64_t h = 1469598103934665603ull;
    int nodes = 0;
    void bytes(const void* p, size_t n) {
        auto* c = static_cast<const unsigned char*>(p);
        for (size_t i = 0; i < n; ++i) h = (h ^ c[i]) * 1099511628211ull;
    }
    // Takes the node first, then its children in their order, so swapping two siblings changes the
    // hash even when the node count stays the same. Nodes that are not Node3D add only their name
    // and class.
    void walk(eng::Node* n) {
        ++nodes;
        bytes(n->get_name().data(), n->get_name().size());
        const char* cls = n->get_class();
        bytes(cls, std::strlen(cls));
        if (auto* n3 = dynamic_cast<eng::Node3D*>(n)) {
            const eng::Transform3D& t = n3->get_transform();
            // Rounded to a tenth of a millimetre, so the hash sees layout, not float noise.
            for (int c = 0; c < 3; ++c)
                for (int r = 0; r < 3; ++r) {
                    // Going through an integer also drops the sign of zero: -0.0 and 0.0 have
                    // different bytes as floats but both give 0 here. With a factor of 1e4,
                    // 1.00004 becomes 10000 and 1.00006 becomes 10001.
                    long q = std::lround(t.basis[c][r] * 1e4);
                    // The raw bytes of a long depend on the platform, so a hash is good for
                    // comparing trees within one run, not for storing as an expected value.
                    bytes(&q, sizeof q);
                }
            for (int r = 0; r < 3; ++r) {
                long q = std::lround(t.origin[r] * 1e4);
                bytes(&q, sizeof q);
            }
        }
        for (eng::Node* c : n->get_children()) walk(c);
    }
};

// Fixture for the tests below: it builds a map, runs the dresser over it and then looks through
// the tree under `main` by node name, by block name or by hash. Each build starts over, so node
// pointers taken from one dressing must not be used after the next.
struct Dressing : BuiltWorld {
    Dressing() : BuiltWorld("t_dress") {}

    // Builds and dresses a map as the start-up does, in a fresh tree.
    void dress(const Map& data, const std::string& id = "t_dress") {
        // The build has to come first: it sets up the `main` that the dresser is reached through
        // and works on.
        build(data, id);
        main->dresser->dress(main);
    }
    void dress_json(const std::string& json) { dress(MapData::from_json(Json::parse(json), "t_dress")); }

    // The walk starts at `main` itself, so its own name, class and transform count too.
    TreeHash hash() {
        TreeHash t;
        t.walk(main);
        return t;
    }
    // Finds the nodes of one name and type anywhere under `main`, in tree order. Tests rely on
    // that order when they index the result, as with the first and second street light.
    template <class T = eng::Node3D>
    std::vector<T*> named(const std::string& name) {
        std::vector<T*> out;
        std::function<void(eng::Node*)> walk = [&](eng::Node* n) {
            // Sibling names are unique: a clash adds a number ("Car2").
            const std::string& nm = n->get_name();
            // The name must stand at the start and only digits may follow: "Car" finds "Car" and
            // "Car2" but not "Cart". The second search starts past the name and gives npos when
            // nothing is left, so the plain name passes as well.
            bool same = nm.rfind(name, 0) == 0 && nm.find_first_not_of("0123456789", name.size()) == std::string::npos;
            if (same)
                if (auto* t = dynamic_cast<T*>(n)) out.push_back(t);
            // The search goes on below a match, so a node of the same name nested in another is
            // counted too.
            for (eng::Node* c : n->get_children()) walk(c);
        };
        walk(main);
        return out;
    }
    // Looks only at direct children of `main`, and matches the name in the block's map data, not
    // the node's own name. With duplicate names the first child wins; with no match the result is
    // null.
    eng::Node3D* block_node(const std::string& name) {
        for (eng::Node* c : main->get_children())
            if (c->has_meta("block") && MapData::text(*c->get_meta("block").as_entry(), "name", "") == name)
                return dynamic_cast<eng::Node3D*>(c);
        return nullptr;
    }
    // Null either when the node has no mesh or when its mesh has no override material, so a failed
    // comparison can mean either.
    static eng::Ref<eng::Material> mat_of(eng::Node3D* n) {
        auto* mi = WorldDresser::_mesh_of(n);
        return mi ? mi->material_override : nullptr;
    }
};

}  // namespace

// ---------------------------------------------------------------- the same map, the same tree

TEST_F(Dressing, EveryDressedMapDressesTheSameWayTwice) {
    // Every shipped map that asks for dressing.
    int dressed = 0;
    for (const char* id : {"w1", "w2", "w3", "w4", "w5", "w6", "w7", "middleman", "hub", "home", "lab"}) {
        SCOPED_TRACE(id);
        Map m = MapData::load_map(id);
        ASSERT_TRUE(m.valid());
        // Having the key is what counts, whatever it holds. Maps without it are passed over and
        // not counted below.
        if (!m.has("dress_zones")) continue;
        ++dressed;
        // Each pass gets its own deep copy, so anything the first dressing might write into the
        // map data cannot reach the second and hide or cause a difference.
        dress(m.deep_copy(), id);
        // Must be taken before the next call, which replaces the tree.
        TreeHash first = hash();
        dress(m.deep_copy(), id);
        TreeHash second = hash();
        EXPECT_EQ(first.h, second.h);
        EXPECT_EQ(first.nodes, second.nodes);
        // Two nearly empty trees would also match each other; this makes sure there was real
        // dressing to compare.
        EXPECT_GT(first.nodes, 200);
    }
    // Nine of the eleven ids carry the key. Without this count, a map that lost it would be
    // skipped in silence and the test would still pass.
    EXPECT_EQ(dressed, 9);
}

TEST_F(Dressing, W1GetsItsStreetFurnitureAndLooks) {
    Map m = MapData::load_map("w1");
    ASSERT_TRUE(m.valid());
    dress(m, "w1");
    EXPECT_GT(named("StreetLight").size(), 6u);
    EXPECT_GE(named("Car").size(), 15u);
    ASSERT_EQ(named("Trees").size(), 1u);
    EXPECT_GE(named("Figure").size(), 1u);
    // Grey-box labels are hidden, and the tapes became cassettes.
    for (eng::Node* n : tree->get_nodes_in_group("gb_label")) EXPECT_FALSE(static_cast<eng::Node3D*>(n)->is_visible());
    EXPECT_GE(named("Cassette").size(), 1u);
    // The school, in its built-in style, on its own wall material.
    eng::Node3D* school = nullptr;
    // Matches the start of the block's name only, so the rest of the name may change. There is no
    // break, so the last match is the one kept.
    for (eng::Node* c : main->get_children())
        if (c->has_meta("block") && MapData::text(*c->get_meta("block").as_entry(), "name", "").rfind("Westside High", 0) == 0)
            school = static_cast<eng::Node3D*>(c);
    ASSERT_NE(school, nullptr);
    auto wall = std::dynamic_pointer_cast<eng::ShaderMaterial>(mat_of(school));
    ASSERT_TRUE(wall);
    EXPECT_EQ(hx(wall->get_shader_parameter("wall_color").as_color()), "6a3fb0");
}

TEST_F(Dressing, HubBubblesHoldWaterAndTheNightSky) {
    Map m = MapData::load_map("hub");
    ASSERT_TRUE(m.valid());
    dress(m, "hub");
    int bubbles = 0;
    // Spinners are held by reference and may yield null, so each is checked before its marker is
    // read. A portal with a "look" of its own is left out of the bubbles.
    for (const auto& ref : main->builder->spinners) {
        eng::Node3D* s = ref.get();
        if (!s || !s->has_meta("marker")) continue;
        const Json& mk = *s->get_meta("marker").as_entry();
        if (MapData::text(mk, "type", "") != "portal" || mk.contains("look")) continue;
        ++bubbles;
        EXPECT_TRUE(s->get_meta("water").as_resource<eng::ShaderMaterial>());
        EXPECT_EQ(s->get_meta("water_in").as_list().size(), 2u);
    }
    // An exact count, which also proves that the checks inside the loop ran at all.
    EXPECT_EQ(bubbles, 7);
    EXPECT_EQ(named("Starfield").size(), 1u);
    EXPECT_EQ(hx(main->sky_mat->sky_top_color), "0a0826");
    EXPECT_EQ(named("FrontDoor").size(), 1u);  // Mom's house
}

// ---------------------------------------------------------------- sky, light and palette

TEST_F(Dressing, SkyAndLightByLookAndStyle) {
    dress_json(R"({"id": "t", "dress_zones": {}, "dress_style": "dusk"})");
    EXPECT_EQ(hx(main->sky_mat->sky_top_color), "2b1458");
    EXPECT_NEAR(main->sun->light_energy, 1.25f, 1e-5f);
    EXPECT_NEAR(main->env->tonemap_exposure, 1.05f, 1e-5f);

    // The look wins over the style here: the first and fourth sky entries become the sky's top and
    // the ground's bottom colour, and the second sun entry is the light's energy.
    dress_json(R"({"id": "t", "dress_style": "night", "look": {"sky": ["112233", "445566", "778899", "aabbcc"],
                   "sun": ["ffffff", 0.5, -30, 10], "exposure": 1.3}})");
    EXPECT_EQ(hx(main->sky_mat->sky_top_color), "112233");
    EXPECT_EQ(hx(main->sky_mat->ground_bottom_color), "aabbcc");
    EXPECT_NEAR(main->sun->light_energy, 0.5f, 1e-5f);
    EXPECT_NEAR(main->env->tonemap_exposure, 1.3f, 1e-5f);
    EXPECT_EQ(named("Starfield").size(), 1u);  // night keeps its stars under a look sky
}

TEST_F(Dressing, WeatherPaletteIsTheLooksOverDusk) {
    // The style is night on purpose: the palette still starts from dusk, and its "clear_top" is
    // the same 2b1458 as the dusk sky's top.
    dress_json(R"({"id": "t", "dress_style": "night"})");
    auto p = main->dresser->weather_palette();
    EXPECT_EQ(p.size(), 6u);
    EXPECT_EQ(hx(p["clear_top"]), "2b1458");
    EXPECT_EQ(hx(p["fog_storm"]), "1c2a44");
    // One colour has a leading "#" and the other has none; both forms must parse.
    dress_json(R"({"id": "t", "look": {"palette": {"clear_top": "#010203", "storm_top": "0a0b0c"}}})");
    p = main->dresser->weather_palette();
    EXPECT_EQ(hx(p["clear_top"]), "010203");
    EXPECT_EQ(hx(p["storm_top"]), "0a0b0c");
    EXPECT_EQ(hx(p["clear_horizon"]), "ff8a4c");  // a missing key keeps dusk
}

// ---------------------------------------------------------------- blocks and areas

TEST_F(Dressing, WallStylesAndHouseColours) {
    // The five names try the lookup from exact to none: two plain "House" blocks that take
    // successive house colours, a longer name with a row of its own, a name that merely starts
    // with "House", and a lower-case "house" that must match nothing because case counts.
    dress_json(R"({"id": "t", "blocks": [
        {"kind": "building", "name": "House", "rect": [0, 0, 6, 6], "h": 6},
        {"kind": "building", "name": "House", "rect": [20, 0, 6, 6], "h": 6},
        {"kind": "building", "name": "House walls", "rect": [40, 0, 6, 6], "h": 6},
        {"kind": "building", "name": "Housekeeping", "rect": [60, 0, 6, 6], "h": 6},
        {"kind": "building", "name": "house", "rect": [80, 0, 6, 6], "h": 6}]})");
    std::vector<eng::Node3D*> blocks;
    for (eng::Node* c : main->get_children())
        if (c->has_meta("block")) blocks.push_back(static_cast<eng::Node3D*>(c));
    // Stops the test unless each block gave exactly one node; `wall(i)` indexes this list without
    // a check and relies on it being in map order.
    ASSERT_EQ(blocks.size(), 5u);
    auto wall = [&](int i) { return std::dynamic_pointer_cast<eng::ShaderMaterial>(mat_of(blocks[size_t(i)])); };
    EXPECT_EQ(hx(wall(0)->get_shader_parameter("wall_color").as_color()), "1f8a8f");  // HOUSE_COLORS[0]
    EXPECT_EQ(hx(wall(1)->get_shader_parameter("wall_color").as_color()), "ff9ad5");  // [1]
    EXPECT_EQ(hx(wall(2)->get_shader_parameter("roof_color").as_color()), "123f45");  // "House walls"
    EXPECT_EQ(hx(wall(3)->get_shader_parameter("roof_color").as_color()), "2a3a5a");  // "House..."
    EXPECT_EQ(hx(wall(4)->get_shader_parameter("wall_color").as_color()), "7d6f9f");  // no row
    EXPECT_EQ(wall(4)->get_shader_parameter("pattern").as_int(), 2);
    EXPECT_NEAR(wall(0)->get_shader_parameter("top_y").as_float(), 6.0f, 1e-5f);
}

TEST_F(Dressing, WallTonesAndStylesOfTheLook) {
    // A "walls" block yields four nodes that all carry its name, one for each side, and each takes
    // the next tone. "Tower A1" finds the "Tower A" style by its beginning, and that style's
    // colour beats the look's general 111111.
    dress_json(R"({"id": "t", "look": {"wall": {"pattern": 1, "wall_color": "111111"},
                   "wall_tones": ["aa0000", "00aa00", "0000aa", "aaaa00"],
                   "styles": {"Tower A": {"wall_color": "123456"}}},
        "blocks": [{"kind": "walls", "name": "Box", "rect": [0, 0, 10, 10], "h": 4},
                   {"kind": "building", "name": "Tower A1", "rect": [30, 0, 6, 6], "h": 20}]})");
    std::vector<std::string> tones;
    std::string tower;
    for (eng::Node* c : main->get_children()) {
        if (!c->has_meta("block")) continue;
        auto m = std::dynamic_pointer_cast<eng::ShaderMaterial>(mat_of(static_cast<eng::Node3D*>(c)));
        ASSERT_TRUE(m);
        std::string col = hx(m->get_shader_parameter("wall_color").as_color());
        if (MapData::text(*c->get_meta("block").as_entry(), "name", "") == "Box") tones.push_back(col);
        else tower = col;
    }
    // Compares order as well as content, so tones handed to the wrong sides fail too.
    EXPECT_EQ(tones, (std::vector<std::string>{"aa0000", "00aa00", "0000aa", "aaaa00"}));
    EXPECT_EQ(tower, "123456");
}

TEST_F(Dressing, BlocksByKindAndName) {
    dress_json(R"({"id": "t", "blocks": [
        {"kind": "platform", "name": "Container B", "rect": [0, 0, 12, 2.4], "h": 2.8},
        {"kind": "platform", "name": "Container short", "rect": [20, 0, 0.5, 0.5], "h": 2.8},
        {"kind": "platform", "name": "Footbridge", "rect": [40, 0, 9, 2], "y": 3, "h": 0.4},
        {"kind": "gate", "name": "Rail yard gate", "rect": [60, 0, 6, 0.2], "h": 8},
        {"kind": "car", "name": "VANTO", "rect": [80, 0, 2, 4.5], "h": 1.5},
        {"kind": "tower", "name": "Water tower", "rect": [100, 0, 4, 4], "h": 12},
        {"kind": "pole", "name": "Flagpole", "rect": [120, 0, 0.3, 0.3], "h": 9},
        {"kind": "bounce", "name": "Pad", "rect": [140, 0, 3, 3], "h": 1}]})");
    auto container = std::dynamic_pointer_cast<eng::StandardMaterial3D>(mat_of(block_node("Container B")));
    ASSERT_TRUE(container);
    EXPECT_EQ(hx(container->albedo_color), "2f9a52");  // 'B' is 66, 66 mod 4 = 2
    auto ribs = named<eng::MultiMeshInstance3D>("Ribs");
    ASSERT_EQ(ribs.size(), 1u);  // the short container gets none
    EXPECT_EQ(ribs[0]->multimesh->get_instance_count(), 2 * 20);
    // The gate called "Rail yard gate" cannot be mistaken for a rail, since `named` accepts only
    // digits after the name.
    EXPECT_EQ(named("Rail").size(), 2u);
    // The gate's box gives way to a fence; the VANTO car keeps its plate and stall lines.
    EXPECT_FALSE(WorldDresser::_mesh_of(block_node("Rail yard gate"))->is_visible());
    EXPECT_EQ(named("Fence").size(), 1u);
    EXPECT_EQ(named<eng::Label3D>("Plate").size(), 1u);
    EXPECT_EQ(hx(std::dynamic_pointer_cast<eng::StandardMaterial3D>(mat_of(block_node("Water tower")))->albedo_color),
              "6fc3e8");
    EXPECT_EQ(named("Flag").size(), 1u);
    // A bounce block has no dressing by kind.
    EXPECT_TRUE(std::dynamic_pointer_cast<eng::ShaderMaterial>(mat_of(block_node("Pad"))));
    // Compares the material objects, not their colours: the pad must still hold the very material
    // the builder shares out for its kind.
    EXPECT_EQ(mat_of(block_node("Pad")), main->builder->mat(GreyboxBuilder::BLOCK_COL.at("bounce")));
}

TEST_F(Dressing, AreasTakeGroundsByKindOrLook) {
    dress_json(R"({"id": "t", "look": {"ground": {"yard": [2, "101010", "202020"]}},
        "areas": [{"id": "ground", "kind": "grass", "rect": [-50, -50, 100, 100]},
                  {"id": "r", "kind": "road", "rect": [-50, 0, 100, 8]},
                  {"id": "y", "kind": "yard", "rect": [0, 20, 10, 10]},
                  {"id": "odd", "kind": "moon", "rect": [20, 20, 10, 10]}]})");
    // Gives null when no area has the id or its material is not a ShaderMaterial.
    auto ground_of = [&](const std::string& id) -> std::shared_ptr<eng::ShaderMaterial> {
        for (eng::Node* c : main->get_children())
            if (c->has_meta("area") && MapData::text(*c->get_meta("area").as_entry(), "id", "") == id)
                return std::dynamic_pointer_cast<eng::ShaderMaterial>(mat_of(static_cast<eng::Node3D*>(c)));
        return nullptr;
    };
    // This is a pointer comparison, so it holds only because the kit hands back the same material
    // when asked again with the same pattern and colours.
    EXPECT_EQ(ground_of("r"), DressKit::ground(0, Color::html("1e1830"), Color::html("2e2544")));
    EXPECT_EQ(ground_of("y"), DressKit::ground(2, Color::html("101010"), Color::html("202020")));
    EXPECT_NEAR(ground_of("y")->get_shader_parameter("wet").as_float(), 0.4f, 1e-5f);
    // "moon" is in no table, so the area keeps the builder's material for other kinds.
    EXPECT_EQ(ground_of("odd"), main->builder->mat(GreyboxBuilder::AREA_OTHER));
}

// ---------------------------------------------------------------- street furniture

TEST_F(Dressing, RoadLightsAlternateAndSkipShortRoads) {
    dress_json(R"({"id": "t", "look": {"trees": "none"}, "areas": [
        {"id": "a", "kind": "road", "rect": [0, 0, 60, 8]},
        {"id": "b", "kind": "road", "rect": [0, 50, 12, 8]}]})");
    // Only the 60 m road gets lights; the 12 m one is too short. The road's centre line is z = 4
    // and its half width 4, and lights stand 1.2 m beyond the edge, so the first is at z = 9.2 and
    // the second across the road at z = -1.2. They are 26 m apart, and another such step from x =
    // 34 would land on the road's end at 60.
    auto lights = named("StreetLight");
    ASSERT_EQ(lights.size(), 2u);
    EXPECT_NEAR(lights[0]->get_position().x, 8.0f, 1e-4f);
    EXPECT_NEAR(lights[0]->get_position().z, 4.0f + 4.0f + 1.2f, 1e-4f);
    EXPECT_NEAR(lights[1]->get_position().x, 34.0f, 1e-4f);
    EXPECT_NEAR(lights[1]->get_position().z, 4.0f - 4.0f - 1.2f, 1e-4f);
}

TEST_F(Dressing, TreesAimAtTheirTargetOnFreeGround) {
    dress_json(R"({"id": "t", "look": {"road_lights": false}, "bounds": [-50, -50, 50, 50],
        "areas": [{"id": "lot", "kind": "lot", "rect": [-10, -10, 20, 20]}],
        "blocks": [{"kind": "building", "name": "B", "rect": [20, 20, 10, 10], "h": 5}]})");
    auto trees = named("Trees");
    ASSERT_EQ(trees.size(), 1u);
    // The trunks are expected as the first child of the group; their instance count is the number
    // of trees.
    auto* trunks = dynamic_cast<eng::MultiMeshInstance3D*>(trees[0]->get_children()[0]);
    ASSERT_NE(trunks, nullptr);
    // 10,000 / 420 is 23.8, and the fraction is dropped.
    EXPECT_EQ(trunks->multimesh->get_instance_count(), 23);  // 10,000 m2 / 420
    for (int i = 0; i < 23; ++i) {
        Vec3 p = trunks->multimesh->get_instance_transform(i).origin;
        // Never on the lot or within 2 m of it, nor within 4 m of the building.
        EXPECT_FALSE(p.x > -12 && p.x < 12 && p.z > -12 && p.z < 12) << p.x << "," << p.z;
        EXPECT_FALSE(p.x > 16 && p.x < 34 && p.z > 16 && p.z < 34) << p.x << "," << p.z;
    }
    // The lot: lamps on its edges, a figure at the free spots.
    EXPECT_GE(named("StreetLight").size(), 2u);
    EXPECT_GE(named("Figure").size(), 1u);
}

TEST_F(Dressing, PeopleStandInForTheCapsules) {
    // A name with "&" stands for two people: "Kim & Lee" gives two figures 1.2 m apart along x,
    // and Mom makes the third. Figures follow the order of the markers, so index 2 is Mom.
    dress_json(R"({"id": "t", "markers": [
        {"type": "npc", "id": "A", "pos": [0, 0], "name": "Kim & Lee"},
        {"type": "npc", "id": "N1", "pos": [10, 0], "name": "Mom"}]})");
    auto figs = named("Figure");
    ASSERT_EQ(figs.size(), 3u);
    EXPECT_NEAR(figs[1]->get_position().x - figs[0]->get_position().x, 1.2f, 1e-4f);
    auto* mom = dynamic_cast<IdleFigure*>(figs[2]);
    ASSERT_NE(mom, nullptr);
    EXPECT_EQ(mom->style, "woman");
    EXPECT_EQ(hx(mom->hoodie), "c2367a");
    // A fully transparent hat colour means no hat.
    EXPECT_EQ(mom->hat.a, 0.0f);
    EXPECT_NEAR(figs[2]->get_rotation().y, 0.0f, 1e-6f);
    for (eng::Node* n : tree->get_nodes_in_group("gb_npc")) EXPECT_FALSE(static_cast<eng::Node3D*>(n)->is_visible());
}

TEST_F(Dressing, SetPiecesByBlockName) {
    // The pits sit on either side of the water's size limit: d1 is 40 x 25 = 1000 m2 and d2 is 40
    // x 30 = 1200 m2, so only d2 gets water.
    dress_json(R"({"id": "t", "look": {"trees": "none"}, "blocks": [
        {"kind": "building", "name": "Barbershop", "rect": [0, 0, 8, 6], "h": 4}],
        "areas": [{"id": "d1", "kind": "sunken", "rect": [40, 0, 40, 25], "y": -4},
                  {"id": "d2", "kind": "sunken", "rect": [100, 0, 40, 30], "y": -4}]})");
    EXPECT_EQ(named("BarberPole").size(), 1u);
    EXPECT_EQ(named("Awning").size(), 1u);
    bool fresh = false;
    // The shop may carry more than one sign, so it is enough that one of them has the text.
    for (auto* l : named<eng::Label3D>("Sign")) fresh |= l->text == "FRESH CUTS";
    EXPECT_TRUE(fresh);
    EXPECT_EQ(named("DrainWater").size(), 1u);  // exactly 1000 m2 gets none
}
