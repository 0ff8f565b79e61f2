// The hub's fountain plaza built into an idle world controller (outside the tree, so its
// start-up never runs): measures, the railing's opening, hidden areas, the stand's pole
// contract, furniture that keeps clear of markers, fonts, the kiosk and the beat.
#include "dress/fountain.h"

#include "dress/dress_kit.h"
#include "dress/song_pulse.h"
#include "engine/physics/static_body3d.h"
#include "engine/render/cpu_particles_3d.h"
#include "engine/render/light_3d.h"
#include "engine/render/mesh_instance_3d.h"
#include "engine/render/multi_mesh.h"
#include "engine/render/primitive_mesh.h"
#include "engine/scene/scene_tree.h"
#include "greybox/greybox_builder.h"
#include "greybox/greybox_main.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace eng;

namespace {

// Each test gets its own tree and controller. The controller is not part of the tree, so the
// fixture deletes it by hand. f hangs below it and must not be used once main is deleted, until
// build() has set it again.
struct Plaza : ::testing::Test {
    SceneTree tree;
    GreyboxMain* main = new GreyboxMain();
    Fountain* f = nullptr;

    void SetUp() override {
        // Cleared before and after each test, so that no material made for one plaza turns up in
        // the next.
        DressKit::clear_caches();
        tree.set_current_scene(new Node3D("World"));
    }
    void TearDown() override {
        delete main;
        DressKit::clear_caches();
    }
    // The map goes into main->data first, because Fountain::build is handed only the controller
    // and has no other way to it.
    void build(const Json& map) {
        main->data = MapData::from_json(map, "hub");
        f = main->world_root()->add<Fountain>();
        f->build(main);
    }
    // With no arguments this is a hub without markers and with an empty fountain entry, so the
    // plaza takes its default measures.
    static Json hub(Json markers = Json::array(), Json fountain = Json::object()) {
        return Json{{"id", "hub"}, {"fountain", fountain}, {"markers", markers}};
    }
    template <class T>
    std::vector<T*> all() const {
        return f->find_descendants_of_type<T>();
    }
    // Matches the start of the name only, so a mesh with something after the given name counts
    // too. The result keeps the tree's search order, which lets a test pair it with the order of
    // the markers.
    std::vector<MeshInstance3D*> named(const std::string& name) const {
        std::vector<MeshInstance3D*> out;
        for (auto* m : all<MeshInstance3D>())
            if (m->get_name().rfind(name, 0) == 0) out.push_back(m);
        return out;
    }
};

// The height comes last and apart from the position: pos holds x and z, and y is a field of its
// own.
Json marker(const char* id, const char* type, double x, double z, double y = 0.0) {
    return Json{{"id", id}, {"type", type}, {"pos", {x, z}}, {"y", y}};
}

// The angle of a point from north (-z), in degrees.
double from_north_deg(const Vec3& p) { return std::fabs(rad_to_deg(wrap_angle(std::atan2(p.z, p.x) + float(M_PI / 2)))); }

}  // namespace

// In the (radius, height) plane, the left of going up is towards the axis, and the left of going
// outward is up. rev() turns the order of the points round, so the same wall then faces away from
// the axis.
TEST(FountainLathe, ShowsTheLeftOfItsDirectionOfTravel) {
    // Up a wall at radius 2: faces the axis. Outward at height 1: faces up.
    struct Case {
        std::vector<Vec2> profile;
        Vec3 probe_normal;  // at angle 0, (r, h, 0)
    } cases[] = {{{{2, 0}, {2, 1}}, {-1, 0, 0}}, {{{1, 1}, {3, 1}}, {0, 1, 0}}, {Fountain::rev({{2, 0}, {2, 1}}), {1, 0, 0}}};
    for (const Case& c : cases) {
        auto mesh = Fountain::lathe(c.profile, 16, 1.0);
        const SurfaceArrays& a = mesh->surface_get_arrays(0);
        // One profile span gives 16 quads round the circle, each of two triangles: 16 x 6 = 96
        // indices.
        ASSERT_EQ(a.indices.size(), 16u * 6u);
        // The winding agrees with the normals: the first triangle's face normal.
        Vec3 p0 = a.vertices[a.indices[0]], p1 = a.vertices[a.indices[1]], p2 = a.vertices[a.indices[2]];
        Vec3 face = glm::normalize(glm::cross(p1 - p0, p2 - p0));
        // The first triangle is flat across a sixteenth of a turn, so on a wall its normal lies
        // 11.25 degrees off the one at angle 0. The dot product is then about 0.98, hence a bound
        // of 0.9 and not 1.
        EXPECT_GT(glm::dot(face, c.probe_normal), 0.9f);
        EXPECT_GT(glm::dot(a.normals[0], c.probe_normal), 0.9f);
    }
}

TEST(FountainLathe, TexturesWrapEightTimesAndRunAlongTheProfile) {
    auto mesh = Fountain::lathe({{1, 0}, {1, 3}, {5, 6}}, 8, 0.5);
    const SurfaceArrays& a = mesh->surface_get_arrays(0);
    // Eight segments need nine columns of three profile points: the seam column is there twice, so
    // that u can end at 8 where it began at 0.
    ASSERT_EQ(a.vertices.size(), 9u * 3u);
    EXPECT_FLOAT_EQ(a.uvs.back().x, 8.0f);
    // Vertices run along the profile first, so index 1 is its second point. v is the length
    // travelled times the scale: 3 x 0.5 = 1.5, then (3 + 5) x 0.5 = 4, the sloping span being 4
    // out and 3 up.
    EXPECT_FLOAT_EQ(a.uvs[1].y, 1.5f);   // 3 m up
    EXPECT_FLOAT_EQ(a.uvs[2].y, 4.0f);   // then 5 m on
}

TEST_F(Plaza, DefaultMeasuresAndWaterHeights) {
    build(hub());
    // world_root() gives the controller itself here, so the fountain is its direct child.
    EXPECT_EQ(f->get_parent(), main);
    EXPECT_EQ(f->get_name(), "Fountain");
    EXPECT_DOUBLE_EQ(f->R_PLAZA, 38.0);
    auto water = named("Basin water");
    ASSERT_EQ(water.size(), 1u);
    auto* disc = dynamic_cast<CylinderMesh*>(water[0]->mesh.get());
    // The cast gives null for any other kind of mesh, and the assert ends the test before the
    // radius is read through it.
    ASSERT_NE(disc, nullptr);
    EXPECT_NEAR(disc->top_radius, 13.82, 1e-5);
    EXPECT_NEAR(water[0]->get_position().y, 0.55, 1e-6);
    auto mosaic = named("Basin mosaic");
    ASSERT_EQ(mosaic.size(), 1u);
    EXPECT_NEAR(dynamic_cast<CylinderMesh*>(mosaic[0]->mesh.get())->top_radius, 13.8, 1e-5);
    // Three pools and six falls (two tiers, four off the island) with their own materials.
    EXPECT_EQ(f->water_mats.size(), 3u);
    EXPECT_EQ(f->fall_mats.size(), 6u);
    EXPECT_EQ(f->_body->get_name(), "Plaza stone");
}

TEST_F(Plaza, RailingLeavesTheLookoutOpen) {
    build(hub());
    // An open run has one post more than it has segments; a closed ring would have as many of
    // each. With the end posts 10 degrees either side of north, 68 segments share 340 degrees, 5
    // each on average.
    EXPECT_EQ(f->_posts, 69);
    EXPECT_EQ(f->_segments, 68);
    // No post or rail mesh within 9 degrees of north, near the railing circle.
    int near_posts = 0;
    for (auto* m : all<MeshInstance3D>()) {
        const Vec3 p = m->get_global_position();
        const double r = std::hypot(p.x, p.z);
        // Keeps only what stands on the railing circle at railing height, so floor, basin and
        // furniture meshes do not count against the opening.
        if (std::fabs(r - 37.5) > 0.1 || p.y < 0.3 || p.y > 1.3) continue;
        // The gate pillars stand at 9 degrees exactly.
        EXPECT_GE(from_north_deg(p), 9.0 - 1e-3) << m->get_name();
        if (std::fabs(from_north_deg(p) - 10.0) < 0.01) ++near_posts;
    }
    EXPECT_EQ(near_posts, 4);  // two posts and two balls at 10 degrees each side
    int boxes = 0;
    // The collision is checked apart from the meshes: an opening that only looks open would still
    // stop the player. Each segment has one box.
    for (const auto& s : f->_body->_get_shapes()) {
        if (s.shape->get_type() != Shape3D::BOX) continue;
        const Vec3 p = s.offset.origin;
        if (std::fabs(std::hypot(p.x, p.z) - 37.5) > 0.2) continue;
        ++boxes;
        EXPECT_GE(from_north_deg(p), 9.0);
    }
    EXPECT_EQ(boxes, 68);
}

TEST_F(Plaza, AWiderPlazaMovesTheEdgeButNotTheFountain) {
    build(hub(Json::array(), Json{{"plaza_r", 50}}));
    EXPECT_DOUBLE_EQ(f->R_PLAZA, 50.0);
    auto floor = named("Plaza floor");
    ASSERT_EQ(floor.size(), 1u);
    EXPECT_FLOAT_EQ(dynamic_cast<CylinderMesh*>(floor[0]->mesh.get())->top_radius, 50.0f);
    EXPECT_NEAR(dynamic_cast<CylinderMesh*>(named("Basin water")[0]->mesh.get())->top_radius, 13.82, 1e-5);
    // The falls over the edge follow the plaza's radius, 0.6 m outside it: 50 + 0.6. The basin's
    // radius above is the same as in the default plaza.
    bool far_fall = false;
    for (auto* m : all<MeshInstance3D>())
        if (std::fabs(std::hypot(m->get_position().x, m->get_position().z) - 50.6) < 0.01 && m->get_position().y == -20.0f)
            far_fall = true;
    EXPECT_TRUE(far_fall);
}

TEST_F(Plaza, TheMapsAreasAreHiddenAndOffForCollision) {
    // Done by hand instead of through build(), because the bodies must already hang below the
    // controller when the fountain is built.
    main->data = MapData::from_json(hub(), "hub");
    auto* floor = main->add<StaticBody3D>("Hub ground");
    floor->add_shape(std::make_shared<BoxShape3D>(Vec3(100, 1, 100)));
    // The area entry is what marks a body for hiding, and an empty object is enough. The ledge has
    // none and stays as it is.
    floor->set_meta("area", Json::object());
    auto* block = main->add<StaticBody3D>("Lookout ledge");
    block->add_shape(std::make_shared<BoxShape3D>(Vec3(1, 1, 1)));
    f = main->world_root()->add<Fountain>();
    f->build(main);
    EXPECT_FALSE(floor->is_visible());
    EXPECT_TRUE(floor->is_shape_disabled(0));
    EXPECT_TRUE(block->is_visible());
    EXPECT_FALSE(block->is_shape_disabled(0));
}

TEST_F(Plaza, TheMicStandIsAPoleToTwelvePointSevenEight) {
    build(hub());
    auto* stand = dynamic_cast<StaticBody3D*>(f->find_child("Golden mic stand"));
    ASSERT_NE(stand, nullptr);
    EXPECT_TRUE(stand->is_in_group("pole"));
    // The top entry is measured from the stand's own position, so the two are added to get the
    // height in the world.
    EXPECT_NEAR(stand->get_global_position().y + stand->get_meta("top").as_number(), 12.78, 1e-5);
    // The fallback of -1 tells a missing entry from a base that really is 0.
    EXPECT_EQ(stand->get_meta("base").as_number(-1), 0.0);
    // The crown glow is last among the lights and stays put.
    ASSERT_EQ(f->_lights.size(), 8u);
    EXPECT_TRUE(f->_lights.back()->get_meta("fixed").as_bool());
    EXPECT_NEAR(f->_lights.back()->get_position().y, 14.28, 1e-5);
    EXPECT_EQ(f->_jets.size(), 14u);
}

TEST_F(Plaza, FurnitureKeepsClearOfMarkers) {
    struct Case {
        const char* what;
        Json markers;
        // What is left after clearing. The portal costs one lamp and one bench. The tape costs the
        // bench it lies on but keeps all 14 lamps, so its clearance for lamps is below the 4.9 m
        // at which the nearest one stands.
        int lamps, benches, planters;
    } cases[] = {
        {"nothing near the rings", Json::array(), 14, 12, 12},
        // A portal on the bench at angle 0 (29.5, 0): within 6.3 m of it no bench, 6.7 m no
        // planter (those at +-15 degrees stand 7.9 m off), 6.0 m no lamp (the one at 0.11 rad
        // stands 4.9 m off, the next 18 m).
        {"a portal", Json::array({marker("B1", "portal", 29.5, 0)}), 13, 11, 12},
        {"a tape", Json::array({marker("1", "tape", 29.5, 0)}), 14, 11, 12},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        delete main;
        // SetUp runs once for the whole loop, so each case needs a fresh controller; otherwise the
        // plazas would pile up under one.
        main = new GreyboxMain();
        build(hub(c.markers));
        EXPECT_EQ(f->_lamps, c.lamps);
        EXPECT_EQ(f->_benches, c.benches);
        EXPECT_EQ(f->_planters, c.planters);
    }
}

TEST_F(Plaza, BubbleFontsStandOnTheFloorInTheirColour) {
    // The markers stand at heights 9 and 2.2, yet their fonts must come out at y 0. M1 is a portal
    // as well and gets no font.
    build(hub(Json::array({marker("B2", "portal", 14, 11, 9.0), marker("B9", "portal", -14, 11, 2.2),
                           marker("M1", "portal", 27, 0, 1.0)})));
    EXPECT_EQ(f->_fonts, 2);
    auto fonts = named("Bubble font");
    ASSERT_EQ(fonts.size(), 2u);
    EXPECT_EQ(fonts[0]->get_position(), Vec3(14, 0, 11));
    std::vector<Color> dish;
    for (auto* l : all<OmniLight3D>())
        if (std::fabs(l->get_position().y - 1.2f) < 1e-5) dish.push_back(l->light_color);
    ASSERT_EQ(dish.size(), 2u);
    EXPECT_EQ(dish[0], Fountain::BUBBLE_COLS[1]);
    EXPECT_EQ(dish[1], Color::html("8ff0f0"));
}

TEST_F(Plaza, TheKioskStandsAtTheLastWardrobeAndHidesTheStands) {
    build(hub(Json::array({marker("W1", "wardrobe", 20, 22), marker("W2", "wardrobe", -20, 22)})));
    // The stands are added after the build and are still found, since the kiosk and the hiding
    // wait for the end of the frame. The second one lies a level deeper, so the search must go
    // below the direct children.
    auto* stand1 = main->add<Node3D>("Wardrobe W1");
    auto* deep = main->add<Node3D>("Props")->add<Node3D>("Wardrobe W2");
    EXPECT_EQ(f->_kiosk_node, nullptr);  // at the end of the frame
    tree.end_frame();
    ASSERT_NE(f->_kiosk_node, nullptr);
    EXPECT_EQ(f->_kiosk_node->get_position(), Vec3(-20, 0, 22));
    EXPECT_FALSE(stand1->is_visible());
    EXPECT_FALSE(deep->is_visible());
    EXPECT_TRUE(f->is_visible());
}

TEST_F(Plaza, NoWardrobeNoKiosk) {
    build(hub());
    auto* other = main->add<Node3D>("Wardrobe stand");
    // The frame has to end before the check, or the kiosk would be missing merely because its turn
    // had not come.
    tree.end_frame();
    EXPECT_EQ(f->_kiosk_node, nullptr);
    EXPECT_TRUE(other->is_visible());
}

TEST_F(Plaza, TheBeatSwellsLightsAndJets) {
    build(hub());
    // No song pulse: everything at rest.
    f->_animate(0.5);
    EXPECT_FLOAT_EQ(f->_lights[0]->light_energy, 2.0f);
    EXPECT_FLOAT_EQ(f->_lights.back()->light_energy, 3.0f);
    EXPECT_FLOAT_EQ(f->_jets[0]->speed_scale, 1.0f);
    // The fallback of -1 shows that the pulse was really set to 0 and not just left out.
    EXPECT_FLOAT_EQ(f->water_mats[0]->get_shader_parameter("pulse").as_float(-1), 0.0f);
    // The basin lights circle 10.5 m out, low in the water, their lamp balls below them.
    const Vec3 at = f->_lights[0]->get_position();
    EXPECT_NEAR(std::hypot(at.x, at.z), 10.5, 1e-4);
    EXPECT_FLOAT_EQ(at.y, 0.3f);
    auto* lamp = f->_lights[0]->get_meta("lamp").as_node<Node3D>();
    ASSERT_NE(lamp, nullptr);
    EXPECT_NEAR(lamp->get_position().y, 0.08, 1e-5);

    SongPulse pulse;
    main->pulse = &pulse;
    // The kick is written straight into a pulse that no tree runs, so it stays at exactly 1 for
    // the next step.
    pulse.kick = 1.0;
    f->_animate(1.0 / 60);
    // The full swell is there after a single frame, with no easing: 2 + 2.5 for the basin lights,
    // 3 + 2 for the crown, 1 + 0.35 for the jets.
    EXPECT_FLOAT_EQ(f->_lights[0]->light_energy, 4.5f);
    EXPECT_FLOAT_EQ(f->_lights.back()->light_energy, 5.0f);
    EXPECT_FLOAT_EQ(f->_jets[0]->speed_scale, 1.35f);
    EXPECT_FLOAT_EQ(f->_plaza_mat->get_shader_parameter("pulse").as_float(), 1.0f);
    // The pulse is a local and is gone before TearDown deletes the controller, so the pointer to
    // it must not stay behind.
    main->pulse = nullptr;
}

TEST_F(Plaza, TwoBuildsLayTheSamePlaza) {
    Json map = hub(Json::array({marker("B1", "portal", 0, 18, 2.2), marker("START", "start", 0, 28)}));
    build(map);
    // Takes every mesh position in search order, and every 97th city light: 52 of the 5000. It
    // copies plain numbers, so the first snapshot outlives the plaza it came from.
    auto snapshot = [](Fountain* fo) {
        std::vector<float> v;
        for (auto* m : fo->find_descendants_of_type<MeshInstance3D>()) {
            Vec3 p = m->get_global_position();
            v.insert(v.end(), {p.x, p.y, p.z});
        }
        auto* mm = dynamic_cast<MultiMeshInstance3D*>(fo->_city_lights);
        for (int k = 0; k < mm->multimesh->get_instance_count(); k += 97) {
            Vec3 o = mm->multimesh->get_instance_transform(k).origin;
            v.insert(v.end(), {o.x, o.z, mm->multimesh->get_instance_color(k).a});
        }
        return v;
    };
    auto first = snapshot(f);
    auto* mm = dynamic_cast<MultiMeshInstance3D*>(f->_city_lights);
    ASSERT_EQ(mm->multimesh->get_instance_count(), 5000);
    for (int k = 0; k < 5000; ++k) {
        Vec3 o = mm->multimesh->get_instance_transform(k).origin;
        // The length takes in the 158 m drop as well, so sideways the lights reach about 1421 m at
        // most, not the full 1430.
        EXPECT_LE(glm::length(o), 1100.0f * 1.3f);
        EXPECT_FLOAT_EQ(o.y, -158.0f);
    }
    delete main;
    main = new GreyboxMain();
    // Without this the second plaza could reuse materials cached by the first instead of making
    // its own.
    DressKit::clear_caches();
    build(map);
    // The floats are compared exactly, so chance placement has to repeat the same values in the
    // same order from build to build.
    EXPECT_EQ(snapshot(f), first);
}
