// The prologue bot: one script per lesson, played with the same input actions a player
// presses, then the lesson's need judged by the lesson engine itself.
#include "selftest/prologue_bot.h"

#include "engine/input/input.h"
#include "engine/render/image.h"
#include "engine/render/renderer.h"
#include "engine/scene/scene_tree.h"
#include "engine/task/timer.h"
#include "greybox/greybox_main.h"
#include "player/qz5_camera.h"
#include "player/qz5_player.h"
#include "selftest/self_test.h"
#include "story/prologue.h"
#include "ui/pause_menu.h"
#include "ui/speech_bubbles.h"

#include <cstdio>
#include <filesystem>
#include <numbers>

using eng::Vec3;

// The actions place(), task() and the driver's release() let go of. A script that presses a
// further action needs it listed here, or the key can stay down into the next lesson.
const std::vector<std::string> PrologueBot::BOT_KEYS = {"move_forward", "move_back", "move_left",
                                                        "move_right",   "jump",      "crouch",
                                                        "attack",       "dig",       "interact"};

namespace {

constexpr double PI = std::numbers::pi;

eng::Input& in() { return eng::Input::singleton(); }

}  // namespace

// ---------------------------------------------------------------- the driver of the lesson engine

namespace {

// The session the prologue plays in: the bot drives it through the world controller's own
// test harness.
GreyboxMain* session(const Prologue& p) { return dynamic_cast<GreyboxMain*>(p.main); }

// Adapts the prologue's driver interface to the static functions of PrologueBot. It holds no state
// of its own; progress lives in the Prologue passed to each call.
struct BotDriver : Prologue::Driver {
    eng::Task go(Prologue& p, int lesson) override { return PrologueBot::go(p, lesson); }
    eng::Task task(Prologue& p, int lesson) override { return PrologueBot::task(p, lesson); }
    eng::Task advance(Prologue& p) override { return PrologueBot::advance(p); }
    eng::Task shot(Prologue& p, std::string tag) override { return PrologueBot::shot(p, tag); }
    void release() override {
        for (const std::string& a : PrologueBot::BOT_KEYS) in().action_release(a);
    }
    eng::Task walk_in(Prologue& p) override { return PrologueBot::walk_in(p); }
    eng::Task skip_test(Prologue& p) override { return PrologueBot::skip_test(p); }
};

}  // namespace

void PrologueBot::install() {
    // Static, because the prologue keeps a bare pointer to it after this function has returned.
    // Calling install() again hands over the same object.
    static BotDriver bot;
    Prologue::driver = &bot;
}

// ---------------------------------------------------------------- helpers

eng::Task PrologueBot::wait(int n) {
    for (int i = 0; i < n; ++i) co_await eng::next_tick();
}

eng::Task PrologueBot::place(Prologue& p, Vec3 at, double yaw) {
    // Keys go up before the teleport, so input left from an earlier step does not carry the hero
    // away from the new spot.
    for (const std::string& a : BOT_KEYS) in().action_release(a);
    if (p.player) {
        p.player->teleport(at, yaw);
        // Body, view and camera get the same yaw, because the scripts choose a direction through
        // place() and then just hold move_forward.
        p.player->view_yaw = yaw;
    }
    if (session(p) && session(p)->cam) {
        session(p)->cam->yaw = yaw;
        session(p)->cam->snap();
    }
    co_await wait(10);
}

// The two ticks after the release keep taps apart, so a following tap of the same action is a new
// press. With the default hold a tap lasts 5 ticks.
eng::Task PrologueBot::tap(const char* action, int hold) {
    in().action_press(action);
    co_await wait(hold);
    in().action_release(action);
    co_await wait(2);
}

void PrologueBot::trace(Prologue& p, const std::string& tag) {
    QZ5Player* h = p.player;
    // Without a hero the line is still printed, with the origin as position and an empty state.
    const Vec3 at = h ? h->get_global_position() : Vec3(0.0f);
    const bool open = session(p) && session(p)->bubbles && session(p)->bubbles->is_open();
    SelfTest::print(SelfTest::format("PBOT %s pos=(%.1f, %.1f, %.1f) state=%s fwd=%.1f locked=%s bubbles=%s", tag.c_str(),
                                     at.x, at.y, at.z, h ? h->state_name().c_str() : "", h ? h->fwd : 0.0,
                                     SelfTest::yes(h && h->input_locked), SelfTest::yes(open)));
}

std::string PrologueBot::shot_name(const std::string& folder, int step, const std::string& tag) {
    // Step 3 with the tag "goal" in folder "out" gives "out/03_goal.png".
    return SelfTest::format("%s/%02d_%s.png", folder.c_str(), step, tag.c_str());
}

std::string PrologueBot::seen_text(const std::vector<std::string>& seen) {
    std::string out = "[";
    // A size above 1 means an entry already follows the opening bracket, so a comma is due. An
    // empty list gives "[]".
    for (const std::string& s : seen) out += (out.size() > 1 ? ", \"" : "\"") + s + "\"";
    return out + "]";
}

// ---------------------------------------------------------------- captures

eng::Task PrologueBot::shot(Prologue& p, std::string tag) {
    // Scripts may call this unconditionally: without the argument it returns before waiting a
    // single frame. The tag is a copy, so it stays valid while the coroutine is suspended.
    if (!session(p) || !session(p)->has_arg("prologue-shots")) co_return;
    const std::string folder = session(p)->arg_text("prologue-shots");
    // The path is built before the frame waits, so the file carries the step that was current when
    // the capture was asked for.
    const std::string path = shot_name(folder, p.step, tag);
    // The capture is of a frame drawn after this point.
    co_await eng::next_frame();
    co_await eng::next_frame();
    eng::Renderer* r = eng::Renderer::current();
    eng::Ref<eng::Image> img = r && r->is_ready() ? r->capture_frame() : nullptr;
    std::error_code ec;
    // With an error code this overload reports failure instead of throwing. The code is not read,
    // since a folder that could not be made shows up as a failed save below.
    std::filesystem::create_directories(folder, ec);
    if (!img || !img->save_png(path)) {
        SelfTest::print("PROLOGUE FAIL capture " + path + (img ? ": could not write it" : ": this run draws nothing"));
        if (eng::SceneTree* tree = p.get_tree()) tree->quit(1);
        co_return;
    }
    SelfTest::print("PROLOGUE SHOT saved " + path);
}

// ---------------------------------------------------------------- walk, talk, walk-in

eng::Task PrologueBot::go(Prologue& p, int lesson) {
    // Keeps the direction the hero already faces, and sets him 0.3 above the lesson's spot.
    const double yaw = p.player ? p.player->facing : 0.0;
    co_await place(p, Prologue::LESSONS[lesson].at + Vec3(0.0f, 0.3f, 0.0f), yaw);
}

eng::Task PrologueBot::advance(Prologue& p) {
    co_await wait(30);
    co_await shot(p, std::string("talk"));
    // One tap per pass until the talk closes, 10 ticks each: 2 held, 2 after the release, 6
    // between. The session and bubbles are looked up afresh each time because they may change
    // during the waits. If no talk is open after the first 30 ticks, nothing is pressed.
    while (session(p) && session(p)->bubbles && session(p)->bubbles->is_open()) {
        co_await tap("interact", 2);
        co_await wait(6);
    }
}

eng::Task PrologueBot::walk_in(Prologue& p) {
    for (Vec3 at : {Prologue::FRONT_DOOR, Prologue::STAIRS_TOP, Prologue::STAIRS_FOOT}) {
        co_await eng::seconds(1.0);
        // Checked after each pause, because the prologue may have left the tree or lost its hero
        // in that second.
        if (!p.is_inside_tree() || !p.player) co_return;
        p.player->teleport(at + Vec3(0.0f, 0.3f, 0.0f));
    }
}

eng::Task PrologueBot::skip_test(Prologue& p) {
    co_await eng::seconds(3.0);
    if (!p.is_inside_tree() || !session(p) || !session(p)->pause_menu) co_return;
    // Goes through the pause menu's own signal, so whatever listens there for the player's choice
    // handles this one too.
    session(p)->pause_menu->skip_prologue.emit();
    while (session(p)->bubbles && session(p)->bubbles->is_open()) {
        co_await tap("interact", 2);
        co_await wait(6);
    }
}

// ---------------------------------------------------------------- tasks

eng::Task PrologueBot::run_jumps(Prologue& p, int n, bool crouch) {
    co_await place(p, Vec3(17.0f, 0.2f, -17.0f), PI / 2.0);
    in().action_press("move_forward");
    co_await wait(90);
    // Crouch goes down after the 90 ticks of run-up, so the hero runs upright first and the jump
    // starts with both crouch and forward held.
    if (crouch) in().action_press("crouch");
    for (int i = 0; i < n && session(p); ++i) {
        GreyboxMain::MtPeak peak;
        // Each jump is awaited to its end before the next begins, with forward held throughout so
        // the run carries on between them. The measured peak is not used here.
        co_await session(p)->_mt_jump_peak(peak);
    }
    in().action_release("crouch");
    in().action_release("move_forward");
}

// Takes the goal capture, plays the script chosen by the lesson's id, then gives the need time to
// be met and reports PASS or MISS. An id without a branch presses nothing and goes straight to
// that final wait.
eng::Task PrologueBot::task(Prologue& p, int lesson) {
    const bool shots = session(p) && session(p)->has_arg("prologue-shots");
    co_await wait(shots ? 30 : 6);
    co_await shot(p, std::string("goal"));
    const std::string id = Prologue::LESSONS[lesson].id;
    QZ5Player* h = p.player;
    // Compares the state's name as text, so the literals below must match state_name() exactly.
    // Without a hero it is false, and the loops using it run to their tick limit.
    auto state_is = [h](const char* s) { return h && h->state_name() == s; };

    if (id == "punch") {
        co_await place(p, Vec3(-3.5f, -3.8f, -4.7f), 0.0);
        // The presses start 11 ticks apart: 2 held, 2 after the release and 7 more.
        for (int i = 0; i < 3; ++i) {
            co_await tap("attack", 2);
            co_await wait(7);
        }
    } else if (id == "slide") {
        // A crouch on the spot comes first and is released before the run, so the slide itself
        // starts from running plus attack.
        in().action_press("crouch");
        co_await wait(12);
        in().action_release("crouch");
        co_await place(p, Vec3(-11.0f, -3.8f, 0.0f), -PI / 2.0);
        in().action_press("move_forward");
        co_await wait(88);
        trace(p, "slide-run");
        co_await tap("attack", 2);
        trace(p, "slide-attack");
        // Forward stays down until the slide is seen, for at most 80 ticks. The limit lets the
        // script go on to a MISS instead of hanging. The jump then comes out of the slide.
        for (int i = 0; i < 80 && !state_is("belly slide"); ++i) co_await wait(1);
        in().action_release("move_forward");
        co_await wait(4);
        co_await tap("jump", 3);
    } else if (id == "dig") {
        co_await place(p, Vec3(6.0f, -3.8f, 2.6f), PI);
        // Dig is held for 70 ticks in all, with the trace taken after the first 20.
        in().action_press("dig");
        co_await wait(20);
        trace(p, "dig");
        co_await wait(50);
        in().action_release("dig");
    } else if (id == "jumps") {
        co_await run_jumps(p, 3, false);
    } else if (id == "bounce") {
        // No key is pressed here: the hero is set down at height 3.5 and the following 90 ticks do
        // the rest.
        co_await place(p, Vec3(-3.5f, 3.5f, -24.5f), 0.0);
        co_await wait(90);
    } else if (id == "shed") {
        co_await place(p, Vec3(-4.0f, 0.2f, -33.0f), PI / 2.0);
        in().action_press("move_forward");
        co_await wait(40);
        in().action_press("jump");
        // Jump and forward stay held until the lesson engine counts the need as met, or for 150
        // ticks.
        for (int i = 0; i < 150 && !p._met(Prologue::LESSONS[lesson].need); ++i) co_await wait(1);
        in().action_release("jump");
        in().action_release("move_forward");
    } else if (id == "pole") {
        co_await place(p, Vec3(-0.8f, 0.2f, -30.5f), 0.0);
        in().action_press("move_forward");
        co_await wait(50);
        in().action_press("jump");
        // Jump is held until the hero is on the pole. Forward stays down for 50 more ticks there,
        // and a fresh press then makes him jump off.
        for (int i = 0; i < 60 && !state_is("pole"); ++i) co_await wait(1);
        in().action_release("jump");
        co_await wait(50);
        in().action_release("move_forward");
        co_await tap("jump", 3);
    } else if (id == "flips") {
        // Three jumps, each from a different start: running with crouch held, standing with crouch
        // held, and just after the run is reversed.
        co_await run_jumps(p, 1, true);
        co_await place(p, Vec3(6.0f, 0.2f, -24.0f), 0.0);
        in().action_press("crouch");
        co_await wait(6);
        co_await tap("jump", 6);
        in().action_release("crouch");
        co_await wait(60);
        co_await place(p, Vec3(17.0f, 0.2f, -18.0f), PI / 2.0);
        in().action_press("move_forward");
        co_await wait(90);
        in().action_release("move_forward");
        in().action_press("move_back");
        // Only 3 ticks of move_back pass before the jump, so it follows the reversal at once
        // instead of a new run the other way.
        co_await wait(3);
        co_await tap("jump", 6);
        in().action_release("move_back");
    } else if (id == "wall") {
        co_await place(p, Vec3(6.0f, 0.2f, -14.5f), PI);
        in().action_press("move_forward");
        co_await wait(40);
        in().action_press("jump");
        for (int i = 0; i < 60 && !state_is("wall cling"); ++i) co_await wait(1);
        trace(p, "wall-cling");
        // The held jump must be let go first, since the kick needs a new press.
        in().action_release("jump");
        in().action_release("move_forward");
        co_await wait(4);
        co_await tap("jump", 3);
        trace(p, "wall-kick");
    } else if (id == "grab") {
        co_await place(p, Vec3(0.0f, 0.2f, 3.2f), 0.0);
        in().action_press("move_forward");
        // Forward and jump start together. Forward is held for 8 ticks and jump for 14, and crouch
        // is tapped right after jump is released.
        in().action_press("jump");
        co_await wait(8);
        in().action_release("move_forward");
        co_await wait(6);
        in().action_release("jump");
        co_await tap("crouch", 3);
    }

    const auto& need = Prologue::LESSONS[p.step].need;
    // Some moves are still under way when their script ends, so the need gets up to 150 more
    // ticks. The keys are let go after this wait, not before it.
    for (int i = 0; i < 150 && !p._met(need); ++i) co_await wait(1);
    for (const std::string& a : BOT_KEYS) in().action_release(a);
    if (p._met(need)) {
        SelfTest::print(SelfTest::format("PROLOGUE PASS %s", id.c_str()));
    } else {
        ++p._missed;
        SelfTest::print(SelfTest::format("PROLOGUE MISS %s: seen %s strikes %d", id.c_str(), seen_text(p._seen).c_str(),
                                         p._strikes));
        // Puts the skip timer at the full hold value, as if the player had held skip long enough,
        // so a missed lesson need not stop the run.
        p._skip_t = Prologue::SKIP_HOLD;
    }
}
