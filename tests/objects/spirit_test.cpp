// Spirits against a hero who stands still: chasing and its hysteresis, stomps and touches,
// strikes and Bass Drops by kind, patrols, wall slides, the ghost's flashes, the wisp's fade
// and the wraith's mute.
#include "objects/contract.h"
#include "objects/spirit.h"

#include "engine/physics/static_body3d.h"
#include "engine/render/mesh_instance_3d.h"
#include "engine/scene/scene_tree.h"
#include "player/qz5_player.h"

#include <gtest/gtest.h>

#include <cmath>

using eng::Vec3;

namespace {

// Tick counts in these tests are sixtieths of a second: ticks(60) is one second.
constexpr double DT = 1.0 / 60.0;

struct Spirits : ::testing::Test {
    eng::SceneTree tree;
    eng::Node3D* world = nullptr;
    QZ5Player* hero = nullptr;

    void SetUp() override {
        world = new eng::Node3D("World");
        tree.set_current_scene(world);
        hero = new QZ5Player();
        world->add_child(hero);
        // With his physics step off, gravity does not pull him down, and the vy a test sets is
        // still there when a spirit reads it.
        hero->set_physics_process(false);  // he stands where the test puts him
        hero->set_global_position({0, 0, 0});
    }
    // With wired false the spirit is never told about the hero, which suits tests of mute_amount
    // and of a spirit that has nobody to chase.
    Spirit* spirit(const std::string& kind, const Vec3& at, bool wired = true) {
        Spirit* s = world->add(Spirit::make(kind, at));
        if (wired) s->player = hero;
        return s;
    }
    // The size is the full extent, not half of it: a wall centred on x = 2 and 0.4 thick has its
    // face at 1.8. The yaw is in radians.
    void wall(const Vec3& centre, const Vec3& size, float yaw = 0.0f) {
        auto* w = new eng::StaticBody3D("Wall");
        w->add_shape(std::make_shared<eng::BoxShape3D>(size));
        world->add_child(w);
        w->set_global_position(centre);
        w->set_rotation({0, yaw, 0});
    }
    // One physics step and then one frame, both of the same length, so movement and looks advance
    // together.
    void ticks(int n) {
        for (int i = 0; i < n; ++i) {
            tree.physics_tick(DT);
            tree.process_frame(DT);
        }
    }
    static float flat_dist(const Vec3& a, const Vec3& b) { return std::hypot(a.x - b.x, a.z - b.z); }
};

TEST(SpiritKinds, KindFromName) {
    // Words are found anywhere in the name and in any case, so "Termites" holds "mite". When two
    // words match, wraith goes before ghost and ghost before mite; a name with no known word, or
    // an empty one, becomes a shade.
    const std::pair<const char*, const char*> cases[] = {
        {"Ghost of the Wraith", "wraith"}, {"ghost", "ghost"},     {"Termites (3)", "mite"}, {"WISP", "wisp"},
        {"Contract Killer", "contract"},   {"Hall Monitor", "shade"}, {"", "shade"},         {"Ghostly Mite", "ghost"},
    };
    for (auto [name, kind] : cases) EXPECT_EQ(Spirit::kind_from_name(name), kind) << name;
}

TEST_F(Spirits, ShadeChasesWithinRangeAndKeepsOnUntilFarAway) {
    Spirit* s = spirit("shade", {12, 0, 0});
    ticks(20);
    EXPECT_FALSE(s->_chasing);
    EXPECT_FLOAT_EQ(s->get_global_position().x, 12.0f);  // no patrol: it stands

    s->set_global_position({8.5f, 0, 0});
    ticks(20);
    EXPECT_TRUE(s->_chasing);
    EXPECT_TRUE(s->targeting());
    // 20 ticks at 5.5 m/s cover 1.83 m, so it ends near x = 6.67.
    EXPECT_NEAR(s->get_global_position().x, 8.5f - 5.5f * 20.0f / 60.0f, 0.01f);  // about 1.8 m
    EXPECT_FLOAT_EQ(s->get_global_position().y, 0.0f);

    // At 12 m a resting shade did not start, yet at 15 m a chasing one goes on: the range that
    // ends a chase is wider than the one that begins it, so a hero at the edge does not make it
    // flicker between states.
    s->set_global_position({15, 0, 0});  // between the ranges: still after him
    ticks(1);
    EXPECT_TRUE(s->_chasing);
    s->set_global_position({17, 0, 0});
    ticks(1);
    EXPECT_FALSE(s->_chasing);
    EXPECT_FALSE(s->targeting());
}

TEST_F(Spirits, InertWithoutHeroOrOnceBanished) {
    // 3 m is well inside the chase range, so only the missing hero can explain why it neither
    // moves nor touches.
    Spirit* s = spirit("shade", {3, 0, 0}, false);
    int touched = 0;
    s->touched_player.connect(nullptr, [&](Spirit*) { ++touched; });
    ticks(30);
    EXPECT_FLOAT_EQ(s->get_global_position().x, 3.0f);
    EXPECT_FALSE(s->targeting());
    EXPECT_EQ(touched, 0);
}

TEST_F(Spirits, StompFromAboveBouncesHeroThenBanishes) {
    Spirit* s = spirit("shade", {0.3f, 0, 0});
    double vy_at_report = 0.0;
    int banished = 0;
    // The hero's speed is sampled inside the handler, because after the tick the order of bounce
    // and report could no longer be told apart.
    s->banished.connect(nullptr, [&](Spirit* sp) {
        EXPECT_EQ(sp, s);
        vy_at_report = hero->vy;
        ++banished;
    });
    int touched = 0;
    s->touched_player.connect(nullptr, [&](Spirit*) { ++touched; });
    hero->set_global_position({0, 1.9f, 0});
    hero->vy = -5.0;
    ticks(1);
    EXPECT_EQ(banished, 1);
    EXPECT_GT(vy_at_report, 0.0);  // the bounce came before the report
    EXPECT_FALSE(s->alive);
    EXPECT_EQ(touched, 0);
    // A further second shows that the report is not repeated. The banished spirit is hidden and
    // not freed, which is what lets the test go on reading s.
    ticks(60);
    EXPECT_EQ(banished, 1);
    EXPECT_FALSE(s->is_visible());
    EXPECT_FALSE(s->targeting());
}

TEST_F(Spirits, TouchingFromTheSideOrFallingSlowlyHurtsOnceASecond) {
    Spirit* s = spirit("wraith", {1.2f, 0, 0});  // the wraith stays put
    int touched = 0;
    s->touched_player.connect(nullptr, [&](Spirit*) { ++touched; });
    hero->vy = -0.5;  // falling, but too slowly to stomp
    hero->set_global_position({0, 2.5f, 0});
    ticks(1);
    EXPECT_EQ(touched, 1);
    EXPECT_TRUE(s->alive);
    // The first touch came on tick 1. After 51 ticks the one-second pause still holds, and by tick
    // 66 it has run out.
    ticks(50);
    EXPECT_EQ(touched, 1);
    ticks(15);
    EXPECT_EQ(touched, 2);
    hero->set_global_position({0, 3.3f, 0});  // above the capsule + 0.4 m: out of reach
    // Two seconds, twice the pause between touches, so a hero still in reach would have been hurt
    // again.
    ticks(120);
    EXPECT_EQ(touched, 2);
}

TEST_F(Spirits, StrikesAndBassDropsByKind) {
    Spirit* shade = spirit("shade", {0, 0, 10});
    EXPECT_FALSE(shade->on_hit({0, 1, 12.6f}, 1.5, "punch"));  // 2.6 m > 1.5 + 1
    EXPECT_TRUE(shade->on_hit({0, 1, 12.4f}, 1.5, "punch"));
    EXPECT_FALSE(shade->alive);
    EXPECT_FALSE(shade->on_hit({0, 1, 10}, 1.5, "punch"));  // once only

    Spirit* wraith = spirit("wraith", {20, 0, 0});
    // The mute is read before and after the banishing: nearly full at 5 m while the wraith lives,
    // exactly 0 once it is gone, even at its own position.
    EXPECT_GT(wraith->mute_amount({20, 0, 5}), 0.99);
    // A strike at the wraith's own position is refused and leaves it alive, so distance is not the
    // reason; a Bass Drop is what banishes this kind.
    EXPECT_FALSE(wraith->on_hit({20, 1, 0}, 2.0, "spin"));
    EXPECT_TRUE(wraith->alive);
    EXPECT_FALSE(wraith->on_slam({25.1f, 0, 0}, 3.0));
    // 4.9 m flat is inside 3 + 2. Counting the 3 m of height from its feet would give about 5.7 m
    // and a miss.
    EXPECT_TRUE(wraith->on_slam({24.9f, 3, 0}, 3.0));  // radius + 2 m, flat distance
    EXPECT_DOUBLE_EQ(wraith->mute_amount({20, 0, 0}), 0.0);

    Spirit* mite = spirit("mite", {-20, 0, 0});
    // The reach is 3 + 1 = 4 m here: 4.1 m misses and 3.9 m hits.
    EXPECT_FALSE(mite->on_slam({-24.1f, 0, 0}, 3.0));  // radius + 1 m for the others
    EXPECT_TRUE(mite->on_slam({-23.9f, 0, 0}, 3.0));
}

TEST_F(Spirits, WraithMuteFallsOffOverTheOuterRing) {
    Spirit* w = spirit("wraith", {0, 0, 0}, false);
    // The mute is full up to 9.6 m and then falls evenly to nothing at 16 m: at 12.8 m it is (16 -
    // 12.8) / 6.4 = 0.5. The query height of 7 m has no effect.
    const std::pair<float, double> cases[] = {{0.0f, 1.0}, {9.6f, 1.0}, {12.8f, 0.5}, {16.0f, 0.0}, {30.0f, 0.0}};
    for (auto [d, want] : cases) EXPECT_NEAR(w->mute_amount({d, 7, 0}), want, 1e-5) << d;
    EXPECT_DOUBLE_EQ(spirit("shade", {0, 0, 0}, false)->mute_amount({0, 0, 0}), 0.0);
}

TEST_F(Spirits, PatrolWalksItsPointsInACycle) {
    // A hero 100 m away is out of chase range, so the patrol alone decides the movement.
    hero->set_global_position({0, 0, 100});
    Spirit* s = spirit("shade", {0, 0, 0});
    s->patrol = {{0, 5, 0}, {3, 9, 0}};  // only x and z count
    ticks(38);  // 4.5 m/s: there after 40 ticks
    // The index names the point reached last, not the one it is walking to. 38 ticks cover 2.85 of
    // the 3 m, so it still reads 0.
    EXPECT_EQ(s->_i, 0);
    ticks(2);
    EXPECT_EQ(s->_i, 1);
    EXPECT_NEAR(s->get_global_position().x, 3.0f, 1e-4f);
    EXPECT_FLOAT_EQ(s->get_global_position().y, 0.0f);
    ticks(40);
    EXPECT_EQ(s->_i, 0);
    EXPECT_NEAR(s->get_global_position().x, 0.0f, 1e-4f);
}

TEST_F(Spirits, WallStopsItAndAPointBehindTheWallIsNeverReached) {
    hero->set_global_position({0, 0, 100});
    wall({2, 1, 0}, {0.4f, 2, 6});  // face at x = 1.8
    Spirit* s = spirit("shade", {0, 0, 0});
    s->patrol = {{0, 0, 0}, {4, 0, 0}};
    // Two seconds at patrol speed would be 9 m, far more than the way to the wall, so the spirit
    // has long been pressing against it when it is checked.
    ticks(120);
    EXPECT_EQ(s->_i, 0);
    // The shade's radius is 0.45, so its centre stops at about 1.35; the next check makes sure
    // that it did walk up to the wall.
    EXPECT_LE(s->get_global_position().x, 1.8f - 0.45f + 0.01f);
    EXPECT_GT(s->get_global_position().x, 1.0f);
}

TEST_F(Spirits, SlidesAlongASlantedWallAndStopsInACorner) {
    Spirit* s = spirit("shade", {0, 0, 0});
    // A wall across its way to the hero at 45 degrees: it glides sideways along it.
    hero->set_global_position({6, 0, 0});
    wall({1.5f, 1, 0}, {0.3f, 2, 8}, float(M_PI / 4));
    ticks(30);
    const Vec3 n(std::cos(float(M_PI / 4)), 0, -std::sin(float(M_PI / 4)));  // the wall's face normal
    // The dot product is the signed distance from the wall's middle plane, negative on the
    // spirit's side. It must exceed half the thickness, 0.15, plus 0.3 of the 0.45 radius, which
    // leaves room for contact slack.
    EXPECT_LT(glm::dot(s->get_global_position() - Vec3(1.5f, 0, 0), n), -0.15f - 0.3f);  // kept off it
    EXPECT_GT(std::abs(s->get_global_position().z), 0.5f);

    // A corner that opens toward the spirit: it presses in and stands still.
    Spirit* c = spirit("shade", {-20, 0, 0});
    hero->set_global_position({-14, 0, 0});
    wall({-18.5f, 1, 0}, {0.3f, 2, 4});
    wall({-19.5f, 1, 0.3f}, {2, 2, 0.3f}, 0.0f);
    ticks(60);
    // One second lets it settle in the corner; another half second may then move it less than 1
    // cm, which would catch trembling between the two walls.
    const Vec3 held = c->get_global_position();
    ticks(30);
    EXPECT_LT(flat_dist(held, c->get_global_position()), 0.01f);
    EXPECT_LT(c->get_global_position().x, -18.65f + 0.01f);
}

TEST_F(Spirits, GhostFlashesFirstAfterThreeSecondsThenEveryFewSeconds) {
    Spirit* g = spirit("ghost", {10, 0, 0});
    std::vector<int> at;
    int tick = 0;
    g->flash.connect(nullptr, [&](Spirit*) { at.push_back(tick); });
    // The loop runs on the outer variable, because the handler above stores its value as the time
    // of the flash.
    for (tick = 1; tick <= 60 * 20; ++tick) ticks(1);
    ASSERT_GE(at.size(), 3u);
    EXPECT_NEAR(at[0], 180, 1);
    for (size_t i = 1; i < at.size(); ++i) {
        // Gaps lie between 3.5 and 5.5 s, that is 210 to 330 ticks, with one tick of slack for
        // rounding.
        EXPECT_GE(at[i] - at[i - 1], 3.5 * 60 - 1);
        EXPECT_LE(at[i] - at[i - 1], 5.5 * 60 + 1);
    }
    // It closes to 4 m and never backs away.
    EXPECT_NEAR(flat_dist(g->get_global_position(), hero->get_global_position()), 4.0f, 0.01f);
    EXPECT_NEAR(g->_body->get_position().y, 1.2f, 0.26f);
}

TEST_F(Spirits, ContractSpiritThrowsAHomingContractEveryThreeSecondsInRange) {
    Spirit* c = spirit("contract", {10, 0, 0});
    std::vector<Contract*> thrown;
    c->threw.connect(nullptr, [&](Contract* k) { thrown.push_back(k); });
    // The throw is due on tick 180. Looking at 178 and again at 182 leaves room for the rounding
    // that builds up when 1/60 is added many times.
    ticks(60 * 3 - 2);
    EXPECT_TRUE(thrown.empty());
    ticks(4);
    ASSERT_EQ(thrown.size(), 1u);
    // The contract hangs under the world and not under the spirit, so it does not move along when
    // its thrower does.
    EXPECT_EQ(thrown[0]->get_parent(), world);
    EXPECT_NEAR(thrown[0]->get_global_position().y, 1.6f, 0.5f);
    EXPECT_LT(thrown[0]->vel.x, 0.0f) << "thrown toward the hero";
    c->set_global_position({30, 0, 0});  // out of range: no more throws
    // Four seconds are longer than the throwing interval. Only the count is read afterwards, as
    // the thrown contract may no longer exist by then.
    ticks(60 * 4);
    EXPECT_EQ(thrown.size(), 1u);
}

TEST_F(Spirits, WispFadesInAsTheHeroComesNear) {
    Spirit* w = spirit("wisp", {9.0f, 0, 0});
    hero->set_global_position({0, 10, 0});  // too high above to drift toward
    ticks(1);
    EXPECT_FALSE(w->_body->is_visible());
    w->set_global_position({8.9f, 0, 0});
    ticks(1);
    EXPECT_TRUE(w->_body->is_visible());
    w->set_global_position({6.0f, 0, 0});
    ticks(1);
    // It is invisible at 9 m and has an alpha of 0.75 three metres closer, or 0.25 per metre. The
    // distance is flat: with the hero 10 m up, the distance in space is above 9 m throughout.
    EXPECT_FLOAT_EQ(w->_mat->albedo_color.a, 0.75f);
    EXPECT_FLOAT_EQ(w->get_global_position().x, 6.0f);  // 10 m up: it does not come
}

TEST_F(Spirits, MadeWithBodyMaterialAndGroups) {
    for (const char* kind : {"shade", "ghost", "wraith", "mite", "wisp", "contract"}) {
        Spirit* s = spirit(kind, {0, 0, 50});
        const eng::Vec2 size = Spirit::size_of(kind);
        EXPECT_TRUE(s->is_in_group("hittable")) << kind;
        EXPECT_TRUE(s->is_in_group("slammable")) << kind;
        ASSERT_NE(s->_body, nullptr);
        // The node's origin is at the feet, so the body, centred on itself, sits half its height
        // up.
        EXPECT_FLOAT_EQ(s->_body->get_position().y, size.y / 2) << kind;
        EXPECT_TRUE(s->_look.built);
        EXPECT_DOUBLE_EQ(s->top_y(), size.y);
        const bool see_through = std::string(kind) == "ghost" || std::string(kind) == "wisp";
        // The two see-through kinds blend by alpha and carry no second material pass; the four
        // solid ones are the reverse.
        EXPECT_EQ(s->_mat->transparency == eng::StandardMaterial3D::TRANSPARENCY_ALPHA, see_through) << kind;
        EXPECT_EQ(s->_mat->next_pass == nullptr, see_through) << kind;
    }
    Spirit* a = spirit("shade", {0, 0, 0});
    Spirit* b = spirit("shade", {0, 0, 0});
    EXPECT_NE(a->_mat, b->_mat);  // a fading or flashing body never changes another's
}

}  // namespace
