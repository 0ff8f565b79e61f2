#include "selftest/victory_test.h"

#include "engine/scene/scene_tree.h"
#include "greybox/greybox_builder.h"
#include "greybox/greybox_main.h"
#include "objects/boss.h"
#include "player/qz5_player.h"
#include "selftest/self_test.h"

eng::Task VictoryTest::run(GreyboxMain& m) {
    co_await m._f(60);
    const std::string& mission = GreyboxMain::mission;
    // The boss whose `during` holds the played round, else the only one.
    Boss* boss = nullptr;
    if (m.builder) {
        for (const auto& ref : m.builder->bosses) {
            Boss* b = ref.get();
            if (!b || !b->marker || !b->marker->contains("during") || !(*b->marker)["during"].is_array()) continue;
            for (const eng::Json& d : (*b->marker)["during"])
                if (d.is_string() && d.get<std::string>() == mission) boss = b;
            if (boss) break;
        }
        if (!boss && m.builder->bosses.size() == 1) boss = m.builder->bosses.front().get();
    }
    if (!boss) {
        SelfTest::print(SelfTest::format("VICTORY no boss for %s", mission.c_str()));
        m.get_tree()->quit(0);
        co_return;
    }
    eng::WeakRef<Boss> wb(boss);
    if (m.player) m.player->teleport(boss->get_global_position() + eng::Vec3(0.0f, 0.3f, 4.0f), 0.0);
    co_await m._f(30);
    if (!wb) co_return;
    // The last hit: the rest follows from the boss's defeat, through the world rules.
    wb->alive = true;
    wb->hp = 1;
    wb->phase = "tired";
    wb->damage();
}
