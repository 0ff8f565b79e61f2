// "Just pressed" and "just released" are seen by exactly one physics tick and exactly one
// frame, however many ticks each frame runs and wherever in the loop the event comes in.
#include "engine/input/input.h"

#include <gtest/gtest.h>

#include <functional>
#include <set>
#include <vector>

using namespace eng;

namespace {

enum class At { input, tick, frame };  // where in the loop the event is fed

// A main loop in miniature. Readers at the start and end of every tick and frame stand
// for nodes early and late in the callback order; they must agree.
struct Loop {
    Input in;
    // The sets hold global tick numbers or frame numbers. The two reads of one tick insert the
    // same number, so they leave one entry, while an edge seen by two ticks leaves two entries and
    // fails the equality checks in the tests.
    std::set<int> ticks_pressed, frames_pressed, ticks_released, frames_released;
    bool readers_disagree = false;

    Loop() {
        in.map().add_action("jump");
        in.map().action_add_event("jump", key_event("Space", true));
    }

    // first_p and first_r belong to the caller and carry the first reading over to the second call
    // for the same tick or frame. A difference between the two sets readers_disagree, which is not
    // reset, so one mismatch in a run is still known at its end.
    void read(std::set<int>& pressed, std::set<int>& released, int n, bool& first_p, bool& first_r, bool first) {
        bool p = in.is_action_just_pressed("jump"), r = in.is_action_just_released("jump");
        if (first) {
            first_p = p;
            first_r = r;
        } else if (p != first_p || r != first_r) {
            readers_disagree = true;
        }
        if (p) pressed.insert(n);
        if (r) released.insert(n);
    }

    // feed(frame, where, tick-in-frame) is asked at each point of the loop.
    void run(const std::vector<int>& ticks_per_frame, const std::function<void(int, At, int)>& feed) {
        // The count goes on across frames: with {3, 3} the second frame runs ticks 3 to 5.
        int tick = 0;
        for (int f = 0; f < int(ticks_per_frame.size()); ++f) {
            feed(f, At::input, -1);
            for (int t = 0; t < ticks_per_frame[f]; ++t, ++tick) {
                bool p = false, r = false;
                // The answers must be settled here for the whole tick. An At::tick event comes
                // between the two reads, and if it showed at once the first read would say false
                // and the second true.
                in.begin_physics_tick();
                read(ticks_pressed, ticks_released, tick, p, r, true);
                feed(f, At::tick, t);
                read(ticks_pressed, ticks_released, tick, p, r, false);
                in.end_physics_tick();
            }
            bool p = false, r = false;
            // The frame begins after its ticks, so an event fed during a tick is still seen by
            // that same frame. An event fed at At::frame comes after this call and has to wait for
            // the next frame.
            in.begin_frame();
            read(frames_pressed, frames_released, f, p, r, true);
            feed(f, At::frame, -1);
            read(frames_pressed, frames_released, f, p, r, false);
        }
    }
};

struct Case {
    const char* name;
    std::vector<int> ticks_per_frame;
    int frame;      // the frame in which the event comes
    At at;
    int tick_in_frame;  // for At::tick
    int want_tick;      // global index of the one tick that sees it
    int want_frame;     // the one frame that sees it
};

// In {3, 3} with a press during tick 2, that tick has already begun, so tick 3 sees the press, but
// frame 0 has yet to begin and sees it too. In {1, 0, 3} the press comes after frame 0 began, so
// frame 1 sees it; frame 1 runs no tick, which leaves it to tick 1, the first of frame 2.
const Case kCases[] = {
    {"one tick per frame", {1, 1, 1}, 1, At::input, -1, 1, 1},
    {"no tick in the frame of the press", {0, 1, 1}, 0, At::input, -1, 0, 0},
    {"two frames without ticks", {0, 0, 1, 1}, 0, At::input, -1, 0, 0},
    {"three ticks per frame", {3, 3}, 0, At::input, -1, 0, 0},
    {"three ticks, press in the second frame", {3, 3}, 1, At::input, -1, 3, 1},
    {"press during a tick goes to the next tick", {3, 3}, 0, At::tick, 1, 2, 0},
    {"press during the last tick of a frame", {3, 3}, 0, At::tick, 2, 3, 0},
    {"press during frame processing", {1, 1, 1}, 0, At::frame, -1, 1, 1},
    {"press during frame processing, then no tick", {1, 0, 3}, 0, At::frame, -1, 1, 1},
};

}  // namespace

TEST(Latching, PressSeenByExactlyOneTickAndOneFrame) {
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        Loop loop;
        loop.run(c.ticks_per_frame, [&](int f, At at, int t) {
            // This matches once in a run: the input and frame points pass -1 as t, and their rows
            // hold -1 as well.
            if (f == c.frame && at == c.at && t == c.tick_in_frame) loop.in.parse_input_event(key_event("Space", true));
        });
        EXPECT_EQ(loop.ticks_pressed, std::set<int>{c.want_tick});
        EXPECT_EQ(loop.frames_pressed, std::set<int>{c.want_frame});
        EXPECT_TRUE(loop.ticks_released.empty());
        EXPECT_FALSE(loop.readers_disagree);
        EXPECT_TRUE(loop.in.is_action_pressed("jump"));
    }
}

TEST(Latching, ReleaseSeenByExactlyOneTickAndOneFrame) {
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        Loop loop;
        // Space goes down before the loop starts, so there is something to release. The first tick
        // and frame see this press, which is why the checks below look at the release sets.
        loop.in.parse_input_event(key_event("Space", true));
        loop.ticks_pressed.clear();
        loop.run(c.ticks_per_frame, [&](int f, At at, int t) {
            if (f == c.frame && at == c.at && t == c.tick_in_frame) loop.in.parse_input_event(key_event("Space", false));
        });
        EXPECT_EQ(loop.ticks_released, std::set<int>{c.want_tick});
        EXPECT_EQ(loop.frames_released, std::set<int>{c.want_frame});
        EXPECT_FALSE(loop.readers_disagree);
        EXPECT_FALSE(loop.in.is_action_pressed("jump"));
    }
}

TEST(Latching, ReleaseAndPressWithinOneTickIsAFreshPress) {
    Loop loop;
    loop.in.parse_input_event(key_event("Space", true));
    loop.run({1, 1}, [&](int f, At at, int) {
        if (f == 1 && at == At::input) {
            // Both events are in before tick 1 begins, so that tick reports a release and a press
            // together. Comparing the held state from one tick to the next would miss both, as
            // Space is down at either end.
            loop.in.parse_input_event(key_event("Space", false));
            loop.in.parse_input_event(key_event("Space", true));
        }
    });
    EXPECT_EQ(loop.ticks_pressed, (std::set<int>{0, 1}));
    EXPECT_EQ(loop.ticks_released, std::set<int>{1});
    EXPECT_EQ(loop.frames_pressed, (std::set<int>{0, 1}));
    EXPECT_TRUE(loop.in.is_action_pressed("jump"));
}

TEST(Latching, TapWithinOneTickIsStillSeen) {
    Loop loop;
    // Frame 0 runs no tick, so the key is already up again when tick 0 begins in frame 1. The
    // press and the release must both be remembered until then.
    loop.run({0, 1}, [&](int f, At at, int) {
        if (f == 0 && at == At::input) {
            loop.in.parse_input_event(key_event("Space", true));
            loop.in.parse_input_event(key_event("Space", false));
        }
    });
    EXPECT_EQ(loop.ticks_pressed, std::set<int>{0});
    EXPECT_EQ(loop.ticks_released, std::set<int>{0});
    EXPECT_EQ(loop.frames_pressed, std::set<int>{0});
    EXPECT_FALSE(loop.in.is_action_pressed("jump"));
}

TEST(Latching, RepeatsAndSecondInputsAreNoFreshPress) {
    Loop loop;
    loop.in.map().action_add_event("jump", joy_button_event(0, JOY_BUTTON_A, true));
    loop.in.parse_input_event(key_event("Space", true));
    loop.run({1, 1, 1}, [&](int f, At at, int) {
        if (at != At::input) return;
        if (f == 1) loop.in.parse_input_event(key_event("Space", true, true));  // key repeat
        if (f == 2) {
            // The pad button goes down before Space comes up, so the action is held throughout. In
            // the other order there would be a moment with nothing held, and so a release and a
            // fresh press.
            loop.in.parse_input_event(joy_button_event(0, JOY_BUTTON_A, true));  // held already
            loop.in.parse_input_event(key_event("Space", false));                // pad still holds it
        }
    });
    EXPECT_EQ(loop.ticks_pressed, std::set<int>{0});
    EXPECT_TRUE(loop.ticks_released.empty());
    EXPECT_TRUE(loop.in.is_action_pressed("jump"));
}

TEST(Latching, SynthesisedPressesLatchLikeHardware) {
    Loop loop;
    loop.run({3, 1}, [&](int f, At at, int t) {
        // The call comes while tick 0 is running, so like a key it waits for tick 1. Frame 0
        // begins after tick 2 and still sees it.
        if (f == 0 && at == At::tick && t == 0) loop.in.action_press("jump");
        // Frame 0 used up ticks 0 to 2, so this release belongs to tick 3 and frame 1.
        if (f == 1 && at == At::input) loop.in.parse_input_event(action_event("jump", false));
    });
    EXPECT_EQ(loop.ticks_pressed, std::set<int>{1});
    EXPECT_EQ(loop.frames_pressed, std::set<int>{0});
    EXPECT_EQ(loop.ticks_released, std::set<int>{3});
    EXPECT_EQ(loop.frames_released, std::set<int>{1});
}
