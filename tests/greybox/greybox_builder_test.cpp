// The grey-box builder on small maps built in code: ground cut around pits, plates, raised
// pieces, every block kind with its flags, the shared materials, node metadata and groups,
// collision checked with rays, and the Ghost Step, beat, calm and mirror switches.
#include "greybox/greybox_builder.h"

#include "engine/physics/physics_space.h"
#include "engine/physics/static_body3d.h"
#include "engine/render/label_3d.h"
#include "engine/render/light_3d.h"
#include "engine/render/material.h"
#include "engine/render/mesh_instance_3d.h"
#include "engine/render/primitive_mesh.h"
#include "engine/render/shader_material.h"
#include "engine/scene/scene_tree.h"
#include "objects/mover.h"
#include "objects/record_crate.h"
#include "player/qz5_player.h"
#include "engine/input/input.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

using eng::Color;
using eng::Vec3;

namespace {

constexpr double PI = 3.14159265358979323846;

// Each test gets its own tree, world node and builder. The map stays a member because the block
// and area metadata refer to its own entries, and tests compare them with map.areas[i] and
// map.blocks[i].
struct Builder : ::testing::Test {
    eng::SceneTree tree;
    eng::Node3D* world = nullptr;
    std::unique_ptr<GreyboxBuilder> gb;
    Map map;

    // Tests that loop over cases call this again by hand: the new world and builder start empty,
    // so name searches and rays don't meet pieces of the case before.
    void SetUp() override {
        world = new eng::Node3D("World");
        tree.set_current_scene(world);
        gb = std::make_unique<GreyboxBuilder>(world);
    }

    // The ASSERT leaves this helper, not the calling test. After an invalid map gb->build is not
    // run, and the test goes on with a world that has nothing new in it.
    void build(const char* json) {
        map = MapData::from_json(eng::Json::parse(json), "test");
        ASSERT_TRUE(map.valid());
        gb->build(map);
    }

    // A body whose collision layer is 0 matches no mask, so a piece that is switched off lets this
    // ray through. The switch tests rely on that.
    eng::RayResult ray(const Vec3& from, const Vec3& to, uint32_t mask = eng::kAllLayers) {
        return eng::PhysicsSpace::of(world)->intersect_ray(from, to, {}, mask);
    }
    // Height of the first solid under (x, z), or NAN.
    float ground_at(float x, float z) {
        // The ray starts at 50 and ends at -50, so it gives the topmost solid surface between
        // those heights and hides anything solid below it. A miss gives NAN, and EXPECT_NEAR fails
        // on NAN, so a hole can't pass for a height.
        auto hit = ray({x, 50, z}, {x, -50, z});
        return hit ? hit.position.y : NAN;
    }

    // The match is by prefix, so one name finds all the pieces cut from an area or block, whatever
    // is appended to keep siblings apart. A name that begins another name finds both, so keep
    // names in one test map distinct.
    std::vector<eng::Node3D*> named(const std::string& prefix) {
        std::vector<eng::Node3D*> out;
        for (eng::Node* n : world->find_children_with_prefix(prefix)) out.push_back(static_cast<eng::Node3D*>(n));
        return out;
    }
    // Looks at direct children of the world only, so a mesh or shape below a piece is not counted
    // beside it.
    std::vector<eng::Node3D*> with_meta(const char* key) {
        std::vector<eng::Node3D*> out;
        for (eng::Node* n : world->get_children())
            if (n->has_meta(key)) out.push_back(static_cast<eng::Node3D*>(n));
        return out;
    }
    // Keeps the order of the children, which is build order. Tests can therefore index the result
    // by the order of blocks in the map.
    template <class T>
    std::vector<T*> of_type() {
        std::vector<T*> out;
        for (eng::Node* n : world->get_children())
            if (auto* t = dynamic_cast<T*>(n)) out.push_back(t);
        return out;
    }
    std::vector<std::string> labels() {
        std::vector<std::string> out;
        for (auto* l : of_type<eng::Label3D>()) out.push_back(l->text);
        return out;
    }
    // Takes the first mesh among the direct children and gives null if there is none. The dome
    // test uses that null as its expected result.
    static eng::MeshInstance3D* mesh_of(eng::Node* n) {
        for (eng::Node* c : n->get_children())
            if (auto* mi = dynamic_cast<eng::MeshInstance3D*>(c)) return mi;
        return nullptr;
    }
    // A missing mesh, or a mesh that is no box, gives NAN in every component, so a later size
    // check fails instead of crashing.
    static Vec3 box_size(eng::Node* n) {
        auto* mi = mesh_of(n);
        auto box = mi ? std::dynamic_pointer_cast<eng::BoxMesh>(mi->mesh) : nullptr;
        return box ? box->size : Vec3(NAN);
    }
    // The node must have a mesh child, since the result of mesh_of is used unchecked here. A
    // material that is no ShaderMaterial gives NAN, which fails the colour checks.
    static Color base_color(eng::Node* n) {
        auto m = std::dynamic_pointer_cast<eng::ShaderMaterial>(mesh_of(n)->material_override);
        return m ? m->get_shader_parameter("base_color").as_color() : Color(NAN, NAN, NAN);
    }
    // The cast is unchecked, so pass collision bodies only. Road plates are none and must not come
    // here.
    static uint32_t layer_of(eng::Node* n) { return static_cast<eng::CollisionObject3D*>(n)->get_collision_layer(); }
};

// The tolerance holds for each axis by itself, not for the distance between the points, and a
// failure shows which axis is off.
void expect_near(const Vec3& got, const Vec3& want, float tol, const char* what) {
    EXPECT_NEAR(got.x, want.x, tol) << what;
    EXPECT_NEAR(got.y, want.y, tol) << what;
    EXPECT_NEAR(got.z, want.z, tol) << what;
}

// The tolerance of 0.003 is below one step of an 8-bit channel (1/255 is about 0.0039), so even a
// neighbouring hex value fails. Alpha is not compared.
void expect_colour(const Color& got, const char* hex, const char* what) {
    Color want = Color::html(hex);
    EXPECT_NEAR(got.r, want.r, 0.003f) << what;
    EXPECT_NEAR(got.g, want.g, 0.003f) << what;
    EXPECT_NEAR(got.b, want.b, 0.003f) << what;
}

// ------------------------------------------------------------------ areas

TEST_F(Builder, EmptyMapBuildsNothing) {
    build("{}");
    EXPECT_EQ(world->get_child_count(), 0);
    EXPECT_EQ(gb->boxes, 0);
    EXPECT_EQ(gb->ghost_style, "");
    EXPECT_TRUE(gb->ghosts.empty() && gb->beats.empty() && gb->calms.empty() && gb->mirrors.empty());
    EXPECT_TRUE(gb->crates.empty() && gb->movers.empty());
    // Markers are built by a call of their own, so the empty map has to go through it too.
    gb->build_markers(map);
    EXPECT_TRUE(gb->touch_areas.empty() && gb->spinners.empty() && gb->spirits.empty());
}

// A ground slab with two pits and a road plate across it: the slab and the plate are cut
// around the pits, a ray at a pit's centre lands on its floor, the plate has no collision.
TEST_F(Builder, GroundIsCutAroundPits) {
    // A rect is x, z, width, depth: the quarry [20, 20, 40, 30] spans x 20 to 60 and z 20 to 50,
    // with its centre at (40, 35). The order of entries matters, as areas[0] and areas[1] are
    // looked up below.
    build(R"({"areas": [
        {"id": "ground", "kind": "lot", "rect": [-50, -50, 100, 100], "y": 5, "name": "Yard"},
        {"kind": "sunken", "rect": [-10, -10, 10, 10], "y": -3, "name": "Pool"},
        {"kind": "sunken", "rect": [20, 20, 40, 30], "y": -4, "name": "Quarry"},
        {"kind": "road", "rect": [-40, -5, 80, 6], "name": "Main road"},
        {"kind": "hill", "rect": [-40, 30, 10, 10], "y": 2.5}
    ]})");

    // Slab: the pieces of the ground outside both holes, each 1 m thick with its top at 0.
    auto slab = named("Yard");
    // The expected count comes from the same cutting function, so this checks that every piece was
    // placed, not where the cuts run. The rays below check the holes.
    ASSERT_EQ(slab.size(), MapData::subtract_all({-50, -50, 100, 100}, {{-10, -10, 10, 10}, {20, 20, 40, 30}}).size());
    for (auto* p : slab) {
        EXPECT_EQ(box_size(p).y, 1.0f);
        // A piece 1 m thick centred at -0.5 has its top at 0.
        EXPECT_FLOAT_EQ(p->get_position().y, -0.5f);
        EXPECT_EQ(p->get_meta("area").as_entry(), map.areas[0]) << "the map's own entry, not a copy";
        expect_colour(base_color(p), "67646f", "lot");
    }
    EXPECT_NEAR(ground_at(0, 20), 0.0f, 1e-4) << "slab top at 0 although the area says y 5";
    EXPECT_NEAR(ground_at(-5, -5), -3.0f, 1e-4) << "pit centre: the pool floor, not the slab";
    EXPECT_NEAR(ground_at(40, 35), -4.0f, 1e-4);
    // The plate runs over the pool's x span but is cut there too, and holds nothing up.
    EXPECT_NEAR(ground_at(30, -2), 0.0f, 1e-4);
    // (-5, -2) lies inside both the road and the pool. A plate or slab left uncut there would be
    // seen as 0 instead of -3.
    EXPECT_NEAR(ground_at(-5, -2), -3.0f, 1e-4);
    auto road = named("Main road");
    // The road covers x -40 to 40 and z -5 to 1, the pool x -10 to 0 and z -10 to 0. That leaves a
    // piece west of the pool, one east of it and the strip from z 0 to 1 between them.
    EXPECT_EQ(road.size(), 3u);  // cut by the pool only
    for (auto* p : road) {
        // With its centre at 0.02 and a thickness of 0.04, the plate's top is at 0.04. The ray at
        // (30, -2) reads 0 because it passes through the plate to the slab.
        EXPECT_EQ(dynamic_cast<eng::CollisionObject3D*>(p), nullptr);
        EXPECT_FLOAT_EQ(box_size(p).y, 0.04f);
        EXPECT_FLOAT_EQ(p->get_position().y, 0.02f);
    }
    // A raised piece: one box from 0 to its y.
    EXPECT_NEAR(ground_at(-35, 35), 2.5f, 1e-4);
    // The hill has no name in the map, so its piece falls back to "Area".
    ASSERT_EQ(named("Area").size(), 1u);
    expect_colour(base_color(named("Area")[0]), "7b7651", "hill");

    // Pits: floor, four walls 25% darker reaching up to 0, a light only for the small one.
    EXPECT_EQ(named("Pool floor").size(), 1u);
    // The pool floor is at -3, so a wall reaching up to 0 is 3 m high with its centre at -1.5.
    for (const char* side : {"Pool wall N", "Pool wall S", "Pool wall W", "Pool wall E"}) {
        auto w = named(side);
        ASSERT_EQ(w.size(), 1u) << side;
        EXPECT_FLOAT_EQ(box_size(w[0]).y, 3.0f);
        EXPECT_FLOAT_EQ(w[0]->get_position().y, -1.5f);
        Color pit = Color::html("43607a");
        // Red of 43607a is 67/255, about 0.263, and three quarters of it is about 0.197. One
        // channel is enough to tell the darkened wall from the floor's own colour.
        EXPECT_NEAR(base_color(w[0]).r, pit.r * 0.75f, 0.003f);
        EXPECT_EQ(w[0]->get_meta("area").as_entry(), map.areas[1]);
    }
    // The pool's least z is -10 and the wall's centre is 0.15 inside it, half of a 0.3 m wall.
    // Centring the wall on the edge would push half of it into the slab.
    expect_near(named("Pool wall N")[0]->get_position(), {-5, -1.5f, -9.85f}, 1e-4f, "N along min z, outer face on the edge");
    expect_near(named("Pool wall E")[0]->get_position(), {-0.15f, -1.5f, -5}, 1e-4f, "E along max x");
    auto lights = of_type<eng::OmniLight3D>();
    // The pool covers 10 x 10 = 100 m², the quarry 40 x 30 = 1200 m². The index into lights below
    // needs exactly this one.
    ASSERT_EQ(lights.size(), 1u) << "the 1200 m² quarry gets no light";
    expect_near(lights[0]->get_position(), {-5, -0.4f, -5}, 1e-4f, "pool light");
    EXPECT_FLOAT_EQ(lights[0]->omni_range, 7.5f);
    EXPECT_FLOAT_EQ(lights[0]->light_energy, 1.4f);

    // Every piece carries its area, and the counter saw every box.
    EXPECT_EQ(int(with_meta("area").size()), gb->boxes);
}

// ------------------------------------------------------------------ plain blocks

TEST_F(Builder, PlainBlocksTakeTheirFlags) {
    // The first block has no kind and the last an unknown one. Both still have to be built, as a
    // building and as a plain box in a fallback colour.
    build(R"({"blocks": [
        {"rect": [0, 0, 4, 4], "h": 2},
        {"kind": "roof", "rect": [10, 0, 4, 4], "ice": true},
        {"kind": "roof", "rect": [20, 0, 4, 4], "hot": true},
        {"kind": "roof", "rect": [30, 0, 4, 4], "ice": true, "hot": true},
        {"kind": "bounce", "rect": [40, 0, 4, 4], "soft": true, "name": "Soft pad"},
        {"kind": "bounce", "rect": [50, 0, 4, 4], "name": "Pad"},
        {"kind": "mystery", "rect": [60, 0, 4, 4], "y": 1.5, "h": 0.5, "name": "odd.name/with:bad@chars"}
    ]})");
    struct Case {
        const char* name;
        const char* colour;
        std::vector<std::string> groups;
    };
    // Three unnamed roofs take the kind as their name, and the repeats get 2 and 3 appended. A
    // roof with both flags joins both groups, but ice decides its colour. The characters . / : and
    // @ in a name turn into underscores.
    const Case cases[] = {
        {"building", "9a8fae", {}},        {"roof", "bfefff", {"ice"}},
        {"roof2", "ff8a4c", {"hot"}},      {"roof3", "bfefff", {"ice", "hot"}},
        {"Soft pad", "ff6fae", {"bounce"}}, {"Pad", "ff6fae", {"bounce"}},
        {"odd_name_with_bad_chars", "888888", {}},
    };
    // Exactly one child for each block, with no label or light in between. The loop needs this to
    // pair child i with blocks[i] and cases[i].
    ASSERT_EQ(world->get_child_count(), 7);
    for (int i = 0; i < 7; ++i) {
        auto* n = static_cast<eng::Node3D*>(world->get_child(i));
        EXPECT_EQ(n->get_name(), cases[i].name);
        expect_colour(base_color(n), cases[i].colour, cases[i].name);
        EXPECT_EQ(n->get_groups(), cases[i].groups) << cases[i].name;
        EXPECT_EQ(n->get_meta("block").as_entry(), map.blocks[i]) << cases[i].name;
        EXPECT_EQ(layer_of(n), 1u);
    }
    // The soft pad carries its own bounce value. An ordinary pad is marked by the group alone, so
    // code that reads the value must expect it to be absent.
    EXPECT_DOUBLE_EQ(named("Soft pad")[0]->get_meta("bounce").as_number(), 0.72);
    EXPECT_FALSE(named("Pad")[0]->has_meta("bounce"));
    // Default h 1 and y 0; own y and h otherwise.
    expect_near(static_cast<eng::Node3D*>(world->get_child(0))->get_position(), {2, 1, 2}, 1e-5f, "h 2 building centre");
    EXPECT_NEAR(ground_at(12, 2), 1.0f, 1e-4);
    // The base at 1.5 plus a height of 0.5 puts the top at 2.
    EXPECT_NEAR(ground_at(62, 2), 2.0f, 1e-4);
    EXPECT_EQ(gb->boxes, 7);
    // One material per colour: the three icy or hot-and-icy roofs share, the pads share.
    EXPECT_EQ(mesh_of(world->get_child(1))->material_override, mesh_of(world->get_child(3))->material_override);
    EXPECT_EQ(mesh_of(world->get_child(4))->material_override, mesh_of(world->get_child(5))->material_override);
    // Being icy and being hot give different colours, so these two roofs must not end up with one
    // material.
    EXPECT_NE(mesh_of(world->get_child(1))->material_override, mesh_of(world->get_child(2))->material_override);
    // Seven blocks use five colours: 9a8fae, bfefff, ff8a4c, ff6fae and 888888. The count is taken
    // before mat() is called below, so that call can't affect it.
    EXPECT_EQ(gb->_mats.size(), 5u);
    // Asking by hex colour returns the very object the roof already uses, not an equal copy.
    EXPECT_EQ(gb->mat("bfefff"), mesh_of(world->get_child(1))->material_override);
}

// Labels depend on kind and floor area. The 130 m² building and the 200 m² walls get one, the two
// 100 m² blocks get none however high they are, and the 4 m² tower gets one all the same.
TEST_F(Builder, HeightLabelsAndGateSigns) {
    // The raw string needs the delimiter j because the name "Gym (north)" contains a bracket
    // followed by a quote, which would end a plain R"( string.
    build(R"j({"blocks": [
        {"kind": "building", "rect": [0, 0, 10, 13], "h": 3.04, "name": "Gym (north)"},
        {"kind": "building", "rect": [20, 0, 10, 10], "h": 12, "name": "Small house"},
        {"kind": "tower", "rect": [40, 0, 2, 2], "y": 2, "h": 10, "name": "Spire"},
        {"kind": "walls", "rect": [60, 0, 10, 20], "name": "Gym (north)"},
        {"kind": "walls", "rect": [80, 0, 10, 10], "name": "Shed"},
        {"kind": "gate", "rect": [100, 0, 4, 1], "h": 6, "sign": "CLOSED"}
    ]})j");
    // The number is the height of the top, not the block's h: the tower has y 2 and h 10 and reads
    // 12m. Walls drop the bracketed part of the name, while a building keeps it. The bytes c2 b7
    // are a middle dot in UTF-8, and the space after them ends the hex escape.
    std::vector<std::string> want = {"Gym (north) \xc2\xb7 3.0m", "Spire \xc2\xb7 12m", "Gym \xc2\xb7 3m", "CLOSED"};
    EXPECT_EQ(labels(), want);
    auto ls = of_type<eng::Label3D>();
    EXPECT_TRUE(ls[0]->is_in_group("gb_label"));
    EXPECT_EQ(ls[0]->font_size, 90);
    EXPECT_FLOAT_EQ(ls[0]->visibility_range_end, 160.0f);
    // The tower's top is at 12, so the label hangs 1.5 m above it, over the centre of its rect.
    expect_near(ls[1]->get_position(), {41, 13.5f, 1}, 1e-4f, "tower label above its top");
    // The gate's sign: not a gb_label, turning about y only, at most 4 m up.
    eng::Label3D* sign = ls[3];
    EXPECT_FALSE(sign->is_in_group("gb_label"));
    EXPECT_EQ(sign->billboard, eng::StandardMaterial3D::BILLBOARD_FIXED_Y);
    // The gate is 6 m high, so the limit of 4 m decides here. The sign stands over the centre of
    // the rect, at x 102 and z 0.5.
    expect_near(sign->get_position(), {102, 4, 0.5f}, 1e-4f, "gate sign");
    expect_colour(sign->modulate, "ffcf3a", "sign text");
}

// A value that is whole within a tiny tolerance loses its decimals, so 3.0000001 gives "3". Any
// other value is rounded to one decimal and keeps it even if that is a zero, so 3.04 gives "3.0"
// and 7.96 gives "8.0".
TEST(GreyboxNumbers, HeightText) {
    struct Case {
        double v;
        const char* want;
    } cases[] = {{3.04, "3.0"}, {12.0, "12"}, {3.0000001, "3"}, {2.5, "2.5"}, {0.0, "0"}, {-4.0, "-4"}, {7.96, "8.0"}};
    for (const Case& c : cases) EXPECT_EQ(GreyboxBuilder::number_text(c.v), c.want) << c.v;
}

// ------------------------------------------------------------------ walls, ramps, rings

TEST_F(Builder, WallSidesWithDoors) {
    struct Seg {
        float along, bottom, height;  // segment length, bottom and height above the base
    };
    struct Case {
        const char* doors;
        // A door is [side, offset, width, height, sill], with the sill optional. For ["n", 4, 2,
        // 1.5, 0.9] the builder lays 4 m of full wall, a sill up to 0.9, a lintel from 0.9 + 1.5 =
        // 2.4 up to 3, and then the 4 m that remain after 6.
        std::vector<Seg> north;  // the segments of side n in build order
    };
    // Side n of a 10 x 10 block, 3 m walls.
    const Case cases[] = {
        {"[]", {{10, 0, 3}}},
        {R"([["n", 0, 2, 2.2]])", {{2, 2.2f, 0.8f}, {8, 0, 3}}},                   // at offset 0: no piece before it
        {R"([["n", 4, 2, 1.5, 0.9]])", {{4, 0, 3}, {2, 0, 0.9f}, {2, 2.4f, 0.6f}, {4, 0, 3}}},  // sill and lintel
        {R"([["n", 4, 2, 3]])", {{4, 0, 3}, {4, 0, 3}}},                           // as high as the wall: no lintel
        {R"([["n", 6, 1, 3], ["n", 2, 1, 3]])", {{2, 0, 3}, {3, 0, 3}, {3, 0, 3}}},  // sorted; piece between
        {R"([["n", 9, 3, 3]])", {{9, 0, 3}}},                                       // past the end: cut to the wall
        {R"([["s", 4, 2, 3], ["n"], 7])", {{10, 0, 3}}},                            // other side; malformed doors skipped
    };
    for (const Case& c : cases) {
        // Without a new world the walls of earlier cases would also be found under "W" and be
        // counted again.
        SetUp();
        std::string json = std::string(R"({"blocks": [{"kind": "walls", "rect": [0, 0, 10, 10], "y": 1, "name": "W", "doors": )") +
                           c.doors + "}]}";
        build(json.c_str());
        std::vector<Seg> north;
        for (auto* n : named("W")) {
            Vec3 p = n->get_position(), s = box_size(n);
            EXPECT_EQ(n->get_meta("block").as_entry(), map.blocks[0]);
            // Picks out side n: pieces 0.3 thick in z with their centre 0.15 from the edge at z 0.
            // The block's y of 1 is taken off, so bottoms count from the wall's foot. A lintel 0.6
            // high centred at 3.7 gives 3.7 - 0.3 - 1 = 2.4.
            if (s.z == 0.3f && std::fabs(p.z - 0.15f) < 1e-4f) north.push_back({s.x, p.y - s.y / 2 - 1, s.y});
        }
        // This has to stop the test on a mismatch, since the loop below indexes both lists by the
        // same i.
        ASSERT_EQ(north.size(), c.north.size()) << c.doors;
        for (size_t i = 0; i < north.size(); ++i) {
            EXPECT_NEAR(north[i].along, c.north[i].along, 1e-4) << c.doors << " #" << i;
            EXPECT_NEAR(north[i].bottom, c.north[i].bottom, 1e-4) << c.doors << " #" << i;
            EXPECT_NEAR(north[i].height, c.north[i].height, 1e-4) << c.doors << " #" << i;
        }
    }
}

TEST_F(Builder, WallsStandOnTheEdgesWithRoomLights) {
    // An own thickness t replaces the default 0.3 m, and the walls follow in the order n, s, w, e,
    // which the indices below use.
    build(R"({"blocks": [{"kind": "walls", "rect": [0, 0, 8, 6], "h": 7, "t": 0.5}]})");
    auto segs = named("Walls");
    ASSERT_EQ(segs.size(), 4u);
    expect_near(segs[0]->get_position(), {4, 3.5f, 0.25f}, 1e-4f, "n");
    expect_near(segs[1]->get_position(), {4, 3.5f, 5.75f}, 1e-4f, "s");
    expect_near(segs[2]->get_position(), {0.25f, 3.5f, 3}, 1e-4f, "w");
    expect_near(segs[3]->get_position(), {7.75f, 3.5f, 3}, 1e-4f, "e");
    // The n and s walls are centred on the full width and the w wall is as long as the full depth,
    // so the walls overlap at the corners and leave no gap there.
    expect_near(box_size(segs[2]), {0.5f, 7, 6}, 1e-4f, "w spans the full depth");
    // Lights at 2.6 and 6.6 (both below 7), reaching 0.75 of the longer side; no label under 120 m².
    auto lights = of_type<eng::OmniLight3D>();
    ASSERT_EQ(lights.size(), 2u);
    // The lights are 4 m apart, so the next one would be at 10.6, above the 7 m walls.
    EXPECT_FLOAT_EQ(lights[1]->get_position().y, 6.6f);
    // The longer side is 8 m, and 0.75 x 8 = 6.
    EXPECT_FLOAT_EQ(lights[0]->omni_range, 6.0f);
    EXPECT_TRUE(labels().empty());
    // Inside, a ray across the room meets the far wall's inner face.
    auto hit = ray({4, 1, 3}, {20, 1, 3});
    ASSERT_TRUE(hit);
    // The east edge is at x 8 and the wall is 0.5 thick, so its inner face is at 7.5.
    EXPECT_NEAR(hit.position.x, 7.5f, 1e-3);
}

// The same block is built for each of the four directions. A ramp turned the wrong way swaps the
// low and high readings, which lie far further apart than the tolerance.
TEST_F(Builder, RampsRiseTowardTheirSide) {
    struct Case {
        const char* up;
        eng::Vec2 low, high;  // points 0.3 m inside the low and high edges
    };
    const Case cases[] = {
        {"+z", {2, 0.3f}, {2, 7.7f}},
        {"-z", {2, 7.7f}, {2, 0.3f}},
        {"+x", {0.3f, 4}, {3.7f, 4}},
        {"-x", {3.7f, 4}, {0.3f, 4}},
    };
    for (const Case& c : cases) {
        SetUp();
        std::string json = std::string(R"({"blocks": [{"kind": "ramp", "rect": [0, 0, 4, 8], "y": 1, "h": 2, "up": ")") + c.up + "\"}]}";
        build(json.c_str());
        EXPECT_EQ(named("Ramp").size(), 1u);
        // The second character names the axis. It decides whether the ramp climbs along the 8 m
        // depth or the 4 m width.
        bool z = c.up[1] == 'z';
        // The probes are 0.3 m inside the edges. Along z the low one expects 1 + 2 x 0.3 / 8 =
        // 1.075 and the high one 2.925; along x, with a run of 4, it is 1.15 and 2.85.
        float run = z ? 8.0f : 4.0f;
        // The top surface climbs from y at one edge to y + h at the other.
        // (The slab's top is shifted by 0.2 sin a toward the low side, as its centre is placed.)
        EXPECT_NEAR(ground_at(c.low.x, c.low.y), 1.0f + 2.0f * 0.3f / run, 0.08f) << c.up;
        EXPECT_NEAR(ground_at(c.high.x, c.high.y), 3.0f - 2.0f * 0.3f / run, 0.08f) << c.up;
    }
}

TEST_F(Builder, RingSegmentsLieOnTheCentreLine) {
    // The rect is 20 m across, so the outer radius is 10. A band 3 m wide puts the centre line at
    // 8.5 and the inner edge at 7.
    build(R"({"blocks": [{"kind": "ring", "rect": [-10, -10, 20, 20], "y": 2}]})");
    auto segs = named("Ring");
    ASSERT_EQ(segs.size(), 40u);
    EXPECT_EQ(gb->boxes, 40);
    // Each segment is 8% longer than its share of the centre line, about 1.442 m instead of 1.335,
    // so neighbours overlap there instead of leaving slits.
    double s = 2 * PI * 8.5 / 40 * 1.08;
    for (size_t i = 0; i < segs.size(); ++i) {
        Vec3 p = segs[i]->get_position();
        EXPECT_NEAR(std::hypot(p.x, p.z), 8.5, 1e-4) << i;
        // The ring's y is the underside: with a thickness of 0.3 the centre is at 2.15 and the top
        // at 2.3.
        EXPECT_NEAR(p.y, 2.15, 1e-5);
        // The box's width (local x) points along the radius.
        Vec3 width = segs[i]->get_global_transform().basis * Vec3(1, 0, 0);
        Vec3 radial = glm::normalize(Vec3(p.x, 0, p.z));
        // Wanting +1 and not just a length of 1 checks the sense as well: local x has to point
        // outward, not toward the middle.
        EXPECT_NEAR(glm::dot(glm::normalize(width), radial), 1.0f, 1e-4f) << i;
        expect_near(box_size(segs[i]), {3, 0.3f, float(s)}, 1e-4f, "segment");
    }
    EXPECT_NEAR(ground_at(8.5f, 0), 2.3f, 1e-3);
    EXPECT_TRUE(std::isnan(ground_at(0, 0))) << "the middle is open";
}

// ------------------------------------------------------------------ poles, spirals, dome

TEST_F(Builder, PolesCarryTheirClimbRange) {
    // The rect gives the thickness and the centre: 29.85 + 0.15 = 30 and 29.35 + 0.15 = 29.5, with
    // a radius of 0.15. From y -6 the pole reaches up to 1.5.
    build(R"({"blocks": [{"kind": "pole", "rect": [29.85, 29.35, 0.3, 0.3], "y": -6, "h": 7.5, "name": "Lookout pole"}]})");
    auto poles = tree.get_nodes_in_group("pole");
    ASSERT_EQ(poles.size(), 1u);
    auto* pole = static_cast<eng::StaticBody3D*>(poles[0]);
    EXPECT_EQ(pole->get_name(), "Lookout pole");
    // base and top are measured from the pole's own origin, which is at its foot. They run from 0
    // to 7.5 although the pole stands from -6 to 1.5 in the world.
    EXPECT_DOUBLE_EQ(pole->get_meta("base").as_number(), 0.0);
    EXPECT_DOUBLE_EQ(pole->get_meta("top").as_number(), 7.5);
    EXPECT_EQ(pole->get_meta("block").as_entry(), map.blocks[0]);
    expect_near(pole->get_position(), {30, -6, 29.5f}, 1e-4f, "standing on its base");
    auto cyl = std::dynamic_pointer_cast<eng::CylinderShape3D>(pole->get_shape(0));
    ASSERT_TRUE(cyl);
    EXPECT_FLOAT_EQ(cyl->get_radius(), 0.15f);
    EXPECT_FLOAT_EQ(cyl->get_height(), 7.5f);
    EXPECT_NEAR(ground_at(30, 29.5f), 1.5f, 1e-3);
    EXPECT_EQ(gb->boxes, 1);
    EXPECT_EQ(labels(), std::vector<std::string>{"Lookout pole (climb)"});
}

// A stair goes up by rise for each step until it reaches top: from 0 to 6 in steps of 1.5 makes
// four. Each step is a box of its own that takes over the block's flags, so all four count as
// Ghost Steps and are icy.
TEST_F(Builder, SpiralStepsFromTheStairKeys) {
    build(R"({"ghost_style": "rainbow", "blocks": [
        {"kind": "spiral", "center": [0, 0], "radius": 4, "y0": 0, "rise": 1.5, "top": 6, "start": 0, "turn": 90,
         "ghost": true, "ice": true, "name": "Stair"},
        {"kind": "spiral", "center": [20, 0], "radius": 4, "y0": 0, "rise": 1.5, "top": 1},
        {"kind": "ghost", "rect": [40, 0, 2, 2]},
        {"kind": "ghost", "rect": [44, 0, 2, 2]},
        {"kind": "platform", "rect": [48, 0, 2, 2], "ghost": true}
    ]})");
    auto steps = named("Stair");
    ASSERT_EQ(steps.size(), 4u);
    const float tops[] = {1.5f, 3.0f, 4.5f, 6.0f};
    for (size_t i = 0; i < 4; ++i) {
        auto* s = steps[i];
        // The tops are the walking heights. A step is 0.4 thick, so its centre lies 0.2 lower.
        EXPECT_NEAR(s->get_position().y, tops[i] - 0.2f, 1e-5);
        expect_near(box_size(s), {3, 0.4f, 3}, 1e-5f, "step");
        EXPECT_TRUE(s->is_in_group("ice"));
        EXPECT_EQ(s->get_meta("block").as_entry(), map.blocks[0]);
    }
    // The turn is applied before the first step, so that one is at 90 degrees and not at start.
    // With radius 4 this is x 0, z 4, and its centre height is 1.5 - 0.2 = 1.3.
    expect_near(steps[0]->get_position(), {0, 1.3f, 4}, 1e-4f, "first step one turn of 90 degrees on");
    EXPECT_TRUE(named("spiral").empty()) << "a stair with top below one rise has no steps";
    // Seven Ghost Steps in build order; the rainbow comes round again on the seventh.
    ASSERT_EQ(gb->ghosts.size(), 7u);
    // Six colours are used in turn, so index 6 begins again with the first. The count goes on over
    // blocks: four stair steps, two ghost blocks and the platform with the ghost flag make seven.
    const char* colours[] = {"ff4d6d", "ff9f1c", "ffe14d", "5fe08a", "4cc9f0", "9b5de5", "ff4d6d"};
    for (size_t i = 0; i < 7; ++i) {
        auto m = std::dynamic_pointer_cast<eng::StandardMaterial3D>(mesh_of(gb->ghosts[i].get())->material_override);
        ASSERT_TRUE(m);
        expect_colour(m->emission, colours[i], "rainbow");
        EXPECT_FLOAT_EQ(m->albedo_color.a, 0.55f);
    }
    // Equal colour doesn't mean a shared material here. In the rainbow style even the first and
    // the seventh step have their own, unlike the styles in the next test.
    EXPECT_NE(mesh_of(gb->ghosts[0].get())->material_override, mesh_of(gb->ghosts[6].get())->material_override);
}

TEST_F(Builder, GhostStylesShareOneMaterial) {
    // "plaid" is no known style and has to look just like the default. The two blocks in each case
    // are the two ways to get a Ghost Step: by kind and by flag.
    struct Case {
        const char* style;
        float alpha;
        Color emission;
    } cases[] = {{"", 0.35f, {0.4f, 0.85f, 1.0f}}, {"aurora", 0.4f, {0.3f, 1.0f, 0.6f}}, {"red", 0.4f, {1.0f, 0.15f, 0.25f}},
                 {"plaid", 0.35f, {0.4f, 0.85f, 1.0f}}};
    for (const Case& c : cases) {
        SetUp();
        std::string json = std::string(R"({"ghost_style": ")") + c.style +
                           R"(", "blocks": [{"kind": "ghost", "rect": [0, 0, 2, 2]}, {"rect": [4, 0, 2, 2], "ghost": true}]})";
        build(json.c_str());
        ASSERT_EQ(gb->ghosts.size(), 2u);
        auto m0 = mesh_of(gb->ghosts[0].get())->material_override, m1 = mesh_of(gb->ghosts[1].get())->material_override;
        EXPECT_EQ(m0, m1) << c.style;
        auto m = std::dynamic_pointer_cast<eng::StandardMaterial3D>(m0);
        EXPECT_FLOAT_EQ(m->albedo_color.a, c.alpha) << c.style;
        // Both sides get alpha 1, so just the emission's red, green and blue are compared.
        EXPECT_EQ(m->emission.with_alpha(1), c.emission.with_alpha(1)) << c.style;
        EXPECT_TRUE(m->emission_enabled && m->is_transparent());
    }
}

TEST_F(Builder, DomeIsAHollowShellWithADoor) {
    // The rect is 16 m across, so the outer radius is 8. The inner face is at 7.7, and y 1 is the
    // centre of the sphere.
    build(R"({"blocks": [{"kind": "dome", "rect": [-8, -8, 16, 16], "y": 1}]})");
    auto domes = named("Dome");
    ASSERT_EQ(domes.size(), 1u);
    auto* dome = static_cast<eng::StaticBody3D*>(domes[0]);
    EXPECT_EQ(dome->get_meta("block").as_entry(), map.blocks[0]);
    EXPECT_EQ(gb->boxes, 0) << "the dome is no box";
    EXPECT_EQ(mesh_of(dome), nullptr) << "no direct mesh child: the dressing leaves it alone";
    ASSERT_EQ(dome->get_shape_count(), 1);
    // A convex shape would fill the inside, so the shell is a triangle shape that rays, and
    // whoever is inside, can meet from within.
    EXPECT_EQ(dome->get_shape(0)->get_type(), eng::Shape3D::CONCAVE);

    Vec3 c(0, 1, 0);
    // From inside, every way but through the door meets the inner face, 7.7 m out.
    for (float deg : {0.0f, 45.0f, 90.0f, 135.0f, 180.0f}) {
        // From 0 to 180 degrees the direction turns from +x through -z to -x, with a slight rise.
        // This stays clear of +z, where the door is.
        float a = eng::deg_to_rad(deg);
        Vec3 dir(std::cos(a), 0.3f, -std::sin(a));  // -z half and the sides
        auto hit = ray(c + Vec3(0, 0.5f, 0), c + Vec3(0, 0.5f, 0) + glm::normalize(dir) * 20.0f);
        ASSERT_TRUE(hit) << deg;
        // The distance is measured from the sphere's centre, while the ray starts 0.5 m above it.
        // The wide tolerance leaves room for a shell made of flat faces.
        EXPECT_NEAR(glm::length(hit.position - c), 7.7f, 0.1f) << deg;
    }
    auto up = ray(c + Vec3(0, 0.5f, 0), c + Vec3(0, 20, 0));
    ASSERT_TRUE(up);
    // The base at 1 plus the inner radius of 7.7.
    EXPECT_NEAR(up.position.y, 8.7f, 0.1f);
    // Out through the door on +z; beside the door the shell is there.
    EXPECT_FALSE(ray(c + Vec3(0, 1.3f, 0), c + Vec3(0, 1.3f, 20)));
    // The doorway reaches 0.9 m to either side of x 0, so a ray at x 1.6 has to hit the shell.
    auto beside = ray(c + Vec3(1.6f, 1.3f, 0), c + Vec3(1.6f, 1.3f, 20));
    ASSERT_TRUE(beside);
    // From outside, the top of the shell is 8 m above the base.
    EXPECT_NEAR(ground_at(0, 0), 9.0f, 0.1f);
    // Jambs: a ray across the doorway inside the shell's thickness meets them.
    auto jamb = ray({0, 2, 7.85f}, {5, 2, 7.85f});
    ASSERT_TRUE(jamb);
    // z 7.85 is between the inner face at 7.7 and the outer at 8. Without jambs the ray would run
    // on inside the hollow of the wall.
    EXPECT_NEAR(jamb.position.x, 0.9f, 1e-3);
}

// ------------------------------------------------------------------ crates and movers

TEST_F(Builder, CratesAndMoversComeFromTheirFactories) {
    // The first crate gives its own drops, the second leaves them to the default of 3. Only the
    // moving block asks for freezing.
    build(R"({"blocks": [
        {"kind": "crate", "rect": [9.3, 39.3, 1.4, 1.4], "drops": 5},
        {"kind": "crate", "rect": [0, 0, 2, 1], "name": "Big.crate"},
        {"kind": "moving", "rect": [36, 10, 4, 4], "y": 1, "to": [0, 0, 8], "speed": 2, "freeze": true},
        {"kind": "crumble", "rect": [0, 10, 4, 2], "name": "Old bridge", "h": 0.8},
        {"kind": "rotating", "rect": [0, 20, 4, 4], "yaw": 90}
    ]})");
    ASSERT_EQ(gb->crates.size(), 2u);
    ASSERT_EQ(gb->movers.size(), 3u);
    // Crates and movers are not counted as boxes, as they are not made by the plain box path.
    EXPECT_EQ(gb->boxes, 0);
    RecordCrate* c = gb->crates[0].get();
    EXPECT_EQ(c->get_parent(), world);
    EXPECT_EQ(c->get_name(), "Crate");
    EXPECT_EQ(c->drops, 5);
    expect_near(c->size, {1.4f, 1.1f, 1.4f}, 1e-5f, "crate size");
    // The rect from 9.3 with a width of 1.4 has its centre at 10. The default height of 1.1 puts
    // the crate's centre at 0.55, so it stands on the ground.
    expect_near(c->get_position(), {10, 0.55f, 40}, 1e-4f, "crate centre");
    // Crates carry no block entry, unlike the movers below, so code that looks for "block"
    // metadata passes them by.
    EXPECT_FALSE(c->has_meta("block"));
    EXPECT_EQ(gb->crates[1]->get_name(), "Big_crate");
    EXPECT_EQ(gb->crates[1]->drops, 3);
    EXPECT_NEAR(ground_at(10, 40), 1.1f, 1e-3);

    Mover* m = gb->movers[0].get();
    EXPECT_EQ(m->kind, "moving");
    EXPECT_EQ(m->get_name(), "Mover");
    expect_near(m->size, {4, 0.5f, 4}, 1e-5f, "mover size");
    // Home is the centre of the body, not its base: y 1 plus half of the default height 0.5 gives
    // 1.25.
    expect_near(m->_home, {38, 1.25f, 12}, 1e-4f, "home");
    expect_near(m->to, {0, 0, 8}, 1e-5f, "to");
    EXPECT_TRUE(m->is_in_group("freezable"));
    EXPECT_EQ(m->get_meta("block").as_entry(), map.blocks[2]);
    EXPECT_TRUE(m->sync_to_physics);
    Mover* bridge = gb->movers[1].get();
    EXPECT_TRUE(bridge->is_in_group("crumble"));
    // Syncing with physics depends on the kind: it is on for the moving platform and off for the
    // crumbling bridge.
    EXPECT_FALSE(bridge->sync_to_physics);
    EXPECT_FLOAT_EQ(bridge->size.y, 0.8f);
    // The map gives yaw in degrees, the node holds radians.
    EXPECT_NEAR(gb->movers[2]->get_rotation().y, PI / 2, 1e-5);
}

// ------------------------------------------------------------------ switches

struct Switches : Builder {
    // Stands in for the body under the hero's feet; null means he is in the air.
    eng::CollisionObject3D* floor = nullptr;
    int64_t now = 0;
    // Runs the base first, because that makes a new builder, and the hooks have to be set on that
    // one. It is virtual, so a SetUp() call inside a Switches test sets the hooks again too.
    void SetUp() override {
        Builder::SetUp();
        // Both hooks read the members at the moment of the call, so a test changes floor or now
        // and then calls the switch.
        gb->_floor_of_hero = [this] { return floor; };
        gb->_clock = [this] { return now; };
    }
    static float fade(eng::Node* n) { return mesh_of(n)->transparency; }
    // Asks the physics space itself, so it shows that a change of layer really takes effect, which
    // layer_of alone doesn't.
    bool solid_at(float x, float z) { return !std::isnan(ground_at(x, z)); }
};

TEST_F(Switches, GhostStepUnderTheHeroIsHeldUntilHeLeaves) {
    build(R"({"blocks": [{"kind": "ghost", "rect": [0, 0, 2, 2], "name": "A"}, {"kind": "ghost", "rect": [4, 0, 2, 2], "name": "B"},
                         {"rect": [8, 0, 2, 2], "name": "Floor"}]})");
    auto* a = gb->ghosts[0].get();
    auto* b = gb->ghosts[1].get();
    auto* ground = static_cast<eng::CollisionObject3D*>(named("Floor")[0]);
    EXPECT_TRUE(solid_at(1, 1) && solid_at(5, 1)) << "built on";

    // The body under the hero is asked for inside set_ghosts, so it has to be set before the call.
    floor = a;
    gb->set_ghosts(false);
    EXPECT_TRUE(a->is_visible());
    EXPECT_EQ(layer_of(a), 1u);
    // A held step stays visible and solid but is shown faded, while the other one goes at once.
    EXPECT_FLOAT_EQ(fade(a), 0.7f);
    EXPECT_FALSE(b->is_visible());
    EXPECT_EQ(layer_of(b), 0u);
    EXPECT_FALSE(solid_at(5, 1));
    EXPECT_TRUE(solid_at(1, 1));

    gb->set_ghosts(false);  // still on it: still held
    EXPECT_EQ(layer_of(a), 1u);
    floor = nullptr;  // jumped
    gb->set_ghosts(false);
    EXPECT_FALSE(a->is_visible());
    EXPECT_EQ(layer_of(a), 0u);
    EXPECT_FALSE(solid_at(1, 1));
    // A step that has been let go must leave the held list, or a later call would still treat it
    // as held.
    EXPECT_TRUE(gb->_held.empty());

    // On again: all shown, solid, opaque; off while standing on ordinary ground holds nothing.
    gb->set_ghosts(true);
    for (auto* g : {a, b}) {
        EXPECT_TRUE(g->is_visible());
        EXPECT_EQ(layer_of(g), 1u);
        // Turning on has to undo the fade as well, since a was at 0.7 while it was held.
        EXPECT_FLOAT_EQ(fade(g), 0.0f);
    }
    // The floor is a real body this time but no Ghost Step, so being on a floor is not enough to
    // hold something.
    floor = ground;
    gb->set_ghosts(false);
    EXPECT_EQ(layer_of(a), 0u);
    EXPECT_EQ(layer_of(b), 0u);
}

TEST_F(Switches, HeldStepSurvivesTurningOnAgain) {
    build(R"({"blocks": [{"kind": "ghost", "rect": [0, 0, 2, 2]}]})");
    auto* a = gb->ghosts[0].get();
    floor = a;
    gb->set_ghosts(false);
    gb->set_ghosts(true);
    // Turning on clears the held list at once, even though the hero still stands on the step.
    EXPECT_TRUE(gb->_held.empty());
    EXPECT_FLOAT_EQ(fade(a), 0.0f);
    floor = nullptr;
    gb->set_ghosts(true);
    EXPECT_EQ(layer_of(a), 1u) << "turned on: leaving it no longer drops it";
}

TEST_F(Switches, RedStepsBlinkBeforeTheyVanish) {
    build(R"({"ghost_style": "red", "blocks": [{"kind": "ghost", "rect": [0, 0, 2, 2]}, {"kind": "ghost", "rect": [4, 0, 2, 2]}]})");
    struct Case {
        // Blink time is cut into slices of 120 ms: an even slice gives 0.75, an odd one 0.1. For
        // example 250 / 120 is 2, so 0.75, and 365 / 120 is 3, so 0.1.
        int64_t ms;
        // Only whether this is above 0 matters: 0.2, 0.5 and 1.0 all blink alike, while 0 and -1
        // leave the step opaque.
        double fade;
        float want;
    } cases[] = {{0, 0.0, 0.0f}, {0, 0.5, 0.75f}, {119, 0.5, 0.75f}, {120, 0.5, 0.1f}, {250, 1.0, 0.75f}, {365, 0.2, 0.1f}, {365, -1, 0.0f}};
    for (const Case& c : cases) {
        now = c.ms;
        gb->set_ghosts(true, c.fade);
        for (auto& g : gb->ghosts) EXPECT_FLOAT_EQ(fade(g.get()), c.want) << c.ms << " " << c.fade;
    }
    // Other styles never blink.
    SetUp();
    build(R"({"blocks": [{"kind": "ghost", "rect": [0, 0, 2, 2]}]})");
    now = 0;
    gb->set_ghosts(true, 1.0);
    EXPECT_FLOAT_EQ(fade(gb->ghosts[0].get()), 0.0f);
}

TEST_F(Switches, BeatCalmAndMirrorBlocks) {
    build(R"({"blocks": [
        {"kind": "beat", "rect": [0, 0, 2, 2]},
        {"kind": "beat", "rect": [4, 0, 2, 2], "phase": 1},
        {"kind": "beat", "rect": [8, 0, 2, 2], "phase": 2.7},
        {"rect": [12, 0, 2, 2], "calm": true, "name": "Calm"},
        {"rect": [16, 0, 2, 2], "mirror": "P1", "name": "Mirror"},
        {"rect": [20, 0, 2, 2], "mirror": 3, "name": "Mirror3"}
    ]})");
    ASSERT_EQ(gb->beats.size(), 3u);
    // 2.7 becomes 2, not 3, so the phase can be compared with whole beats.
    EXPECT_EQ(gb->beats[2].second, 2) << "whole number by truncation";
    for (auto& [body, phase] : gb->beats) {
        EXPECT_EQ(layer_of(body.get()), 1u) << "built solid and opaque";
        EXPECT_FLOAT_EQ(fade(body.get()), 0.0f);
    }
    // A beat block is solid just on the beat equal to its phase. On beat 1 that is the second
    // block; the first has no phase in the map and counts as 0.
    gb->set_beat(1);
    const bool solid[] = {false, true, false};
    for (int i = 0; i < 3; ++i) {
        auto* body = gb->beats[i].first.get();
        EXPECT_EQ(layer_of(body), solid[i] ? 1u : 0u) << i;
        // A block that is off is not hidden but strongly faded, so the player can see where it
        // will be solid again.
        EXPECT_FLOAT_EQ(fade(body), solid[i] ? 0.0f : 0.82f) << i;
        EXPECT_TRUE(body->is_visible()) << "visible either way";
    }
    EXPECT_FALSE(solid_at(1, 1));
    EXPECT_TRUE(solid_at(5, 1));

    // Calm: invisible and passable until the weather turns calm.
    ASSERT_EQ(gb->calms.size(), 1u);
    EXPECT_FALSE(gb->calms[0]->is_visible());
    EXPECT_FALSE(solid_at(13, 1));
    gb->set_calm(true);
    EXPECT_TRUE(gb->calms[0]->is_visible());
    EXPECT_TRUE(solid_at(13, 1));
    gb->set_calm(false);
    EXPECT_FALSE(solid_at(13, 1));

    // Mirror blocks: off, grouped by puddle id, each with its own mirror material.
    ASSERT_EQ(gb->mirrors.size(), 2u);
    ASSERT_EQ(gb->mirrors["P1"].size(), 1u);
    ASSERT_EQ(gb->mirrors["3"].size(), 1u);
    auto* mirror = gb->mirrors["P1"][0].get();
    EXPECT_FALSE(mirror->is_visible());
    EXPECT_EQ(layer_of(mirror), 0u);
    auto mm = std::dynamic_pointer_cast<eng::StandardMaterial3D>(mesh_of(mirror)->material_override);
    ASSERT_TRUE(mm);
    EXPECT_FLOAT_EQ(mm->metallic, 0.9f);
    EXPECT_TRUE(mm->rim_enabled);
    // The two mirrors must not share a material, so a change to one doesn't show on the other.
    EXPECT_NE(mm, mesh_of(gb->mirrors["3"][0].get())->material_override);
}

// The real hero: his floor body holds the step, and falling off it lets it go.
TEST_F(Builder, HeroHoldsTheGhostStepHeStandsOn) {
    // The input object is shared by the whole test program, so an action is added only if an
    // earlier test hasn't done so.
    eng::Input& in = eng::Input::singleton();
    for (const char* a : {"move_left", "move_right", "move_forward", "move_back", "jump", "crouch", "attack", "dig"})
        if (!in.map().has_action(a)) in.map().add_action(a, 0.2f);
    build(R"({"blocks": [{"kind": "ghost", "rect": [-1, -1, 2, 2], "y": 2}, {"kind": "ghost", "rect": [5, -1, 2, 2], "y": 2},
                         {"kind": "floor", "rect": [-20, -20, 40, 40], "y": -1}]})");
    auto* hero = new QZ5Player();
    world->add_child(hero);
    // No floor hook is set in this fixture, so the builder has to learn what he stands on from the
    // hero himself.
    gb->player_ref = hero;
    // The step has y 2 and the default height 1, so its top is at 3 and he starts 0.05 m above it.
    hero->teleport({0, 3.05f, 0}, 0.0);
    // Input is opened and closed around each physics tick, as a frame needs, at 60 ticks a second.
    auto tick = [&](int n) {
        for (int i = 0; i < n; ++i) {
            in.begin_physics_tick();
            tree.physics_tick(1.0 / 60.0);
            in.end_physics_tick();
        }
    };
    tick(10);
    auto* step = gb->ghosts[0].get();
    // The rest makes sense only if he has landed and reports this very step, so the test stops
    // here otherwise.
    ASSERT_EQ(hero->floor_body(), step);
    gb->set_ghosts(false);
    EXPECT_EQ(layer_of(step), 1u);
    EXPECT_EQ(layer_of(gb->ghosts[1].get()), 0u);
    // Half a second is long enough to fall clearly below 3 if the step had lost its collision.
    tick(30);
    EXPECT_NEAR(hero->get_global_position().y, 3.0f, 0.05f) << "still standing on the held step";
    gb->set_ghosts(false);
    EXPECT_EQ(layer_of(step), 1u);

    hero->teleport({10, 0.1f, 10}, 0.0);  // off it, onto the floor
    tick(10);
    gb->set_ghosts(false);
    EXPECT_EQ(layer_of(step), 0u);
    EXPECT_FALSE(step->is_visible());
}

// Each switch is used after its pieces were freed elsewhere. The lists keep their entries, so each
// switch has to test the handle before using it.
TEST_F(Switches, DeadPiecesAreSkipped) {
    build(R"({"blocks": [{"kind": "ghost", "rect": [0, 0, 2, 2]}, {"kind": "beat", "rect": [4, 0, 2, 2]},
                         {"rect": [8, 0, 2, 2], "calm": true}]})");
    // Loops over a copy, because freeing a node takes it out of the list of children that would
    // otherwise be walked.
    for (eng::Node* n : std::vector<eng::Node*>(world->get_children())) eng::Node::free_now(n);
    gb->set_ghosts(false);
    gb->set_ghosts(true, 1.0);
    gb->set_beat(3);
    gb->set_calm(true);
    // The entry is still in the list but reads as null, so the handle notices the end of its node
    // and keeps nothing alive.
    EXPECT_FALSE(gb->ghosts[0]);
}

}  // namespace
