// The UI test: each check reads the state a player would see change; the run presses input
// actions as a player would. Ends with 1 when any check failed.
#include "selftest/ui_test.h"

#include "core/game.h"
#include "core/settings.h"
#include "engine/input/input.h"
#include "engine/scene/scene_tree.h"
#include "engine/ui/canvas_layer.h"
#include "greybox/ghost_run.h"
#include "greybox/greybox_builder.h"
#include "greybox/greybox_main.h"
#include "greybox/map_keys.h"
#include "player/outfits.h"
#include "player/qz5_camera.h"
#include "player/qz5_player.h"
#include "selftest/self_test.h"
#include "ui/pause_menu.h"
#include "ui/photo_mode.h"
#include "ui/tracklist.h"
#include "ui/speech_bubbles.h"

#include <cmath>
#include <filesystem>
#include <memory>
#include <numbers>

using eng::Vec3;

namespace {

constexpr double PI = std::numbers::pi;


struct Tally {
    int ok = 0, fail = 0;
    void check(const std::string& name, bool pass, const std::string& detail) {
        pass ? ++ok : ++fail;
        SelfTest::print(SelfTest::format("%s %s %s: %s", UiTest::TAG, pass ? "PASS" : "FAIL", name.c_str(),
                                         detail.c_str()));
    }
};

// The first marker of a type in map order; null when none.
MapEntry first_of(const GreyboxMain& m, const char* type) {
    for (const MapEntry& mk : m.data.markers)
        if (mk && MarkerKeys::type(*mk) == type) return mk;
    return nullptr;
}

// The visible tape standing lowest, the first of equals; null when none.
MapEntry lowest_tape(const GreyboxMain& m) {
    MapEntry best;
    for (const MapEntry& mk : m.data.markers) {
        // A tape can be hidden in two ways, by its own marker or by the builder's list for this
        // session, and either one rules it out as a goal the hero can run into.
        if (!mk || MarkerKeys::type(*mk) != marker_type::TAPE || MarkerKeys::starts_hidden(*mk)) continue;
        if (m.builder && m.builder->hidden.count(MarkerKeys::id(*mk))) continue;
        if (!best || MarkerKeys::pos(*mk).y < MarkerKeys::pos(*best).y) best = mk;
    }
    return best;
}

}  // namespace

// Runs three parts in order: pause menu with rebinding, a conversation, then a timed run. Only the
// set-up needs the menu, settings and hero; a map with no NPC or no visible tape skips that part
// without a check, so the tally gets shorter but does not fail.
eng::Task UiTest::run(GreyboxMain& m) {
    m._test_running = true;
    Tally t;
    eng::SceneTree* tree = m.get_tree();
    Settings* settings = Settings::instance();
    Game* game = Game::instance();
    eng::Input& in = eng::Input::singleton();
    if (!m.pause_menu || !settings || !m.player) {
        t.check("set-up", false,
                SelfTest::format("pause menu %s, settings %s, hero %s", SelfTest::yes(m.pause_menu),
                                 SelfTest::yes(settings), SelfTest::yes(m.player)));
        SelfTest::print(SelfTest::summary(TAG, t.ok, t.fail));
        tree->quit(1);
        co_return;
    }

    // Pause menu and live rebinding.
    m.pause_menu->open();
    co_await m._f(3);
    // Read while the menu is open and judged only later, together with the state after closing, so
    // a menu that never paused and one that never resumed both fail the same check.
    const bool paused_open = tree->is_paused();
    m.pause_menu->_show_controls();
    co_await m._f(3);
    // Kept from before the rebind: the reset below passes only if it brings back the very binding
    // the run began with.
    const BindingCode old = settings->kb["jump"][0];
    const std::string moved = settings->bind("jump", "kb", 0, "key:K");
    bool live = false;
    // Asks the input map, not the settings, so this proves that the new key already works without
    // a restart.
    if (auto ev = InputSetup::code_to_event("key:K")) live = in.map().action_has_event("jump", *ev);
    // Loading again replaces what bind() left in memory, so finding key:K afterwards shows that it
    // had been stored. This must come before the reset, which takes the key away.
    settings->load_settings();
    const bool saved = settings->kb["jump"][0] == "key:K";
    settings->reset_device("kb");
    const bool reset = settings->kb["jump"][0] == old;
    m.pause_menu->_show_options();
    co_await m._f(3);
    m.pause_menu->close();
    co_await m._f(3);
    const bool paused_after = tree->is_paused();
    t.check("pause", paused_open && !paused_after, "paused while open, resumed after");
    t.check("rebind", live && saved && reset,
            SelfTest::format("jump -> K live %s, saved %s, reset %s %s", SelfTest::yes(live), SelfTest::yes(saved),
                             SelfTest::yes(reset), moved.empty() ? "" : ("(moved from " + moved + ")").c_str()));

    // A conversation, pressed through as a player would.
    if (MapEntry npc = first_of(m, marker_type::NPC); npc && m.bubbles) {
        m._talk(npc);
        co_await m._f(5);
        // The conversation counts as open only if the bubble is up and the hero has lost his
        // controls; the check after the presses wants both undone.
        const bool opened = m.bubbles->is_open() && m.player->input_locked;
        const std::string id = MarkerKeys::id(*npc);
        int n = 1;
        if (m._dialogue.contains(id) && m._dialogue[id].is_object() && m._dialogue[id].contains("lines"))
            n = std::max<int>(1, (int)SpeechBubbles::lines_of(m._dialogue[id]["lines"]).size());
        // Two presses for each line and two to spare: 3 lines give 8 presses. Each is held for 2
        // frames and followed by 16 without it, so that they arrive as separate presses.
        for (int i = 0; i < 2 * n + 2; ++i) {
            in.action_press("interact");
            co_await m._f(2);
            in.action_release("interact");
            co_await m._f(16);
        }
        const bool closed = !m.bubbles->is_open() && !m.player->input_locked;
        t.check("speech bubbles", opened && closed,
                SelfTest::format("%s: opened %s, %d lines, closed %s", MarkerKeys::name(*npc).c_str(),
                                 SelfTest::yes(opened), n, SelfTest::yes(closed)));
    }

    // The run timer and its ghost: a short run into the lowest tape.
    if (MapEntry tape = lowest_tape(m)) {
        // Best times, tapes and ghosts are looked up by mission id, not by the marker's own id.
        const std::string id = m.mission_id(MarkerKeys::id(*tape));
        const Vec3 at = MarkerKeys::pos(*tape);
        Vec3 start;
        double yaw;
        // The start is chosen so that running straight ahead meets the tape. A raised one is
        // approached from 2.5 along +x, at its own height. One near the ground is approached from
        // the side nearer the middle of the map: a tape at z -10 gives a start at z -6 with yaw 0,
        // facing -z, and a tape at z 10 gives z 6 with yaw PI.
        if (at.y > 0.5f) {
            start = at + Vec3(2.5f, 0.2f, 0.0f);
            yaw = PI / 2;
        } else if (at.z <= 0.0f) {
            start = at + Vec3(0.0f, 0.2f, 4.0f);
            yaw = 0.0;
        } else {
            start = at + Vec3(0.0f, 0.2f, -4.0f);
            yaw = PI;
        }
        m.player->teleport(start, yaw);
        // Forward follows the view, so hero, view and camera must share one yaw or he would run
        // past the tape.
        m.player->view_yaw = yaw;
        if (m.cam) {
            m.cam->yaw = yaw;
            m.cam->locked = true;
        }
        settings->options["auto_camera"] = false;
        // Ten frames to settle after the teleport before the old best time is read and the run
        // begins.
        co_await m._f(10);
        const double before = game ? game->best_time(id) : -1.0;
        in.action_press("move_forward");
        // A changed best time marks the finish. The wait gives up after 120 frames, which also
        // happens when an earlier best time is not beaten; without a game object it does not wait
        // at all.
        for (int i = 0; i < 120 && game && game->best_time(id) == before; ++i) {
            co_await m._f(1);
        }
        in.action_release("move_forward");
        const double best = game ? game->best_time(id) : -1.0;
        const bool timed = best > 0.0 && game && game->has_tape(id);
        const bool ghost_saved = GhostRun::exists(id);
        // Played only after the run, since the ghost it needs is the one that run has just left.
        m._play_ghost(id);
        co_await m._f(5);
        const bool racing = m.ghost && m.ghost->_ghost.get();
        t.check("timer + ghost", timed && ghost_saved && racing,
                SelfTest::format("%s best %s, ghost saved %s, ghost racing %s", id.c_str(), Game::clock(best).c_str(),
                                 SelfTest::yes(ghost_saved), SelfTest::yes(racing)));
    }

    SelfTest::print(SelfTest::summary(TAG, t.ok, t.fail));
    // Unlike the set-up failure above, a failed check does not cut the run short; it only decides
    // the exit code here.
    tree->quit(t.fail > 0 ? 1 : 0);
}

// --- captures

namespace {

// Asks for the frame to be drawn (a run that draws only on request would save a black one),
// waits for it and saves it as "<dir>/<name>.png"; false (after the FAIL line, exit 1) when
// nothing could be saved.
eng::Task capture(GreyboxMain& m, std::string dir, std::string name, bool& ok) {
    co_await SelfTest::capture(m, UiTest::SHOT_TAG, (std::filesystem::path(dir) / (name + ".png")).string(), ok);
    if (!ok) co_return;
    SelfTest::print(std::string(UiTest::SHOT_TAG) + " " + name);
}

// Waits n ticks with only the last frame drawn: the world runs on as ever, but the software
// renderer is spared the frames nobody reads back. Drawing comes back on however the wait
// ends, a scene reload included.
struct DrawingOff {
    eng::SceneTree* tree;
    explicit DrawingOff(eng::SceneTree* t) : tree(t) { if (tree) tree->skip_drawing = true; }
    ~DrawingOff() { if (tree) tree->skip_drawing = false; }
};

eng::Task settle(GreyboxMain& m, int n) {
    {
        // The inner braces end the guard before the last wait, which is what makes that one frame
        // drawn: settle(m, 20) passes 19 ticks without drawing and 1 with it.
        DrawingOff off(m.get_tree());
        co_await m._f(n - 1);
    }
    co_await m._f(1);
}

// Hero and camera may look different ways: he faces `yaw`, while the view and so the stick follow
// `cam_yaw`. With both set to the same value the camera looks along his own line of sight.
void aim(GreyboxMain& m, Vec3 at, double yaw, double cam_yaw, double pitch) {
    if (m.player) {
        m.player->teleport(at, yaw);
        m.player->view_yaw = cam_yaw;
    }
    if (m.cam) {
        m.cam->yaw = cam_yaw;
        m.cam->pitch = pitch;
    }
}

}  // namespace

// Takes one set of pictures for the hub, one for w1 and one for any other map. The order inside a
// set matters, as each picture starts from the state the last one left: menus are closed, locks
// dropped and held actions released in between. A capture that fails ends the run at once, so the
// exit with 0 is reached only when those before it were saved.
eng::Task UiTest::shots(GreyboxMain& m) {
    m._test_running = true;
    const std::string dir = SelfTest::text(m.args, "uishot");
    std::error_code ec;
    // The error code form does not throw; if the folder cannot be made, the run goes on to the
    // first capture.
    std::filesystem::create_directories(dir, ec);
    eng::Input& in = eng::Input::singleton();
    if (m.cam) m.cam->locked = true;
    if (Settings* s = Settings::instance()) s->options["auto_camera"] = false;
    QZ5Player* p = m.player;
    bool ok = true;
    if (!p) {
        SelfTest::print(std::string(SHOT_TAG) + " FAIL set-up: the world has no hero");
        m.get_tree()->quit(1);
        co_return;
    }

    if (m.map_id == "hub") {
        MapEntry n2 = m.marker_by_id("N2");
        // Without this marker only the speech bubble picture is left out; the rest of the hub's
        // set is still taken.
        if (!n2 || n2->empty()) {
            SelfTest::print(std::string(SHOT_TAG) + " FAIL set-up: the hub has no marker N2");
        } else {
            const double yaw = std::atan2(3.0, -2.5);
            aim(m, MarkerKeys::pos(*n2) + Vec3(-3.0f, 0.2f, 2.5f), yaw, yaw + 0.5, -0.15);
            co_await settle(m, 20);
            m._talk(n2);
            co_await settle(m, 150);
            co_await capture(m, dir, "ui_speech_bubble", ok);
            if (!ok) co_return;
            // Put away without `finished`: nothing follows the talk.
            if (m.bubbles && m.bubbles->_bubble) m.bubbles->_bubble->hide();
            // Because the talk was not finished in the usual way, the hero's input lock has to be
            // dropped by hand.
            p->input_locked = false;
        }
        if (m.pause_menu) {
            m.pause_menu->open();
            m.pause_menu->_show_controls();
            co_await settle(m, 10);
            co_await capture(m, dir, "ui_controls", ok);
            if (!ok) co_return;
            // The menu pauses the world, so it must be closed before the hero is placed for the
            // next picture.
            m.pause_menu->close();
            co_await settle(m, 5);
        }
        aim(m, Vec3(4.0f, 11.2f, 7.0f), 0.8 * PI, 0.8 * PI, -0.1);
        co_await settle(m, 30);
        if (m.photo) {
            // Sends the photo that take_photo() saves to the same folder as the captures.
            m.photo->photo_dir = dir;
            if (m._hud_layer) m._hud_layer->hide();
            m.photo->open(p->get_global_position());
            m.photo->_set_filter(0);
            co_await settle(m, 10);
            co_await capture(m, dir, "ui_photo_mode", ok);
            if (!ok) co_return;
            co_await m.photo->take_photo();
            const std::string path = m.photo->_taken;
            // The path is read only once take_photo() has been awaited. A missing file shows as
            // exists=no in the printed line and does not change the exit code.
            const bool exists = !path.empty() && std::filesystem::is_regular_file(path, ec);
            SelfTest::print(SelfTest::format("%s photo saved: %s exists=%s", SHOT_TAG, path.c_str(), SelfTest::yes(exists)));
            m.photo->close();
        }
    } else if (m.map_id == "w1") {
        m._open_tracklist();
        co_await settle(m, 10);
        co_await capture(m, dir, "ui_tracklist", ok);
        if (!ok) co_return;
        // "Just play": without --mission= nothing reloads.
        if (m.tracklist) m.tracklist->_pick(nullptr);
        aim(m, Vec3(46.0f, 0.1f, 47.0f), 0.25 * PI, 0.15 * PI, -0.2);
        co_await settle(m, 150);
        co_await capture(m, dir, "ui_mute_zone", ok);
        if (!ok) co_return;
    } else {
        if (m.pause_menu) {
            m.pause_menu->open();
            m.pause_menu->show_wardrobe();
            co_await settle(m, 10);
            co_await capture(m, dir, "ui_wardrobe", ok);
            if (!ok) co_return;
            m.pause_menu->close();
        }
        Outfits::wear("crown", p, m.vis);
        aim(m, Vec3(4.0f, 0.1f, -40.0f), 0.5 * PI, 0.5 * PI + 0.6, -0.15);
        co_await settle(m, 40);
        co_await capture(m, dir, "ui_spirits", ok);
        if (!ok) co_return;
        Outfits::wear("bucket", p, m.vis);

        // He is set down facing yaw 0 but the view is at -0.9, so holding forward makes him run
        // off along -0.9.
        aim(m, Vec3(0.0f, 0.1f, 38.0f), 0.0, -0.9, -0.1);
        in.action_press("move_forward");
        co_await settle(m, 100);
        // Forward is still held, so turning the camera by 0.35 bends his run during the last 8
        // ticks before the picture.
        if (m.cam) m.cam->yaw = -1.25;
        co_await settle(m, 8);
        co_await capture(m, dir, "ui_run", ok);
        if (!ok) co_return;
        if (m.cam) m.cam->yaw = -0.9;
        co_await m._f(2);
        // The jumps are not drawn; the tick after them is, for the capture.
        auto off = std::make_unique<DrawingOff>(m.get_tree());
        for (int k = 0; k < 3; ++k) {
            in.action_press("jump");
            // Two ticks give him time to leave the ground; otherwise the wait below could find him
            // still grounded and end at once.
            co_await m._f(2);
            // The third is caught in the air, once it has shown its pose for a moment.
            for (int w = 0; w < 400 && !p->is_grounded_state() && !(k == 2 && p->state_time >= 0.32); ++w) {
                co_await m._f(1);
            }
            // Jump stays held through the flight and is let go after landing. The tick that
            // follows the first two jumps keeps the release and the next press apart.
            in.action_release("jump");
            if (k < 2) {
                co_await m._f(1);
            }
        }
        // The guard sits behind a pointer so that it can be ended here, in the middle of the
        // block, before the tick that has to be drawn.
        off.reset();
        co_await m._f(1);
        co_await capture(m, dir, "ui_triple_jump", ok);
        // Let go before the result is looked at, so a failed capture does not leave forward held.
        in.action_release("move_forward");
        if (!ok) co_return;
    }
    m.get_tree()->quit(0);
}
