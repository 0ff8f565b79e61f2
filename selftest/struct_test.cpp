// The structure test: the hub's bubble locks and Tracklist, or World 1's lifecycle filter,
// campaign round, front office, movers and counts, each recorded as a named PASS or FAIL.
#include "selftest/struct_test.h"

#include "core/game.h"
#include "engine/physics/area3d.h"
#include "engine/scene/scene_tree.h"
#include "greybox/greybox_builder.h"
#include "greybox/greybox_main.h"
#include "greybox/world_rules.h"
#include "greybox/world_structure.h"
#include "objects/cue_point.h"
#include "objects/dig_spot.h"
#include "objects/mover.h"
#include "objects/spirit.h"
#include "player/qz5_player.h"
#include "player/qz5_tuning.h"
#include "selftest/check_list.h"
#include "selftest/self_test.h"
#include "selftest/test_kit.h"
#include "ui/tracklist.h"

#include <algorithm>
#include <cmath>

using eng::Vec3;

namespace {

// The largest ground distance from the mission's spawn that still counts as standing on it; a
// distance of exactly this passes.
constexpr double SPAWN_REACH = 2.0;

// The name if the block has one, else its id, so the lookups below can match either.
std::string block_name(const eng::Json& b) { return MapData::text(b, "name", MapData::text(b, "id")); }

// Counts each block whose name begins with the prefix, so one prefix covers all pieces of a fence.
// Null entries are skipped.
int blocks_named(const Map& map, const std::string& prefix) {
    return (int)std::count_if(map.blocks.begin(), map.blocks.end(),
                              [&](const MapEntry& b) { return b && block_name(*b).rfind(prefix, 0) == 0; });
}

// The match is exact, unlike blocks_named: "VANTO" does not find "VANTO (cruising)", and the
// parked and cruising checks depend on that.
bool has_block(const Map& map, const std::string& name) {
    return std::any_of(map.blocks.begin(), map.blocks.end(), [&](const MapEntry& b) { return b && block_name(*b) == name; });
}

bool has_marker(const Map& map, const std::string& id) {
    return std::any_of(map.markers.begin(), map.markers.end(),
                       [&](const MapEntry& m) { return m && MapData::text(*m, "id") == id; });
}

// The raw map filtered for free play on what the profile owns now.
Map free_play(const Map& raw) {
    // Without a Game the filter gets a default Progression. Progress is read on each call, so a
    // second call after collecting tapes can give a different map from the same raw one.
    Game* game = Game::instance();
    return WorldStructure::filter(raw, "", game ? game->progress() : Progression{});
}

void wipe() {
    if (Game* game = Game::instance()) game->wipe();
}

// The hero stands under a pickup's touch area, so his body is inside it.
eng::Task walk_through(GreyboxMain& m, const std::vector<eng::WeakRef<eng::Area3D>>& areas, size_t n) {
    // Asking for more areas than there are is allowed; the smaller number wins.
    for (size_t i = 0; i < std::min(n, areas.size()); ++i) {
        if (eng::Area3D* a = areas[i].get()) TestKit::teleport(m, a->get_global_position() - Vec3(0.0f, 1.0f, 0.0f), 0.0);
        // Gives physics a few ticks to notice the overlap before the hero moves on. A freed area
        // is skipped, but its wait is kept.
        co_await m._f(6);
    }
}

}  // namespace

// Relies on run() having checked the builder and the player. Nothing is wiped here, so the lock
// checks expect a profile that holds no tapes yet.
eng::Task StructTest::hub(GreyboxMain& m, CheckList& out) {
    // Bubbles that are not found count against the check that expects them.
    std::map<std::string, bool> locked;
    for (const auto& ref : m.builder->spinners) {
        eng::Node3D* s = ref.get();
        if (!s || !s->has_meta("marker")) continue;
        MapEntry e = s->get_meta("marker").as_entry();
        // A bubble counts as locked when the "locked" meta exists, whatever its value is.
        if (e && MapData::text(*e, "type") == "portal") locked[MapData::text(*e, "id")] = s->has_meta("locked");
    }
    // `missing` is the answer for an id that was not found, and each caller picks the one that
    // fails its check: B1 passes true and is negated, B2 passes false and is used as it is.
    auto is_locked = [&](const std::string& id, bool missing) {
        auto it = locked.find(id);
        return it == locked.end() ? missing : it->second;
    };
    out.add("B1 open from the start", !is_locked("B1", true));
    out.add("B2 locked at 0 tapes (needs 3)", is_locked("B2", false));
    out.add("Dodezavov's limo locked (needs 8)", is_locked("M1", false));

    // With the test running the bubble is entered at once and its Tracklist opens.
    if (eng::Area3D* b1 = TestKit::touch_area(m, "B1")) m._on_touch(m.player, b1);
    co_await m._f(2);
    // Both halves of the hand-off are needed: the list is on screen, and the main still remembers
    // which bubble was touched.
    const bool opened = m.tracklist && m.tracklist->is_visible() && m._pending_bubble != nullptr;
    out.add("B1 opens the Tracklist in zoz Odu Ziduz", opened);
    if (m.tracklist) m.tracklist->_cancel();
    co_await m._f(2);
    out.add("Not now closes it", m.tracklist && !m.tracklist->is_visible() && m._pending_bubble == nullptr);
}

// Works on two maps: `m.data`, which belongs to the running world, and a freshly loaded "w1" that
// is only filtered and inspected. Steps 3 to 5 act on the live world and build on each other, so
// their order matters: the catch has to fall between the two walks through the cars.
eng::Task StructTest::world1(GreyboxMain& m, CheckList& out) {
    QZ5Player* p = m.player;
    WorldRules* r = m.rules;
    // free_play() reads the profile, so tapes left from an earlier run would change what the first
    // filter checks see.
    wipe();
    // The spirits stand still, so none of them catches or hurts the hero between the checks.
    for (const auto& ref : m.builder->spirits)
        if (Spirit* s = ref.get()) {
            s->set_physics_process(false);
            s->set_process(false);
        }
    // Taken before walk_through moves the hero; later his position says nothing about the spawn.
    const Vec3 p0 = p->get_global_position();

    // 1. the mission's spawn
    bool at_spawn = false;
    // A missing mission or spawn leaves `at_spawn` false, and the check fails instead of being
    // skipped.
    if (MapEntry q = WorldStructure::mission_of(m.data, "W1-2"); q && q->contains("spawn")) {
        // With a spawn of [12, -4, 0, 90] and the hero at (13, 5, -3), the ground distance is
        // about 1.41, within reach; the height of 5 plays no part.
        const eng::Json& s = (*q)["spawn"];
        // [x, z, y, yaw]: only the ground position matters here.
        if (s.is_array() && s.size() >= 2 && s[0].is_number() && s[1].is_number())
            at_spawn = TestKit::flat(p0, Vec3(float(s[0].get<double>()), 0.0f, float(s[1].get<double>()))) <= SPAWN_REACH;
    }
    out.add("W1-2 starts at the lot entrance", at_spawn);

    // 2. the lifecycle filter, in free play and after three tapes
    const Map raw = MapData::load_map("w1");
    if (raw.valid()) {
        // Filtered before any tape is collected; `won` below repeats the call on the same raw map
        // afterwards.
        const Map fp = free_play(raw);
        out.add("free play: rail yard fenced (7 pieces)", blocks_named(fp, "Rail yard") == 7);
        out.add("free play: no campaign cars, no T2", !has_marker(fp, "F1") && !has_marker(fp, "T2"));
        out.add("free play: VANTO parked, not cruising, no bus",
                has_block(fp, "VANTO") && !has_block(fp, "VANTO (cruising)") && !has_block(fp, "School bus"));
        out.add("free play: yard guard at the gate", has_marker(fp, "N5") && !has_marker(fp, "N5B"));
        if (Game* game = Game::instance())
            for (const char* id : {"W1-1", "W1-4", "W1-3"}) game->collect_tape(id);
        const Map won = free_play(raw);
        out.add("after Last Row Seat: rail yard open, guard inside",
                blocks_named(won, "Rail yard") == 0 && has_marker(won, "N5B") && !has_marker(won, "N5"));
        out.add("after VANTO: it cruises Cascade Rd", has_block(won, "VANTO (cruising)") && !has_block(won, "VANTO"));
        out.add("3 tapes: the school bus runs", has_block(won, "School bus"));
        // Takes the three tapes back, so the live checks that follow do not run on a changed
        // profile.
        wipe();
    } else {
        // When the map does not load, the same seven checks are recorded as failed, so the totals
        // stay comparable between runs. A check renamed or added above needs the same change in
        // this list.
        for (const char* name : {"free play: rail yard fenced (7 pieces)", "free play: no campaign cars, no T2",
                                 "free play: VANTO parked, not cruising, no bus", "free play: yard guard at the gate",
                                 "after Last Row Seat: rail yard open, guard inside", "after VANTO: it cruises Cascade Rd",
                                 "3 tapes: the school bus runs"})
            out.add(name, false);
    }

    // 3. the campaign round and the Hall Monitor's reset
    std::vector<eng::WeakRef<eng::Area3D>> cars;
    // Weak references, because the walks wait between areas and one may be freed meanwhile; it
    // then reads as null.
    for (eng::Area3D* a : TestKit::touch_areas(m))
        if (MapEntry e = TestKit::marker(a); e && MapData::text(*e, "set") == "campaign") cars.emplace_back(a);
    out.add("W1-2: 20 cars to hit", cars.size() == 20);
    co_await walk_through(m, cars, 5);
    // Read before the catch, which is expected to bring the count to 0; the check needs both
    // values.
    const int got = r->set_got("campaign");
    r->_caught();
    co_await m._f(30);
    // all_of is true for an empty list, but then `got` cannot be 5 and the check still fails.
    const bool all_back = std::all_of(cars.begin(), cars.end(), [](const eng::WeakRef<eng::Area3D>& a) {
        return a.get() && a.get()->is_monitoring();
    });
    out.add(SelfTest::format("caught by a Hall Monitor: CDs taken back (had %d)", got),
            got == 5 && r->set_got("campaign") == 0 && all_back);
    // Starts again from the first car, since the five hit earlier were taken back by the catch.
    co_await walk_through(m, cars, cars.size());
    // T2 exists only in the round: in free play it cannot appear, so the check cannot pass.
    out.add("all 20 cars -> T2 appears", has_marker(m.data, "T2") && !TestKit::hidden(m, "T2"));

    // 4. the front office's group of spirits
    const int drops = (int)m.get_tree()->get_nodes_in_group("drop").size();
    std::vector<eng::WeakRef<Spirit>> office;
    for (const auto& ref : m.builder->spirits)
        if (Spirit* s = ref.get(); s && s->marker && MapData::text(*s->marker, "group") == "front_office") office.push_back(ref);
    // Each slam is centred on the spirit itself, so it is in reach wherever it stands. One that is
    // already gone is skipped.
    for (const auto& ref : office) {
        if (Spirit* s = ref.get()) r->on_slam(s->get_global_position(), p->t->slam_radius);
        co_await m._f(2);
    }
    co_await m._f(5);
    // Only the increase counts: 12 drops before and 36 after make 24, which passes the limit of
    // more than 20.
    const int spilled = (int)m.get_tree()->get_nodes_in_group("drop").size() - drops;
    out.add("front office group cleared -> lost & found drops", r->group_left("front_office") == 0 && spilled > 20);

    // 5. three named rides
    auto mover = [&](const char* name) {
        return eng::WeakRef<Mover>(TestKit::first(m.builder->movers, [&](const Mover& mv) { return mv.get_name() == name; }));
    };
    eng::WeakRef<Mover> arm = mover("Transformer arm 1"), lift = mover("Window-washer lift"),
                        freight = mover("Freight car (rolling)");
    // A ride that was not found gets 0 here, and its check below fails on the empty reference, not
    // on the number.
    const double arm0 = arm ? arm->get_rotation().y : 0.0;
    const double lift0 = lift ? lift->get_global_position().y : 0.0;
    const double freight0 = freight ? freight->get_global_position().z : 0.0;
    co_await m._f(90);
    // The arm may turn either way, hence fabs. The lift must have gone up and the freight car
    // towards +z, so for those two the sign matters.
    out.add("transformer arms spin", arm && std::fabs(arm->get_rotation().y - arm0) > 0.2);
    out.add("window-washer lift climbs", lift && lift->get_global_position().y - lift0 > 0.5);
    out.add("freight car rolls", freight && freight->get_global_position().z - freight0 > 0.3);

    // 6. the counts
    const auto live = [](const auto& list) {
        // The builder's lists hold weak references, so their size would include freed objects.
        return (int)std::count_if(list.begin(), list.end(), [](const auto& ref) { return ref.get() != nullptr; });
    };
    const int signs = (int)std::count_if(m.data.markers.begin(), m.data.markers.end(),
                                         [](const MapEntry& e) { return e && MapData::text(*e, "type") == "sign"; });
    out.add("signs, cue points, stashes, way home",
            live(m.builder->cues) >= 8 && live(m.builder->digs) == 4 && signs == 7 && has_marker(m.data, "HOME"));
    // Leaves the test profile wiped for the next run.
    wipe();
}

eng::Task StructTest::run(GreyboxMain& m) {
    CheckList out(TAG);
    if (m.map_id == "home") {
        SelfTest::print(std::string(TAG) + " SUMMARY 0 passed, 0 failed (home: not applicable)");
        m.get_tree()->quit(0);
        co_return;
    }
    // Set before hub() starts, because its bubble check depends on the touch being handled at
    // once.
    m._test_running = true;
    TestKit::lock_camera(m);
    // hub() and world1() use these pointers without testing them again, so a missing one ends the
    // run here with a failed "set-up".
    if (!m.player || !m.player->t || !m.rules || !m.builder) {
        out.add("set-up", false);
        out.finish(m);
        co_return;
    }
    // Any map other than "home" and "hub" gets the World 1 checks.
    if (m.map_id == "hub")
        co_await hub(m, out);
    else
        co_await world1(m, out);
    out.finish(m);
}
