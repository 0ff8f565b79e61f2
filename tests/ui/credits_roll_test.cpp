// The credits roll in simulated frames with the settings service: its uninterrupted run of
// fades and logos, skipping and advancing by presses (used up by the roll), a single
// `finished`, and running on while the tree is paused.
#include "ui/credits_roll.h"

#include "core/settings.h"
#include "engine/input/input.h"
#include "engine/io/paths.h"
#include "tests/support/temp_home.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

constexpr double DT = 1.0 / 60.0;

struct CreditsRollTest : TempHome {
    std::unique_ptr<eng::SceneTree> tree;
    CreditsRoll* roll = nullptr;
    eng::WeakRef<CreditsRoll> alive;
    int finished = 0;
    int frame_count = 0;
    int finished_at = -1;

    void SetUp() override {
        TempHome::SetUp();
        eng::set_data_dir(QZ5_SOURCE_DIR);
        tree = std::make_unique<eng::SceneTree>();
        tree->get_root()->add_child(new Settings(std::vector<std::string>{}));
    }
    void TearDown() override {
        tree.reset();
        eng::set_data_dir({});
        TempHome::TearDown();
    }
    void start() {
        roll = new CreditsRoll();
        alive = roll;
        roll->finished.connect([this] {
            ++finished;
            finished_at = frame_count;
        });
        tree->get_root()->add_child(roll);
    }
    void frame() {
        eng::Input::singleton().begin_frame();
        tree->process_frame(DT);
        tree->end_frame();
        ++frame_count;
    }
    void frames(int n) {
        for (int i = 0; i < n; ++i) frame();
    }
    void until_gone(int limit = 2000) {
        while (alive && limit-- > 0) frame();
    }
    // A key as the platform delivers it; true when the roll used it up.
    bool press(const std::string& key) {
        tree->input_event(eng::key_event(key, true));
        bool used = tree->is_input_handled();
        tree->input_event(eng::key_event(key, false));
        return used;
    }
    float bg() const { return roll->_bg->modulate.a; }
    float logo() const { return roll->_picture->modulate.a; }
    float hint() const { return roll->_hint->modulate.a; }
};

TEST_F(CreditsRollTest, RunsItsWholeSequenceAndRemovesItself) {
    start();
    EXPECT_EQ(roll->layer, 60);
    EXPECT_EQ(roll->get_process_mode(), eng::Node::PROCESS_MODE_ALWAYS);
    EXPECT_TRUE(roll->has_skip_hint());
    EXPECT_EQ(roll->_index, -1);
    EXPECT_FLOAT_EQ(bg(), 0.0f);
    EXPECT_FLOAT_EQ(hint(), 0.0f);
    EXPECT_FLOAT_EQ(logo(), 0.0f);

    frames(21);  // 0.35 s: halfway to black
    EXPECT_NEAR(bg(), 0.5f, 0.05f);
    EXPECT_NEAR(hint(), 0.425f, 0.05f);
    EXPECT_EQ(roll->_index, -1);
    frames(22);  // past 0.7 s: black, the hint at 85 %, the first logo fading in
    EXPECT_FLOAT_EQ(bg(), 1.0f);
    EXPECT_FLOAT_EQ(hint(), 0.85f);
    EXPECT_EQ(roll->_index, 0);
    EXPECT_LT(logo(), 0.1f);

    frames(60);  // 1.7 s: the logo in full, slightly grown
    EXPECT_GT(logo(), 0.97f);
    EXPECT_GT(roll->_picture->scale.x, 1.0f);
    frames(180);  // 4.7 s: holding
    EXPECT_FLOAT_EQ(logo(), 1.0f);
    frames(66);  // 5.8 s: fading out, nearly at its full zoom
    EXPECT_LT(logo(), 0.2f);
    EXPECT_GT(roll->_picture->scale.x, 1.035f);
    EXPECT_EQ(roll->_index, 0);
    frames(10);  // 5.97 s: the second logo from scratch
    EXPECT_EQ(roll->_index, 1);
    EXPECT_LT(roll->_picture->scale.x, 1.01f);
    EXPECT_FALSE(roll->_done);

    frames(312);  // 11.17 s: the closing fade has begun
    EXPECT_TRUE(roll->_done);
    EXPECT_EQ(finished, 0);
    until_gone();
    EXPECT_EQ(finished, 1);
    EXPECT_NEAR(finished_at, 726, 4);  // 12.1 s
    EXPECT_FALSE(alive);
}

TEST_F(CreditsRollTest, SkippingDuringTheOpeningFadeClosesFromWhereItIs) {
    start();
    frames(21);
    const float was = bg();
    ASSERT_GT(was, 0.3f);
    ASSERT_LT(was, 0.7f);
    EXPECT_TRUE(press("P"));  // pause
    EXPECT_TRUE(roll->_done);
    frames(2);
    EXPECT_LE(bg(), was + 1e-4f);  // the fade to black stopped
    frames(23);                    // 0.4 s: logo and hint gone, the black still fading
    EXPECT_FLOAT_EQ(hint(), 0.0f);
    EXPECT_GT(bg(), 0.0f);
    EXPECT_EQ(roll->_index, -1);  // no logo ever started
    until_gone();
    EXPECT_EQ(finished, 1);
    EXPECT_NEAR(finished_at - 21, 60, 3);  // 1.0 s of closing
}

TEST_F(CreditsRollTest, EachKeyOfSkipAndNext) {
    struct Case {
        const char* key;
        bool skips;
    };
    for (Case c : {Case{"P", true}, Case{"Escape", true}, Case{"Space", false}, Case{"Enter", false}}) {
        SCOPED_TRACE(c.key);
        finished = 0;
        start();
        frames(50);
        EXPECT_TRUE(press(c.key));
        EXPECT_EQ(roll->_done, c.skips);
        EXPECT_EQ(roll->_index, c.skips ? 0 : 1);
        until_gone();
        EXPECT_EQ(finished, 1);
    }
    // Other keys are left to the rest of the game.
    start();
    frames(5);
    EXPECT_FALSE(press("W"));
    EXPECT_FALSE(roll->_done);
}

TEST_F(CreditsRollTest, JumpTwiceShowsTheSecondLogoThenFinishes) {
    start();
    frames(100);  // the first logo is up
    ASSERT_EQ(roll->_index, 0);
    ASSERT_GT(logo(), 0.5f);
    press("Space");
    EXPECT_EQ(roll->_index, 1);
    EXPECT_FLOAT_EQ(logo(), 0.0f);  // a cut: the next logo from nothing
    EXPECT_FLOAT_EQ(roll->_picture->scale.x, 1.0f);
    frames(30);
    EXPECT_GT(logo(), 0.3f);
    press("Space");
    EXPECT_TRUE(roll->_done);
    press("Space");  // nothing more once done
    press("P");
    until_gone();
    EXPECT_EQ(finished, 1);
}

TEST_F(CreditsRollTest, NextDuringTheOpeningFadeShowsTheFirstLogoOnce) {
    start();
    frames(10);
    press("Space");
    EXPECT_EQ(roll->_index, 0);
    frames(40);  // the opening fade ends without starting another logo
    EXPECT_EQ(roll->_index, 0);
    EXPECT_FLOAT_EQ(bg(), 1.0f);
}

TEST_F(CreditsRollTest, SkippingTwiceFinishesOnce) {
    start();
    frames(80);
    roll->_finish();
    roll->_finish();
    roll->_next_logo();
    until_gone();
    EXPECT_EQ(finished, 1);
}

TEST_F(CreditsRollTest, RollsOnWhileTheGameIsPaused) {
    tree->set_pause(true);
    start();
    frames(100);
    EXPECT_EQ(roll->_index, 0);
    EXPECT_TRUE(press("Escape"));
    until_gone();
    EXPECT_EQ(finished, 1);
    EXPECT_TRUE(tree->is_paused());  // the roll leaves the pause to its caller
}

}  // namespace
