// The world controller's test hooks: the choice of the one self-test of a run, the refusals
// made before anything is written, the watchdog, the movement harness the tests share, and the
// smoke report, still shot and victory set-up that live in the controller itself.
#include "greybox/greybox_main.h"

#include "core/game.h"
#include "engine/input/input.h"
#include "engine/scene/scene_tree.h"
#include "player/qz5_camera.h"
#include "player/qz5_player.h"
#include "selftest/move_test.h"
#include "selftest/smoke_run.h"
#include "selftest/still_shot.h"
#include "selftest/victory_test.h"
#include "selftest/self_test.h"

#include <algorithm>
#include <cmath>

using eng::Vec3;

const std::vector<std::string> GreyboxMain::MT_ACTIONS = {"move_forward", "move_back", "move_left", "move_right",
                                                          "jump",         "crouch",    "attack",    "dig"};

namespace {

// Simulated ticks the requested test has used, over every start of the world scene: a test
// that spans reloads has one budget, not one per reload. A hung test fails in simulated time
// instead of running until the outer timeout.
int64_t g_watch_ticks = 0;

}  // namespace

// --- the one self-test of a run

bool GreyboxMain::_selftest_refused() {
    Game* game = Game::instance();
    auto line = SelfTest::refusal(args, game ? game->profile : Game::DEFAULT_PROFILE);
    if (!line) return false;
    SelfTestLines::print(*line);
    get_tree()->quit(1);
    return true;
}

void GreyboxMain::_start_selftest() {
    // The first test key of the chain wins; later ones in the same run are ignored. A test
    // outside the chain (the prologue bot, the opening and outro captures) is watched too.
    const SelfTest::Entry* e = SelfTest::requested(args);
    if (!e) e = SelfTest::requested_outside(args);
    if (!e) return;
    if (_selftest_refused()) return;
    if (!e->routine) {
        // Caught when the arguments are read; kept here for a start that skipped that step.
        SelfTestLines::print(SelfTest::not_built_line(*e));
        get_tree()->quit(1);
        return;
    }
    if (e->sets_running && !(std::string(e->key) == "structtest" && map_id == "home")) _test_running = true;
    eng::start(this, SelfTestLines::watchdog(*this, e->tag, (int64_t)std::llround(e->budget_s * 60.0), g_watch_ticks));
    eng::start(this, e->routine(*this));
}

bool GreyboxMain::_selftest_unavailable() {
    auto line = SelfTest::unavailable(args);
    if (!line) return false;
    SelfTestLines::print(*line);
    get_tree()->quit(1);
    return true;
}

// --- the movement harness

QZ5Camera* GreyboxMain::_mt_camera() const { return cam; }

eng::Task GreyboxMain::_mt_reset(Vec3 pos, double yaw) {
    eng::Input& in = eng::Input::singleton();
    for (const std::string& a : MT_ACTIONS) in.action_release(a);
    if (player) {
        player->teleport(pos, yaw);
        // The camera hands its yaw to the hero every tick; without one the stick turns by this.
        player->view_yaw = yaw;
    }
    if (QZ5Camera* c = _mt_camera()) c->yaw = yaw;
    co_await _f(12);
}

void GreyboxMain::_mt_check(const std::string& name, bool ok, const std::string& detail) {
    _mt_results.push_back(SelfTestLines::entry(ok, name, detail));
    if (!ok) ++_mt_fail;
}

eng::Task GreyboxMain::_mt_jump_peak(MtPeak& out) {
    out = MtPeak{};
    if (!player) co_return;
    eng::Input& in = eng::Input::singleton();
    const double y0 = player->get_global_position().y;
    double top = y0;
    in.action_press("jump");
    co_await _f(2);
    out.kind = player->state_name();
    // Holding Jump exactly until the apex gives the full jump, without a jump cut.
    for (int frames = 0; (!player->is_grounded_state() || frames < 3) && frames < 400; ++frames) {
        if (player->vy <= 0.0) in.action_release("jump");
        top = std::max(top, (double)player->get_global_position().y);
        co_await _f(1);
    }
    in.action_release("jump");
    out.height = top - y0;
}

eng::Task GreyboxMain::_movetest() { return MoveTest::run(*this); }

// --- the routines the controller names; their bodies live in selftest/

eng::Task GreyboxMain::_smoke() { return SmokeRun::run(*this); }
eng::Task GreyboxMain::_shot() { return StillShot::run(*this); }
eng::Task GreyboxMain::_victorytest() { return VictoryTest::run(*this); }
