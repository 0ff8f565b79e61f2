// The hero's controller on a small test floor stepped at 60 Hz with synthesised actions: the
// run from rest, braking, turning and skids, crouches, the jump table with its heights and
// distances, jump chain, buffer and coyote time, air control, landing, bounce pads, falling
// out, teleport, input lock and the second player's prefix.
#include "player/qz5_player.h"

#include "engine/input/input.h"
#include "engine/physics/static_body3d.h"
#include "engine/scene/scene_tree.h"

#include "tests/support/hero_on_floor.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <vector>

using eng::Vec3;
using S = QZ5Player::S;

namespace {

constexpr double DT = 1.0 / 60.0;
constexpr double PI = 3.14159265358979323846;
// Names without a prefix. SetUp registers each one twice, plain and with "p2_", so a test that
// holds a new action needs its name added here first.
const char* const ACTIONS[] = {"move_left", "move_right", "move_forward", "move_back",
                               "jump",      "crouch",     "attack",       "dig"};

// Fixture that builds a fresh tree, floor and hero for each test. The input object is a singleton
// and outlives them, so held actions are released both before and after a test; otherwise a button
// left down would steer the next hero.
struct Hero : ::testing::Test {
    eng::Input& in = eng::Input::singleton();
    eng::SceneTree tree;
    eng::Node3D* world = nullptr;
    eng::StaticBody3D* floor = nullptr;
    QZ5Player* hero = nullptr;
    // A default-constructed tuning that supplies the expected values. The hero reads his own
    // through hero->t, so changing a number here alters what a test expects, not how he moves.
    QZ5Tuning t;
    // Resting height of the feet as last measured by settle(), not assumed to be zero. After
    // place() on a block it is the height of the block's top, and height() counts from there.
    float ground_y = 0.0f;

    // Signal records since the last settle(), which empties both vectors. The two counters below
    // are not emptied there, so a test that counts teleports sets its own zero first.
    std::vector<std::string> changes;
    std::vector<double> impacts;
    int fell = 0, teleports = 0;

    // Actions have to exist before release_all() names them, and the signals are connected before
    // settle(), which then throws away whatever the first drop onto the floor recorded.
    void SetUp() override {
        for (const char* prefix : {"", "p2_"})
            for (const char* a : ACTIONS) in.map().add_action(std::string(prefix) + a, 0.2f);
        release_all();
        world = new eng::Node3D("World");
        tree.set_current_scene(world);
        // A 60 m square floor whose top is at y = 0.
        floor = support::add_floor(*world, 60.0f);
        hero = support::add_hero(*world, {0, 0.05f, 0});
        hero->state_changed.connect([this](const StateName& n) { changes.push_back(n); });
        hero->landed.connect([this](double impact) { impacts.push_back(impact); });
        hero->fell_out.connect([this] { ++fell; });
        hero->teleported.connect([this] { ++teleports; });
        settle();
    }
    void TearDown() override { release_all(); }

    void release_all() {
        for (const char* prefix : {"", "p2_"})
            for (const char* a : ACTIONS) in.action_release(std::string(prefix) + a);
    }

    // The position is the middle of the box, so a 5 m high one centred at y = 2.5 has its top at y
    // = 5. Rotation is in radians. The returned pointer lets a test add groups or metadata, or
    // free the box early.
    eng::StaticBody3D* box(const Vec3& centre, const Vec3& size, const char* name = "Box",
                           const Vec3& rotation = Vec3(0.0f)) {
        auto* b = new eng::StaticBody3D(name);
        b->add_shape(std::make_shared<eng::BoxShape3D>(size));
        b->set_position(centre);
        b->set_rotation(rotation);
        world->add_child(b);
        return b;
    }

    // Steps the input and the physics together, 60 ticks to the second. A press or release made
    // between two calls counts in the next tick, which is why tests call hold() and then tick()
    // once to see the first effect.
    void tick(int n = 1) {
        for (int i = 0; i < n; ++i) {
            in.begin_physics_tick();
            tree.physics_tick(DT);
            in.end_physics_tick();
        }
    }
    // Puts the hero down and lets him come to rest on whatever is below.
    void place(const Vec3& p, double yaw = 0.0) {
        // Held actions are not released here, so they would act during the settling ticks. Let go
        // of everything first unless that is wanted.
        hero->teleport(p, yaw);
        settle();
    }
    void settle() {
        // Ten ticks are a sixth of a second, enough for the 5 cm drops used here. From much higher
        // he would still be falling, and ground_y would be taken in mid-air.
        tick(10);
        ground_y = hero->get_global_position().y;
        changes.clear();
        impacts.clear();
    }
    void hold(const std::string& a) { in.action_press(a); }
    void let_go(const std::string& a) { in.action_release(a); }
    Vec3 pos() const { return hero->get_global_position(); }
    float height() const { return pos().y - ground_y; }

    // Ticks until `done` holds or `limit` ticks pass; returns the ticks taken.
    int until(const std::function<bool()>& done, int limit = 600) {
        // The condition is looked at only after a tick, so one that already holds still costs a
        // tick and returns 1. That also lets a caller wait for a state to end right after entering
        // it.
        for (int i = 1; i <= limit; ++i) {
            tick();
            if (done()) return i;
        }
        // A timeout marks the test as failed but does not stop it; the caller carries on with the
        // limit as its count.
        ADD_FAILURE() << "condition not met in " << limit << " ticks";
        return limit;
    }
    // True for the AIR state alone. Hurt, wall cling or ledge hang are neither airborne here nor
    // ground states, so waiting for this to turn false also ends when a knock back turns into the
    // hurt state.
    bool airborne() const { return hero->state == S::AIR; }
};

}  // namespace

// ---------------------------------------------------------------- body and names

TEST_F(Hero, BodyIsAFeetOriginCapsuleThatCrouches) {
    EXPECT_TRUE(hero->is_in_group("player"));
    ASSERT_TRUE(hero->_capsule);
    EXPECT_FLOAT_EQ(hero->_capsule->get_radius(), 0.4f);
    EXPECT_FLOAT_EQ(hero->_capsule->get_height(), 1.8f);
    // Half the height, which puts the node's origin at the feet. Crouching has to move the offset
    // along with the height, 1.2 and 0.6, or the shape would no longer start at the feet.
    EXPECT_FLOAT_EQ(hero->get_shape_offset(hero->_shape).origin.y, 0.9f);
    EXPECT_NEAR(hero->floor_max_angle, 60.0 * PI / 180.0, 1e-6);
    EXPECT_FLOAT_EQ(hero->floor_snap_length, 0.46f);
    ASSERT_TRUE(hero->t);
    EXPECT_EQ(hero->t->run_speed, t.run_speed);
    // Feet rest on the floor top.
    EXPECT_NEAR(ground_y, 0.0f, 0.02f);

    hold("crouch");
    tick();
    EXPECT_EQ(hero->state_name(), "crouch");
    EXPECT_FLOAT_EQ(hero->_capsule->get_height(), 1.2f);
    EXPECT_FLOAT_EQ(hero->get_shape_offset(hero->_shape).origin.y, 0.6f);
    let_go("crouch");
    tick(2);
    EXPECT_EQ(hero->state_name(), "idle");
    EXPECT_FLOAT_EQ(hero->_capsule->get_height(), 1.8f);
    EXPECT_NEAR(pos().y, ground_y, 0.01f);  // the feet stay put
}

TEST_F(Hero, StateNamesAndGroundStates) {
    struct Case {
        S state;
        // Matters only together with the AIR state; the other rows show that it does not change
        // their names. Kinds without a name of their own, such as "rocket" or an empty one, read
        // as "falling".
        const char* kind;
        const char* name;
        bool ground;
    } cases[] = {
        {S::IDLE, "fall", "idle", true},          {S::RUN, "fall", "run", true},
        {S::SKID, "fall", "skid", true},          {S::CROUCH, "fall", "crouch", true},
        {S::CROUCH_SLIDE, "fall", "crouch slide", true}, {S::DIG, "fall", "crate dig", true},
        {S::PUNCH, "fall", "punch", true},        {S::WALL, "fall", "wall cling", false},
        {S::HANG, "fall", "ledge hang", false},   {S::CLIMB, "fall", "ledge climb", false},
        {S::POLE, "fall", "pole", false},         {S::SLAM_SPIN, "fall", "bass drop spin", false},
        {S::SLAM_FALL, "fall", "bass drop", false}, {S::SLAM_LAND, "fall", "bass drop land", true},
        {S::BELLY, "fall", "belly slide", true},  {S::GETUP, "fall", "get up", true},
        {S::HURT, "hurt", "hurt", false},         {S::AIR, "fall", "falling", false},
        {S::AIR, "jump", "jump", false},          {S::AIR, "double", "double jump", false},
        {S::AIR, "triple", "triple jump", false}, {S::AIR, "long", "long jump", false},
        {S::AIR, "backflip", "backflip", false},  {S::AIR, "side", "side flip", false},
        {S::AIR, "rollout", "rollout", false},    {S::AIR, "wall", "wall kick", false},
        {S::AIR, "pole", "pole jump", false},     {S::AIR, "bounce", "bounce", false},
        {S::AIR, "dive", "dive", false},          {S::AIR, "kick", "jump kick", false},
        {S::AIR, "bonk", "bonk", false},          {S::AIR, "hurt", "knocked back", false},
        {S::AIR, "rocket", "falling", false},     {S::AIR, "", "falling", false},
    };
    // State and kind are written straight into the hero and no tick runs, so the two lookups are
    // checked without the controller changing the state in between.
    for (const auto& c : cases) {
        hero->state = c.state;
        hero->air_kind = c.kind;
        EXPECT_EQ(hero->state_name(), c.name) << c.name;
        EXPECT_EQ(hero->is_grounded_state(), c.ground) << c.name;
    }
    // The table holds every state once, in order.
    for (int i = 0; i < QZ5Player::STATE_COUNT; ++i) EXPECT_EQ((int)QZ5Player::STATES[i].state, i);
}

// ---------------------------------------------------------------- standing and running

TEST_F(Hero, StandingStillReportsTheFloorEveryTick) {
    // Three seconds of standing. The asserts stop at the first bad tick, since a single tick
    // without floor contact is the failure looked for and would otherwise be repeated up to 180
    // times.
    for (int i = 0; i < 180; ++i) {
        tick();
        ASSERT_TRUE(hero->is_on_floor()) << "tick " << i;
        ASSERT_EQ(hero->state_name(), "idle") << "tick " << i;
        ASSERT_EQ(hero->floor_body(), floor) << "tick " << i;
    }
    // No change recorded means that he did not flicker into falling and back, which the state at
    // the end alone would not show.
    EXPECT_TRUE(changes.empty());
    EXPECT_TRUE(impacts.empty());
    EXPECT_NEAR(pos().y, ground_y, 0.005f);
    EXPECT_EQ(hero->speed(), 0.0);
}

// Distances and speeds of the run from rest, forward held (computed geometry of the map design).
TEST_F(Hero, GroundRunFromRestMatchesTheComputedTable) {
    // Ticks and distances count from rest, not from the row before.
    struct Row {
        int ticks;
        double distance, speed;
    } rows[] = {{6, 0.04, 1.1}, {12, 0.23, 2.08}, {40, 2.18, 5.94}, {50, 3.28, 7.04},
                {88, 8.85, 10.23}, {90, 9.19, 10.36}, {110, 12.77, 10.80}};
    hold("move_forward");
    int done = 0;
    for (const auto& r : rows) {
        // Runs just the ticks still lacking: 6 for the first row, 6 more to reach 12, then 28 to
        // reach 40. The run is therefore one unbroken one.
        tick(r.ticks - done);
        done = r.ticks;
        // At yaw 0 forward is -z, and he starts at z = 0, so the distance covered is the negated
        // z.
        EXPECT_NEAR(-pos().z, r.distance, 0.1) << r.ticks << " ticks";
        EXPECT_NEAR(hero->fwd, r.speed, 0.06) << r.ticks << " ticks";
        EXPECT_NEAR(hero->speed(), hero->fwd, 0.01) << r.ticks << " ticks";
        EXPECT_EQ(hero->state_name(), "run");
        EXPECT_TRUE(hero->is_on_floor());
    }
    EXPECT_NEAR(pos().x, 0.0f, 1e-4f);
    EXPECT_NEAR(pos().y, ground_y, 0.005f);
    // Exactly one change, so the run is entered once and not left again on the way to full speed.
    EXPECT_EQ(changes, std::vector<std::string>{"run"});
}

TEST_F(Hero, MoveStickIsSeenFromTheCamera) {
    // Camera turned a quarter to the left: forward on the stick runs along -x.
    hero->view_yaw = PI / 2;
    hold("move_forward");
    tick(30);
    EXPECT_NEAR(hero->facing, PI / 2, 1e-6);
    EXPECT_LT(pos().x, -0.5f);
    EXPECT_NEAR(pos().z, 0.0f, 0.05f);  // only while turning at first
    EXPECT_NEAR(hero->_mag, 1.0, 1e-6);

    // Half a stick is a quarter of the strength after the response curve.
    let_go("move_forward");
    in.action_press("move_right", 0.6f);  // 0.6 past a 0.2 dead zone reads 0.5
    tick();
    // The dead zone of 0.2 comes from SetUp and what lies beyond it is stretched to the full
    // range: (0.6 - 0.2) / (1 - 0.2) = 0.5. The strength is the square of that, 0.25.
    EXPECT_NEAR(hero->_raw.x, 0.5, 1e-5);
    EXPECT_NEAR(hero->_mag, 0.25, 1e-5);
}

TEST_F(Hero, BrakingByStateOfTheStick) {
    hold("move_forward");
    tick(110);
    let_go("move_forward");
    // Hard braking from full speed down to the brake threshold, then the gentle stop.
    std::vector<double> steps;
    double last = hero->fwd;
    while (hero->fwd > 0.0) {
        tick();
        steps.push_back(last - hero->fwd);
        last = hero->fwd;
        // Ends the loop if braking never reaches zero, where it would otherwise spin forever.
        ASSERT_LT(steps.size(), 200u);
    }
    EXPECT_NEAR(steps.front(), t.brake_decel * DT, 1e-5);
    EXPECT_NEAR(steps[5], t.brake_decel * DT, 1e-5);
    // Third from the end, because the very last tick takes only what speed is left and may be
    // smaller than a full step.
    EXPECT_NEAR(steps[steps.size() - 3], t.stop_decel * DT, 1e-5);
    EXPECT_EQ(hero->state_name(), "idle");

    // Right after a landing with the stick released, the hero stops much harder.
    place({0, 0.05f, 25});
    hold("move_forward");
    tick(110);
    hold("jump");
    // The jump is taken with the stick still forward and the stick is released in flight, so he
    // touches down fast with nothing held. That is the situation the harder landing brake is for.
    tick();
    let_go("move_forward");
    until([&] { return !airborne(); });
    let_go("jump");
    ASSERT_GT(hero->fwd, 5.0);
    EXPECT_TRUE(hero->_land_brake);
    last = hero->fwd;
    tick();
    EXPECT_NEAR(last - hero->fwd, t.land_stop_decel * DT, 1e-5);
}

TEST_F(Hero, TractionScalesAccelerationTurningAndStopping) {
    struct Case {
        // The factors fall less than the traction itself: at 0.22 turning keeps 0.3916, that is
        // 337.5 * 0.3916 = 132.165 degrees per second. Multiplying a rate by the plain traction
        // would fail the second row.
        double traction, accel_factor, turn_factor, stop_factor;
    } cases[] = {{1.0, 1.0, 1.0, 1.0}, {0.22, 0.532, 0.3916, 0.3136}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.traction);
        place({0, 0.05f, 0});
        hero->traction = c.traction;
        hold("move_forward");
        tick();
        EXPECT_NEAR(hero->fwd, t.accel * c.accel_factor * DT, 1e-6);
        let_go("move_forward");

        // Turning while moving: 337.5 deg/s on grip, 132.165 deg/s on ice.
        hero->fwd = 5.0;
        hero->facing = 0.0;
        hold("move_right");
        tick();
        EXPECT_NEAR(hero->facing, -t.turn_rate_deg * c.turn_factor * DT * PI / 180.0, 1e-6);
        let_go("move_right");

        // Slow enough for the gentle stop to apply rather than hard braking, so the expected loss
        // uses stop_decel.
        hero->fwd = 3.0;
        tick();
        EXPECT_NEAR(3.0 - hero->fwd, t.stop_decel * c.stop_factor * DT, 1e-6);
        hero->traction = 1.0;
    }
}

TEST_F(Hero, SkidNeedsSpeedAndAReversedStick) {
    struct Case {
        // The pair brackets the limit: it lies above 5.3 and not above 5.4. A change to the skid
        // speed has to move both values.
        double fwd;
        const char* want;
    } cases[] = {{5.4, "skid"}, {5.3, "run"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.fwd);
        place({0, 0.05f, 0});
        hero->state = S::RUN;
        hero->fwd = c.fwd;
        hold("move_back");
        tick();
        EXPECT_EQ(hero->state_name(), c.want);
        if (std::string(c.want) == "run") {  // turned at the normal rate instead
            // The stick points exactly backward, so either way round is equally short; the
            // absolute value accepts both.
            EXPECT_NEAR(std::fabs(hero->facing), t.turn_rate_deg * DT * PI / 180.0, 1e-6);
        }
        let_go("move_back");
    }

    // From full speed the skid stops within about 0.27 s, then runs off the other way.
    place({0, 0.05f, 0});
    hold("move_forward");
    tick(110);
    let_go("move_forward");
    hold("move_back");
    tick();
    ASSERT_EQ(hero->state_name(), "skid");
    const double facing_before = hero->facing;
    int n = until([&] { return hero->state_name() != "skid"; }, 60);
    // 17 ticks are 0.283 s. The count starts after the tick that entered the skid.
    EXPECT_LE(n, 17);
    EXPECT_EQ(hero->state_name(), "run");
    EXPECT_NEAR(hero->fwd, t.skid_exit_speed, 1e-9);
    // A half turn may be stored as plus or minus PI, which are the same direction.
    EXPECT_NEAR(std::fabs(hero->facing), PI, 1e-6);
    EXPECT_NE(hero->facing, facing_before);
}

TEST_F(Hero, CrouchPressGivesSlideOrCrouchWithoutMoving) {
    struct Case {
        double fwd;
        const char* want;
    } cases[] = {{4.33, "crouch slide"}, {4.3, "crouch"}, {0.0, "crouch"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.fwd);
        place({0, 0.05f, 0});
        hero->fwd = c.fwd;
        hero->state = c.fwd > 0 ? S::RUN : S::IDLE;
        const Vec3 before = pos();
        hold("crouch");
        tick();
        EXPECT_EQ(hero->state_name(), c.want);
        // An exact comparison: the tick of the press changes the state and the shape but adds no
        // movement, not even at 4.33 m/s, where an ordinary tick would carry him about 7 cm.
        EXPECT_EQ(pos(), before);
        let_go("crouch");
    }
    // A crouch slide keeps its line and ends in a crouch while Crouch is held.
    place({0, 0.05f, 0});
    hero->state = S::RUN;
    hero->fwd = 8.0;
    hold("crouch");
    tick();
    until([&] { return hero->state != S::CROUCH_SLIDE; });
    EXPECT_EQ(hero->state_name(), "crouch");
    EXPECT_NEAR(pos().x, 0.0f, 1e-4f);
}

TEST_F(Hero, DigHoldsWhileDigIsHeld) {
    hold("dig");
    tick();
    EXPECT_EQ(hero->state_name(), "crate dig");
    EXPECT_TRUE(hero->digging);
    hold("move_forward");
    tick(120);
    // Two seconds of full forward would bring a run close to 10.8, so this shows that digging has
    // its own cap and still lets him creep along.
    EXPECT_NEAR(hero->fwd, t.dig_speed, 1e-5);
    let_go("dig");
    // Forward is still held here, yet the tick that ends the dig goes to idle and not directly to
    // a run.
    tick();
    EXPECT_EQ(hero->state_name(), "idle");
    EXPECT_FALSE(hero->digging);
}

TEST_F(Hero, SlopesPushDownhillAndSteepOnesGiveNoFloorBody) {
    // A 20 degree ramp away from the floor; its top falls toward +z.
    const float a = (float)(20.0 * PI / 180.0);
    box({0, 0, 80}, {10, 1, 10}, "Ramp", {a, 0, 0});
    // Middle of the tilted top face: half the box's thickness along its turned up axis, (0, cos a,
    // sin a). For 20 degrees that is about (0, 0.47, 80.17).
    const Vec3 top = Vec3(0, 0, 80) + Vec3(0, 0.5f * std::cos(a), 0.5f * std::sin(a));
    struct Case {
        double yaw;
        // Yaw PI faces +z, downhill. Facing uphill, the slope could only take speed away, and the
        // result stays at exactly zero instead of turning negative.
        bool speeds_up;
    } cases[] = {{PI, true}, {0.0, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.yaw);
        hero->teleport(top + Vec3(0, 0.1f, 0), c.yaw);
        tick(12);
        ASSERT_TRUE(hero->is_on_floor());
        // The gentle stop outweighs the slope, so the hero creeps by one tick's gain at a time.
        if (c.speeds_up)
            EXPECT_NEAR(hero->fwd, t.slope_factor * std::sin(a) * DT, 1e-4);
        else
            EXPECT_EQ(hero->fwd, 0.0);
        EXPECT_NE(hero->floor_body(), nullptr);
    }

    // 50 degrees is floor for the body but too steep to name a floor body.
    const float steep = (float)(50.0 * PI / 180.0);
    box({40, 0, 80}, {10, 1, 10}, "Steep", {steep, 0, 0});
    const Vec3 steep_top = Vec3(40, 0, 80) + Vec3(0, 0.5f * std::cos(steep), 0.5f * std::sin(steep));
    hero->teleport(steep_top + Vec3(0, 0.1f, 0), 0.0);
    tick(12);
    ASSERT_TRUE(hero->is_on_floor());
    // A null floor body therefore does not mean that he is in the air; is_on_floor() is still true
    // here. Code that uses the body has to allow for null while he stands.
    EXPECT_EQ(hero->floor_body(), nullptr);
    EXPECT_EQ(hero->_floor_collider(), nullptr);
}

TEST_F(Hero, TopSpeedFollowsOutfitAndQuicksand) {
    struct Case {
        // The two factors multiply the run speed of 10.8 together: 10.8 * 1.2 * 0.2 = 2.592.
        double speed_mult, slow, top;
    } cases[] = {{1.0, 1.0, 10.8}, {1.2, 1.0, 12.96}, {1.0, 0.5, 5.4}, {1.2, 0.2, 2.592}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.top);
        // Starting at the near end leaves room for four seconds of running. At 10.8 he covers
        // 12.77 m in 110 ticks and 130 * 0.18 = 23.4 m after that, about 36 m, while the edge is
        // only 30 m from the middle.
        place({0, 0.05f, 25});
        hero->speed_mult = c.speed_mult;
        hero->slow = c.slow;
        hold("move_forward");
        tick(240);
        EXPECT_NEAR(hero->fwd, c.top, 1e-4);
        let_go("move_forward");
    }
}

TEST_F(Hero, WindPushesHalfOnTheGroundAndFullyInTheAir) {
    hero->wind = {2, 0, 0};
    tick();
    EXPECT_EQ(hero->state_name(), "idle");
    // Half of the wind's 2 m/s. It shows in the velocity while he stays idle, so moving does not
    // imply a running state.
    EXPECT_NEAR(hero->velocity.x, 1.0f, 1e-4f);
    hero->teleport({0, 10, 0});
    tick(3);
    ASSERT_TRUE(airborne());
    EXPECT_NEAR(hero->velocity.x, 2.0f, 1e-4f);
    EXPECT_EQ(hero->fwd, 0.0);  // the wind is not the hero's own speed
}

// ---------------------------------------------------------------- jumps

// Every jump of the table with Jump held to the top: its name, its peak (launch speed squared
// over twice its gravity) and where it lands along the facing it started with.
TEST_F(Hero, JumpTableHeightsAndDistances) {
    // Marks a distance as not checked. It has to be found with isnan, because NaN never equals
    // itself.
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        const char* name;
        int run_ticks;         // forward held before the jump
        const char* setup;     // "" / "crouch" (crouched first) / "crouch jump" (same tick) / "skid"
        const char* kind;
        bool forward_in_flight;
        double apex, distance;  // distance NaN: not checked
    } cases[] = {
        {"jump from rest", 0, "", "jump", false, 2.4818, 0.0},
        {"jump at full speed", 110, "", "jump", true, 3.5170, 9.3},
        {"long jump", 110, "crouch jump", "long jump", true, 2.5358, 14.0},
        {"backflip", 0, "crouch", "backflip", false, 5.4092, -3.7},
        {"side flip", 110, "skid", "side flip", false, 5.4092, nan},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        place({0, 0.05f, 25}, 0.0);
        if (c.run_ticks) {
            hold("move_forward");
            tick(c.run_ticks);
        }
        std::string setup = c.setup;
        // The long jump needs Crouch and Jump to arrive in the same tick while running, so only
        // the plain "crouch" setup gets a tick of its own, which puts him in the crouch a backflip
        // starts from.
        if (setup == "crouch" || setup == "crouch jump") hold("crouch");
        if (setup == "crouch") tick();
        if (setup == "skid") {
            let_go("move_forward");
            hold("move_back");
            tick();
            ASSERT_EQ(hero->state_name(), "skid");
        }
        const Vec3 take_off = pos();
        hold("jump");
        tick();
        ASSERT_EQ(hero->state_name(), c.kind);
        EXPECT_EQ(pos(), take_off);  // the tick of the jump does not move the body
        // Released before the flight so that they cannot act on it; a stick still held back after
        // the skid would brake the side flip.
        let_go("crouch");
        let_go("move_back");
        if (c.forward_in_flight)
            hold("move_forward");
        else
            let_go("move_forward");
        // Highest sample, one per tick. For the jump from rest, a launch speed of 14.17824 and a
        // gravity of 40.5 give 14.17824² / (2 * 40.5) = 2.4818.
        float top = 0.0f;
        until([&] {
            top = std::max(top, height());
            return !airborne();
        });
        let_go("jump");
        let_go("move_forward");
        EXPECT_NEAR(top, c.apex, 0.02);
        if (!std::isnan(c.distance)) {
            // Positive is ahead along -z, so the backflip's -3.7 means that he lands 3.7 m behind
            // the place he left.
            EXPECT_NEAR(-(pos().z - take_off.z), c.distance, 0.2);
        }
        EXPECT_EQ(impacts.size(), 1u);
        if (std::string(c.kind) == "backflip") {
            EXPECT_EQ(hero->fwd, 0.0);  // lands without forward speed
        }
    }
}

TEST_F(Hero, ReleasedJumpIsCutTwice) {
    hold("jump");
    tick();
    let_go("jump");
    ASSERT_EQ(hero->state_name(), "jump");
    tick();
    // Exactly half, with no gravity taken off in the same tick; otherwise the value would be lower
    // by one tick's fall.
    EXPECT_NEAR(hero->vy, 14.17824 * 0.5, 1e-6);
    tick();
    EXPECT_NEAR(hero->vy, 14.17824 * 0.25, 1e-6);  // now below the cut threshold
    float top = 0.0f;
    until([&] {
        top = std::max(top, height());
        return !airborne();
    });
    // The two cut ticks rise 7.08912 / 60 = 0.118 and 3.54456 / 60 = 0.059. The rest follows from
    // the speed left, 3.54456² / 81 = 0.155, which makes 0.332 in all against 2.48 for a held
    // jump.
    EXPECT_NEAR(top, 0.332, 0.02);
}

TEST_F(Hero, ChainOfThreeJumpsWithNamesHeightsAndLandings) {
    // The run-up takes 12.77 m and the three jumps 33.9 m, so from z = 28 he ends near -18.7.
    // Started in the middle he would run past the edge at -30.
    place({0, 0.05f, 28}, 0.0);
    hold("move_forward");
    tick(110);
    const Vec3 start = pos();
    struct Leg {
        const char* kind;
        double apex, distance;
    } legs[] = {{"jump", 3.52, 9.3}, {"double jump", 5.07, 11.4}, {"triple jump", 6.70, 13.2}};
    hold("jump");
    tick();
    for (const auto& leg : legs) {
        SCOPED_TRACE(leg.kind);
        ASSERT_EQ(hero->state_name(), leg.kind);
        const Vec3 from = pos();
        float top = 0.0f;
        bool released = false, pressed_again = false;
        // Landings are counted instead of waiting for the end of AIR. A buffered press launches
        // the next jump within the landing tick itself, passing through "run" on the way, so after
        // that tick he is airborne again.
        size_t lands = impacts.size();
        // Held to the top, let go, and pressed again just before touching down.
        until([&] {
            top = std::max(top, height());
            // Letting go while still rising fast would cut the jump, so the button is released
            // only once he falls.
            if (hero->vy < 0 && !released) {
                let_go("jump");
                released = true;
            }
            // The chain needs a fresh press, and it has to fall within the jump buffer. The triple
            // gets none, so that he stays on the ground after it.
            if (hero->vy < 0 && height() < 1.0f && !pressed_again && std::string(leg.kind) != "triple jump") {
                hold("jump");
                pressed_again = true;
            }
            return impacts.size() > lands;
        });
        EXPECT_NEAR(top, leg.apex, 0.1);
        EXPECT_NEAR(from.z - pos().z, leg.distance, 0.25);
    }
    EXPECT_FALSE(airborne());
    EXPECT_NEAR(start.z - pos().z, 9.3 + 11.4 + 13.2, 0.5);
    EXPECT_EQ(changes, (std::vector<std::string>{"run", "jump", "run", "double jump", "run", "triple jump", "run"}));
    ASSERT_EQ(impacts.size(), 3u);
    for (double i : impacts) EXPECT_GT(i, 10.0);
    // A triple ends the chain: the next jump is an ordinary one.
    let_go("jump");
    tick();
    hold("jump");
    tick();
    EXPECT_EQ(hero->state_name(), "jump");
}

TEST_F(Hero, DoubleJumpNeedsTheChainWindowAndSpeed) {
    struct Case {
        const char* name;
        int wait_ticks;  // on the ground after landing, before the press
        double speed;    // forward speed at the press
        const char* want;
    } cases[] = {
        {"within the window", 1, 3.0, "double jump"},
        {"window run out", 16, 3.0, "jump"},
        {"too slow", 1, 1.0, "jump"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        place({0, 0.05f, 0});
        hold("jump");
        tick();
        until([&] { return !airborne(); });
        let_go("jump");
        ASSERT_EQ(hero->_chain, 1);
        // The tick of the press is the last of the wait, so a wait of 1 runs no tick here and
        // presses on the first one after landing.
        tick(c.wait_ticks - 1);
        // Set just before the press, as the standing jump brings no speed and braking during the
        // wait would eat up any given earlier. The cases place the needed speed between 1 and 3.
        hero->fwd = c.speed;
        hold("jump");
        tick();
        EXPECT_EQ(hero->state_name(), c.want);
        let_go("jump");
        until([&] { return !airborne(); });
    }
}

TEST_F(Hero, JumpBufferCountsOnTheLandingTick) {
    // First a plain jump, to learn on which tick it touches down.
    hold("jump");
    tick();
    // Counted from the tick after the jump, the same way the loop below counts, so i == landing is
    // the tick of touchdown.
    const int landing = until([&] { return !airborne(); });
    let_go("jump");
    struct Case {
        int ticks_early;
        bool jumps;
    } cases[] = {{9, true}, {12, false}, {15, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.ticks_early);
        place({0, 0.05f, 0});
        hold("jump");
        tick();
        for (int i = 1; i <= landing; ++i) {
            // The release must not shorten the jump, or he would touch down before the tick
            // learned above. It also has to come before the early press, which would otherwise be
            // no new press.
            if (i == 20) let_go("jump");  // past the top
            if (i == landing - c.ticks_early) hold("jump");
            tick();
        }
        ASSERT_EQ(impacts.size(), 1u);
        // With the press 12 or 15 ticks early the button is still down at the landing, yet he
        // stays on the ground: holding Jump is not enough, the press itself must be recent. The
        // limit lies between 9 and 12 ticks.
        EXPECT_EQ(airborne(), c.jumps);
        if (c.jumps) {
            EXPECT_EQ(hero->state_name(), "jump");
        }
        let_go("jump");
        until([&] { return !airborne(); });
    }
}

TEST_F(Hero, WalkingOffAnEdgeGivesCoyoteTime) {
    // A 5 m block to run off; the floor far below.
    box({0, 2.5f, -50}, {4, 5, 4}, "Block");
    struct Case {
        int ticks_after;
        const char* want;
    } cases[] = {{6, "jump"}, {8, "jump"}, {9, "falling"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.ticks_after);
        // Only 1.5 m from the block's edge at z = -52, so he leaves it still gaining speed.
        place({0, 5.05f, -50.5f}, 0.0);
        hold("move_forward");
        until([&] { return airborne(); });
        EXPECT_EQ(hero->state_name(), "falling");
        EXPECT_NEAR(hero->_coyote, t.coyote, 1e-9);
        EXPECT_GT(hero->fwd, 1.0);  // speed and facing carry into the fall
        EXPECT_EQ(hero->facing, 0.0);
        // One tick less, because the press takes effect in the tick that follows. Pressing in the
        // 8th tick after leaving the edge still jumps, in the 9th it is too late.
        tick(c.ticks_after - 1);
        hold("jump");
        tick();
        EXPECT_EQ(hero->state_name(), c.want);
        let_go("jump");
        let_go("move_forward");
        until([&] { return !airborne(); });
    }
}

// ---------------------------------------------------------------- air

TEST_F(Hero, AirControlNeverTurnsAndSlidesSideways) {
    hold("jump");
    tick();
    hold("move_right");
    tick();
    EXPECT_EQ(hero->facing, 0.0);
    // Side speed at once, plus the drift building up.
    EXPECT_NEAR(hero->velocity.x, t.air_side_speed + t.air_steer_accel * DT, 1e-4);
    // Half a second is enough for the drift to reach its cap. He slides sideways without turning,
    // as the facing still shows.
    tick(30);
    EXPECT_EQ(hero->facing, 0.0);
    EXPECT_NEAR(hero->_steer.x, t.air_steer_speed, 1e-5);
    let_go("move_right");

    // Pulling back slows a forward flight and can carry the hero backward, capped.
    place({0, 0.05f, 0});
    hero->fwd = 10.0;
    hero->launch(30.0, "jump");
    hold("move_back");
    tick();
    // With a forward speed all three act in the same direction. The drag works toward zero, so for
    // the backward flight of a knock back it is added instead.
    EXPECT_NEAR(hero->fwd, 10.0 - (t.air_accel + t.air_brake + t.air_drag) * DT, 1e-6);
    tick(60);
    ASSERT_TRUE(airborne());
    EXPECT_NEAR(hero->fwd, -t.air_max_back, 1e-9);
    let_go("move_back");
}

TEST_F(Hero, FloatUpdraftAndCeiling) {
    // Floating: only with the power, only while Jump is held.
    for (bool power : {false, true}) {
        SCOPED_TRACE(power);
        place({0, 0.05f, 0});
        hero->can_float = power;
        hero->teleport({0, 20, 0});
        hold("jump");
        tick(60);
        if (power)
            EXPECT_NEAR(hero->vy, -t.float_fall, 1e-9);
        else
            EXPECT_LT(hero->vy, -10.0);
        let_go("jump");
        tick();
        // Gravity is back in the first tick without the button, so he is at once faster than the
        // floating speed.
        EXPECT_LT(hero->vy, -t.float_fall);
        until([&] { return !airborne(); });
    }
    hero->can_float = false;

    // An updraft stronger than gravity lifts to at most 9 m/s.
    hero->lift = 60.0;
    // The small launch just gets him into the air; the climb to 9 has to come from the updraft.
    hero->launch(0.5, "bounce");
    // Keeps the highest speed of the whole second, so a brief overshoot past the cap would show as
    // well.
    double fastest = 0.0;
    for (int i = 0; i < 60; ++i) {
        tick();
        fastest = std::max(fastest, hero->vy);
    }
    EXPECT_NEAR(fastest, 9.0, 1e-9);
    // With the updraft left on he would not come down, and the wait below would run into its
    // limit.
    hero->lift = 0.0;
    until([&] { return !airborne(); });

    // A ceiling stops the rise at once.
    box({0, 3.5f, 0}, {4, 1, 4}, "Ceiling");
    place({0, 0.05f, 0});
    hold("jump");
    tick();
    until([&] { return hero->is_on_ceiling(); }, 60);
    EXPECT_EQ(hero->vy, 0.0);
    // The box's underside is at y = 3, and standing he is 1.8 m tall, so the feet can rise 1.2 m,
    // far less than the 2.48 m of a free jump.
    EXPECT_LT(height(), 3.0f - 1.8f + 0.01f);
    let_go("jump");
}

TEST_F(Hero, BouncePadsLaunchWithoutALanding) {
    struct Case {
        // Scales the launch: 25.92 * 0.72 = 18.6624. A pad without the metadata launches as if the
        // factor were 1.
        double factor;  // NaN: no metadata
        double up;
    } cases[] = {{std::numeric_limits<double>::quiet_NaN(), 25.92}, {0.72, 18.6624}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.up);
        auto* pad = box({20, 0.15f, 0}, {4, 0.3f, 4}, "Pad");
        pad->add_to_group("bounce");
        if (!std::isnan(c.factor)) pad->set_meta("bounce", c.factor);
        hero->teleport({20, 2, 0});
        until([&] { return hero->air_kind == "bounce"; }, 120);
        EXPECT_EQ(hero->state_name(), "bounce");
        EXPECT_NEAR(hero->vy, c.up, 1e-6);
        EXPECT_TRUE(impacts.empty());
        // Again and again it stays a bounce.
        until([&] { return hero->vy < 0; });
        // The speed turning from negative to positive marks the second launch, since the pad
        // reports no landing to wait for.
        until([&] { return hero->vy > 0; });
        EXPECT_EQ(hero->state_name(), "bounce");
        EXPECT_TRUE(impacts.empty());
        // Freed while he is rising, so that the next fall ends on the floor and gives an ordinary
        // landing. That landing is recorded, hence the clearing before the next case.
        eng::Node::free_now(pad);
        until([&] { return !airborne(); });
        impacts.clear();
    }
}

TEST_F(Hero, KnockBackLaunchFliesWithoutControlIntoTheHurtState) {
    hero->fwd = -2.0;
    hero->launch(8.0, "hurt");
    EXPECT_EQ(hero->state_name(), "knocked back");
    hold("move_forward");
    tick();
    // No stick in the air: only the drag acts.
    EXPECT_NEAR(hero->fwd, -2.0 + t.air_drag * DT, 1e-9);
    until([&] { return !airborne(); });
    let_go("move_forward");
    EXPECT_EQ(hero->state_name(), "hurt");
    // A landing out of a knock back starts the hurt state halfway through its time, so the flight
    // counts as part of the stun.
    EXPECT_NEAR(hero->state_time, t.hurt_time * 0.5, 1e-9);
    EXPECT_EQ(impacts.size(), 1u);
    const int ticks = until([&] { return hero->state != S::HURT; }, 60);
    EXPECT_NEAR(ticks, 24, 1);  // the half that was left
    EXPECT_EQ(hero->state_name(), "idle");
    // Still the full value, so the protection starts when the hurt state ends, not at the hit or
    // at the landing.
    EXPECT_NEAR(hero->_invuln, t.invulnerable, 1e-9);
}

// ---------------------------------------------------------------- falling out, teleport, lock, prefix

TEST_F(Hero, FallingBelowKillHeightReturnsToSpawn) {
    hero->kill_y = -20;
    hero->spawn = {1, 0.05f, 2};
    // The floor reaches only 30 m from the middle, so from here he drops straight past it to the
    // kill height.
    hero->teleport({100, 5, 100}, 1.0);  // nothing below
    teleports = 0;
    until([&] { return fell > 0; }, 300);
    EXPECT_EQ(fell, 1);
    EXPECT_EQ(teleports, 1);
    // Compared exactly: he is put on the spawn point as given, 5 cm above the floor, and has not
    // dropped yet in this tick.
    EXPECT_EQ(pos(), Vec3(1, 0.05f, 2));
    EXPECT_EQ(hero->state_name(), "idle");
    EXPECT_EQ(hero->fwd, 0.0);
    EXPECT_EQ(hero->vy, 0.0);
    // The spawn holds a position only, so the yaw from before the fall is kept.
    EXPECT_EQ(hero->facing, 1.0);
    tick(30);
    EXPECT_EQ(fell, 1);
}

TEST_F(Hero, TeleportIntoTheAirFallsWithCoyoteTime) {
    hero->fwd = 3.0;
    hero->teleport({5, 3, 5}, 0.5);
    EXPECT_EQ(hero->state_name(), "idle");
    EXPECT_EQ(hero->fwd, 0.0);
    EXPECT_EQ(hero->facing, 0.5);
    EXPECT_EQ(hero->speed(), 0.0);
    tick();
    EXPECT_EQ(hero->state_name(), "falling");
    // Being put down in the air counts like walking off an edge: idle for now, then falling in the
    // next tick with the full grace time to jump.
    EXPECT_NEAR(hero->_coyote, t.coyote, 1e-9);
    EXPECT_EQ(hero->floor_body(), nullptr);
    until([&] { return !airborne(); });
    EXPECT_EQ(impacts.size(), 1u);
    EXPECT_EQ(hero->floor_body(), floor);
}

TEST_F(Hero, InputLockBrakesAndIgnoresButtons) {
    hold("move_forward");
    tick(60);
    hero->input_locked = true;
    hold("jump");
    tick();
    let_go("jump");
    // Forward is still held, so the lock makes the stick read as zero rather than waiting for its
    // release, and he brakes as if he had let go.
    EXPECT_EQ(hero->_mag, 0.0);
    EXPECT_NE(hero->state_name(), "jump");
    until([&] { return hero->fwd == 0.0; }, 120);
    tick(5);
    EXPECT_EQ(hero->state_name(), "idle");
    hold("crouch");
    hold("dig");
    tick();
    EXPECT_EQ(hero->state_name(), "idle");
    let_go("crouch");
    let_go("dig");

    hero->input_locked = false;
    hold("jump");
    tick();
    EXPECT_EQ(hero->state_name(), "jump");
}

TEST_F(Hero, SecondPlayerReadsOnlyPrefixedActions) {
    // Put in front of each action name he reads. The names without it stay registered for the
    // first player, so holding them must leave him standing.
    hero->act = "p2_";
    hold("move_forward");
    hold("jump");
    tick(20);
    EXPECT_EQ(hero->fwd, 0.0);
    EXPECT_EQ(hero->state_name(), "idle");
    let_go("move_forward");
    let_go("jump");
    hold("p2_move_forward");
    tick(20);
    EXPECT_GT(hero->fwd, 1.0);
    hold("p2_jump");
    tick();
    EXPECT_EQ(hero->state_name(), "jump");
}
