// Routines, timers and tweens: waits resume at the right point of the loop, and nothing is
// resumed once its owner is gone.
#include "engine/task/task.h"
#include "engine/task/timer.h"
#include "engine/task/tween.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace eng;

namespace {

// Runs coroutine routines, timers and tweens on a SceneTree that is stepped by hand at 60 frames a
// second, so waits in seconds turn into known frame counts. start() binds a routine to an owner
// node; the routine then moves on as physics_tick, process_frame, a signal or another routine
// wakes it, and is dropped when the owner goes. Shared logs and counters record how far routines
// got and in what order. The last test runs in child processes, because a failing routine ends the
// program.
struct Probe : Node {
    std::vector<std::string>* log = nullptr;
    // Uses log unchecked, so a test must set it before the first tick.
    void _physics_process(double) override { log->push_back("physics"); }
};

struct TaskTest : ::testing::Test {
    SceneTree tree;
    std::vector<std::string> log;
    // Ticks run first, then the process step, then end_frame, which frees queued nodes. A routine
    // thus gets its tick and frame wake-ups before that frame's frees.
    void frame(int ticks = 1) {
        for (int i = 0; i < ticks; ++i) tree.physics_tick(1.0 / 60);
        tree.process_frame(1.0 / 60);
        tree.end_frame();
    }
};

// The coroutine keeps a reference to log, not a copy, so the vector must live for as long as the
// routine can be resumed.
Task ticks_then_log(std::vector<std::string>& log, int n) {
    for (int i = 0; i < n; ++i) {
        co_await next_tick();
        log.push_back("tick" + std::to_string(i + 1));
    }
}

}  // namespace

TEST_F(TaskTest, TickWaitsResumeBeforeAnyPhysicsCallback) {
    auto* p = tree.get_root()->add<Probe>();
    p->log = &log;
    start(p, ticks_then_log(log, 2));
    frame();
    frame();
    EXPECT_EQ(log, (std::vector<std::string>{"tick1", "physics", "tick2", "physics"}));
}

TEST_F(TaskTest, RoutinesDieWithTheirOwnerAndAreNeverResumed) {
    auto* owner = tree.get_root()->add<Node>();
    int steps = 0;
    // Captures nothing and takes the counter as a parameter: a coroutine frame keeps its
    // parameters, but not the captures of the lambda object it came from.
    auto body = [](int& steps) -> Task {
        for (;;) {
            co_await next_frame();
            ++steps;
        }
    };
    TaskRef ref = start(owner, body(steps));
    frame();
    frame();
    EXPECT_EQ(steps, 2);
    owner->queue_free();
    frame();  // the frame's waits resume before the end-of-frame free
    // Read after the freeing frame, so the test fixes just one thing: no step comes later than
    // this.
    int at_free = steps;
    frame();
    frame();
    EXPECT_EQ(steps, at_free);
    EXPECT_TRUE(ref.is_done());
}

TEST_F(TaskTest, ReloadDestroysTheOldScenesRoutines) {
    int resumed = 0;
    tree.register_scene("world", [&] {
        auto* root = new Node("World");
        return root;
    });
    tree.change_scene("world");
    tree.end_frame();
    auto waiter = [](int& r) -> Task {
        co_await seconds(1.0);
        ++r;
    };
    start(tree.get_current_scene(), waiter(resumed));
    tree.reload_current_scene();
    // 120 frames are 2 s, twice the wait, so a routine that survived the reload would have counted
    // by now.
    for (int i = 0; i < 120; ++i) frame();
    EXPECT_EQ(resumed, 0);
}

TEST_F(TaskTest, TimersRunWhilePausedOnlyWhenAsked) {
    auto* owner = tree.get_root()->add<Node>();
    // The owner itself runs through the pause, which leaves the flag given to seconds() as the one
    // difference between the two routines.
    owner->set_process_mode(Node::PROCESS_MODE_ALWAYS);
    int fired_always = 0, fired_pausable = 0;
    auto w = [](int& f, bool always) -> Task {
        co_await seconds(0.5, always);
        ++f;
    };
    start(owner, w(fired_always, true));
    start(owner, w(fired_pausable, false));
    tree.set_pause(true);
    // 40 frames are about 0.67 s, enough for a 0.5 s wait. The pausable one uses up none of its
    // time here and needs the 40 unpaused frames below.
    for (int i = 0; i < 40; ++i) frame();
    EXPECT_EQ(fired_always, 1);
    EXPECT_EQ(fired_pausable, 0);
    tree.set_pause(false);
    for (int i = 0; i < 40; ++i) frame();
    EXPECT_EQ(fired_pausable, 1);
}

TEST_F(TaskTest, AwaitingSignalsTweensAndOtherRoutines) {
    auto* owner = tree.get_root()->add<Node>();
    Signal<int> sig;
    auto waits = [](Signal<int>& s, Node* owner, std::vector<std::string>& log) -> Task {
        co_await wait_for(s);
        log.push_back("signal");
        double v = 0;
        auto tw = create_tween(owner);
        tw->tween_property<double>([&v](const double& x) { v = x; }, 0.0, 1.0, 0.25);
        co_await wait_for(tw);
        // The cast truncates, so "tween 100" requires the tween to end on exactly 1.0; 0.999 would
        // log 99.
        log.push_back("tween " + std::to_string((int)(v * 100)));
        auto inner = []() -> Task { co_await next_frame(); };
        co_await inner();
        log.push_back("inner");
    };
    TaskRef r = start(owner, waits(sig, owner, log));
    frame();
    EXPECT_TRUE(log.empty());
    sig.emit(1);
    // The tween takes about 15 frames and the inner routine one more, so 30 leave room to spare.
    for (int i = 0; i < 30; ++i) frame();
    EXPECT_EQ(log, (std::vector<std::string>{"signal", "tween 100", "inner"}));
    EXPECT_TRUE(r.is_done());

    // A routine waiting for another wakes when that one ends.
    bool second = false;
    // Needs three ticks, one per frame. The flag must be unset after two frames and set after the
    // third, so the waiter wakes in the very frame in which first ends.
    TaskRef first = start(owner, ticks_then_log(log, 3));
    auto after = [](TaskRef f, bool& flag) -> Task {
        co_await f;
        flag = true;
    };
    start(owner, after(first, second));
    frame();
    frame();
    EXPECT_FALSE(second);
    frame();
    EXPECT_TRUE(second);
}

TEST(TweenCurves, KnownPoints) {
    struct Case {
        Tween::TransitionType trans;
        Tween::EaseType ease;
        double t, want;
    };
    // The values can be worked out by hand. Quad out at 0.5 is 1 - 0.5 * 0.5 = 0.75; cubic in-out
    // at 0.25 is half of a cubic in at 0.5, so 0.125 / 2 = 0.0625.
    const Case cases[] = {
        {Tween::TRANS_LINEAR, Tween::EASE_IN, 0.25, 0.25},
        {Tween::TRANS_QUAD, Tween::EASE_IN, 0.5, 0.25},
        {Tween::TRANS_QUAD, Tween::EASE_OUT, 0.5, 0.75},
        {Tween::TRANS_CUBIC, Tween::EASE_IN_OUT, 0.5, 0.5},
        {Tween::TRANS_CUBIC, Tween::EASE_IN_OUT, 0.25, 0.0625},
        {Tween::TRANS_SINE, Tween::EASE_IN_OUT, 0.5, 0.5},
        {Tween::TRANS_SINE, Tween::EASE_OUT, 0.5, 0.70710678},
        {Tween::TRANS_QUART, Tween::EASE_IN, 0.5, 0.0625},
        {Tween::TRANS_EXPO, Tween::EASE_IN, 1.0, 1.0},
        {Tween::TRANS_EXPO, Tween::EASE_OUT, 0.0, 0.0},
        {Tween::TRANS_BOUNCE, Tween::EASE_OUT, 1.0, 1.0},
        {Tween::TRANS_ELASTIC, Tween::EASE_OUT, 1.0, 1.0},
    };
    for (const auto& c : cases)
        EXPECT_NEAR(Tween::ease_value(c.trans, c.ease, c.t), c.want, 1e-6) << c.trans << "/" << c.ease << " at " << c.t;
    // Back overshoots below zero on the way in.
    EXPECT_LT(Tween::ease_value(Tween::TRANS_BACK, Tween::EASE_IN, 0.3), 0.0);
}

TEST_F(TaskTest, TweensChainRunInParallelLoopAndPauseWithTheirNode) {
    auto* n = tree.get_root()->add<Node>();
    double a = 0, b = 0;
    auto tw = create_tween(n);
    tw->tween_property<double>([&](const double& v) { a = v; }, 0.0, 1.0, 0.5);
    // parallel() sets this step beside the one before it, so the callback added next waits for
    // both.
    tw->parallel().tween_property<double>([&](const double& v) { b = v; }, 0.0, 2.0, 0.5);
    int called = 0;
    tw->tween_callback([&] { ++called; });
    // 15 frames are 0.25 s, half of each tween: a is near 0.5 and b near 1.0.
    for (int i = 0; i < 15; ++i) frame();
    EXPECT_NEAR(a, 0.5, 0.02);
    EXPECT_NEAR(b, 1.0, 0.04);
    tree.set_pause(true);
    for (int i = 0; i < 30; ++i) frame();
    EXPECT_NEAR(a, 0.5, 0.02);  // bound to a paused node: frozen
    tree.set_pause(false);
    // 15 frames would cover the remaining 0.25 s; the extra one leaves room for rounding in the
    // summed steps.
    for (int i = 0; i < 16; ++i) frame();
    EXPECT_DOUBLE_EQ(a, 1.0);
    EXPECT_DOUBLE_EQ(b, 2.0);
    EXPECT_EQ(called, 1);

    // Runs while paused when asked; looping repeats.
    double c = 0;
    int loops = 0;
    // Bound to the tree and not to a node, so no node's pause or end affects it. Three loops of
    // 0.1 s fit well within the 30 frames.
    auto lt = create_tween(tree);
    lt->set_pause_mode(Tween::TWEEN_PAUSE_PROCESS).set_loops(3);
    lt->tween_property<double>([&](const double& v) { c = v; }, 0.0, 1.0, 0.1);
    lt->loop_finished.connect([&](int) { ++loops; });
    tree.set_pause(true);
    for (int i = 0; i < 30; ++i) frame();
    EXPECT_EQ(loops, 3);
    EXPECT_FALSE(lt->is_valid());

    // A bound tween dies with its node.
    auto* m = tree.get_root()->add<Node>();
    auto dt = create_tween(m);
    // Far longer than the two frames that follow, so running out of time cannot be what ends it.
    dt->tween_interval(10);
    m->queue_free();
    frame();
    frame();
    EXPECT_FALSE(dt->is_valid());
}

namespace {
Task throws_after_a_tick(int kind) {
    // Puts the throw in a later resume, inside physics_tick, and not in the start() call.
    co_await next_tick();
    if (kind == 0) throw std::runtime_error("bad map value");
    if (kind == 1) throw 42;
    throw std::out_of_range("index 9");
}
}  // namespace

// A routine's uncaught exception ends the process with one line naming its owner and exit
// code 1, whatever was thrown, at the start or after a wait.
TEST(TaskFailure, EndsWithExitOneAndOneLine) {
    // This style runs the test binary afresh for each child process instead of carrying on from a
    // plain fork.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    struct Case {
        int kind;
        const char* owner;
        const char* line;
    } cases[] = {
        {0, "World", "\\[Task\\] a routine of World failed: bad map value"},
        {1, "World", "\\[Task\\] a routine of World failed: unknown error"},
        {2, "", "\\[Task\\] a routine of Node failed: index 9"},  // an unnamed node is "Node"
    };
    for (const Case& c : cases) {
        // The block runs in a child process whose error output is matched against line as a
        // regular expression, hence the escaped brackets. Its closing exit(0) makes a swallowed
        // exception show up as the wrong exit code.
        EXPECT_EXIT(
            {
                SceneTree tree;
                Node* n = new Node(c.owner);
                tree.get_root()->add_child(n);
                start(n, throws_after_a_tick(c.kind));
                for (int i = 0; i < 3; ++i) tree.physics_tick(1.0 / 60);
                std::exit(0);
            },
            testing::ExitedWithCode(1), c.line)
            << c.line;
    }
}
