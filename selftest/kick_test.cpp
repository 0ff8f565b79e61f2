/*
 * Hands the whole check to the wall-kick bot and prints its result as one PASS or FAIL line; the
 * exit code is 0 either way.
 */
#include "selftest/kick_test.h"

#include "engine/scene/scene_tree.h"
#include "greybox/greybox_main.h"
#include "selftest/route_bots.h"
#include "selftest/self_test.h"
#include "selftest/test_kit.h"

eng::Task KickTest::run(GreyboxMain& m) {
    // The world settles first: it runs as ordinary play.
    co_await m._f(30);
    RouteBots::Result r;
    co_await RouteBots::wallkick(m, r);
    SelfTest::print(SelfTest::format("%s %s %s", TAG, r.passed ? "PASS" : "FAIL", r.text.c_str()));
    m.get_tree()->quit(0);
}
