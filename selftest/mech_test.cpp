// The mechanics test: each check sets the hero where its fixture is, lets the world run a fixed
// number of physics ticks and judges what the rules and the objects did.
#include "selftest/mech_test.h"

#include "core/game.h"
#include "engine/input/input.h"
#include "engine/render/mesh_instance_3d.h"
#include "engine/scene/scene_tree.h"
#include "greybox/greybox_builder.h"
#include "greybox/greybox_main.h"
#include "greybox/world_rules.h"
#include "objects/bass_switch.h"
#include "objects/cue_point.h"
#include "objects/dig_spot.h"
#include "objects/mover.h"
#include "objects/record_crate.h"
#include "objects/ring_trial.h"
#include "objects/spirit.h"
#include "player/outfits.h"
#include "player/qz5_player.h"
#include "player/qz5_tuning.h"
#include "selftest/check_list.h"
#include "selftest/self_test.h"
#include "selftest/test_kit.h"
#include "selftest/w1_test.h"

#include <algorithm>
#include <cmath>

using eng::Vec3;
using F = SelfTest;

namespace {

const Vec3 OPEN{0.0f, 0.1f, 30.0f};
const Vec3 SKY{0.0f, 20.0f, 30.0f};
const Vec3 WIND_AT{-45.0f, 0.1f, -10.0f};

double slam_radius(const GreyboxMain& m) { return m.player && m.player->t ? m.player->t->slam_radius : 1.6; }

// A node queued for deletion can still be reached through its ref for a while, so being queued or
// out of the tree counts as gone too, not just an empty ref.
template <class T>
bool gone(const eng::WeakRef<T>& ref) {
    T* o = ref.get();
    return !o || o->is_queued_for_deletion() || !o->is_inside_tree();
}

int drop_nodes(const GreyboxMain& m) { return (int)m.get_tree()->get_nodes_in_group("drop").size(); }

}  // namespace

// Takes the meter through one full cycle: a hit costs a bar, a drop gives it back, and draining it
// to 0 sends the hero to the Cue Point with all bars. For a maximum of M the volume should read M
// - 1, M, 0 and M again; the first two readings are kept in locals, as later steps change the
// volume.
eng::Task MechTest::volume_meter(GreyboxMain& m, CheckList& out) {
    WorldRules* r = m.rules;
    QZ5Player* p = m.player;
    TestKit::teleport(m, OPEN, 0.0);
    co_await m._f(10);
    r->hurt(p->get_global_position() + Vec3(0.0f, 0.0f, -1.0f));
    const int after = r->volume;
    co_await m._f(80);
    // The CD bursts where he stands, so he takes it at once and it heals one bar.
    m.spawn_drops(p->get_global_position(), 1);
    co_await m._f(40);
    const int healed = r->volume;
    while (r->volume > 0) r->_lose(1);
    co_await m._f(130);
    bool back = false;
    // Without a cue, back stays false and the check fails even if the volume was refilled.
    if (r->cue) back = glm::distance(p->get_global_position(), r->cue->respawn_point()) < 1.5f;
    const int max = WorldRules::MAX_VOLUME;
    out.add("Volume meter", after == max - 1 && healed == max && r->volume == max && back,
            F::format("hit -> %d, drop -> %d, muted -> back at the Cue Point with %d bars", after, healed, r->volume));
}

eng::Task MechTest::crate(GreyboxMain& m, CheckList& out) {
    RecordCrate* c = TestKit::first(m.builder->crates);
    if (!c) {
        out.add("crate", false, "burst false, drops spilled 0 (no record crate)");
        co_return;
    }
    eng::WeakRef<RecordCrate> ref(c);
    // Drops from earlier checks may still lie about, so only the growth over this count is judged.
    const int before = drop_nodes(m);
    m.rules->on_strike(c->get_global_position(), 1.0, "punch");
    co_await m._f(30);
    const bool burst = gone(ref);
    const int grew = drop_nodes(m) - before;
    out.add("crate", burst && grew >= 3, F::format("burst %s, drops spilled %d", F::yes(burst), grew));
}

eng::Task MechTest::dig_spot(GreyboxMain& m, CheckList& out) {
    DigSpot* d = TestKit::first(m.builder->digs);
    if (!d) {
        out.add("dig spot", false, "found by Crate Dig false, dug + reward revealed false (no dig spot)");
        co_return;
    }
    eng::WeakRef<DigSpot> ref(d);
    const Vec3 at = d->get_global_position();
    // He stands 1.5 m to the +z side at yaw 0, so the spot lies straight ahead of him when dig is
    // held.
    TestKit::teleport(m, at + Vec3(0.0f, 0.1f, 1.5f), 0.0);
    co_await m._f(5);
    eng::Input& in = eng::Input::singleton();
    in.action_press("dig");
    co_await m._f(20);
    // Fetched anew after each wait, since the spot may have left the world meanwhile; an empty ref
    // then counts as not found or not dug.
    d = ref.get();
    const bool found = d && d->found;
    in.action_release("dig");
    m.rules->on_slam(at, slam_radius(m));
    co_await m._f(5);
    d = ref.get();
    // Done alone isn't enough: the marker LT1 must also have stopped being hidden, which ties the
    // dig to its reward.
    const bool dug = d && d->done && !TestKit::hidden(m, "LT1");
    out.add("dig spot", found && dug, F::format("found by Crate Dig %s, dug + reward revealed %s", F::yes(found), F::yes(dug)));
}

eng::Task MechTest::bass_switch(GreyboxMain& m, CheckList& out) {
    BassSwitch* s = TestKit::first(m.builder->switches);
    if (!s) {
        out.add("Bass Drop switch", false, "pressed false, reward revealed false (no switch)");
        co_return;
    }
    eng::WeakRef<BassSwitch> ref(s);
    // Half a metre off centre, so the switch has to answer to the reach of the slam and not to an
    // exact hit.
    m.rules->on_slam(s->get_global_position() + Vec3(0.5f, 0.0f, 0.0f), slam_radius(m));
    co_await m._f(5);
    s = ref.get();
    const bool pressed = s && s->is_pressed;
    const bool shown = !TestKit::hidden(m, "LT2");
    out.add("Bass Drop switch", pressed && shown, F::format("pressed %s, reward revealed %s", F::yes(pressed), F::yes(shown)));
}

// Tries the last mover of each kind, one after the other. A kind the course lacks leaves its
// result at 0 or false, so the one shared entry fails.
eng::Task MechTest::platforms(GreyboxMain& m, CheckList& out) {
    auto of_kind = [&](const char* kind) {
        return TestKit::last(m.builder->movers, [&](const Mover& mv) { return mv.kind == kind; });
    };
    eng::WeakRef<Mover> moving(of_kind("moving")), falling(of_kind("falling")), vanishing(of_kind("vanishing"));
    double moved = 0.0;
    if (Mover* mv = moving.get()) {
        const Vec3 from = mv->get_global_position();
        co_await m._f(60);
        // This is the straight distance between two moments, not the path: a mover that went 2 m
        // out and 1.8 m back would read 0.2 and fail.
        if ((mv = moving.get())) moved = glm::distance(from, mv->get_global_position());
    }
    bool fell = false;
    if (Mover* mv = falling.get()) {
        TestKit::teleport(m, mv->get_global_position() + Vec3(0.0f, 0.6f, 0.0f), 0.0);
        co_await m._f(80);
        if ((mv = falling.get())) fell = mv->_home.y - mv->get_global_position().y > 0.5f;
    }
    bool vanished = false;
    if (Mover* mv = vanishing.get()) {
        TestKit::teleport(m, mv->get_global_position() + Vec3(0.0f, 0.6f, 0.0f), 0.0);
        co_await m._f(90);
        // A vanished platform is one that still exists with its mesh hidden; an empty ref doesn't
        // count as vanished.
        if ((mv = vanishing.get())) vanished = mv->_mesh && !mv->_mesh->is_visible();
    }
    out.add("platforms", moved > 0.5 && fell && vanished,
            F::format("moving %.1f m in 1 s, falling dropped %s, vanishing went %s", moved, F::yes(fell), F::yes(vanished)));
}

eng::Task MechTest::ring_trial(GreyboxMain& m, CheckList& out) {
    RingTrial* t = TestKit::first(m.builder->trials);
    Game* game = Game::instance();
    if (!t || !game) {
        out.add("ring trial", false, "started false, all 0 rings, best --:--.-- (no ring trial)");
        co_return;
    }
    eng::WeakRef<RingTrial> ref(t);
    const std::string key = t->key();
    // An earlier best time would make best > 0 true without a finish in this run, so it is erased
    // first.
    if (game->data.contains("best") && game->data["best"].is_object()) game->data["best"].erase(key);
    TestKit::teleport(m, t->get_global_position() + Vec3(0.0f, 0.2f, 0.0f), 0.0);
    co_await m._f(10);
    const bool began = ref && ref->running;
    std::vector<Vec3> rings;
    // The centres are copied before he moves to the first ring, so the tour doesn't depend on the
    // ring nodes lasting.
    if (ref)
        for (const TrialRing& ring : ref->_rings)
            if (ring.node) rings.push_back(ring.node->get_global_position());
    for (const Vec3& c : rings) {
        // His position is at his feet, so 0.9 m below the centre puts his body in the ring.
        TestKit::teleport(m, c - Vec3(0.0f, 0.9f, 0.0f), 0.0);
        co_await m._f(6);
    }
    co_await m._f(4);
    const bool stopped = ref && !ref->running;
    const double best = game->best_time(key);
    out.add("ring trial", began && stopped && best > 0.0,
            F::format("started %s, all %d rings, best %s", F::yes(began), ref ? ref->ring_total() : 0, Game::clock(best).c_str()));
}

eng::Task MechTest::wind_lane(GreyboxMain& m, CheckList& out) {
    TestKit::teleport(m, WIND_AT, 0.0);
    double strongest = 0.0;
    for (int i = 0; i < 150; ++i) {
        co_await m._f(1);
        // The peak over 150 ticks is kept, so a push that comes and goes still counts if one tick
        // exceeds 5 m/s.
        if (m.player) strongest = std::max(strongest, (double)glm::length(m.player->wind));
    }
    out.add("wind lane", strongest > 5.0, F::format("strongest push %.1f m/s", strongest));
}

eng::Task MechTest::spirits(GreyboxMain& m, CheckList& out) {
    QZ5Player* p = m.player;
    auto last_kind = [&](const char* kind) {
        return eng::WeakRef<Spirit>(TestKit::last(m.builder->spirits, [&](const Spirit& s) { return s.kind == kind; }));
    };
    eng::WeakRef<Spirit> shade = last_kind("shade"), wraith = last_kind("wraith");
    bool chased = false, stomped = false, zone = false, colour = false;
    if (Spirit* s = shade.get()) {
        TestKit::teleport(m, s->get_global_position() + Vec3(6.0f, 0.1f, 0.0f), 0.0);
        const float d0 = glm::distance(p->get_global_position(), s->get_global_position());
        co_await m._f(20);
        if ((s = shade.get())) {
            // More than 0.5 m must be gained in 20 ticks: from 6 m apart, the gap has to shrink
            // below about 5.5 m.
            chased = d0 - glm::distance(p->get_global_position(), s->get_global_position()) > 0.5f;
            // Dropped onto its head from 3 m, as a jump would come down.
            p->set_physics_process(false);
            p->set_global_position(s->get_global_position() + Vec3(0.0f, 3.0f, 0.0f));
            // He starts at 8 m/s downwards. At that speed alone 3 m take 0.375 s, about 23 ticks,
            // so the 30 ticks below are enough.
            p->vy = -8.0;
            p->set_physics_process(true);
            co_await m._f(30);
            // A spirit already freed and one merely marked not alive both count as stomped.
            stomped = !shade || !shade->alive;
        }
    }
    if (Spirit* w = wraith.get()) {
        TestKit::teleport(m, w->get_global_position() + Vec3(4.0f, 0.1f, 0.0f), 0.0);
        co_await m._f(90);
        // Read before the slam: the mute has to rise above 0.6 near the wraith first, or the later
        // fall below 0.1 would prove nothing.
        zone = m.rules->mute > 0.6;
        if ((w = wraith.get())) {
            m.rules->on_slam(w->get_global_position() + Vec3(1.0f, 0.0f, 0.0f), slam_radius(m));
            co_await m._f(90);
            colour = (!wraith || !wraith->alive) && m.rules->mute < 0.1;
        }
    }
    out.add("spirits", chased && stomped && zone && colour,
            F::format("shade chases %s, stomped %s, mute zone %s, wraith banished + colour back %s", F::yes(chased),
                      F::yes(stomped), F::yes(zone), F::yes(colour)));
}

eng::Task MechTest::outfit_powers(GreyboxMain& m, CheckList& out) {
    QZ5Player* p = m.player;
    Outfits::wear("durag", p, m.vis);
    const bool fast = p->speed_mult == Outfits::DURAG_SPEED;
    const double mult = fast ? p->speed_mult : 0.0;
    Outfits::wear("crown", p, m.vis);
    TestKit::teleport(m, SKY, 0.0);
    eng::Input& in = eng::Input::singleton();
    in.action_press("jump");
    co_await m._f(60);
    const double fall = p->vy;
    in.action_release("jump");
    co_await m._f(120);
    Outfits::wear("bucket", p, m.vis);
    // Falling is a negative vy. With a float_fall of 3 the limit is -3.2, so -3.1 passes and -6
    // fails.
    const bool floated = fall > -p->t->float_fall - 0.2;
    out.add("outfit powers", fast && floated,
            F::format("Black Durag x%.2f speed %s, Zen 99 Crown float fall %.1f m/s %s", mult, F::yes(fast), fall,
                      F::yes(floated)));
}

eng::Task MechTest::guide_tip(GreyboxMain& m, CheckList& out) {
    TestKit::teleport(m, OPEN, 0.0);
    // Leaves at the first tick with a text, so 480 ticks is the limit and not the usual wait.
    for (int i = 0; i < 480 && m.rules->guide_text.empty(); ++i) co_await m._f(1);
    const std::string& tip = m.rules->guide_text;
    out.add("Guide tip", !tip.empty(), F::format("shown after standing still: %s", tip.substr(0, tip.find('\n')).c_str()));
}

// Sets up the shared world once, then awaits the checks one by one. They use the same hero and the
// same input actions, so two at a time would pull him away from each other's fixtures. The results
// gather in one CheckList, which finish closes.
eng::Task MechTest::run(GreyboxMain& m) {
    if (m.map_id == "w1") {
        co_await W1Test::run(m);
        co_return;
    }
    m._test_running = true;
    TestKit::lock_camera(m);
    CheckList out(TAG);
    // Checks such as volume_meter use these pointers without testing them again, so a world
    // lacking one stops here with a single failed entry.
    if (!m.player || !m.player->t || !m.rules || !m.builder) {
        out.add("set-up", false, "the world has no hero or no rules");
        out.finish(m);
        co_return;
    }
    using Check = eng::Task (*)(GreyboxMain&, CheckList&);
    for (Check c : {&volume_meter, &crate, &dig_spot, &bass_switch, &platforms, &ring_trial, &wind_lane, &spirits,
                    &outfit_powers, &guide_tip}) {
        co_await c(m, out);
    }
    out.finish(m);
}
