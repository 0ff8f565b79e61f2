// The prologue's own self-test: a bot that plays the twelve lessons with scripted input and
// reports each lesson's need as PASS or MISS, plus the walk-in bot and the captures taken at
// fixed points. The lesson engine calls these through the driver install() hands it.
#pragma once

#include "engine/scene/math.h"
#include "engine/task/task.h"

#include <string>
#include <vector>

class Prologue;

class PrologueBot {
public:
    static const std::vector<std::string> BOT_KEYS;
    // Simulated seconds a bot, skip-test or walk-in run may take before the watchdog ends it.
    static constexpr double BUDGET_S = 900.0;
    // Hands the prologue its bot (the prologue sits below the self-tests).
    static void install();

    // n physics ticks.
    static eng::Task wait(int n);
    // Lets go of BOT_KEYS, teleports the hero facing yaw, turns the camera with it, 10 ticks.
    static eng::Task place(Prologue& p, eng::Vec3 at, double yaw);
    static eng::Task tap(const char* action, int hold = 3);
    static eng::Task go(Prologue& p, int lesson);
    static eng::Task task(Prologue& p, int lesson);
    static eng::Task advance(Prologue& p);
    static eng::Task shot(Prologue& p, std::string tag);
    static eng::Task walk_in(Prologue& p);
    // 3 s into the run, "Skip the prologue" as if chosen; then the talk already open is read
    // to its end, as a player would, so the prologue can go on to its finish.
    static eng::Task skip_test(Prologue& p);
    static eng::Task run_jumps(Prologue& p, int n, bool crouch);
    // The capture file of a tag: "<folder>/<step, two digits>_<tag>.png".
    static std::string shot_name(const std::string& folder, int step, const std::string& tag);
    // The seen states as the MISS line prints them: ["run", "jump"].
    static std::string seen_text(const std::vector<std::string>& seen);
    static void trace(Prologue& p, const std::string& tag);
};
