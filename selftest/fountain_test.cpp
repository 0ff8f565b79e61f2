// The fountain test: two scripted climbs on the hub, each judged by where the hero ends up.
#include "selftest/fountain_test.h"

#include "core/game.h"
#include "core/settings.h"
#include "engine/input/input.h"
#include "greybox/greybox_main.h"
#include "player/qz5_camera.h"
#include "player/qz5_player.h"
#include "selftest/self_test.h"

#include <cmath>
#include <numbers>

using eng::Vec3;
using S = QZ5Player::S;

namespace {

constexpr double PI = std::numbers::pi;

std::string vec_text(const Vec3& v) { return SelfTest::format("(%g, %g, %g)", v.x, v.y, v.z); }

}  // namespace

eng::Task FountainTest::climb(GreyboxMain& m, Vec3 start, double yaw, bool& on_pole) {
    QZ5Player* p = m.player;
    eng::Input& in = eng::Input::singleton();
    p->teleport(start, yaw);
    p->view_yaw = yaw;
    if (m.cam) m.cam->yaw = yaw;
    co_await m._f(15);
    in.action_press("move_forward");
    on_pole = false;
    for (int t = 0; t < 6 && !on_pole; ++t) {
        co_await m._f(6);
        in.action_press("jump");
        co_await m._f(3);
        in.action_release("jump");
        for (int w = 0; w < 30 && !on_pole; ++w) {
            if (p->state_name() == "pole") on_pole = true;
            else co_await m._f(1);
        }
    }
    SelfTest::print(SelfTest::format("%s on pole: %s", TAG, SelfTest::yes(on_pole)));
    // Off the top: in the air and falling, after the climb has had time to start.
    for (int w = 0; w < 400; ++w) {
        if (w > 40 && p->state == S::AIR && p->vy < 0.0) break;
        co_await m._f(1);
    }
    for (int w = 0; w < 80 && !p->is_on_floor(); ++w) co_await m._f(1);
    in.action_release("move_forward");
    co_await m._f(10);
}

eng::Task FountainTest::run(GreyboxMain& m) {
    m._test_running = true;
    QZ5Player* p = m.player;
    if (!p) {
        SelfTest::print(SelfTest::format("%s FAIL set-up: the world has no hero", TAG));
        SelfTest::print(SelfTest::format("%s SUMMARY %d failed", TAG, 1));
        m.get_tree()->quit(0);
        co_return;
    }
    // Nothing but the test may turn the camera.
    if (m.cam) m.cam->locked = true;
    if (Settings* s = Settings::instance()) s->options["auto_camera"] = false;
    co_await m._f(30);
    int fails = 0;
    bool on_pole = false;

    // The golden mic stand: up from the record to the tape on its top.
    const int tapes_before = m.counts.value("tape", 0);
    co_await climb(m, Vec3(1.6f, 7.95f, 0.0f), PI / 2, on_pole);
    Game* game = Game::instance();
    const bool got = m.counts.value("tape", 0) > tapes_before || (game && game->has_tape("HUB-5"));
    if (!got) ++fails;
    SelfTest::print(SelfTest::format("%s %s mic stand -> tape: got=%s at %s state=%s", TAG, got ? "PASS" : "FAIL",
                                     SelfTest::yes(got), vec_text(p->get_global_position()).c_str(),
                                     p->state_name().c_str()));

    // The lookout pole: from the ledge under the plaza's edge back up onto the plaza.
    co_await climb(m, Vec3(3.3f, -5.8f, -42.5f), PI, on_pole);
    const Vec3 at = p->get_global_position();
    const bool back = at.y > -0.5f && std::hypot(at.x, at.z) < 38.0f;
    if (!back) ++fails;
    SelfTest::print(SelfTest::format("%s %s ledge pole -> plaza: at %s state=%s", TAG, back ? "PASS" : "FAIL",
                                     vec_text(at).c_str(), p->state_name().c_str()));

    SelfTest::print(SelfTest::format("%s SUMMARY %d failed", TAG, fails));
    m.get_tree()->quit(0);
}
