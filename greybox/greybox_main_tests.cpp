// The world controller's test hooks: the refusals made before anything is written, the start
// of the one self-test of a run (through the installed table) and the movement harness the
// tests share.
#include "greybox/greybox_main.h"

#include "core/game.h"
#include "engine/input/input.h"
#include "engine/scene/scene_tree.h"
#include "player/qz5_camera.h"
#include "player/qz5_player.h"
#include "selftest/self_test_lines.h"

#include <algorithm>
#include <cmath>

using eng::Vec3;

const std::vector<std::string> GreyboxMain::MT_ACTIONS = {"move_forward", "move_back", "move_left", "move_right",
                                                          "jump",         "crouch",    "attack",    "dig"};

// --- the one self-test of a run

bool GreyboxMain::_selftest_refused() {
    Game* game = Game::instance();
    auto line = tests ? tests->refusal(args, game ? game->profile : Game::DEFAULT_PROFILE) : std::nullopt;
    if (!line) return false;
    SelfTestLines::print(*line);
    get_tree()->quit(1);
    return true;
}

void GreyboxMain::_start_selftest() {
    if (tests) tests->start(*this);
}

bool GreyboxMain::_selftest_unavailable() {
    auto line = tests ? tests->unavailable(args) : std::nullopt;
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
