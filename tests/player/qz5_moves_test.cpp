// The hero's wall, ledge and pole moves and his attacks, stepped at 60 Hz on fixtures like the
// lab's movement course: wall cling, wall kick and bonk, ledge vault / hang / climb, pole climb
// and leaps, the punch combo, jump kick, dive and belly slide, Bass Drop, stomps and hurt.
#include "player/qz5_player.h"

#include "engine/input/input.h"
#include "engine/physics/static_body3d.h"
#include "engine/scene/scene_tree.h"

#include "tests/support/hero_on_floor.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

using eng::Vec3;
using S = QZ5Player::S;

namespace {

constexpr double DT = 1.0 / 60.0;
constexpr double PI = 3.14159265358979323846;
const char* const ACTIONS[] = {"move_left", "move_right", "move_forward", "move_back",
                               "jump",      "crouch",     "attack",       "dig"};
// Yaws whose forward is the named axis.
constexpr double TO_PX = -PI / 2, TO_NX = PI / 2, TO_NZ = 0.0, TO_PZ = PI;

struct Strike {
    Vec3 centre;
    double radius;
    std::string kind;
    int tick;
    Vec3 feet, forward;  // the hero's, when it went out
};

struct Moves : ::testing::Test {
    eng::Input& in = eng::Input::singleton();
    eng::SceneTree tree;
    eng::Node3D* world = nullptr;
    QZ5Player* hero = nullptr;
    QZ5Tuning t;
    int ticks = 0;

    std::vector<std::string> changes;
    std::vector<double> impacts;
    std::vector<Strike> strikes;
    struct Drop {
        Vec3 pos;
        double radius;
        size_t landings_before;
    };
    std::vector<Drop> drops;

    void SetUp() override {
        for (const char* a : ACTIONS) in.map().add_action(a, 0.2f);
        release_all();
        // The lab's lot: 120 m square, top at y = 0.
        world = support::world_with_floor(tree, 120.0f);
        hero = new QZ5Player();
        world->add_child(hero);
        hero->state_changed.connect([this](const StateName& n) { changes.push_back(n); });
        hero->landed.connect([this](double i) { impacts.push_back(i); });
        hero->strike.connect([this](Vec3 c, double r, std::string k) {
            strikes.push_back({c, r, k, ticks, hero->get_global_position(), hero->facing_vec()});
        });
        hero->bass_drop.connect([this](Vec3 p, double r) { drops.push_back({p, r, impacts.size()}); });
        place({0, 0.05f, 0});
    }
    void TearDown() override { release_all(); }
    void release_all() {
        for (const char* a : ACTIONS) in.action_release(a);
    }

    eng::StaticBody3D* box(const Vec3& centre, const Vec3& size, const char* name = "Box") {
        auto* b = new eng::StaticBody3D(name);
        b->add_shape(std::make_shared<eng::BoxShape3D>(size));
        b->set_position(centre);
        world->add_child(b);
        return b;
    }
    // A block by its rect [x, z, w, d], base height and height, as the map gives it.
    eng::StaticBody3D* block(float x, float z, float w, float d, float y, float h, const char* name = "Block") {
        return box({x + w / 2, y + h / 2, z + d / 2}, {w, h, d}, name);
    }
    // A pole as the builder makes one: origin at its foot, cylinder standing on it.
    eng::StaticBody3D* pole(const Vec3& foot, float r, float h, double base = 0.0, const char* name = "Pole") {
        auto* b = new eng::StaticBody3D(name);
        eng::Transform3D at;
        at.origin = Vec3(0, h / 2, 0);
        b->add_shape(std::make_shared<eng::CylinderShape3D>(r, h), at);
        b->set_position(foot);
        b->add_to_group("pole");
        b->set_meta("base", base);
        b->set_meta("top", (double)h);
        world->add_child(b);
        return b;
    }

    void tick(int n = 1) {
        for (int i = 0; i < n; ++i) {
            ++ticks;
            in.begin_physics_tick();
            tree.physics_tick(DT);
            in.end_physics_tick();
        }
    }
    int until(const std::function<bool()>& done, int limit = 600) {
        for (int i = 1; i <= limit; ++i) {
            tick();
            if (done()) return i;
        }
        ADD_FAILURE() << "condition not met in " << limit << " ticks";
        return limit;
    }
    // Puts the hero down facing `yaw`, with the camera behind him, and lets him settle.
    void place(const Vec3& p, double yaw = 0.0) {
        hero->teleport(p, yaw);
        hero->view_yaw = yaw;
        tick(10);
        clear();
    }
    void clear() {
        changes.clear();
        impacts.clear();
        strikes.clear();
        drops.clear();
    }
    void hold(const std::string& a) { in.action_press(a); }
    void let_go(const std::string& a) { in.action_release(a); }
    void press(const std::string& a) {  // one fresh press, held for this tick
        let_go(a);
        tick();
        hold(a);
    }
    Vec3 pos() const { return hero->get_global_position(); }
    std::string name() const { return hero->state_name(); }
    // Puts the hero in mid-air at `p`, moving along `yaw` at `fwd`, as air kind `kind`.
    void fly(const Vec3& p, double yaw, double fwd, double up, const char* kind) {
        hero->teleport(p, yaw);
        hero->view_yaw = yaw;
        hero->launch(up, kind);
        hero->fwd = fwd;
        clear();
    }
};

}  // namespace

// ---------------------------------------------------------------- walls

// The lab's "Cling wall": a 10 m wall whose face is 3.4 m ahead of the start, run 40 ticks, jump.
TEST_F(Moves, JumpIntoAWallClingsEveryTickThenLetsGo) {
    block(18.4f, -4, 0.3f, 8, 0, 10, "Cling wall");
    place({15, 0.1f, 0}, TO_PX);
    hold("move_forward");
    tick(40);
    hold("jump");
    const int n = until([&] { return hero->state != S::AIR && hero->state != S::RUN; }, 30);
    EXPECT_LE(n, 12);
    ASSERT_EQ(name(), "wall cling");
    EXPECT_NEAR(hero->_wall_n.x, -1.0f, 1e-4f);
    EXPECT_NEAR(hero->facing_vec().x, 1.0f, 1e-4f);  // facing the wall
    EXPECT_GT(pos().y, 1.0f);

    // Held every tick: contact reported, sliding at most 1.152 m/s, until 1.6 s have passed.
    int held = 0;
    double slowest = 0.0;
    while (hero->state == S::WALL) {
        ASSERT_TRUE(hero->is_on_wall()) << "tick " << held;
        ASSERT_GE(hero->vy, -t.wall_slide_speed - 1e-9);
        slowest = std::min(slowest, hero->vy);
        tick();
        ASSERT_LT(++held, 200);
    }
    EXPECT_NEAR(slowest, -t.wall_slide_speed, 1e-9);
    EXPECT_NEAR(held, t.wall_window * 60, 1.5);
    EXPECT_EQ(name(), "falling");
    EXPECT_NEAR(hero->fwd, t.wall_release_speed, 1e-9);
    EXPECT_NEAR(hero->facing_vec().x, -1.0f, 1e-4f);  // away from the wall
    EXPECT_EQ(changes, (std::vector<std::string>{"run", "jump", "wall cling", "falling"}));
}

TEST_F(Moves, WallKickNowOrBuffered) {
    struct Case {
        const char* name;
        int press_before;  // ticks before the cling that Jump is pressed again; -1: while clinging
    } cases[] = {{"press while clinging", -1}, {"press 5 ticks before touching", 5}};
    // First learn on which tick of the jump the hero touches the wall.
    block(18.4f, -4, 0.3f, 8, 0, 10, "Cling wall");
    place({15, 0.1f, 0}, TO_PX);
    hold("move_forward");
    tick(40);
    hold("jump");
    const int touch = until([&] { return hero->state == S::WALL; }, 30);
    release_all();

    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        place({15, 0.1f, 0}, TO_PX);
        hold("move_forward");
        tick(40);
        hold("jump");
        tick();
        ASSERT_EQ(name(), "jump");
        if (c.press_before > 0) {
            tick(touch - 1 - c.press_before - 1);
            press("jump");
            until([&] { return hero->state != S::AIR; }, 30);
            ASSERT_EQ(name(), "wall cling");
        } else {
            until([&] { return hero->state == S::WALL; }, 30);
            tick(20);
            ASSERT_EQ(name(), "wall cling");
            press("jump");
        }
        const Vec3 at_kick = pos();
        tick();
        ASSERT_EQ(name(), "wall kick");
        EXPECT_EQ(pos(), at_kick);  // the kick's tick does not move
        EXPECT_NEAR(hero->vy, t.wall_kick_up - t.launch_comp, 1e-9);
        EXPECT_NEAR(hero->vy, 20.93184, 1e-9);
        EXPECT_NEAR(hero->fwd, 8.064, 1e-9);
        EXPECT_NEAR(hero->facing_vec().x, -1.0f, 1e-4f);
        EXPECT_TRUE(hero->_cut_ok);
        EXPECT_FALSE(hero->_kicked_in_air);
        let_go("move_forward");
        until([&] { return hero->is_grounded_state(); }, 240);
        EXPECT_LT(pos().x, 14.0f);  // flown well back from the wall
        release_all();
    }
}

// Each case meets the wall face at x 18.4 in mid-air; the angle is off the wall's normal.
TEST_F(Moves, WallContactClingsBonksOrPassesByKindSpeedAndAngle) {
    block(18.4f, -20, 0.3f, 40, 0, 10, "Wall");
    struct Case {
        const char* kind;
        double fwd, angle_deg;
        const char* want;
    } cases[] = {
        {"jump", 6.0, 0, "wall cling"},      {"jump", 6.0, 60, "wall cling"},
        {"jump", 10.0, 70, "jump"},          {"jump", 2.0, 0, "jump"},  // too slow to hold on
        {"long", 13.0, 5, "bonk"},           {"long", 13.0, 40, "wall cling"},  // glancing: clings
        {"dive", 13.0, 0, "dive"},           {"hurt", 6.0, 0, "knocked back"},
        {"fall", 4.0, 0, "wall cling"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.kind) + " " + std::to_string(c.fwd) + " at " + std::to_string(c.angle_deg));
        const double yaw = TO_PX + c.angle_deg * PI / 180.0;
        fly({17.85f, 3, 0}, yaw, c.fwd, 2.0, c.kind);
        const double vy_before = hero->vy;
        until([&] { return hero->is_on_wall() || hero->state != S::AIR; }, 30);
        EXPECT_EQ(name(), c.want);
        if (std::string(c.want) == "bonk") {
            EXPECT_NEAR(hero->fwd, -t.bonk_back, 1e-9);
            EXPECT_LE(hero->vy, t.bonk_up);
            EXPECT_LE(hero->vy, vy_before);
            // Flies on without control and lands with no forward speed.
            hold("move_forward");
            until([&] { return hero->is_grounded_state(); }, 120);
            let_go("move_forward");
            EXPECT_EQ(hero->fwd, 0.0);
        }
        if (std::string(c.want) == "wall cling") {
            EXPECT_NEAR(hero->facing_vec().x, 1.0f, 1e-4f);
        }
        hero->teleport({0, 0.05f, 0});
        tick(2);
    }
}

// ---------------------------------------------------------------- ledges

// The ledge probe against a platform whose face is at x 0 (n = -x), the hero in mid-air beside
// it with his feet `h` below its top.
TEST_F(Moves, LedgeProbeVaultsHangsOrRefuses) {
    const float feet = 3.0f;
    struct Case {
        const char* name;
        float h;
        double vy;
        const char* extra;  // "", "railing", "ceiling 1.5", "ceiling 1.7", "cool", "dive", "idle", "wall"
        bool takes;
        const char* want;
    } cases[] = {
        {"edge 0.1 up is stepped onto", 0.1f, -1.0, "", true, "idle"},
        {"edge 0.5 up is neither", 0.5f, -1.0, "", false, "falling"},
        {"edge 1.0 up is neither", 1.0f, -1.0, "", false, "falling"},
        {"edge 1.5 up falling hangs", 1.5f, -1.0, "", true, "ledge hang"},
        {"edge 1.5 up at the apex hangs", 1.5f, 0.0, "", true, "ledge hang"},
        {"edge 1.5 up rising does not", 1.5f, 2.0, "", false, "falling"},
        {"edge 2.25 up hangs", 2.25f, -1.0, "", true, "ledge hang"},
        {"edge 2.4 up is out of reach", 2.4f, -1.0, "", false, "falling"},
        {"railing on the edge", 1.5f, -1.0, "railing", false, "falling"},
        {"ceiling 1.5 above the top", 1.5f, -1.0, "ceiling 1.5", false, "falling"},
        {"ceiling 1.7 above the top", 1.5f, -1.0, "ceiling 1.7", true, "ledge hang"},
        {"after letting go", 1.5f, -1.0, "cool", false, "falling"},
        {"in a dive", 1.5f, -1.0, "dive", false, "dive"},
        {"from the wall cling", 1.5f, -1.0, "wall", true, "ledge hang"},
        {"not in the air", 1.5f, -1.0, "idle", false, "idle"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string extra = c.extra;
        const float top = feet + c.h;
        std::vector<eng::Node*> made;
        made.push_back(block(0, -3, 4, 6, 0, top, "Ledge"));
        if (extra == "railing") made.push_back(block(0, -3, 0.15f, 6, top, 1.0f, "Railing"));
        if (extra == "ceiling 1.5") made.push_back(block(0, -3, 4, 6, top + 1.5f, 0.5f, "Ceiling"));
        if (extra == "ceiling 1.7") made.push_back(block(0, -3, 4, 6, top + 1.7f, 0.5f, "Ceiling"));
        hero->teleport({-0.401f, feet, 0}, TO_PX);
        hero->state = S::AIR;
        hero->air_kind = extra == "dive" ? "dive" : "fall";
        if (extra == "wall") hero->state = S::WALL;
        if (extra == "idle") hero->state = S::IDLE;
        hero->vy = c.vy;
        hero->_ledge_cool = extra == "cool" ? 0.2 : 0.0;
        clear();

        const Vec3 contact(0, feet + 0.9f, 0.3f);
        EXPECT_EQ(hero->_try_ledge({-1, 0, 0}, contact), c.takes);
        EXPECT_EQ(name(), c.want);
        if (c.takes && c.h < 0.2f) {
            // On top, 0.85 m in from the face, by an ordinary landing of impact 0.
            EXPECT_NEAR(pos().x, 0.85f, 1e-4f);
            EXPECT_NEAR(pos().y, top + 0.02f, 1e-3f);
            ASSERT_EQ(impacts.size(), 1u);
            EXPECT_EQ(impacts[0], 0.0);
        } else if (c.takes) {
            EXPECT_NEAR(pos().x, -0.42f, 1e-4f);
            EXPECT_NEAR(pos().y, top - 1.44f, 1e-3f);
            EXPECT_NEAR(pos().z, 0.3f, 1e-4f);
            EXPECT_EQ(hero->_hang_from, pos());
            EXPECT_NEAR(hero->_hang_to.x, 0.85f, 1e-4f);
            EXPECT_NEAR(hero->_hang_to.y, top + 0.02f, 1e-3f);
            EXPECT_NEAR(hero->facing_vec().x, 1.0f, 1e-4f);
            EXPECT_EQ(hero->vy, 0.0);
            EXPECT_EQ(hero->speed(), 0.0);
        }
        for (eng::Node* m : made) eng::Node::free_now(m);
        hero->state = S::IDLE;
        hero->teleport({0, 0.05f, 0});
        tick(2);
    }
}

TEST_F(Moves, FallAgainstALedgeHangsThenClimbsOnTop) {
    block(0, -3, 6, 6, 0, 4, "Ledge");
    fly({-0.6f, 2.2f, 0}, TO_PX, 2.0, 0.0, "fall");
    until([&] { return hero->state != S::AIR; }, 30);
    ASSERT_EQ(name(), "ledge hang");
    const Vec3 hang = pos();
    EXPECT_NEAR(hang.y, 4.0f - 1.44f, 1e-3f);
    EXPECT_NEAR(hang.x, -0.42f, 1e-3f);

    // Hangs still as long as he likes; sideways stick does nothing.
    hold("move_right");
    tick(90);
    let_go("move_right");
    EXPECT_EQ(name(), "ledge hang");
    EXPECT_EQ(pos(), hang);
    EXPECT_EQ(hero->speed(), 0.0);

    hold("move_forward");  // toward the wall
    tick();
    ASSERT_EQ(name(), "ledge climb");
    EXPECT_NEAR(hero->_climb_len, t.ledge_climb_time, 1e-12);
    float last_y = pos().y;
    int n = 0;
    while (hero->state == S::CLIMB) {
        tick();
        ++n;
        if (hero->state == S::CLIMB) {
            EXPECT_GE(pos().y, last_y);
            // Rises first, moves in over the edge only in the second half.
            if (hero->state_time < t.ledge_climb_time * 0.5) {
                EXPECT_NEAR(pos().x, hang.x, 1e-5f);
            }
        }
        last_y = pos().y;
        ASSERT_LT(n, 60);
    }
    EXPECT_NEAR(n, t.ledge_climb_time * 60, 1.0);
    EXPECT_EQ(name(), "idle");
    EXPECT_NEAR(pos().x, 0.85f, 1e-4f);
    EXPECT_NEAR(pos().y, 4.02f, 1e-3f);
    let_go("move_forward");
    tick(10);
    EXPECT_TRUE(hero->is_on_floor());
    EXPECT_NEAR(pos().y, 4.0f, 0.01f);
    // Stepped onto the top: no fall and no second landing after the climb.
    EXPECT_EQ(changes, (std::vector<std::string>{"ledge hang", "ledge climb", "idle"}));
    EXPECT_TRUE(impacts.empty());
}

TEST_F(Moves, HangIgnoresInputForItsDelayAndDropsWithACooldown) {
    block(0, -3, 6, 6, 0, 4, "Ledge");
    struct Case {
        const char* name;
        int press_tick;   // tick of the hang at which the input comes
        const char* input;
        int climb_tick;   // tick of the hang that starts the climb; 0: none within 40 ticks
        double len;
    } cases[] = {
        {"jump within the last 0.2 s of the delay", 10, "jump", 20, 0.26},
        {"jump too early for the buffer", 4, "jump", 0, 0},
        {"stick toward the wall in the delay", 2, "move_forward", 20, 0.42},
        {"jump after the delay", 30, "jump", 30, 0.26},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fly({-0.6f, 2.2f, 0}, TO_PX, 2.0, 0.0, "fall");
        until([&] { return hero->state != S::AIR; }, 30);
        ASSERT_EQ(name(), "ledge hang");
        int climbed = 0;
        for (int i = 1; i <= 40 && !climbed; ++i) {
            if (i == c.press_tick) hold(c.input);
            if (i == c.press_tick + 1 && std::string(c.input) == "jump") let_go("jump");
            tick();
            if (hero->state == S::CLIMB) climbed = i;
        }
        EXPECT_EQ(climbed, c.climb_tick);
        if (climbed) {
            EXPECT_NEAR(hero->_climb_len, c.len, 1e-12);
        }
        release_all();
        until([&] { return hero->state != S::CLIMB; }, 60);
        hero->teleport({0, 0.05f, 10});
        tick(2);
    }

    // Pulling away drops him; no ledge for 0.35 s, even against the same face.
    fly({-0.6f, 2.2f, 0}, TO_PX, 2.0, 0.0, "fall");
    until([&] { return hero->state != S::AIR; }, 30);
    ASSERT_EQ(name(), "ledge hang");
    tick(20);
    hold("move_back");
    tick();
    let_go("move_back");
    EXPECT_EQ(name(), "falling");
    EXPECT_NEAR(hero->_ledge_cool, t.ledge_regrab_cooldown, 1e-12);
    EXPECT_EQ(hero->fwd, 0.0);
    EXPECT_FALSE(hero->_try_ledge({-1, 0, 0}, pos() + Vec3(0.42f, 0.9f, 0)));
}

// The lab's "Ledge 5m": run 50 ticks, jump; cling rising, hang at the apex, climb, walk on.
TEST_F(Moves, FiveMetreLedgeFromARunningJump) {
    block(-29, -34, 8, 8, 0, 5, "Ledge 5m");
    place({-15, 0.1f, -30}, TO_NX);
    hold("move_forward");
    tick(50);
    hold("jump");
    until([&] { return hero->state == S::CLIMB; }, 120);
    let_go("jump");
    until([&] { return hero->state != S::CLIMB; }, 60);
    EXPECT_NEAR(pos().x, -21.85f, 1e-3f);
    tick(30);
    EXPECT_EQ(changes, (std::vector<std::string>{"run", "jump", "wall cling", "ledge hang", "ledge climb", "idle",
                                                 "run"}));
    EXPECT_NEAR(pos().y, 5.0f, 0.01f);
    EXPECT_LT(pos().x, -22.5f);
}

// ---------------------------------------------------------------- poles

// The lab's "Test pole": run 50 ticks at it, jump, catch, climb to the top and leap off.
TEST_F(Moves, JumpOntoAPoleClimbToTheTopAndLeap) {
    auto* p = pole({30, 0, 29.5f}, 0.15f, 8);
    place({30, 0.1f, 34.5f}, TO_NZ);
    hold("move_forward");
    tick(50);
    hold("jump");
    const int n = until([&] { return hero->state == S::POLE; }, 30);
    EXPECT_LE(n, 12);
    let_go("jump");
    EXPECT_EQ(name(), "pole");
    EXPECT_EQ(hero->_pole.get(), p);
    EXPECT_EQ(hero->fwd, 0.0);
    EXPECT_EQ(hero->vy, 0.0);
    tick();
    const Vec3 axis(30, pos().y, 29.5f);
    EXPECT_NEAR(glm::length(pos() - axis), 0.58f, 1e-4f);
    EXPECT_NEAR(glm::dot(hero->facing_vec(), glm::normalize(axis - pos())), 1.0f, 1e-4f);
    EXPECT_EQ(hero->speed(), 0.0);

    // Stick up climbs at 2.736 m/s until 1.44 m below the top, where he holds.
    const double h0 = hero->_pole_h;
    tick(30);
    EXPECT_NEAR(hero->_pole_h - h0, t.climb_up * 0.5, 1e-6);
    until([&] { return hero->_pole_h >= 8.0 - 1.44 - 1e-9; }, 200);
    EXPECT_NEAR(hero->_pole_h, 6.56, 1e-9);
    EXPECT_NEAR(pos().y, 6.56f, 1e-4f);
    // Held up at the top for more than 0.18 s: the top leap.
    const int held = until([&] { return hero->state != S::POLE; }, 30);
    EXPECT_NEAR(held, 0.18 * 60 + 1, 1);
    EXPECT_EQ(name(), "pole jump");
    EXPECT_NEAR(hero->vy, 18.80496, 1e-9);
    EXPECT_NEAR(hero->fwd, 2.8224, 1e-9);
    EXPECT_GT(hero->facing_vec().z, 0.99f);  // away from the pole, back where he came from
    EXPECT_FALSE(hero->_cut_ok);
    EXPECT_NEAR(hero->_pole_cool, t.pole_regrab, 1e-12);
    let_go("move_forward");
    until([&] { return hero->is_grounded_state(); }, 200);
    EXPECT_GT(pos().z, 30.0f);
}

TEST_F(Moves, PoleJumpCircleAndSlideOff) {
    pole({0, 0, 0}, 0.15f, 8);
    struct Case {
        const char* name;
        const char* input;
        const char* want;
    } cases[] = {{"pole jump", "jump", "pole jump"}, {"crouch lets go", "crouch", "falling"},
                 {"down at the bottom lets go", "move_back", "falling"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Falling past the pole 0.7 m from its axis: caught.
        fly({0, 2.0f, 0.7f}, TO_NZ, 0.0, 0.0, "fall");
        hero->_pole_cool = 0.0;
        tick();
        ASSERT_EQ(name(), "pole");
        EXPECT_NEAR(hero->_pole_ang, 0.0, 1e-6);
        // Sideways stick circles at 140 degrees/s.
        hold("move_right");
        tick(30);
        let_go("move_right");
        EXPECT_NEAR(hero->_pole_ang, 70.0 * PI / 180.0 + 0.0, 1e-4);
        const Vec3 out((float)std::sin(hero->_pole_ang), 0, (float)std::cos(hero->_pole_ang));
        hold(c.input);
        const int n = until([&] { return hero->state != S::POLE; }, 60);
        release_all();
        EXPECT_EQ(name(), c.want);
        EXPECT_NEAR(hero->_pole_cool, t.pole_regrab, 1e-12);
        if (std::string(c.input) == "jump") {
            EXPECT_EQ(n, 1);
            EXPECT_NEAR(hero->vy, 20.93184, 1e-9);
            EXPECT_NEAR(hero->fwd, 8.064, 1e-9);
            EXPECT_NEAR(glm::dot(hero->facing_vec(), out), 1.0f, 1e-4f);
            // Not caught again while passing within reach.
            tick(20);
            EXPECT_EQ(name(), "pole jump");
        } else if (std::string(c.input) == "move_back") {
            EXPECT_LE(hero->_pole_h, 0.01);  // slid all the way down first
            EXPECT_GT(n, 1);
        } else {
            EXPECT_EQ(n, 1);
            EXPECT_EQ(hero->fwd, 0.0);
        }
        until([&] { return hero->is_grounded_state(); }, 200);
        hero->teleport({0, 0.05f, 10});
        tick(2);
    }
}

TEST_F(Moves, PoleCatchNeedsReachMiddleInsideAndGroupOrder) {
    auto* low = pole({0, 0, 0}, 0.15f, 8, 2.0, "High base");
    struct Case {
        const char* name;
        Vec3 feet;
        double cool;
        bool caught;
    } cases[] = {
        {"0.8 m from the axis", {0, 2.0f, 0.8f}, 0.0, true},
        {"0.9 m from the axis", {0, 2.0f, 0.9f}, 0.0, false},
        {"middle below the base", {0, 1.0f, 0.6f}, 0.0, false},
        {"middle just above the base", {0, 1.2f, 0.6f}, 0.0, true},
        {"middle above the top", {0, 7.2f, 0.6f}, 0.0, false},
        {"within the cool-down", {0, 2.0f, 0.6f}, 0.1, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fly(c.feet, TO_NZ, 0.0, 0.0, "fall");
        hero->_pole_cool = c.cool;
        tick();
        EXPECT_EQ(hero->state == S::POLE, c.caught);
        if (c.caught) {
            // Held between the base and 1.44 m below the top.
            EXPECT_GE(hero->_pole_h, 2.0);
            EXPECT_LE(hero->_pole_h, 8.0 - 1.44);
        }
        hero->teleport({0, 0.05f, 10});
        tick(2);
    }
    // Two poles in reach: the first of the group wins.
    eng::Node::free_now(low);
    auto* first = pole({20, 0, 0}, 0.15f, 8, 0.0, "First");
    pole({20, 0, 1.2f}, 0.15f, 8, 0.0, "Second");
    fly({20, 2, 0.6f}, TO_NZ, 0.0, 0.0, "fall");
    EXPECT_TRUE(hero->_grab_pole());
    EXPECT_EQ(hero->_pole.get(), first);
}

// ---------------------------------------------------------------- attacks

TEST_F(Moves, PunchPunchKickTimingAndStrikes) {
    struct Case {
        const char* name;
        std::vector<int> presses;  // ticks (from the first press) of Attack presses
        std::vector<const char*> kinds;
        int length;                // ticks until back in IDLE
    } cases[] = {
        {"one punch runs out", {0}, {"punch"}, 29},
        {"presses early in each step", {0, 2, 10}, {"punch", "punch", "kick"}, 8 + 7 + 53},
        {"a fourth press does nothing", {0, 2, 10, 20}, {"punch", "punch", "kick"}, 8 + 7 + 53},
        {"second press late chains at once", {0, 20}, {"punch", "punch"}, 20 + 32},
        {"two presses in one step chain once", {0, 2, 4}, {"punch", "punch"}, 8 + 32},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        place({0, 0.05f, 30}, TO_NZ);
        const Vec3 start = pos();
        const int first = ticks + 1;
        std::vector<int> steps_at;  // tick of each step change
        int last_step = 0, end = 0;
        for (int i = 0; i < 120 && !end; ++i) {
            bool pressed = false;
            for (int p : c.presses) pressed |= p == i;
            if (pressed) hold("attack");
            tick();
            let_go("attack");
            if (hero->_punch_step != last_step) {
                steps_at.push_back(i);
                last_step = hero->_punch_step;
            }
            if (i == 0) {
                EXPECT_EQ(name(), "punch");
                EXPECT_EQ(pos(), start);  // the press's tick does not move
            }
            if (hero->state == S::IDLE) end = i;
        }
        EXPECT_EQ(end, c.length);
        EXPECT_EQ(changes, (std::vector<std::string>{"punch", "idle"}));
        ASSERT_EQ(strikes.size(), c.kinds.size());
        for (size_t k = 0; k < strikes.size(); ++k) {
            const Strike& s = strikes[k];
            EXPECT_EQ(s.kind, c.kinds[k]);
            EXPECT_NEAR(s.radius, 0.864, 1e-9);
            const Vec3 want = s.feet + s.forward * 1.296f + Vec3(0, 0.99f, 0);
            EXPECT_NEAR(glm::length(s.centre - want), 0.0f, 1e-5f);
            // Inside the hit window: the fifth tick of its step (0.083 s).
            const int step_start = first + (k == 0 ? 0 : steps_at[k - 1]);
            EXPECT_EQ(s.tick - step_start, 5) << "strike " << k;
        }
        // Chain points: 0.133 s into the first punch at the earliest, 0.1 s into the second.
        if (c.kinds.size() >= 2) {
            EXPECT_GE(steps_at[0], 7);
        }
        if (c.kinds.size() >= 3) {
            EXPECT_GE(steps_at[1] - steps_at[0], 6);
        }
        EXPECT_LT(pos().z, start.z - 0.1f);  // the lunges carried him forward
    }
}

TEST_F(Moves, ComboLungeAndJumpCancel) {
    place({0, 0.05f, 30}, TO_NZ);
    hold("attack");
    tick();
    let_go("attack");
    // Entry k during the k-th thirtieth of a second (read mid-entry, on odd ticks), then 0.
    for (int k = 0; k < 8; ++k) {
        tick(k == 0 ? 1 : 2);
        EXPECT_NEAR(hero->fwd, t.lunge[k], 1e-6) << k;
    }
    tick(2);
    EXPECT_EQ(hero->fwd, 0.0);
    hold("jump");
    tick();
    EXPECT_EQ(name(), "jump");
}

TEST_F(Moves, JumpKickOncePerJump) {
    place({0, 0.05f, 30}, TO_NZ);
    hold("jump");
    tick(6);
    press("attack");
    tick();
    ASSERT_EQ(name(), "jump kick");
    ASSERT_EQ(strikes.size(), 1u);
    EXPECT_EQ(strikes[0].kind, "kick");
    EXPECT_NEAR(strikes[0].radius, 1.008, 1e-9);
    EXPECT_NEAR(glm::length(strikes[0].centre - (strikes[0].feet + strikes[0].forward * 1.296f + Vec3(0, 0.9f, 0))),
                0.0f, 1e-5f);
    EXPECT_EQ(hero->state_time, 0.0);
    EXPECT_TRUE(hero->_kicked_in_air);
    EXPECT_FALSE(hero->_cut_ok);
    // A second Attack in the same jump does nothing.
    press("attack");
    tick();
    EXPECT_EQ(strikes.size(), 1u);
    EXPECT_EQ(name(), "jump kick");
    let_go("attack");
    let_go("jump");
    until([&] { return hero->is_grounded_state(); });

    // Landing and falling from a height do not re-arm it.
    hero->teleport({0, 4, 30});
    tick(5);
    ASSERT_EQ(name(), "falling");
    press("attack");
    tick();
    let_go("attack");
    EXPECT_EQ(strikes.size(), 1u);
    EXPECT_EQ(name(), "falling");
    until([&] { return hero->is_grounded_state(); });

    // A new jump does; pressed on the way down the kick hops him up to 7.056 m/s.
    hold("jump");
    tick();
    let_go("jump");
    until([&] { return hero->vy < 0.0; }, 60);
    press("attack");
    tick();
    EXPECT_EQ(name(), "jump kick");
    EXPECT_EQ(strikes.size(), 2u);
    EXPECT_NEAR(hero->vy, t.jump_kick_up - t.gravity * DT, 1e-9);
}

TEST_F(Moves, DiveFromAFullRunStrikesThenBellySlidesAndGetsUp) {
    place({0, 0.1f, 38}, TO_NZ);
    hold("move_forward");
    tick(110);
    ASSERT_NEAR(hero->fwd, 10.8, 0.01);
    const double run_speed = hero->fwd;
    const Vec3 take_off = pos();
    clear();
    hold("attack");
    tick();
    let_go("attack");
    ASSERT_EQ(name(), "dive");
    EXPECT_EQ(pos(), take_off);
    EXPECT_NEAR(hero->vy, 7.056, 1e-9);
    EXPECT_NEAR(hero->fwd, std::min(run_speed + 5.0688, 16.2), 1e-9);
    EXPECT_FALSE(hero->_cut_ok);
    const int dive_tick = ticks;

    until([&] { return hero->state == S::BELLY; }, 60);
    const int land_tick = ticks;
    EXPECT_EQ(impacts.size(), 1u);
    const double slide_from = hero->fwd;
    EXPECT_GT(slide_from, 12.0);  // the dive's speed carries into the slide
    int getup_tick = 0, idle_tick = 0;
    double last_striking_fwd = 0.0;
    hero->strike.connect([&](Vec3, double, std::string) { last_striking_fwd = hero->fwd; });
    until([&] {
        if (hero->state == S::GETUP && !getup_tick) getup_tick = ticks;
        if (hero->state == S::IDLE && !idle_tick) idle_tick = ticks;
        return idle_tick != 0;
    }, 200);
    let_go("move_forward");
    EXPECT_EQ(changes, (std::vector<std::string>{"dive", "belly slide", "get up", "idle"}));

    // First strike on the first airborne tick, then one every 0.05 s, through the slide while
    // it is faster than 4.05 m/s.
    ASSERT_GT(strikes.size(), 10u);
    EXPECT_EQ(strikes.front().tick, dive_tick + 1);
    for (size_t k = 0; k < strikes.size(); ++k) {
        const Strike& s = strikes[k];
        EXPECT_EQ(s.kind, "dive");
        EXPECT_NEAR(s.radius, 1.296, 1e-9);
        EXPECT_NEAR(glm::length(s.centre - (s.feet + s.forward * 0.7f + Vec3(0, 0.72f, 0))), 0.0f, 1e-5f);
        if (k) {
            EXPECT_EQ(s.tick - strikes[k - 1].tick, 3) << "strike " << k;
        }
    }
    EXPECT_GT(strikes.back().tick, land_tick);
    EXPECT_GT(last_striking_fwd, 4.05);
    EXPECT_LT(last_striking_fwd, 4.05 + 3 * 10.8 * DT + 1e-9);
    // Slide: 10.8 m/s^2 from the landing speed down to 2.7 m/s, then 0.3 s of get-up.
    EXPECT_NEAR((getup_tick - land_tick) * DT, (slide_from - 2.7) / 10.8, 2 * DT);
    EXPECT_NEAR((idle_tick - getup_tick) * DT, t.getup_time, 1.5 * DT);
    EXPECT_EQ(hero->_capsule->get_height(), 1.8f);
}

TEST_F(Moves, RolloutFromTheBellySlideAndNoDiveWhenSlow) {
    place({0, 0.1f, 38}, TO_NZ);
    hero->_start_dive(true);
    until([&] { return hero->state == S::BELLY; }, 60);
    EXPECT_FLOAT_EQ(hero->_capsule->get_height(), 1.2f);
    const double keep = hero->fwd;
    hold("jump");
    tick();
    EXPECT_EQ(name(), "rollout");
    EXPECT_NEAR(hero->vy, 10.13184, 1e-9);
    EXPECT_EQ(hero->fwd, keep);  // the jump comes before the slide's friction
    let_go("jump");
    until([&] { return hero->is_grounded_state(); });

    // Attack on the ground dives only from 9.792 m/s.
    struct Case {
        double fwd;
        const char* want;
    } cases[] = {{9.79, "punch"}, {9.792, "dive"}, {0.0, "punch"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.fwd);
        place({0, 0.1f, 38}, TO_NZ);
        hero->fwd = c.fwd;
        hero->state = c.fwd > 0 ? S::RUN : S::IDLE;
        hold("attack");
        tick();
        let_go("attack");
        EXPECT_EQ(name(), c.want);
        if (c.fwd > 9.7) {
            EXPECT_EQ(strikes.empty(), true);
        }
        until([&] { return hero->state == S::IDLE; }, 300);
    }
}

// ---------------------------------------------------------------- Bass Drop

TEST_F(Moves, BassDropSpinsFallsAndShocks) {
    place({0, 0.1f, 30}, TO_NZ);
    const Vec3 start = pos();
    hold("jump");
    tick(20);
    hold("crouch");
    tick();
    let_go("jump");
    ASSERT_EQ(name(), "bass drop spin");
    hero->wind = {3, 0, 0};  // the spin and the drop are straight up and down
    const float from = pos().y;
    float top = from;
    const int spin = until([&] {
        top = std::max(top, pos().y);
        return hero->state != S::SLAM_SPIN;
    }, 60);
    EXPECT_NEAR(spin, 30, 1);
    EXPECT_NEAR(top - from, 1.18f, 0.02f);
    EXPECT_NEAR(pos().y, top, 1e-4f);  // hovering at the end
    EXPECT_EQ(name(), "bass drop");
    EXPECT_NEAR(hero->vy, -16.8768, 1e-9);

    until([&] { return hero->state != S::SLAM_FALL; }, 60);
    let_go("crouch");
    EXPECT_EQ(name(), "bass drop land");
    ASSERT_EQ(drops.size(), 1u);
    EXPECT_NEAR(drops[0].radius, 2.304, 1e-9);
    EXPECT_NEAR(glm::length(drops[0].pos - pos()), 0.0f, 1e-4f);
    EXPECT_NEAR(drops[0].pos.y, 0.0f, 0.01f);
    EXPECT_EQ(drops[0].landings_before, 0u);  // the shock comes before the landing
    ASSERT_EQ(impacts.size(), 1u);
    EXPECT_GT(impacts[0], 16.8768);
    EXPECT_NEAR(pos().x, start.x, 1e-4f);
    EXPECT_NEAR(pos().z, start.z, 1e-4f);
    hero->wind = Vec3(0.0f);
    const int land = until([&] { return hero->state != S::SLAM_LAND; }, 60);
    EXPECT_NEAR(land, 0.32 * 60, 1);
    EXPECT_EQ(name(), "idle");
}

TEST_F(Moves, BassDropOnABouncePadLaunchesHigh) {
    auto* pad = block(-2, 28, 4, 4, 0, 0.3f, "Trampoline");
    pad->add_to_group("bounce");
    pad->set_meta("bounce", 0.72);  // a soft pad: the drop ignores its factor
    hero->teleport({0, 4, 30});
    hero->launch(0.0, "fall");
    hold("crouch");
    tick();
    let_go("crouch");
    ASSERT_EQ(name(), "bass drop spin");
    until([&] { return hero->state == S::AIR; }, 120);
    EXPECT_EQ(name(), "bounce");
    EXPECT_NEAR(hero->vy, 32.4, 1e-9);
    EXPECT_EQ(drops.size(), 1u);
    EXPECT_EQ(impacts.size(), 1u);
}

TEST_F(Moves, JumpOutOfTheBassDropLandingOnlyFromItsTwelfthHundredth) {
    struct Case {
        int press_tick;  // tick of SLAM_LAND at which Jump is pressed
        int jump_tick;   // tick of SLAM_LAND at which he leaves it by a jump
        bool crouch;
        const char* kind;
    } cases[] = {{1, 8, false, "jump"}, {5, 8, false, "jump"}, {10, 10, false, "jump"}, {2, 8, true, "backflip"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.press_tick);
        hero->teleport({0, 3, 30});
        hero->launch(0.0, "fall");
        hold("crouch");
        tick();
        if (!c.crouch) let_go("crouch");
        until([&] { return hero->state == S::SLAM_LAND; }, 120);
        int left = 0;
        for (int i = 1; i <= 30 && !left; ++i) {
            if (i == c.press_tick) hold("jump");
            tick();
            if (hero->state != S::SLAM_LAND) left = i;
        }
        release_all();
        EXPECT_EQ(left, c.jump_tick);
        EXPECT_EQ(name(), c.kind);
        until([&] { return hero->is_grounded_state(); });
    }
}

// ---------------------------------------------------------------- bounces and damage

TEST_F(Moves, StompBounceAndLaunch) {
    struct Case {
        bool jump_held;
        double up;
    } cases[] = {{true, 18.9}, {false, 15.12}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.up);
        fly({0, 3, 30}, 0.7, 4.0, -5.0, "kick");
        hero->_kicked_in_air = true;
        if (c.jump_held) hold("jump");
        hero->stomp_bounce();
        EXPECT_EQ(name(), "bounce");
        EXPECT_NEAR(hero->vy, c.up, 1e-9);
        EXPECT_EQ(hero->fwd, 4.0);
        EXPECT_EQ(hero->facing, 0.7);
        EXPECT_TRUE(hero->_kicked_in_air);  // a bounce does not re-arm the kick
        EXPECT_FALSE(hero->_cut_ok);
        EXPECT_EQ(hero->state_time, 0.0);
        release_all();
        until([&] { return hero->is_grounded_state(); });
    }
}

TEST_F(Moves, HurtKnocksBackThenGivesASecondOfInvulnerability) {
    place({0, 0.05f, 30}, TO_NX);
    const Vec3 start = pos();
    // The hit comes from +z: he turns to face it and is thrown toward -z.
    EXPECT_TRUE(hero->hurt(start + Vec3(0, 1, 3)));
    EXPECT_EQ(name(), "hurt");
    EXPECT_NEAR(hero->facing_vec().z, 1.0f, 1e-5f);
    EXPECT_NEAR(hero->fwd, -5.4, 1e-9);
    EXPECT_NEAR(hero->vy, 9.36, 1e-9);
    EXPECT_EQ(hero->air_kind, "hurt");
    EXPECT_FALSE(hero->hurt(start));  // not twice
    int n = 0;
    while (hero->state == S::HURT) {
        tick();
        ASSERT_LT(++n, 120);
        if (hero->state == S::HURT) {
            EXPECT_FALSE(hero->hurt(start));
        }
    }
    EXPECT_NEAR(n, 0.8 * 60, 1);
    EXPECT_EQ(name(), "idle");
    EXPECT_TRUE(impacts.empty());  // the hurt state lands without a landing
    EXPECT_NEAR(start.z - pos().z, 2.3f, 0.3f);
    EXPECT_NEAR(pos().x, start.x, 1e-4f);
    EXPECT_NEAR(hero->_invuln, 1.0, 1e-9);
    int refused = 0;
    while (!hero->hurt(pos() + Vec3(1, 0, 0))) {
        tick();
        ASSERT_LT(++refused, 120);
    }
    EXPECT_NEAR(refused, 60, 1);
    // Hit from +x this time: facing +x, thrown toward -x.
    EXPECT_NEAR(hero->facing_vec().x, 1.0f, 1e-5f);
}

TEST_F(Moves, HurtFliesFullHeightAndALaunchEndsIt) {
    // A jump that armed the cut, Jump already up: the knock-back is not halved.
    place({0, 0.05f, 30}, TO_NZ);
    hold("jump");
    tick();
    let_go("jump");
    ASSERT_TRUE(hero->_cut_ok);
    ASSERT_TRUE(hero->hurt(pos() + Vec3(0, 0, -2)));
    tick();
    EXPECT_NEAR(hero->vy, 9.36 - 40.5 * DT, 1e-9);
    // A launch ends the hurt state at once, without invulnerability.
    hero->launch(7.0, "bonk");
    EXPECT_EQ(name(), "bonk");
    EXPECT_LE(hero->_invuln, 0.0);
    until([&] { return hero->is_grounded_state(); });
    EXPECT_EQ(hero->fwd, 0.0);  // a bonk lands without forward speed
    EXPECT_TRUE(hero->hurt(pos() + Vec3(0, 0, -2)));
}
