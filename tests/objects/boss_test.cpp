// The arena boss against a hero held still on a floor: marker keys, plans and speeds, the
// start test, hits only while tired, stomps and touches, rings and bolts, the hop after a hit,
// the single defeat, and the mask material that belongs to one boss alone.
#include "objects/boss.h"

#include "dress/dress_kit.h"
#include "engine/physics/static_body3d.h"
#include "engine/render/mesh_instance_3d.h"
#include "engine/scene/scene_tree.h"
#include "objects/contract.h"
#include "player/qz5_player.h"

#include "tests/support/hero_on_floor.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using eng::Vec3;

namespace {

// Runs a boss in a small scene tree at sixty ticks a second, with a hero whose own physics is off.
// The Fight fixture builds the world, and its boss helper connects the boss's signals to lists and
// counters that the tests read after stepping time. Many tests write active and phase directly to
// reach one attack without playing through the plan before it. A boss works through a plan of
// phases that ends in "tired", takes a hit there, hops, and begins the next plan. The recorders
// are shared by all bosses of a test, so a test with several must clear them or silence the
// earlier boss.
constexpr double DT = 1.0 / 60.0;

MapEntry marker(const std::string& json) { return std::make_shared<eng::Json>(eng::Json::parse(json)); }

// A new fixture is built for each test, so recorders start empty and no boss carries over from one
// test to the next.
struct Fight : ::testing::Test {
    eng::SceneTree tree;
    eng::Node3D* world = nullptr;
    QZ5Player* hero = nullptr;
    std::vector<std::string> hurts;
    std::vector<Vec3> hurt_from;
    std::vector<int> hits;
    std::vector<Vec3> strikes;
    int starts = 0, defeats = 0;

    void SetUp() override {
        world = support::world_with_floor(tree);
        hero = new QZ5Player();
        world->add_child(hero);
        // With physics off he neither falls nor walks, so he stays wherever a test puts him, even
        // in mid-air, and vy changes only when a test or the boss writes it.
        hero->set_physics_process(false);
        hero->set_global_position({0, 0, 40});  // outside the arena
    }

    // The lambdas capture the fixture and append to common lists, so what two bosses report cannot
    // be told apart afterwards. Taking the hero away with player.reset() is how tests make an
    // earlier boss idle.
    Boss* boss(const std::string& json = R"({"type":"boss","pos":[0,0]})") {
        Boss* b = world->add(Boss::make(marker(json)));
        b->player = hero;
        b->hurt_player.connect([this](Vec3 from, std::string what) {
            hurts.push_back(what);
            hurt_from.push_back(from);
        });
        b->took_hit.connect([this](Boss*, int left) { hits.push_back(left); });
        b->defeated.connect([this](Boss*) { ++defeats; });
        b->started.connect([this](Boss*) { ++starts; });
        b->strike_at.connect([this](Vec3 p) { strikes.push_back(p); });
        return b;
    }
    // One step is a whole frame: physics, then process, then the end of the frame. Tests look at
    // the state only between whole frames.
    void step(int n = 1) {
        for (int i = 0; i < n; ++i) {
            tree.physics_tick(DT);
            tree.process_frame(DT);
            tree.end_frame();
        }
    }
    // Adding 0.5 rounds to the nearest tick, so a quotient that falls just under a whole number
    // does not lose one: 0.95 s is 57 ticks.
    void secs(double s) { step(int(s / DT + 0.5)); }
    // The boss's phase forced to "tired" with the clock at its start.
    void tire(Boss* b) {
        // Setting active by hand skips the start test, so "started" is not counted and the hero
        // may stand outside the arena.
        b->active = true;
        b->phase = "tired";
        b->_t = 0.0;
    }
};

// Positions in the marker are ground pairs: the second number becomes z, and the height comes from
// "y", or 0 without it. So [3,4] with y 2 is (3, 2, 4). Listed spots replace the boss's own place;
// they are not added to it.
TEST_F(Fight, MarkerKeysAndDefaults) {
    auto a = Boss::make(marker(R"({"type":"boss","pos":[3,4],"y":2})"));
    EXPECT_EQ(a->kind, "middleman");
    EXPECT_EQ(a->level, 1);
    EXPECT_EQ(a->max_hp, 3);
    EXPECT_EQ(a->hp, 3);
    EXPECT_DOUBLE_EQ(a->radius, 18.0);
    EXPECT_DOUBLE_EQ(a->ground_y, 2.0);
    ASSERT_EQ(a->spots.size(), 1u);  // its own place is its only spot
    EXPECT_EQ(a->spots[0], Vec3(3, 2, 4));
    EXPECT_EQ(a->phase, "");
    auto v = Boss::make(marker(R"({"type":"boss","boss":"vidivavez","pos":[0,0],"spots":[[5,6],[7,8]],"radius":25})"));
    EXPECT_EQ(v->max_hp, 4);
    EXPECT_DOUBLE_EQ(v->radius, 25.0);
    ASSERT_EQ(v->spots.size(), 2u);
    EXPECT_EQ(v->spots[1], Vec3(7, 0, 8));
}

// The plan depends on kind, level and hits already taken. Every row ends in "tired", because
// without that phase the boss could never be hurt.
TEST(BossPlan, PlansSpeedsAndTiredTimes) {
    using P = std::vector<std::string>;
    struct Row {
        const char* kind;
        int level, hits;
        P plan;
    };
    const Row rows[] = {
        {"middleman", 1, 1, {"throw", "stamp", "tired"}},
        {"middleman", 1, 2, {"throw", "stamp", "throw", "stamp", "tired"}},
        {"middleman", 2, 0, {"spread", "stamp", "tired"}},
        {"middleman", 2, 2, {"throw", "spread", "stamp", "throw", "stamp", "tired"}},
        {"middleman", 3, 1, {"spread", "strikes", "stamp", "tired"}},
        {"middleman", 7, 2, {"strikes", "spread", "stamp", "throw", "strikes", "stamp", "tired"}},
        {"vidivavez", 1, 0, {"strikes", "stamp", "tired"}},
        {"vidivavez", 1, 1, {"throw", "strikes", "stamp", "tired"}},
        {"vidivavez", 1, 3, {"strikes", "stamp", "throw", "strikes", "stamp", "tired"}},
    };
    for (const Row& r : rows) EXPECT_EQ(Boss::_plan_for(r.kind, r.level, r.hits), r.plan) << r.kind << r.level << r.hits;

    // This boss never enters a tree; speed and tired time are worked out from its fields alone.
    Boss b;
    b.level = 3;
    b.max_hp = 3;
    // One point left of three stands for two hits taken.
    b.hp = 1;
    EXPECT_NEAR(b._speed(), 1.40, 1e-9);
    EXPECT_DOUBLE_EQ(b._tired_secs(), 2.3);
    b.level = 0;  // below the first round reads as the first
    EXPECT_DOUBLE_EQ(b._tired_secs(), 3.2);
    b.kind = "vidivavez";
    b.max_hp = 4;
    // One point left of four stands for three hits taken, and the level is still 0 from above.
    b.hp = 1;
    EXPECT_NEAR(b._speed(), 1.75, 1e-9);
    EXPECT_DOUBLE_EQ(b._tired_secs(), 2.6);
}

// The start test looks at height as well as distance: 5 m away but 7 m up does not count as being
// in the arena. Once started, the fight stays started, so leaving and returning gives no second
// signal.
TEST_F(Fight, WaitsForTheHeroThenStartsOnce) {
    Boss* b = boss();
    Boss* lone = boss(R"({"type":"boss","pos":[60,0]})");
    lone->player.reset();  // no hero: does nothing at all
    step(10);
    EXPECT_FALSE(b->active);
    EXPECT_EQ(b->phase, "");
    hero->set_global_position({0, 7, 5});  // over the arena but too high
    step(5);
    EXPECT_FALSE(b->active);
    hero->set_global_position({0, 0, 10});
    step();
    // One tick inside the arena is enough: the boss is active and already in the first phase of
    // its plan.
    EXPECT_TRUE(b->active);
    EXPECT_EQ(b->phase, "throw");
    EXPECT_EQ(starts, 1);
    hero->set_global_position({0, 0, 60});
    step(5);
    hero->set_global_position({0, 0, 10});
    step(5);
    EXPECT_EQ(starts, 1);
    EXPECT_FALSE(lone->active);
}

// The rule covers all three ways in, on_hit, on_slam and a direct damage call. A refused blow
// returns false and costs nothing.
TEST_F(Fight, HitsCountOnlyWhileTired) {
    Boss* b = boss();
    b->active = true;
    for (const char* ph : {"", "throw", "stamp", "move"}) {
        b->phase = ph;
        EXPECT_FALSE(b->on_hit({0, 1.2f, 0}, 1.0, "punch")) << ph;
        EXPECT_FALSE(b->on_slam({0, 0, 0}, 3.0)) << ph;
        b->damage();
        EXPECT_EQ(b->hp, 3) << ph;
    }
    tire(b);
    EXPECT_FALSE(b->on_hit({0, 1.2f, 3.0f}, 1.0, "punch"));  // 3 m off, reach 2.6
    EXPECT_FALSE(b->on_slam({6, 0, 0}, 3.0));                // reach 5.5
    EXPECT_TRUE(b->on_hit({0, 1.2f, 2.5f}, 1.0, "kick"));
    EXPECT_EQ(b->hp, 2);
    // Leaving "tired" at once is what keeps one tick from costing two points when a punch and a
    // slam land together.
    EXPECT_EQ(b->phase, "move");
    // A second blow in the same tick finds it moving.
    EXPECT_FALSE(b->on_slam({0, 0, 0}, 3.0));
    // took_hit carries the points left, not the damage dealt.
    EXPECT_EQ(hits, std::vector<int>{2});
    // The hop ends in the next phase of the plan for one hit taken.
    secs(0.9);
    EXPECT_EQ(b->phase, "throw");
    // The plan for one hit is throw, stamp, tired. Its first phase has been taken off and is
    // running, so two remain.
    EXPECT_EQ(b->_plan, (std::vector<std::string>{"stamp", "tired"}));
}

// The only spot is not the starting place, so the first hop moves the boss to x = 4 and the second
// lands where it already stands.
TEST_F(Fight, HopsThroughItsSpots) {
    Boss* b = boss(R"({"type":"boss","pos":[0,0],"spots":[[4,0]]})");
    hero->set_global_position({0, 0, 30});  // far: the boss does not act on him
    tire(b);
    b->damage();
    secs(0.7);
    EXPECT_NEAR(b->get_position().x, 4.0f, 1e-3f);
    tire(b);
    b->damage();
    secs(0.7);
    EXPECT_NEAR(b->get_position().x, 4.0f, 1e-3f);  // one spot: there for good
}

// A stomp needs a tired boss, a falling hero and feet above the line. It turns his fall into a
// rise and must not also count as a touch, hence the empty hurts list.
TEST_F(Fight, StompBouncesTheHeroAndHurtsTheBoss) {
    Boss* b = boss();
    tire(b);
    hero->set_global_position({0.5f, 1.5f, 0});  // feet above top - 1.6 = 1.2
    hero->vy = -3.0;
    step();
    EXPECT_EQ(b->hp, 2);
    EXPECT_GT(hero->vy, 0.0);
    EXPECT_TRUE(hurts.empty());
}

// Place and fall speed are the same as in the stomp test; only the phase differs, and now the hero
// is the one hurt. Contact lasts 1.5 s, so he is hurt at the start and once more a second later.
TEST_F(Fight, TouchingANonTiredBossHurtsOnceASecond) {
    Boss* b = boss();
    b->active = true;
    b->phase = "move";  // no action of its own: only touching
    hero->set_global_position({0.5f, 1.5f, 0});
    hero->vy = -3.0;
    secs(1.5);
    EXPECT_EQ(b->hp, 3);
    ASSERT_EQ(hurts.size(), 2u);
    EXPECT_EQ(hurts[0], "middleman");
    EXPECT_EQ(hurt_from[0], b->get_global_position());
    // A tired boss touched without a stomp does nothing.
    hurts.clear();
    // Feet on the floor and no downward speed make this a plain touch, which a tired boss lets
    // pass.
    tire(b);
    hero->vy = 0.0;
    hero->set_global_position({0.5f, 0, 0});
    step(30);
    EXPECT_TRUE(hurts.empty());
    EXPECT_EQ(b->hp, 3);
}

// The plan is emptied first, so a new one has to be drawn when "tired" runs out. With no hits
// taken the speed is 1.0, phase time equals real time, and 3.3 s is just past the 3.2 s limit.
TEST_F(Fight, TiredWithoutAHitRunsTheSamePlanAgain) {
    Boss* b = boss();
    tire(b);
    b->_plan.clear();
    hero->set_global_position({0, 0, 10});
    secs(3.3);  // 3.2 phase-seconds at level 1, no hits taken
    EXPECT_EQ(b->phase, "throw");
    EXPECT_DOUBLE_EQ(b->_speed(), 1.0);
    // Leaving "tired" must also undo its looks: the stars are hidden and the body is back at its
    // normal height.
    EXPECT_FALSE(b->_dizzy->is_visible());
    EXPECT_EQ(b->_body->get_position().y, 0.0f);
}

// The pose is complete after three ticks. The stars must not be a child of the body, or they would
// take on its lean and sink with it.
TEST_F(Fight, TiredLeansTheBodyButNotTheStars) {
    Boss* b = boss();
    tire(b);
    hero->set_global_position({0, 0, 10});
    step(3);
    EXPECT_NEAR(b->_body->get_rotation().x, 0.35f, 1e-4f);
    EXPECT_NEAR(b->_body->get_position().y, -0.6f, 1e-5f);
    EXPECT_TRUE(b->_dizzy->is_visible());
    EXPECT_NEAR(b->_dizzy->get_rotation().x, 0.0f, 1e-6f);
    EXPECT_NE(b->_dizzy->get_parent(), b->_body);
}

TEST_F(Fight, RingsHurtGroundedHeroesOnce) {
    Boss* b = boss();
    b->active = true;
    b->phase = "stamp";
    hero->set_global_position({0, 0, 8});
    secs(0.95);  // the ring leaves at 0.9
    ASSERT_EQ(b->_rings.size(), 1u);
    secs(1.0);  // middle line passes 8 m at s ~ 8.6
    EXPECT_EQ(std::count(hurts.begin(), hurts.end(), "shockwave"), 1);
    secs(3.0);
    EXPECT_EQ(std::count(hurts.begin(), hurts.end(), "shockwave"), 1);
    EXPECT_TRUE(b->_rings.empty());  // gone past 1.2 x radius

    // Feet 0.9 m above the floor: the ring passes under.
    hurts.clear();
    Boss* c = boss(R"({"type":"boss","pos":[0,0]})");
    c->active = true;
    c->phase = "stamp";
    // The first boss loses its hero, so any shockwave recorded from here on could only come from
    // the second.
    b->player.reset();
    hero->set_global_position({0, 0.9f, 8});
    secs(2.5);
    EXPECT_EQ(std::count(hurts.begin(), hurts.end(), "shockwave"), 0);
}

// Height protects from rings but not from bolts. The phase is forced because a hero this high
// would not start the fight; 7 m is already too much.
TEST_F(Fight, BoltsStrikeAtAnyHeightAndReport) {
    Boss* b = boss(R"({"type":"boss","pos":[0,0],"level":3})");
    b->active = true;
    b->phase = "strikes";
    hero->set_global_position({5, 20, 5});  // high above the floor, still under the bolt
    secs(1.5);                              // the first mark (at the hero) strikes at 1.2 s of age
    ASSERT_FALSE(strikes.empty());
    EXPECT_NEAR(strikes[0].x, 5.0f, 1e-4f);
    // The strike is reported at ground level below the hero, not at his own height of 20 m.
    EXPECT_FLOAT_EQ(strikes[0].y, 0.0f);
    EXPECT_GE(std::count(hurts.begin(), hurts.end(), "red lightning"), 1);
    secs(3.0);
    // A strikes phase at level 3 brings down four bolts, and each mark is removed once its bolt
    // has struck.
    EXPECT_EQ(strikes.size(), 4u);
    EXPECT_TRUE(b->_marks.empty());
}

// Arrival is reported through the boss's own hurt_player signal under the name "contract". From 6
// m at a speed of 8.5 the flight takes under a second; more may follow, so the last check is a
// minimum.
TEST_F(Fight, ThrowsContractsThatHurtWhenTheyArrive) {
    Boss* b = boss();
    b->active = true;
    b->phase = "throw";
    hero->set_global_position({0, 0, 6});
    secs(0.55);
    auto contracts = world->find_descendants_of_type<Contract>();
    ASSERT_EQ(contracts.size(), 1u);
    EXPECT_GT(contracts[0]->vel.z, 0.0f);  // toward the hero
    EXPECT_FLOAT_EQ(contracts[0]->speed, 8.5);
    secs(2.0);
    EXPECT_GE(std::count(hurts.begin(), hurts.end(), "contract"), 1);
}

TEST_F(Fight, SpreadFansFiveContracts) {
    Boss* b = boss(R"({"type":"boss","pos":[0,0],"level":2})");
    b->active = true;
    b->phase = "spread";
    b->_body->set_rotation({0, 0, 0});
    hero->set_global_position({0, 0, 15});
    secs(0.65);
    auto cs = world->find_descendants_of_type<Contract>();
    ASSERT_EQ(cs.size(), 5u);
    std::vector<float> xs;
    for (Contract* c : cs) xs.push_back(c->vel.x);
    // Sorting by sideways speed makes the check independent of spawn order. Index 2 is then the
    // middle of the five, flying almost straight at the hero, with the outer ones well to either
    // side.
    std::sort(xs.begin(), xs.end());
    EXPECT_LT(xs.front(), -4.0f);
    EXPECT_GT(xs.back(), 4.0f);
    EXPECT_NEAR(xs[2], 0.0f, 0.5f);
}

// took_hit with 0 comes at the moment of the blow, while defeated waits for the closing animation.
// The middleman travels to exit_at, or without one ends 18 m along z, and the vidivavez stays
// where it is.
TEST_F(Fight, LastHitReportsZeroThenDefeatsOnceAfterTheAnimation) {
    struct Case {
        const char* json;
        double anim;
        Vec3 end;
    };
    const Case cases[] = {
        {R"({"type":"boss","pos":[0,0]})", 1.3, {0, 0, 18}},
        {R"({"type":"boss","pos":[0,0],"level":2,"exit_at":[5,-3]})", 1.3, {5, 0, -3}},
        {R"({"type":"boss","pos":[0,0],"boss":"vidivavez"})", 0.9, {0, 0, 0}},
    };
    for (const Case& c : cases) {
        // The cases share one fixture, so what the last boss reported has to go before the next
        // one is built.
        hits.clear();
        defeats = 0;
        Boss* b = boss(c.json);
        b->alive = true;
        b->hp = 1;
        tire(b);
        b->damage();
        EXPECT_EQ(hits, std::vector<int>{0}) << c.json;
        EXPECT_FALSE(b->alive);
        EXPECT_EQ(b->phase, "down");
        b->phase = "tired";  // even forced back, a beaten boss takes no more hits
        EXPECT_FALSE(b->on_hit(b->get_global_position(), 2.0, "punch"));
        b->damage();
        EXPECT_EQ(hits.size(), 1u);
        // Put back to "down" so that the closing animation can run its course after the forced
        // phase.
        b->phase = "down";
        // The two waits bracket the end: for 1.3 s, nothing yet at 1.15 s and exactly one defeat
        // by 1.45 s.
        secs(c.anim - 0.15);
        EXPECT_EQ(defeats, 0) << c.json;
        EXPECT_TRUE(b->is_visible());
        secs(0.3);
        EXPECT_EQ(defeats, 1) << c.json;
        EXPECT_FALSE(b->is_visible());
        EXPECT_NEAR(glm::distance(b->get_position(), c.end), 0.0f, 1e-3f) << c.json;
        secs(1.0);
        EXPECT_EQ(defeats, 1);
        // Without a hero this boss stays idle while the following cases run.
        b->player.reset();
    }
}

// The kit hands the same cached material to many objects, so tinting one in place would recolour
// them all. The mask therefore needs a material of its own that is not in the cache.
TEST_F(Fight, HitGreysOnlyItsOwnMask) {
    DressKit::clear_caches();
    Boss* a = boss();
    Boss* b = boss(R"({"type":"boss","pos":[30,0]})");
    ASSERT_NE(a->_mask_mat, b->_mask_mat);
    for (const auto& e : DressKit::_cache) EXPECT_NE(e.res.get(), a->_mask_mat.get()) << e.key;
    const eng::Color clean = b->_mask_mat->albedo_color;
    // Snapshot every cached standard material's colour; a hit must leave them all alone.
    std::vector<eng::Color> before;
    for (const auto& e : DressKit::_cache)
        if (auto m = std::dynamic_pointer_cast<eng::StandardMaterial3D>(e.res)) before.push_back(m->albedo_color);
    const float mask_y = a->_mask->get_scale().y;
    tire(a);
    a->damage();
    EXPECT_NE(a->_mask_mat->albedo_color, clean);
    // One hit moves the colour 34% of the way from its clean value to the grey, and the mask keeps
    // 92% of its height.
    EXPECT_NEAR(a->_mask_mat->albedo_color.r, clean.r + (eng::Color::html("3a3440").r - clean.r) * 0.34f, 1e-4f);
    EXPECT_NEAR(a->_mask->get_scale().y, mask_y * 0.92f, 1e-5f);
    EXPECT_EQ(b->_mask_mat->albedo_color, clean);
    // Colours are paired by position, so the cache must hold the same standard materials in the
    // same order as when the snapshot was taken.
    size_t i = 0;
    for (const auto& e : DressKit::_cache)
        if (auto m = std::dynamic_pointer_cast<eng::StandardMaterial3D>(e.res)) EXPECT_EQ(m->albedo_color, before[i++]) << e.key;
    // A boss built after the hit still gets the clean colour, so the grey did not reach whatever
    // new masks are made from.
    Boss* later = boss(R"({"type":"boss","pos":[60,0]})");
    EXPECT_EQ(later->_mask_mat->albedo_color, clean);
}

// Strike marks are see-through, which the kit's materials are not. Changing a cached material to
// get that would show on everything else that uses it, so the cache is checked while marks are on
// the ground.
TEST_F(Fight, LooksLeaveTheKitsSharedMaterialsAsTheKitMadeThem) {
    DressKit::clear_caches();
    boss(R"({"type":"boss","pos":[0,0]})");
    Boss* v = boss(R"({"type":"boss","pos":[30,0],"boss":"vidivavez","level":3})");
    v->active = true;
    v->phase = "strikes";  // lays translucent strike marks
    secs(0.5);
    ASSERT_FALSE(v->_marks.empty());
    ASSERT_FALSE(DressKit::_cache.empty());
    for (const auto& e : DressKit::_cache) {
        auto m = std::dynamic_pointer_cast<eng::StandardMaterial3D>(e.res);
        // The cast gives null for cached resources of other kinds; the rule on emission and
        // transparency does not concern them.
        if (!m) continue;
        if (m->emission_enabled) {
            EXPECT_EQ(m->emission, m->albedo_color.with_alpha(1.0f)) << e.key;
        }
        EXPECT_EQ(m->transparency, eng::StandardMaterial3D().transparency) << e.key;
    }
}

TEST_F(Fight, LooksOfBothKinds) {
    Boss* m = boss(R"({"type":"boss","pos":[0,0],"level":3})");
    Boss* v = boss(R"({"type":"boss","pos":[30,0],"boss":"vidivavez"})");
    EXPECT_TRUE(m->_tendrils.empty());
    EXPECT_EQ(v->_tendrils.size(), 9u);
    EXPECT_EQ(m->_dizzy->get_child_count(), 4);
    EXPECT_FALSE(m->_dizzy->is_visible());
    // The stars hang at 3.2 x 1.6 = 5.12 m for the vidivavez.
    EXPECT_NEAR(v->_dizzy->get_position().y, 3.2f * 1.6f, 1e-4f);
    // Level 3 pads: 2.07 m up at scale 1.36.
    int pads = 0;
    for (eng::Node* n : m->_body->get_children())
        if (auto* mi = dynamic_cast<eng::MeshInstance3D*>(n))
            if (std::abs(mi->get_position().y - 2.07f) < 1e-4f && std::abs(mi->get_scale().x - 1.36f) < 1e-4f) ++pads;
    // The pads are recognised by height and scale, since nothing else sets them apart among the
    // body's children.
    EXPECT_EQ(pads, 2);
    EXPECT_TRUE(m->is_in_group("hittable"));
    EXPECT_TRUE(m->is_in_group("slammable"));
    // Tendrils writhe once the hero is set.
    hero->set_global_position({30, 0, 50});
    // The hero is 50 m from this boss, well outside its arena, so the tendrils must move before
    // the fight has begun.
    const float yaw0 = v->_tendrils[3]->get_rotation().y;
    step(10);
    EXPECT_NE(v->_tendrils[3]->get_rotation().y, yaw0);
}

}  // namespace
