// The Controls page of the pause menu with the real settings service: the grid, presets and
// resets, and the rebinding capture fed raw events on a test clock (deaf time, cancel,
// clear, duplicates, pause keys while armed).
#include "ui/controls_page.h"

#include "core/game.h"
#include "core/settings.h"
#include "engine/input/input.h"
#include "engine/io/paths.h"
#include "engine/ui/button.h"
#include "engine/ui/grid_container.h"
#include "engine/ui/label.h"
#include "engine/ui/scroll_container.h"
#include "engine/ui/ui_root.h"
#include "tests/support/temp_home.h"
#include "ui/pause_menu.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

// Drives the Controls page from the outside: a slot button is pressed to arm the capture, raw
// events are sent in, and the result is read from both the Settings tables and the page's own
// labels. While armed, the page sorts an event by the slot's column into cancel, clear, a binding
// code or ignore; the first three use the event up and end the capture, the last lets it pass on.
// A new binding is written to settings, saved, and the page is rebuilt. Time for the capture comes
// from a counter the tests advance by hand, not from frames.
constexpr double DT = 1.0 / 60.0;
using Take = ControlsPage::Take;

// Widgets are looked up by name or text at each use, because a rebuild of the page replaces them
// and would leave a stored pointer dangling. The raw pointers below belong to the tree and are
// never deleted here.
struct ControlsPageTest : TempHome {
    std::unique_ptr<eng::SceneTree> tree;
    Settings* settings = nullptr;
    PauseMenu* menu = nullptr;
    // The capture's whole sense of time. Running frames does not move it, so a test decides
    // exactly whether an event falls inside the deaf time.
    int64_t now = 10000;

    void SetUp() override {
        TempHome::SetUp();
        eng::set_data_dir(QZ5_SOURCE_DIR);
        tree = std::make_unique<eng::SceneTree>();
        eng::Input::singleton().release_pressed_events();  // nothing held over from another test
        tree->get_root()->add_child(new Game("t_controls"));
        settings = new Settings(std::vector<std::string>{});
        tree->get_root()->add_child(settings);
        menu = new PauseMenu();
        menu->in_world = true;
        // The lambda reads the member at each call, so a later change to now is seen at once. It
        // captures this, so the menu must not outlive the fixture.
        menu->_controls._clock = [this] { return now; };
        tree->get_root()->add_child(menu);
        // Opening lands on the Main page, so the Controls page has to be shown after it.
        menu->open();
        menu->_show_controls();
    }
    void TearDown() override {
        eng::Input::singleton().release_pressed_events();
        // The nodes go before the data directory is cleared and the temporary home is torn down,
        // so they never outlive the surroundings they were created in. Input and the data
        // directory are shared by the whole process and must be put back for the next test.
        tree.reset();
        eng::set_data_dir({});
        TempHome::TearDown();
    }
    void frame() {
        eng::Input::singleton().begin_frame();
        tree->process_frame(DT);
        tree->end_frame();
    }
    // Delivers an event as the platform does; true when someone used it up.
    bool send(const eng::InputEvent& ev) {
        // Input is told first so that its action state is up to date when the nodes receive the
        // event. The handled flag is read straight after delivery, so it speaks for this event
        // alone.
        eng::Input::singleton().parse_input_event(ev);
        tree->input_event(ev);
        return tree->is_input_handled();
    }
    eng::Control* page() const { return menu->_page.get(); }
    // Builds names such as jump_kb0. A wrong name yields null, and most callers use the result
    // without a check.
    eng::Button* slot(const std::string& action, const std::string& device, int n) const {
        return dynamic_cast<eng::Button*>(page()->find_child(action + "_" + device + std::to_string(n), true));
    }
    // Takes the first button in tree order whose text matches exactly. Slots are buttons too, so a
    // key label could match as well as a preset.
    eng::Button* button(const std::string& text) const {
        eng::Button* found = nullptr;
        page()->for_each_descendant([&](eng::Node* n) {
            if (auto* b = dynamic_cast<eng::Button*>(n); b && !found && b->text == text) found = b;
        });
        return found;
    }
    // The placeholder makes a missing label fail as a readable text mismatch instead of a crash.
    std::string text_of(const std::string& name) const {
        auto* l = dynamic_cast<eng::Label*>(page()->find_child(name, true));
        return l ? l->text : "<none>";
    }
    // Arms a slot the way a click does, then lets the deaf time pass.
    void arm(const std::string& action, const std::string& device, int n) {
        slot(action, device, n)->press();
        // 250 is past the deaf time, while 150 is shown below to be still inside it.
        now += 250;
    }
};

TEST_F(ControlsPageTest, PageShowsEveryActionWithFourSlots) {
    EXPECT_EQ(menu->_page_name, "Controls");
    EXPECT_FLOAT_EQ(page()->custom_minimum_size.x, 1240.0f);
    EXPECT_EQ(text_of("Title"), "CONTROLS");
    EXPECT_EQ(text_of("Layouts"), "Keyboard layout: Default    Controller layout: Default");
    EXPECT_EQ(text_of("Status"), ControlsPage::HELP);
    for (const char* preset : {"Default", "Arrow keys", "Shoulder crouch", "Southpaw", "Reset keyboard",
                               "Reset controller", "Back"})
        EXPECT_NE(button(preset), nullptr) << preset;

    auto* scroll = dynamic_cast<eng::ScrollContainer*>(page()->find_child("Scroll", true));
    ASSERT_NE(scroll, nullptr);
    EXPECT_EQ(scroll->custom_minimum_size, eng::Vec2(1200, 560));
    EXPECT_FALSE(scroll->horizontal_enabled);
    auto* grid = dynamic_cast<eng::GridContainer*>(page()->find_child("Grid", true));
    ASSERT_NE(grid, nullptr);
    EXPECT_EQ(grid->columns, 5);
    // One header row and 17 actions, each with a name cell and two slots per device. Child 5
    // therefore starts the first action's row and child 5 * 17 = 85 the last one's.
    ASSERT_EQ(grid->get_child_count(), 5 * 18);
    EXPECT_EQ(static_cast<eng::Label*>(grid->get_child(2))->text, "Keyboard / mouse 2");
    EXPECT_EQ(static_cast<eng::Label*>(grid->get_child(5))->text, "Move forward");
    EXPECT_EQ(static_cast<eng::Label*>(grid->get_child(5 * 17))->text, "Photo mode");

    EXPECT_EQ(slot("jump", "kb", 0)->text, "Space");
    EXPECT_EQ(slot("jump", "kb", 1)->text, "—");
    EXPECT_EQ(slot("attack", "kb", 0)->text, "Left click");
    EXPECT_EQ(slot("jump", "pad", 0)->text, "A");
    EXPECT_EQ(slot("crouch", "pad", 0)->text, "LT");
    EXPECT_EQ(slot("jump", "kb", 0)->custom_minimum_size, eng::Vec2(190, 44));

    frame();
    EXPECT_EQ(eng::UiRoot::of(*tree).get_focus_owner(), slot("move_forward", "kb", 0));
}

TEST_F(ControlsPageTest, AKeyAfterTheDeafTimeBecomesTheBinding) {
    slot("jump", "kb", 0)->press();
    ASSERT_TRUE(menu->_controls.armed());
    EXPECT_EQ(slot("jump", "kb", 0)->text, "press…");
    EXPECT_EQ(text_of("Status"), "Jump: press a key or mouse button now.  Esc / B cancels, Delete / View clears.");

    now += 150;  // still the press that picked the slot
    EXPECT_FALSE(send(eng::key_event("K", true)));
    EXPECT_TRUE(menu->_controls.armed());
    EXPECT_EQ(settings->kb["jump"][0], "key:Space");

    // Brings the total since the press to 250, so the same key that was refused at 150 is now
    // accepted.
    now += 100;
    EXPECT_FALSE(send(eng::key_event("K", false)));  // releases never bind
    EXPECT_TRUE(send(eng::key_event("K", true)));
    EXPECT_FALSE(menu->_controls.armed());
    EXPECT_EQ(settings->kb["jump"][0], "key:K");
    EXPECT_EQ(slot("jump", "kb", 0)->text, "K");  // the rebuilt page
    EXPECT_EQ(text_of("Layouts"), "Keyboard layout: Custom    Controller layout: Default");
    EXPECT_EQ(text_of("Status"), ControlsPage::HELP);  // taken from no one
    // The stored code alone would not make the key work; the live input map must have changed too.
    EXPECT_TRUE(eng::Input::singleton().map().action_has_event("jump", *InputSetup::code_to_event("key:K")));

    // Saved: a fresh read of the file has it.
    settings->load_settings();
    EXPECT_EQ(settings->kb["jump"][0], "key:K");
    frame();
    // A rebuild puts focus back on the first slot, not on the one just bound.
    EXPECT_EQ(eng::UiRoot::of(*tree).get_focus_owner(), slot("move_forward", "kb", 0));
}

TEST_F(ControlsPageTest, ATakenBindingLeavesItsOldSlotAndIsNamed) {
    // A code may sit in one slot per device table, so binding it here empties the slot that had
    // it. The old action is left without that key rather than given a substitute.
    arm("jump", "kb", 1);
    EXPECT_TRUE(send(eng::key_event("E", true)));  // interact's key
    EXPECT_EQ(settings->kb["jump"][1], "key:E");
    EXPECT_EQ(settings->kb["interact"][0], "");
    EXPECT_EQ(slot("interact", "kb", 0)->text, "—");
    EXPECT_EQ(text_of("Status"), "Done. That key was taken from “Talk / interact”, which now needs a new one.");

    arm("jump", "pad", 1);
    EXPECT_TRUE(send(eng::joy_button_event(0, eng::JOY_BUTTON_X, true)));  // attack's button
    EXPECT_EQ(settings->pad["jump"][1], "pad:2");
    EXPECT_EQ(settings->pad["attack"][0], "");
    EXPECT_EQ(text_of("Status"), "Done. That button was taken from “Punch / dive”, which now needs a new one.");
    EXPECT_EQ(text_of("Layouts"), "Keyboard layout: Custom    Controller layout: Custom");

    // The code the slot already holds is taken from no one.
    arm("jump", "kb", 0);
    EXPECT_TRUE(send(eng::key_event("Space", true)));
    EXPECT_EQ(settings->kb["jump"][0], "key:Space");
    EXPECT_EQ(text_of("Status"), ControlsPage::HELP);
}

TEST_F(ControlsPageTest, CancelRestoresAndClearEmpties) {
    // A copy, not a reference, so the comparison covers every action and would catch a change
    // anywhere in the table.
    const BindingTable before = settings->kb;
    arm("attack", "kb", 0);
    EXPECT_TRUE(send(eng::key_event("Escape", true)));
    EXPECT_FALSE(menu->_controls.armed());
    EXPECT_TRUE(menu->visible());  // Escape was the capture's, not the menu's
    EXPECT_EQ(settings->kb, before);
    EXPECT_EQ(slot("attack", "kb", 0)->text, "Left click");
    EXPECT_EQ(text_of("Layouts"), "Keyboard layout: Default    Controller layout: Default");

    arm("attack", "kb", 0);
    EXPECT_TRUE(send(eng::key_event("Delete", true)));
    EXPECT_EQ(settings->kb["attack"][0], "");
    EXPECT_EQ(slot("attack", "kb", 0)->text, "—");

    // In a keyboard column B cancels and View clears; in a controller column they bind.
    arm("attack", "kb", 1);
    EXPECT_TRUE(send(eng::joy_button_event(0, eng::JOY_BUTTON_B, true)));
    // Still the code it had before arming, which shows B was read as a cancel and not as a new
    // binding.
    EXPECT_EQ(settings->kb["attack"][1], "key:J");
    arm("attack", "kb", 1);
    EXPECT_TRUE(send(eng::joy_button_event(0, eng::JOY_BUTTON_BACK, true)));
    EXPECT_EQ(settings->kb["attack"][1], "");
    arm("jump", "pad", 1);
    EXPECT_TRUE(send(eng::joy_button_event(0, eng::JOY_BUTTON_B, true)));
    EXPECT_EQ(settings->pad["jump"][1], "pad:1");
    arm("dig", "pad", 1);
    EXPECT_TRUE(send(eng::joy_button_event(0, eng::JOY_BUTTON_BACK, true)));
    EXPECT_EQ(settings->pad["dig"][1], "pad:4");
    EXPECT_EQ(settings->pad["photo"][0], "");  // View was photo's
}

TEST_F(ControlsPageTest, EventsAreReadByColumn) {
    auto key = [](const char* k, bool pressed = true, bool echo = false) { return eng::key_event(k, pressed, echo); };
    // Each event is sorted twice, once per column, and a code is expected only with Take::code.
    // Stick and trigger travel counts from 0.6, so 0.59 is ignored, and only the direction is
    // kept: -0.7 on axis 3 becomes axis:3:-1.
    struct Case {
        eng::InputEvent ev;
        Take kb;
        BindingCode kb_code;
        Take pad;
        BindingCode pad_code;
    };
    const std::vector<Case> cases = {
        {key("Escape"), Take::cancel, "", Take::cancel, ""},
        {key("Delete"), Take::clear, "", Take::clear, ""},
        {key("K"), Take::code, "key:K", Take::ignore, ""},
        {key("K", true, true), Take::ignore, "", Take::ignore, ""},  // a held key's repeat
        {key("K", false), Take::ignore, "", Take::ignore, ""},
        {eng::mouse_button_event(1, true), Take::code, "mouse:1", Take::ignore, ""},
        {eng::mouse_button_event(5, true), Take::code, "mouse:5", Take::ignore, ""},  // the wheel too
        {eng::mouse_button_event(2, false), Take::ignore, "", Take::ignore, ""},
        {eng::mouse_motion_event({5, 5}, {1, 1}), Take::ignore, "", Take::ignore, ""},
        {eng::joy_button_event(0, 1, true), Take::cancel, "", Take::code, "pad:1"},
        {eng::joy_button_event(0, 4, true), Take::clear, "", Take::code, "pad:4"},
        {eng::joy_button_event(0, 6, true), Take::ignore, "", Take::code, "pad:6"},
        {eng::joy_button_event(0, 0, false), Take::ignore, "", Take::ignore, ""},
        {eng::joy_axis_event(0, 3, -0.7f), Take::ignore, "", Take::code, "axis:3:-1"},
        {eng::joy_axis_event(0, 5, 0.6f), Take::ignore, "", Take::code, "axis:5:1"},
        {eng::joy_axis_event(0, 1, 0.59f), Take::ignore, "", Take::ignore, ""},  // drift
        {eng::joy_axis_event(0, 1, 0.0f), Take::ignore, "", Take::ignore, ""},
    };
    for (const Case& c : cases) {
        // classify needs no page and no clock, so the deaf time plays no part in this table.
        EXPECT_EQ(ControlsPage::classify(c.ev, "kb"), std::make_pair(c.kb, c.kb_code)) << c.ev.as_text();
        EXPECT_EQ(ControlsPage::classify(c.ev, "pad"), std::make_pair(c.pad, c.pad_code)) << c.ev.as_text();
    }
}

TEST_F(ControlsPageTest, IgnoredEventsPassOnAndTheCaptureStays) {
    arm("jump", "pad", 0);
    // A key means nothing to a controller column, so it is left unhandled and the slot keeps
    // waiting.
    EXPECT_FALSE(send(eng::key_event("K", true)));
    EXPECT_FALSE(send(eng::joy_axis_event(0, 0, 0.3f)));
    EXPECT_TRUE(menu->_controls.armed());
    EXPECT_TRUE(send(eng::joy_axis_event(0, 2, 0.9f)));
    EXPECT_EQ(settings->pad["jump"][0], "axis:2:1");
    EXPECT_EQ(slot("jump", "pad", 0)->text, "Right stick right");
}

TEST_F(ControlsPageTest, AClickBindsOnlyAfterTheDeafTime) {
    slot("attack", "kb", 1)->press();
    // The mouse click that picks a slot must not bind itself to it, so a click after 50 is refused
    // and the one at 50 + 200 = 250 is taken.
    now += 50;
    send(eng::mouse_button_event(1, true));  // the interface may have it; the capture does not
    EXPECT_TRUE(menu->_controls.armed());
    EXPECT_EQ(settings->kb["attack"][1], "key:J");
    now += 200;
    EXPECT_TRUE(send(eng::mouse_button_event(1, true)));
    EXPECT_EQ(settings->kb["attack"][1], "mouse:1");
    EXPECT_EQ(slot("attack", "kb", 1)->text, "Left click");
    EXPECT_EQ(settings->kb["attack"][0], "");  // it was slot 0's
}

TEST_F(ControlsPageTest, WhileArmedThePauseKeysBind) {
    arm("jump", "kb", 0);
    EXPECT_TRUE(send(eng::key_event("P", true)));
    // P is the pause key until this moment. Had the menu seen it as well, it would have closed and
    // the tree would be running again.
    EXPECT_TRUE(menu->visible());
    EXPECT_TRUE(tree->is_paused());
    EXPECT_EQ(settings->kb["jump"][0], "key:P");
    EXPECT_EQ(text_of("Status"), "Done. That key was taken from “Pause”, which now needs a new one.");

    arm("jump", "pad", 0);
    EXPECT_TRUE(send(eng::joy_button_event(0, eng::JOY_BUTTON_START, true)));
    EXPECT_TRUE(menu->visible());
    EXPECT_EQ(settings->pad["jump"][0], "pad:6");

    // Disarmed again, Escape closes the menu as ever.
    EXPECT_TRUE(send(eng::key_event("Escape", true)));
    EXPECT_FALSE(menu->visible());
}

TEST_F(ControlsPageTest, ArmingAnotherSlotReplacesTheFirst) {
    // Arming writes nothing to settings, so when a second slot is armed the first only needs its
    // old text back.
    slot("jump", "kb", 0)->press();
    slot("crouch", "pad", 1)->press();
    EXPECT_EQ(slot("jump", "kb", 0)->text, "Space");
    EXPECT_EQ(slot("crouch", "pad", 1)->text, "press…");
    EXPECT_EQ(text_of("Status"), "Crouch / Bass Drop (in the air): press a controller button, trigger or stick "
                                 "direction now.  Esc / B cancels, Delete / View clears.");
    // Both slots were pressed at the same clock value, so one step clears the deaf time for
    // either; only the latest one may take the button.
    now += 250;
    EXPECT_TRUE(send(eng::joy_button_event(0, eng::JOY_BUTTON_Y, true)));
    EXPECT_EQ(settings->pad["crouch"][1], "pad:3");
    EXPECT_EQ(settings->kb["jump"][0], "key:Space");
}

TEST_F(ControlsPageTest, ClosingDropsTheCapture) {
    arm("jump", "kb", 0);
    menu->close();
    EXPECT_FALSE(menu->_controls.armed());
    menu->open();
    EXPECT_EQ(menu->_page_name, "Main");
    // The deaf time had already passed in arm(), so a capture that survived the close would have
    // bound K here.
    EXPECT_FALSE(send(eng::key_event("K", true)));
    EXPECT_EQ(settings->kb["jump"][0], "key:Space");
}

TEST_F(ControlsPageTest, PresetsAndResetsBringTheirNamesBack) {
    button("Arrow keys")->press();
    EXPECT_EQ(settings->kb["jump"][0], "key:Z");
    EXPECT_EQ(text_of("Layouts"), "Keyboard layout: Arrow keys    Controller layout: Default");
    button("Southpaw")->press();
    EXPECT_EQ(settings->pad["move_forward"][0], "axis:3:-1");
    EXPECT_EQ(text_of("Layouts"), "Keyboard layout: Arrow keys    Controller layout: Southpaw");

    // One changed slot turns the keyboard layout's name to Custom, while the controller keeps
    // Southpaw: each device tracks its layout separately.
    arm("jump", "kb", 0);
    EXPECT_TRUE(send(eng::key_event("K", true)));
    EXPECT_EQ(text_of("Layouts"), "Keyboard layout: Custom    Controller layout: Southpaw");
    // Each reset touches its own device, so it takes both to bring the two names back to Default.
    button("Reset keyboard")->press();
    button("Reset controller")->press();
    EXPECT_EQ(settings->kb["jump"][0], "key:Space");
    EXPECT_EQ(text_of("Layouts"), "Keyboard layout: Default    Controller layout: Default");

    button("Back")->press();
    EXPECT_EQ(menu->_page_name, "Main");
}

}  // namespace
