// The Controls page: the grid of binding slots, presets and resets, and the capture that
// turns the next raw event into a binding through the settings.
#include "ui/controls_page.h"

#include "core/settings.h"
#include "core/ui_style.h"
#include "engine/ui/box_container.h"
#include "engine/ui/button.h"
#include "engine/ui/grid_container.h"
#include "engine/ui/label.h"
#include "engine/ui/scroll_container.h"
#include "ui/pause_menu.h"

#include <cmath>
#include <cstdio>

namespace {

using eng::Control;
using eng::InputEvent;
using eng::InputEventType;

// Lays out the binding grid and runs the capture that changes one slot. Pressing a slot calls arm,
// which fills _capture; take then passes raw events through classify until one cancels, clears or
// yields a code. Bindings are read from and changed through Settings. Changes end in a fresh
// build, so slot buttons and the status label are held by weak references rather than plain
// pointers.
std::string fmt2(const char* pattern, const std::string& a, const std::string& b) {
    char buf[512];
    // Longer text is cut at 511 bytes and still terminated. The pattern may use at most two %s.
    std::snprintf(buf, sizeof buf, pattern, a.c_str(), b.c_str());
    return buf;
}

std::unique_ptr<eng::Label> soft(const std::string& text, int size) { return UIStyle::label(text, size, UIStyle::SOFT); }

}  // namespace

// Depends only on its arguments, and any device other than "kb" is treated as the controller.
// Cancel and clear must stay reachable in both columns: Escape and Delete work in either, while
// the controller's B and Back do so only in the keyboard column, because in the controller column
// they can be bound.
std::pair<ControlsPage::Take, BindingCode> ControlsPage::classify(const InputEvent& ev, const std::string& device) {
    const bool kb = device == "kb";
    switch (ev.type) {
        case InputEventType::key: {
            // Repeats come from a key held since before the capture: never a choice.
            if (!ev.pressed || ev.echo) return {Take::ignore, ""};
            // Tested before the device check so that the keyboard can also end a controller
            // capture. It follows that neither Escape nor Delete can be bound here.
            if (ev.physical_key == "Escape") return {Take::cancel, ""};
            if (ev.physical_key == "Delete") return {Take::clear, ""};
            if (!kb) return {Take::ignore, ""};
            BindingCode code = InputSetup::event_to_code(ev);
            // An empty code means the event has no binding form; ignoring it leaves the capture
            // armed for the next one.
            return {code.empty() ? Take::ignore : Take::code, code};
        }
        case InputEventType::mouse_button: {
            if (!ev.pressed || !kb) return {Take::ignore, ""};
            BindingCode code = InputSetup::event_to_code(ev);
            return {code.empty() ? Take::ignore : Take::code, code};
        }
        case InputEventType::joy_button: {
            if (!ev.pressed) return {Take::ignore, ""};
            if (kb) {
                if (ev.button == eng::JOY_BUTTON_B) return {Take::cancel, ""};
                if (ev.button == eng::JOY_BUTTON_BACK) return {Take::clear, ""};
                return {Take::ignore, ""};
            }
            BindingCode code = InputSetup::event_to_code(ev);
            return {code.empty() ? Take::ignore : Take::code, code};
        }
        // Either direction counts, since the size is compared without its sign: 0.5 is ignored,
        // while -0.7 goes on to become a code.
        case InputEventType::joy_axis: {
            // A resting or drifting stick never binds.
            if (kb || std::fabs(ev.axis_value) < AXIS_MIN) return {Take::ignore, ""};
            BindingCode code = InputSetup::event_to_code(ev);
            return {code.empty() ? Take::ignore : Take::code, code};
        }
        default: return {Take::ignore, ""};
    }
}

void ControlsPage::build() {
    eng::VBoxContainer* list = _menu._new_page("Controls", "CONTROLS", WIDTH);
    // May be null; the page is then still built, with "Default" as both layouts and empty codes in
    // the slots.
    Settings* settings = Settings::instance();

    // 1. Presets per device.
    auto* presets = list->add<eng::HBoxContainer>();
    presets->set_name("Presets");
    presets->add_theme_constant_override("separation", 10);
    presets->add(soft("Keyboard:", 22));
    // The callback outlives the loop, so it captures its own name rather than the loop variable.
    // Rebuilding afterwards refreshes the layout line and every slot.
    for (const auto& p : InputSetup::KB_PRESETS)
        presets->add(UIStyle::button(p.name, [this, name = p.name] {
            if (Settings* s = Settings::instance()) s->use_kb_preset(name);
            build();
        }));
    presets->add(soft("   Controller:", 22));
    for (const auto& p : InputSetup::PAD_PRESETS)
        presets->add(UIStyle::button(p.name, [this, name = p.name] {
            if (Settings* s = Settings::instance()) s->use_pad_preset(name);
            build();
        }));

    // 2. The layouts in force.
    auto preset_of = [settings](const char* key) {
        return settings ? settings->get_value(key).as_string("Default") : std::string("Default");
    };
    auto layouts =
        soft(fmt2("Keyboard layout: %s    Controller layout: %s", preset_of("kb_preset"), preset_of("pad_preset")), 20);
    layouts->set_name("Layouts");
    list->add(std::move(layouts));

    // 3. The slots.
    auto* scroll = list->add<eng::ScrollContainer>();
    scroll->set_name("Scroll");
    scroll->horizontal_enabled = false;
    scroll->vertical_enabled = true;
    scroll->set_custom_minimum_size({1200.0f, 560.0f});
    scroll->size_flags_horizontal = Control::SIZE_SHRINK_CENTER;
    auto* grid = scroll->add<eng::GridContainer>();
    grid->set_name("Grid");
    // Must match the five headings and the five cells added per action, a name and two slots for
    // each of two devices, or the rows would drift out of line.
    grid->set_columns(5);
    grid->add_theme_constant_override("h_separation", 10);
    grid->add_theme_constant_override("v_separation", 6);
    grid->size_flags_horizontal = Control::SIZE_EXPAND_FILL;
    for (const char* head : {"Action", "Keyboard / mouse", "Keyboard / mouse 2", "Controller", "Controller 2"})
        grid->add(UIStyle::label(head, 20, UIStyle::GOLD));
    eng::Button* first = nullptr;
    for (const auto& a : InputSetup::ACTIONS) {
        auto name_owner = UIStyle::label(a.label, 22);
        eng::Label* name = name_owner.get();
        name->set_custom_minimum_size({380.0f, 0.0f});
        name->size_flags_vertical = Control::SIZE_SHRINK_CENTER;
        grid->add(std::move(name_owner));
        for (const char* device : {"kb", "pad"})
            for (int slot = 0; slot < 2; ++slot) {
                BindingCode code;
                if (settings) {
                    const BindingTable& table = std::string(device) == "kb" ? settings->kb : settings->pad;
                    // An action absent from the table leaves the code empty. The slot is 0 or 1,
                    // matching the two entries per action.
                    if (auto it = table.find(a.name); it != table.end()) code = it->second[slot];
                }
                // Created without a callback because the callback needs a reference to the button
                // itself; it is connected below once the button exists.
                auto b_owner = UIStyle::button(InputSetup::code_label(code), nullptr);
                // Moving the owner into the grid transfers ownership but not the object, so this
                // pointer stays usable after the add.
                eng::Button* b = b_owner.get();
                // Combines action, device and slot, so an action named jump gets jump_kb0,
                // jump_kb1, jump_pad0 and jump_pad1.
                b->set_name(a.name + "_" + device + std::to_string(slot));
                b->set_custom_minimum_size({190.0f, 44.0f});
                b->add_theme_font_size_override("font_size", 20);
                eng::WeakRef<eng::Button> self(b);
                b->pressed.connect(b, [this, action = a.name, dev = std::string(device), slot, self] {
                    arm(action, dev, slot, self.get());
                });
                grid->add(std::move(b_owner));
                // The keyboard column comes first, so this keeps slot 0 of the first action for
                // the focus call at the end.
                if (!first) first = b;
            }
    }

    // 4. The status line.
    auto status_owner = soft(HELP, 20);
    eng::Label* status = status_owner.get();
    status->set_name("Status");
    list->add(std::move(status_owner));
    _status = status;

    // 5. Resets and back.
    auto* bottom = list->add<eng::HBoxContainer>();
    bottom->set_name("Bottom");
    bottom->add_theme_constant_override("separation", 10);
    bottom->add(UIStyle::button("Reset keyboard", [this] {
        if (Settings* s = Settings::instance()) s->reset_device("kb");
        build();
    }));
    bottom->add(UIStyle::button("Reset controller", [this] {
        if (Settings* s = Settings::instance()) s->reset_device("pad");
        build();
    }));
    bottom->add(UIStyle::button("Back", [this] { _menu._show_main(); }));

    // 6. Move forward, keyboard slot 0.
    _menu._focus_later(first);
}

void ControlsPage::arm(const std::string& action, const std::string& device, int slot, eng::Button* button) {
    // A second slot replaces the first, which shows its binding again.
    if (_capture)
        if (eng::Button* old = _capture->button.get(); old && old != button)
            if (Settings* s = Settings::instance()) {
                // Looks up the device, action and slot of the old capture, not the arguments, so
                // this must run before _capture is overwritten.
                const BindingTable& table = _capture->device == "kb" ? s->kb : s->pad;
                auto it = table.find(_capture->action);
                old->set_text(InputSetup::code_label(it == table.end() ? "" : it->second[_capture->slot]));
            }
    // The time stored here starts the deaf period that take checks.
    _capture = Capture{action, device, slot, button, _now()};
    if (button) button->set_text("press…");
    if (eng::Label* status = _status.get())
        status->set_text(fmt2("%s: press a %s now.  Esc / B cancels, Delete / View clears.",
                              InputSetup::label_of(action),
                              device == "kb" ? "key or mouse button" : "controller button, trigger or stick direction"));
}

// Returning false leaves the capture as it was, so an ignored event can still serve others while
// the slot goes on waiting.
bool ControlsPage::take(const InputEvent& ev) {
    if (!_capture) return false;
    // Armed at 1000 ms, an event at 1150 is passed over and one at 1200 is considered.
    if (_now() - _capture->armed_at < DEAF_MS) return false;
    const auto [take, code] = classify(ev, _capture->device);
    if (take == Take::ignore) return false;
    // Copied because the reset destroys the original, while the binding and the message below
    // still need its fields.
    const Capture c = *_capture;
    _capture.reset();
    std::string taken_from;
    // A cancel matches neither case and changes no binding; the rebuild below just replaces the
    // "press…" text.
    if (Settings* s = Settings::instance()) {
        if (take == Take::clear) s->bind(c.action, c.device, c.slot, "");
        if (take == Take::code) taken_from = s->bind(c.action, c.device, c.slot, code);
    }
    // Must come before the message: build makes a new status label showing the help text, so
    // anything written earlier would be lost.
    build();
    if (!taken_from.empty())
        if (eng::Label* status = _status.get())
            status->set_text(fmt2("Done. That %s was taken from “%s”, which now needs a new one.",
                                  c.device == "kb" ? "key" : "button", taken_from));
    // Cancel and clear count as used up too, so the caller can keep the same Escape press from
    // acting elsewhere.
    return true;
}
