// Action map storage and the rules by which an event drives an action.
#include "engine/input/input_map.h"

#include <algorithm>
#include <cmath>

namespace eng {

namespace {

// Stores actions in a list searched by name and works out how strongly an event drives one. The
// match functions pick the action, filter by device, ask binding_match about each binding and keep
// the best answer. An empty optional means the event does not concern the action, while a result
// with pressed false means it releases it. events_equal answers a different question, whether two
// bindings are the same, and guards adding and erasing. Edits that reach an action bump _version.
bool axis_negative(float v) { return v < 0.0f; }

}  // namespace

// The pointer leads into _actions, so do not keep it across add_action or erase_action.
InputMap::Action* InputMap::find_mut(std::string_view name) {
    for (auto& a : _actions)
        if (a.name == name) return &a;
    return nullptr;
}

const InputMap::Action* InputMap::find_action(std::string_view name) const {
    for (const auto& a : _actions)
        if (a.name == name) return &a;
    return nullptr;
}

void InputMap::add_action(const std::string& name, float deadzone) {
    // A name already taken is left as it is: a second add changes neither its dead zone nor its
    // bindings.
    if (name.empty() || find_action(name)) return;
    _actions.push_back(Action{name, deadzone, kAnyDevice, {}});
    // Input compares this version to know when its action states and handles are out of date, so
    // an edit that skipped the bump would leave them stale.
    ++_version;
}

void InputMap::erase_action(std::string_view name) {
    auto it = std::find_if(_actions.begin(), _actions.end(), [&](const Action& a) { return a.name == name; });
    if (it == _actions.end()) return;
    _actions.erase(it);
    ++_version;
}

bool InputMap::has_action(std::string_view name) const { return find_action(name) != nullptr; }

std::vector<std::string> InputMap::get_actions() const {
    std::vector<std::string> out;
    out.reserve(_actions.size());
    for (const auto& a : _actions) out.push_back(a.name);
    return out;
}

float InputMap::action_get_deadzone(std::string_view name) const {
    const Action* a = find_action(name);
    // An unknown action answers with the default, so only has_action tells the two cases apart.
    return a ? a->deadzone : kDefaultDeadzone;
}

void InputMap::action_set_deadzone(std::string_view name, float deadzone) {
    if (Action* a = find_mut(name)) {
        a->deadzone = deadzone;
        ++_version;
    }
}

int InputMap::action_get_device(std::string_view name) const {
    const Action* a = find_action(name);
    return a ? a->device : kAnyDevice;
}

void InputMap::action_set_device(std::string_view name, int device) {
    if (Action* a = find_mut(name)) {
        a->device = device;
        ++_version;
    }
}

void InputMap::action_add_event(std::string_view name, const InputEvent& ev) {
    Action* a = find_mut(name);
    if (!a || ev.type == InputEventType::none) return;
    // The pressed flag is not compared, so a press and a release of one key count as the same
    // binding; the first one added stays.
    for (const auto& e : a->events)
        if (events_equal(e, ev)) return;
    a->events.push_back(ev);
    ++_version;
}

void InputMap::action_erase_event(std::string_view name, const InputEvent& ev) {
    Action* a = find_mut(name);
    if (!a) return;
    auto it = std::find_if(a->events.begin(), a->events.end(), [&](const InputEvent& e) { return events_equal(e, ev); });
    if (it == a->events.end()) return;
    a->events.erase(it);
    ++_version;
}

void InputMap::action_erase_events(std::string_view name) {
    if (Action* a = find_mut(name)) {
        a->events.clear();
        ++_version;
    }
}

bool InputMap::action_has_event(std::string_view name, const InputEvent& ev) const {
    const Action* a = find_action(name);
    if (!a) return false;
    return std::any_of(a->events.begin(), a->events.end(), [&](const InputEvent& e) { return events_equal(e, ev); });
}

std::vector<InputEvent> InputMap::action_get_events(std::string_view name) const {
    const Action* a = find_action(name);
    // The caller gets a copy; changing it does not touch the map or its version.
    return a ? a->events : std::vector<InputEvent>{};
}

bool InputMap::events_equal(const InputEvent& a, const InputEvent& b) {
    // Device numbers must be identical here, whereas matching asks device_passes.
    if (a.type != b.type || a.device != b.device) return false;
    switch (a.type) {
        case InputEventType::key:
            // If either side has a physical name, those names decide, so a binding with only a
            // logical name never equals one with a physical name.
            if (!a.physical_key.empty() || !b.physical_key.empty()) return a.physical_key == b.physical_key;
            return a.logical_key == b.logical_key;
        case InputEventType::mouse_button:
        case InputEventType::joy_button:
            return a.button == b.button;
        case InputEventType::joy_axis:
            // Only the direction counts, not the amount: -1 and -0.3 are the same binding. Zero
            // falls on the positive side.
            return a.axis == b.axis && axis_negative(a.axis_value) == axis_negative(b.axis_value);
        case InputEventType::screen_touch:
        case InputEventType::screen_drag:
            return a.index == b.index;
        case InputEventType::action:
            return a.action == b.action;
        default:
            return true;
    }
}

std::optional<ActionMatch> InputMap::binding_match(const InputEvent& binding, const InputEvent& ev, float deadzone) {
    if (binding.type != ev.type) return std::nullopt;
    auto on_off = [&](bool pressed) {
        // Keys and buttons give full strength or none; the dead zone plays no part.
        float s = pressed ? 1.0f : 0.0f;
        return ActionMatch{pressed, s, s};
    };
    switch (binding.type) {
        case InputEventType::key:
            // A bound key with a physical name matches by position only, so a layout change
            // never moves the player's keys.
            if (!binding.physical_key.empty()) {
                if (ev.physical_key != binding.physical_key) return std::nullopt;
            } else if (binding.logical_key.empty() || ev.logical_key != binding.logical_key) {
                // A binding with neither name ends here too, so it cannot match events whose
                // logical name is empty.
                return std::nullopt;
            }
            return on_off(ev.pressed);
        case InputEventType::mouse_button:
        case InputEventType::joy_button:
            if (ev.button != binding.button) return std::nullopt;
            return on_off(ev.pressed);
        case InputEventType::joy_axis: {
            if (ev.axis != binding.axis) return std::nullopt;
            const float v = ev.axis_value;
            const bool same_dir = v == 0.0f || axis_negative(v) == axis_negative(binding.axis_value);
            ActionMatch m;
            // The opposite direction gives a released result, not an empty one. With a binding at
            // -1, an event at 0.8 yields raw strength 0, so a stick thrown across the centre lets
            // go of the first direction.
            m.raw_strength = same_dir ? std::min(std::fabs(v), 1.0f) : 0.0f;
            // At or below the dead zone reads as released, so a resting stick never holds it.
            m.pressed = m.raw_strength > deadzone;
            // Strength starts from zero at the edge of the dead zone, so it does not jump: with
            // dead zone 0.2, raw 0.6 becomes 0.4 / 0.8 = 0.5. raw_strength stays 0.6.
            if (m.pressed)
                m.strength = deadzone >= 1.0f ? 1.0f
                                              : std::clamp((m.raw_strength - deadzone) / (1.0f - deadzone), 0.0f, 1.0f);
            return m;
        }
        default:
            return std::nullopt;
    }
}

std::optional<ActionMatch> InputMap::match(const InputEvent& ev, std::string_view action) const {
    const Action* a = find_action(action);
    return a ? match(ev, *a) : std::nullopt;
}

std::optional<ActionMatch> InputMap::match(const InputEvent& ev, const Action& action) {
    const Action* a = &action;
    // Synthesised actions go by name before the device filter and the bindings, so they drive even
    // an action with no bindings. Their strength is passed on without a dead zone.
    if (ev.type == InputEventType::action) {
        if (ev.action != a->name) return std::nullopt;
        float s = ev.pressed ? ev.strength : 0.0f;
        return ActionMatch{ev.pressed, s, s};
    }
    // Two device filters apply, the action's here and each binding's in the loop; an event must
    // pass both.
    if (!device_passes(a->device, ev.device)) return std::nullopt;
    std::optional<ActionMatch> best;
    for (const auto& b : a->events) {
        if (!device_passes(b.device, ev.device)) continue;
        auto m = binding_match(b, ev, a->deadzone);
        if (!m) continue;
        // With both directions of an axis bound and dead zone 0.2, an event at -0.8 gives 0.75
        // from one binding and a release from the other; the press wins in either order. On a tie
        // the earlier binding stays.
        if (!best || m->strength > best->strength || (m->pressed && !best->pressed)) best = m;
    }
    return best;
}

bool InputMap::event_is_action(const InputEvent& ev, std::string_view action) const {
    // True for releases as well as presses, and for a bound axis at rest.
    return match(ev, action).has_value();
}

bool InputMap::event_is_action_pressed(const InputEvent& ev, std::string_view action, bool allow_echo) const {
    // match does not look at echo, so key repeats have to be dropped here.
    if (ev.is_echo() && !allow_echo) return false;
    auto m = match(ev, action);
    return m && m->pressed;
}

bool InputMap::event_is_action_released(const InputEvent& ev, std::string_view action) const {
    auto m = match(ev, action);
    // The optional must hold a value: an unrelated event is not a release. Axis events inside the
    // dead zone do count as one.
    return m && !m->pressed;
}

void InputMap::add_builtin_actions() {
    auto add = [&](const char* name, std::initializer_list<const char*> keys) {
        // An action that already exists keeps its own bindings; the built-in keys are not merged
        // in, and calling this again adds nothing.
        if (has_action(name)) return;
        add_action(name);
        // The pressed flag given here has no effect on matching, which reads the flag of the
        // incoming event.
        for (const char* k : keys) action_add_event(name, key_event(k, true));
    };
    add(kUiAccept, {"Enter", "Kp Enter", "Space"});
    add(kUiCancel, {"Escape"});
    add(kUiUp, {"Up"});
    add(kUiDown, {"Down"});
    add(kUiLeft, {"Left"});
    add(kUiRight, {"Right"});
}

}  // namespace eng
