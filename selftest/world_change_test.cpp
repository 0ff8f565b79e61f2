// The world-change test spans the in-place rebuild: the first start wins the tape, the
// rebuilt world's start (told apart by its resume record) checks what changed. The mirror
// test reads the weather as it finds it, so a wet run and a dry run both have an answer.
#include "selftest/world_change_test.h"

#include "core/game.h"
#include "engine/physics/area3d.h"
#include "engine/physics/static_body3d.h"
#include "engine/scene/scene_tree.h"
#include "greybox/greybox_builder.h"
#include "greybox/greybox_main.h"
#include "greybox/greybox_weather.h"
#include "greybox/map_keys.h"
#include "player/qz5_player.h"
#include "selftest/self_test.h"

using eng::Vec3;

namespace {


std::string vec_text(const Vec3& v) { return SelfTest::format("(%g, %g, %g)", v.x, v.y, v.z); }

int drops(const GreyboxMain& m) {
    return m.counts.contains("drop") && m.counts["drop"].is_number() ? m.counts["drop"].get<int>() : 0;
}

bool has_marker(const GreyboxMain& m, const char* id) {
    MapEntry e = m.marker_by_id(id);
    return e && !e->empty();
}

}  // namespace

// Counts the controller's direct children whose name begins with "Rail yard"; rfind from position
// 0 matches only at the start. Nodes queued for deletion are left out, so a fence on its way out
// no longer counts.
int WorldChangeTest::fence_count(const GreyboxMain& m) {
    int n = 0;
    for (const eng::Node* c : m.get_children())
        if (c && !c->is_queued_for_deletion() && c->get_name().rfind("Rail yard", 0) == 0) ++n;
    return n;
}

// On success the PASS line comes from the second start, not from the one that won the tape. Both
// starts exit with 0 whatever they find, so the verdict is in the printed line alone.
eng::Task WorldChangeTest::run(GreyboxMain& m) {
    Game* game = Game::instance();
    // The record must also name this map; one left for another map makes this a first start.
    const bool rebuilt = m._resume.is_object() && m._resume.value("map", std::string()) == m.map_id;
    if (rebuilt) {
        co_await eng::seconds(0.5);
        // The guard has moved only if the new marker is there and the old one is gone; both at
        // once would fail.
        const bool inside = has_marker(m, "N5B") && !has_marker(m, "N5");
        const int fences = fence_count(m), cds = drops(m);
        // The 2 is the number of CDs the first start picked up, so this also checks that the count
        // came through the rebuild.
        const bool ok = fences == 0 && inside && cds == 2 && game && game->has_tape("W1-1");
        SelfTest::print(SelfTest::format("%s %s fences=%d guard_inside=%s cds=%d pos=%s", TAG, ok ? "PASS" : "FAIL", fences,
                                         SelfTest::yes(inside), cds,
                                         vec_text(m.player ? m.player->get_global_position() : Vec3(0.0f)).c_str()));
        m.get_tree()->quit(0);
        co_return;
    }

    MapEntry tape;
    for (const MapEntry& mk : m.data.markers)
        if (mk && MarkerKeys::type(*mk) == marker_type::TAPE && m.mission_id(MarkerKeys::id(*mk)) == "W1-1") {
            tape = mk;
            break;
        }
    // An owned tape would leave nothing to win, so the test stops at set-up.
    const bool owned = game && game->has_tape("W1-1");
    if (!tape || owned || !m.player) {
        SelfTest::print(SelfTest::format("%s FAIL setup (tape marker %s, owned %s)", TAG, SelfTest::yes(tape != nullptr),
                                         SelfTest::yes(owned)));
        m.get_tree()->quit(0);
        co_return;
    }

    // Two CDs through the pickup path a hero's touch takes.
    std::vector<eng::WeakRef<eng::Area3D>> cds;
    // At most two are taken, and held weakly because handling one touch may free nodes. If the map
    // has fewer, the step1 line shows it and the count of 2 fails after the rebuild.
    for (eng::Node* n : m.get_tree()->get_nodes_in_group("drop"))
        if (auto* a = dynamic_cast<eng::Area3D*>(n); a && cds.size() < 2) cds.emplace_back(a);
    for (const auto& ref : cds)
        if (eng::Area3D* a = ref.get()) m._on_touch(m.player, a);
    SelfTest::print(SelfTest::format("%s step1 cds=%d fences=%d", TAG, drops(m), fence_count(m)));

    // The tape changes the world: under this test the rebuild comes at once, without the
    // transition, and this start ends at its next wait.
    m.player->teleport(MarkerKeys::pos(*tape) + Vec3(0.0f, 0.6f, 0.0f));
    // Only a start that was not replaced gets through all 240 frames, so reaching the line after
    // the loop is itself the failure.
    for (int i = 0; i < 240; ++i) {
        co_await m._f(1);
    }
    SelfTest::print(SelfTest::format("%s FAIL no rebuild after the tape", TAG));
    m.get_tree()->quit(0);
}

// Looks at the mirror steps before and after the hero visits the puddle W1, then moves him to W2
// and asks whether entry E5 has appeared. The waits between give the world time to answer each
// move.
eng::Task WorldChangeTest::mirror(GreyboxMain& m) {
    co_await eng::seconds(3.0);
    const double rain = m.weather ? m.weather->rain() : 0.0;
    // A map without weather has rain 0 and is judged as dry.
    const bool wet = rain > 0.15;
    std::vector<eng::WeakRef<eng::StaticBody3D>> steps;
    // The list is copied, and stays empty if there is no builder or no steps for W1; in the wet
    // case that fails, as 4 are wanted.
    if (m.builder)
        if (auto it = m.builder->mirrors.find("W1"); it != m.builder->mirrors.end()) steps = it->second;
    auto visible = [](eng::StaticBody3D* b) { return b && b->is_visible_in_tree(); };
    int before = 0;
    for (const auto& ref : steps)
        if (visible(ref.get())) ++before;

    MapEntry puddle = m.marker_by_id("W1"), roof = m.marker_by_id("W2");
    if (m.player && puddle && !puddle->empty()) m.player->teleport(MarkerKeys::pos(*puddle) + Vec3(0.0f, 0.3f, 0.0f));
    co_await eng::seconds(1.0);
    int solid = 0;
    // A step counts as solid only if it can be seen and is also on collision layer 1, so one that
    // is merely drawn does not pass.
    for (const auto& ref : steps)
        if (eng::StaticBody3D* b = ref.get(); visible(b) && b->get_collision_layer_value(1)) ++solid;

    if (m.player && roof && !roof->empty()) m.player->teleport(MarkerKeys::pos(*roof) + Vec3(0.0f, 0.3f, 0.0f));
    co_await eng::seconds(1.0);
    Game* game = Game::instance();
    // An entry already collected counts as shown too, whether or not it is still on the hidden
    // list.
    const bool shown = (m.builder && !m.builder->hidden.count("E5")) || (game && game->has_entry("W1-E5"));

    const int n = (int)steps.size();
    // With rain 0.40 all 4 steps must be solid, none visible beforehand, and the entry shown. With
    // rain 0.10 no step may be solid and the entry must stay hidden; the number of steps and the
    // count from before are then printed but not judged.
    const bool ok = wet ? solid == n && n == 4 && shown && before == 0 : solid == 0 && !shown;
    SelfTest::print(SelfTest::format("%s %s rain=%.2f steps=%d hidden_before=%d solid_after=%d entry5_shown=%s", MIRROR_TAG,
                                     ok ? "PASS" : "FAIL", rain, n, before, solid, SelfTest::yes(shown)));
    m.get_tree()->quit(0);
}
