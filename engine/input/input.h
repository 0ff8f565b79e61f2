// Input state: every event (from the hardware or synthesised) goes through
// parse_input_event, which keeps held keys, buttons, axes and touches per device and the
// state of every action, with presses latched per physics tick and per frame.
#pragma once

#include "engine/input/input_event.h"
#include "engine/input/input_map.h"

#include <array>
#include <cstdint>
#include <deque>
#include <functional>
#include <limits>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace eng {

enum class MouseMode { visible, hidden, captured };

// An action name that remembers where its state lives, so code asking every tick (the hero)
// skips the lookup by name until the map changes or another Input is asked.
class ActionHandle {
public:
    ActionHandle() = default;
    explicit ActionHandle(std::string name) : _name(std::move(name)) {}
    const std::string& name() const { return _name; }

private:
    friend class Input;
    std::string _name;
    mutable uint64_t _input = 0;    // serial of the Input that resolved it; 0: none yet
    mutable uint64_t _version = 0;  // that Input's map version when it did
    mutable const void* _state = nullptr;
    mutable float _deadzone = kDefaultDeadzone;
};

class Input {
public:
    // An input with an empty action map (tests build their own).
    Input();
    Input(const Input&) = delete;
    Input& operator=(const Input&) = delete;

    // The game's one input; its map starts with the built-in interface actions.
    static Input& singleton();

    InputMap& map() { return _map; }
    const InputMap& map() const { return _map; }

    // --- feeding. State changes at once; with a dispatcher set, the event is also queued
    // for it, and flush_events hands the queue over in order (events queued by the
    // dispatcher itself, such as touch controls answering a touch, go out in the same flush).
    void parse_input_event(const InputEvent& ev);
    void set_dispatch(std::function<void(const InputEvent&)> dispatch);
    void flush_events();
    size_t pending_events() const { return _queue.size(); }

    // --- latching clocks. The main loop feeds the frame's events, then for each physics tick
    // calls begin_physics_tick() before the tick's callbacks and end_physics_tick() after
    // them, and calls begin_frame() right before the frame callbacks. A press is stamped with
    // the next tick and the next frame to begin, so exactly one tick and one frame see it as
    // just pressed, however many ticks a frame runs.
    void begin_frame() { ++_frames; }
    void begin_physics_tick() {
        ++_ticks;
        _in_tick = true;
    }
    void end_physics_tick() { _in_tick = false; }
    bool is_in_physics_tick() const { return _in_tick; }

    // --- actions. Unknown action names read as released.
    bool is_action_pressed(std::string_view action) const;
    // A press (or release) counts once even when it was let go (or taken up again) before
    // the tick or frame that sees it, so a quick tap is never lost.
    bool is_action_just_pressed(std::string_view action) const;
    bool is_action_just_released(std::string_view action) const;
    // 0..1, past the action's dead zone and rescaled (keys and buttons give 1).
    float get_action_strength(std::string_view action) const;
    // 0..1 before the dead zone.
    float get_action_raw_strength(std::string_view action) const;
    // strength(positive) - strength(negative).
    float get_axis(std::string_view negative, std::string_view positive) const;
    // Raw strengths with a circular dead zone (a negative one takes the mean of the four
    // actions' dead zones): at or below it reads zero, above 1 is cut to length 1, between is
    // rescaled so the dead zone..1 maps linearly onto 0..1 along the same direction.
    Vec2 get_vector(std::string_view negative_x, std::string_view positive_x, std::string_view negative_y,
                    std::string_view positive_y, float deadzone = -1.0f) const;
    // The same through handles: answers equal those by name.
    bool is_action_pressed(const ActionHandle& action) const;
    bool is_action_just_pressed(const ActionHandle& action) const;
    bool is_action_just_released(const ActionHandle& action) const;
    float get_action_strength(const ActionHandle& action) const;
    float get_action_raw_strength(const ActionHandle& action) const;
    Vec2 get_vector(const ActionHandle& negative_x, const ActionHandle& positive_x, const ActionHandle& negative_y,
                    const ActionHandle& positive_y, float deadzone = -1.0f) const;
    // Holds an action from code (touch sticks, self-tests) until action_release; other held
    // inputs of the action still count. Actions the map lacks are ignored.
    void action_press(std::string_view action, float strength = 1.0f);
    void action_release(std::string_view action);
    // Lets go of everything held (focus loss); actions that were held report a release.
    void release_pressed_events();

    // --- devices
    bool is_key_pressed(std::string_view physical_key) const;  // on any device
    bool is_mouse_button_pressed(int button) const;
    int get_mouse_button_mask() const;
    Vec2 get_mouse_position() const { return _mouse_position; }
    bool is_joy_button_pressed(int device, int button) const;
    float get_joy_axis(int device, int axis) const;
    bool is_touch_pressed(int index) const { return _touches.count(index) != 0; }
    Vec2 get_touch_position(int index) const;

    // Controllers, told by the SDL layer (or a test). A disconnected controller lets go of
    // everything it held.
    void joy_connection_changed(int device, bool connected, const std::string& name = {});
    // Device numbers in increasing order.
    std::vector<int> get_connected_joypads() const;
    // "" for a device that is not connected.
    std::string get_joy_name(int device) const;
    std::vector<std::function<void(int device, bool connected)>> on_joy_connection_changed;

    // Captured hides the pointer and reports relative motion. Only calls SDL when video is
    // up; headless runs just keep the mode.
    void set_mouse_mode(MouseMode mode);
    MouseMode get_mouse_mode() const { return _mouse_mode; }

    // Held state of one device; self-tests may look.
    struct DeviceState {
        std::set<std::string> keys;  // physical names
        std::set<std::string> logical_keys;
        std::set<int> mouse_buttons;
        std::set<int> joy_buttons;
        std::array<float, JOY_AXIS_COUNT> axes{};
    };
    struct ActionState {
        static constexpr uint64_t never = std::numeric_limits<uint64_t>::max();
        bool pressed = false;
        float strength = 0.0f, raw_strength = 0.0f;
        bool api_pressed = false;  // action_press / action events
        float api_strength = 0.0f;
        uint64_t pressed_tick = never, pressed_frame = never;
        uint64_t released_tick = never, released_frame = never;
    };

    uint64_t _frames = 0, _ticks = 0;
    bool _in_tick = false;
    std::map<int, DeviceState> _devices;
    std::map<int, Vec2> _touches;
    std::map<int, std::string> _joypads;

private:
    void sync() const;
    const ActionState* state_of(std::string_view action) const;
    const ActionState* state_of(const ActionHandle& action) const;
    static Vec2 shape_vector(Vec2 v, float deadzone);
    void refresh(const InputMap::Action& a, bool stamp) const;
    void refresh_all(bool stamp) const;
    ActionMatch evaluate(const InputMap::Action& a, const ActionState& st) const;

    InputMap _map;
    // Action state is derived from the held inputs and refreshed lazily after map edits,
    // hence mutable behind const queries.
    mutable std::unordered_map<std::string, ActionState> _actions;
    mutable uint64_t _map_version = std::numeric_limits<uint64_t>::max();
    const uint64_t _serial;  // tells handles which Input resolved them

    Vec2 _mouse_position{0.0f};
    MouseMode _mouse_mode = MouseMode::visible;

    std::function<void(const InputEvent&)> _dispatch;
    std::deque<InputEvent> _queue;
    bool _flushing = false;
};

}  // namespace eng
