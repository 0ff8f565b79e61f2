// The action map: named actions, each with a dead zone, an optional device filter and a list
// of bound events (keys by physical name, mouse buttons, controller buttons, controller axes
// with a direction). Edited at run time by the settings; asked by Input and the interface.
#pragma once

#include "engine/input/input_event.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace eng {

// A device filter that lets every device through (the default of actions; bound events
// made in code carry device 0 unless set otherwise).
inline constexpr int kAnyDevice = -1;
inline constexpr float kDefaultDeadzone = 0.5f;

// The interface's own navigation actions; keyboard events come with the map, controller
// events are the settings' to add.
inline constexpr const char* kUiAccept = "ui_accept";
inline constexpr const char* kUiCancel = "ui_cancel";
inline constexpr const char* kUiUp = "ui_up";
inline constexpr const char* kUiDown = "ui_down";
inline constexpr const char* kUiLeft = "ui_left";
inline constexpr const char* kUiRight = "ui_right";

// How one event drives an action. `raw_strength` ignores the dead zone (vectors apply their
// own); `strength` is rescaled so the range from the dead zone to 1 maps onto 0..1.
struct ActionMatch {
    bool pressed = false;
    float strength = 0.0f;
    float raw_strength = 0.0f;
};

class InputMap {
public:
    struct Action {
        std::string name;
        float deadzone = kDefaultDeadzone;
        int device = kAnyDevice;  // only events from this device drive the action
        std::vector<InputEvent> events;
    };

    // An action that exists already is left as it is.
    void add_action(const std::string& name, float deadzone = kDefaultDeadzone);
    void erase_action(std::string_view name);
    bool has_action(std::string_view name) const;
    // Names in the order they were added.
    std::vector<std::string> get_actions() const;
    const Action* find_action(std::string_view name) const;

    float action_get_deadzone(std::string_view name) const;
    void action_set_deadzone(std::string_view name, float deadzone);
    int action_get_device(std::string_view name) const;
    void action_set_device(std::string_view name, int device);

    // Adding to a missing action does nothing; an event equal to one already bound is not
    // added twice. Equality is that of bindings (see events_equal).
    void action_add_event(std::string_view name, const InputEvent& ev);
    void action_erase_event(std::string_view name, const InputEvent& ev);
    void action_erase_events(std::string_view name);
    bool action_has_event(std::string_view name, const InputEvent& ev) const;
    std::vector<InputEvent> action_get_events(std::string_view name) const;

    // Whether `ev` belongs to the action, and how it drives it. An axis moved the other way
    // still belongs (as not pressed), so it lets go of the action. Synthesised action events
    // belong to the action they name, whatever their device.
    std::optional<ActionMatch> match(const InputEvent& ev, std::string_view action) const;
    static std::optional<ActionMatch> match(const InputEvent& ev, const Action& action);
    bool event_is_action(const InputEvent& ev, std::string_view action) const;
    bool event_is_action_pressed(const InputEvent& ev, std::string_view action, bool allow_echo = false) const;
    bool event_is_action_released(const InputEvent& ev, std::string_view action) const;

    // Same kind, same device, same key (by physical name, else by logical name), button, or
    // axis and direction, same action name.
    static bool events_equal(const InputEvent& a, const InputEvent& b);
    // How a bound event sees an incoming one, ignoring devices.
    static std::optional<ActionMatch> binding_match(const InputEvent& binding, const InputEvent& ev,
                                                    float deadzone);
    static bool device_passes(int filter, int device) { return filter == kAnyDevice || filter == device; }

    // ui_accept (Enter, Kp Enter, Space), ui_cancel (Escape) and the four arrows; actions
    // that exist keep what they have.
    void add_builtin_actions();

    // Changes with every edit, so Input knows when to re-read held state.
    uint64_t version() const { return _version; }

    std::vector<Action> _actions;

private:
    Action* find_mut(std::string_view name);
    uint64_t _version = 0;
};

}  // namespace eng
