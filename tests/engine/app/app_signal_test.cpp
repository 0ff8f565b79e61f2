// A quit by signal must end the process even while one frame never ends (a huge load).

#include "engine/app/app.h"

#include <gtest/gtest.h>

#include <csignal>
#include <unistd.h>

namespace {

// Asks for a quit, then holds its frame for good, as a load that never ends would.
struct StuckStep : eng::Node {
    int sig;
    explicit StuckStep(int s) : sig(s) {}
    void _process(double) override {
        std::raise(sig);
        for (;;) ::usleep(10'000);
    }
};

void run_stuck(int sig) {
    char name[] = "qz5";
    char headless[] = "--headless";
    char* argv[] = {name, headless, nullptr};
    eng::App app(2, argv);
    app.init();
    app.tree().set_current_scene(new StuckStep(sig));
    app.run();
    std::_Exit(3);  // never reached: the loop cannot see the quit
}

}  // namespace

TEST(AppSignalDeathTest, AQuitBySignalEndsAStuckFrame) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    for (int sig : {SIGINT, SIGTERM})
        EXPECT_EXIT(run_stuck(sig), ::testing::ExitedWithCode(0), "interrupted inside a long step") << sig;
}

// 7: the loop itself ended, before the grace ran out.
void run_asking_once() {
    struct AskOnce : eng::Node {
        void _process(double) override { std::raise(SIGTERM); }
    };
    char name[] = "qz5";
    char headless[] = "--headless";
    char* argv[] = {name, headless, nullptr};
    eng::App app(2, argv);
    app.init();
    app.tree().set_current_scene(new AskOnce);
    const int code = app.run();
    std::_Exit(code == 0 ? 7 : 8);
}

TEST(AppSignalDeathTest, AQuitSeenBetweenFramesEndsTheLoopAsBefore) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(run_asking_once(), ::testing::ExitedWithCode(7), "");
}

// The loop ended with code 1; a signal while the game shuts down (saving, freeing a big world)
// must not turn that into a 0.
void run_then_signal_in_shutdown() {
    struct QuitWithOne : eng::Node {
        void _process(double) override { get_tree()->quit(1); }
    };
    char name[] = "qz5";
    char headless[] = "--headless";
    char* argv[] = {name, headless, nullptr};
    eng::App app(2, argv);
    app.init();
    app.tree().set_current_scene(new QuitWithOne);
    const int code = app.run();
    std::raise(SIGTERM);
    ::usleep(2'600'000);  // past the grace the signal would give a stuck frame
    std::_Exit(code);
}

TEST(AppSignalDeathTest, ASignalDuringShutdownKeepsTheExitCode) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(run_then_signal_in_shutdown(), ::testing::ExitedWithCode(1), "");
}
