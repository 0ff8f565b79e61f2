/*
 * Stages three moments in turn and catches each while it is under way. The first two are started
 * as tasks that run beside the test, which then waits a fixed time, so what their captures show
 * depends on that timing. A missing hero or missing moments ends the run with 1 before anything is
 * played.
 */
#include "selftest/moment_test.h"

#include "core/transition.h"
#include "core/ui_style.h"
#include "engine/scene/scene_tree.h"
#include "greybox/greybox_main.h"
#include "player/qz5_player.h"
#include "selftest/self_test.h"
#include "selftest/test_kit.h"
#include "story/moments.h"

#include <filesystem>

using eng::Vec3;

eng::Task MomentTest::run(GreyboxMain& m) {
    const std::filesystem::path dir = SelfTest::text(m.args, "momenttest");
    auto shot = [&m, dir](const char* name, bool& ok) {
        return SelfTest::capture(m, TAG, (dir / (std::string(name) + ".png")).string(), ok);
    };
    bool ok = false;
    co_await m._f(30);
    if (!m.moments || !m.player) {
        SelfTest::print(SelfTest::format("MOMENTTEST FAIL %s has no moments or no hero", m.map_id.c_str()));
        m.get_tree()->quit(1);
        co_return;
    }

    eng::start(m.moments, m.moments->tape_get(m.player->get_global_position() + Vec3(1.5f, 0.5f, 0.0f),
                                              "Test Tape: The Booth"));
    for (int i = 0; i < 50; ++i) {
        co_await eng::next_frame();
    }
    co_await shot("tape", ok);
    if (!ok) co_return;

    // Leaves the running tape moment some time to play on before the next one begins.
    co_await eng::seconds(3.0);
    // Not waited for: the capture lands in the middle of the flight.
    if (eng::Node3D* b4 = m._bubble_node(m.marker_by_id("B4")))
        eng::start(m.moments, m.moments->world_open(b4, "Bubble 4: BLOCK TINTS"));
    co_await eng::seconds(1.6);
    co_await shot("world_open", ok);
    if (!ok) co_return;

    co_await eng::seconds(3.0);
    Transition* tr = Transition::instance();
    if (tr) {
        tr->loading("World 2: Tallymarks", "Frost Break");
        tr->step(0.55, "Dressing the streets");
    }
    co_await shot("loading", ok);
    if (!ok) co_return;
    // Awaited, unlike the two moments, so the transition gets to its end before the quit.
    if (tr) co_await tr->into_bubble(ui_rgb(0x9ef0ff));
    SelfTest::print("MOMENTTEST done");
    m.get_tree()->quit(0);
}
