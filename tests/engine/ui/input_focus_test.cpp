// Input routing: the top layer first and consumed, mouse filters, hidden and paused layers,
// the place of the interface in the tree's input order; focus moving by geometry past
// disabled buttons; accept pressing the focused button; modulate reaching children.
#include "engine/ui/box_container.h"
#include "engine/ui/button.h"
#include "engine/ui/check_button.h"
#include "engine/ui/grid_container.h"
#include "engine/ui/h_slider.h"
#include "engine/ui/texture_rect.h"
#include "ui_test_util.h"

namespace eng {
namespace {

// The handler stores the pointer itself, so the counter must outlive the last press. Pass null
// when presses need no counting.
Button* button_at(Node* parent, Rect2 r, const std::string& text, int* presses) {
    auto* b = new Button(text);
    parent->add_child(b);
    b->set_position(r.position);
    b->set_size(r.size);
    if (presses) b->pressed.connect([presses] { ++*presses; });
    return b;
}

// A click in window pixels.
void click(UiRoot& ui, Vec2 design, bool* used_down = nullptr, bool* used_up = nullptr) {
    // Takes a point in design units and converts it, since gui_input expects window pixels.
    Vec2 p = ui.design_to_window(design);
    // Moves the pointer to the point before pressing, as a real mouse would. The press overwrites
    // this result, so used_down reports on the button event alone.
    bool d = ui.gui_input(mouse_motion_event(p, {0, 0}));
    d = ui.gui_input(mouse_button_event(MOUSE_BUTTON_LEFT, true, p));
    bool u = ui.gui_input(mouse_button_event(MOUSE_BUTTON_LEFT, false, p));
    if (used_down) *used_down = d;
    if (used_up) *used_up = u;
}

class InputTest : public test::UiTest {};

TEST_F(InputTest, TopLayerTakesTheClickFirst) {
    // Design point (150, 150) is window point (75, 75) here, so a mix-up of the two spaces would
    // send clicks to the wrong place.
    ui->set_window_size(960, 540);  // half scale: window pixels are not design pixels
    int low = 0, high = 0;
    CanvasLayer* l1 = add_layer(1);
    CanvasLayer* l5 = add_layer(5);
    // Added last but lower: the order is the layer's number, not the tree's.
    CanvasLayer* l0 = add_layer(-1);
    int under = 0;
    button_at(l0, {0, 0, 1920, 1080}, "under", &under);
    button_at(l5, {100, 100, 200, 100}, "high", &high);
    button_at(l1, {0, 0, 400, 400}, "low", &low);
    ui->layout();
    bool down = false, up = false;
    // This point lies inside the buttons of all three layers, and just the one on layer 5 may
    // count it.
    click(*ui, {150, 150}, &down, &up);
    EXPECT_TRUE(down);
    EXPECT_TRUE(up);
    EXPECT_EQ(high, 1);
    EXPECT_EQ(low, 0);
    click(*ui, {350, 350});  // only the low layer's button there
    EXPECT_EQ(low, 1);
    // Hiding the top layer uncovers the low button at the same point, with no new layout.
    l5->hide();
    click(*ui, {150, 150});
    EXPECT_EQ(high, 1);
    EXPECT_EQ(low, 2);
    click(*ui, {1000, 800});
    EXPECT_EQ(under, 1);
    // Still one press of high and two of low: the last click fell outside both and reached layer
    // -1.
    EXPECT_EQ(low + high, 3);
}

TEST_F(InputTest, MouseFiltersPassIgnoreAndStop) {
    int presses = 0;
    CanvasLayer* l1 = add_layer(1);
    CanvasLayer* l9 = add_layer(9);
    button_at(l1, {100, 100, 200, 100}, "b", &presses);
    // A full-screen rect that lets the mouse through, in either way.
    auto* pass = new ColorRect({0, 0, 0, 0.5f});
    // PASS on layer 9 lets the event go on to the button on layer 1, while the rect's own
    // gui_input signal still fires.
    pass->mouse_filter = Control::MOUSE_FILTER_PASS;
    l9->add_child(pass);
    pass->set_anchors_and_offsets_preset(Control::PRESET_FULL_RECT);
    int pass_seen = 0;
    pass->gui_input.connect([&](const InputEvent&) { ++pass_seen; });
    ui->layout();
    click(*ui, {150, 150});
    EXPECT_EQ(presses, 1);
    EXPECT_GT(pass_seen, 0);  // it saw the event on the way
    // The filter is changed between clicks without a layout, so it has to be read when an event
    // arrives.
    pass->mouse_filter = Control::MOUSE_FILTER_IGNORE;
    click(*ui, {150, 150});
    EXPECT_EQ(presses, 2);
    pass->mouse_filter = Control::MOUSE_FILTER_STOP;
    bool used = false;
    // STOP uses the press although the rect does nothing with it, so the button below stays at 2.
    click(*ui, {150, 150}, &used);
    EXPECT_EQ(presses, 2);
    EXPECT_TRUE(used);
    // Nothing under the point: the event is not used.
    Node::free_now(pass);
    // Had the full-screen rect still been there with its STOP filter, it would have used this
    // press.
    EXPECT_FALSE(ui->gui_input(mouse_button_event(MOUSE_BUTTON_LEFT, true, ui->design_to_window({1500, 900}))));
}

// A node that records what reaches its unhandled input.
struct Catcher : Node {
    int unhandled = 0, input = 0;
    void _input(const InputEvent&) override { ++input; }
    void _unhandled_input(const InputEvent&) override { ++unhandled; }
};

// Sends events through the tree instead of straight to the interface, to check the order: _input,
// then the interface, then _unhandled_input for what nobody used.
TEST_F(InputTest, UsedEventsNeverReachUnhandledInput) {
    auto* catcher = tree.get_root()->add<Catcher>();
    int presses = 0;
    button_at(add_layer(1), {0, 0, 100, 100}, "b", &presses);
    ui->layout();
    Vec2 on = ui->design_to_window({50, 50}), off = ui->design_to_window({500, 500});
    tree.input_event(mouse_button_event(MOUSE_BUTTON_LEFT, true, on));
    tree.input_event(mouse_button_event(MOUSE_BUTTON_LEFT, false, on));
    EXPECT_EQ(presses, 1);
    EXPECT_EQ(catcher->input, 2);      // _input sees everything first
    EXPECT_EQ(catcher->unhandled, 0);  // the button used both
    // No button lies at this point, so the press passes through the interface and reaches the
    // catcher.
    tree.input_event(mouse_button_event(MOUSE_BUTTON_LEFT, true, off));
    EXPECT_EQ(catcher->unhandled, 1);
}

TEST_F(InputTest, PausedLayersTakeNoInputUnlessTheyAlwaysProcess) {
    int world = 0, menu = 0;
    CanvasLayer* hud = add_layer(1);
    CanvasLayer* pause = add_layer(50);
    // This mode exempts the layer from the pause set below; the hud layer keeps the default and
    // goes deaf.
    pause->set_process_mode(Node::PROCESS_MODE_ALWAYS);
    button_at(hud, {0, 0, 100, 100}, "hud", &world);
    button_at(pause, {200, 0, 100, 100}, "menu", &menu);
    ui->layout();
    tree.set_pause(true);
    click(*ui, {50, 50});
    click(*ui, {250, 50});
    EXPECT_EQ(world, 0);
    EXPECT_EQ(menu, 1);
}

TEST_F(InputTest, ReleaseOutsideDoesNotPress) {
    int presses = 0;
    Button* b = button_at(add_layer(1), {0, 0, 100, 100}, "b", &presses);
    ui->layout();
    ui->gui_input(mouse_button_event(MOUSE_BUTTON_LEFT, true, ui->design_to_window({50, 50})));
    EXPECT_EQ(b->get_draw_mode(), BaseButton::DRAW_PRESSED);
    ui->gui_input(mouse_motion_event(ui->design_to_window({500, 500}), {450, 450}));
    // The release is used even though the pointer is over empty space: the button that took the
    // press still owns it, and must see it to leave the pressed state.
    EXPECT_TRUE(ui->gui_input(mouse_button_event(MOUSE_BUTTON_LEFT, false, ui->design_to_window({500, 500}))));
    EXPECT_EQ(presses, 0);
    EXPECT_TRUE(b->has_focus());  // a click gives focus
}

// Shared layout for the focus tests. The indices into buttons follow creation order: 0 Resume, 1
// Wardrobe (disabled), 2 Options, 3 Left, 4 Right.
class FocusTest : public test::UiTest {
protected:
    // Three buttons in a column, the middle one disabled, and a row of two below.
    void SetUp() override {
        // Runs first because add_layer and ui below depend on the base fixture being set up.
        UiTest::SetUp();
        auto* col = add_layer(50)->add<VBoxContainer>();
        col->add_theme_constant_override("separation", 10);
        for (const char* t : {"Resume", "Wardrobe", "Options"}) {
            auto* b = new Button(t);
            b->custom_minimum_size = {400, 52};
            // Captures t by value; it points to a string literal, so the handler can use it after
            // the loop ends.
            b->pressed.connect([this, t] { pressed_log += t; });
            col->add_child(b);
            buttons.push_back(b);
        }
        buttons[1]->set_disabled(true);
        auto* row = col->add<HBoxContainer>();
        for (const char* t : {"Left", "Right"}) {
            auto* b = new Button(t);
            // The uneven widths settle where Down leads from Options: the middle of a 400-wide
            // button, 200, falls above Left, which is 250 wide. The std::string makes this a
            // comparison of text, not of pointers.
            b->custom_minimum_size = {std::string(t) == "Left" ? 250.0f : 145.0f, 52};
            row->add_child(b);
            buttons.push_back(b);
        }
        ui->layout();
    }
    // Sends a press and its release, so the next call starts a new push. The result is that of the
    // press.
    bool send(const char* action) {
        bool a = ui->gui_input(action_event(action, true));
        ui->gui_input(action_event(action, false));
        return a;
    }
    Control* focus() { return ui->get_focus_owner(); }
    std::vector<Button*> buttons;
    std::string pressed_log;
};

TEST_F(FocusTest, NavigationByGeometrySkipsDisabled) {
    buttons[1]->grab_focus();
    EXPECT_EQ(focus(), nullptr);  // disabled buttons take none
    buttons[0]->grab_focus();
    EXPECT_EQ(focus(), buttons[0]);
    struct Step {
        const char* action;
        int want;  // index into buttons; -1 stays
        bool used;
    } steps[] = {
        {kUiDown, 2, true}, {kUiDown, 3, true}, {kUiRight, 4, true}, {kUiRight, 4, false},
        {kUiUp, 2, true},   {kUiUp, 0, true},   {kUiUp, 0, false},   {kUiLeft, 0, false},
    };
    // Each step starts where the last one ended, so the order of the table matters. The first Down
    // goes from 0 to 2, past the disabled button. Where nothing lies in the direction, the focus
    // stays and the event is reported as unused.
    for (auto& s : steps) {
        bool used = send(s.action);
        EXPECT_EQ(focus(), buttons[size_t(s.want)]) << s.action;
        EXPECT_EQ(used, s.used) << s.action;
    }
    // Disabling the focused button drops the focus.
    buttons[0]->set_disabled(true);
    EXPECT_EQ(focus(), nullptr);
}

TEST_F(FocusTest, AcceptPressesTheFocusedButton) {
    buttons[2]->grab_focus();
    // A physical key rather than an action event, so this also covers the mapping from Enter to
    // accept.
    EXPECT_TRUE(ui->gui_input(key_event("Enter", true)));
    ui->gui_input(key_event("Enter", false));
    // The log holds one name after both key events, so press and release together make a single
    // button press.
    EXPECT_EQ(pressed_log, "Options");
    EXPECT_TRUE(send(kUiAccept));
    EXPECT_EQ(pressed_log, "OptionsOptions");
    // Without a focus owner the interface takes no keys.
    buttons[2]->release_focus();
    EXPECT_FALSE(send(kUiAccept));
    EXPECT_FALSE(send(kUiDown));
    // A hidden focused control loses the focus.
    buttons[3]->grab_focus();
    // Hides the row, not the button itself, so the focus has to be dropped when an ancestor
    // disappears.
    buttons[3]->get_parent_control()->hide();
    EXPECT_EQ(focus(), nullptr);
}

TEST_F(FocusTest, StickNavigatesOncePerPush) {
    InputMap pad;
    pad.add_builtin_actions();
    pad.action_add_event(kUiDown, joy_axis_event(0, JOY_AXIS_LEFT_Y, 1.0f));
    ui->set_input_map(&pad);
    buttons[0]->grab_focus();
    // The rising values make one push, so the focus moves a single time, from 0 past the disabled
    // button to 2. A move for each strong value would have carried it on to the row below.
    for (float v : {0.3f, 0.7f, 0.9f, 1.0f}) ui->gui_input(joy_axis_event(0, JOY_AXIS_LEFT_Y, v));
    EXPECT_EQ(focus(), buttons[2]);
    // Returning the stick to rest ends the push; without it the 0.8 below would count as more of
    // the same one.
    ui->gui_input(joy_axis_event(0, JOY_AXIS_LEFT_Y, 0.0f));
    ui->gui_input(joy_axis_event(0, JOY_AXIS_LEFT_Y, 0.8f));
    EXPECT_EQ(focus(), buttons[3]);
}

TEST_F(FocusTest, ToggleAndSliderKeys) {
    auto* layer = add_layer(60);
    auto* check = layer->add<CheckButton>("Fullscreen");
    bool last = false;
    check->toggled.connect([&](bool on) { last = on; });
    check->grab_focus();
    send(kUiAccept);
    EXPECT_TRUE(check->is_pressed());
    EXPECT_TRUE(last);
    auto* slider = layer->add<HSlider>();
    // The range and step are set before the value, which is limited and snapped by them.
    slider->min_value = 0.2;
    slider->max_value = 3.0;
    slider->step = 0.05;
    slider->set_value(1.0);
    std::vector<double> seen;
    // Connected after the value is set to 1.0, so that the starting value is not among those seen.
    slider->value_changed.connect([&](double v) { seen.push_back(v); });
    slider->grab_focus();
    EXPECT_TRUE(send(kUiRight));  // a focused slider keeps left and right for itself
    EXPECT_NEAR(slider->get_value(), 1.05, 1e-9);
    // From 1.05 down to 0.2 takes 0.85 / 0.05 = 17 steps. The other 83 pushes change nothing and
    // must send no signal, or the count of 19 below would fail.
    for (int i = 0; i < 100; ++i) send(kUiLeft);
    EXPECT_NEAR(slider->get_value(), 0.2, 1e-9);
    // (1.234 - 0.2) / 0.05 = 20.68 rounds to 21 steps, and 0.2 + 21 * 0.05 = 1.25.
    slider->set_value(1.234);  // snapped to the step from the minimum
    EXPECT_NEAR(slider->get_value(), 1.25, 1e-9);
    EXPECT_EQ(seen.size(), 19u);  // 1.05, 17 steps down to 0.2, then 1.25
}

TEST(Modulate, ReachesChildrenAndSelfModulateStaysHome) {
    SceneTree tree;
    auto* parent = tree.get_root()->add<Control>();
    parent->modulate = {1, 1, 1, 0.5f};
    // Black on purpose: had it been passed down, the colours expected below would be black too.
    parent->self_modulate = {0, 0, 0, 1};
    auto* child = parent->add<Control>();
    child->modulate = {1, 0.5f, 1, 1};
    auto* grandchild = child->add<Control>();
    // Modulates multiply channel by channel along the chain: green 1 * 0.5 and alpha 0.5 * 1. The
    // grandchild sets none of its own, so its result equals the child's.
    EXPECT_EQ(grandchild->get_modulate_in_tree(), Color(1, 0.5f, 1, 0.5f));
    EXPECT_EQ(child->get_modulate_in_tree(), Color(1, 0.5f, 1, 0.5f));
    // Visibility follows the chain too.
    parent->hide();
    EXPECT_FALSE(grandchild->is_visible_in_tree());
    // is_visible reports the node's own flag, which hiding an ancestor leaves alone.
    EXPECT_TRUE(grandchild->is_visible());
}

TEST_F(InputTest, TooltipShowsAfterResting) {
    Button* b = button_at(add_layer(1), {0, 0, 100, 100}, "b", nullptr);
    b->tooltip_text = "Collect the tape in under a minute";
    ui->layout();
    ui->gui_input(mouse_motion_event(ui->design_to_window({50, 50}), {1, 1}));
    EXPECT_EQ(ui->get_hovered(), b);
    // The delay must fall between the two waits: nothing after 20 frames of rest, the text after
    // 50.
    for (int i = 0; i < 20; ++i) frame();
    EXPECT_EQ(ui->get_shown_tooltip(), "");
    for (int i = 0; i < 30; ++i) frame();
    EXPECT_EQ(ui->get_shown_tooltip(), b->tooltip_text);
    // Leaving the button clears both the hover and the tooltip within this call, with no frame run
    // before the checks.
    ui->gui_input(mouse_motion_event(ui->design_to_window({500, 500}), {450, 450}));
    EXPECT_EQ(ui->get_hovered(), nullptr);
    EXPECT_EQ(ui->get_shown_tooltip(), "");
}

}  // namespace
}  // namespace eng
