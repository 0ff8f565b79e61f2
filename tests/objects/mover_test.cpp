// Moving platforms in a live tree with a real hero standing on them: sliding and turning on
// their own clocks (and the carry that comes with it), freezing, and the falling, vanishing and
// crumbling cycles with their switched-off collider.
#include "objects/mover.h"

#include "engine/input/input.h"
#include "engine/physics/shape3d.h"
#include "engine/physics/static_body3d.h"
#include "engine/render/material.h"
#include "engine/render/mesh_instance_3d.h"
#include "engine/scene/scene_tree.h"
#include "player/qz5_player.h"

#include "tests/support/hero_on_floor.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>

using eng::Vec3;

namespace {

constexpr double DT = 1.0 / 60.0;
const char* const ACTIONS[] = {"move_left", "move_right", "move_forward", "move_back",
                               "jump",      "crouch",     "attack",       "dig"};

int ticks_for(double secs) { return int(std::lround(secs / DT)); }

struct Movers : ::testing::Test {
    eng::Input& in = eng::Input::singleton();
    eng::SceneTree tree;
    eng::Node3D* world = nullptr;

    void SetUp() override {
        for (const char* prefix : {"", "p2_"})
            for (const char* a : ACTIONS) in.map().add_action(std::string(prefix) + a, 0.2f);
        // A wide floor 10 m below the platforms, so a hero who drops through lands somewhere.
        world = support::world_with_floor(tree, 200.0f, -10.0f);
    }

    // A platform from block JSON, added to the world (so it ticks before any hero added later).
    Mover* mover(const std::string& json) {
        auto block = std::make_shared<eng::Json>(eng::Json::parse(json));
        return world->add(Mover::make(block));
    }
    QZ5Player* hero(const Vec3& feet, const std::string& act = "") {
        auto* h = new QZ5Player(act.empty() ? "QZ5" : "P2");
        h->act = act;
        world->add_child(h);
        h->teleport(feet, 0.0);
        return h;
    }
    void tick(int n = 1) {
        for (int i = 0; i < n; ++i) {
            in.begin_physics_tick();
            tree.physics_tick(DT);
            in.end_physics_tick();
            tree.process_frame(DT);
            tree.end_frame();
        }
    }
    // Ticks until `done` holds; the seconds taken, or -1 after `limit` seconds.
    double until(const std::function<bool()>& done, double limit = 12.0) {
        for (int i = 1; i <= ticks_for(limit); ++i) {
            tick();
            if (done()) return i * DT;
        }
        return -1.0;
    }
};

void expect_near(const Vec3& a, const Vec3& b, float tol, const std::string& what) {
    EXPECT_NEAR(a.x, b.x, tol) << what;
    EXPECT_NEAR(a.y, b.y, tol) << what;
    EXPECT_NEAR(a.z, b.z, tol) << what;
}

// ------------------------------------------------------------------ sliding and turning

TEST_F(Movers, SlidingPlatformsEaseAlongTheirTravelByClockAndPhase) {
    // Home centre (2, 0.25, 2); travel 8 m along x at a mean 2 m/s: one leg is 4 s.
    struct Case {
        const char* extra;
        double secs;
        float x;  // expected centre x
    } cases[] = {
        {"", 0.0, 2.0f},  {"", 1.0, 2 + 8 * 0.1464466f},  {"", 2.0, 6.0f},   {"", 4.0, 10.0f},
        {"", 6.0, 6.0f},  {"", 8.0, 2.0f},                 {R"(, "phase": 0.5)", 0.0, 10.0f},
        {R"(, "phase": 0.25)", 0.0, 6.0f},                 {R"(, "phase": 0.5)", 4.0, 2.0f},
        {R"(, "speed": 4)", 2.0, 10.0f},
        // Too short to move: stays at home whatever the clock says.
        {R"(, "to": [0.005, 0, 0])", 3.0, 2.0f},
    };
    for (const Case& c : cases) {
        Mover* m = mover(std::string(R"({"kind": "moving", "rect": [0, 0, 4, 4], "to": [8, 0, 0], "speed": 2)") + c.extra + "}");
        tick(ticks_for(c.secs));
        expect_near(m->get_position(), {c.x, 0.25f, 2.0f}, 1e-3f, std::string(c.extra) + " at " + std::to_string(c.secs));
        EXPECT_NEAR(m->_t, c.secs, 1e-9);
        eng::Node::free_now(m);
    }
}

TEST_F(Movers, FrozenPlatformsHaltWhereTheyAreAndResumeWithoutAJump) {
    Mover* slide = mover(R"({"kind": "moving", "rect": [0, 0, 4, 4], "to": [8, 0, 0], "speed": 2, "freeze": true})");
    Mover* turn = mover(R"({"kind": "rotating", "rect": [20, 0, 4, 4], "deg": 90, "freeze": true})");
    EXPECT_TRUE(slide->is_in_group("freezable"));
    tick(60);
    Vec3 at = slide->get_position();
    float yaw = turn->get_rotation().y;
    EXPECT_NEAR(yaw, eng::deg_to_rad(90.0f), 1e-3);
    slide->frozen = turn->frozen = true;
    tick(90);
    expect_near(slide->get_position(), at, 1e-6f, "frozen slide");
    EXPECT_NEAR(turn->get_rotation().y, yaw, 1e-6);
    slide->frozen = turn->frozen = false;
    tick(1);
    EXPECT_LT(glm::length(slide->get_position() - at), 0.1f) << "no jump on resume";
    EXPECT_NEAR(slide->_t, 61 * DT, 1e-9);
    // Turning picks up where it stopped: 2 s more at 90 deg/s is 270 deg, i.e. -90.
    tick(119);
    EXPECT_NEAR(turn->get_rotation().y, -eng::deg_to_rad(90.0f), 1e-3);
}

TEST_F(Movers, TheHeroStandingOnASlidingOrTurningPlatformIsCarried) {
    Mover* slide = mover(R"({"kind": "moving", "rect": [-2, -2, 4, 4], "to": [6, 0, 0], "speed": 3})");
    QZ5Player* h = hero({0, 0.55f, 0});
    tick(10);
    ASSERT_TRUE(h->is_on_floor());
    Vec3 rel = h->get_global_position() - slide->get_position();
    tick(90);  // 1.5 s: most of a 2 s leg, at speed
    EXPECT_TRUE(h->is_on_floor());
    EXPECT_GT(slide->get_position().x, 3.0f);
    expect_near(h->get_global_position() - slide->get_position(), rel, 0.06f, "carried along");

    Mover* turn = mover(R"({"kind": "rotating", "rect": [28, -4, 8, 8], "deg": 90})");
    EXPECT_NE(turn->find_child("Stripe", false), nullptr);
    h->teleport({34.5f, 0.55f, 0}, 0.0);
    tick(61);  // about a quarter turn counter-clockwise seen from above
    Vec3 p = h->get_global_position() - turn->get_position();
    EXPECT_NEAR(std::hypot(p.x, p.z), 2.5f, 0.1f);
    EXPECT_NEAR(p.z, -2.5f, 0.15f);
}

// ------------------------------------------------------------------ timing cycles

struct Cycle : Movers {
    // The collider and the look, as others see them.
    static bool solid(Mover* m) { return m->get_collision_layer() != 0; }
    static bool shown(Mover* m) { return m->_mesh->is_visible(); }
};

TEST_F(Cycle, AFallingPlatformShakesFallsVanishesAndComesBack) {
    for (bool frozen : {false, true}) {  // the weather's calm never stops a cycle
        Mover* m = mover(R"({"kind": "falling", "rect": [-2, -2, 4, 4]})");
        m->frozen = frozen;
        QZ5Player* h = hero({0, 0.55f, 0});
        m->player = h;
        const double t_on = until([&] { return m->_phase != "idle"; }, 1.0);
        ASSERT_GT(t_on, 0.0);
        EXPECT_EQ(m->_phase, "shake");
        tick(ticks_for(0.3));
        EXPECT_LT(glm::length(m->get_position() - m->_home), 0.06f * 1.5f);
        EXPECT_NEAR(m->get_position().y, m->_home.y, 1e-6f);
        EXPECT_NEAR(until([&] { return m->_phase == "fall"; }), 0.3, 0.05);
        Vec3 shake_at = m->get_position();
        tick(ticks_for(1.0));
        EXPECT_LT(m->get_position().y, m->_home.y - 10.0f);  // 4 m/s plus 25 m/s per second
        EXPECT_NEAR(m->get_position().x, shake_at.x, 1e-6f) << "the fall keeps the last shake";
        EXPECT_TRUE(solid(m));
        EXPECT_NEAR(until([&] { return m->_phase == "gone"; }), 1.0, 0.05);
        tick();
        EXPECT_FALSE(solid(m));
        EXPECT_FALSE(shown(m));
        EXPECT_NEAR(until([&] { return m->_phase == "idle"; }), 2.0, 0.05);
        tick();
        EXPECT_TRUE(solid(m));
        EXPECT_TRUE(shown(m));
        expect_near(m->get_position(), m->_home, 1e-6f, "back home");
        eng::Node::free_now(h);
        eng::Node::free_now(m);
    }
}

TEST_F(Cycle, AFallingPlatformIsBackHomeAndSolidAboutFourPointSixSecondsAfterItWasStoodOn) {
    Mover* m = mover(R"({"kind": "falling", "rect": [-2, -2, 4, 4]})");
    QZ5Player* h = hero({0, 0.55f, 0});
    m->player = h;
    ASSERT_GT(until([&] { return m->_phase != "idle"; }, 1.0), 0.0);
    const double back = until([&] { return m->_phase == "idle"; });
    EXPECT_NEAR(back, 4.6, 0.06);
    tick();
    EXPECT_TRUE(solid(m));
}

TEST_F(Cycle, OnlyTheHeroInPlayerSetsPlatformsOff) {
    Mover* fall = mover(R"({"kind": "falling", "rect": [-2, -2, 4, 4]})");
    Mover* vanish = mover(R"({"kind": "vanishing", "rect": [8, -2, 4, 4]})");
    Mover* crumble = mover(R"({"kind": "crumble", "rect": [18, -2, 4, 4]})");
    QZ5Player* p1 = hero({40, -9.9f, 0});  // on the floor far away
    QZ5Player* p2 = hero({0, 0.55f, 0}, "p2_");
    QZ5Player* p2b = hero({10, 0.55f, 0}, "p2_");
    QZ5Player* p3 = hero({20, 0.55f, 0}, "p2_");
    fall->player = vanish->player = crumble->player = p1;
    tick(60);
    ASSERT_TRUE(p2->is_on_floor() && p2b->is_on_floor() && p3->is_on_floor());
    EXPECT_EQ(fall->_phase, "idle");
    EXPECT_EQ(vanish->_phase, "idle");
    // Standing on a crumbling platform does nothing even for the hero in `player`.
    crumble->player = p3;
    tick(60);
    EXPECT_EQ(crumble->_phase, "idle");
    // The same standing hero, once he is the one in `player`, sets it off.
    fall->player = p2;
    tick(2);
    EXPECT_EQ(fall->_phase, "shake");
}

TEST_F(Cycle, AVanishingPlatformBlinksSwitchesOffAndOn) {
    Mover* m = mover(R"({"kind": "vanishing", "rect": [-2, -2, 4, 4]})");
    QZ5Player* h = hero({0, 0.55f, 0});
    m->player = h;
    ASSERT_GT(until([&] { return m->_phase == "tell"; }, 1.0), 0.0);
    float lo = 1.0f, hi = 0.0f;
    for (int i = 0; i < ticks_for(0.9); ++i) {
        tick();
        lo = std::min(lo, m->_mat->albedo_color.a);
        hi = std::max(hi, m->_mat->albedo_color.a);
        EXPECT_TRUE(solid(m));
    }
    EXPECT_LT(lo, 0.6f);
    EXPECT_GT(hi, 0.95f);
    EXPECT_GE(lo, 0.5f - 1e-6f);
    EXPECT_NEAR(until([&] { return m->_phase == "gone"; }), 0.1, 0.05);
    tick();
    EXPECT_FALSE(solid(m));
    EXPECT_FALSE(shown(m));
    tick(30);
    EXPECT_LT(h->get_global_position().y, 0.0f) << "the hero drops through";
    EXPECT_NEAR(until([&] { return m->_phase == "idle"; }), 2.5, 0.06);
    tick();
    EXPECT_TRUE(solid(m));
    EXPECT_TRUE(shown(m));
    EXPECT_FLOAT_EQ(m->_mat->albedo_color.a, 1.0f);
}

TEST_F(Cycle, AThemedLookBlinksAndHidesInsteadOfTheBox) {
    Mover* m = mover(R"({"kind": "vanishing", "rect": [-2, -2, 4, 4], "look": "bus"})");
    // What the dresser does: hide the direct meshes, add "Look".
    m->_mesh->hide();
    auto* look = new eng::Node3D("Look");
    m->add_child(look);
    QZ5Player* h = hero({0, 0.55f, 0});
    m->player = h;
    ASSERT_GT(until([&] { return m->_phase == "tell"; }, 1.0), 0.0);
    bool hid = false, showed = false;
    while (m->_phase == "tell") {
        tick();
        (look->is_visible() ? showed : hid) = true;
    }
    EXPECT_TRUE(hid && showed);
    tick();
    EXPECT_FALSE(look->is_visible());
    EXPECT_FALSE(m->_mesh->is_visible());
    until([&] { return m->_phase == "idle"; });
    tick();
    EXPECT_TRUE(look->is_visible());
    EXPECT_FALSE(m->_mesh->is_visible()) << "the box stays hidden under a themed look";
}

TEST_F(Cycle, ACrumblePlatformRunsOnlyWhenTriggeredAtRest) {
    Mover* m = mover(R"({"kind": "crumble", "rect": [-2, -2, 4, 2]})");
    Mover* fall = mover(R"({"kind": "falling", "rect": [10, -2, 4, 4]})");
    EXPECT_TRUE(m->is_in_group("crumble"));
    fall->trigger();
    tick();
    EXPECT_EQ(fall->_phase, "idle");

    m->trigger();
    EXPECT_EQ(m->_phase, "shake");
    bool reddened = false;
    for (int i = 0; i < ticks_for(0.5); ++i) {
        tick();
        if (m->_mat->albedo_color.r > 0.7f) reddened = true;
    }
    EXPECT_TRUE(reddened);
    m->trigger();  // not at rest: ignored
    EXPECT_NEAR(m->_phase_t, 0.5, 0.02);
    const double back = until([&] { return m->_phase == "idle"; }) + 0.5;
    EXPECT_NEAR(back, 8.4, 0.06);
    tick();
    EXPECT_TRUE(solid(m));
    EXPECT_TRUE(shown(m));
    EXPECT_EQ(m->_mat->albedo_color, Mover::color_of("crumble"));
    expect_near(m->get_position(), m->_home, 1e-6f, "home");
}

// Runs a function in its physics callback, at its place in tree order.
struct Probe : eng::Node3D {
    std::function<void()> fn;
    void _physics_process(double) override { fn(); }
};

TEST_F(Cycle, TheColliderSwitchesAtTheEndOfTheStep) {
    Mover* m = mover(R"({"kind": "crumble", "rect": [-2, -2, 4, 2]})");
    auto* probe = new Probe();  // ticks after the platform, as the hero does
    int solid_when_gone = 0, ticks_gone = 0;
    probe->fn = [&] {
        if (m->_phase != "gone") return;
        ++ticks_gone;
        if (solid(m)) ++solid_when_gone;
    };
    world->add_child(probe);
    m->trigger();
    until([&] { return m->_phase == "gone"; });
    EXPECT_EQ(ticks_gone, 1);
    EXPECT_EQ(solid_when_gone, 1) << "still solid for the rest of the step it went";
    EXPECT_FALSE(solid(m));
    tick();
    EXPECT_EQ(solid_when_gone, 1);
}

TEST_F(Movers, ABareMoverStillBuildsItsBoxWhenItStarts) {
    auto* m = new Mover();  // what the weather's tests add
    world->add_child(m);
    ASSERT_NE(m->_shape, nullptr);
    ASSERT_NE(m->_mesh, nullptr);
    EXPECT_EQ(m->get_shape_count(), 1);
    tick(5);
    EXPECT_EQ(m->get_position(), m->_home);
}

}  // namespace
