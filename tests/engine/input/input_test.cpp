// Input state beyond latching: vectors with a circular dead zone, synthesised presses,
// controllers coming and going, touches apart from the mouse, and the dispatch queue.
#include "engine/input/input.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace eng;

namespace {

// The four move actions on the left stick and on WASD.
void add_move_actions(Input& in, float deadzone) {
    // One row per action: the stick axis with the sign that drives it, and the key for the same
    // move. Forward is the negative side of axis 1, so moving forward gives a negative y.
    struct B {
        const char* action;
        int axis;
        float dir;
        const char* key;
    };
    for (B b : {B{"move_left", 0, -1, "A"}, B{"move_right", 0, 1, "D"}, B{"move_forward", 1, -1, "W"},
                B{"move_back", 1, 1, "S"}}) {
        // Adding an action that exists leaves it unchanged, so a second call on the same Input
        // would not change the dead zone; the tests use action_set_deadzone for that.
        in.map().add_action(b.action, deadzone);
        in.map().action_add_event(b.action, joy_axis_event(0, b.axis, b.dir));
        in.map().action_add_event(b.action, key_event(b.key, true));
    }
}

// The names go in as negative x, positive x, negative y, positive y; swapping a pair flips that
// axis. The default of -1 asks for the mean of the four actions' dead zones, while 0 means no dead
// zone at all.
Vec2 move(const Input& in, float deadzone = -1.0f) {
    return in.get_vector("move_left", "move_right", "move_forward", "move_back", deadzone);
}

}  // namespace

TEST(InputVector, CircularDeadZone) {
    struct Row {
        float x, y;
        Vec2 want;
    };
    const Row rows[] = {
        {0.15f, 0.1f, {0, 0}},             // inside 0.2 although each axis alone would be too
        {0.0f, 0.2f, {0, 0}},              // exactly on the dead zone
        {0.0f, -0.6f, {0, -0.5f}},         // (0.6 - 0.2) / 0.8 along the same direction
        {0.6f, 0.8f, {0.6f, 0.8f}},        // length 1 stays
        {1.0f, 1.0f, {0.70710678f, 0.70710678f}},  // corner cut to length 1
        {-0.36f, 0.48f, {-0.3f, 0.4f}},    // length 0.6 -> 0.5
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(testing::Message() << "stick " << r.x << ", " << r.y);
        Input in;
        add_move_actions(in, 0.2f);
        // Each axis comes as its own event, so the vector is built from held state and not from
        // the last event.
        in.parse_input_event(joy_axis_event(0, JOY_AXIS_LEFT_X, r.x));
        in.parse_input_event(joy_axis_event(0, JOY_AXIS_LEFT_Y, r.y));
        Vec2 v = move(in);
        EXPECT_NEAR(v.x, r.want.x, 1e-5);
        EXPECT_NEAR(v.y, r.want.y, 1e-5);
    }
}

TEST(InputVector, DeadZoneIsTheMeanOfTheActionsUnlessGiven) {
    Input in;
    add_move_actions(in, 0.2f);
    in.map().action_set_deadzone("move_left", 0.1f);
    in.map().action_set_deadzone("move_back", 0.4f);  // mean (0.1 + 0.2 + 0.2 + 0.4) / 4 = 0.225
    // Past move_right's own dead zone of 0.2 but short of the mean of 0.225, so the vector is
    // still exactly zero.
    in.parse_input_event(joy_axis_event(0, JOY_AXIS_LEFT_X, 0.22f));
    EXPECT_EQ(move(in), Vec2(0.0f));
    in.parse_input_event(joy_axis_event(0, JOY_AXIS_LEFT_X, 0.5f));
    // 0.275 / 0.775 is about 0.355.
    EXPECT_NEAR(move(in).x, (0.5f - 0.225f) / 0.775f, 1e-5);
    EXPECT_NEAR(move(in, 0.0f).x, 0.5f, 1e-5);
}

TEST(InputVector, KeysAndSynthesisedStrengths) {
    Input in;
    add_move_actions(in, 0.2f);
    in.parse_input_event(key_event("W", true));
    in.parse_input_event(key_event("D", true));
    // Two full keys make (1, -1), of length 1.414, which is cut to length 1 so that diagonals are
    // no faster.
    Vec2 v = move(in);
    EXPECT_NEAR(v.x, 0.70710678f, 1e-5);
    EXPECT_NEAR(v.y, -0.70710678f, 1e-5);
    // Both keys are let go first, so the strengths set below are the only thing driving the
    // vector.
    in.parse_input_event(key_event("W", false));
    in.parse_input_event(key_event("D", false));

    // A touch stick sets strengths directly; the vector's dead zone still applies.
    in.action_press("move_right", 0.6f);
    EXPECT_TRUE(in.is_action_pressed("move_right"));
    // A strength given in code is kept as it is, with no dead zone taken off.
    EXPECT_FLOAT_EQ(in.get_action_strength("move_right"), 0.6f);
    // Here the dead zone comes in: (0.6 - 0.2) / 0.8 = 0.5.
    EXPECT_NEAR(move(in).x, 0.5f, 1e-5);
    in.action_press("move_right", 0.1f);  // a new strength while held
    EXPECT_EQ(move(in), Vec2(0.0f));
    in.action_release("move_right");
    EXPECT_FALSE(in.is_action_pressed("move_right"));
}

// A handle is made from a name alone, before any Input is asked, and must give the same answer as
// the name. The test changes what a remembered lookup could depend on: dead zones, actions added
// and erased, and which Input is asked.
TEST(InputHandles, AnswerAsNamesDoAcrossMapEditsAndInputs) {
    Input in;
    add_move_actions(in, 0.2f);
    const ActionHandle left("move_left"), right("move_right"), fwd("move_forward"), back("move_back");
    const ActionHandle jump("jump");
    // Takes the Input as an argument, so the same four handles can be put to several inputs below.
    auto vec = [&](const Input& i) { return i.get_vector(left, right, fwd, back); };

    in.parse_input_event(joy_axis_event(0, JOY_AXIS_LEFT_X, 0.5f));
    EXPECT_EQ(vec(in), move(in));
    EXPECT_TRUE(in.is_action_pressed(right));
    // A dead zone edited after the handle looked: the mean moves to 0.3, the vector with it.
    in.map().action_set_deadzone("move_right", 0.6f);
    // Compared exactly, since handles and names should lead to the same calculation. The mean is
    // now (0.2 + 0.6 + 0.2 + 0.2) / 4 = 0.3.
    EXPECT_EQ(vec(in), move(in));
    EXPECT_NEAR(vec(in).x, (0.5f - 0.3f) / 0.7f, 1e-5);

    // Unknown, then made: the handle finds the new action; erased: it reads released again.
    EXPECT_FALSE(in.is_action_pressed(jump));
    // The handle has already been asked once and found nothing; that answer must not stick.
    in.map().add_action("jump");
    in.action_press("jump");
    // The just-pressed question is asked inside a physics tick, so the tick begins after the press
    // and ends before the map is edited again.
    in.begin_physics_tick();
    EXPECT_TRUE(in.is_action_pressed(jump));
    EXPECT_TRUE(in.is_action_just_pressed(jump));
    in.end_physics_tick();
    in.map().erase_action("jump");
    EXPECT_FALSE(in.is_action_pressed(jump));
    in.map().add_action("jump");
    EXPECT_FALSE(in.is_action_pressed(jump));  // a fresh action holds nothing
    in.action_press("jump");
    // Shows that the handle follows the newest jump, and that the released reading before was not
    // a leftover of the erased one.
    EXPECT_TRUE(in.is_action_pressed(jump));

    // The same handles asked of two inputs with maps made alike answer for each input alone.
    Input a, b;
    // Both maps go through the same edits in the same order, so a handle cannot tell them apart by
    // their contents or by how often they were changed.
    add_move_actions(a, 0.2f);
    add_move_actions(b, 0.2f);
    b.parse_input_event(key_event("A", true));
    EXPECT_EQ(vec(a), Vec2(0.0f));
    EXPECT_EQ(vec(b), Vec2(-1.0f, 0.0f));
    // Asked again after b, so an answer remembered for b would show up here.
    EXPECT_EQ(vec(a), Vec2(0.0f));
    EXPECT_EQ(vec(in), move(in));
}

TEST(InputActions, SynthesisedPressesJoinHeldInputs) {
    Input in;
    in.map().add_action("jump");
    in.map().action_add_event("jump", key_event("Space", true));

    in.parse_input_event(key_event("Space", true));
    // The key and the code now both hold jump, and it is released only when neither does.
    in.action_press("jump");
    in.parse_input_event(key_event("Space", false));
    EXPECT_TRUE(in.is_action_pressed("jump"));  // still held from code
    in.action_release("jump");
    EXPECT_FALSE(in.is_action_pressed("jump"));

    // An action event fed in as input does the work of action_press, with the strength as its
    // third argument.
    in.parse_input_event(action_event("jump", true, 0.7f));
    EXPECT_FLOAT_EQ(in.get_action_strength("jump"), 0.7f);
    in.parse_input_event(action_event("jump", false));
    EXPECT_FALSE(in.is_action_pressed("jump"));

    in.action_press("nope");  // not in the map: ignored
    EXPECT_FALSE(in.is_action_pressed("nope"));
    EXPECT_FALSE(in.is_action_just_pressed("nope"));
    EXPECT_FLOAT_EQ(in.get_action_strength("nope"), 0.0f);
}

// Holds one thing of each kind: a key, a mouse button, a touch, and an action pressed from code
// that has no binding at all.
TEST(InputActions, ReleasePressedEventsLetsGoOfEverything) {
    Input in;
    in.map().add_action("jump");
    in.map().action_add_event("jump", key_event("Space", true));
    in.map().add_action("dig");
    in.map().action_add_event("dig", mouse_button_event(MOUSE_BUTTON_RIGHT, true));
    in.map().add_action("fly");
    in.parse_input_event(key_event("Space", true));
    in.parse_input_event(mouse_button_event(MOUSE_BUTTON_RIGHT, true));
    in.parse_input_event(touch_event(0, {5, 5}, true));
    in.action_press("fly");
    // Moves the presses into an earlier frame, so what the loop below sees is the release alone.
    in.begin_frame();

    in.release_pressed_events();
    in.begin_frame();
    for (const char* a : {"jump", "dig", "fly"}) {
        EXPECT_FALSE(in.is_action_pressed(a)) << a;
        // Letting go this way counts as a real release, so code that waits for one is not left
        // hanging.
        EXPECT_TRUE(in.is_action_just_released(a)) << a;
    }
    EXPECT_FALSE(in.is_key_pressed("Space"));
    EXPECT_FALSE(in.is_touch_pressed(0));
}

TEST(InputDevices, ControllersComeAndGo) {
    Input in;
    in.map().add_action("jump");
    in.map().action_add_event("jump", joy_button_event(1, JOY_BUTTON_A, true));
    std::vector<std::pair<int, bool>> told;
    // Listeners are kept in a list. This one notes each call, to check the order and that no
    // change is told twice.
    in.on_joy_connection_changed.push_back([&](int d, bool c) { told.emplace_back(d, c); });

    in.joy_connection_changed(0, true, "Xbox Series X Controller");
    in.joy_connection_changed(1, true, "DualSense Wireless Controller");
    EXPECT_EQ(in.get_connected_joypads(), (std::vector<int>{0, 1}));
    EXPECT_EQ(in.get_joy_name(1), "DualSense Wireless Controller");
    // A controller that was never connected has an empty name.
    EXPECT_EQ(in.get_joy_name(5), "");

    in.parse_input_event(joy_button_event(1, JOY_BUTTON_A, true));
    in.parse_input_event(joy_axis_event(1, JOY_AXIS_LEFT_X, 0.8f));
    in.begin_frame();
    // The controller sends no release of its own when it goes, so this call has to free its button
    // and set its axis back to zero.
    in.joy_connection_changed(1, false);
    in.begin_frame();
    EXPECT_FALSE(in.is_action_pressed("jump"));
    EXPECT_TRUE(in.is_action_just_released("jump"));
    EXPECT_FLOAT_EQ(in.get_joy_axis(1, JOY_AXIS_LEFT_X), 0.0f);
    EXPECT_EQ(in.get_connected_joypads(), std::vector<int>{0});
    EXPECT_EQ(told, (std::vector<std::pair<int, bool>>{{0, true}, {1, true}, {1, false}}));
}

TEST(InputDevices, TouchStaysApartFromTheMouse) {
    Input in;
    in.map().add_action("attack");
    in.map().action_add_event("attack", mouse_button_event(MOUSE_BUTTON_LEFT, true));
    in.parse_input_event(mouse_motion_event({10, 20}, {1, 1}));
    in.parse_input_event(touch_event(0, {400, 800}, true));
    in.parse_input_event(touch_event(1, {1700, 900}, true));
    // A drag moves the touch with the same index; the position it gives is absolute, and the
    // second pair is the movement since then: 800 - 120 = 680.
    in.parse_input_event(drag_event(0, {400, 680}, {0, -120}));
    EXPECT_FALSE(in.is_action_pressed("attack"));
    EXPECT_FALSE(in.is_mouse_button_pressed(MOUSE_BUTTON_LEFT));
    EXPECT_EQ(in.get_mouse_position(), Vec2(10, 20));
    EXPECT_EQ(in.get_touch_position(0), Vec2(400, 680));
    in.parse_input_event(touch_event(0, {400, 680}, false));
    // Lifting one finger leaves the other with its own index.
    EXPECT_FALSE(in.is_touch_pressed(0));
    EXPECT_TRUE(in.is_touch_pressed(1));

    in.parse_input_event(mouse_button_event(MOUSE_BUTTON_LEFT, true, {30, 40}));
    in.parse_input_event(mouse_button_event(MOUSE_BUTTON_XBUTTON1, true, {30, 40}));
    EXPECT_TRUE(in.is_action_pressed("attack"));
    // One bit per button held, here bits 0 and 7: 1 + 128 = 129.
    EXPECT_EQ(in.get_mouse_button_mask(), 1 | (1 << 7));
    // A button event carries a position too, and it moves the mouse without a motion event.
    EXPECT_EQ(in.get_mouse_position(), Vec2(30, 40));
}

TEST(InputDispatch, QueuedInOrderIncludingEventsMadeWhileDispatching) {
    Input in;
    in.map().add_action("jump");
    std::vector<std::string> seen;
    in.set_dispatch([&](const InputEvent& ev) {
        // Noted before the answer below is made, so the list shows the order of delivery.
        seen.push_back(ev.as_text());
        // Touch controls answer a touch with a synthesised action.
        if (ev.type == InputEventType::screen_touch && ev.pressed) in.parse_input_event(action_event("jump", true));
    });
    in.parse_input_event(key_event("A", true));
    in.parse_input_event(touch_event(0, {1720, 890}, true));
    // Parsing queues events for the dispatcher; nothing has been delivered until flush_events
    // runs.
    EXPECT_EQ(in.pending_events(), 2u);
    in.flush_events();
    // The action made during the flush joins the end of the queue and is delivered by the same
    // flush. It is not a touch, so it sets off no further event and the queue runs empty.
    EXPECT_EQ(seen, (std::vector<std::string>{"Key A pressed", "Touch 0 pressed at (1720, 890)",
                                               "Action jump pressed (1.00)"}));
    EXPECT_EQ(in.pending_events(), 0u);
    EXPECT_TRUE(in.is_action_pressed("jump"));
}

TEST(InputEventText, Helpers) {
    InputEvent k = key_event("Escape", true, true);
    k.mods.ctrl = true;
    EXPECT_EQ(k.as_text(), "Key Ctrl+Escape pressed (echo)");
    EXPECT_TRUE(k.is_echo());
    EXPECT_TRUE(k.is_pressed());
    EXPECT_EQ(joy_button_event(3, JOY_BUTTON_START, true).as_text(), "Pad 3 button 6 pressed");
    EXPECT_EQ(joy_axis_event(0, JOY_AXIS_RIGHT_Y, -0.75f).as_text(), "Pad 0 axis 3 at -0.75");
    // With no action to give a dead zone, an axis event counts as pressed from 0.5 on, in either
    // direction.
    EXPECT_TRUE(joy_axis_event(0, 0, -0.5f).is_pressed());
    EXPECT_FALSE(joy_axis_event(0, 0, 0.49f).is_pressed());
    // Motion has no pressed state, however far the mouse moved.
    EXPECT_FALSE(mouse_motion_event({0, 0}, {1, 0}).is_pressed());
    EXPECT_FALSE(joy_button_event(0, 0, true).is_echo());
}

TEST(InputMouse, ModeKeptHeadless) {
    Input in;
    EXPECT_EQ(in.get_mouse_mode(), MouseMode::visible);
    // The mode is stored and read back even with no window to capture the mouse.
    in.set_mouse_mode(MouseMode::captured);  // no video: nothing but the mode
    EXPECT_EQ(in.get_mouse_mode(), MouseMode::captured);
}

TEST(InputSingleton, HasTheInterfaceActions) {
    // Shared by the whole process, unlike the local Input of the other tests. This test only reads
    // from it, so it leaves nothing behind for tests that run later.
    InputMap& m = Input::singleton().map();
    for (const char* a : {kUiAccept, kUiCancel, kUiUp, kUiDown, kUiLeft, kUiRight}) EXPECT_TRUE(m.has_action(a)) << a;
    EXPECT_TRUE(m.event_is_action_pressed(key_event("Enter", true), kUiAccept));
    EXPECT_TRUE(m.event_is_action_pressed(key_event("Escape", true), kUiCancel));
    // An echo, accepted because the last argument allows it.
    EXPECT_TRUE(m.event_is_action_pressed(key_event("Up", true, true), kUiUp, true));
}
