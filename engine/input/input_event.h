// One input event as the game sees it: a key, mouse button or motion, controller button or
// axis, screen touch or drag, or a synthesised action. A plain value, copied freely; the SDL
// side that makes these lives in sdl_input.h.
#pragma once

#include "engine/scene/math.h"

#include <string>

namespace eng {

enum class InputEventType {
    none,
    key,
    mouse_button,
    mouse_motion,
    joy_button,
    joy_axis,
    screen_touch,
    screen_drag,
    action,
};

// Mouse buttons as the game numbers them (bindings "mouse:N").
enum MouseButtonIndex : int {
    MOUSE_BUTTON_LEFT = 1,
    MOUSE_BUTTON_RIGHT = 2,
    MOUSE_BUTTON_MIDDLE = 3,
    MOUSE_BUTTON_WHEEL_UP = 4,
    MOUSE_BUTTON_WHEEL_DOWN = 5,
    MOUSE_BUTTON_WHEEL_LEFT = 6,
    MOUSE_BUTTON_WHEEL_RIGHT = 7,
    MOUSE_BUTTON_XBUTTON1 = 8,  // back
    MOUSE_BUTTON_XBUTTON2 = 9,  // forward
};

// Controller buttons and axes by position, in the common game-controller order.
enum JoyButtonIndex : int {
    JOY_BUTTON_A = 0,  // bottom face
    JOY_BUTTON_B = 1,  // right face
    JOY_BUTTON_X = 2,  // left face
    JOY_BUTTON_Y = 3,  // top face
    JOY_BUTTON_BACK = 4,
    JOY_BUTTON_GUIDE = 5,
    JOY_BUTTON_START = 6,
    JOY_BUTTON_LEFT_STICK = 7,
    JOY_BUTTON_RIGHT_STICK = 8,
    JOY_BUTTON_LEFT_SHOULDER = 9,
    JOY_BUTTON_RIGHT_SHOULDER = 10,
    JOY_BUTTON_DPAD_UP = 11,
    JOY_BUTTON_DPAD_DOWN = 12,
    JOY_BUTTON_DPAD_LEFT = 13,
    JOY_BUTTON_DPAD_RIGHT = 14,
    JOY_BUTTON_COUNT = 15,
};

enum JoyAxisIndex : int {
    JOY_AXIS_LEFT_X = 0,  // -1 left
    JOY_AXIS_LEFT_Y = 1,  // -1 up
    JOY_AXIS_RIGHT_X = 2,
    JOY_AXIS_RIGHT_Y = 3,
    JOY_AXIS_TRIGGER_LEFT = 4,   // 0..1
    JOY_AXIS_TRIGGER_RIGHT = 5,  // 0..1
    JOY_AXIS_COUNT = 6,
};

struct KeyModifiers {
    bool shift = false, ctrl = false, alt = false, meta = false;
    bool operator==(const KeyModifiers&) const = default;
};

// Device numbers: keyboard, mouse and touch screen are device 0; controllers carry their
// slot number (0 for the first one connected, the lowest free slot for each new one), which
// they keep while connected. Synthesised events may name any number, also one that no
// connected controller has.
struct InputEvent {
    InputEventType type = InputEventType::none;
    int device = 0;

    bool pressed = false;  // key, buttons, touch, action
    bool echo = false;     // key repeat

    // Key: the physical key's name (by position, layout-independent; see key_names.h) and the
    // name of the key the layout puts there. Either may be empty.
    std::string physical_key;
    std::string logical_key;
    KeyModifiers mods;

    int button = 0;             // mouse button (MouseButtonIndex) or controller button (JoyButtonIndex)
    bool double_click = false;  // mouse button
    int button_mask = 0;        // mouse motion: bit (n - 1) set while mouse button n is held

    int axis = 0;             // controller axis (JoyAxisIndex)
    float axis_value = 0.0f;  // sticks -1..1, triggers 0..1

    int index = 0;       // touch: finger, 0 for the first one down
    Vec2 position{0.0f};  // mouse and touch, window pixels
    Vec2 relative{0.0f};  // mouse motion and drag, pixels since the last event

    std::string action;     // synthesised action
    float strength = 1.0f;  // synthesised action

    // Buttons, keys, touches and actions by their flag; an axis when moved at least halfway.
    bool is_pressed() const;
    bool is_echo() const { return type == InputEventType::key && echo; }
    // Short readable form for logs ("Key Space pressed", "Pad 3 button 6 pressed").
    std::string as_text() const;
};

// Builders for events made in code: bindings, synthesised input and tests.
InputEvent key_event(const std::string& physical_key, bool pressed, bool echo = false);
InputEvent mouse_button_event(int button, bool pressed, Vec2 position = Vec2(0.0f));
InputEvent mouse_motion_event(Vec2 position, Vec2 relative);
InputEvent joy_button_event(int device, int button, bool pressed);
InputEvent joy_axis_event(int device, int axis, float value);
InputEvent touch_event(int index, Vec2 position, bool pressed);
InputEvent drag_event(int index, Vec2 position, Vec2 relative);
InputEvent action_event(const std::string& action, bool pressed, float strength = 1.0f);

}  // namespace eng
