// The run clock and its pause, the path recorder, ghost files (round trip, whole samples,
// damaged files, paths that must stay in the ghosts folder) and the replay of a raced ghost.
#include "greybox/ghost_run.h"

#include "core/game.h"
#include "player/qz5_player.h"

#include "engine/io/paths.h"
#include "engine/io/value_file.h"
#include "engine/render/label_3d.h"
#include "engine/render/mesh_instance_3d.h"
#include "engine/render/primitive_mesh.h"
#include "engine/scene/scene_tree.h"

#include "tests/support/temp_home.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <limits>
#include <memory>
#include <sstream>

namespace fs = std::filesystem;
using eng::Vec3;

namespace {

constexpr double TICK = 1.0 / 60.0;

// A fresh per-user folder, a test profile and a ghost run in a tree of its own; the hero is
// an orphan body placed by hand, so nothing but the recorder moves or reads it.
struct GhostRunTest : TempHome {
    std::unique_ptr<Game> game;
    eng::SceneTree tree;
    GhostRun* ghost = nullptr;
    std::unique_ptr<QZ5Player> hero;

    void SetUp() override {
        TempHome::SetUp();
        game = std::make_unique<Game>("t_ghost");
        ASSERT_EQ(Game::instance(), game.get());
        hero = std::make_unique<QZ5Player>();
        ghost = new GhostRun();
        ghost->player = hero.get();
        tree.get_root()->add_child(ghost);
    }
    void TearDown() override {
        eng::Node::free_now(ghost);
        hero.reset();
        game.reset();
        TempHome::TearDown();
    }

    void ticks(int n) {
        for (int i = 0; i < n; ++i) tree.physics_tick(TICK);
    }
    fs::path ghost_file(const std::string& tape) { return user / "ghosts" / "t_ghost" / (tape + ".ghost"); }
    void write_bytes(const fs::path& p, const std::string& bytes) {
        fs::create_directories(p.parent_path());
        std::ofstream(p, std::ios::binary) << bytes;
    }
    void write_run(const std::string& tape, const std::vector<float>& v) {
        write_bytes(ghost_file(tape), eng::encode_float_array(v));
    }
    // Puts the clock at exactly t and poses the ghost as a tick would.
    void pose_at(double t) {
        ghost->clock = t;
        ghost->_pose();
    }
    Vec3 ghost_pos() { return ghost->_ghost->get_global_position(); }
    float ghost_yaw() { return eng::euler_from_basis(ghost->_ghost->get_global_transform().basis).y; }
};

void expect_vec(const Vec3& got, const Vec3& want, float eps = 1e-4f) {
    EXPECT_NEAR(got.x, want.x, eps);
    EXPECT_NEAR(got.y, want.y, eps);
    EXPECT_NEAR(got.z, want.z, eps);
}

// Three samples: t = 1, 2, 3 along +x, facing 0, 0.5, 1.
const std::vector<float> THREE = {1, 0, 0, 0, 0.0f, 2, 10, 2, 0, 0.5f, 3, 20, 2, -4, 1.0f};

// ---------------------------------------------------------------- clock and recorder

TEST_F(GhostRunTest, ClockCountsTicksAndStandsStillWhilePaused) {
    ticks(60);
    EXPECT_NEAR(ghost->clock, 1.0, 1e-9);
    const size_t samples = ghost->_rec_samples();

    tree.set_pause(true);
    ticks(30);
    EXPECT_NEAR(ghost->clock, 1.0, 1e-9);
    EXPECT_EQ(ghost->_rec_samples(), samples);  // recording pauses with the clock

    tree.set_pause(false);
    ticks(30);
    EXPECT_NEAR(ghost->clock, 1.5, 1e-9);

    ghost->restart();
    EXPECT_EQ(ghost->clock, 0.0);
    EXPECT_EQ(ghost->_next, 0.0);
    EXPECT_TRUE(ghost->_rec.empty());
    ticks(1);
    ASSERT_EQ(ghost->_rec_samples(), 1u);  // first sample again at the first tick
    EXPECT_FLOAT_EQ(ghost->_rec[0], (float)TICK);
}

TEST_F(GhostRunTest, RecorderTakesASampleEveryThirdOrFourthTick) {
    hero->set_global_position({1.5f, 2.0f, -3.0f});
    hero->facing = 0.75;
    ticks(1);
    ASSERT_EQ(ghost->_rec.size(), 5u);
    const std::vector<float> first = {(float)TICK, 1.5f, 2.0f, -3.0f, 0.75f};
    for (int i = 0; i < 5; ++i) EXPECT_FLOAT_EQ(ghost->_rec[i], first[i]) << i;

    ticks(59);
    const size_t n = ghost->_rec_samples();
    EXPECT_GE(n, 15u);
    EXPECT_LE(n, 21u);
    EXPECT_EQ(ghost->_rec.size() % GhostRun::STRIDE, 0u);
    for (size_t s = 1; s < n; ++s) {
        const double gap = ghost->_rec[s * 5] - ghost->_rec[(s - 1) * 5];
        EXPECT_GE(gap, 3 * TICK - 1e-5) << s;
        EXPECT_LE(gap, 4 * TICK + 1e-5) << s;
    }

    // Over a long run the rate holds: never more than 20 a second.
    ticks(60 * 59);
    EXPECT_LE(ghost->_rec_samples(), 20u * 60u + 1u);
    EXPECT_GE(ghost->_rec_samples(), 15u * 60u);
}

TEST_F(GhostRunTest, NoHeroNoSamplesButTheClockRuns) {
    hero.reset();  // a freed hero reads as none
    ticks(30);
    EXPECT_NEAR(ghost->clock, 0.5, 1e-9);
    EXPECT_TRUE(ghost->_rec.empty());
}

// ---------------------------------------------------------------- files

TEST_F(GhostRunTest, SaveAndPlayRoundTripAndSaveReplaces) {
    EXPECT_FALSE(GhostRun::exists("W1-1"));
    EXPECT_FALSE(fs::exists(user / "ghosts"));
    hero->set_global_position({4, 5, 6});
    ticks(10);
    ASSERT_GE(ghost->_rec_samples(), 2u);
    ASSERT_TRUE(ghost->save_for("W1-1"));  // makes the profile's folder
    EXPECT_TRUE(GhostRun::exists("W1-1"));
    EXPECT_EQ(*GhostRun::path_for("W1-1"), ghost_file("W1-1"));

    auto back = GhostRun::load(ghost_file("W1-1"));
    ASSERT_TRUE(back);
    EXPECT_EQ(*back, ghost->_rec);
    EXPECT_TRUE(ghost->play("W1-1"));
    EXPECT_EQ(ghost->_play, ghost->_rec);

    // A later, longer run replaces the file whole; no temporary is left beside it.
    ticks(50);
    ASSERT_TRUE(ghost->save_for("W1-1"));
    back = GhostRun::load(ghost_file("W1-1"));
    ASSERT_TRUE(back);
    EXPECT_EQ(*back, ghost->_rec);
    EXPECT_EQ(std::distance(fs::directory_iterator(ghost_file("W1-1").parent_path()), fs::directory_iterator()), 1);
}

TEST_F(GhostRunTest, SaveThatCannotWriteIsSkipped) {
    // The profile's folder is a file: nothing can be written into it.
    write_bytes(user / "ghosts" / "t_ghost", "not a folder");
    ticks(10);
    EXPECT_FALSE(ghost->save_for("W1-2"));
    EXPECT_FALSE(ghost->play("W1-2"));
    EXPECT_FALSE(ghost->_ghost);
}

TEST(GhostRunDecode, WholeSamplesAndDamagedFiles) {
    auto nums = [](size_t n) {
        std::vector<float> v(n);
        for (size_t i = 0; i < n; ++i) v[i] = float(i / 5) + 0.1f * float(i % 5);
        return v;
    };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    std::vector<float> with_nan = nums(10), with_inf = nums(15);
    with_nan[7] = nan;
    with_inf[0] = -inf;
    const std::string good = eng::encode_float_array(nums(10));

    struct Case {
        const char* what;
        std::string bytes;
        size_t want;  // numbers kept; 0 = refused
    } cases[] = {
        {"empty file", "", 0},
        {"no numbers", eng::encode_float_array({}), 0},
        {"one sample", eng::encode_float_array(nums(5)), 0},
        {"nine numbers", eng::encode_float_array(nums(9)), 0},
        {"two samples", good, 10},
        {"two samples and a stray number", eng::encode_float_array(nums(11)), 10},
        {"two samples and four strays", eng::encode_float_array(nums(14)), 10},
        {"three samples", eng::encode_float_array(nums(15)), 15},
        {"truncated", good.substr(0, good.size() - 3), 0},
        {"header only", good.substr(0, 12), 0},
        {"trailing bytes", good + "xx", 0},
        {"wrong magic", "QZ5X" + good.substr(4), 0},
        {"wrong type", good.substr(0, 4) + std::string("\x02\0\0\0", 4) + good.substr(8), 0},
        {"text file", "[0, 1, 2, 3, 4, 5, 6, 7, 8, 9]", 0},
        {"NaN", eng::encode_float_array(with_nan), 0},
        {"infinity", eng::encode_float_array(with_inf), 0},
    };
    for (const Case& c : cases) {
        auto got = GhostRun::decode(c.bytes);
        if (c.want == 0) {
            EXPECT_FALSE(got) << c.what;
        } else {
            ASSERT_TRUE(got) << c.what;
            EXPECT_EQ(*got, nums(c.want)) << c.what;
        }
    }
}

TEST_F(GhostRunTest, PlayRefusesInvalidFilesAndTheOldGhostStaysStopped) {
    write_run("W1-1", THREE);
    ASSERT_TRUE(ghost->play("W1-1"));
    ASSERT_TRUE(ghost->_ghost);

    write_run("W1-3", {1, 0, 0, 0, 0});  // one sample
    EXPECT_FALSE(ghost->play("W1-3"));
    EXPECT_FALSE(ghost->_ghost);
    EXPECT_TRUE(ghost->_play.empty());
    EXPECT_EQ(ghost->find_child("Ghost"), nullptr);

    EXPECT_FALSE(ghost->play("W9-9"));  // no file

    // An old file with a stray tail plays its whole samples only.
    std::vector<float> tail = THREE;
    tail.push_back(99);
    tail.push_back(99);
    write_run("W1-4", tail);
    ASSERT_TRUE(ghost->play("W1-4"));
    EXPECT_EQ(ghost->_play, THREE);
    pose_at(10.0);
    expect_vec(ghost_pos(), {20, 2, -4});
}

// ---------------------------------------------------------------- paths

TEST_F(GhostRunTest, BadTapeIdsAndProfilesNeverLeaveTheGhostsFolder) {
    ticks(10);
    const char* bad_tapes[] = {"", ".", "..", "../W1-1", "../../saves/t_ghost", "a/b", "/etc/passwd", "a\\b",
                               ".hidden", "x..y", "tab\there", "nl\n"};
    for (const char* id : bad_tapes) {
        EXPECT_FALSE(GhostRun::is_valid_tape_id(id)) << id;
        EXPECT_FALSE(GhostRun::path_for(id)) << id;
        EXPECT_FALSE(GhostRun::exists(id)) << id;
        EXPECT_FALSE(ghost->save_for(id)) << id;
        EXPECT_FALSE(ghost->play(id)) << id;
    }
    EXPECT_FALSE(GhostRun::path_for(std::string(129, 'A')));
    for (const char* id : {"W1-1", "W1_X", "MM-3", "HOME-tape_2", "a.b"}) {
        auto p = GhostRun::path_for(id);
        ASSERT_TRUE(p) << id;
        EXPECT_EQ(p->parent_path(), user / "ghosts" / "t_ghost") << id;
    }

    for (const char* profile : {"", "..", "../evil", "a/b", "/tmp/x", "sp ace"}) {
        game->profile = profile;
        EXPECT_FALSE(GhostRun::path_for("W1-1")) << profile;
        EXPECT_FALSE(ghost->save_for("W1-1")) << profile;
    }
    game->profile = "t_ghost";

    // Nothing was written anywhere: not even the ghosts folder was made.
    EXPECT_FALSE(fs::exists(user / "ghosts"));
    EXPECT_FALSE(fs::exists(home / "evil"));

    // With no profile service there is no ghost folder at all.
    game.reset();
    EXPECT_FALSE(GhostRun::path_for("W1-1"));
    EXPECT_FALSE(GhostRun::exists("W1-1"));
}

// ---------------------------------------------------------------- replay

TEST_F(GhostRunTest, ReplayBlendsBetweenSamplesAndLingers) {
    write_run("W1-1", THREE);
    ASSERT_TRUE(ghost->play("W1-1"));
    ASSERT_TRUE(ghost->_ghost);
    // Posed at once: the clock (0) is before the first sample, so it stands there.
    expect_vec(ghost_pos(), {0, 0, 0});
    EXPECT_TRUE(ghost->_ghost->is_visible());

    struct Case {
        double t;
        Vec3 pos;
        float yaw;
        int index;
        bool visible;
    } cases[] = {
        {0.5, {0, 0, 0}, 0.0f, 0, true},        // before the first sample
        {1.5, {5, 1, 0}, 0.25f, 0, true},       // halfway between the first two
        {2.0, {10, 2, 0}, 0.5f, 1, true},       // on a sample
        {2.75, {17.5f, 2, -3}, 0.875f, 1, true},
        {3.5, {20, 2, -4}, 1.0f, 2, true},      // after the last: stands there
        {5.0, {20, 2, -4}, 1.0f, 2, true},      // last + 2 s: still shown
        {5.1, {20, 2, -4}, 1.0f, 2, false},     // then gone
    };
    for (const Case& c : cases) {
        pose_at(c.t);
        expect_vec(ghost_pos(), c.pos);
        EXPECT_NEAR(ghost_yaw(), c.yaw, 1e-4) << c.t;
        EXPECT_EQ(ghost->_i, c.index) << c.t;
        EXPECT_EQ(ghost->_ghost->is_visible(), c.visible) << c.t;
    }
}

TEST_F(GhostRunTest, YawBlendsTheShortWayRound) {
    write_run("W1-1", {0, 0, 0, 0, 3.1f, 1, 0, 0, 0, -3.1f});
    ASSERT_TRUE(ghost->play("W1-1"));
    pose_at(0.5);
    // Halfway between 3.1 and -3.1 through pi, never through 0.
    EXPECT_NEAR(std::cos(ghost_yaw()), -1.0f, 1e-4);
    EXPECT_GT(std::fabs(ghost_yaw()), 3.1f);
}

TEST_F(GhostRunTest, ReplayFollowsTheSessionClock) {
    std::vector<float> run;
    for (int s = 0; s <= 40; ++s) run.insert(run.end(), {float(s), float(s) * 2, 0, 0, 0});
    write_run("W2-1", run);

    ghost->clock = 30.0;
    ASSERT_TRUE(ghost->play("W2-1"));
    expect_vec(ghost_pos(), {60, 0, 0});  // where its own run was at 30 s, not at its start
    EXPECT_EQ(ghost->_i, 30);

    // restart keeps the ghost and replays it from its first sample.
    ghost->restart();
    ASSERT_TRUE(ghost->_ghost);
    EXPECT_EQ(ghost->_i, 0);
    expect_vec(ghost_pos(), {0, 0, 0});
    ticks(60);
    expect_vec(ghost_pos(), {2, 0, 0}, 1e-3f);
}

TEST_F(GhostRunTest, GhostFigureAndStop) {
    ASSERT_TRUE(game->record_time("W1-1", 83.456));
    write_run("W1-1", THREE);
    ghost->set_position({100, 0, 0});  // the figure ignores where its parent stands
    ASSERT_TRUE(ghost->play("W1-1"));

    eng::Node3D* fig = ghost->_ghost.get();
    ASSERT_NE(fig, nullptr);
    EXPECT_EQ(fig->get_name(), "Ghost");
    EXPECT_EQ(fig->get_parent(), ghost);
    EXPECT_TRUE(fig->is_set_as_top_level());
    expect_vec(fig->get_global_position(), {0, 0, 0});

    ASSERT_TRUE(ghost->_ghost_label);
    EXPECT_EQ(ghost->_ghost_label->text, "Best run to W1-1 \u00b7 1:23.46");
    EXPECT_EQ(ghost->_ghost_label->font_size, 36);
    EXPECT_EQ(ghost->_ghost_label->outline_size, 10);
    EXPECT_NEAR(ghost->_ghost_label->get_position().y, 2.5f, 1e-6);

    auto meshes = fig->find_descendants_of_type<eng::MeshInstance3D>();
    ASSERT_EQ(meshes.size(), 2u);
    auto capsule = std::dynamic_pointer_cast<eng::CapsuleMesh>(meshes[0]->mesh);
    auto sphere = std::dynamic_pointer_cast<eng::SphereMesh>(meshes[1]->mesh);
    ASSERT_TRUE(capsule && sphere);
    EXPECT_FLOAT_EQ(capsule->radius, 0.36f);
    EXPECT_FLOAT_EQ(capsule->height, 1.35f);
    EXPECT_FLOAT_EQ(meshes[0]->get_position().y, 0.95f);
    EXPECT_FLOAT_EQ(sphere->radius, 0.25f);
    EXPECT_FLOAT_EQ(meshes[1]->get_position().y, 1.83f);
    // One shared translucent glowing material.
    EXPECT_EQ(meshes[0]->material_override, meshes[1]->material_override);
    auto mat = std::dynamic_pointer_cast<eng::StandardMaterial3D>(meshes[0]->material_override);
    ASSERT_TRUE(mat);
    EXPECT_TRUE(mat->is_transparent());
    EXPECT_FLOAT_EQ(mat->albedo_color.a, 0.35f);
    EXPECT_TRUE(mat->emission_enabled);
    EXPECT_FLOAT_EQ(mat->emission_energy_multiplier, 0.6f);

    // A second race replaces the first: one ghost at most.
    write_run("W1-2", THREE);
    ASSERT_TRUE(ghost->play("W1-2"));
    EXPECT_EQ(ghost->find_children_with_prefix("Ghost").size(), 1u);
    EXPECT_EQ(ghost->_ghost_label->text, "Best run to W1-2 \u00b7 --:--.--");

    ghost->stop_ghost();
    EXPECT_FALSE(ghost->_ghost);
    EXPECT_FALSE(ghost->_ghost_label);
    EXPECT_TRUE(ghost->_play.empty());
    EXPECT_EQ(ghost->get_child_count(), 0);
    ticks(5);  // replay with nothing to replay is quiet
    ghost->stop_ghost();  // and stopping twice is harmless
}

TEST(GhostRunWorldTape, TapesOfThisWorld) {
    const std::vector<std::string> missions = {"W1-1", "BONUS"};
    struct Case {
        const char* id;
        const char* map;
        bool want;
    } cases[] = {
        {"W1-1", "w1", true},     {"W1-T9", "w1", true},  {"BONUS", "w1", true},
        {"W10-1", "w1", false},   {"W2-1", "w1", false},  {"", "w1", false},
        {"W1-", "w1", false},     {"w1-1", "w1", false},  {"HUB-x", "hub", true},
    };
    for (const Case& c : cases) EXPECT_EQ(GhostRun::is_world_tape(c.id, c.map, missions), c.want) << c.id << " " << c.map;
}

}  // namespace
