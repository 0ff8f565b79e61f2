/*
 * Keeps game time from two sources: the steady clock until drive is called, then a sum that only
 * advance moves.
 */
#include "engine/app/clock.h"

#include <chrono>
#include <cmath>

namespace eng::clock {

namespace {

const auto g_start = std::chrono::steady_clock::now();
bool g_driven = false;
double g_seconds = 0.0;

}  // namespace

double wall_seconds() { return std::chrono::duration<double>(std::chrono::steady_clock::now() - g_start).count(); }

double seconds() { return g_driven ? g_seconds : wall_seconds(); }

int64_t msec() { return (int64_t)std::llround(seconds() * 1000.0); }  // 90 frames of 1/60 s are 1500 ms, not 1499

void drive() {
    g_driven = true;
    g_seconds = 0.0;
}

void advance(double dt) {
    // Taking over resets time to zero, so a first advance(0.5) gives 0.5 whatever the wall clock
    // read.
    if (!g_driven) drive();
    g_seconds += dt;
}

}  // namespace eng::clock
