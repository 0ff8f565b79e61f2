// The speech balloon in simulated frames: typing, the press rules (first press after 0.25 s,
// fresh presses only, complete then advance then close), `finished`, the hint, pausing and
// where the balloon sits for a speaker in view, behind the camera or near the top.
#include "ui/speech_bubbles.h"

#include "engine/input/input.h"
#include "engine/render/camera_3d.h"
#include "engine/scene/node3d.h"
#include "engine/scene/scene_tree.h"
#include "engine/ui/box_container.h"
#include "engine/ui/label.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

using eng::Vec2;
using eng::Vec3;

namespace {

// One simulated frame. The frame counts below turn into seconds through it: 15 frames are 0.25 s
// and 30 frames are 0.5 s.
constexpr double DT = 1.0 / 60.0;

// Time moves only when a test calls frame(), so typing and cooldowns come out the same on any
// machine. Tests read the balloon's underscore members directly and must change along with them.
struct BubblesTest : ::testing::Test {
    // The nodes made with new are handed to this tree and not deleted here, so world and bubbles
    // must not be used once it is reset.
    std::unique_ptr<eng::SceneTree> tree;
    eng::Node3D* world = nullptr;
    SpeechBubbles* bubbles = nullptr;
    std::vector<std::string> done;  // ids of every `finished`

    // The actions are added by name with no key given, which is why the expected hints start with
    // "unbound". The listener is connected before any say(), so no `finished` is missed.
    void SetUp() override {
        eng::InputMap& map = eng::Input::singleton().map();
        for (const char* a : {"interact", "jump", "attack"}) map.add_action(a);
        map.add_builtin_actions();
        // The placement tests compute with this size, for example (1920 - 560) / 2 = 680 for a
        // centred balloon.
        eng::Camera3D::set_main_viewport_size(1920, 1080);
        tree = std::make_unique<eng::SceneTree>();
        world = new eng::Node3D("World");
        tree->set_current_scene(world, "world");
        bubbles = new SpeechBubbles();
        world->add_child(bubbles);
        bubbles->finished.connect([this](std::string id) { done.push_back(id); });
    }
    // The input singleton outlives the test, so a press left in it would carry over into the next
    // one.
    void TearDown() override {
        eng::Input::singleton().release_pressed_events();
        tree.reset();
    }
    // Input goes first, so a press made just before this call is seen by the nodes in the same
    // frame.
    void frame() {
        eng::Input::singleton().begin_frame();
        tree->process_frame(DT);
        tree->end_frame();
    }
    void frames(int n) {
        for (int i = 0; i < n; ++i) frame();
    }
    // One tap: pressed for one frame, then let go.
    void tap(const std::string& action = "interact") {
        eng::Input::singleton().action_press(action);
        frame();
        // No frame follows the release, so a tap takes exactly one frame. The cooldown counts
        // below rely on that.
        eng::Input::singleton().action_release(action);
    }
    // The label holds the whole line from the start. Typing only raises this number.
    int shown() const { return bubbles->_text->visible_characters; }
    std::string hint() const { return bubbles->_hint->text; }
    // The camera joins the world before it is placed and made current, and it goes away with the
    // tree.
    eng::Camera3D* camera_at(const Vec3& at) {
        auto* cam = new eng::Camera3D();
        world->add_child(cam);
        cam->set_global_position(at);  // looks along -z
        cam->make_current();
        return cam;
    }
};

// It has 69 characters, which take about 1.44 s (87 frames) at 48 a second, so a test can act
// while it is still typing.
const std::string LONG = "Every song floats round the fountain, and every one of them is yours.";

TEST_F(BubblesTest, ClosedAtStartOnLayer20) {
    EXPECT_EQ(bubbles->layer, 20);
    EXPECT_FALSE(bubbles->is_open());
    frames(3);
    EXPECT_TRUE(done.empty());
}

TEST_F(BubblesTest, EmptyLinesShowNothing) {
    bubbles->say(nullptr, "n1", "Vendor", std::vector<std::string>{});
    EXPECT_FALSE(bubbles->is_open());
    // An open balloon stays as it was.
    bubbles->say(nullptr, "n1", "Vendor", {"Hi."});
    // The refused call must leave the id and the name alone as well, not just the visibility.
    bubbles->say(nullptr, "n2", "Other", SpeechBubbles::lines_of(eng::Json::array()));
    EXPECT_TRUE(bubbles->is_open());
    EXPECT_EQ(bubbles->_id, "n1");
    EXPECT_EQ(bubbles->_name->text, "Vendor");
}

TEST_F(BubblesTest, LinesFromData) {
    using V = std::vector<std::string>;
    // Array items become strings, and an empty string stays as a line of its own. A lone string
    // gives one line and null gives none.
    EXPECT_EQ(SpeechBubbles::lines_of(eng::Json::parse(R"(["Hi.", 3, ""])")), (V{"Hi.", "3", ""}));
    EXPECT_EQ(SpeechBubbles::lines_of(eng::Json("...")), V{"..."});
    EXPECT_TRUE(SpeechBubbles::lines_of(eng::Json()).empty());
}

TEST_F(BubblesTest, TypesAtFortyEightCharactersASecond) {
    bubbles->say(nullptr, "n1", "Vendor", {LONG});
    EXPECT_TRUE(bubbles->is_open());
    EXPECT_EQ(bubbles->_text->text, LONG);
    EXPECT_EQ(shown(), 0);
    frames(30);  // 0.5 s: 24 characters
    // One character of slack covers rounding in the summed frame times.
    EXPECT_NEAR(shown(), 24, 1);
    EXPECT_EQ(hint(), "");  // no hint while typing
    // 90 frames in all are 1.5 s, enough for 72 characters, so the 69 of LONG are complete.
    frames(60);
    EXPECT_EQ(shown(), bubbles->_line_length());
    EXPECT_EQ(hint(), "unbound  close");
}

// This follows one talk through all its states. A press that falls inside a cooldown is dropped,
// not kept for later.
TEST_F(BubblesTest, PressesCompleteAdvanceAndClose) {
    bubbles->say(nullptr, "npc_N2", "Street vendor", {LONG, "Second.", "Last one."});
    tap();  // the press that started the talk: too early, does nothing
    frames(5);
    tap();  // still within 0.25 s
    EXPECT_EQ(bubbles->_index, 0);
    EXPECT_LT(shown(), bubbles->_line_length());

    // 17 frames have passed since say(), so the next tap lands on frame 18, at 0.3 s. About 14 of
    // the 69 characters are typed by then.
    frames(10);  // past 0.25 s, the first line still typing
    tap();
    EXPECT_EQ(bubbles->_index, 0);
    EXPECT_EQ(shown(), bubbles->_line_length());  // completed, not advanced
    tap();  // within 0.12 s of the counted press
    EXPECT_EQ(bubbles->_index, 0);
    // With the ignored tap before and the next tap's own frame, the coming press is 10 frames
    // (0.167 s) after the counted one.
    frames(8);
    tap();
    EXPECT_EQ(bubbles->_index, 1);
    EXPECT_EQ(bubbles->_text->text, "Second.");
    EXPECT_EQ(shown(), 0);  // typing restarts
    // Half a second is enough for 24 characters and "Second." has 7. The line is complete, so the
    // next tap advances.
    frames(30);
    EXPECT_EQ(hint(), "unbound  next \xE2\x96\xB8");
    tap();
    EXPECT_EQ(bubbles->_index, 2);
    frames(30);
    EXPECT_EQ(hint(), "unbound  close");
    EXPECT_TRUE(done.empty());
    tap();
    EXPECT_FALSE(bubbles->is_open());
    ASSERT_EQ(done, std::vector<std::string>{"npc_N2"});
    frames(30);
    tap();
    EXPECT_EQ(done.size(), 1u);  // once only
}

TEST_F(BubblesTest, EveryAdvanceActionCounts) {
    for (const std::string& action : SpeechBubbles::ADVANCE_ACTIONS) {
        done.clear();
        // The action's name doubles as the id, so `done` shows which pass closed the balloon.
        bubbles->say(nullptr, action, "Q.Z.5", {"Hi."});
        // 20 frames (0.33 s) clear the first cooldown and finish typing "Hi.", so a single tap
        // closes it.
        frames(20);
        tap(action);
        EXPECT_FALSE(bubbles->is_open()) << action;
        EXPECT_EQ(done, std::vector<std::string>{action}) << action;
    }
    // Other actions do nothing.
    eng::Input::singleton().map().add_action("crouch");
    bubbles->say(nullptr, "x", "Q.Z.5", {"Hi."});
    frames(20);
    tap("crouch");
    EXPECT_TRUE(bubbles->is_open());
}

TEST_F(BubblesTest, HoldingAdvancesOnlyOnce) {
    bubbles->say(nullptr, "n", "A", {"One.", "Two.", "Three."});
    frames(30);
    eng::Input::singleton().action_press("jump");
    // The hold lasts 0.67 s, well past the 0.12 s gap and the typing of "Two.". If a held action
    // counted again, the index would reach 2.
    frames(40);
    eng::Input::singleton().action_release("jump");
    EXPECT_EQ(bubbles->_index, 1);
}

TEST_F(BubblesTest, EmptyLineIsCompleteAtOnce) {
    bubbles->say(nullptr, "n", "A", {"", "Then this."});
    frame();
    EXPECT_EQ(bubbles->_line_length(), 0);
    EXPECT_EQ(hint(), "unbound  next \xE2\x96\xB8");
    // With the frame before and the tap's own, the press comes on frame 17, at 0.28 s, just past
    // the first cooldown.
    frames(15);
    tap();  // advances straight away: nothing to complete
    EXPECT_EQ(bubbles->_index, 1);
}

TEST_F(BubblesTest, SayReplacesWithoutFinished) {
    bubbles->say(nullptr, "first", "A", {"One.", "Two."});
    frames(30);
    // This moves the first talk to its second line, so the index of 0 below proves that say()
    // resets it.
    tap();
    bubbles->say(nullptr, "second", "B", {"Other."});
    EXPECT_EQ(bubbles->_index, 0);
    EXPECT_EQ(bubbles->_name->text, "B");
    tap();  // the cooldown starts again
    EXPECT_TRUE(bubbles->is_open());
    frames(30);
    tap();
    EXPECT_EQ(done, std::vector<std::string>{"second"});
}

// is_open() follows the visibility of the balloon itself. Hiding it ends the talk silently, and a
// later press must not report it either.
TEST_F(BubblesTest, HidingDirectlyClosesWithoutFinished) {
    bubbles->say(nullptr, "n", "A", {"Hi."});
    frames(30);
    bubbles->_bubble->hide();
    EXPECT_FALSE(bubbles->is_open());
    tap();
    frames(5);
    EXPECT_TRUE(done.empty());
}

TEST_F(BubblesTest, PausedTreeStopsTypingAndPresses) {
    bubbles->say(nullptr, "n", "A", {LONG});
    // About 16 of 69 characters are typed, which leaves room to see both a stop and a restart.
    frames(20);
    const int before = shown();
    tree->set_pause(true);
    frames(30);
    tap();
    EXPECT_EQ(shown(), before);
    EXPECT_TRUE(bubbles->is_open());
    tree->set_pause(false);
    // Three frames are worth 2.4 characters, so the count must rise whatever fraction was pending.
    frames(3);
    EXPECT_GT(shown(), before);
}

TEST_F(BubblesTest, BalloonFitsItsContent) {
    bubbles->say(nullptr, "n", "A", {LONG});
    EXPECT_FLOAT_EQ(bubbles->_bubble->get_size().x, SpeechBubbles::WIDTH);
    // The height is checked after a few frames so that the layout has settled.
    frames(3);
    const float want = bubbles->_box->get_combined_minimum_size().y + 34.0f;
    // Guards the next check: content measured as zero would make `want` a bare 34 px margin.
    EXPECT_GT(want, 34.0f);
    EXPECT_NEAR(bubbles->_bubble->get_size().y, want, 0.5f);
    EXPECT_FLOAT_EQ(bubbles->_bubble->get_size().x, 560.0f);
    // The line is wrapped at 508 px, so typing never moves the words.
    EXPECT_FLOAT_EQ(bubbles->_text->custom_minimum_size.x, 508.0f);
    EXPECT_EQ(bubbles->_text->autowrap_mode, eng::TextWrap::WORD_SMART);
}

// ------------------------------------------------------------------ placement

TEST_F(BubblesTest, NoCameraSitsAtTheBottomCentre) {
    bubbles->say(nullptr, "n", "A", {"Hi."});
    frames(3);
    const float h = bubbles->_bubble->get_size().y;
    // x is 680, and the bottom edge stays at 1080 - 150 = 930 whatever the height.
    EXPECT_EQ(bubbles->_bubble->get_position(), Vec2((1920.0f - 560.0f) / 2.0f, 1080.0f - h - 150.0f));
    EXPECT_FALSE(bubbles->_bubble->has_tip);
}

TEST_F(BubblesTest, SpeakerInViewGetsATail) {
    eng::Camera3D* cam = camera_at({0.0f, 1.5f, 10.0f});
    auto* speaker = new eng::Node3D("Speaker");
    world->add_child(speaker);
    speaker->set_global_position({1.0f, 0.0f, 0.0f});
    bubbles->say(speaker, "n", "A", {"Hi."});
    frames(3);
    // The tail aims 2.05 above the speaker's origin. The box has 35% of its width (196 px) left of
    // that point and its bottom edge 70 px above it.
    const Vec2 p = cam->unproject_position({1.0f, 2.05f, 0.0f});
    const float h = bubbles->_bubble->get_size().y;
    EXPECT_NEAR(bubbles->_bubble->get_position().x, p.x - 0.35f * 560.0f, 0.01f);
    EXPECT_NEAR(bubbles->_bubble->get_position().y, p.y - h - 70.0f, 0.01f);
    EXPECT_TRUE(bubbles->_bubble->has_tip);
    EXPECT_NEAR(glm::distance(bubbles->_bubble->tip, p), 0.0f, 0.01f);

    // A freed speaker: the tail points over the world origin instead.
    speaker->queue_free();
    // Two frames leave time for the deferred free and then for a placement without the speaker.
    frames(2);
    const Vec2 o = cam->unproject_position({0.0f, 2.05f, 0.0f});
    EXPECT_NEAR(glm::distance(bubbles->_bubble->tip, o), 0.0f, 0.01f);
}

TEST_F(BubblesTest, SpeakerBehindTheCameraSitsAtTheBottom) {
    camera_at({0.0f, 1.5f, 10.0f});
    auto* speaker = new eng::Node3D("Speaker");
    world->add_child(speaker);
    // The camera stands at z = 10 and looks along -z, so z = 20 is behind it. The balloon goes
    // where it sits with no camera at all.
    speaker->set_global_position({0.0f, 0.0f, 20.0f});
    bubbles->say(speaker, "n", "A", {"Hi."});
    frames(3);
    const float h = bubbles->_bubble->get_size().y;
    EXPECT_EQ(bubbles->_bubble->get_position(), Vec2(680.0f, 1080.0f - h - 150.0f));
    EXPECT_FALSE(bubbles->_bubble->has_tip);
}

TEST_F(BubblesTest, SpeakerNearTheTopIsClampedAndLosesItsTail) {
    camera_at({0.0f, 1.5f, 10.0f});
    auto* speaker = new eng::Node3D("Speaker");
    world->add_child(speaker);
    // The tail point would be at 5.5 + 2.05 = 7.55, about 6 above the camera and 10 away. The box
    // cannot fit over it, so y stops at the 20 px margin.
    speaker->set_global_position({0.0f, 5.5f, 0.0f});
    bubbles->say(speaker, "n", "A", {"Hi."});
    frames(3);
    EXPECT_FLOAT_EQ(bubbles->_bubble->get_position().y, 20.0f);
    EXPECT_FALSE(bubbles->_bubble->has_tip);
    // Far to the side: x is kept on screen.
    speaker->set_global_position({-40.0f, 0.0f, 0.0f});
    // One frame without a new say() is enough, because the balloon keeps following its speaker.
    frames(1);
    EXPECT_FLOAT_EQ(bubbles->_bubble->get_position().x, 20.0f);
}

TEST_F(BubblesTest, DrawsTheTailUnderTheBox) {
    camera_at({0.0f, 1.5f, 10.0f});
    // With a current camera a null speaker still gets a tail, aimed over the world origin. Without
    // a camera there is none.
    bubbles->say(nullptr, "n", "A", {"Hi."});
    frames(3);
    ASSERT_TRUE(bubbles->_bubble->has_tip);
    bubbles->_bubble->_draw();  // records into its draw list; nothing is drawn headless
    EXPECT_FALSE(bubbles->_bubble->_canvas.empty());
}

}  // namespace
