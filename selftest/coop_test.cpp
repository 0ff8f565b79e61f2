/*
 * Drives a second player through simulated controller and action input and prints a verdict for
 * each expectation. The run takes one of four paths: a map that allows no second player, a world
 * without a co-op layer, a start that already carries Player 2 over from a rebuild, or the full
 * sequence from joining to leaving. The last two share the closing menu steps. Failures are only
 * counted and printed, so the verdict has to be read from the text and not from the exit code.
 */
#include "selftest/coop_test.h"

#include "core/game.h"
#include "engine/input/input.h"
#include "engine/physics/area3d.h"
#include "engine/render/camera_3d.h"
#include "engine/scene/scene_tree.h"
#include "greybox/greybox_builder.h"
#include "greybox/greybox_main.h"
#include "greybox/map_keys.h"
#include "player/coop.h"
#include "player/outfits.h"
#include "player/qz5_camera.h"
#include "player/qz5_player.h"
#include "selftest/self_test.h"
#include "selftest/test_kit.h"
#include "ui/pause_menu.h"

#include <algorithm>
#include <filesystem>
#include <limits>

using eng::Vec3;

namespace {

// "COOP PASS <name> <detail>": the detail after a space, possibly empty.
void check(int& fails, bool ok, const std::string& name, const std::string& detail = "") {
    // The count belongs to the caller, so checks made in menu_and_leave land in the same summary.
    if (!ok) ++fails;
    SelfTest::print(SelfTest::format("COOP %s %s %s", ok ? "PASS" : "FAIL", name.c_str(), detail.c_str()));
}

// Start on the test's controller, as the hardware would send it.
void press_start() {
    eng::Input& in = eng::Input::singleton();
    // Press and release go out together, so the button is up again before the next call and that
    // one counts as a new press.
    in.parse_input_event(eng::joy_button_event(CoopTest::PAD, eng::JOY_BUTTON_START, true));
    in.parse_input_event(eng::joy_button_event(CoopTest::PAD, eng::JOY_BUTTON_START, false));
}

std::string folder(const GreyboxMain& m) {
    const std::string dir = SelfTest::text(m.args, "cooptest");
    // The value "true" is read as the option given without a folder, so no picture is saved.
    return dir == "true" ? "" : dir;
}

// Saves <dir>/<name>; nothing without a folder. False when a capture failed (the run ends).
eng::Task capture(GreyboxMain& m, std::string name, bool& ok) {
    // Set before the folder test, so a run that saves no pictures carries on as if the capture had
    // worked.
    ok = true;
    const std::string dir = folder(m);
    if (dir.empty()) co_return;
    co_await SelfTest::capture(m, "COOP", (std::filesystem::path(dir) / name).string(), ok);
}

// The main camera counts as drawing only with a non-zero cull mask; the test expects zero while
// the screen is split and a restored mask afterwards.
bool main_draws_3d(const GreyboxMain& m) { return m.cam && m.cam->cam && m.cam->cam->cull_mask != 0; }

void finish(GreyboxMain& m, int fails) {
    SelfTest::print(SelfTest::format("COOP SUMMARY %d failed", fails));
    m.get_tree()->quit(0);
}

}  // namespace

eng::Task CoopTest::run(GreyboxMain& m) {
    co_await m._f(60);
    int fails = 0;
    Coop* coop = m.coop;
    const auto& no_coop = Coop::NO_COOP_MAPS;
    if (std::find(no_coop.begin(), no_coop.end(), m.map_id) != no_coop.end()) {
        press_start();
        co_await eng::seconds(0.3);
        // Nobody may be in and nobody may be able to join. A map without any co-op layer meets
        // both conditions too.
        check(fails, !(coop && coop->active()) && !(coop && coop->can_join()), "no Player 2 in " + m.map_id);
        finish(m, fails);
        co_return;
    }
    if (!coop) {
        check(fails, false, "Start on a 2nd controller brings Player 2 in", "(this world has no co-op layer)");
        finish(m, fails);
        co_return;
    }

    // This start came from an in-place rebuild that carried Player 2 along.
    if (m._resume.is_object() && m._resume.contains("p2")) {
        co_await m._f(30);
        check(fails, coop->active() && coop->cam2, "Player 2 still in after the world changed");
        Game* game = Game::instance();
        const int64_t owned = game ? game->tape_count() : -1;
        // Exactly one tape is expected, so the profile must have held none before the run that led
        // here. Without a Game the count is -1 and the check fails.
        check(fails, owned == 1, "the tape counted", SelfTest::format("%lld", (long long)owned));
        co_await menu_and_leave(m, fails);
        // menu_and_leave returns early after a failed capture; the summary is left out if the end
        // of the run has already been requested.
        if (!m.get_tree()->is_quit_requested()) finish(m, fails);
        co_return;
    }

    press_start();
    co_await m._f(10);
    check(fails, coop->active(), "Start on a 2nd controller brings Player 2 in");
    check(fails, !(m.pause_menu && m.pause_menu->visible()), "pause menu stayed shut");
    if (!coop->active()) {
        finish(m, fails);
        co_return;
    }
    check(fails, coop->_view1 && coop->cam2 && !main_draws_3d(m), "split screen up");
    const eng::InputMap& map = eng::Input::singleton().map();
    const auto p2_jump = map.has_action("p2_jump") ? map.action_get_events("p2_jump") : std::vector<eng::InputEvent>{};
    // The first event bound to Player 2's jump must come from the test's own controller, which
    // shows that the action was made for that pad.
    check(fails, !p2_jump.empty() && p2_jump.front().device == PAD, "Player 2 has their own controls");
    check(fails, coop->hat2 != Outfits::current(), "Player 2 wears a different hat", coop->hat2);

    QZ5Player* p1 = m.player;
    // Held weakly because Player 2 can be freed during any of the waits below.
    eng::WeakRef<QZ5Player> p2 = coop->p2;
    const Vec3 p1_at = p1->get_global_position(), p2_at = p2->get_global_position();
    eng::Input& in = eng::Input::singleton();
    in.action_press("p2_move_forward");
    co_await m._f(60);
    // Released before measuring, with ten more frames to slow down, so that the held action does
    // not run on into the later steps.
    in.action_release("p2_move_forward");
    co_await m._f(10);
    if (!p2) co_return;
    const double p2_moved = glm::distance(p2->get_global_position(), p2_at);
    const double p1_moved = glm::distance(p1->get_global_position(), p1_at);
    // Player 1 gets 0.3 m of slack for settling. Moves of 5.0 m and 0.02 m pass, while 5.0 m and
    // 0.5 m fail because the input reached both heroes.
    check(fails, p2_moved > 2.0 && p1_moved < 0.3, "Player 2 runs, Player 1 stays",
          SelfTest::format("p2 moved %.1f m, p1 %.2f m", p2_moved, p1_moved));
    bool shot = false;
    co_await capture(m, "coop_split.png", shot);
    if (!shot || !p2) co_return;

    // The CD nearest to Player 2 counts for Player 1's tally.
    eng::Node3D* cd = nullptr;
    double best = std::numeric_limits<double>::max();
    for (eng::Node* n : m.get_tree()->get_nodes_in_group("drop")) {
        auto* d = dynamic_cast<eng::Node3D*>(n);
        // A node waiting for deletion can still be in the group, and a CD already collected would
        // never raise the count.
        if (!d || d->is_queued_for_deletion()) continue;
        const double dist = glm::distance(d->get_global_position(), p2->get_global_position());
        if (dist < best) best = dist, cd = d;
    }
    const int drops_before = m.counts.value("drop", 0);
    // Player 2's origin goes 0.8 m below the CD's: a CD at height 1.2 puts it at 0.4. If no CD was
    // found nobody moves, and the check below fails unless the count rises by itself.
    if (cd) p2->teleport(cd->get_global_position() - Vec3(0.0f, 0.8f, 0.0f), p2->facing);
    co_await m._f(20);
    if (!p2) co_return;
    const int drops_after = m.counts.value("drop", 0);
    check(fails, drops_after > drops_before, "Player 2's CD counts", SelfTest::format("%d -> %d", drops_before, drops_after));

    // A tape still there, not owned, that changes nothing in the world.
    Game* game = Game::instance();
    eng::Area3D* area = nullptr;
    std::string tape;
    if (m.builder && game)
        for (const auto& ref : m.builder->touch_areas) {
            eng::Area3D* a = ref.get();
            if (!a || !a->is_monitoring() || !a->has_meta("marker")) continue;
            MapEntry mk = a->get_meta("marker").as_entry();
            if (!mk || MarkerKeys::type(*mk) != marker_type::TAPE) continue;
            const std::string id = m.mission_id(MarkerKeys::id(*mk));
            // An owned tape would make the has_tape check true from the start, and one with a
            // world change could interrupt the checks that follow.
            if (game->has_tape(id) || !m._world_change_for(id).empty()) continue;
            area = a, tape = id;
            break;
        }
    if (area) {
        const int64_t before = game->tape_count();
        p2->teleport(area->get_global_position() - Vec3(0.0f, 0.8f, 0.0f), p2->facing);
        // Collecting a tape takes far longer than a CD, so the wait is in seconds and the save is
        // read only afterwards.
        co_await eng::seconds(7.0);
        const int64_t after = game->tape_count();
        // Asks for this very tape and for a rise of exactly one, so neither another tape nor a
        // double award passes.
        check(fails, game->has_tape(tape) && after == before + 1, "Player 2's Master Tape goes in Player 1's save",
              SelfTest::format("%s, %lld -> %lld", tape.c_str(), (long long)before, (long long)after));
    } else {
        SelfTest::print("COOP (no tape free to test)");
    }
    co_await menu_and_leave(m, fails);
    if (!m.get_tree()->is_quit_requested()) finish(m, fails);
}

// Needs a co-op layer with Player 2 already in, because the same Start button that joins a player
// opens the menu of one who is playing. The failures go into the caller's count, and the caller
// prints the summary.
eng::Task CoopTest::menu_and_leave(GreyboxMain& m, int& fails) {
    Coop* coop = m.coop;
    press_start();
    co_await m._f(10);
    check(fails, coop->_menu && !m.get_tree()->is_paused() && !(m.pause_menu && m.pause_menu->visible()),
          "Player 2's Start opens their menu, the game keeps going");
    bool shot = false;
    co_await capture(m, "coop_menu.png", shot);
    if (!shot) co_return;
    // The entry is picked by position, so a menu of another length is left alone and the check
    // below then reports that Player 2 is still in.
    if (coop->_menu && coop->_menu_items.size() == (size_t)Coop::MENU_ITEMS) {
        // "Leave the game (Player 1 keeps playing)".
        coop->_menu_i = Coop::MENU_ITEMS - 1;
        coop->_menu_run(Coop::MENU_ITEMS - 1);
    }
    co_await m._f(10);
    const bool cam_current = m.cam && m.cam->cam && m.cam->cam->is_current();
    // Leaving must undo all that joining set up: the main camera draws and is current again, and
    // the p2_ jump action is gone from the input map.
    check(fails, !coop->active() && main_draws_3d(m) && !eng::Input::singleton().map().has_action("p2_jump") && cam_current,
          "Player 2 left: one player again");
}
