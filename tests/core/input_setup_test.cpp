// Binding codes, presets, rebinding, prompts, device tracking with the controller claim, and
// the routing of controllers between the two players, against a private action map.
#include "core/input_setup.h"

#include "engine/input/input.h"
#include "engine/input/key_names.h"

#include <gtest/gtest.h>

#include <set>

namespace {

// Gives each test its own action map and a hand-set clock, so nothing depends on real devices or
// real time. setup keeps a pointer into input, so input is declared first and is destroyed last.
struct InputSetupTest : ::testing::Test {
    eng::Input input;
    InputSetup setup;
    // Milliseconds. It starts far above the 3000 ms for which a key or mouse button holds off a
    // controller's claim, so a pad event can claim without the test moving the clock.
    int64_t now = 100000;

    void SetUp() override {
        // The map has to be in place before apply_bindings, which fills it. The clock lambda reads
        // now on each call, so a later change to now takes effect at once.
        setup._map = &input.map();
        setup._clock = [this] { return now; };
        setup.apply_bindings();
    }
    // The override is static and would outlive the fixture. Left set, it would keep mouse codes
    // out of the map in later tests.
    void TearDown() override { InputSetup::_mobile_override.reset(); }

    // Asks the live map, not the binding table, whether the action answers this code on the given
    // device. A code that doesn't parse also gives false, so a misspelt code would satisfy an
    // EXPECT_FALSE.
    bool has_event(const std::string& action, const std::string& code, int device = 0) {
        auto ev = InputSetup::code_to_event(code);
        if (!ev) return false;
        ev->device = device;
        return input.map().action_has_event(action, *ev);
    }
};

TEST(BindingCode, WellFormedCodesRoundTrip) {
    // Each code must survive two separate trips, through the parsed form and through an engine
    // event, and come back letter for letter. That makes the text usable as a key when looking for
    // duplicates.
    for (const char* code : {"key:Shift", "key:Ctrl", "key:Escape", "key:F1", "key:F12", "key:[", "key:]",
                             "key:\\", "key:;", "key:'", "key:=", "key:Kp Enter", "key:W", "key:7",
                             "mouse:1", "mouse:2", "mouse:9", "pad:0", "pad:14", "pad:31", "axis:1:-1",
                             "axis:0:1", "axis:5:1", "axis:4:-1"}) {
        SCOPED_TRACE(code);
        auto b = InputSetup::parse_code(code);
        ASSERT_TRUE(b.has_value());
        EXPECT_EQ(InputSetup::format_code(*b), code);
        auto ev = InputSetup::code_to_event(code);
        ASSERT_TRUE(ev.has_value());
        EXPECT_EQ(InputSetup::event_to_code(*ev), code);
    }
}

TEST(BindingCode, MalformedCodesGiveNoEventAndShowThemselves) {
    // Several of these hold a readable number but not in the one accepted spelling: "pad:01" and
    // "pad:+1" would have to be written back as "pad:1". An axis direction is exactly -1 or 1, and
    // prefixes are case-sensitive, so "KEY:W" fails.
    for (const char* code : {"key:", "pad:", "pad:x", "pad:-1", "pad:+1", "pad:01", "pad:1.5", "mouse:",
                             "mouse:99999", "axis:1", "axis:1:", "axis:1:0", "axis:1:2", "axis:1:+1", "axis::1",
                             "axis:x:1", "joy:3", "Space", "key", "KEY:W"}) {
        SCOPED_TRACE(code);
        EXPECT_FALSE(InputSetup::parse_code(code).has_value());
        EXPECT_FALSE(InputSetup::code_to_event(code).has_value());
        EXPECT_EQ(InputSetup::code_label(code), code);
    }
    // Kept out of the loop because an empty code is not labelled with itself: its label is a dash,
    // as the Labels test shows.
    EXPECT_FALSE(InputSetup::code_to_event("").has_value());
}

TEST(BindingCode, EveryKeyNameRoundTripsThroughAnEvent) {
    for (const std::string& name : eng::key_names()) {
        const std::string code = "key:" + name;
        auto ev = InputSetup::code_to_event(code);
        ASSERT_TRUE(ev.has_value()) << code;
        // The name must land in the physical key, since that is the field the bindings are matched
        // on here; a name put in the logical key would still pass the code check below.
        EXPECT_EQ(ev->physical_key, name);
        EXPECT_EQ(InputSetup::event_to_code(*ev), code);
        EXPECT_EQ(InputSetup::code_label(code), name);
    }
}

TEST(BindingCode, EventToCode) {
    // Has no physical key name, so the code must fall back to the logical one and give "key:Q".
    // With neither name set, as in no_name, the result is empty.
    eng::InputEvent logical_only;
    logical_only.type = eng::InputEventType::key;
    logical_only.logical_key = "Q";
    eng::InputEvent no_name;
    no_name.type = eng::InputEventType::key;
    // An axis needs a deflection of at least 0.6 to become a code: 0.59 gives nothing, 0.6 gives
    // "axis:5:1", and -0.6 keeps its sign. The device number is dropped, and releases give the
    // same code as presses.
    const struct {
        eng::InputEvent ev;
        const char* code;
    } cases[] = {
        {eng::joy_axis_event(0, 1, 0.59f), ""},
        {eng::joy_axis_event(0, 1, -0.59f), ""},
        {eng::joy_axis_event(2, 3, -0.6f), "axis:3:-1"},
        {eng::joy_axis_event(0, 5, 0.6f), "axis:5:1"},
        {eng::joy_button_event(1, 10, true), "pad:10"},
        {eng::joy_button_event(1, 6, false), "pad:6"},
        {eng::mouse_button_event(2, true), "mouse:2"},
        {eng::mouse_button_event(4, true), "mouse:4"},
        {eng::key_event("Space", false), "key:Space"},
        {logical_only, "key:Q"},
        {no_name, ""},
        {eng::mouse_motion_event({1, 1}, {1, 0}), ""},
        {eng::touch_event(0, {10, 10}, true), ""},
        {eng::action_event("jump", true), ""},
    };
    for (const auto& c : cases) EXPECT_EQ(InputSetup::event_to_code(c.ev), c.code) << c.ev.as_text();
}

TEST(BindingCode, Labels) {
    // Codes without a special name fall back to a numbered label, such as "Button 15" or "Mouse
    // 6". The triggers are named in the positive direction only, so "axis:4:1" is "LT" but
    // "axis:4:-1" is "Axis 4", with the sign left out.
    const std::pair<const char*, const char*> cases[] = {
        {"", "\u2014"},
        {"key:Shift", "Shift"},
        {"key:[", "["},
        {"key:Nonsense", "Nonsense"},
        {"mouse:1", "Left click"},
        {"mouse:3", "Middle click"},
        {"mouse:9", "Mouse forward"},
        {"mouse:6", "Mouse 6"},
        {"pad:0", "A"},
        {"pad:6", "Menu"},
        {"pad:14", "D-pad right"},
        {"pad:15", "Button 15"},
        {"axis:1:-1", "Left stick up"},
        {"axis:3:1", "Right stick down"},
        {"axis:4:1", "LT"},
        {"axis:5:1", "RT"},
        {"axis:4:-1", "Axis 4"},
        {"axis:7:1", "Axis 7"},
        {"whatever", "whatever"},
    };
    for (const auto& [code, label] : cases) EXPECT_EQ(InputSetup::code_label(code), label) << code;
}

TEST(Presets, EveryTableHoldsAllActionsWithoutDuplicates) {
    // Adding or removing an action means changing this count and giving every preset table a
    // matching row, because each table must have the same size and a row under each action's name.
    ASSERT_EQ(InputSetup::ACTIONS.size(), 17u);
    std::vector<const InputSetup::Preset*> all;
    for (const auto& p : InputSetup::KB_PRESETS) all.push_back(&p);
    for (const auto& p : InputSetup::PAD_PRESETS) all.push_back(&p);
    for (const auto* p : all) {
        SCOPED_TRACE(p->name);
        BindingTable t = InputSetup::preset_table(*p);
        ASSERT_EQ(t.size(), 17u);
        // Starts afresh for each table, so a code may appear in several presets but just once
        // within one, counting both slots of all its actions.
        std::set<std::string> seen;
        for (const auto& a : InputSetup::ACTIONS) {
            const BindingPair& slots = t.at(a.name);
            // The first slot must be filled in every preset; the second may stay empty.
            EXPECT_FALSE(slots[0].empty()) << a.name;
            for (const auto& code : slots) {
                // Empty slots are skipped before the duplicate check, or the second empty slot in
                // a table would be reported as a repeated code.
                if (code.empty()) continue;
                EXPECT_TRUE(InputSetup::parse_code(code).has_value()) << code;
                EXPECT_TRUE(seen.insert(code).second) << code << " twice";
            }
        }
    }
}

TEST(Presets, SampleRows) {
    const struct {
        // Chooses which preset list is searched. "Default" exists in both lists, so the name alone
        // would not say which table is meant.
        bool keyboard;
        const char* preset;
        const char* action;
        const char* slot0;
        const char* slot1;
    } rows[] = {
        {true, "Default", "crouch", "key:Shift", "key:Ctrl"},
        {true, "Default", "attack", "mouse:1", "key:J"},
        {true, "Default", "dig", "key:Q", "mouse:2"},
        {true, "Default", "cam_center", "key:Tab", "mouse:3"},
        {true, "Default", "pause", "key:Escape", "key:P"},
        {true, "Default", "photo", "key:F12", ""},
        {true, "Arrow keys", "move_forward", "key:Up", ""},
        {true, "Arrow keys", "crouch", "key:X", "key:Shift"},
        {true, "Arrow keys", "cam_center", "key:Q", ""},
        {false, "Default", "crouch", "axis:4:1", ""},
        {false, "Default", "respawn", "axis:5:1", ""},
        {false, "Shoulder crouch", "crouch", "pad:10", "axis:4:1"},
        {false, "Shoulder crouch", "respawn", "pad:1", ""},
        {false, "Southpaw", "move_forward", "axis:3:-1", ""},
        {false, "Southpaw", "dig", "pad:9", ""},
        {false, "Southpaw", "cam_center", "pad:10", ""},
        {false, "Southpaw", "cam_down", "axis:1:1", ""},
    };
    for (const auto& r : rows) {
        const auto* p = r.keyboard ? InputSetup::find_kb_preset(r.preset) : InputSetup::find_pad_preset(r.preset);
        ASSERT_NE(p, nullptr) << r.preset;
        BindingTable t = InputSetup::preset_table(*p);
        EXPECT_EQ(t.at(r.action), (BindingPair{r.slot0, r.slot1})) << r.preset << " " << r.action;
    }
    // An unknown preset name gives a null pointer, so callers have to check before building a
    // table. An action outside the list is labelled with its own name.
    EXPECT_EQ(InputSetup::find_kb_preset("Custom"), nullptr);
    EXPECT_EQ(InputSetup::label_of("crouch"), "Crouch / Bass Drop (in the air)");
    EXPECT_EQ(InputSetup::label_of("dev_fly"), "dev_fly");
}

TEST_F(InputSetupTest, BindingTakesTheCodeFromWhereverItWas) {
    // bind returns the label of the action that lost the code, here Jump, whose first slot held
    // Space. Both tables rows change, and the checks on has_event show that the map is rebuilt
    // without a separate apply_bindings call.
    EXPECT_EQ(setup.bind("crouch", "kb", 1, "key:Space"), "Jump");
    EXPECT_EQ(setup.kb.at("jump"), (BindingPair{"", ""}));
    EXPECT_EQ(setup.kb.at("crouch"), (BindingPair{"key:Shift", "key:Space"}));
    EXPECT_TRUE(has_event("crouch", "key:Space"));
    EXPECT_FALSE(has_event("jump", "key:Space"));
    EXPECT_FALSE(has_event("crouch", "key:Ctrl"));

    // From the action's own other slot: the result is its own label.
    EXPECT_EQ(setup.bind("crouch", "kb", 0, "key:Space"), "Crouch / Bass Drop (in the air)");
    // Space moved from slot 1 to slot 0, where it replaced Shift. Slot 1 is left empty, not
    // refilled with the replaced key.
    EXPECT_EQ(setup.kb.at("crouch"), (BindingPair{"key:Space", ""}));

    // Binding the same code into the same slot takes it from nowhere.
    EXPECT_EQ(setup.bind("crouch", "kb", 0, "key:Space"), "");

    // An empty code clears just the named slot. Other empty slots don't count as holders of it, so
    // nothing is reported as taken even though jump is empty at this point.
    EXPECT_EQ(setup.bind("attack", "kb", 0, ""), "");
    EXPECT_EQ(setup.kb.at("attack"), (BindingPair{"", "key:J"}));

    // The controller table is separate: any device text other than "kb".
    EXPECT_EQ(setup.bind("jump", "pad", 0, "pad:2"), "Punch / dive");
    EXPECT_EQ(setup.pad.at("attack"), (BindingPair{"", ""}));
    EXPECT_EQ(setup.kb.at("attack"), (BindingPair{"", "key:J"}));

    // An unknown action and a slot past 1 must be refused before anything changes. J is still
    // bound to attack, so clearing its old holder before checking the arguments would show up in
    // this comparison.
    const BindingTable before = setup.kb;
    EXPECT_EQ(setup.bind("dev_fly", "kb", 0, "key:J"), "");
    EXPECT_EQ(setup.bind("jump", "kb", 2, "key:J"), "");
    EXPECT_EQ(setup.kb, before);
}

TEST_F(InputSetupTest, PresetsAndResets) {
    // Puts a custom key in place first, to show that a preset replaces the whole keyboard table
    // and doesn't merge with earlier changes.
    setup.bind("jump", "kb", 0, "key:K");
    setup.use_kb_preset("Arrow keys");
    EXPECT_EQ(setup.kb.at("jump"), (BindingPair{"key:Z", ""}));
    EXPECT_TRUE(has_event("move_forward", "key:Up"));
    EXPECT_FALSE(has_event("move_forward", "key:W"));

    // An unknown preset name is ignored, leaving the current table as it was.
    setup.use_kb_preset("Nope");
    EXPECT_EQ(setup.kb.at("jump"), (BindingPair{"key:Z", ""}));

    setup.use_pad_preset("Southpaw");
    EXPECT_EQ(setup.pad.at("move_forward"), (BindingPair{"axis:3:-1", ""}));
    // Each reset touches one table: the controller stays on Southpaw after the keyboard goes back
    // to Default. As with bind, "controller" selects the pad table because it isn't "kb".
    setup.reset_device("kb");
    EXPECT_EQ(setup.kb.at("jump"), (BindingPair{"key:Space", ""}));
    EXPECT_EQ(setup.pad.at("move_forward"), (BindingPair{"axis:3:-1", ""}));
    setup.reset_device("controller");
    EXPECT_EQ(setup.pad.at("move_forward"), (BindingPair{"axis:1:-1", ""}));
}

TEST_F(InputSetupTest, PromptFollowsTheDeviceInUse) {
    EXPECT_EQ(setup.prompt("jump"), "Space");
    setup._track_device(eng::joy_button_event(0, 0, true));
    EXPECT_EQ(setup.last_device, "pad");
    EXPECT_EQ(setup.prompt("jump"), "A");
    EXPECT_EQ(setup.prompt("respawn"), "RT");
    // With no controller code left, the prompt falls back to the keyboard key although the pad is
    // the device in use. Once that is cleared too, it reads "unbound", as it does for an unknown
    // action.
    setup.bind("interact", "pad", 0, "");
    EXPECT_EQ(setup.prompt("interact"), "E");
    setup.bind("interact", "kb", 0, "");
    EXPECT_EQ(setup.prompt("interact"), "unbound");
    EXPECT_EQ(setup.prompt("dev_fly"), "unbound");
    // A mouse button release is enough to move the device back to the keyboard and mouse.
    setup._track_device(eng::mouse_button_event(1, false));
    EXPECT_EQ(setup.prompt("attack"), "Left click");
}

// One case: events at given times (ms), then the expected claim and device.
struct ClaimCase {
    const char* name;
    std::vector<std::pair<int64_t, eng::InputEvent>> events;
    // Controller expected to belong to Player 1 after the events; -1 means that none has claimed.
    int claim;
    const char* device;
    // Player 2's controller, set before the events; -1 means there is no second player.
    int p2 = -1;
};

TEST_F(InputSetupTest, DeviceTrackingAndTheClaimRule) {
    // A claim needs a press, or a stick past 0.5, more than 3000 ms after the last key or mouse
    // button. With a key at 1000, a pad press at 4000 is 3000 ms later and doesn't claim, while
    // one at 4001 does. The device in use follows a looser rule: releases, button 6 and presses
    // within the hold-off still switch it to the pad.
    const ClaimCase cases[] = {
        {"pad long after any key claims", {{100000, eng::joy_button_event(2, 0, true)}}, 2, "pad"},
        {"pad within 3 s of a key counts, claims nothing",
         {{1000, eng::key_event("W", true)}, {4000, eng::joy_button_event(2, 0, true)}}, -1, "pad"},
        {"pad just past 3 s claims",
         {{1000, eng::key_event("W", true)}, {4001, eng::joy_button_event(2, 0, true)}}, 2, "pad"},
        {"mouse buttons hold off the claim too",
         {{1000, eng::mouse_button_event(1, false)}, {2000, eng::joy_axis_event(1, 0, 1.0f)}}, -1, "pad"},
        {"stick at exactly 0.5 is nothing", {{100000, eng::joy_axis_event(1, 0, 0.5f)}}, -1, "kb"},
        {"stick past 0.5 claims", {{100000, eng::joy_axis_event(1, 0, -0.51f)}}, 1, "pad"},
        {"start never claims", {{100000, eng::joy_button_event(3, 6, true)}}, -1, "pad"},
        {"a release counts but never claims", {{100000, eng::joy_button_event(3, 1, false)}}, -1, "pad"},
        {"the first claim stays",
         {{100000, eng::joy_button_event(3, 0, true)}, {100001, eng::joy_button_event(1, 0, true)}}, 3, "pad"},
        {"player 2's pad neither claims nor moves the device",
         {{100000, eng::joy_button_event(1, 0, true)}}, -1, "kb", 1},
        {"a key after the pad goes back to kb",
         {{100000, eng::joy_button_event(0, 0, true)}, {100001, eng::key_event("Space", true)}}, 0, "kb"},
        {"motion and touches are nothing",
         {{100000, eng::mouse_motion_event({5, 5}, {5, 0})}, {100000, eng::touch_event(0, {1, 1}, true)},
          {100000, eng::action_event("jump", true)}},
         -1, "kb"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A new object for each case, because a claim sticks and would decide the cases after it.
        InputSetup s;
        s._map = &input.map();
        s.p2_pad = c.p2;
        int64_t t = 0;
        s._clock = [&t] { return t; };
        std::vector<std::string> emitted;
        s.device_changed.connect([&](std::string d) { emitted.push_back(d); });
        std::string last = "kb";
        size_t changes = 0;
        for (const auto& [at, ev] : c.events) {
            t = at;
            s._track_device(ev);
            // Counts the real switches so that the signal can be held to one emission per change.
            // A pad press followed by a key gives two; a repeated event from the same device adds
            // none.
            if (s.last_device != last) ++changes, last = s.last_device;
        }
        EXPECT_EQ(s.p1_claim, c.claim);
        EXPECT_EQ(s.last_device, c.device);
        EXPECT_EQ(emitted.size(), changes);
    }
}

TEST_F(InputSetupTest, AlonePlayerOnesPadAnswersEveryController) {
    // A lone controller in slot 3 must still play.
    input.parse_input_event(eng::joy_button_event(3, 0, true));
    EXPECT_TRUE(input.is_action_pressed("jump"));
    input.parse_input_event(eng::joy_button_event(3, 0, false));
    input.parse_input_event(eng::joy_axis_event(5, 1, -1.0f));
    EXPECT_TRUE(input.is_action_pressed("move_forward"));
    EXPECT_FALSE(input.map().has_action("p2_jump"));
}

TEST_F(InputSetupTest, WithASecondPlayerEachPadDrivesOnlyItsPlayer) {
    // Setting the field doesn't change the map by itself; apply_bindings has to run to create the
    // p2_ actions and divide the controllers.
    setup.p2_pad = 1;
    setup.apply_bindings();
    ASSERT_TRUE(input.map().has_action("p2_jump"));
    EXPECT_FLOAT_EQ(input.map().action_get_deadzone("p2_jump"), 0.2f);

    // Nobody claimed: no controller drives Player 1.
    input.parse_input_event(eng::joy_button_event(0, 0, true));
    EXPECT_FALSE(input.is_action_pressed("jump"));
    // Each press is released before the next check, so a button still held on one pad can't be
    // mistaken for input from the other.
    input.parse_input_event(eng::joy_button_event(0, 0, false));
    input.parse_input_event(eng::joy_button_event(1, 0, true));
    EXPECT_FALSE(input.is_action_pressed("jump"));
    EXPECT_TRUE(input.is_action_pressed("p2_jump"));
    input.parse_input_event(eng::joy_button_event(1, 0, false));

    // Player 1 claims pad 0: it drives Player 1 at once, and Player 2's pad still does not.
    setup._track_device(eng::joy_button_event(0, 2, true));
    ASSERT_EQ(setup.p1_claim, 0);
    input.parse_input_event(eng::joy_button_event(0, 0, true));
    EXPECT_TRUE(input.is_action_pressed("jump"));
    EXPECT_FALSE(input.is_action_pressed("p2_jump"));
    input.parse_input_event(eng::joy_button_event(0, 0, false));
    input.parse_input_event(eng::joy_button_event(1, 0, true));
    EXPECT_FALSE(input.is_action_pressed("jump"));
    input.parse_input_event(eng::joy_button_event(1, 0, false));

    // Keyboard is Player 1's whatever the pads do; Player 2 has no keys.
    input.parse_input_event(eng::key_event("Space", true));
    EXPECT_TRUE(input.is_action_pressed("jump"));
    EXPECT_FALSE(input.is_action_pressed("p2_jump"));

    // Removing the second player must also remove the p2_ actions, or they would linger in the map
    // and keep answering that pad.
    setup.p2_pad = -1;
    setup.apply_bindings();
    EXPECT_FALSE(input.map().has_action("p2_jump"));
}

TEST_F(InputSetupTest, ActionMapShape) {
    for (const auto& a : InputSetup::ACTIONS) {
        ASSERT_TRUE(input.map().has_action(a.name));
        EXPECT_FLOAT_EQ(input.map().action_get_deadzone(a.name), 0.2f);
    }
    EXPECT_EQ(input.map().action_get_events("crouch").size(), 3u);  // Shift, Ctrl, left trigger
    // Rebuilding never piles up events, also on the menu actions.
    const size_t accept = input.map().action_get_events(eng::kUiAccept).size();
    setup.apply_bindings();
    setup.apply_bindings();
    EXPECT_EQ(input.map().action_get_events("crouch").size(), 3u);
    EXPECT_EQ(input.map().action_get_events(eng::kUiAccept).size(), accept);

    // Menus answer a controller in slot 4 as well, by button and by stick, with no claim made.
    input.parse_input_event(eng::joy_button_event(4, 0, true));
    EXPECT_TRUE(input.is_action_pressed(eng::kUiAccept));
    input.parse_input_event(eng::joy_axis_event(4, 1, 1.0f));
    EXPECT_TRUE(input.is_action_pressed(eng::kUiDown));
}

TEST_F(InputSetupTest, MalformedCodesStayInTheTableButBindNothing) {
    // The text is kept as given, so what the player's table says is not lost, but it adds no
    // event: the count stays at one key and one button.
    setup.bind("jump", "kb", 1, "pad:x");
    EXPECT_EQ(setup.kb.at("jump")[1], "pad:x");
    EXPECT_EQ(input.map().action_get_events("jump").size(), 2u);  // Space and the A button
    // A controller code in the keyboard table, or a key in the controller one, binds nothing.
    setup.bind("dig", "kb", 1, "pad:3");
    setup.bind("dig", "pad", 0, "key:M");
    EXPECT_EQ(input.map().action_get_events("dig").size(), 1u);  // Q
}

TEST_F(InputSetupTest, OnAPhoneMouseCodesStayOutOfTheMap) {
    // Has to come before apply_bindings, since SetUp has already put the mouse codes in the map.
    // The filter works on the map alone: the table keeps mouse:1, so the binding isn't lost.
    InputSetup::_mobile_override = true;
    setup.apply_bindings();
    EXPECT_EQ(setup.kb.at("attack"), (BindingPair{"mouse:1", "key:J"}));
    EXPECT_FALSE(has_event("attack", "mouse:1"));
    EXPECT_TRUE(has_event("attack", "key:J"));
}

TEST(DevActions, EnsureAddsWhatIsMissingAndLeavesTheRest) {
    eng::InputMap map;
    // A dead zone and key unlike the defaults, so any overwriting by ensure would show. The second
    // ensure call then catches events being added twice.
    map.add_action("dev_fly", 0.5f);
    map.action_add_event("dev_fly", eng::key_event("X", true));
    InputSetup::ensure(map);
    InputSetup::ensure(map);
    EXPECT_FLOAT_EQ(map.action_get_deadzone("dev_fly"), 0.5f);
    ASSERT_EQ(map.action_get_events("dev_fly").size(), 1u);
    EXPECT_EQ(map.action_get_events("dev_fly")[0].physical_key, "X");

    const struct {
        const char* action;
        const char* key;
        // Controller button for the action, or -1 if it has none. to_hub therefore ends with one
        // event and the others with two, which also proves that the repeated call added nothing.
        int button;
    } rows[] = {{"next_marker", "]", 14}, {"prev_marker", "[", 13}, {"to_hub", "H", -1},
                {"toggle_ghosts", "G", 11}, {"toggle_help", "F1", 12}};
    for (const auto& r : rows) {
        SCOPED_TRACE(r.action);
        ASSERT_TRUE(map.has_action(r.action));
        EXPECT_FLOAT_EQ(map.action_get_deadzone(r.action), 0.25f);
        EXPECT_TRUE(map.event_is_action_pressed(eng::key_event(r.key, true), r.action));
        if (r.button >= 0) {
            EXPECT_TRUE(map.event_is_action_pressed(eng::joy_button_event(2, r.button, true), r.action));
        }
        EXPECT_EQ(map.action_get_events(r.action).size(), r.button >= 0 ? 2u : 1u);
    }
}

}  // namespace
