/*
 * Plays the bosses one after another with a bot that waits in the arena until the boss's phase
 * reads "tired", teleports next to it, punches once and goes back. Each fight is a loop of
 * simulated ticks that tops the hero's Volume up, so the fight goes on while the loss is added up
 * for the report. After a fight the defeat gets time to settle before the boss is judged by its
 * state and its flag. Failures over all bosses decide the exit code.
 */
#include "selftest/boss_test.h"

#include "core/game.h"
#include "engine/scene/scene_tree.h"
#include "greybox/greybox_builder.h"
#include "greybox/greybox_main.h"
#include "greybox/world_rules.h"
#include "objects/boss.h"
#include "player/qz5_player.h"
#include "selftest/self_test.h"
#include "selftest/test_kit.h"

using eng::Vec3;

eng::Task BossTest::run(GreyboxMain& m) {
    m._test_running = true;
    TestKit::lock_camera(m);
    // A copy of the weak references, so the walk does not depend on the builder's own list staying
    // unchanged across the waits.
    std::vector<eng::WeakRef<Boss>> bosses = m.builder ? m.builder->bosses : std::vector<eng::WeakRef<Boss>>{};
    int failed = 0;
    for (const eng::WeakRef<Boss>& ref : bosses) {
        Boss* b = ref.get();
        if (!b || !m.player || !m.rules) continue;
        const MapEntry marker = b->marker;
        const std::string name = marker ? MapData::text(*marker, "name", "?") : "?";
        const std::string flag = marker ? MapData::text(*marker, "flag") : "";
        // Counted in simulated ticks, so the figure reads the same however fast the run goes.
        int64_t ticks = 0;
        // Waits inside the fight must go through this, or the reported seconds come out short.
        auto wait = [&](int n) {
            ticks += n;
            return m._f(n);
        };
        const Vec3 home = b->get_global_position();
        // Inside the arena: the boss wakes once the hero is within its radius.
        const Vec3 arena = home + Vec3(0.0f, 0.3f, float(b->radius - 3.0));
        TestKit::teleport(m, arena, 0.0);
        int hits = 0, lost = 0;
        for (int pass = 0; pass < MAX_PASSES && ref && ref->alive; ++pass) {
            co_await wait(1);
            // Every wait may see the boss die or be freed, so the reference is tested again before
            // each use.
            if (!ref || !ref->alive) break;
            if (m.rules->volume < WorldRules::MAX_VOLUME) {
                lost += WorldRules::MAX_VOLUME - m.rules->volume;
                m.rules->heal(WorldRules::MAX_VOLUME - m.rules->volume);
            }
            if (ref->phase != "tired") continue;
            TestKit::teleport(m, ref->get_global_position() + Vec3(0.0f, 0.2f, 1.6f), 0.0);
            co_await wait(3);
            TestKit::press("attack");
            co_await wait(2);
            TestKit::release("attack");
            int hp = ref ? ref->hp : 0;
            // Gives the punch up to 40 ticks to land; a change in hp, a death or a freed boss ends
            // the wait early.
            for (int i = 0; i < 40 && ref && ref->alive && ref->hp == hp; ++i) {
                co_await wait(1);
            }
            if (!ref || !ref->alive || ref->hp != hp) ++hits;
            if (ref && ref->alive) TestKit::teleport(m, arena, 0.0);
        }
        const double seconds = double(ticks) / 60.0;
        // The defeat settles and sets its flag.
        co_await m._f(90);
        Game* game = Game::instance();
        const bool beaten = !ref || !ref->alive;
        // A boss whose marker names no flag passes on its defeat alone.
        const bool ok = beaten && (flag.empty() || (game && game->flag(flag)));
        if (!ok) ++failed;
        SelfTest::print(SelfTest::format("%s %s %s: %d hits, %.0f s, Volume lost standing in the arena: %d, flag %s", TAG,
                                         ok ? "PASS" : "FAIL", name.c_str(), hits, seconds, lost, flag.c_str()));
    }
    SelfTest::print(SelfTest::format("%s SUMMARY %d failed", TAG, failed));
    m.get_tree()->quit(failed > 0 ? 1 : 0);
}
