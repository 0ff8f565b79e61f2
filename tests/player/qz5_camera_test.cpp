// The orbit camera around a still hero on a test floor: the spring arm against walls, from
// inside a solid and past the hero's own body; mouse, stick, recentre, auto-follow, the lock,
// the second player's prefix, snap, and the yaw handed to the hero.
#include "player/qz5_camera.h"

#include "core/settings.h"
#include "engine/input/input.h"
#include "engine/physics/static_body3d.h"
#include "engine/render/camera_3d.h"
#include "engine/scene/scene_tree.h"
#include "player/qz5_player.h"

#include "tests/support/hero_on_floor.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>

using eng::Vec3;
using S = QZ5Player::S;

namespace {

// Drives a QZ5Camera around a hero whose own physics is switched off, so his state, speed and
// facing stay as the test set them. Mouse motion goes through the tree and acts at once, while
// held stick actions act on the next tick. Both end in the yaw, pitch, pivot and arm length that
// the tests read straight from the camera. Expected values are worked out from rates per second at
// 60 ticks a second. The Input singleton outlives each test, so the fixture releases the camera
// actions and sets the mouse mode at both ends.
constexpr double DT = 1.0 / 60.0;
constexpr double DEG = 0.017453292519943295;
const char* const CAM_ACTIONS[] = {"cam_left", "cam_right", "cam_up", "cam_down", "cam_center"};

// Brings an angle difference into -pi..pi, so that being 0.005 short of a full turn counts as
// 0.005 away and not as 6.28.
double wrap(double a) { return std::remainder(a, 2.0 * M_PI); }

struct Cam : ::testing::Test {
    eng::Input& in = eng::Input::singleton();
    eng::SceneTree tree;
    eng::Node3D* world = nullptr;
    QZ5Player* hero = nullptr;
    QZ5Camera* cam = nullptr;
    std::unique_ptr<Settings> settings;

    void SetUp() override {
        for (const char* prefix : {"", "p2_"})
            for (const char* a : CAM_ACTIONS) in.map().add_action(std::string(prefix) + a, 0.2f);
        release_all();
        // The camera ignores mouse motion unless the mouse is captured, so without this the mouse
        // tests would see no turn.
        in.set_mouse_mode(eng::MouseMode::captured);
        world = support::world_with_floor(tree, 60.0f);
        hero = support::add_hero(*world, {0, 0, 0});
        // The hero stands still: tests set his state and speed by hand.
        hero->set_physics_process(false);
        cam = new QZ5Camera();
        world->add_child(cam);
        cam->setup(hero);
    }
    void TearDown() override {
        release_all();
        in.set_mouse_mode(eng::MouseMode::visible);
    }
    void release_all() {
        for (const char* prefix : {"", "p2_"})
            for (const char* a : CAM_ACTIONS) in.action_release(std::string(prefix) + a);
    }
    // The size is the full extent, not half: a box 1 deep centred at z = 2.5 has its near face at
    // 2.0. The world holds the box, and the returned pointer lets a test free it early.
    eng::StaticBody3D* box(const Vec3& centre, const Vec3& size) {
        auto* b = new eng::StaticBody3D("Box");
        b->add_shape(std::make_shared<eng::BoxShape3D>(size));
        b->set_position(centre);
        world->add_child(b);
        return b;
    }
    // Each step lasts 1/60 s, so tick(60) is one second of held stick. The input frame is opened
    // and closed around every step.
    void tick(int n = 1) {
        for (int i = 0; i < n; ++i) {
            in.begin_physics_tick();
            tree.physics_tick(DT);
            in.end_physics_tick();
        }
    }
    // Only the relative motion varies; the position stays at zero. No tick is needed before
    // reading yaw or pitch.
    void mouse(float dx, float dy) { tree.input_event(eng::mouse_motion_event({0, 0}, {dx, dy})); }
    // Made on first use, so tests that never call it run the camera with no Settings from this
    // fixture. Within one test, options set earlier stay in force until changed.
    Settings& opts() {
        if (!settings) settings = std::make_unique<Settings>();
        return *settings;
    }
    // Level arm straight back along +z from the pivot at (0, 1.296, 0).
    void level() {
        // Set before snap, which keeps the pitch it finds and brings the arm up to date, so the
        // length can be read without a tick.
        cam->pitch = 0.0;
        cam->snap();
    }
};

}  // namespace

// ---------------------------------------------------------------- rig and spring arm

TEST_F(Cam, SetupBuildsTheRigAndSnapsToTheHero) {
    ASSERT_NE(cam->cam, nullptr);
    ASSERT_NE(cam->_arm, nullptr);
    EXPECT_FLOAT_EQ(cam->cam->fov, 62.0f);
    EXPECT_FLOAT_EQ(cam->cam->far, 1000.0f);
    EXPECT_NEAR(cam->pitch, -17.0 * DEG, 1e-9);
    EXPECT_TRUE(cam->is_set_as_top_level());

    hero->teleport({3, 2, -4}, 1.25);
    // A wrong yaw and a non-zero idle time, so the checks can tell what snap overwrites from what
    // it leaves alone.
    cam->yaw = -2.0;
    cam->_idle = 0.5;
    cam->snap();
    Vec3 pivot = cam->get_global_position();
    EXPECT_NEAR(pivot.x, 3.0f, 1e-5);
    EXPECT_NEAR(pivot.y, 2.0f + 1.296f, 1e-5);
    EXPECT_NEAR(pivot.z, -4.0f, 1e-5);
    EXPECT_DOUBLE_EQ(cam->yaw, 1.25);
    EXPECT_NEAR(cam->pitch, -17.0 * DEG, 1e-9);  // snap keeps pitch and idle time
    EXPECT_DOUBLE_EQ(cam->_idle, 0.5);

    // At the default pitch the camera sits above and behind the pivot, looking at it.
    Vec3 eye = cam->cam->get_global_position();
    Vec3 back = eye - pivot;
    EXPECT_NEAR(glm::length(back), 6.192f, 1e-3);
    EXPECT_GT(back.y, 0.0f);
    // A camera looks along its own negative z axis, hence the minus on the third basis column.
    Vec3 look = -cam->cam->get_global_transform().basis[2];
    EXPECT_NEAR(glm::dot(glm::normalize(look), glm::normalize(-back)), 1.0f, 1e-5);
    // Looking along the hero's facing.
    Vec3 fwd = eng::yaw_forward(1.25f);
    EXPECT_GT(glm::dot(glm::normalize(Vec3(look.x, 0, look.z)), fwd), 0.999f);
}

TEST_F(Cam, NothingBehindGivesTheFullLengthAndTheHeroNeverPullsItIn) {
    // The sweep starts inside the hero's own capsule: only the exclusion keeps it at full length.
    level();
    EXPECT_FLOAT_EQ(cam->_arm->_length, 6.192f);
    Vec3 eye = cam->cam->get_global_position();
    EXPECT_NEAR(eye.z, 6.192f, 1e-4);
    EXPECT_NEAR(eye.y, 1.296f, 1e-4);
}

TEST_F(Cam, AWallBehindShortensTheArmToTheHitLessTheMargin) {
    struct Case {
        float face;      // the wall's near face, metres behind the pivot
        float expected;  // arm length: sphere centre at contact (face - 0.25) less 0.3, at least 0
    };
    // A face at 2.0 gives 2.0 - 0.25 - 0.3 = 1.45, and one at 0.5 would give -0.05, held at 0. At
    // 6.5 the sphere would touch at 6.25, beyond the 6.192 arm, so nothing is hit and no margin is
    // taken off.
    const Case cases[] = {
        {2.0f, 1.45f}, {4.0f, 3.45f}, {6.0f, 5.45f}, {0.6f, 0.05f}, {0.5f, 0.0f}, {6.5f, 6.192f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.face);
        auto* wall = box({0, 1.5f, c.face + 0.5f}, {6, 4, 1});
        level();
        EXPECT_NEAR(cam->_arm->_length, c.expected, 2e-3);
        EXPECT_NEAR(cam->cam->get_global_position().z, c.expected, 2e-3);
        // The tick keeps the arm where the sweep says.
        tick();
        EXPECT_NEAR(cam->_arm->_length, c.expected, 2e-3);
        // Without this the wall at 2.0 would still stand in the next row and hold the arm at 1.45
        // instead of 3.45.
        eng::Node::free_now(wall);
    }
}

TEST_F(Cam, ASweepThatStartsInsideASolidGivesZero) {
    // Spans 0.8 to 1.8 in height and 1.5 to each side, so the pivot at 1.296 lies well inside.
    box({0, 1.3f, 0}, {3, 1, 3});  // encloses the pivot
    level();
    EXPECT_FLOAT_EQ(cam->_arm->_length, 0.0f);
    Vec3 eye = cam->cam->get_global_position();
    EXPECT_NEAR(glm::length(eye - cam->get_global_position()), 0.0f, 1e-5);
}

TEST_F(Cam, ArmLengthRule) {
    QZ5SpringArm arm;
    arm.spring_length = 6.192f;
    // The argument is the share of the arm that the sweep travelled freely. A full 1.0 means no
    // hit and skips the margin; 0.5 gives 3.096 less 0.3; 0.03 gives 0.186, less than the margin,
    // so the result is 0.
    EXPECT_FLOAT_EQ(arm.length_for(1.0f), 6.192f);
    EXPECT_FLOAT_EQ(arm.length_for(0.0f), 0.0f);
    EXPECT_NEAR(arm.length_for(0.5f), 3.096f - 0.3f, 1e-5);
    EXPECT_FLOAT_EQ(arm.length_for(0.03f), 0.0f);  // closer than the margin
}

// ---------------------------------------------------------------- input

TEST_F(Cam, MouseTurnsByPixelsSensitivityAndInversion) {
    double y0 = cam->yaw;
    mouse(100, 0);
    // At sensitivity 1 a pixel is worth 0.0032 radians, and moving right lowers the yaw. With
    // sensitivity 2 and invert_x, the same 100 pixels give +0.64 below.
    EXPECT_NEAR(cam->yaw - y0, -0.32, 1e-6);
    EXPECT_DOUBLE_EQ(cam->_idle, 0.0);

    opts().options["invert_x"] = true;
    opts().options["mouse_sensitivity"] = 2.0;
    y0 = cam->yaw;
    mouse(100, 0);
    EXPECT_NEAR(cam->yaw - y0, 0.64, 1e-6);

    // Moving the mouse up looks up; the pitch stays within -70..42 degrees.
    opts().options["mouse_sensitivity"] = 1.0;
    double p0 = cam->pitch;
    mouse(0, -10);
    EXPECT_NEAR(cam->pitch - p0, 0.028, 1e-6);
    mouse(0, -100000);
    EXPECT_NEAR(cam->pitch, 42.0 * DEG, 1e-9);
    mouse(0, 100000);
    EXPECT_NEAR(cam->pitch, -70.0 * DEG, 1e-9);
}

TEST_F(Cam, MouseIsIgnoredWhenLockedUncapturedOrForPlayerTwo) {
    double y0 = cam->yaw;
    cam->locked = true;
    mouse(100, 0);
    EXPECT_DOUBLE_EQ(cam->yaw, y0);
    cam->locked = false;

    in.set_mouse_mode(eng::MouseMode::visible);
    mouse(100, 0);
    EXPECT_DOUBLE_EQ(cam->yaw, y0);
    in.set_mouse_mode(eng::MouseMode::captured);

    cam->act = "p2_";
    mouse(100, 0);
    EXPECT_DOUBLE_EQ(cam->yaw, y0);
    // Player 2 reads only his own camera actions.
    in.action_press("cam_right");
    tick();
    EXPECT_DOUBLE_EQ(cam->yaw, y0);
    in.action_release("cam_right");
    in.action_press("p2_cam_right");
    tick();
    // 150 degrees a second is 2.5 degrees in one tick, to the right and so negative.
    EXPECT_NEAR(cam->yaw - y0, -150.0 * DEG * DT, 1e-6);
}

TEST_F(Cam, StickTurnsAndPitchStopsAtItsLimit) {
    double p0 = cam->pitch;
    in.action_press("cam_up");
    tick(30);
    // Half a second at 95 degrees a second adds 47.5 degrees, from -17 to 30.5. The next half
    // second would reach 78, so it must stop at 42.
    EXPECT_NEAR(cam->pitch - p0, 95.0 * DEG * 0.5, 1e-5);
    tick(30);
    EXPECT_NEAR(cam->pitch, 42.0 * DEG, 1e-9);
    in.action_release("cam_up");

    opts().options["invert_y"] = true;
    opts().options["stick_sensitivity"] = 0.5;
    in.action_press("cam_up");
    tick(6);
    // Inverted, the same action now lowers the pitch: 95 x 0.5 x 0.1 s = 4.75 degrees down from
    // the limit.
    EXPECT_NEAR(cam->pitch, 42.0 * DEG - 95.0 * DEG * 0.5 * 0.1, 1e-5);
    in.action_release("cam_up");

    double y0 = cam->yaw;
    in.action_press("cam_left");
    tick(60);
    EXPECT_NEAR(cam->yaw - y0, 150.0 * DEG * 0.5, 1e-4);
    EXPECT_DOUBLE_EQ(cam->_idle, 0.0);
}

TEST_F(Cam, RecentreSwingsBehindTheHeroAndInputStopsIt) {
    hero->facing = 2.0;
    cam->yaw = 0.0;
    cam->pitch = 20.0 * DEG;
    in.action_press("cam_center");
    tick();
    in.action_release("cam_center");
    // The share of the remaining angle closed in one tick at rate 12, about 0.181. The yaw thus
    // goes from 0 to about 0.363 on its way to 2.0, and the pitch eases towards its default of -17
    // degrees by the same share.
    double f = 1.0 - std::exp(-12.0 * DT);
    EXPECT_TRUE(cam->_centering);
    EXPECT_NEAR(cam->yaw, 2.0 * f, 1e-6);
    EXPECT_NEAR(cam->pitch, 20.0 * DEG + (-17.0 * DEG - 20.0 * DEG) * f, 1e-6);
    tick(120);
    EXPECT_FALSE(cam->_centering);
    EXPECT_LT(std::fabs(wrap(hero->facing - cam->yaw)), 0.01);

    // Along the shorter arc: from just past -pi to a facing just short of +pi.
    hero->facing = 3.0;
    // The plain difference to 3.0 is 6 radians, but wrapped it is about -0.283, so the yaw must
    // fall below -3.0 rather than climb through zero.
    cam->yaw = -3.0;
    in.action_press("cam_center");
    tick();
    in.action_release("cam_center");
    EXPECT_LT(cam->yaw, -3.0);

    cam->yaw = 0.0;
    hero->facing = 2.0;
    in.action_press("cam_center");
    tick();
    in.action_release("cam_center");
    ASSERT_TRUE(cam->_centering);
    // A single pixel is enough to cancel the swing.
    mouse(1, 0);
    EXPECT_FALSE(cam->_centering);
}

TEST_F(Cam, LockBlocksInputButARecentreUnderWayFinishes) {
    hero->facing = 1.5;
    cam->yaw = 0.0;
    in.action_press("cam_center");
    tick();
    in.action_release("cam_center");
    // Locked only after the recentre has begun. The held cam_right would turn the camera 300
    // degrees in these two seconds if the lock let it through.
    cam->locked = true;
    in.action_press("cam_right");
    tick(120);
    in.action_release("cam_right");
    EXPECT_FALSE(cam->_centering);
    EXPECT_LT(std::fabs(wrap(1.5 - cam->yaw)), 0.01);

    // A locked camera does not start a recentre.
    cam->yaw = 0.0;
    in.action_press("cam_center");
    tick();
    in.action_release("cam_center");
    EXPECT_FALSE(cam->_centering);
}

TEST_F(Cam, AutoFollowScalesWithRunSpeedOnTheGroundOnly) {
    struct Case {
        const char* what;
        S state;
        float speed;
        bool auto_camera;
        double idle;
        double rate;  // expected follow rate per second
    };
    // The rate is 1.6 scaled by speed over 10.8 and capped at 1, so 5.4 gives 0.8 and 20 still
    // gives 1.6. An idle time of 99 s is long enough for following to start; 0.5 s is not.
    const Case cases[] = {
        {"full run", S::RUN, 10.8f, true, 99.0, 1.6},
        {"half run", S::RUN, 5.4f, true, 99.0, 0.8},
        {"faster than run", S::RUN, 20.0f, true, 99.0, 1.6},
        {"at rest", S::IDLE, 0.0f, true, 99.0, 0.0},
        {"option off", S::RUN, 10.8f, false, 99.0, 0.0},
        {"recent input", S::RUN, 10.8f, true, 0.5, 0.0},
        {"in the air", S::AIR, 10.8f, true, 99.0, 0.0},
        {"on a wall", S::WALL, 10.8f, true, 99.0, 0.0},
        {"on a pole", S::POLE, 10.8f, true, 99.0, 0.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        opts().options["auto_camera"] = c.auto_camera;
        hero->state = c.state;
        // He moves along -z while facing 1.0, so the expected yaw shows that the camera follows
        // his facing and not his direction of travel.
        hero->velocity = {0, 0, -c.speed};
        hero->facing = 1.0;
        // Yaw, idle time and the recentre flag are set afresh because the tick of the row before
        // may have changed them.
        cam->yaw = 0.0;
        cam->_idle = c.idle;
        cam->_centering = false;
        tick();
        EXPECT_NEAR(cam->yaw, 1.0 * (1.0 - std::exp(-c.rate * DT)), 1e-7);
    }
}

TEST_F(Cam, PivotChasesTheHeroAndTheYawIsHandedToHim) {
    cam->yaw = 0.7;
    tick();
    EXPECT_DOUBLE_EQ(hero->view_yaw, 0.7);

    hero->teleport({10, 0, 0}, 0.0);
    Vec3 before = cam->get_global_position();
    tick();
    double f = 1.0 - std::exp(-14.0 * DT);
    // One tick closes about 0.208 of the gap, so the pivot moves some 2.08 of the 10 metres. Only
    // snap jumps the whole way.
    EXPECT_NEAR(cam->get_global_position().x, before.x + (10.0f - before.x) * f, 1e-4);
    tick(300);
    EXPECT_NEAR(cam->get_global_position().x, 10.0f, 1e-3);

    // The hero's move stick turns by the yaw the camera handed over.
    cam->yaw = 1.1;
    tick();
    EXPECT_DOUBLE_EQ(hero->view_yaw, 1.1);
}

TEST_F(Cam, WithoutAHeroNothingHappens) {
    // Covers mouse input, the tick and snap in turn: with a null player each must return without
    // touching yaw or position.
    cam->player = nullptr;
    double y0 = cam->yaw;
    Vec3 at = cam->get_global_position();
    mouse(100, 0);
    tick(5);
    EXPECT_DOUBLE_EQ(cam->yaw, y0);
    EXPECT_EQ(cam->get_global_position(), at);
    cam->snap();
    EXPECT_EQ(cam->get_global_position(), at);
}
