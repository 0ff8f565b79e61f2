// The world controller's base environment and sun, the ambience beds and the border walls,
// on a controller that is never started (no map load, no hero spawn).
#include "greybox/greybox_main.h"

#include "core/sfx.h"
#include "engine/audio/audio_server.h"
#include "engine/audio/audio_stream_wav.h"
#include "engine/physics/physics_space.h"
#include "engine/physics/static_body3d.h"
#include "engine/render/environment.h"
#include "engine/render/light_3d.h"
#include "engine/scene/scene_tree.h"
#include "player/qz5_player.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>

namespace fs = std::filesystem;
using eng::Color;
using eng::Vec3;

namespace {

// Calls single steps of the controller by hand and reads what each leaves in its fields and child
// nodes. The fixture gives each of its tests a fresh controller; load() sets an id and map data,
// and only then does the test call _environment() or _border_walls(). The ambience tests do
// without the fixture. The last test moves the finished walls into a live world, since rays need a
// physics space.
struct Controller : ::testing::Test {
    std::unique_ptr<GreyboxMain> main = std::make_unique<GreyboxMain>();

    // Replaces only the id and the data; nodes built by an earlier step stay on the controller.
    void load(const char* json, const char* id = "test") {
        main->map_id = id;
        main->data = MapData::from_json(eng::Json::parse(json), id);
    }
    eng::StaticBody3D* walls() { return dynamic_cast<eng::StaticBody3D*>(main->find_child("BorderWalls", false)); }
    // Call this before _border_walls(), which also changes the mask of main->player.
    QZ5Player* hero() {
        auto* p = new QZ5Player();
        main->add_child(p);
        main->player = p;
        return p;
    }
};

// The tolerance is smaller than one step of a hex channel (1/255, about 0.0039), so a colour one
// step off fails. Alpha is not compared.
void expect_colour(const Color& got, const char* hex, const char* what) {
    Color want = Color::html(hex);
    EXPECT_NEAR(got.r, want.r, 0.003f) << what;
    EXPECT_NEAR(got.g, want.g, 0.003f) << what;
    EXPECT_NEAR(got.b, want.b, 0.003f) << what;
}

TEST_F(Controller, BaseEnvironmentHubAndDay) {
    struct Case {
        const char* id;
        const char* top;
        const char* horizon;
        float ambient;
        float sun_energy;
        const char* sun_colour;
    } cases[] = {{"hub", "2a2c3a", "6c6f80", 0.9f, 0.55f, "c9d2ff"}, {"w3", "3a5f9a", "9fb3c8", 0.6f, 1.0f, "fff1dc"}};
    for (const Case& c : cases) {
        // A new controller per map keeps the hub's WorldEnvironment from being the one
        // find_child() returns for w3.
        main = std::make_unique<GreyboxMain>();
        load("{}", c.id);
        main->_environment();
        ASSERT_TRUE(main->env && main->sky_mat && main->sun) << c.id;
        expect_colour(main->sky_mat->sky_top_color, c.top, c.id);
        expect_colour(main->sky_mat->sky_horizon_color, c.horizon, c.id);
        expect_colour(main->sky_mat->ground_horizon_color, c.horizon, c.id);
        expect_colour(main->sky_mat->ground_bottom_color, "1c1b20", c.id);
        auto& env = *main->env;
        EXPECT_EQ(env.background_mode, eng::Environment::BG_SKY);
        EXPECT_EQ(env.sky->sky_material, main->sky_mat);
        EXPECT_EQ(env.ambient_light_source, eng::Environment::AMBIENT_SOURCE_SKY);
        EXPECT_FLOAT_EQ(env.ambient_light_energy, c.ambient);
        EXPECT_EQ(env.tonemap_mode, eng::Environment::TONE_MAPPER_FILMIC);
        EXPECT_TRUE(env.fog_enabled);
        EXPECT_FLOAT_EQ(env.fog_density, 0.0009f);
        EXPECT_FLOAT_EQ(env.fog_sky_affect, 0.0f);
        expect_colour(env.fog_light_color, "8d93a6", c.id);
        auto* we = dynamic_cast<eng::WorldEnvironment*>(main->find_child("WorldEnvironment", false));
        ASSERT_TRUE(we);
        EXPECT_EQ(we->environment, main->env);

        eng::DirectionalLight3D& sun = *main->sun;
        EXPECT_EQ(sun.get_parent(), main.get());
        EXPECT_FLOAT_EQ(sun.light_energy, c.sun_energy);
        expect_colour(sun.light_color, c.sun_colour, c.id);
        EXPECT_TRUE(sun.shadow_enabled);
        EXPECT_FLOAT_EQ(sun.directional_shadow_max_distance, 140.0f);
        // At pitch -50 the light's direction has y = sin(-50 degrees), about -0.77, which is under
        // the -0.7 limit below; yaw does not change it. With the sign flipped it would shine
        // upwards.
        Vec3 deg = sun.get_rotation_degrees();
        EXPECT_NEAR(deg.x, -50.0f, 1e-3);
        EXPECT_NEAR(deg.y, -35.0f, 1e-3);
        // Pitched down: the light falls from above.
        EXPECT_LT(sun.get_direction().y, -0.7f);
    }
}

// The id must match exactly: "W1" gets no bed although "w1" has one. A bed's name does not follow
// from the id either, as w4 plays amb_w1_bed.
TEST(Ambience, BedsByMap) {
    struct Case {
        const char* id;
        const char* bed;
    } cases[] = {{"hub", "amb_sky_loop"},    {"home", "amb_hub_bed"}, {"lab", "amb_hub_bed"},    {"w1", "amb_storm_loop"},
                 {"w2", "amb_wind_loop"},    {"w3", "amb_w3_bed"},    {"w4", "amb_w1_bed"},      {"w5", "amb_wind_loop"},
                 {"w6", "amb_sky_loop"},     {"w7", "amb_boss_bed"},  {"middleman", "amb_storm_loop"}, {"test", ""},
                 {"W1", ""}};
    for (const Case& c : cases) EXPECT_EQ(GreyboxMain::_ambience_bed(c.id), c.bed) << c.id;
}

// With sounds on disk: the old session's loop stops, the map's bed starts, --no-music keeps quiet.
TEST(Ambience, StopsOldLoopsAndStartsTheBed) {
    // mkdtemp() writes the final name over the X's, so it needs this writable string, and dir may
    // be taken from it only afterwards.
    std::string tmpl = (fs::temp_directory_path() / "qz5amb-XXXXXX").string();
    ASSERT_NE(mkdtemp(tmpl.data()), nullptr);
    fs::path dir = tmpl;
    std::vector<float> tone(4000, 0.1f);
    for (const char* name : {"amb_hub_bed.wav", "amb_storm_loop.wav"})
        std::ofstream(dir / name, std::ios::binary) << eng::encode_wav16(tone, 1, 8000);

    eng::AudioServer audio;
    eng::SceneTree tree;
    auto* sfx = new Sfx(dir);
    tree.get_root()->add_child(sfx);
    ASSERT_EQ(Sfx::instance(), sfx);

    for (bool quiet : {false, true}) {
        // Started anew in each round; otherwise the zero count below could hold in the quiet round
        // without _ambience() stopping anything.
        sfx->loop("amb_storm_loop", true, -20.0f);  // left over from the last world
        GreyboxMain main;
        main.map_id = "lab";
        if (quiet) main.args["no-music"] = true;
        main._ambience();
        EXPECT_EQ(sfx->_loops.count("amb_storm_loop"), 0u) << quiet;
        EXPECT_EQ(sfx->_loops.count("amb_hub_bed"), quiet ? 0u : 1u) << quiet;
        sfx->stop_loops();
    }
    // Freed while the tree and the audio server still exist, and before its sound directory goes.
    eng::Node::free_now(sfx);
    std::error_code ec;
    fs::remove_all(dir, ec);
}

TEST_F(Controller, BorderWallsFlushWithTheAreas) {
    load(R"({"areas": [{"rect": [-50, -40, 60, 50]}, {"rect": [0, 0, 30, 20], "kind": "sunken", "y": -3}],
             "blocks": [{"rect": [200, 200, 4, 4]}]})");
    QZ5Player* p = hero();
    uint32_t before = p->get_collision_mask();
    // The hero must start without bit 2, or the last check could not tell that _border_walls()
    // added it.
    EXPECT_FALSE(p->get_collision_mask_value(2));
    main->_border_walls();
    auto* w = walls();
    ASSERT_TRUE(w);
    EXPECT_EQ(w->get_collision_layer(), 2u);
    EXPECT_EQ(w->get_collision_mask(), 0u);
    ASSERT_EQ(w->get_shape_count(), 4);
    // r = x -50..30, z -40..20 (the far block does not count); walls from -70 to 530.
    struct Want {
        Vec3 centre, size;
    } want[] = {{{-10, 230, -42}, {88, 600, 4}}, {{-10, 230, 22}, {88, 600, 4}}, {{-52, 230, -10}, {4, 600, 68}}, {{32, 230, -10}, {4, 600, 68}}};
    // The order is fixed: low z, high z, low x, high x. Each wall is 4 thick with its inner face
    // on the edge: centre z -42 plus 2 gives -40. Each is 8 longer than its side (80 to 88, 60 to
    // 68), so the corners overlap without a gap.
    for (int i = 0; i < 4; ++i) {
        Vec3 c = w->get_shape_offset(i).origin;
        Vec3 s = std::static_pointer_cast<eng::BoxShape3D>(w->get_shape(i))->get_size();
        for (int k = 0; k < 3; ++k) {
            EXPECT_NEAR(c[k], want[i].centre[k], 1e-4) << i;
            EXPECT_NEAR(s[k], want[i].size[k], 1e-4) << i;
        }
    }
    EXPECT_EQ(p->get_collision_mask(), before | 2u);
}

TEST_F(Controller, BorderWallsRoundBlocksWithAMargin) {
    load(R"({"kill_y": -30, "blocks": [{"rect": [0, 0, 10, 10]},
             {"kind": "spiral", "center": [40, 0], "y0": 0, "rise": 1, "top": 5, "start": 0, "turn": 30},
             {"kind": "spiral", "center": [-20, 0], "radius": 2}]})");
    PlanarRect r;
    // This map has no areas, so the blocks count, with 10 added on each side: -25 - 10 = -35, -9 -
    // 10 = -19, 74 + 20 = 94 and 19 + 20 = 39.
    ASSERT_TRUE(GreyboxMain::_border_rect(main->data, r));
    // Blocks give x -25..49 (spirals: radius 6 when missing, 2 given, each + 3), z -9..10.
    EXPECT_EQ(r, (PlanarRect{-35, -19, 94, 39}));
    hero();
    main->_border_walls();
    auto* w = walls();
    ASSERT_TRUE(w);
    EXPECT_NEAR(w->get_shape_offset(0).origin.y, -40 + 300, 1e-4) << "from kill_y - 10 up";
}

TEST_F(Controller, NoFootprintNoWalls) {
    load(R"({"blocks": [{"kind": "dome"}], "markers": [{"type": "start", "pos": [0, 0]}]})");
    QZ5Player* p = hero();
    uint32_t before = p->get_collision_mask();
    main->_border_walls();
    EXPECT_EQ(walls(), nullptr);
    EXPECT_EQ(p->get_collision_mask(), before);
}

// In a live world the walls stop the first hero's rays and nothing that looks at layer 1.
TEST_F(Controller, WallsLiveOnLayerTwoOnly) {
    eng::SceneTree tree;
    auto* world = new eng::Node3D("World");
    tree.set_current_scene(world);
    load(R"({"areas": [{"rect": [-10, -10, 20, 20]}]})");
    main->_border_walls();
    auto* w = walls();
    ASSERT_TRUE(w);
    // main is in no tree, so its walls are moved to the world to be hit by rays. Fetch w first, as
    // walls() searches only main.
    main->remove_child(w);
    world->add_child(w);
    auto* space = eng::PhysicsSpace::of(world);
    // The area ends at x 10 and the wall fills 10 to 14, so this ray to x 30 must cross it.
    EXPECT_TRUE(space->intersect_ray({0, 1, 0}, {30, 1, 0}, {}, 2u));
    EXPECT_FALSE(space->intersect_ray({0, 1, 0}, {30, 1, 0}, {}, 1u));
}

}  // namespace
