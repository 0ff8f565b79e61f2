// The touch controls fed synthesised touches on a 1920 x 1080 screen: which button a point
// presses in play and in menus, press counting across fingers, one tick per press, the stick,
// the camera drag, and the hiding for a controller.
#include "core/touch_controls.h"

#include "engine/input/input.h"
#include "engine/input/input_map.h"
#include "engine/scene/scene_tree.h"
#include "greybox/greybox_main.h"
#include "player/qz5_camera.h"
#include "player/qz5_player.h"

#include "tests/support/idle_main.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

using eng::Vec2;

namespace {

// Synthesised touches go through a real Input whose dispatch feeds a SceneTree, and the results
// are read back both as the action events a spy node receives and as the pressed state and
// strengths that Input holds. The helpers down, up and drag deliver their event at once, while
// frame() alone advances time, so a test can place several touches between two ticks. Tests begin
// without a current scene, which gives the menu layout; play() adds a world and so the play
// layout.
constexpr double DT = 1.0 / 60.0;

// Sees every synthesised action event, and the touches nobody took.
struct Spy : eng::Node {
    // Action name and pressed flag, in order of arrival. Tests clear the list to count from a
    // chosen point.
    std::vector<std::pair<std::string, bool>> actions;
    int unhandled_touches = 0;
    void _input(const eng::InputEvent& ev) override {
        if (ev.type == eng::InputEventType::action) actions.emplace_back(ev.action, ev.pressed);
    }
    void _unhandled_input(const eng::InputEvent& ev) override {
        if (ev.type == eng::InputEventType::screen_touch && ev.pressed) ++unhandled_touches;
    }
};

struct Touch : ::testing::Test {
    // Declared before the tree so that it is destroyed after it: the touch controls, and in one
    // test the hero and camera, hold a pointer to this Input.
    eng::Input input;
    eng::SceneTree tree;
    Spy* spy = nullptr;
    TouchControls* touch = nullptr;
    IdleMain* world = nullptr;
    // Ticks that saw a new jump press, not ticks during which jump was held.
    int jump_ticks = 0;

    void SetUp() override {
        for (const char* a : {"jump", "attack", "crouch", "dig", "interact", "cam_center", "pause", "move_left",
                              "move_right", "move_forward", "move_back", "cam_left", "cam_right", "cam_up", "cam_down"})
            input.map().add_action(a, 0.2f);
        for (const char* a : {eng::kUiAccept, eng::kUiCancel, eng::kUiUp, eng::kUiDown, eng::kUiLeft, eng::kUiRight})
            input.map().add_action(a, 0.5f);
        // Each flushed event enters the tree here, including the actions the controls raise
        // themselves, which is how the spy comes to see them.
        input.set_dispatch([this](const eng::InputEvent& ev) { tree.input_event(ev); });
        spy = new Spy();
        tree.get_root()->add_child(spy);
        touch = new TouchControls(true);
        // Set before add_child, so the node has the test's Input from the moment it enters the
        // tree.
        touch->_source = &input;
        tree.get_root()->add_child(touch);
    }
    // Takes the world out while input and tree both still exist.
    void TearDown() override { tree.set_current_scene(nullptr); }

    void play() {
        world = new IdleMain();
        // Marked ready by hand. The frame() below then gives the controls a chance to notice the
        // world and switch layout.
        world->_ready_done = true;
        tree.set_current_scene(world);
        frame();
    }
    // One frame as the app runs it: the events, one physics tick, the frame callbacks.
    void frame() {
        // Just-pressed is read between the tick's begin and end, the span in which it describes
        // this tick. The later flushes deliver what nodes raised during the tick and the frame
        // callbacks, so nothing waits for the next frame.
        input.flush_events();
        input.begin_physics_tick();
        tree.physics_tick(DT);
        if (input.is_action_just_pressed("jump")) ++jump_ticks;
        input.end_physics_tick();
        input.flush_events();
        input.begin_frame();
        tree.process_frame(DT);
        input.flush_events();
        tree.end_frame();
    }
    void down(int finger, Vec2 at) {
        input.parse_input_event(eng::touch_event(finger, at, true));
        input.flush_events();
    }
    // A release goes by the finger index: callers that leave the position out lift at (0, 0), far
    // from the button, and still let it go.
    void up(int finger, Vec2 at = Vec2(0.0f)) {
        input.parse_input_event(eng::touch_event(finger, at, false));
        input.flush_events();
    }
    void drag(int finger, Vec2 at, Vec2 by) {
        input.parse_input_event(eng::drag_event(finger, at, by));
        input.flush_events();
    }
    int presses(const std::string& action) const {
        int n = 0;
        // Comparison binds tighter than && and both bind tighter than +=, so a matching press adds
        // 1 and anything else adds 0.
        for (const auto& [a, on] : spy->actions) n += a == action && on;
        return n;
    }
    int releases(const std::string& action) const {
        int n = 0;
        for (const auto& [a, on] : spy->actions) n += a == action && !on;
        return n;
    }
};

TEST_F(Touch, EachPointPressesItsButtonInPlayAndInMenus) {
    frame();
    EXPECT_TRUE(touch->active());
    EXPECT_FALSE(touch->_play_mode) << "no world: the menu layout";
    EXPECT_EQ(touch->get_layer(), 40);
    // Grouped by layout, so the loop builds the world once and drops it once. The point (1720,
    // 890) is in both groups: jump in play, kUiAccept in menus.
    struct Case {
        bool play;
        Vec2 at;
        const char* action;
    } cases[] = {
        {true, {1720, 890}, "jump"},          {true, {1828, 92}, "pause"},       {true, {1515, 930}, "attack"},
        {true, {1770, 675}, "crouch"},        {true, {1550, 730}, "dig"},        {true, {1335, 970}, "interact"},
        {true, {1810, 505}, "cam_center"},    {false, {1720, 890}, eng::kUiAccept}, {false, {1510, 930}, eng::kUiCancel},
        {false, {250, 712}, eng::kUiUp},      {false, {250, 948}, eng::kUiDown},  {false, {132, 830}, eng::kUiLeft},
        {false, {368, 830}, eng::kUiRight},
    };
    for (const Case& c : cases) {
        if (c.play && !world) play();
        if (!c.play && world) {
            tree.set_current_scene(nullptr);
            // Cleared together with the scene, because the loop tells from this pointer which
            // layout it is in.
            world = nullptr;
            frame();
        }
        ASSERT_EQ(touch->_play_mode, c.play);
        spy->actions.clear();
        down(0, c.at);
        EXPECT_EQ(presses(c.action), 1) << c.action;
        EXPECT_TRUE(input.is_action_pressed(c.action)) << c.action;
        up(0, c.at);
        EXPECT_EQ(releases(c.action), 1) << c.action;
        // One press and one release in total, so no neighbouring button fired as well.
        EXPECT_EQ(spy->actions.size(), 2u) << c.action;
    }
    // A menu touch beside every button is left to the screens.
    spy->unhandled_touches = 0;
    down(1, Vec2(960, 300));
    EXPECT_EQ(spy->unhandled_touches, 1);
    // These two are the press and release of the last case, since the list was not cleared; a
    // third entry would mean the touch beside the buttons raised an action.
    EXPECT_TRUE(spy->actions.size() == 2u);
}

TEST_F(Touch, TwoFingersOnJumpPressOnceAndReleaseWithTheLast) {
    play();
    down(0, {1720, 890});
    // 10 units off on both axes is still inside the button, so this finger joins the hold without
    // a second press event.
    down(1, {1730, 880});
    EXPECT_EQ(presses("jump"), 1);
    up(0);
    EXPECT_EQ(releases("jump"), 0);
    EXPECT_TRUE(input.is_action_pressed("jump"));
    up(1);
    EXPECT_EQ(releases("jump"), 1);
    EXPECT_FALSE(input.is_action_pressed("jump"));
}

TEST_F(Touch, ATapIsSeenByExactlyOneTick) {
    play();
    // Held across several ticks, and a tap let go before any tick ran: each is one tick's press.
    down(0, {1720, 890});
    for (int i = 0; i < 6; ++i) frame();
    up(0);
    EXPECT_EQ(jump_ticks, 1);
    down(0, {1720, 890});
    // Press and release both arrive before a tick has run. The first of the six ticks must still
    // see the press, and the other five must not see it again.
    up(0);
    for (int i = 0; i < 6; ++i) frame();
    EXPECT_EQ(jump_ticks, 2);
}

TEST_F(Touch, TheThumbStickRunsForwardAndItsBaseFollows) {
    play();
    down(0, {400, 800});
    EXPECT_TRUE(touch->_stick_on);
    drag(0, {400, 680}, {0, -120});
    frame();
    EXPECT_NEAR(input.get_action_strength("move_forward"), 1.0f, 1e-4);
    EXPECT_FLOAT_EQ(input.get_action_strength("move_back"), 0.0f);
    // The base was at y = 800, which is 200 from the thumb at 600. It is pulled along until 120
    // remain, so it ends at 600 + 120 = 720.
    drag(0, {400, 600}, {0, -80});
    EXPECT_NEAR(touch->_stick_origin.y, 720.0f, 1e-3) << "120 units behind the thumb";
    // A second thumb on the left, or one in the top band, passes on.
    spy->unhandled_touches = 0;
    down(1, {300, 900});
    down(2, {300, 100});
    EXPECT_EQ(spy->unhandled_touches, 2) << "the top band and a second thumb: nobody takes them";
    // The finger may be tracked, but not as a stick. contains comes first because at needs an
    // existing entry.
    EXPECT_FALSE(touch->_touches.contains(1) && touch->_touches.at(1).kind == TouchControls::Hold::STICK);
    up(0);
    frame();
    EXPECT_FLOAT_EQ(input.get_action_strength("move_forward"), 0.0f);
}

TEST_F(Touch, ADragOnTheRightTurnsTheCamera) {
    play();
    auto* hero = world->add<QZ5Player>();
    // Hero and camera read the Input that the controls write to, so the drag reaches the camera as
    // action strengths.
    hero->_input = &input;
    auto* cam = world->add<QZ5Camera>();
    cam->_input = &input;
    cam->setup(hero);
    frame();
    const double yaw0 = cam->yaw;
    down(2, {1400, 400});
    // Twenty moves of 10 units, from 1400 to 1600, with a frame after each so that the camera can
    // turn by it.
    for (int k = 1; k <= 20; ++k) {
        drag(2, {1400.0f + 10.0f * k, 400}, {10, 0});
        frame();
    }
    up(2, {1600, 400});
    // Only the size of the turn is checked, not its direction.
    EXPECT_GT(std::fabs(cam->yaw - yaw0), 0.05);
    frame();
    EXPECT_FLOAT_EQ(input.get_action_strength("cam_right"), 0.0f) << "let go once the drag stops";
}

TEST_F(Touch, AControllerHidesTheControlsAndEveryChangeLetsGo) {
    // With this cleared, a controller event can hide the controls; they still start out active.
    touch->forced = false;
    play();
    ASSERT_TRUE(touch->active());
    down(0, {1720, 890});
    ASSERT_TRUE(input.is_action_pressed("jump"));
    // Pausing changes the layout: what was held is let go.
    tree.set_pause(true);
    frame();
    EXPECT_FALSE(touch->_play_mode);
    EXPECT_FALSE(input.is_action_pressed("jump"));
    // Back to the play layout, so that the touch below lands where jump would be if the controls
    // were showing.
    tree.set_pause(false);
    frame();

    input.parse_input_event(eng::joy_button_event(0, 0, true));
    input.flush_events();
    frame();
    EXPECT_FALSE(touch->active());
    spy->actions.clear();
    down(0, {1720, 890});
    EXPECT_TRUE(spy->actions.empty()) << "a touch while hidden only brings them back";
    frame();
    EXPECT_TRUE(touch->active());
}

}  // namespace
