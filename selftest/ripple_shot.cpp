/*
 * Hides the HUD, aims a camera of its own at the bubble, starts a ripple and saves two pictures of
 * it; a map without the bubble ends with 1 before a camera is made.
 */
#include "selftest/ripple_shot.h"

#include "engine/render/camera_3d.h"
#include "engine/scene/scene_tree.h"
#include "engine/ui/canvas_layer.h"
#include "greybox/greybox_main.h"
#include "greybox/map_keys.h"
#include "selftest/self_test.h"
#include "selftest/test_kit.h"

using eng::Vec3;

eng::Task RippleShot::run(GreyboxMain& m) {
    const std::string out = SelfTest::text(m.args, "rippleshot");
    co_await m._f(60);
    if (m._hud_layer) m._hud_layer->hide();
    MapEntry b1 = m.marker_by_id("B1");
    eng::Node3D* bubble = m._bubble_node(b1);
    if (!bubble) {
        SelfTest::print(SelfTest::format("RIPPLE FAIL no Sound Bubble B1 on %s", m.map_id.c_str()));
        m.get_tree()->quit(1);
        co_return;
    }
    const Vec3 at = bubble->get_global_position();
    auto* c = m.add<eng::Camera3D>();
    c->set_name("RippleCamera");
    c->set_global_position(at + Vec3(-4.0f, 1.6f, -4.2f));
    c->look_at(at, Vec3(0.0f, 1.0f, 0.0f));
    c->make_current();
    co_await m._f(30);
    // The ripple starts on the side of the bubble that faces the camera, both being offset toward
    // -x and -z.
    m._ripple(b1, at + Vec3(-1.4f, 0.6f, -1.4f));
    // The waits add up: the second picture comes at least 1.2 s after the ripple began.
    const double waits[] = {0.4, 0.8};
    for (int i = 0; i < 2; ++i) {
        co_await eng::seconds(waits[i]);
        bool ok = false;
        co_await SelfTest::capture(m, TAG, SelfTest::suffixed(out, SelfTest::format("_%d", i)), ok);
        if (!ok) co_return;
    }
    SelfTest::print("RIPPLE saved");
    m.get_tree()->quit(0);
}
