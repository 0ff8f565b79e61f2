/*
 * Switches off what could spoil a jump, then has the bot try each pair of neighbouring steps on
 * every climb route. A failed hop does not end its route: the next one is still tried, so one run
 * lists all the gaps. The total of failed hops decides the exit code.
 */
#include "selftest/climb_test.h"

#include "engine/scene/scene_tree.h"
#include "greybox/greybox_builder.h"
#include "greybox/greybox_main.h"
#include "greybox/greybox_weather.h"
#include "greybox/world_rules.h"
#include "objects/wind_lane.h"
#include "selftest/route_bots.h"
#include "selftest/self_test.h"
#include "selftest/test_kit.h"

eng::Task ClimbTest::run(GreyboxMain& m) {
    m._test_running = true;
    TestKit::lock_camera(m);
    // Every step stays there to be climbed: Ghost Steps on, no storm, no burns, no damage.
    if (m.builder) m.builder->set_ghosts(true);
    if (m.weather) {
        m.weather->force_ghosts = true;
        m.weather->force_calm = true;
    }
    if (m.rules) {
        m.rules->test_cool = true;
        m.rules->test_safe = true;
        if (!m.has_arg("wind"))
            for (const auto& ref : m.rules->_winds)
                if (WindLane* w = ref.get()) w->strength = 0.0;
    }
    int failed_hops = 0;
    for (const RouteBots::Route& r : RouteBots::climb_routes(m.data)) {
        std::string notes;
        int failed = 0;
        // Comparing i + 1 keeps an empty route out of the loop, where size() - 1 would wrap round.
        // Five steps give hops 0->1 to 3->4.
        for (size_t i = 0; i + 1 < r.steps.size(); ++i) {
            RouteBots::Hop h;
            co_await RouteBots::hop(m, r.steps[i], r.steps[i + 1], h);
            if (h.ok) continue;
            ++failed;
            notes += SelfTest::format("%s%d->%d (rise %.1f m, gap %.1f m)", failed > 1 ? ", " : "", int(i), int(i + 1),
                                      h.rise, h.gap);
            SelfTest::print(h.where);
        }
        failed_hops += failed;
        // The guard makes an empty route report 0 hops instead of -1.
        const int hops = r.steps.empty() ? 0 : int(r.steps.size()) - 1;
        SelfTest::print(SelfTest::format("%s %s %s: %d hops%s", TAG, failed ? "FAIL" : "PASS", r.name.c_str(), hops,
                                         failed ? ("  failed: " + notes).c_str() : ""));
    }
    SelfTest::print(SelfTest::format("%s SUMMARY %d failed hops", TAG, failed_hops));
    m.get_tree()->quit(failed_hops > 0 ? 1 : 0);
}
