/*
 * Records the last tape, triggers the hub's ending check by hand and films son and hero through a
 * camera of its own. Both positions are read once, before the first wait, so the shot stays fixed
 * while the scene plays on. The closing line only reports what was found; neither answer in it
 * changes the exit code.
 */
#include "selftest/ending_test.h"

#include "core/game.h"
#include "engine/render/camera_3d.h"
#include "engine/scene/scene_tree.h"
#include "greybox/greybox_main.h"
#include "player/qz5_player.h"
#include "selftest/self_test.h"
#include "selftest/test_kit.h"

#include <cmath>
#include <filesystem>

using eng::Vec3;

eng::Task EndingTest::run(GreyboxMain& m) {
    const std::string dir = SelfTest::text(m.args, "endingtest");
    co_await m._f(30);
    Game* game = Game::instance();
    if (game) game->collect_tape(LAST_TAPE);
    m._ending_check();

    // A second run on this profile finds the son of the hub's own start-up first.
    auto* son = dynamic_cast<eng::Node3D*>(m.find_child("Son", false));
    const Vec3 hero = m.player ? m.player->get_global_position() : Vec3(0.0f);
    // Without a son the hero's place stands in for his, so the midpoint falls on the hero himself.
    const Vec3 son_at = son ? son->get_global_position() : hero;
    const double yaw = m.player ? m.player->facing : 0.0;
    const Vec3 forward(float(-std::sin(yaw)), 0.0f, float(-std::cos(yaw)));
    const Vec3 mid = 0.5f * (son_at + hero);
    auto* c = m.add<eng::Camera3D>();
    c->set_name("EndingTestCamera");
    // At yaw 0 forward is (0, 0, -1), so the camera stands 3.6 m to the +z side of the midpoint,
    // looking the way the hero faces.
    c->set_global_position(mid - 3.6f * forward + Vec3(0.0f, 1.5f, 0.0f));
    c->look_at(mid + Vec3(0.0f, 0.8f, 0.0f), Vec3(0.0f, 1.0f, 0.0f));
    c->make_current();
    SelfTest::print(SelfTest::format("ENDING son at %s, Q.Z.5 at %s", TestKit::point(son_at).c_str(), TestKit::point(hero).c_str()));

    for (int i = 0; i < 3; ++i) {
        co_await eng::seconds(WAITS[i]);
        bool ok = false;
        co_await SelfTest::capture(m, TAG, (std::filesystem::path(dir) / SelfTest::format("ending_%d.png", i)).string(), ok);
        if (!ok) co_return;
    }
    const bool there = m.find_child("Son", false) != nullptr;
    SelfTest::print(SelfTest::format("ENDING shown (son there: %s, ending_seen: %s)", SelfTest::yes(there),
                                     SelfTest::yes(game && game->flag("ending_seen"))));
    m.get_tree()->quit(0);
}
