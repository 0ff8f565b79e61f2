// The themed props on small maps made in code: theme materials, free spots, themed trees and
// rides, the surroundings' band, dome, rings and outer ground, the neon signs, rooftop extras
// and theme scatters, and the picture steps (baked shade, light pools, art panels).
#include "dress/world_props.h"

#include "core/game.h"
#include "dress/dress_kit.h"
#include "dress/world_dresser.h"
#include "engine/io/paths.h"
#include "engine/io/random_number_generator.h"
#include "engine/render/camera_3d.h"
#include "engine/render/decal.h"
#include "engine/render/image.h"
#include "engine/render/label_3d.h"
#include "engine/render/light_3d.h"
#include "engine/render/mesh_instance_3d.h"
#include "engine/render/multi_mesh.h"
#include "engine/scene/scene_tree.h"
#include "greybox/greybox_builder.h"
#include "greybox/greybox_main.h"

#include "tests/support/built_world.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <string>

using eng::Json;
using eng::Vec3;

namespace {

struct ThemeProps : BuiltWorld {
    ThemeProps() : BuiltWorld("t_props") {}
    // Builds and dresses a map made in code; `dress` false stops after the builder, with a
    // dresser ready for the props' own operations.
    void world(const std::string& json, const std::string& id = "t_props", bool dress = true) {
        build(MapData::from_json(Json::parse(json), id), id);
        if (dress) {
            main->dresser->dress(main);
            tree->end_frame();  // the deferred light pools
        } else {
            main->dresser->main = main;
            main->dresser->rng.seed(99);
        }
    }
    template <class T = eng::Node>
    std::vector<T*> named(const std::string& name) {
        std::vector<T*> out;
        main->for_each_descendant([&](eng::Node* n) {
            const std::string& nm = n->get_name();
            if (nm.rfind(name, 0) == 0 && nm.find_first_not_of("0123456789", name.size()) == std::string::npos)
                if (auto* t = dynamic_cast<T*>(n)) out.push_back(t);
        });
        return out;
    }
    int instances(const std::string& name) {
        int n = 0;
        for (auto* b : named<eng::MultiMeshInstance3D>(name)) n += b->multimesh->get_instance_count();
        return n;
    }
};

}  // namespace

// ---------------------------------------------------------------- materials, spots, trees, rides

TEST_F(ThemeProps, ThemeMaterialsAreSharedAndRebuiltAfterClearing) {
    // One material per phase: every phase but 0 is blue.
    auto colour = [](int phase) { return std::dynamic_pointer_cast<eng::StandardMaterial3D>(WorldProps::beat_mat(phase))->albedo_color; };
    EXPECT_EQ(WorldProps::beat_mat(2), WorldProps::beat_mat(2));
    EXPECT_NE(WorldProps::beat_mat(2), WorldProps::beat_mat(1));
    EXPECT_EQ(colour(2), colour(1));
    EXPECT_EQ(colour(1), eng::Color::html("4cc9f0"));
    EXPECT_EQ(colour(0), eng::Color::html("ff6fae"));
    auto ice = WorldProps::ice_mat();
    EXPECT_EQ(WorldProps::ice_mat(), ice);
    WorldProps::clear_caches();
    EXPECT_NE(WorldProps::ice_mat(), ice);
    // Theme materials stay out of the kit's cache, so the beat pulse never sees them.
    EXPECT_EQ(DressKit::_cache.find(ice.get()), nullptr);
}

TEST_F(ThemeProps, SpotsKeepClearOfEachOtherAndOfTheVoid) {
    world(R"({"id": "t", "bounds": [-40, -40, 40, 40],
        "areas": [{"id": "hill", "kind": "hill", "rect": [0, 0, 30, 30], "y": 2}], "void_floor": true})",
          "t_props", false);
    WorldDresser& d = *main->dresser;
    EXPECT_TRUE(WorldProps::_spots(d, 0).empty());
    auto spots = WorldProps::_spots(d, 20, 2.0);
    ASSERT_FALSE(spots.empty());
    for (size_t i = 0; i < spots.size(); ++i) {
        // Only on the raised ground of a void map, at its height.
        EXPECT_GE(spots[i].x, 0.0f);
        EXPECT_GE(spots[i].z, 0.0f);
        EXPECT_FLOAT_EQ(spots[i].y, 2.0f);
        for (size_t j = 0; j < i; ++j)
            EXPECT_TRUE(std::fabs(spots[i].x - spots[j].x) >= 4.0f || std::fabs(spots[i].z - spots[j].z) >= 4.0f);
    }
    // A crowded map gives fewer than asked.
    EXPECT_LT(WorldProps::_spots(d, 500, 2.0).size(), 500u);
}

TEST_F(ThemeProps, ThemedTreeKindsAndTheirDraws) {
    std::vector<eng::Transform3D> feet = {WorldProps::_xf({0, 0, 0}), WorldProps::_xf({10, 0, 0})};
    std::vector<double> sizes = {1.0, 1.2};
    struct Case {
        const char* kind;
        int batches, first, draws;
    } cases[] = {
        // Draws for two trees: one per cactus arm, four per golden crown, one per dead branch.
        {"pine", 3, 6, 0}, {"cactus", 2, 8, 4}, {"palm", 2, 14, 0}, {"golden", 3, 4, 32}, {"dead", 3, 8, 8}, {"maple", 0, 0, 0},
    };
    for (const Case& c : cases) {
        eng::RandomNumberGenerator a, b;
        a.seed(5);
        b.seed(5);
        std::unique_ptr<eng::Node3D> t(WorldProps::tree_batch(c.kind, feet, sizes, a));
        EXPECT_EQ(t->get_name(), std::string("Trees_") + c.kind);
        EXPECT_EQ(t->get_child_count(), c.batches) << c.kind;
        if (c.batches > 1) {
            auto* first = dynamic_cast<eng::MultiMeshInstance3D*>(t->get_child(1));
            ASSERT_NE(first, nullptr);
            EXPECT_EQ(first->multimesh->get_instance_count(), c.first) << c.kind;
        }
        for (int i = 0; i < c.draws; ++i) b.randf();
        EXPECT_EQ(a.randf(), b.randf()) << c.kind << " draws " << c.draws;
    }
}

TEST_F(ThemeProps, RideLooksAndTheirDraws) {
    const Vec3 size(3, 2, 8);
    struct Case {
        const char* look;
        bool built;
        int draws;
    } cases[] = {{"tourbus", true, 0}, {"truck", true, 1}, {"cloud", true, 28}, {"elevator", true, 0}, {"rocket", false, 0}};
    for (const Case& c : cases) {
        eng::RandomNumberGenerator a, b;
        a.seed(3);
        b.seed(3);
        std::unique_ptr<eng::Node3D> n(WorldProps::ride_look(c.look, size, a));
        EXPECT_EQ(n != nullptr, c.built) << c.look;
        for (int i = 0; i < c.draws; ++i) b.randf();
        EXPECT_EQ(a.randf(), b.randf()) << c.look;
    }
    // The kit shows a plain box for a look nobody knows.
    eng::RandomNumberGenerator r;
    std::unique_ptr<eng::Node3D> look(DressKit::ride_look("rocket", size, r));
    ASSERT_EQ(look->get_child_count(), 1);
    EXPECT_NE(dynamic_cast<eng::MeshInstance3D*>(look->get_child(0)), nullptr);
}

// ---------------------------------------------------------------- surroundings

TEST_F(ThemeProps, BandAndDomeRadiiFollowTheWorldsSize) {
    struct Case {
        double half, band;
    } cases[] = {{80, 350}, {150, 585}, {200, 730}, {400, 530}};
    for (const Case& c : cases) EXPECT_NEAR(WorldProps::band_radius(c.half), c.band, 1e-9) << c.half;
    // No bounds: framed as -200..200, the dome 14 m outside the band.
    world(R"({"id": "t", "dress_style": "night", "look": {"trees": "none"}})");
    auto dome = named<eng::MeshInstance3D>("CloudLayer");
    ASSERT_EQ(dome.size(), 1u);
    EXPECT_TRUE(dome[0]->is_in_group("cloud_layer"));
    EXPECT_DOUBLE_EQ(dome[0]->get_meta("fog_k").as_number(0), 450.0);
    float r = 0;
    for (const Vec3& v : dome[0]->mesh->surface_get_arrays(0).vertices) r = std::max(r, glm::length(v));
    EXPECT_NEAR(r, 744.0f, 0.01f);
    auto band = named<eng::MeshInstance3D>("Horizon");
    ASSERT_EQ(band.size(), 1u);
    // Both stand on a layer the camera sees and the baked decals (layer 1) never paint.
    for (auto* far : {band[0], dome[0]}) {
        EXPECT_EQ(far->layers & 1u, 0u) << far->get_name();
        EXPECT_NE(far->layers & eng::Camera3D().cull_mask, 0u) << far->get_name();
    }
    EXPECT_EQ(named("Tower").size(), 70u);
}

TEST_F(ThemeProps, RingKeysPicturesAndOuterGround) {
    struct Case {
        const char* look;
        const char* style;
        int horizon, towers, outer;
        double fog_k;
    } cases[] = {
        // A style other than dusk or night picks no pictures; the towers still stand.
        {R"({"trees": "none"})", "noon", 0, 70, 1, -1},
        // A ring outside the table: band and dome only when named, no towers.
        {R"({"trees": "none", "ring": "moon"})", "dusk", 0, 0, 1, -1},
        {R"({"trees": "none", "ring": "void", "outer": false})", "dusk", 1, 0, 0, 110},
        {R"({"trees": "none", "ring": "city_night"})", "dusk", 1, 90, 1, 160},
        {R"({"trees": "none", "towers": false})", "dusk", 1, 0, 1, 450},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.look);
        world(std::string(R"({"id": "t", "bounds": [-50, -50, 50, 50], "dress_style": ")") + c.style + R"(", "look": )" + c.look + "}");
        EXPECT_EQ(int(named("Horizon").size()), c.horizon);
        EXPECT_EQ(int(named("Tower").size()), c.towers);
        EXPECT_EQ(int(named("OuterGround").size()), c.outer);
        auto dome = named("CloudLayer");
        EXPECT_EQ(dome.empty(), c.fog_k < 0);
        if (!dome.empty()) EXPECT_DOUBLE_EQ(dome[0]->get_meta("fog_k").as_number(0), c.fog_k);
    }
    // Two overlapping pits leave one combined hole: the pieces cover the square less both.
    world(R"({"id": "t", "bounds": [-50, -50, 50, 50], "look": {"trees": "none", "towers": false},
        "areas": [{"id": "a", "kind": "sunken", "rect": [0, 0, 20, 20], "y": -4},
                  {"id": "b", "kind": "sunken", "rect": [10, 10, 20, 20], "y": -4}]})");
    double covered = 0;
    for (auto* g : named<eng::MeshInstance3D>("OuterGround")) {
        auto plane = std::dynamic_pointer_cast<eng::PlaneMesh>(g->mesh);
        ASSERT_NE(plane, nullptr);
        covered += double(plane->size.x) * plane->size.y;
    }
    EXPECT_NEAR(covered, 400.0 * 400.0 - 700.0, 1e-3);
    // The sea of clouds stays under the world's ground; only out past its edge may it rise.
    world(R"({"id": "t", "bounds": [-50, -50, 50, 50], "look": {"trees": "none", "ring": "clouds"}})");
    auto sea = named<eng::MultiMeshInstance3D>("CloudSea");
    ASSERT_EQ(sea.size(), 1u);
    ASSERT_EQ(sea[0]->multimesh->get_instance_count(), 220);
    int under = 0, beyond_rising = 0;
    for (int i = 0; i < 220; ++i) {
        const eng::Transform3D t = sea[0]->multimesh->get_instance_transform(i);
        const float top = t.origin.y + glm::length(t.basis[1]);
        if (std::fabs(t.origin.x) < 50 && std::fabs(t.origin.z) < 50) {
            EXPECT_LT(top, 0.0f) << "puff " << i << " under the world";
            ++under;
        } else if (top > 0.0f) {
            ++beyond_rising;
        }
    }
    EXPECT_GT(under, 0);
    EXPECT_GT(beyond_rising, 0);
}

// ---------------------------------------------------------------- themes

TEST_F(ThemeProps, NeonSignsOnlyInAThemedWorld) {
    const std::string neons = R"("neons": [["OPEN", 0, 5, 0, 90, "ff6fae"]])";
    struct Case {
        const char* look;
        int signs;
    } cases[] = {{R"({"trees": "none"})", 0}, {R"({"trees": "none", "theme": "jazz"})", 1}, {R"({"trees": "none", "theme": "snow"})", 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.look);
        world(std::string(R"({"id": "t", "look": )") + c.look + ", " + neons + "}");
        auto signs = named<eng::Label3D>("Neon");
        ASSERT_EQ(int(signs.size()), c.signs);
        if (!c.signs) continue;
        EXPECT_FLOAT_EQ(signs[0]->modulate.r, 2.0f * eng::Color::html("ff6fae").r);
        auto lights = named<eng::OmniLight3D>("NeonLight");
        ASSERT_EQ(lights.size(), 1u);
        EXPECT_NEAR(lights[0]->get_position().x, 2.0f, 1e-4f);  // 2 m in front, turned 90 degrees
    }
    // A theme outside the seven gets no scatter.
    world(R"({"id": "t", "look": {"trees": "none", "theme": "jazz"}})");
    EXPECT_TRUE(named("Snowman").empty());
}

TEST_F(ThemeProps, RooftopExtrasBySizeAndTheme) {
    struct Case {
        const char* theme;
        const char* rect;
        const char* piece;
        int count;
    } cases[] = {
        {"heat", "[0, 0, 10, 20]", "ACUnit", 1},   // 200 m2
        {"heat", "[0, 0, 30, 20]", "ACUnit", 5},   // 600 m2
        {"heat", "[0, 0, 10, 20]", "AwningBand", 0},
        {"heat", "[0, 0, 12, 20]", "AwningBand", 5},
        {"desert", "[0, 0, 7, 10]", "RoofBeam", 2},
        {"desert", "[0, 0, 10, 10]", "RoofBeam", 4},
        {"highway", "[0, 0, 10, 20]", "Billboard", 0},  // 200 m2: never, and no draw
        {"sunrise", "[0, 0, 10, 10]", "RoofRim", 1},
        {"eclipse", "[0, 0, 10, 10]", "RoofEdge", 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.theme) + " " + c.rect + " " + c.piece);
        world(std::string(R"({"id": "t", "bounds": [-30, -30, 30, 30], "look": {"trees": "none", "towers": false, "theme": ")") + c.theme +
              R"("}, "blocks": [{"kind": "building", "name": "B", "rect": )" + c.rect + R"(, "h": 6}]})");
        EXPECT_EQ(int(named(c.piece).size()), c.count);
    }
}

TEST_F(ThemeProps, ScatterRulesOnRoadsAndRecords) {
    // Lane dashes: one line on a 12 m road (three lanes: two lines), none on a 7 m one.
    world(R"({"id": "t", "bounds": [-60, -60, 60, 60], "look": {"trees": "none", "towers": false, "theme": "highway"},
        "areas": [{"id": "r1", "kind": "road", "rect": [-50, 0, 100, 12]}, {"id": "r2", "kind": "road", "rect": [-50, -30, 100, 7]}]})");
    int per_line = 0;
    for (double t = 1; t < 99; t += 6) ++per_line;
    EXPECT_EQ(instances("LaneDashes"), 2 * per_line);
    // A snow road shorter than its first step still gets drifts at its start.
    world(R"({"id": "t", "bounds": [-60, -60, 60, 60], "look": {"trees": "none", "towers": false, "theme": "snow"},
        "areas": [{"id": "r", "kind": "road", "rect": [0, 0, 2, 1.5]}]})");
    EXPECT_EQ(instances("Drifts"), 2);
    // The aurora: five ribbons of their own tint that fade to nothing at every edge and are
    // densest inside, never a flat slab of colour.
    auto ribbons = named<eng::MeshInstance3D>("Aurora");
    ASSERT_EQ(ribbons.size(), 5u);
    auto* veil = dynamic_cast<eng::StandardMaterial3D*>(ribbons[0]->material_override.get());
    ASSERT_TRUE(veil && veil->albedo_texture);
    EXPECT_FLOAT_EQ(veil->albedo_color.a, 0.18f);
    eng::Ref<eng::Image> soft = veil->albedo_texture->get_image();
    const int w = soft->get_width(), h = soft->get_height();
    float densest = 0.0f;
    for (int x = 0; x < w; ++x) {
        EXPECT_LT(soft->get_pixel(x, 0).a + soft->get_pixel(x, h - 1).a, 0.02f) << x;
        for (int y = 0; y < h; ++y) densest = std::max(densest, soft->get_pixel(x, y).a);
    }
    for (int y = 0; y < h; ++y) EXPECT_LT(soft->get_pixel(0, y).a + soft->get_pixel(w - 1, y).a, 0.02f) << y;
    EXPECT_GT(densest, 0.9f);
    // Gold records: three numbers hang unturned, four turn by degrees.
    world(R"({"id": "t", "look": {"trees": "none", "towers": false, "theme": "office"},
        "gold_records": [[0, 3, 0], [4, 3, 0, 90]]})");
    auto recs = named<eng::Node3D>("GoldRecord");
    ASSERT_EQ(recs.size(), 2u);
    EXPECT_FLOAT_EQ(recs[0]->get_rotation().y, 0.0f);
    EXPECT_NEAR(recs[1]->get_rotation().y, float(M_PI / 2), 1e-5f);
}

// ---------------------------------------------------------------- baked light and art

TEST_F(ThemeProps, PoolBrushAndStrength) {
    auto brush = WorldDresser::_pool_brush(10, eng::Color::html("ffcf86"), 0.8);
    EXPECT_EQ(brush->get_width(), 21);
    EXPECT_NEAR(brush->get_pixel(10, 10).a, 0.8f, 1e-2f);
    EXPECT_NEAR(brush->get_pixel(0, 10).a, 0.0f, 1e-6f);
    struct Case {
        const char* style;
        const char* look;
        double k;
    } cases[] = {
        {"night", R"({"trees": "none"})", 1.0},   // sun 0.55
        {"dusk", R"({"trees": "none"})", 0.45},   // sun 1.25, the dusk floor
        {"noon", R"({"trees": "none", "sky": ["101010", "202020", "303030", "404040"]})", 0.5},  // sun 1.0
        {"night", R"({"trees": "none", "light_pools": 0})", 0.0},
    };
    for (const Case& c : cases) {
        world(std::string(R"({"id": "t", "dress_style": ")") + c.style + R"(", "look": )" + c.look + "}");
        EXPECT_NEAR(main->dresser->_pool_strength(), c.k, 1e-6) << c.style << " " << c.look;
    }
}

TEST_F(ThemeProps, BakedShadeAndPoolsComeFromTheBakeFiles) {
    // w1's bake files come from the build; a map without any gets neither decal.
    const char* lit = R"({"id": "w1", "dress_style": "night", "look": {"trees": "none", "towers": false},
        "areas": [{"id": "lot", "kind": "lot", "rect": [-20, -20, 40, 40]}],
        "blocks": [{"kind": "building", "name": "B", "rect": [30, 30, 10, 10], "h": 8}]})";
    world(lit, "w1");
    auto shade = named<eng::Decal>("BakedLight");
    ASSERT_EQ(shade.size(), 1u);
    EXPECT_EQ(shade[0]->cull_mask, 1u);
    EXPECT_NEAR(shade[0]->modulate.r, eng::Color::html("1d0f3a").r * 0.5f, 1e-5f);
    ASSERT_EQ(named<eng::Decal>("BakedGlow").size(), 1u);
    EXPECT_NEAR(named<eng::Decal>("BakedGlow")[0]->emission_energy, 1.6f, 1e-5f);
    world(R"({"id": "t", "look": {"trees": "none"}})", "t_nobake");
    EXPECT_TRUE(named("BakedLight").empty());
    EXPECT_TRUE(named("BakedGlow").empty());
}

TEST_F(ThemeProps, ArtPanelsFramesPostsAndFlat) {
    world(R"({"id": "t", "look": {"trees": "none", "towers": false}, "art": [
        {"at": [0, 4, 0], "file": "signs/tour_solo_crowd"},
        {"at": [10, 4, 0], "file": "signs/tour_solo_crowd", "frame": null},
        {"at": [20, 4, 0], "file": "signs/tour_solo_crowd", "flat": true, "post": true},
        {"at": [30, 4, 0], "file": "signs/tour_solo_crowd", "post": true, "w": 8},
        {"at": [40, 4, 0], "file": "signs/no_such_picture"}]})");
    auto pieces = named<eng::Node3D>("ArtPiece");
    ASSERT_EQ(pieces.size(), 4u);  // the missing picture is skipped
    std::vector<int> parts;
    for (auto* p : pieces) parts.push_back(p->get_child_count());
    EXPECT_EQ(parts, (std::vector<int>{2, 1, 1, 5}));  // frame + panel; panel; panel; posts, board, ledge + panel
}
