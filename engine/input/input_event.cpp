// Builders and the text form of input events.
#include "engine/input/input_event.h"

#include <cmath>
#include <cstdio>

namespace eng {

// Switches on an event's type tag to judge and print it, and builds events whose tag and fields
// agree. Each builder starts from a default InputEvent and fills in what its type needs, so the
// rest keeps the header's defaults; key, mouse and touch events therefore stay on device 0.
// Nothing is range-checked or remembered between calls. A new event type needs a case in both
// switches, or it reads as not pressed and prints "No input".
bool InputEvent::is_pressed() const {
    switch (type) {
        case InputEventType::key:
        case InputEventType::mouse_button:
        case InputEventType::joy_button:
        case InputEventType::screen_touch:
        case InputEventType::action:
            return pressed;
        case InputEventType::joy_axis:
            // Either direction counts: -0.5 is pressed, 0.49 is not. This threshold is separate
            // from an action's dead zone, so 0.3 can drive an action with dead zone 0.2 while this
            // returns false.
            return std::fabs(axis_value) >= 0.5f;
        default:
            return false;
    }
}

std::string InputEvent::as_text() const {
    // snprintf cuts the text at 159 characters plus the terminator, so a long key or action name
    // is shortened instead of overflowing.
    char buf[160];
    const char* state = pressed ? "pressed" : "released";
    switch (type) {
        case InputEventType::key: {
            // The physical name wins; the logical one shows only when there is no physical name.
            const std::string& name = !physical_key.empty() ? physical_key : logical_key;
            std::string mods_text;
            if (mods.ctrl) mods_text += "Ctrl+";
            if (mods.alt) mods_text += "Alt+";
            if (mods.shift) mods_text += "Shift+";
            if (mods.meta) mods_text += "Meta+";
            std::snprintf(buf, sizeof buf, "Key %s%s %s%s", mods_text.c_str(),
                          name.empty() ? "(none)" : name.c_str(), state, echo ? " (echo)" : "");
            break;
        }
        case InputEventType::mouse_button:
            std::snprintf(buf, sizeof buf, "Mouse button %d %s at (%.0f, %.0f)", button, state,
                          position.x, position.y);
            break;
        case InputEventType::mouse_motion:
            std::snprintf(buf, sizeof buf, "Mouse motion at (%.0f, %.0f) by (%.0f, %.0f)", position.x,
                          position.y, relative.x, relative.y);
            break;
        case InputEventType::joy_button:
            std::snprintf(buf, sizeof buf, "Pad %d button %d %s", device, button, state);
            break;
        case InputEventType::joy_axis:
            std::snprintf(buf, sizeof buf, "Pad %d axis %d at %.2f", device, axis, axis_value);
            break;
        case InputEventType::screen_touch:
            std::snprintf(buf, sizeof buf, "Touch %d %s at (%.0f, %.0f)", index, state, position.x,
                          position.y);
            break;
        case InputEventType::screen_drag:
            std::snprintf(buf, sizeof buf, "Drag %d at (%.0f, %.0f) by (%.0f, %.0f)", index, position.x,
                          position.y, relative.x, relative.y);
            break;
        case InputEventType::action:
            std::snprintf(buf, sizeof buf, "Action %s %s (%.2f)", action.c_str(), state, strength);
            break;
        default:
            return "No input";
    }
    return buf;
}

// One name fills both fields, yet as a binding only the physical one is compared, because
// binding_match prefers it.
InputEvent key_event(const std::string& physical_key, bool pressed, bool echo) {
    InputEvent e;
    e.type = InputEventType::key;
    e.physical_key = physical_key;
    e.logical_key = physical_key;
    e.pressed = pressed;
    e.echo = echo;
    return e;
}

InputEvent mouse_button_event(int button, bool pressed, Vec2 position) {
    InputEvent e;
    e.type = InputEventType::mouse_button;
    e.button = button;
    e.pressed = pressed;
    e.position = position;
    return e;
}

InputEvent mouse_motion_event(Vec2 position, Vec2 relative) {
    InputEvent e;
    e.type = InputEventType::mouse_motion;
    e.position = position;
    e.relative = relative;
    return e;
}

InputEvent joy_button_event(int device, int button, bool pressed) {
    InputEvent e;
    e.type = InputEventType::joy_button;
    e.device = device;
    e.button = button;
    e.pressed = pressed;
    return e;
}

InputEvent joy_axis_event(int device, int axis, float value) {
    InputEvent e;
    e.type = InputEventType::joy_axis;
    e.device = device;
    e.axis = axis;
    // Stored as given; binding_match caps the magnitude at 1 when it reads it.
    e.axis_value = value;
    return e;
}

InputEvent touch_event(int index, Vec2 position, bool pressed) {
    InputEvent e;
    e.type = InputEventType::screen_touch;
    e.index = index;
    e.position = position;
    e.pressed = pressed;
    return e;
}

InputEvent drag_event(int index, Vec2 position, Vec2 relative) {
    InputEvent e;
    e.type = InputEventType::screen_drag;
    e.index = index;
    e.position = position;
    e.relative = relative;
    return e;
}

InputEvent action_event(const std::string& action, bool pressed, float strength) {
    InputEvent e;
    e.type = InputEventType::action;
    e.action = action;
    e.pressed = pressed;
    // A release carries strength 0 whatever the caller passed, which also overrides the default
    // argument of 1.
    e.strength = pressed ? strength : 0.0f;
    return e;
}

}  // namespace eng
