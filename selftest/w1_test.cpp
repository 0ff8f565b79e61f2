/*
 * Sets off each chain of reveals by the shortest way and then asks whether its tape has left the
 * builder's hidden list. The parts are collected by moving the hero to them, while the slams and
 * the CD count are reported straight to the world rules. Results are gathered first and listed
 * together at the end, so one broken chain does not keep the others from being tried.
 */
#include "selftest/w1_test.h"

#include "engine/physics/area3d.h"
#include "engine/render/label_3d.h"
#include "greybox/greybox_builder.h"
#include "greybox/greybox_main.h"
#include "greybox/world_rules.h"
#include "objects/bass_switch.h"
#include "objects/spirit.h"
#include "player/qz5_player.h"
#include "player/qz5_tuning.h"
#include "selftest/check_list.h"
#include "selftest/self_test.h"
#include "selftest/test_kit.h"

using eng::Vec3;

eng::Task W1Test::run(GreyboxMain& m) {
    m._test_running = true;
    TestKit::lock_camera(m);
    CheckList out(TAG);
    if (!m.player || !m.player->t || !m.rules || !m.builder) {
        out.add("set-up", false);
        out.finish(m);
        co_return;
    }
    const double slam = m.player->t->slam_radius;

    // Standing under each part puts his body inside its touch area.
    std::vector<eng::WeakRef<eng::Area3D>> parts;
    for (eng::Area3D* a : TestKit::touch_areas(m))
        if (MapEntry e = TestKit::marker(a); e && MapData::text(*e, "type") == "part") parts.emplace_back(a);
    // Weak references, checked again on each round, because the waits in this loop give collected
    // areas time to be freed.
    for (const auto& ref : parts) {
        eng::Area3D* a = ref.get();
        if (!a || a->is_queued_for_deletion()) continue;
        TestKit::teleport(m, a->get_global_position() - Vec3(0.0f, 1.0f, 0.0f), 0.0);
        co_await m._f(8);
    }
    const bool t4 = !TestKit::hidden(m, "T4");

    // The slam is reported at the switch's own position with the hero's real slam radius, so he
    // need not go there. With no switch the step is skipped and the T7 check decides.
    if (BassSwitch* valve = TestKit::first(m.builder->switches)) m.rules->on_slam(valve->get_global_position(), slam);
    Spirit* wraith = TestKit::first(m.builder->spirits, [](const Spirit& s) {
        return s.marker && MapData::text(*s.marker, "id") == "X4";
    });
    if (wraith) m.rules->on_slam(wraith->get_global_position(), slam);
    co_await m._f(5);
    const bool t7 = !TestKit::hidden(m, "T7"), t6 = !TestKit::hidden(m, "T6");

    // Reports a count of 100 without picking anything up, so this covers the reward and not the
    // counting.
    m.rules->drops_changed(100);
    co_await m._f(3);
    const bool c100 = !TestKit::hidden(m, "C100");

    const eng::Label3D* sky_label = m.rules->_sky.get();
    const std::string sky_text = sky_label ? sky_label->text : "";
    // An absent label and an empty one count alike as no lyric.
    const bool sky = !sky_text.empty();

    out.add("VANTO parts -> T4", t4);
    out.add("Flood Gate valve -> T7", t7);
    out.add("gym Static Wraith -> T6", t6);
    out.add("100 CDs -> bonus tape", c100);
    out.add("sky lyric on the hook", sky);
    out.print_entries();
    if (sky) SelfTest::print(std::string(TAG) + " sky line: " + sky_text);
    SelfTest::print(out.summary());
    m.get_tree()->quit(out.failed() > 0 ? 1 : 0);
}
