// The action map: editing, binding equality, analogue strength past the dead zone, device
// filters, and held state following map edits.
#include "engine/input/input.h"

#include <gtest/gtest.h>

using namespace eng;

TEST(InputMap, EditingKeepsOrderAndRefusesDuplicates) {
    // jump is added without a dead zone and gets the default, 0.5. The second add must change
    // neither that value nor the order of the list.
    InputMap m;
    m.add_action("jump");
    m.add_action("crouch", 0.2f);
    m.add_action("jump", 0.9f);  // exists: unchanged
    EXPECT_EQ(m.get_actions(), (std::vector<std::string>{"jump", "crouch"}));
    EXPECT_FLOAT_EQ(m.action_get_deadzone("jump"), 0.5f);
    EXPECT_FLOAT_EQ(m.action_get_deadzone("crouch"), 0.2f);

    // Of the six bindings offered to crouch, four stay: Shift, the trigger, and the stick's Y axis
    // once for each direction. Pressed state and axis size play no part in whether two bindings
    // are equal; device, axis and sign do.
    m.action_add_event("crouch", key_event("Shift", true));
    m.action_add_event("crouch", key_event("Shift", false));  // equal binding
    m.action_add_event("crouch", joy_axis_event(0, JOY_AXIS_TRIGGER_LEFT, 1.0f));
    m.action_add_event("crouch", joy_axis_event(0, JOY_AXIS_TRIGGER_LEFT, 0.3f));  // same axis and sign
    m.action_add_event("crouch", joy_axis_event(0, JOY_AXIS_LEFT_Y, -1.0f));
    m.action_add_event("crouch", joy_axis_event(0, JOY_AXIS_LEFT_Y, 1.0f));  // other direction: new
    // Adding to an unknown action is harmless and must not end up in another action's list.
    m.action_add_event("missing", key_event("A", true));
    EXPECT_EQ(m.action_get_events("crouch").size(), 4u);
    EXPECT_TRUE(m.action_has_event("crouch", joy_axis_event(0, JOY_AXIS_LEFT_Y, 1.0f)));
    EXPECT_FALSE(m.action_has_event("crouch", joy_axis_event(1, JOY_AXIS_LEFT_Y, 1.0f)));  // other device

    // Erasing goes by the same equality, so an event built afresh removes the stored one.
    m.action_erase_event("crouch", key_event("Shift", true));
    EXPECT_FALSE(m.action_has_event("crouch", key_event("Shift", true)));
    // Clears the bindings but keeps the action, as the last line of the test checks.
    m.action_erase_events("crouch");
    EXPECT_TRUE(m.action_get_events("crouch").empty());
    m.erase_action("jump");
    EXPECT_FALSE(m.has_action("jump"));
    EXPECT_TRUE(m.has_action("crouch"));
}

// Asks the map about single events, with no held state involved. A binding says which key or
// button counts; whether the event is a press, a release or an echo is judged separately by the
// call used.
TEST(InputMap, EventMatching) {
    InputMap m;
    m.add_action("attack");
    m.action_add_event("attack", mouse_button_event(MOUSE_BUTTON_LEFT, true));
    m.action_add_event("attack", key_event("J", true));
    m.action_add_event("attack", joy_button_event(0, JOY_BUTTON_X, true));

    // Extra modifiers do not spoil a match: the binding has no Shift, the event does.
    InputEvent shifted = key_event("J", true);
    shifted.mods.shift = true;
    shifted.logical_key = "K";  // another layout: the position counts
    EXPECT_TRUE(m.event_is_action_pressed(shifted, "attack"));
    // The binding was made with pressed set to true, yet it answers for the release as well.
    EXPECT_TRUE(m.event_is_action_released(key_event("J", false), "attack"));
    // The third argument of key_event marks an echo. Echoes are not presses unless the caller asks
    // for them with the last argument, as on the next line.
    EXPECT_FALSE(m.event_is_action_pressed(key_event("J", true, true), "attack"));
    EXPECT_TRUE(m.event_is_action_pressed(key_event("J", true, true), "attack", true));
    EXPECT_FALSE(m.event_is_action(key_event("K", true), "attack"));
    // event_is_action looks at the button alone, so a release belongs to the action too.
    EXPECT_TRUE(m.event_is_action(mouse_button_event(MOUSE_BUTTON_LEFT, false), "attack"));
    EXPECT_FALSE(m.event_is_action(mouse_button_event(MOUSE_BUTTON_RIGHT, true), "attack"));
    // An action event matches by its name and needs no binding.
    EXPECT_TRUE(m.event_is_action(action_event("attack", true), "attack"));
    EXPECT_FALSE(m.event_is_action(action_event("jump", true), "attack"));
    EXPECT_FALSE(m.event_is_action(touch_event(0, {1, 1}, true), "attack"));
    EXPECT_FALSE(m.event_is_action(key_event("J", true), "missing"));

    // A key bound only by its layout name matches the layout name.
    m.action_add_event("attack", [] {
        // The position name is left empty, which leaves the layout name as the one thing to
        // compare.
        InputEvent e = key_event("", true);
        e.logical_key = "Q";
        return e;
    }());
    // Position A typing Q, as on a French keyboard. A is not bound by position, so the match can
    // come only from the layout name.
    InputEvent q = key_event("A", true);
    q.logical_key = "Q";
    EXPECT_TRUE(m.event_is_action(q, "attack"));
}

TEST(InputMap, AxisStrengthPastTheDeadZone) {
    struct Row {
        float value, deadzone;
        bool pressed;
        float strength, raw;
    };
    const Row rows[] = {
        {0.3f, 0.5f, false, 0.0f, 0.3f},  {0.5f, 0.5f, false, 0.0f, 0.5f},   // at the dead zone: released
        {0.75f, 0.5f, true, 0.5f, 0.75f}, {1.0f, 0.5f, true, 1.0f, 1.0f},
        {-0.8f, 0.5f, false, 0.0f, 0.0f},  // the other way
        {0.0f, 0.5f, false, 0.0f, 0.0f},   {0.6f, 0.2f, true, 0.5f, 0.6f},
        {1.0f, 0.0f, true, 1.0f, 1.0f},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(testing::Message() << "value " << r.value << " dead zone " << r.deadzone);
        // A new Input for each row, so no axis value or press carries over from the row before.
        Input in;
        in.map().add_action("right", r.deadzone);
        in.map().action_add_event("right", joy_axis_event(0, JOY_AXIS_LEFT_X, 1.0f));
        // match() judges the event by itself; nothing has been parsed yet, so the held state is
        // still untouched.
        auto m = in.map().match(joy_axis_event(0, JOY_AXIS_LEFT_X, r.value), "right");
        ASSERT_TRUE(m.has_value());  // either direction belongs to the action
        EXPECT_EQ(m->pressed, r.pressed);
        EXPECT_NEAR(m->strength, r.strength, 1e-5);

        // The same value again, now through the input state, which has to agree with match().
        in.parse_input_event(joy_axis_event(0, JOY_AXIS_LEFT_X, r.value));
        EXPECT_EQ(in.is_action_pressed("right"), r.pressed);
        EXPECT_NEAR(in.get_action_strength("right"), r.strength, 1e-5);
        EXPECT_NEAR(in.get_action_raw_strength("right"), r.raw, 1e-5);
    }
}

// An axis sends values rather than press and release pairs, so a release has to be worked out from
// a value that drops into the dead zone or crosses to the other side.
TEST(InputMap, TriggerAndStickReleaseTheirActions) {
    Input in;
    in.map().add_action("crouch", 0.2f);
    in.map().action_add_event("crouch", joy_axis_event(0, JOY_AXIS_TRIGGER_LEFT, 1.0f));
    in.map().add_action("left", 0.2f);
    in.map().add_action("right", 0.2f);
    in.map().action_add_event("left", joy_axis_event(0, JOY_AXIS_LEFT_X, -1.0f));
    in.map().action_add_event("right", joy_axis_event(0, JOY_AXIS_LEFT_X, 1.0f));

    in.parse_input_event(joy_axis_event(0, JOY_AXIS_TRIGGER_LEFT, 0.9f));
    in.parse_input_event(joy_axis_event(0, JOY_AXIS_LEFT_X, -0.9f));
    EXPECT_TRUE(in.is_action_pressed("crouch"));
    EXPECT_TRUE(in.is_action_pressed("left"));
    // The second action minus the first: left alone is held at (0.9 - 0.2) / 0.8 = 0.875, so the
    // axis reads -0.875.
    EXPECT_NEAR(in.get_axis("left", "right"), -0.875f, 1e-5);

    // Swinging the stick straight across lets go of one side and takes the other.
    in.parse_input_event(joy_axis_event(0, JOY_AXIS_LEFT_X, 0.9f));
    // No centred value came in between: the one event must both release left and press right.
    EXPECT_FALSE(in.is_action_pressed("left"));
    EXPECT_TRUE(in.is_action_pressed("right"));
    in.parse_input_event(joy_axis_event(0, JOY_AXIS_TRIGGER_LEFT, 0.1f));
    EXPECT_FALSE(in.is_action_pressed("crouch"));
    // The plain axis value, with no dead zone taken off and untouched by the trigger event.
    EXPECT_FLOAT_EQ(in.get_joy_axis(0, JOY_AXIS_LEFT_X), 0.9f);
}

TEST(InputMap, DeviceFilters) {
    Input in;
    // Filter on the action: player 2's action answers only their controller.
    in.map().add_action("p2_jump");
    // Two filters have to agree before an event counts: the device of the action, set here, and
    // the device of the bound event.
    in.map().action_set_device("p2_jump", 1);
    InputEvent any_pad = joy_button_event(0, JOY_BUTTON_A, true);
    // Opens the binding to every controller, so that the action's own filter alone decides.
    any_pad.device = kAnyDevice;
    in.map().action_add_event("p2_jump", any_pad);
    // Filter on the bound event: a controller that does not exist (synthesised input).
    in.map().add_action("jump");
    in.map().action_add_event("jump", joy_button_event(3, JOY_BUTTON_A, true));
    in.map().action_add_event("jump", key_event("Space", true));
    // Bound events made in code carry device 0.
    in.map().add_action("attack");
    in.map().action_add_event("attack", joy_button_event(0, JOY_BUTTON_X, true));

    in.parse_input_event(joy_button_event(0, JOY_BUTTON_A, true));
    EXPECT_FALSE(in.is_action_pressed("p2_jump"));
    EXPECT_FALSE(in.is_action_pressed("jump"));
    // The map applies the filter too, not just the held state.
    EXPECT_FALSE(in.map().event_is_action(joy_button_event(0, JOY_BUTTON_A, true), "p2_jump"));

    in.parse_input_event(joy_button_event(1, JOY_BUTTON_A, true));
    EXPECT_TRUE(in.is_action_pressed("p2_jump"));
    EXPECT_FALSE(in.is_action_pressed("jump"));

    in.parse_input_event(joy_button_event(3, JOY_BUTTON_A, true));
    EXPECT_TRUE(in.is_action_pressed("jump"));
    // Button state is kept per device number, and no connection has to be announced first.
    EXPECT_TRUE(in.is_joy_button_pressed(3, JOY_BUTTON_A));

    // The binding carries device 0, which means controller 0 and not any controller.
    in.parse_input_event(joy_button_event(1, JOY_BUTTON_X, true));
    EXPECT_FALSE(in.is_action_pressed("attack"));
    in.parse_input_event(joy_button_event(0, JOY_BUTTON_X, true));
    EXPECT_TRUE(in.is_action_pressed("attack"));

    // Device 0 lets go: player 2 still holds.
    in.parse_input_event(joy_button_event(0, JOY_BUTTON_A, false));
    EXPECT_TRUE(in.is_action_pressed("p2_jump"));
    // Moving the filter re-reads what is held, without a fresh press.
    in.begin_frame();
    // Button A is still down on controllers 1 and 3, so the action passes from one to the other
    // without a gap and no new press is reported.
    in.map().action_set_device("p2_jump", 3);
    in.begin_frame();
    EXPECT_TRUE(in.is_action_pressed("p2_jump"));
    EXPECT_FALSE(in.is_action_just_pressed("p2_jump"));
}

TEST(InputMap, HeldStateFollowsMapEdits) {
    Input in;
    in.map().add_action("jump");
    // The key is remembered as held although no action uses it yet; the binding made below relies
    // on that.
    in.parse_input_event(key_event("Z", true));
    EXPECT_FALSE(in.is_action_pressed("jump"));

    in.map().action_add_event("jump", key_event("Z", true));  // bound while held
    in.begin_frame();
    EXPECT_TRUE(in.is_action_pressed("jump"));
    // The binding is new, not the press, so code waiting for a fresh press must not fire.
    EXPECT_FALSE(in.is_action_just_pressed("jump"));

    // Rebuilt the way the settings do it: events cleared, new ones added.
    in.map().action_erase_events("jump");
    in.map().action_add_event("jump", key_event("Space", true));
    // Asked without a new frame in between: the edit must show at once.
    EXPECT_FALSE(in.is_action_pressed("jump"));
    in.parse_input_event(key_event("Z", false));
    in.begin_frame();
    EXPECT_FALSE(in.is_action_just_released("jump"));  // Z no longer drove it

    // This press comes from code and has no key behind it, so erasing the action is what ends it.
    in.action_press("jump");
    in.map().erase_action("jump");
    EXPECT_FALSE(in.is_action_pressed("jump"));
    in.map().add_action("jump");
    EXPECT_FALSE(in.is_action_pressed("jump"));  // a held press does not survive its action
}
