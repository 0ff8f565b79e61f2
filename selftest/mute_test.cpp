/*
 * Plays three scenes one after another in the same running world: hits until the hero is muted,
 * hits with a pickup before the last one, and a drop below the kill height while hurt. Each scene
 * teleports the hero to the same start, waits for things to settle, and keeps a verdict and a
 * sentence for the line printed at the end. The Volume carries over between scenes, so their order
 * matters.
 */
#include "selftest/mute_test.h"

#include "engine/scene/scene_tree.h"
#include "greybox/greybox_main.h"
#include "greybox/world_rules.h"
#include "objects/cue_point.h"
#include "player/qz5_player.h"
#include "selftest/self_test.h"
#include "selftest/test_kit.h"

using eng::Vec3;

eng::Task MuteTest::run(GreyboxMain& m) {
    co_await m._f(30);
    QZ5Player* p = m.player;
    WorldRules* rules = m.rules;
    if (!p || !rules) {
        SelfTest::print(SelfTest::format("%s FAIL the world has no hero or no rules", TAG));
        m.get_tree()->quit(0);
        co_return;
    }
    // Without Cue Points the muted hero comes back at his spawn.
    const Vec3 cue = rules->cue ? rules->cue->respawn_point() : p->spawn;
    // 3 m off on both x and z is about 4.2 m from the cue, so the 2 m limit in the checks
    // separates a hero brought back from one still standing where he was hit.
    const Vec3 start = cue + Vec3(3.0f, 0.0f, 3.0f);
    const double kill = m.data.has("kill_y") ? m.data.kill_y() : DEFAULT_KILL_Y;
    auto from_cue = [&] { return double(glm::length(p->get_global_position() - cue)); };
    auto hits = [&](int n) -> eng::Task {
        for (int i = 0; i < n; ++i) {
            rules->hurt(p->get_global_position() + Vec3(0.0f, 0.0f, -1.0f), "test");
            co_await m._f(150);
        }
    };

    TestKit::teleport(m, start, 0.0);
    co_await m._f(20);
    co_await hits(3);
    // Being near the cue is not enough: the Volume must be full and the input unlocked again, so
    // the return has to be complete by now.
    const bool a = rules->volume == WorldRules::MAX_VOLUME && from_cue() < 2.0 && !p->input_locked;
    const std::string na = SelfTest::format("3 hits -> Muted, back at the Cue Point (%.1f m) with %d bars: %s", from_cue(),
                                            rules->volume, SelfTest::yes(a));

    TestKit::teleport(m, start, 0.0);
    co_await m._f(20);
    co_await hits(2);
    m.spawn_drops(p->get_global_position(), 1);
    co_await m._f(40);
    co_await hits(1);
    const bool b = rules->volume == 1 && from_cue() > 2.0;
    const std::string nb =
        SelfTest::format("2 hits + a CD + 1 hit -> still standing on %d bar: %s", rules->volume, SelfTest::yes(b));

    // The second scene passes with one bar left; without this refill its successor's two hits
    // would mute the hero before he falls.
    rules->heal(WorldRules::MAX_VOLUME);
    TestKit::teleport(m, start, 0.0);
    co_await m._f(20);
    co_await hits(2);
    TestKit::teleport(m, Vec3(start.x, float(kill - 2.0), start.z), 0.0);
    co_await m._f(200);
    const bool c = rules->volume == WorldRules::MAX_VOLUME && from_cue() < 2.0 && !p->input_locked;
    const std::string nc =
        SelfTest::format("2 hits + a fall -> Muted and back at the Cue Point (%.1f m): %s", from_cue(), SelfTest::yes(c));

    SelfTest::print(SelfTest::format("%s %s %s | %s | %s", TAG, a && b && c ? "PASS" : "FAIL", na.c_str(), nb.c_str(),
                                     nc.c_str()));
    m.get_tree()->quit(0);
}
