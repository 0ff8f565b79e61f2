/*
 * Wears two outfits in turn and judges their effect on the live world: a speed factor of 1.2, then
 * the kinds of marker that get a beam. For the second check the hero is put at one spot after
 * another, the rules get 20 frames, and the beams are tallied by the type of their marker. A spot
 * without a marker counts as a failure of its own.
 */
#include "selftest/hat_test.h"

#include "engine/scene/scene_tree.h"
#include "greybox/greybox_main.h"
#include "greybox/map_keys.h"
#include "greybox/world_rules.h"
#include "player/outfits.h"
#include "player/qz5_player.h"
#include "selftest/self_test.h"
#include "selftest/test_kit.h"

#include <cmath>

using eng::Vec3;

eng::Task HatTest::run(GreyboxMain& m) {
    co_await m._f(60);
    int fails = 0;
    QZ5Player* p = m.player;

    Outfits::wear("durag", p, m.vis);
    const double mult = p ? p->speed_mult : 0.0;
    const bool fast = std::abs(mult - 1.2) < 1e-5;
    fails += !fast;
    SelfTest::print(SelfTest::format("HAT %s durag speed x%.2f", fast ? "PASS" : "FAIL", mult));

    // A beam seen from several spots counts each time: the counts add up over the spots.
    Outfits::wear("cans", p, m.vis);
    eng::Json by_kind = eng::Json::object();
    for (const char* id : SPOTS) {
        MapEntry spot = m.marker_by_id(id);
        if (!p || MarkerKeys::id(*spot).empty()) {
            SelfTest::print(SelfTest::format("HAT FAIL spot %s: no such marker on %s", id, m.map_id.c_str()));
            ++fails;
            continue;
        }
        p->teleport(MarkerKeys::pos(*spot) + Vec3(6.0f, 0.5f, 0.0f), p->facing);
        co_await m._f(20);
        // The world may have left the tree during the wait, and the beams are read through its
        // rules.
        if (!m.is_inside_tree() || !m.rules) co_return;
        for (const auto& [beam_id, beam] : m.rules->_beams) {
            if (!beam.get()) continue;
            const std::string kind = MarkerKeys::type(*m.marker_by_id(beam_id));
            by_kind[kind] = by_kind.value(kind, 0) + 1;
        }
    }
    // A kind gets its key with its first live beam, so one tape beam at one spot is enough to
    // fail.
    const bool beams = by_kind.value("part", 0) > 0 && !by_kind.contains("tape");
    fails += !beams;
    SelfTest::print(SelfTest::format("HAT %s cans beams by kind %s", beams ? "PASS" : "FAIL", by_kind.dump().c_str()));
    SelfTest::print(SelfTest::format("HAT SUMMARY %d failed", fails));
    m.get_tree()->quit(0);
}
