// Ring trials driven by a hero body teleported through the pad and the rings: starting on
// entering only, rings in any order and once each, finishing with the time, failing when the
// clock runs out, and what the labels and rings show between runs.
#include "objects/ring_trial.h"

#include "engine/physics/area3d.h"
#include "engine/physics/character_body3d.h"
#include "engine/physics/shape3d.h"
#include "engine/render/label_3d.h"
#include "engine/render/material.h"
#include "engine/render/mesh_instance_3d.h"
#include "engine/scene/scene_tree.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

using eng::Vec3;

namespace {

// Builds a trial from JSON in a live scene tree and moves bodies onto the pad and into the rings
// by setting their positions, with one tick after each move so that the areas can report it. The
// trial's three signals are logged in order in a shared list, which the tests compare with the
// sequence they expect. Because every move costs a tick, the helpers also use up the run's clock,
// and the timing checks allow for that. A test must call make before it uses the pad or the rings.
constexpr double DT = 1.0 / 60.0;
// High above the pad and the rings, so a body parked here touches none of them.
const Vec3 AWAY{0, 50, 0};

struct Trials : ::testing::Test {
    eng::SceneTree tree;
    eng::Node3D* world = nullptr;
    RingTrial* trial = nullptr;
    eng::CharacterBody3D* hero = nullptr;
    std::vector<std::string> events;
    // Stays at -1 until the finished signal delivers a time.
    double secs = -1.0;

    void SetUp() override {
        world = new eng::Node3D("World");
        tree.set_current_scene(world);
        hero = body("Hero", true);
    }
    eng::CharacterBody3D* body(const char* name, bool in_player_group) {
        auto* b = new eng::CharacterBody3D(name);
        // The capsule is 1.8 m tall and raised by half of that, so the body's origin is at its
        // feet.
        b->add_shape(std::make_shared<eng::CapsuleShape3D>(0.4f, 1.8f), eng::Transform3D(eng::Mat3(1.0f), {0, 0.9f, 0}));
        if (in_player_group) b->add_to_group("player");
        // Set before the body joins the world, so it never overlaps the pad or a ring on its way
        // in.
        b->set_position(AWAY);
        world->add_child(b);
        return b;
    }
    // Pad at (10, 0, 20); three rings in world coordinates.
    RingTrial* make(const std::string& extra = R"(, "time": 10, "rings": [[0, 5, 0], [10, 5, 0, 90], [20, 5, 0]])") {
        auto m = std::make_shared<eng::Json>(eng::Json::parse(R"({"type": "trial", "id": "TR.1", "pos": [10, 20])" + extra + "}"));
        trial = world->add(RingTrial::make(m));
        trial->started.connect([this](RingTrial* t) { EXPECT_EQ(t, trial); events.push_back("started"); });
        trial->finished.connect([this](RingTrial* t, double s) {
            EXPECT_EQ(t, trial);
            events.push_back("finished");
            secs = s;
        });
        trial->failed.connect([this](RingTrial* t) { EXPECT_EQ(t, trial); events.push_back("failed"); });
        // Lets the trial run one tick while all bodies are still away, before a test moves any of
        // them.
        tick();
        return trial;
    }
    void tick(int n = 1) {
        for (int i = 0; i < n; ++i) {
            tree.physics_tick(DT);
            tree.process_frame(DT);
            tree.end_frame();
        }
    }
    // Puts a body at a place and lets the areas report.
    void go(eng::Node3D* b, const Vec3& p) {
        b->set_global_position(p);
        tick();
    }
    void on_pad(eng::Node3D* b = nullptr) { go(b ? b : hero, {10, 0.1f, 20}); }
    // Puts the middle of the capsule at the ring's centre by lowering the feet 0.9 m, then parks
    // the body again. That takes two ticks, and leaving makes the next visit a new entry.
    void through(int ring, eng::Node3D* b = nullptr) {
        go(b ? b : hero, trial->_rings[ring].node->get_global_position() - Vec3(0, 0.9f, 0));
        go(b ? b : hero, AWAY);
    }
    eng::Color ring_colour(int i) const { return trial->_rings[i].mat->albedo_color; }
};

TEST_F(Trials, MakeBuildsThePadTheArchAndTheRingsInWorldPlaces) {
    make();
    // The dot in the id becomes an underscore in the node name, while the key below keeps the id
    // as written.
    EXPECT_EQ(trial->get_name(), "Trial_TR_1");
    EXPECT_EQ(trial->key(), "TR.1-trial");
    EXPECT_DOUBLE_EQ(trial->limit, 10.0);
    ASSERT_EQ(trial->ring_total(), 3);
    EXPECT_EQ(trial->passed_count(), 0);
    // Ring places are world coordinates although the trial stands at (10, 0, 20). Read as offsets
    // from the pad, this ring would end up at (20, 5, 20).
    EXPECT_EQ(trial->_rings[1].node->get_global_position(), Vec3(10, 5, 0));
    EXPECT_NEAR(trial->_rings[1].node->get_global_transform().basis[2].x, 1.0f, 1e-5f) << "turned 90 degrees";
    EXPECT_NE(trial->_rings[0].mat, trial->_rings[1].mat) << "each ring has its own material";
    EXPECT_EQ(trial->_pad->get_collision_layer(), 0u) << "nothing detects the pad";
    EXPECT_EQ(trial->_sign->text, "START");
    // The escaped bytes are the UTF-8 form of the middle dot.
    EXPECT_EQ(trial->_info->text, "RING RUN \xC2\xB7 3 RINGS \xC2\xB7 10s");
    EXPECT_EQ(trial->_info->modulate, eng::Color::html("b8e0ff"));
    EXPECT_TRUE(trial->_beam->is_visible());
    EXPECT_FLOAT_EQ(ring_colour(0).a, 0.45f);

    struct Case {
        const char* json;
        const char* key;
    } keys[] = {{R"({"id": "A", "key": "race"})", "race"}, {R"({"id": "A"})", "A-trial"}, {"{}", "-trial"}};
    // An explicit key wins. Otherwise the key is the id plus "-trial", and a missing id counts as
    // empty. These trials never enter the tree, so the unique_ptr frees them.
    for (const Case& c : keys) {
        std::unique_ptr<RingTrial> t(RingTrial::make(std::make_shared<eng::Json>(eng::Json::parse(c.json))));
        EXPECT_EQ(t->key(), c.key) << c.json;
    }
}

TEST_F(Trials, EnteringThePadStartsARunAndRingsCountInAnyOrderOnce) {
    make();
    through(1);  // no run yet: nothing
    EXPECT_EQ(trial->passed_count(), 0);
    on_pad();
    ASSERT_EQ(events, std::vector<std::string>{"started"});
    EXPECT_TRUE(trial->running);
    // The tolerance leaves room for one tick of 0.0167 s, whether or not the starting tick is
    // already taken off the clock.
    EXPECT_NEAR(trial->time_left, 10.0, 0.02);
    EXPECT_EQ(trial->_pad_mat->albedo_color, eng::Color::html("5fe08a"));
    EXPECT_FALSE(trial->_sign->is_visible());
    EXPECT_FALSE(trial->_beam->is_visible());
    go(hero, AWAY);
    on_pad();  // entering again during the run does nothing
    EXPECT_EQ(events.size(), 1u);
    go(hero, AWAY);

    through(2);
    through(2);  // once per run
    EXPECT_EQ(trial->passed_count(), 1);
    EXPECT_EQ(ring_colour(2), eng::Color::html("5fe08a"));
    // Only the first nine characters are compared, up to the first digit of the time left. About
    // eight ticks have passed, so some 9.87 s remain.
    EXPECT_EQ(trial->_info->text.substr(0, 9), "1 / 3   9");
    through(0);
    EXPECT_TRUE(trial->running);
    const double elapsed = trial->elapsed;
    through(1);
    ASSERT_EQ(events, (std::vector<std::string>{"started", "finished"}));
    EXPECT_FALSE(trial->running);
    // The last ring is reached on the first of the two ticks in through. That tick counts towards
    // the time, the one that parks the hero does not.
    EXPECT_NEAR(secs, elapsed + DT, 1e-9) << "the time counted in ticks";
    EXPECT_EQ(trial->_pad_mat->albedo_color, eng::Color::html("3a86ff"));
    for (int i = 0; i < 3; ++i) EXPECT_EQ(ring_colour(i), eng::Color::html("5fe08a")) << i;
    EXPECT_TRUE(trial->_beam->is_visible());

    // A fresh run clears the rings.
    on_pad();
    EXPECT_EQ(events.back(), "started");
    EXPECT_EQ(trial->passed_count(), 0);
    EXPECT_EQ(ring_colour(0), eng::Color::html("ffcf3a"));
}

TEST_F(Trials, TheRunFailsWhenTimeRunsOutAndOnlyANewEntryRestartsIt) {
    make();
    on_pad();
    through(0);
    // Still standing on the pad as the clock runs down.
    on_pad();
    int ticks = 0;
    // A 10 s run lasts about 600 ticks, so the cap of 1000 only stops the loop from hanging if the
    // run never ends.
    while (trial->running && ticks < 1000) {
        tick();
        ++ticks;
        if (trial->time_left < 5.0 && trial->running) { EXPECT_EQ(trial->_info->modulate, eng::Color::html("ff6b6b")); }
    }
    // Three ticks were spent before the loop, two going through the ring and one returning to the
    // pad, so the loop sees that much less of the 10 s.
    EXPECT_NEAR(ticks * DT, 10.0 - 3 * DT, 2 * DT);
    ASSERT_EQ(events, (std::vector<std::string>{"started", "failed"}));
    EXPECT_LE(trial->time_left, 0.0);
    EXPECT_TRUE(trial->_rings[0].passed) << "the last run's rings keep their look";
    EXPECT_FLOAT_EQ(ring_colour(0).a, 1.0f);
    EXPECT_FLOAT_EQ(ring_colour(1).a, 0.45f);
    tick(30);
    EXPECT_EQ(events.size(), 2u) << "staying on the pad does not restart";
    go(hero, AWAY);
    on_pad();
    EXPECT_EQ(events.back(), "started");
}

// The rings are shared between two player bodies, so a run belongs to no single hero. The crate
// lacks the player group and can neither start a run nor pass a ring.
TEST_F(Trials, EitherHeroRunsATrialAndOtherBodiesDoNothing) {
    make();
    auto* crate = body("Crate", false);
    on_pad(crate);
    EXPECT_FALSE(trial->running);
    auto* p2 = body("P2", true);
    on_pad(p2);
    ASSERT_TRUE(trial->running);
    through(0, crate);
    EXPECT_EQ(trial->passed_count(), 0);
    through(0, p2);
    through(1, hero);
    through(2, p2);
    EXPECT_EQ(events.back(), "finished");
}

// With no rings, none are left to pass from the very start, yet that must not count as finished.
// The 70 ticks last 1.17 s, enough to outlast the 1 s limit.
TEST_F(Trials, ATrialWithoutRingsStartsAndCanOnlyFail) {
    make(R"(, "time": 1)");
    EXPECT_EQ(trial->ring_total(), 0);
    on_pad();
    ASSERT_TRUE(trial->running);
    tick(70);
    EXPECT_EQ(events, (std::vector<std::string>{"started", "failed"}));
}

}  // namespace
