/*
 * Feeds made-up finger events to the input system and judges them by what the hero and the camera
 * do. Points are given in layout units and turned into window pixels on the way in. The run needs
 * active touch controls and a hero, then goes through stick, jump and camera drag in turn, each
 * with its own finger number and each finger lifted before the next goes down.
 */
#include "selftest/touch_test.h"

#include "core/settings.h"
#include "core/touch_controls.h"
#include "engine/input/input.h"
#include "engine/scene/scene_tree.h"
#include "engine/ui/ui_root.h"
#include "greybox/greybox_main.h"
#include "player/qz5_camera.h"
#include "player/qz5_player.h"
#include "selftest/self_test.h"
#include "selftest/test_kit.h"

#include <algorithm>
#include <cmath>

using eng::Vec2;
using eng::Vec3;

namespace {

Vec2 to_window(Vec2 design) {
    eng::SceneTree* tree = eng::SceneTree::current();
    return tree ? eng::UiRoot::of(*tree).design_to_window(design) : design;
}

void check(int& fails, bool ok, const std::string& name, const std::string& detail = "") {
    if (!ok) ++fails;
    SelfTest::print(SelfTest::format("TOUCH %s %s %s", ok ? "PASS" : "FAIL", name.c_str(), detail.c_str()));
}

}  // namespace

void TouchTest::touch(int finger, Vec2 design, bool down) {
    eng::Input::singleton().parse_input_event(eng::touch_event(finger, to_window(design), down));
}

void TouchTest::drag(int finger, Vec2 design, Vec2 by) {
    eng::Input::singleton().parse_input_event(eng::drag_event(finger, to_window(design), to_window(by)));
}

eng::Task TouchTest::run(GreyboxMain& m) {
    const std::string out = SelfTest::text(m.args, "touchtest");
    co_await m._f(90);
    int fails = 0;
    Settings* settings = Settings::instance();
    TouchControls* tc = settings ? settings->find_child_of_type<TouchControls>(false) : nullptr;
    check(fails, tc && tc->active() && tc->_play_mode, "touch controls up, in play mode",
          tc ? SelfTest::format("active %s, play mode %s", SelfTest::yes(tc->active()), SelfTest::yes(tc->_play_mode))
             : "none made");
    QZ5Player* p = m.player;
    if (!tc || !p) {
        // A missing hero has not been counted by the check above, so the summary reports at least
        // one failure.
        SelfTest::print(SelfTest::format("TOUCH SUMMARY %d failed", std::max(fails, 1)));
        m.get_tree()->quit(0);
        co_return;
    }

    const Vec3 from = p->get_global_position();
    touch(0, Vec2(400, 800), true);
    co_await m._f(2);
    drag(0, Vec2(400, 680), Vec2(0, -120));
    co_await m._f(50);
    const double ran = glm::distance(p->get_global_position(), from);
    check(fails, ran > 2.0, "thumb on the stick: Q.Z.5 runs", SelfTest::format("%.1f m", ran));
    if (!out.empty() && out != "true") {
        bool ok = false;
        co_await SelfTest::capture(m, TAG, out, ok);
        if (!ok) co_return;
    }
    touch(0, Vec2(400, 680), false);
    co_await m._f(20);

    const double y0 = p->get_global_position().y;
    double top = y0;
    touch(1, Vec2(1920 - 200, 1080 - 190), true);
    // The top of the jump falls somewhere inside these 30 frames, so the height is sampled after
    // each one; a single reading at the end could find him back on the ground.
    for (int i = 0; i < 30; ++i) {
        co_await m._f(1);
        top = std::max(top, (double)p->get_global_position().y);
    }
    touch(1, Vec2(1920 - 200, 1080 - 190), false);
    check(fails, top - y0 > 0.8, "tap JUMP: Q.Z.5 jumps", SelfTest::format("%.1f m up", top - y0));

    const double yaw0 = m.cam ? m.cam->yaw : 0.0;
    touch(2, Vec2(1400, 400), true);
    // Twenty steps of 10 units take the finger from x 1400 to 1600, where it is lifted.
    for (int k = 1; k <= 20; ++k) {
        drag(2, Vec2(1400.0f + 10.0f * k, 400), Vec2(10, 0));
        co_await m._f(1);
    }
    touch(2, Vec2(1600, 400), false);
    // Wrapped so that crossing the half turn counts as the small angle it is: from 3.1 to -3.1 the
    // plain difference is -6.2, the wrapped one about 0.08. Without a camera it is 0 and the check
    // fails.
    const double turned = m.cam ? std::abs(eng::wrap_angle(float(m.cam->yaw - yaw0))) : 0.0;
    check(fails, turned > 0.05, "drag on the right: the camera turns");
    SelfTest::print(SelfTest::format("TOUCH SUMMARY %d failed", fails));
    m.get_tree()->quit(0);
}
