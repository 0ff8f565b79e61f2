// The builder's marker half on small maps made in code: pickups (three nodes at one place,
// one shared map entry), hidden pickups, every marker type's touch area, label and list, the
// enemy rules, titles, signs, bubbles, updraft records, and the marker keys behind them.
#include "greybox/greybox_builder.h"

#include "engine/physics/area3d.h"
#include "engine/physics/shape3d.h"
#include "engine/physics/static_body3d.h"
#include "engine/render/label_3d.h"
#include "engine/render/material.h"
#include "engine/render/mesh_instance_3d.h"
#include "engine/render/primitive_mesh.h"
#include "engine/scene/scene_tree.h"
#include "greybox/map_keys.h"
#include "greybox/marker_kinds.h"
#include "greybox/world_rules.h"
#include "objects/bass_switch.h"
#include "objects/boss.h"
#include "objects/cue_point.h"
#include "objects/dig_spot.h"
#include "objects/ring_trial.h"
#include "objects/spirit.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

using eng::Color;
using eng::Vec3;

namespace {

// Feeds short JSON marker lists to the builder and checks the nodes it puts in the world and the
// lists it keeps of them. build() parses the text into map and runs build_markers(); map stays
// alive so that a test can check that a node holds the very same entry and not a copy. The helpers
// then find areas by name and labels by text. Tests of the marker keys and spirit names need no
// world, and the last test runs a row of its own instead of build_markers(). DOT is what most
// titles put between id and name.
const char* const DOT = " \xc2\xb7 ";

// Members are destroyed in reverse: first the map, then the builder, and last the tree whose nodes
// the builder refers to. world is a plain pointer to the tree's current scene.
struct Markers : ::testing::Test {
    eng::SceneTree tree;
    eng::Node3D* world = nullptr;
    std::unique_ptr<GreyboxBuilder> gb;
    Map map;

    // Runs before each test, and the pickup test calls it again to get an empty world and a
    // builder with empty lists.
    void SetUp() override {
        world = new eng::Node3D("World");
        tree.set_current_scene(world);
        gb = std::make_unique<GreyboxBuilder>(world);
    }
    // Takes the marker objects without the brackets around them. A failed ASSERT here leaves only
    // build(), not the calling test, so a bad map can also show up as failures further down.
    void build(const std::string& markers) {
        map = MapData::from_json(eng::Json::parse("{\"markers\": [" + markers + "]}"), "test");
        ASSERT_TRUE(map.valid());
        gb->build_markers(map);
    }
    // Skips entries whose node is gone and returns the first match, so ids should be unique in a
    // test that uses it.
    eng::Area3D* area(const std::string& id) {
        for (const auto& ref : gb->touch_areas)
            if (ref && ref->get_name() == "Touch_" + id) return ref.get();
        return nullptr;
    }
    // -1 stands for a shape that is not a sphere, and no expected radius equals it. The area must
    // have a shape 0.
    float radius_of(eng::Area3D* a) {
        auto s = std::dynamic_pointer_cast<eng::SphereShape3D>(a->get_shape(0));
        return s ? s->get_radius() : -1.0f;
    }
    // Direct children of the world only. A sign's BoardText hangs under its post and is therefore
    // not among them.
    std::vector<eng::Label3D*> labels() {
        std::vector<eng::Label3D*> out;
        for (eng::Node* n : world->get_children())
            if (auto* l = dynamic_cast<eng::Label3D*>(n)) out.push_back(l);
        return out;
    }
    eng::Label3D* label(const std::string& text) {
        for (auto* l : labels())
            if (l->text == text) return l;
        return nullptr;
    }
    // A new builder list has to be added here too, or UnknownTypesPlaceNothing will not notice
    // markers that land in it.
    bool all_lists_empty() {
        return gb->spinners.empty() && gb->touch_areas.empty() && gb->hidden.empty() && gb->cues.empty() &&
               gb->switches.empty() && gb->digs.empty() && gb->trials.empty() && gb->spirits.empty() &&
               gb->bosses.empty() && gb->updrafts.empty();
    }
};

void expect_near(const Vec3& got, const Vec3& want, const std::string& what) {
    EXPECT_NEAR(glm::distance(got, want), 0.0f, 1e-4f) << what << " at (" << got.x << ", " << got.y << ", " << got.z << ")";
}

void expect_colour(const Color& got, const char* hex, const std::string& what) {
    Color want = Color::html(hex);
    EXPECT_NEAR(got.r, want.r, 0.003f) << what;
    EXPECT_NEAR(got.g, want.g, 0.003f) << what;
    EXPECT_NEAR(got.b, want.b, 0.003f) << what;
}

// ------------------------------------------------------------------ keys

TEST(MarkerKeys, DefaultsAndTitles) {
    auto J = [](const char* t) { return eng::Json::parse(t); };
    EXPECT_EQ(MarkerKeys::title(J(R"({"type": "landmark", "id": "L1", "name": "Water tower"})")), std::string("L1") + DOT + "Water tower");
    // Stations join id and name with a full stop instead of DOT.
    EXPECT_EQ(MarkerKeys::title(J(R"({"type": "station", "id": "S2", "name": "Roof"})")), "S2. Roof");
    // With neither id nor name the separator alone remains.
    EXPECT_EQ(MarkerKeys::title(J(R"({"type": "tape"})")), DOT);
    // The default radius depends on the type, and a radius in the marker replaces it, as the 9
    // below shows.
    EXPECT_DOUBLE_EQ(MarkerKeys::radius(J(R"({"type": "enemy"})")), 16.0);
    EXPECT_DOUBLE_EQ(MarkerKeys::radius(J(R"({"type": "updraft"})")), 2.2);
    EXPECT_DOUBLE_EQ(MarkerKeys::radius(J(R"({"type": "enemy", "radius": 9})")), 9.0);
    EXPECT_DOUBLE_EQ(MarkerKeys::h(J("{}")), 20.0);
    EXPECT_DOUBLE_EQ(MarkerKeys::strength(J("{}")), 60.0);
    EXPECT_FALSE(MarkerKeys::starts_hidden(J(R"({"hidden": false})")));
    // A mirror hides the marker even when hidden is false.
    EXPECT_TRUE(MarkerKeys::starts_hidden(J(R"({"hidden": false, "mirror": "MP1"})")));
    EXPECT_TRUE(MarkerKeys::starts_hidden(J(R"({"hidden": true})")));
    EXPECT_EQ(MarkerKeys::mirror(J(R"({"mirror": 3})")), "3");
    EXPECT_EQ(MarkerKeys::sign_text(J(R"({"name": "Main St"})")), "Main St");
    // text wins over name; with neither, the sign is empty.
    EXPECT_EQ(MarkerKeys::sign_text(J(R"({"name": "Main St", "text": "Welcome"})")), "Welcome");
    EXPECT_EQ(MarkerKeys::sign_text(J("{}")), "");
    for (const char* t : {"tape", "entry", "part"}) EXPECT_TRUE(MarkerKeys::is_pickup(t)) << t;
    for (const char* t : {"", "cue", "switch", "Tape"}) EXPECT_FALSE(MarkerKeys::is_pickup(t)) << t;
}

// The kind comes from a word found anywhere in the name, ignoring case: "Termites" holds "mite".
// Where two words fit, wraith beats ghost, as "Ghost wraith" shows. A name with no known word, or
// an empty one, gives a shade.
TEST(SpiritKinds, FromNames) {
    struct Case {
        const char* name;
        const char* kind;
    } cases[] = {{"Static Wraith", "wraith"}, {"Ghost wraith", "wraith"}, {"Camera GHOST", "ghost"},
                 {"Termites (3)", "mite"},    {"Wisp", "wisp"},           {"Contract man", "contract"},
                 {"Hall Monitor", "shade"},   {"", "shade"}};
    for (const Case& c : cases) EXPECT_EQ(Spirit::kind_from_name(c.name), c.kind) << c.name;
}

// ------------------------------------------------------------------ pickups

TEST_F(Markers, UnknownTypesPlaceNothing) {
    // An unknown type, a missing one and one in the wrong case are all dropped without a node or
    // list entry.
    build(R"({"type": "teapot", "id": "X", "pos": [1, 2]}, {"pos": [0, 0]}, {"type": "Tape", "id": "Y", "pos": [3, 3]})");
    EXPECT_EQ(world->get_child_count(), 0);
    EXPECT_TRUE(all_lists_empty());
}

TEST_F(Markers, APickupIsThreeNodesAtOnePlaceSharingItsEntry) {
    struct Case {
        const char* type;
        Vec3 mesh;
        int size;
        float range;
        const char* colour;
    } cases[] = {{"tape", {0.9f, 0.58f, 0.18f}, 56, 60.0f, "e8b931"},
                 {"entry", {0.6f, 0.8f, 0.05f}, 44, 40.0f, "7fd1a8"},
                 {"part", {0.6f, 0.8f, 0.05f}, 44, 40.0f, "c7a6ff"}};
    for (const Case& c : cases) {
        // A fresh world and builder for each type, so that the counts of one below cannot include
        // the pickup before it.
        SetUp();
        build(std::string(R"({"type": ")") + c.type + R"(", "id": "K1", "name": "Thing", "pos": [4, -6], "y": 2})");
        const MapEntry& entry = map.markers[0];
        ASSERT_EQ(gb->touch_areas.size(), 1u) << c.type;
        ASSERT_EQ(gb->spinners.size(), 1u) << c.type;
        eng::Area3D* a = area("K1");
        ASSERT_TRUE(a) << c.type;
        auto* spin = dynamic_cast<eng::MeshInstance3D*>(gb->spinners[0].get());
        ASSERT_TRUE(spin) << c.type;
        // The area and the mesh sit 1 above the marker's y of 2, the label 2.2 above it. Map pos
        // is [x, z], so [4, -6] becomes x 4, z -6.
        expect_near(a->get_global_position(), {4, 3, -6}, c.type);
        expect_near(spin->get_global_position(), {4, 3, -6}, c.type);
        EXPECT_FLOAT_EQ(radius_of(a), 1.0f) << c.type;
        EXPECT_EQ(a->get_collision_mask(), 1u) << c.type;
        EXPECT_TRUE(a->is_monitoring()) << c.type;
        // One entry, shared: a change through the map is seen through the nodes.
        EXPECT_EQ(a->get_meta("marker").as_entry(), entry) << c.type;
        EXPECT_EQ(spin->get_meta("marker").as_entry(), entry) << c.type;
        auto box = std::dynamic_pointer_cast<eng::BoxMesh>(spin->mesh);
        ASSERT_TRUE(box) << c.type;
        expect_near(box->size, c.mesh, c.type);
        auto glow = std::dynamic_pointer_cast<eng::StandardMaterial3D>(spin->material_override);
        ASSERT_TRUE(glow) << c.type;
        EXPECT_TRUE(glow->emission_enabled);
        EXPECT_FLOAT_EQ(glow->emission_energy_multiplier, 0.8f);
        expect_colour(glow->albedo_color, c.colour, c.type);

        auto* l = a->get_meta("label").as_node<eng::Label3D>();
        ASSERT_TRUE(l) << c.type;
        EXPECT_EQ(l->text, std::string("K1") + DOT + "Thing");
        expect_near(l->get_global_position(), {4, 4.2f, -6}, c.type);
        EXPECT_EQ(l->font_size, c.size) << c.type;
        EXPECT_FLOAT_EQ(l->visibility_range_end, c.range) << c.type;
        EXPECT_TRUE(l->is_in_group("gb_label"));
        expect_colour(l->modulate, c.colour, c.type);
        EXPECT_TRUE(gb->hidden.empty());
    }
}

TEST_F(Markers, HiddenAndMirrorPickupsStartHiddenAndListed) {
    build(R"({"type": "tape", "id": "H1", "pos": [0, 0], "hidden": true},
             {"type": "entry", "id": "M1", "pos": [5, 0], "mirror": "MP1"},
             {"type": "part", "id": "V1", "pos": [9, 0], "hidden": false},
             {"type": "tape", "id": "D", "pos": [20, 0], "hidden": true},
             {"type": "tape", "id": "D", "pos": [30, 0], "hidden": true})");
    // Five markers give three records: V1 is not hidden, and the two D's share one key.
    EXPECT_EQ(gb->hidden.size(), 3u);
    for (const char* id : {"H1", "M1"}) {
        ASSERT_TRUE(gb->hidden.count(id)) << id;
        const auto& h = gb->hidden[id];
        ASSERT_TRUE(h.area && h.spinner && h.label) << id;
        // Hiding has three parts: the area stops watching, and the mesh and the label turn
        // invisible. Missing one would leave a pickup that can be touched unseen, or one that
        // shows but does not react.
        EXPECT_FALSE(h.area->is_monitoring()) << id;
        EXPECT_FALSE(h.spinner->is_visible()) << id;
        EXPECT_FALSE(h.label->is_visible()) << id;
        // Hidden pickups stay in touch_areas as well, so area() still finds them.
        EXPECT_EQ(h.area.get(), area(id)) << id;
        EXPECT_EQ(h.area->get_meta("label").as_node(), h.label.get()) << id;
    }
    EXPECT_FALSE(gb->hidden.count("V1"));
    // Of two hidden pickups with one id, the later one is kept.
    EXPECT_NEAR(gb->hidden["D"].area->get_global_position().x, 30.0f, 1e-5f);
}

// ------------------------------------------------------------------ every type

TEST_F(Markers, TouchAreasLabelsAndListsByType) {
    // The order matters. The six types with touch areas come first, so entry i of touches belongs
    // to map.markers[i]; the checks below also use fixed places, such as 2 for the bubble and 7
    // for the switch. The x positions are 10 apart, so a mixed-up marker shows in its position.
    build(R"({"type": "wardrobe", "id": "WR", "name": "Wardrobe", "pos": [0, 0]},
             {"type": "npc", "id": "N1", "name": "Neighbour", "pos": [10, 0]},
             {"type": "portal", "id": "B1", "name": "Bubble: One", "note": "Need 2", "pos": [20, 0], "y": 3},
             {"type": "sign", "id": "SG1", "name": "Main St", "pos": [30, 0], "facing": 90},
             {"type": "exit", "id": "HOME", "pos": [40, 0]},
             {"type": "rift", "id": "R1", "name": "Tear", "pos": [50, 0]},
             {"type": "cue", "id": "C1", "pos": [60, 0], "facing": 180},
             {"type": "switch", "id": "SW1", "name": "Valve", "pos": [70, 0]},
             {"type": "dig", "id": "D1", "pos": [80, 0]},
             {"type": "trial", "id": "TR1", "name": "Run", "pos": [90, 0], "time": 20},
             {"type": "boss", "id": "BOSS", "name": "Vidivavez", "boss": "vidivavez", "pos": [100, 0]},
             {"type": "landmark", "id": "L1", "name": "Water tower", "pos": [110, 0]},
             {"type": "station", "id": "S2", "name": "Roof", "pos": [120, 0]},
             {"type": "weather", "id": "W1", "name": "Fog", "pos": [130, 0]},
             {"type": "start", "id": "START", "pos": [140, 0]})");
    // The bubble's area sits at the marker's own y, the rift's 1.4 above it, the other four 1
    // above.
    struct Touch {
        const char* id;
        float radius;
        Vec3 at;
    } touches[] = {{"WR", 2.2f, {0, 1, 0}},    {"N1", 3.0f, {10, 1, 0}},  {"B1", 1.8f, {20, 3, 0}},
                   {"SG1", 2.6f, {30, 1, 0}},  {"HOME", 2.2f, {40, 1, 0}}, {"R1", 1.4f, {50, 1.4f, 0}}};
    ASSERT_EQ(gb->touch_areas.size(), std::size(touches));
    for (size_t i = 0; i < std::size(touches); ++i) {
        eng::Area3D* a = gb->touch_areas[i].get();
        ASSERT_TRUE(a);
        EXPECT_EQ(a->get_name(), std::string("Touch_") + touches[i].id);
        EXPECT_FLOAT_EQ(radius_of(a), touches[i].radius) << touches[i].id;
        expect_near(a->get_global_position(), touches[i].at, touches[i].id);
        EXPECT_EQ(a->get_meta("marker").as_entry(), map.markers[i]) << touches[i].id;
        EXPECT_FALSE(a->has_meta("label")) << "only pickups carry their label";
    }

    // Fifteen markers give twelve labels here: the cue and the dig spot have none, and the sign's
    // text hangs under its post. The npc shows its name alone, the bubble its name and note on two
    // lines, the exit a text that does not contain its id, and START, which has no name, its id
    // and the bare separator.
    struct Text {
        std::string text;
        Vec3 at;
        int size;
        const char* colour;
        bool grouped;
    } texts[] = {
        {std::string("WR") + DOT + "Wardrobe", {0, 2.7f, 0}, 40, "ff9ad5", true},
        {"Neighbour", {10, 2.15f, 0}, 34, "fffbe8", true},
        {"Bubble: One\nNeed 2", {20, 5.6f, 0}, 48, "ff9ad5", true},
        {"Back to zoz Odu Ziduz", {40, 3.2f, 0}, 48, "ffe9f6", false},
        {std::string("R1") + DOT + "Tear", {50, 3.6f, 0}, 40, "ff2040", true},
        {std::string("SW1") + DOT + "Valve", {70, 1.6f, 0}, 40, "e63946", true},
        {std::string("TR1") + DOT + "Run", {90, 2.0f, 0}, 44, "3a86ff", true},
        {std::string("BOSS") + DOT + "Vidivavez", {100, 4.5f, 0}, 44, "ffcf3a", true},
        {std::string("L1") + DOT + "Water tower", {110, 2.0f, 0}, 44, "c7a6ff", true},
        {"S2. Roof", {120, 1.7f, 0}, 40, "f2eee6", true},
        {std::string("W1") + DOT + "Fog", {130, 1.6f, 0}, 44, "8ae7ff", true},
        {std::string("START") + DOT, {140, 1.6f, 0}, 44, "ffffff", true},
    };
    EXPECT_EQ(labels().size(), std::size(texts));
    for (const Text& t : texts) {
        eng::Label3D* l = label(t.text);
        ASSERT_TRUE(l) << t.text;
        expect_near(l->get_global_position(), t.at, t.text);
        EXPECT_EQ(l->font_size, t.size) << t.text;
        expect_colour(l->modulate, t.colour, t.text);
        EXPECT_EQ(l->is_in_group("gb_label"), t.grouped) << t.text;
    }

    ASSERT_EQ(gb->cues.size(), 1u);
    EXPECT_EQ(gb->cues[0]->get_name(), "Cue_C1");
    // Degrees in the map become radians on the object: 180 gives pi.
    EXPECT_NEAR(gb->cues[0]->facing, M_PI, 1e-5);
    ASSERT_EQ(gb->switches.size(), 1u);
    EXPECT_EQ(gb->switches[0]->get_name(), "Switch_SW1");
    EXPECT_EQ(gb->switches[0]->marker, map.markers[7]);
    ASSERT_EQ(gb->digs.size(), 1u);
    expect_near(gb->digs[0]->get_global_position(), {80, 0, 0}, "dig");
    ASSERT_EQ(gb->trials.size(), 1u);
    // The marker's time becomes the limit, and the key is its id with "-trial" added.
    EXPECT_DOUBLE_EQ(gb->trials[0]->limit, 20.0);
    EXPECT_EQ(gb->trials[0]->key(), "TR1-trial");
    ASSERT_EQ(gb->bosses.size(), 1u);
    EXPECT_EQ(gb->bosses[0]->kind, "vidivavez");
    EXPECT_EQ(gb->bosses[0]->max_hp, 4);
    // The objects are the factories' own: no builder metadata on them.
    EXPECT_FALSE(gb->switches[0]->has_meta("marker"));

    // Spinners: the bubble sphere (with its marker) and the landmark gem (without).
    ASSERT_EQ(gb->spinners.size(), 2u);
    // Spinners are listed in the order of the markers: the bubble is marker 2, the landmark marker
    // 11.
    auto* bubble = dynamic_cast<eng::MeshInstance3D*>(gb->spinners[0].get());
    auto* gem = dynamic_cast<eng::MeshInstance3D*>(gb->spinners[1].get());
    ASSERT_TRUE(bubble && gem);
    EXPECT_EQ(bubble->get_meta("marker").as_entry(), map.markers[2]);
    expect_near(bubble->get_global_position(), {20, 3, 0}, "bubble");
    EXPECT_FALSE(gem->has_meta("marker")) << "the dressing leaves the gem alone";
    auto gem_mesh = std::dynamic_pointer_cast<eng::SphereMesh>(gem->mesh);
    ASSERT_TRUE(gem_mesh);
    EXPECT_EQ(gem_mesh->radial_segments, 4);
    EXPECT_EQ(gem_mesh->rings, 2);

    // Figures and discs by group; the wardrobe box by the name the kiosk hides.
    auto npcs = tree.get_nodes_in_group("gb_npc");
    ASSERT_EQ(npcs.size(), 1u);
    EXPECT_EQ(npcs[0]->get_meta("marker").as_entry(), map.markers[1]);
    EXPECT_EQ(tree.get_nodes_in_group("gb_marker").size(), 3u) << "weather, start, station";
    EXPECT_EQ(world->find_children_with_prefix("Wardrobe").size(), 1u);
}

TEST_F(Markers, SignpostCarriesItsBoard) {
    build(R"({"type": "sign", "id": "SG1", "name": "Main St", "pos": [3, 4], "y": 1, "facing": 90})");
    auto* post = dynamic_cast<eng::Node3D*>(world->find_child("Sign SG1", false));
    ASSERT_TRUE(post);
    EXPECT_FALSE(dynamic_cast<eng::StaticBody3D*>(post)) << "a plain box";
    EXPECT_EQ(post->get_meta("sign").as_entry(), map.markers[0]);
    expect_near(post->get_global_position(), {3, 2, 4}, "post");
    EXPECT_NEAR(post->get_rotation().y, M_PI / 2, 1e-5);
    auto* text = dynamic_cast<eng::Label3D*>(post->find_child("BoardText", false));
    ASSERT_TRUE(text);
    EXPECT_EQ(text->text, "Main St");
    // With billboarding off the text stays on the board and turns with the post; a billboard would
    // face the camera from any side.
    EXPECT_EQ(text->billboard, eng::StandardMaterial3D::BILLBOARD_DISABLED);
    EXPECT_FALSE(text->is_in_group("gb_label")) << "stays when the world is dressed";
    EXPECT_FLOAT_EQ(text->width, 170.0f);
    // A local position: the text lies 0.05 along the post's own z and follows when the post turns.
    expect_near(text->get_position(), {0, 0.75f, 0.05f}, "board text");
}

// ------------------------------------------------------------------ enemies

TEST_F(Markers, EnemiesBySpiritCountStoryAndBossName) {
    // The js delimiter is needed because "Hall Monitor (3)" contains a bracket followed by a
    // quote, which would end a plain raw string early.
    build(R"js({"type": "enemy", "id": "X1", "name": "Hall Monitor (3)", "pos": [10, 5], "y": 1},
             {"type": "enemy", "id": "X2", "name": "Static Wraith", "pos": [0, 0], "radius": 12},
             {"type": "enemy", "id": "X3", "name": "Wisp", "pos": [0, 0], "story": "prologue"},
             {"type": "enemy", "id": "X4", "name": "Big boss", "kind": "boss", "pos": [30, 0]},
             {"type": "enemy", "id": "X5", "name": "The MiddleMan", "pos": [40, 0]})js");
    // Three spirits come from the "(3)" in the first name and one from X2. The story enemy and the
    // two bosses add none.
    ASSERT_EQ(gb->spirits.size(), 4u);
    for (int i = 0; i < 3; ++i) {
        Spirit* s = gb->spirits[i].get();
        EXPECT_EQ(s->kind, "shade");
        // The three stand 2.5 apart, centred on the marker: x 7.5, 10 and 12.5.
        expect_near(s->get_global_position(), {10.0f + 2.5f * (i - 1), 1, 5}, "shade " + std::to_string(i));
        EXPECT_DOUBLE_EQ(s->mute_radius, 16.0);
        EXPECT_EQ(s->marker, map.markers[0]) << "the three share their marker";
    }
    EXPECT_EQ(gb->spirits[3]->kind, "wraith");
    EXPECT_DOUBLE_EQ(gb->spirits[3]->mute_radius, 12.0);
    // X4 is treated as a boss for its kind, X5 for its name alone.
    EXPECT_TRUE(gb->bosses.empty()) << "placeholders make no Boss";
    // Only the two placeholders have labels; the story enemy has none.
    std::vector<std::string> texts;
    for (auto* l : labels()) texts.push_back(l->text);
    EXPECT_EQ(texts, (std::vector<std::string>{std::string("X4") + DOT + "Big boss", std::string("X5") + DOT + "The MiddleMan"}));
    auto* cone = dynamic_cast<eng::MeshInstance3D*>(world->find_child("Boss X4", false));
    ASSERT_TRUE(cone);
    auto mesh = std::dynamic_pointer_cast<eng::CylinderMesh>(cone->mesh);
    ASSERT_TRUE(mesh);
    // A cylinder with no top radius is a cone, and five segments give it five sides.
    EXPECT_FLOAT_EQ(mesh->top_radius, 0.0f);
    EXPECT_EQ(mesh->radial_segments, 5);
    expect_near(cone->get_global_position(), {30, 0.75f, 0}, "cone");
}

// ------------------------------------------------------------------ updrafts

TEST_F(Markers, UpdraftRecordsAndColumns) {
    // U1 relies on the default radius, height and strength; U2 sets all three.
    build(R"({"type": "updraft", "id": "U1", "pos": [5, 6], "y": 2},
             {"type": "updraft", "id": "U2", "pos": [0, 0], "radius": 3, "h": 8, "strength": 40})");
    ASSERT_EQ(gb->updrafts.size(), 2u);
    const auto& a = gb->updrafts[0];
    expect_near(a.base, {5, 2, 6}, "base");
    EXPECT_DOUBLE_EQ(a.radius, 2.2);
    EXPECT_DOUBLE_EQ(a.height, 20.0);
    EXPECT_DOUBLE_EQ(a.strength, 60.0);
    const auto& b = gb->updrafts[1];
    EXPECT_DOUBLE_EQ(b.radius, 3.0);
    EXPECT_DOUBLE_EQ(b.height, 8.0);
    EXPECT_DOUBLE_EQ(b.strength, 40.0);
    auto* col = dynamic_cast<eng::MeshInstance3D*>(world->find_child("Updraft U1", false));
    ASSERT_TRUE(col);
    // base is the foot of the draft, while the mesh is placed by its middle: y 2 + 20 / 2 = 12.
    expect_near(col->get_global_position(), {5, 12, 6}, "column");
    auto tube = std::dynamic_pointer_cast<eng::CylinderMesh>(col->mesh);
    ASSERT_TRUE(tube);
    EXPECT_FALSE(tube->cap_top || tube->cap_bottom);
    EXPECT_EQ(col->cast_shadow, eng::GeometryInstance3D::SHADOW_CASTING_SETTING_OFF);
    EXPECT_TRUE(gb->touch_areas.empty()) << "no collision, no trigger";
}

}  // namespace

namespace {

// A kind of object the game does not have: its class and one row are all it takes.
struct Gong : eng::Node3D {
    MapEntry marker;
    // Sets marker, name and position before anyone else sees the object, then passes ownership to
    // the caller. m must not be null, as it is read through.
    static std::unique_ptr<Gong> make(const MapEntry& m) {
        auto g = std::make_unique<Gong>();
        g->marker = m;
        g->set_name("Gong " + MarkerKeys::id(*m));
        g->set_position(MarkerKeys::pos(*m));
        return g;
    }
};

TEST_F(Markers, ANewKindIsItsObjectAndOneRow) {
    int wired = 0;
    static int* wired_p = nullptr;
    // The lambda in the row captures nothing and so cannot reach the local wired, but it can use a
    // static. The pointer is set here and not in the initializer, which runs only once per
    // process, so that a repeated run does not write to a dead variable.
    wired_p = &wired;
    const MarkerKinds::Kind row{.type = "gong",
                                .build = &MarkerKinds::placed<Gong>,
                                .list = "placed",
                                .wire = [](WorldRules&, GreyboxBuilder& b) { *wired_p += int(b.placed_of<Gong>("gong").size()); }};
    map = MapData::from_json(eng::Json::parse(R"({"markers": [
        {"type": "gong", "id": "G1", "pos": [3, 4], "y": 1},
        {"type": "gong", "id": "G2", "pos": [-3, 0]}]})"), "test");
    // Calls the row directly: "gong" is known only here, and build_markers() drops types it does
    // not know.
    for (const MapEntry& m : map.markers) row.build(*gb, m);

    std::vector<Gong*> gongs = gb->placed_of<Gong>("gong");
    ASSERT_EQ(gongs.size(), 2u);
    EXPECT_EQ(gongs[0]->get_parent(), world);
    EXPECT_EQ(gongs[0]->marker, map.markers[0]) << "the object holds the map's own entry";
    expect_near(gongs[0]->get_position(), Vec3(3, 1, 4), "G1");
    EXPECT_TRUE(gb->placed_of<Gong>("bell").empty());
    EXPECT_TRUE(gb->placed_of<Spirit>("gong").empty()) << "only objects of the asked class";

    WorldRules rules;  // never started: the row's wiring only counts
    row.wire(rules, *gb);
    EXPECT_EQ(wired, 2);
    // queue_free() only marks the gong; end_frame() deletes it. From then on gongs[1] dangles and
    // must not be used.
    gongs[1]->queue_free();
    tree.end_frame();
    EXPECT_EQ(gb->placed_of<Gong>("gong").size(), 1u) << "a freed object is skipped";
}

}  // namespace
