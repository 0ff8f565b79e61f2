#include "selftest/victory_test.h"

#include "engine/scene/scene_tree.h"
#include "greybox/greybox_builder.h"
#include "greybox/greybox_main.h"
#include "selftest/self_test.h"

namespace {

// The controller is still in the scene (a reload ends the routine at its next wait).
bool alive(const GreyboxMain& m) { return m.is_inside_tree() && !m.is_queued_for_deletion(); }

}  // namespace

eng::Task VictoryTest::run(GreyboxMain& m) {
    co_await m._f(60);
    if (!alive(m)) co_return;
    if (!m.builder || m.builder->bosses.empty()) {
        SelfTest::print(SelfTest::format("VICTORY no boss for %s", GreyboxMain::mission.c_str()));
        m.get_tree()->quit(0);
        co_return;
    }
    // The boss's tired phase and last hit point are set through the boss fight, which this
    // build does not drive yet.
    SelfTest::print("VICTORY FAIL the boss cannot be brought to its last hit in this build");
    m.get_tree()->quit(1);
}
