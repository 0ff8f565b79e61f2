// The threat aura with stand-in spirits and bosses in the builder's lists: which threats count,
// the eased strength and its fade, the glow's screen direction from the camera, the ring's
// placement under the hero, and what the edge glow draws at the screen's border.
#include "player/threat_aura.h"

#include "engine/physics/static_body3d.h"
#include "engine/render/camera_3d.h"
#include "engine/render/canvas_shader.h"
#include "engine/render/material.h"
#include "engine/render/mesh_instance_3d.h"
#include "engine/scene/scene_tree.h"
#include "engine/ui/canvas_layer.h"
#include "engine/ui/texture_rect.h"
#include "greybox/greybox_builder.h"
#include "greybox/greybox_main.h"
#include "player/qz5_player.h"

#include "tests/support/hero_on_floor.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <variant>

using eng::Vec2;
using eng::Vec3;

namespace {

constexpr double DT = 1.0 / 60.0;

// The builder's lists are typed; a handle is only a node id, so a plain node can stand in.
template <class T>
eng::WeakRef<T> handle(eng::Node* n) {
    return std::bit_cast<eng::WeakRef<T>>(eng::WeakRef<eng::Node>(n));
}

struct Aura : ::testing::Test {
    eng::SceneTree tree;
    eng::Node3D* world = nullptr;
    GreyboxMain main;  // never in the tree: only its fields are read
    QZ5Player* hero = nullptr;
    ThreatAura* aura = nullptr;
    eng::Camera3D* cam = nullptr;

    void SetUp() override {
        world = support::world_with_floor(tree);
        hero = new QZ5Player();
        world->add_child(hero);
        hero->set_physics_process(false);
        hero->set_global_position({0, 3, 0});
        main.player = hero;
        main.builder = std::make_unique<GreyboxBuilder>(world);
        // The camera behind the hero, looking along -z.
        cam = new eng::Camera3D();
        world->add_child(cam);
        cam->set_global_position({0, 5, 8});
        aura = new ThreatAura();
        aura->main = &main;
        aura->_clock = [] { return int64_t(0); };  // pulse 0.65
        aura->_targeting = [](eng::Node3D* n) { return n->get_meta("targeting", false).as_bool(); };
        aura->_alive = [](eng::Node3D* n) { return n->get_meta("alive", true).as_bool(); };
        world->add_child(aura);
    }

    eng::Node3D* spirit(const Vec3& at, bool targeting) {
        auto* s = new eng::Node3D("Spirit");
        s->set_meta("targeting", targeting);
        world->add_child(s);
        s->set_global_position(at);
        main.builder->spirits.push_back(handle<Spirit>(s));
        return s;
    }
    eng::Node3D* boss(const Vec3& at) {
        auto* b = new eng::Node3D("Boss");
        world->add_child(b);
        b->set_global_position(at);
        main.builder->bosses.push_back(handle<Boss>(b));
        return b;
    }
    void frames(int n) {
        for (int i = 0; i < n; ++i) aura->_update(DT);
    }
    float glow_a() const { return aura->_glow_mat->get_float("a"); }
    Vec2 glow_dir() const { return std::get<Vec2>(*aura->_glow_mat->get_shader_parameter("dir")); }
};

}  // namespace

TEST_F(Aura, BuildsAHiddenRingAndAFullScreenGlowOnLayerFive) {
    EXPECT_TRUE(aura->is_set_as_top_level());
    EXPECT_FALSE(aura->_ring->is_visible());
    EXPECT_FALSE(aura->_glow->is_visible());
    EXPECT_EQ(aura->_layer->layer, 5);
    EXPECT_EQ(aura->_glow->mouse_filter, eng::Control::MOUSE_FILTER_IGNORE);
    EXPECT_FLOAT_EQ(glow_a(), 0.0f);
    EXPECT_EQ(glow_dir(), Vec2(0.0f));
    EXPECT_EQ(aura->_ring->cast_shadow, eng::GeometryInstance3D::SHADOW_CASTING_SETTING_OFF);
}

TEST_F(Aura, WhichThreatsCount) {
    struct Case {
        const char* what;
        std::function<void()> make;
        bool on;
    };
    const Case cases[] = {
        {"boss 39 m away", [&] { boss({39, 3, 0}); }, true},
        {"boss 40 m away", [&] { boss({40, 3, 0}); }, false},
        {"beaten boss", [&] { boss({5, 3, 0})->set_meta("alive", false); }, false},
        {"hidden boss", [&] { boss({5, 3, 0})->hide(); }, false},
        {"freed boss", [&] { eng::Node::free_now(boss({5, 3, 0})); }, false},
        {"targeting spirit 500 m away", [&] { spirit({500, 3, 0}, true); }, true},
        {"idle spirit at the hero's side", [&] { spirit({1, 3, 0}, false); }, false},
        {"freed spirit", [&] { eng::Node::free_now(spirit({1, 3, 0}, true)); }, false},
        {"nothing", [] {}, false},
    };
    for (const Case& c : cases) {
        main.builder->spirits.clear();
        main.builder->bosses.clear();
        c.make();
        EXPECT_EQ(aura->_nearest_threat(hero->get_global_position()).has_value(), c.on) << c.what;
    }
    // Without a builder there is nothing to look at.
    boss({2, 3, 0});
    auto keep = std::move(main.builder);
    EXPECT_FALSE(aura->_nearest_threat(hero->get_global_position()));
    main.builder = std::move(keep);
}

TEST_F(Aura, NearestWinsAndSpiritsWinTies) {
    boss({0, 3, -12});
    spirit({0, 3, 20}, true);
    boss({-7, 3, 0});
    EXPECT_EQ(*aura->_nearest_threat(hero->get_global_position()), Vec3(-7, 3, 0));
    spirit({7, 3, 0}, true);  // as near as the last boss, but looked at first
    EXPECT_EQ(*aura->_nearest_threat(hero->get_global_position()), Vec3(7, 3, 0));
}

TEST_F(Aura, StrengthEasesInAndFadesOutWithinAThirdOfASecond) {
    auto* b = boss({0, 3, -10});
    frames(10);
    EXPECT_NEAR(aura->_k, 0.5, 1e-6);
    frames(20);
    EXPECT_DOUBLE_EQ(aura->_k, 1.0);
    EXPECT_TRUE(aura->_ring->is_visible());
    EXPECT_TRUE(aura->_glow->is_visible());
    EXPECT_NEAR(aura->_ring_mat->albedo_color.a, 0.75f * 0.65f, 1e-5f);
    EXPECT_NEAR(glow_a(), 0.4f * 0.65f, 1e-5f);

    b->set_meta("alive", false);
    frames(19);
    EXPECT_GT(aura->_k, 0.0);
    frames(1);
    EXPECT_NEAR(aura->_k, 0.0, 1e-9);
    EXPECT_FALSE(aura->_ring->is_visible());
    EXPECT_FALSE(aura->_glow->is_visible());
    EXPECT_NEAR(glow_a(), 0.0f, 1e-6f);
}

TEST_F(Aura, GlowTurnsTowardTheThreatOnScreen) {
    // Before any threat: an even glow.
    frames(5);
    EXPECT_EQ(glow_dir(), Vec2(0.0f));
    // Ahead of the camera is the top of the screen (y down).
    auto* b = boss({0, 3, -10});
    frames(1);
    EXPECT_NEAR(aura->_dir.x, 0.0f, 1e-5f);
    EXPECT_NEAR(aura->_dir.y, -8.0f / 60.0f, 1e-5f);  // 8 x dt of the way
    frames(120);
    EXPECT_NEAR(aura->_dir.y, -1.0f, 1e-4f);
    EXPECT_EQ(glow_dir(), aura->_dir);
    // To the camera's right; the camera's pitch does not matter.
    cam->look_at({0, 0, -20});
    b->set_global_position({15, 3, 0});
    frames(120);
    EXPECT_NEAR(aura->_dir.x, 1.0f, 1e-4f);
    EXPECT_NEAR(aura->_dir.y, 0.0f, 1e-4f);
    // Straight above the hero: no direction on the ground, so the glow keeps its side.
    b->set_global_position({0.2f, 20, 0.3f});
    frames(30);
    EXPECT_NEAR(aura->_dir.x, 1.0f, 1e-4f);
    EXPECT_DOUBLE_EQ(aura->_k, 1.0);  // still a threat
    // Without a current camera the direction holds too.
    b->set_global_position({-15, 3, 0});
    eng::Node::free_now(cam);
    frames(30);
    EXPECT_NEAR(aura->_dir.x, 1.0f, 1e-4f);
    // With no threat the last direction stays.
    b->set_meta("alive", false);
    frames(30);
    EXPECT_NEAR(aura->_dir.x, 1.0f, 1e-4f);
}

TEST_F(Aura, StandsOnTheGroundBelowTheHero) {
    frames(1);
    EXPECT_NEAR(aura->get_global_position().y, 0.05f, 1e-4f);
    EXPECT_NEAR(aura->_ring->get_scale().x, 1.0f + 0.08f * 0.65f, 1e-5f);
    EXPECT_FLOAT_EQ(aura->_ring->get_scale().y, 0.12f);
    // Over a drop deeper than 40 m the ring sits at the feet.
    hero->set_global_position({200, 3, 0});
    frames(1);
    EXPECT_EQ(aura->get_global_position(), Vec3(200, 3, 0));
    // No hero: nothing moves and nothing breaks.
    main.player = nullptr;
    frames(1);
    EXPECT_EQ(aura->get_global_position(), Vec3(200, 3, 0));
}

TEST_F(Aura, EdgeGlowOpacity) {
    struct Case {
        Vec2 p, dir;
        float a, opacity;
    };
    const Case cases[] = {
        {{1, 0}, {1, 0}, 0.4f, 0.688f},      // toward the threat at full strength and pulse
        {{-1, 0}, {1, 0}, 0.4f, 0.048f},     // the far edge
        {{0, -1}, {0, -1}, 0.4f, 0.688f},    // along the square outline, not a circle
        {{1, 1}, {1, 0}, 0.4f, 0.4f * (0.12f + 1.6f * 0.5f)},
        {{1, 0}, {0, 0}, 0.4f, 0.4f * (0.12f + 1.6f * 0.36f)},  // no direction: even glow
        {{0.3f, -0.45f}, {1, 0}, 1.0f, 0.0f},  // the middle half of the screen stays clear
        {{0, 0}, {1, 0}, 1.0f, 0.0f},          // the centre has no direction
        {{1, 0}, {1, 0}, 1.0f, 0.8f},          // capped
        {{0.75f, 0}, {0.5f, 0}, 0.4f, 0.5f * 0.688f},  // dir need not be unit length
    };
    for (const Case& c : cases)
        EXPECT_NEAR(ThreatAura::edge_opacity(c.p, c.dir, c.a), c.opacity, 1e-5f) << c.p.x << "," << c.p.y;
}
