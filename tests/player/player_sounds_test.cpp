// The hero's movement sounds, listened to through the node's play hook: entry sounds polled
// once per tick, the footstep cadence by speed and side, landings by impact and fall height,
// the Bass Drop's order, surfaces from floor names and area kinds, and wading in the fountain.
#include "player/player_sounds.h"

#include "core/sfx.h"
#include "engine/audio/audio_server.h"
#include "engine/io/json.h"
#include "engine/physics/static_body3d.h"
#include "engine/scene/scene_tree.h"
#include "player/qz5_player.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

using eng::Vec3;
using S = QZ5Player::S;

namespace {

constexpr double DT = 1.0 / 60.0;

struct Played {
    std::string key;
    float db, pitch;
    int tick;
};

struct Sounds : ::testing::Test {
    eng::SceneTree tree;
    eng::Node3D* world = nullptr;
    eng::StaticBody3D* floor = nullptr;
    QZ5Player* hero = nullptr;
    PlayerSounds* sounds = nullptr;
    std::vector<Played> played;
    int ticks = 0;

    void SetUp() override {
        world = new eng::Node3D("World");
        tree.set_current_scene(world);
        floor = new eng::StaticBody3D("Yard");
        floor->add_shape(std::make_shared<eng::BoxShape3D>(Vec3(80, 1, 80)));
        floor->set_position({0, -0.5f, 0});
        world->add_child(floor);
        hero = new QZ5Player();
        world->add_child(hero);
        sounds = new PlayerSounds();
        sounds->player = hero;
        sounds->_play = [this](const std::string& k, float db, float pitch) {
            played.push_back({k, db, pitch, ticks});
        };
        world->add_child(sounds);
        // Let the body find its floor once, then freeze it: each test sets state and speed.
        hero->teleport({0, 0.05f, 0}, 0.0);
        for (int i = 0; i < 10; ++i) tree.physics_tick(DT);
        ASSERT_TRUE(hero->is_on_floor());
        ASSERT_EQ(hero->floor_body(), floor);
        hero->set_physics_process(false);
        played.clear();
    }

    // Puts the hero in the state whose name is `name`.
    void be(const std::string& name) {
        for (const auto& d : QZ5Player::STATES)
            if (d.state != S::AIR && name == d.name) {
                hero->state = d.state;
                return;
            }
        for (const auto& [kind, n] : QZ5Player::AIR_NAMES)
            if (name == n) {
                hero->state = S::AIR;
                hero->air_kind = kind;
                return;
            }
        FAIL() << "no state named " << name;
    }
    void tick(int n = 1) {
        for (int i = 0; i < n; ++i) {
            ++ticks;
            sounds->_tick(DT);
        }
    }
    void run_at(double v) { hero->velocity = Vec3((float)v, 0, 0); }
    std::vector<std::string> keys() const {
        std::vector<std::string> out;
        for (const Played& p : played) out.push_back(p.key);
        return out;
    }
};

}  // namespace

TEST_F(Sounds, EnteringAStatePlaysItsRowOnce) {
    struct Case {
        const char* state;
        const char* key;  // "" plays nothing
        float db, pitch;
    };
    const Case cases[] = {
        {"jump", "jump", -4, 1.0f},
        {"double jump", "jump", -3, 1.12f},
        {"triple jump", "jump", -2, 1.25f},
        {"pole jump", "jump", -4, 1.08f},
        {"rollout", "jump", -4, 1.08f},
        {"bounce", "bounce_drum", -3, 1.0f},
        {"wall cling", "ledge_grab", -8, 0.9f},
        {"ledge hang", "ledge_grab", -4, 1.0f},
        {"knocked back", "hurt", -2, 1.0f},
        {"hurt", "hurt", -2, 1.0f},
        {"crate dig", "dig_out", -6, 1.0f},
        {"belly slide", "slide", -6, 1.0f},
        {"crouch", "crouch", -10, 1.0f},
        {"bass drop spin", "slam_spin", -3, 1.0f},
        {"idle", "", 0, 0},
        {"run", "", 0, 0},
        {"crouch slide", "", 0, 0},
        {"falling", "", 0, 0},
        {"bonk", "", 0, 0},
        {"bass drop", "", 0, 0},
        {"bass drop land", "", 0, 0},
        {"get up", "", 0, 0},
    };
    for (const Case& c : cases) {
        be("idle");
        tick();
        played.clear();
        be(c.state);
        tick(3);  // held for a few ticks: still one sound
        if (!*c.key) {
            EXPECT_TRUE(played.empty()) << c.state << " played " << played[0].key;
            continue;
        }
        ASSERT_EQ(played.size(), 1u) << c.state;
        EXPECT_EQ(played[0].key, c.key) << c.state;
        EXPECT_FLOAT_EQ(played[0].db, c.db) << c.state;
        EXPECT_FLOAT_EQ(played[0].pitch, c.pitch) << c.state;
    }
}

TEST_F(Sounds, ChangesThatKeepTheNamePlayNothingMore) {
    // The combo's three punches stay "punch"; a bounce into a bounce stays "bounce"; each jump
    // of the chain has a name of its own.
    for (const char* s :
         {"punch", "punch", "punch", "run", "bounce", "bounce", "run", "jump", "double jump", "triple jump"}) {
        be(s);
        tick();
    }
    EXPECT_EQ(keys(), (std::vector<std::string>{"punch", "bounce_drum", "jump", "jump", "jump"}));
}

TEST_F(Sounds, FootstepCadenceFollowsSpeed) {
    struct Case {
        double speed;
        int first_tick;  // ticks of running before the first step; 0: no steps
        int every;       // ticks between steps
    };
    const Case cases[] = {
        {0.5, 0, 0},      // at or below 0.6 m/s the step clock holds
        {3.6, 5, 30},     // clamped to 0.6: a step every 0.5 s
        {6.0, 3, 18},     // every 0.3 s
        {10.8, 2, 10},    // full speed: about six a second
        {20.0, 2, 10},    // clamped to 1.8
    };
    for (const Case& c : cases) {
        be("idle");
        run_at(0);
        tick();
        played.clear();
        ticks = 0;
        sounds->_step_side = false;  // as a new node starts
        be("run");
        run_at(c.speed);
        tick(120);
        if (!c.first_tick) {
            EXPECT_TRUE(played.empty()) << c.speed;
            continue;
        }
        ASSERT_GE(played.size(), 3u) << c.speed;
        EXPECT_NEAR(played[0].tick, c.first_tick, 1) << c.speed;  // 0.05 s of step time
        for (size_t i = 1; i < played.size(); ++i)
            EXPECT_NEAR(played[i].tick - played[i - 1].tick, c.every, 1) << c.speed;
        for (size_t i = 0; i < played.size(); ++i) {
            EXPECT_EQ(played[i].key, "footstep_grass");  // "Yard"
            EXPECT_FLOAT_EQ(played[i].db, i % 2 == 0 ? -8.0f : -9.5f);  // the feet alternate
            EXPECT_FLOAT_EQ(played[i].pitch, 1.0f);
        }
    }
}

TEST_F(Sounds, NoStepsOutsideARunOnTheFloor) {
    run_at(10.0);
    for (const char* s : {"crouch slide", "belly slide", "skid", "idle"}) {
        be(s);
        tick(60);
    }
    be("run");
    hero->_on_floor = false;  // running off an edge
    tick(60);
    for (const Played& p : played) EXPECT_EQ(p.key.rfind("footstep", 0), std::string::npos) << p.key;
    // Back on the floor: the step clock restarted at 0.05, so the first step comes at once.
    hero->_on_floor = true;
    played.clear();
    ticks = 0;
    tick(2);
    ASSERT_EQ(played.size(), 1u);
    EXPECT_EQ(played[0].key, "footstep_grass");
}

TEST_F(Sounds, LandingsByImpactAndFallHeight) {
    struct Case {
        double impact, from_height;
        std::vector<std::string> keys;
    };
    const Case cases[] = {
        {2.0, 0.5, {"footstep_grass"}},                 // a low hop
        {3.0, 0.5, {"footstep_grass"}},                 // 3 m/s is not above 3
        {5.0, 2.0, {"land", "footstep_grass"}},
        {16.5, 1.0, {"land_heavy", "footstep_grass"}},
        {3.168, 7.0, {"land_heavy", "footstep_grass"}},  // floating down with the crown
        {3.168, 6.0, {"land", "footstep_grass"}},        // 6 m is not above 6
    };
    for (const Case& c : cases) {
        be("idle");
        tick();
        be("falling");
        hero->set_global_position({0, (float)c.from_height, 0});
        tick();
        hero->set_global_position({0, 0, 0});
        played.clear();
        hero->landed.emit(c.impact);  // arrives during the hero's tick, before ours
        EXPECT_EQ(keys(), c.keys) << c.impact << " from " << c.from_height;
        ASSERT_FALSE(played.empty());
        EXPECT_FLOAT_EQ(played.back().db, -6.0f);
        EXPECT_FLOAT_EQ(played.back().pitch, 0.9f);
        if (played.size() == 2) {
            EXPECT_FLOAT_EQ(played[0].db, c.keys[0] == "land" ? -6.0f : -3.0f);
        }
    }
}

TEST_F(Sounds, HighestPointRestartsOnTheGround) {
    be("jump");
    hero->set_global_position({0, 9, 0});
    tick();
    be("idle");  // landed somewhere high and walked on
    hero->set_global_position({0, 5, 0});
    tick();
    be("falling");
    hero->set_global_position({0, 5.5f, 0});
    tick();
    hero->set_global_position({0, 0.2f, 0});
    tick();
    played.clear();
    hero->landed.emit(4.0);  // 5.3 m below the highest point since leaving the ground
    EXPECT_EQ(keys(), (std::vector<std::string>{"land", "footstep_grass"}));
}

TEST_F(Sounds, BassDropTouchdownOrder) {
    be("bass drop");
    hero->set_global_position({0, 3, 0});
    tick();
    hero->set_global_position({0, 0, 0});
    played.clear();
    hero->bass_drop.emit(Vec3(0.0f), 3.0);
    hero->landed.emit(24.0);
    EXPECT_EQ(keys(), (std::vector<std::string>{"slam_impact", "land_heavy", "footstep_grass"}));
    EXPECT_FLOAT_EQ(played[0].db, 0.0f);
}

TEST_F(Sounds, SurfacesFromFloorWords) {
    struct Case {
        const char* text;
        const char* surface;
    };
    const Case cases[] = {
        {"playground floor", "grass"},  // the grass word "ground" is tried before "floor"
        {"rooftop", "metal"},
        {"carpet", "carpet"},           // not "car"
        {"carpet roof", "carpet"},      // "carpet" goes before every metal word
        {"rail bed", "metal"},          // only "carpet" is lifted above the metal words
        {"plaza", "stone"},
        {"area deck", "wood"},
        {"", "stone"},
    };
    for (const Case& c : cases) EXPECT_EQ(PlayerSounds::surface_of(c.text), c.surface) << c.text;

    // The text of a floor: its name in lower case and its area's kind.
    eng::Node plain("Rooftop A");
    EXPECT_EQ(PlayerSounds::floor_text(&plain), "rooftop a");
    eng::Node area("Zone");
    area.set_meta("area", std::make_shared<eng::Json>(eng::Json{{"kind", "deck"}, {"rect", {0, 0, 4, 4}}}));
    EXPECT_EQ(PlayerSounds::floor_text(&area), "zone deck");
    EXPECT_EQ(PlayerSounds::floor_text(nullptr), "");
}

TEST_F(Sounds, StepsFollowTheFloorUnderfoot) {
    floor->set_name("Rooftop");
    be("run");
    run_at(10.8);
    tick(10);
    ASSERT_FALSE(played.empty());
    EXPECT_EQ(played.back().key, "footstep_metal");
    // Off any floor body the text is empty: stone.
    hero->_collisions.clear();
    played.clear();
    hero->landed.emit(1.0);
    EXPECT_EQ(keys(), (std::vector<std::string>{"footstep_stone"}));
}

TEST_F(Sounds, WaterOfTheFountain) {
    const PlayerSounds::Basin b{15.0, 1.2};  // the basin's water reaches 13.8 m out
    struct Case {
        float x, y;
        bool wet;
    };
    const Case cases[] = {
        {5, 0.1f, true},   {13.7f, 0.4f, true}, {13.9f, 0.1f, false},  // the rim is dry
        {5, 0.6f, false},  {6.8f, 3.5f, true},  {6.95f, 3.5f, false},  {3, 3.2f, false},
        {3, 4.0f, false},  {3.5f, 7.0f, true},  {3.7f, 7.0f, false},   {1, 7.5f, false},
        {40, 0.1f, false},
    };
    for (const Case& c : cases) EXPECT_EQ(PlayerSounds::in_water(b, c.x, c.y, 0), c.wet) << c.x << ", " << c.y;
    // Measured from the world origin, in any direction.
    EXPECT_TRUE(PlayerSounds::in_water(b, -4, 0.1, -9));

    // Walking in the basin: wading steps and landings in place of footsteps.
    sounds->_fountain = [] { return std::optional<PlayerSounds::Basin>(PlayerSounds::Basin{}); };
    hero->set_global_position({5, 0.1f, 0});
    be("run");
    run_at(6.0);
    tick(40);
    ASSERT_FALSE(played.empty());
    for (const Played& p : played) EXPECT_EQ(p.key, "wade_step");
    played.clear();
    hero->landed.emit(1.0);
    EXPECT_EQ(keys(), (std::vector<std::string>{"wade_land"}));
    // A world without a fountain has nowhere to wade.
    sounds->_fountain = [] { return std::optional<PlayerSounds::Basin>(); };
    played.clear();
    hero->landed.emit(1.0);
    EXPECT_EQ(keys(), (std::vector<std::string>{"footstep_grass"}));
}

TEST_F(Sounds, EveryKeyHasSoundFilesAndReachesTheService) {
    eng::AudioServer audio;  // the null sink
    auto* sfx = new Sfx(std::filesystem::path(QZ5_SOURCE_DIR) / "assets/sfx");
    tree.get_root()->add_child(sfx);
    ASSERT_EQ(Sfx::instance(), sfx);
    std::vector<std::string> all = {"land", "land_heavy", "slam_impact", "wade_step", "wade_land"};
    for (const char* s : {"grass", "wood", "metal", "carpet", "stone"}) all.push_back(std::string("footstep_") + s);
    for (const auto& e : PlayerSounds::ENTRY_SOUNDS) all.push_back(e.key);
    for (const std::string& k : all) EXPECT_TRUE(sfx->has(k)) << k;

    sounds->_play = nullptr;
    be("idle");
    tick();
    be("double jump");
    tick();
    EXPECT_TRUE(sfx->_cool.count("jump"));
    eng::Node::free_now(sfx);
}
