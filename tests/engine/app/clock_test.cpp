// Once the App drives the game clock, time is only what the frames give it: a lockstep run
// reads the same times on any machine.
#include "engine/app/clock.h"

#include <gtest/gtest.h>

#include <thread>

TEST(Clock, DrivenTimeIsTheSumOfFramesAndStandsStillBetweenThem) {
    eng::clock::drive();
    EXPECT_EQ(eng::clock::msec(), 0);
    for (int i = 0; i < 90; ++i) eng::clock::advance(1.0 / 60.0);
    EXPECT_NEAR(eng::clock::seconds(), 1.5, 1e-9);
    EXPECT_EQ(eng::clock::msec(), 1500);
    const double before = eng::clock::seconds();
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_EQ(eng::clock::seconds(), before);
    // A new App starts the game's time again from zero.
    eng::clock::drive();
    EXPECT_EQ(eng::clock::seconds(), 0.0);
}
