// The tracklist in a headless tree with the profile service: pausing and the mouse, the
// button texts with owned and locked marks, best times and medals, which button takes the
// focus, and the signals coming only after the list has closed.
#include "ui/tracklist.h"

#include "core/game.h"
#include "engine/input/input.h"
#include "engine/io/paths.h"
#include "engine/ui/texture_rect.h"
#include "engine/ui/ui_root.h"
#include "tests/support/temp_home.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

// Each call makes its own object, so comparing two entries compares identity and not JSON content.
MapEntry mission(const std::string& json) { return std::make_shared<eng::Json>(eng::Json::parse(json)); }

// Fixture with one Game and one Tracklist in a fresh tree for each test. Both are handed to the
// tree with add_child and nothing here deletes them, so the raw pointers hold only until TearDown
// resets the tree.
struct TracklistTest : TempHome {
    std::unique_ptr<eng::SceneTree> tree;
    Game* game = nullptr;
    Tracklist* list = nullptr;
    std::vector<std::string> log;  // signals with the state of the tree when they came
    MapEntry picked;

    void SetUp() override {
        TempHome::SetUp();
        eng::set_data_dir(QZ5_SOURCE_DIR);
        tree = std::make_unique<eng::SceneTree>();
        game = new Game("t_tracks");
        tree->get_root()->add_child(game);
        list = new Tracklist();
        tree->get_root()->add_child(list);
        // The handlers call state() at the moment the signal arrives, so each log entry shows what
        // the list had already undone by then.
        list->chosen.connect([this](MapEntry m) {
            picked = m;
            log.push_back("chosen " + state());
        });
        list->cancelled.connect([this] { log.push_back("cancelled " + state()); });
        // Starts captured, so a later "free" can only come from opening the list.
        eng::Input::singleton().set_mouse_mode(eng::MouseMode::captured);
    }
    void TearDown() override {
        // The tree goes first, while the data directory and the temporary home its nodes were
        // built with are still set.
        tree.reset();
        eng::set_data_dir({});
        TempHome::TearDown();
    }
    // Three words in a fixed order, such as "shown paused free". Every mouse mode other than
    // captured reads as free.
    std::string state() const {
        return std::string(list->is_visible() ? "shown" : "hidden") + (tree->is_paused() ? " paused" : " running") +
               (eng::Input::singleton().get_mouse_mode() == eng::MouseMode::captured ? " captured" : " free");
    }
    eng::Control* focused() const { return eng::UiRoot::of(*tree).get_focus_owner(); }
    // Focus changes and the freeing of an earlier list wait for this call.
    void end_frame() { tree->end_frame(); }
};

TEST_F(TracklistTest, StartsHiddenOnItsLayerAndKeepsRunningWhilePaused) {
    EXPECT_EQ(list->layer, 45);
    EXPECT_FALSE(list->is_visible());
    EXPECT_EQ(list->get_process_mode(), eng::Node::PROCESS_MODE_ALWAYS);
    EXPECT_NE(list->_root->theme, nullptr);
    EXPECT_FALSE(tree->is_paused());
}

TEST_F(TracklistTest, ListsEveryTrackWithItsMarksTimesAndLocks) {
    // Two tapes owned: they fill the marks of their own rows and give the "you have 2" in the
    // Finale row.
    game->data["tapes"]["W1-1"] = true;
    game->data["tapes"]["W1-5"] = true;
    game->data["best"]["W1-1"] = 62.5;  // within Gold (70), not Platinum (60)
    game->data["best"]["W1-2"] = 99.0;  // within no medal time
    game->data["best"]["W1-5"] = 29.0;  // Diamond, even with a null Platinum
    // The ids are out of order on purpose of the check: row numbers follow the position in this
    // vector, so W1-3 becomes "1." here. Medal times run Gold, Platinum, Diamond.
    MapEntries tracks = {
        mission(R"({"id":"W1-3","name":"Roof Run","goal":"Reach the roof.","need_tape":"W1-9"})"),
        mission(R"({"id":"W1-1","name":"Block Party","goal":"Find the DJ.","medals":[70,60,50]})"),
        mission(R"({"id":"W1-2","name":"Bass Line","goal":"Follow the bass.","medals":[70,60,50]})"),
        mission(R"({"id":"W1-4","name":"Finale","goal":"Win it all.","need":5})"),
        mission(R"({"id":"W1-6","name":"Fresh","goal":"Never tried."})"),
        mission(R"({"id":"W1-5","name":"Sprint","goal":"Run.","medals":[40,null,30]})"),
    };
    list->open("Westside Block", "Song: VANTO", tracks, true);

    EXPECT_EQ(state(), "shown paused free");
    EXPECT_EQ(list->_title->text, "WESTSIDE BLOCK");
    EXPECT_EQ(list->_song->text, "Song: VANTO");
    ASSERT_EQ(list->_mission_buttons.size(), 6u);
    // A row is mark, number and name, then either the lock reason or the best time. 62.5 s reads
    // 1:02.50; 99.0 s misses even Gold at 70, so no medal follows it; a track without a best time
    // ends after its name.
    const std::vector<std::string> want = {
        "\U0001F512  1.  Roof Run      LOCKED: win the round before first",
        "\u25CF  2.  Block Party      best 1:02.50  \u00B7  Gold",
        "\u25CB  3.  Bass Line      best 1:39.00",
        "\U0001F512  4.  Finale      LOCKED: needs 5 Master Tapes (you have 2)",
        "\u25CB  5.  Fresh",
        "\u25CF  6.  Sprint      best 0:29.00  \u00B7  Diamond",
    };
    const std::vector<bool> locked = {true, false, false, true, false, false};
    for (size_t i = 0; i < want.size(); ++i) {
        eng::Button* b = list->_mission_buttons[i];
        EXPECT_EQ(b->text, want[i]) << i;
        EXPECT_EQ(b->is_disabled(), locked[i]) << i;
        EXPECT_EQ(b->alignment, eng::HAlign::LEFT) << i;
        // The goal shows both as tooltip and as an indented label, on locked rows too.
        EXPECT_EQ(b->tooltip_text, tracks[i]->at("goal").get<std::string>()) << i;
        EXPECT_EQ(list->_goal_labels[i]->text, "      " + tracks[i]->at("goal").get<std::string>()) << i;
        EXPECT_GE(list->_goal_labels[i]->custom_minimum_size.x, 960.0f);
    }
    ASSERT_NE(list->_just_play, nullptr);
    EXPECT_EQ(list->_just_play->text, "Just play (explore, no track)");
    ASSERT_NE(list->_not_now, nullptr);
    EXPECT_EQ(list->_not_now->text, "Not now");

    // One panel in the middle of the screen, at least 1000 px wide, over a 60 % dim.
    eng::UiRoot::of(*tree).layout();
    // Child order matters: the dim comes first and the panel after it. A child of another type
    // gives null from the cast and stops the test at the assertion below.
    auto* dim = dynamic_cast<eng::ColorRect*>(list->_built->get_child(0));
    auto* panel = dynamic_cast<eng::Control*>(list->_built->get_child(1));
    ASSERT_TRUE(dim && panel);
    EXPECT_FLOAT_EQ(dim->color.a, 0.6f);
    EXPECT_EQ(dim->get_size(), eng::Vec2(1920, 1080));
    const eng::Rect2 r = panel->get_global_rect();
    EXPECT_GE(r.size.x, 1000.0f);
    // The centre of 1920 x 1080 is (960, 540), with one pixel of tolerance.
    EXPECT_NEAR(r.position.x + r.size.x / 2, 960.0f, 1.0f);
    EXPECT_NEAR(r.position.y + r.size.y / 2, 540.0f, 1.0f);

    // Focus comes at the end of the frame, to the first track that is open.
    EXPECT_EQ(focused(), nullptr);
    end_frame();
    // Row 0 needs a tape that is not owned, so the focus skips to row 1.
    EXPECT_EQ(focused(), list->_mission_buttons[1]);
}

TEST_F(TracklistTest, WithEveryTrackLockedJustPlayTakesTheFocus) {
    // The profile holds no tapes here, so both kinds of lock apply: a named tape and a count of 3.
    list->open("W", "Song: X", {mission(R"({"id":"A","name":"A","need_tape":"Z"})"),
                                mission(R"({"id":"B","name":"B","need":3})")});
    end_frame();
    EXPECT_EQ(focused(), list->_just_play);
    EXPECT_EQ(list->_not_now, nullptr);  // no cancelling unless asked for

    // Opens again without closing first, now with no tracks; the way out without a track must
    // still be there to take the focus.
    list->open("W", "Song: X", {});
    end_frame();
    EXPECT_TRUE(list->_mission_buttons.empty());
    EXPECT_EQ(focused(), list->_just_play);
}

TEST_F(TracklistTest, EachWayOutSignalsAfterHidingUnpausingAndCapturingTheMouse) {
    MapEntry track = mission(R"({"id":"W1-1","name":"Block Party","goal":"g"})");
    list->open("W", "Song: X", {track}, true);
    list->_mission_buttons[0]->press();
    // Pointer equality, so a copy with the same content would fail.
    EXPECT_EQ(picked, track);  // the very Mission the button was built from
    list->open("W", "Song: X", {track}, true);
    list->_just_play->press();
    // Playing without a track sends an empty JSON object rather than null. The null check must
    // come first because the next line dereferences it; being empty also proves the entry picked
    // earlier was replaced.
    ASSERT_NE(picked, nullptr);
    EXPECT_TRUE(picked->is_object() && picked->empty());
    list->open("W", "Song: X", {track}, true);
    list->_not_now->press();
    // Comparing the whole log also proves that each press signals exactly once and that opening
    // signals nothing.
    EXPECT_EQ(log, (std::vector<std::string>{"chosen hidden running captured", "chosen hidden running captured",
                                             "cancelled hidden running captured"}));
}

// Marks, times and locks are read from the profile at each open, so changes made between two opens
// must show in the second.
TEST_F(TracklistTest, ReopeningRebuildsWithTheCurrentProfile) {
    MapEntries tracks = {mission(R"({"id":"W1-1","name":"One"})"), mission(R"({"id":"W1-2","name":"Two","need":1})")};
    list->open("W", "S", tracks, true);
    eng::Button* old = list->_mission_buttons[0];
    EXPECT_EQ(old->text, "\u25CB  1.  One");
    EXPECT_TRUE(list->_mission_buttons[1]->is_disabled());
    list->_cancel();

    game->data["tapes"]["W1-1"] = true;
    // To hundredths this is 60.00 s, which must carry into the minutes as 1:00.00 and not read
    // 0:60.00.
    game->data["best"]["W1-1"] = 59.996;  // rounds up to a whole minute
    // The weak reference has to be taken before the second open, while the old button still
    // exists.
    eng::WeakRef<eng::Button> gone(old);
    list->open("W", "S", tracks, true);
    EXPECT_EQ(list->_mission_buttons[0]->text, "\u25CF  1.  One      best 1:00.00");
    // The one tape now owned meets the need of 1.
    EXPECT_FALSE(list->_mission_buttons[1]->is_disabled());
    EXPECT_EQ(list->_mission_buttons[1]->text, "\u25CB  2.  Two");
    end_frame();
    EXPECT_FALSE(gone);  // the earlier list is freed
    // Only the new build is left under the root, so reopening does not pile up old ones.
    EXPECT_EQ(list->_root->get_child_count(), 1);
}

}  // namespace
