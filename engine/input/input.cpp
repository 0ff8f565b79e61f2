// Held input, action state and latching.
#include "engine/input/input.h"

#include <SDL.h>

#include <algorithm>
#include <atomic>
#include <cmath>

namespace eng {

namespace {

// Numbers each Input so that an ActionHandle filled by one is not taken as valid by another.
// Unlike an address, a number does not come back when an Input is destroyed and a new one takes
// its place.
uint64_t next_input_serial() {
    static std::atomic<uint64_t> next{1};
    return next++;
}

}  // namespace

Input::Input() : _serial(next_input_serial()) {}

Input& Input::singleton() {
    static Input* input = [] {
        auto* in = new Input();  // never destroyed: nodes may ask during static teardown
        in->map().add_builtin_actions();
        return in;
    }();
    return *input;
}

// ---------------------------------------------------------------------------------------
// Feeding

void Input::parse_input_event(const InputEvent& ev) {
    // Binding edits are applied first and without stamps, so a press stamped below comes from this
    // event and not from a changed map.
    sync();
    bool touches_actions = true;
    switch (ev.type) {
        case InputEventType::key: {
            // A repeat skips the held sets and the actions but still reaches the queue below, so
            // handlers do get it.
            if (ev.echo) {
                touches_actions = false;  // a repeat changes nothing that is held
                break;
            }
            auto& d = _devices[ev.device];
            if (ev.pressed) {
                // Both names are stored because a binding may ask for either one.
                if (!ev.physical_key.empty()) d.keys.insert(ev.physical_key);
                if (!ev.logical_key.empty()) d.logical_keys.insert(ev.logical_key);
            } else {
                d.keys.erase(ev.physical_key);
                d.logical_keys.erase(ev.logical_key);
            }
            break;
        }
        case InputEventType::mouse_button: {
            auto& d = _devices[ev.device];
            if (ev.pressed)
                d.mouse_buttons.insert(ev.button);
            else
                d.mouse_buttons.erase(ev.button);
            _mouse_position = ev.position;
            break;
        }
        case InputEventType::mouse_motion:
            _mouse_position = ev.position;
            touches_actions = false;
            break;
        case InputEventType::joy_button: {
            auto& d = _devices[ev.device];
            if (ev.pressed)
                d.joy_buttons.insert(ev.button);
            else
                d.joy_buttons.erase(ev.button);
            break;
        }
        case InputEventType::joy_axis:
            // The axis indexes a fixed array, so a number outside it must not get that far. The
            // event is still passed on to the dispatcher.
            if (ev.axis < 0 || ev.axis >= JOY_AXIS_COUNT) {
                touches_actions = false;
                break;
            }
            _devices[ev.device].axes[ev.axis] = std::clamp(ev.axis_value, -1.0f, 1.0f);
            break;
        case InputEventType::screen_touch:
            if (ev.pressed)
                _touches[ev.index] = ev.position;
            else
                _touches.erase(ev.index);
            touches_actions = false;
            break;
        case InputEventType::screen_drag:
            // A drag for a finger that is not down is not recorded, as it would leave a touch
            // behind with no release to remove it.
            if (_touches.count(ev.index)) _touches[ev.index] = ev.position;
            touches_actions = false;
            break;
        case InputEventType::action:
            // action_press and action_release refresh the action themselves, so the binding pass
            // below is not needed.
            touches_actions = false;
            if (ev.pressed)
                action_press(ev.action, ev.strength);
            else
                action_release(ev.action);
            break;
        case InputEventType::none:
            return;
    }
    // The event only picks which actions to look at again. Their new state comes from everything
    // held, so letting go of one of two bound keys keeps the action pressed.
    if (touches_actions)
        for (const auto& a : _map._actions)
            if (InputMap::match(ev, a)) refresh(a, true);
    // With no dispatcher nothing is queued, since nothing would ever empty the queue.
    if (_dispatch) _queue.push_back(ev);
}

void Input::set_dispatch(std::function<void(const InputEvent&)> dispatch) {
    _dispatch = std::move(dispatch);
    if (!_dispatch) _queue.clear();
}

void Input::flush_events() {
    if (_flushing) return;  // the outer flush picks up what this call would have sent
    _flushing = true;
    // Both conditions are checked again after each event, because a handler may remove the
    // dispatcher or feed new events, which this same loop then sends.
    while (!_queue.empty() && _dispatch) {
        // Taken out of the queue before the call, so a handler that adds to the queue or clears it
        // cannot disturb the event being handled.
        InputEvent ev = std::move(_queue.front());
        _queue.pop_front();
        _dispatch(ev);
    }
    _flushing = false;
}

// ---------------------------------------------------------------------------------------
// Action state

void Input::sync() const {
    // Runs at the start of every action query, so the usual case is just this comparison. Work is
    // done only after the map has changed.
    if (_map_version == _map.version()) return;
    _map_version = _map.version();
    // Drops the states of actions that left the map, including a press made from code, so an
    // action added again under that name starts released.
    for (auto it = _actions.begin(); it != _actions.end();)
        it = _map.has_action(it->first) ? std::next(it) : _actions.erase(it);
    // A binding edited while its key is held takes the key's state without a fresh press.
    refresh_all(false);
}

// Combines a press from code with every held input bound to the action. The strongest wins and
// nothing is summed: a key at 1.0 and a stick at 0.4 give 1.0.
ActionMatch Input::evaluate(const InputMap::Action& a, const ActionState& st) const {
    ActionMatch r;
    if (st.api_pressed) r = {true, st.api_strength, st.api_strength};
    auto merge = [&](const ActionMatch& m) {
        r.pressed = r.pressed || m.pressed;
        r.strength = std::max(r.strength, m.strength);
        r.raw_strength = std::max(r.raw_strength, m.raw_strength);
    };
    for (const auto& [dev, d] : _devices) {
        // A device must pass two filters, the action's own and then that of the single binding.
        if (!InputMap::device_passes(a.device, dev)) continue;
        for (const auto& b : a.events) {
            if (!InputMap::device_passes(b.device, dev)) continue;
            switch (b.type) {
                case InputEventType::key: {
                    // The physical name decides whenever the binding has one; the logical name
                    // counts only without it. A binding with neither is never held.
                    bool held = !b.physical_key.empty()  ? d.keys.count(b.physical_key) != 0
                                : !b.logical_key.empty() ? d.logical_keys.count(b.logical_key) != 0
                                                         : false;
                    if (held) merge({true, 1.0f, 1.0f});
                    break;
                }
                case InputEventType::mouse_button:
                    if (d.mouse_buttons.count(b.button)) merge({true, 1.0f, 1.0f});
                    break;
                case InputEventType::joy_button:
                    if (d.joy_buttons.count(b.button)) merge({true, 1.0f, 1.0f});
                    break;
                case InputEventType::joy_axis:
                    // The stored axis value is wrapped as an event, so direction and dead zone are
                    // judged by the same InputMap code that matches key and stick bindings.
                    if (b.axis >= 0 && b.axis < JOY_AXIS_COUNT)
                        if (auto m = InputMap::binding_match(b, joy_axis_event(dev, b.axis, d.axes[b.axis]), a.deadzone))
                            merge(*m);
                    break;
                default:
                    break;
            }
        }
    }
    return r;
}

// Works out one action again and stores the result. With `stamp` a change is also recorded as just
// pressed or just released; sync passes false so that editing the map does not look like a press.
void Input::refresh(const InputMap::Action& a, bool stamp) const {
    ActionState& st = _actions[a.name];
    ActionMatch m = evaluate(a, st);
    // Only a change is stamped: pressing a second bound key while the first is held is no new
    // press.
    if (stamp && m.pressed != st.pressed) {
        // The next tick and frame to begin see the change, wherever in the loop it came.
        if (m.pressed) {
            // If `_ticks` is 41 the stamp is 42, so the press counts as just pressed once `_ticks`
            // reaches 42 and no longer at 43.
            st.pressed_tick = _ticks + 1;
            st.pressed_frame = _frames + 1;
        } else {
            st.released_tick = _ticks + 1;
            st.released_frame = _frames + 1;
        }
    }
    // Stored even when nothing was pressed or released, since a stick can move while the action
    // stays held.
    st.pressed = m.pressed;
    st.strength = m.strength;
    st.raw_strength = m.raw_strength;
}

// Also creates the state of an action that has none yet, so after a sync every action in the map
// can be found in `_actions`.
void Input::refresh_all(bool stamp) const {
    for (const auto& a : _map._actions) refresh(a, stamp);
}

// Null for a name the map does not have, which the queries turn into false or 0. The pointer holds
// until a later sync removes the action, so it should not be kept.
const Input::ActionState* Input::state_of(std::string_view action) const {
    sync();
    auto it = _actions.find(std::string(action));
    return it == _actions.end() ? nullptr : &it->second;
}

// Saves the name lookup by keeping the state pointer inside the handle. It is good only for the
// same Input and the same map version; an unknown action is remembered as null until the map
// changes.
const Input::ActionState* Input::state_of(const ActionHandle& action) const {
    sync();
    // The states of the map's actions stay where they are until the map changes (sync).
    if (action._input != _serial || action._version != _map_version) {
        auto it = _actions.find(action._name);
        action._state = it == _actions.end() ? nullptr : &it->second;
        action._deadzone = _map.action_get_deadzone(action._name);
        action._input = _serial;
        action._version = _map_version;
    }
    return static_cast<const ActionState*>(action._state);
}

bool Input::is_action_pressed(std::string_view action) const {
    const ActionState* st = state_of(action);
    return st && st->pressed;
}

bool Input::is_action_just_pressed(std::string_view action) const {
    const ActionState* st = state_of(action);
    if (!st) return false;
    // Ticks and frames are stamped separately, so code in a tick and code in a frame each see the
    // press once, however the two rates relate.
    return _in_tick ? st->pressed_tick == _ticks : st->pressed_frame == _frames;
}

bool Input::is_action_just_released(std::string_view action) const {
    const ActionState* st = state_of(action);
    if (!st) return false;
    // The held state is not consulted. A tap that begins and ends between two ticks gives both
    // stamps the same number, so that tick sees it as just pressed and just released.
    return _in_tick ? st->released_tick == _ticks : st->released_frame == _frames;
}

float Input::get_action_strength(std::string_view action) const {
    const ActionState* st = state_of(action);
    return st ? st->strength : 0.0f;
}

float Input::get_action_raw_strength(std::string_view action) const {
    const ActionState* st = state_of(action);
    return st ? st->raw_strength : 0.0f;
}

float Input::get_axis(std::string_view negative, std::string_view positive) const {
    return get_action_strength(positive) - get_action_strength(negative);
}

Vec2 Input::get_vector(std::string_view negative_x, std::string_view positive_x, std::string_view negative_y,
                       std::string_view positive_y, float deadzone) const {
    // Raw strengths are used because the dead zone is applied once, to the length of the whole
    // vector; doing it per axis as well would bend the direction.
    Vec2 v(get_action_raw_strength(positive_x) - get_action_raw_strength(negative_x),
           get_action_raw_strength(positive_y) - get_action_raw_strength(negative_y));
    // A negative dead zone asks for the average of the four actions: 0.2, 0.2, 0.4 and 0.4 give
    // 0.3.
    if (deadzone < 0.0f)
        deadzone = (_map.action_get_deadzone(negative_x) + _map.action_get_deadzone(positive_x) +
                    _map.action_get_deadzone(negative_y) + _map.action_get_deadzone(positive_y)) /
                   4.0f;
    return shape_vector(v, deadzone);
}

bool Input::is_action_pressed(const ActionHandle& action) const {
    const ActionState* st = state_of(action);
    return st && st->pressed;
}

bool Input::is_action_just_pressed(const ActionHandle& action) const {
    const ActionState* st = state_of(action);
    if (!st) return false;
    return _in_tick ? st->pressed_tick == _ticks : st->pressed_frame == _frames;
}

bool Input::is_action_just_released(const ActionHandle& action) const {
    const ActionState* st = state_of(action);
    if (!st) return false;
    return _in_tick ? st->released_tick == _ticks : st->released_frame == _frames;
}

float Input::get_action_strength(const ActionHandle& action) const {
    const ActionState* st = state_of(action);
    return st ? st->strength : 0.0f;
}

float Input::get_action_raw_strength(const ActionHandle& action) const {
    const ActionState* st = state_of(action);
    return st ? st->raw_strength : 0.0f;
}

Vec2 Input::get_vector(const ActionHandle& negative_x, const ActionHandle& positive_x, const ActionHandle& negative_y,
                       const ActionHandle& positive_y, float deadzone) const {
    Vec2 v(get_action_raw_strength(positive_x) - get_action_raw_strength(negative_x),
           get_action_raw_strength(positive_y) - get_action_raw_strength(negative_y));
    // The strengths above resolved every handle, dead zones included.
    if (deadzone < 0.0f)
        deadzone = (negative_x._deadzone + positive_x._deadzone + negative_y._deadzone + positive_y._deadzone) / 4.0f;
    return shape_vector(v, deadzone);
}

// Changes the length and keeps the direction. With a dead zone of 0.2, a length of 0.6 becomes
// (0.6 - 0.2) / 0.8 = 0.5, so output grows from 0 at the edge instead of jumping.
Vec2 Input::shape_vector(Vec2 v, float deadzone) {
    const float len = glm::length(v);
    // With a dead zone of 0 a zero vector also stops here, before the divisions by len.
    if (len <= deadzone) return Vec2(0.0f);
    // Two keys held together give (1, 1), which is cut to about (0.71, 0.71) so diagonals are no
    // faster.
    if (len > 1.0f) return v / len;
    if (deadzone >= 1.0f) return v / len;
    return v * (((len - deadzone) / (1.0f - deadzone)) / len);
}

// The press lasts until action_release or release_pressed_events and is kept apart from the
// devices. A strength of 0 still counts as pressed. Names not in the map are ignored.
void Input::action_press(std::string_view action, float strength) {
    sync();
    const InputMap::Action* a = _map.find_action(action);
    if (!a) return;
    ActionState& st = _actions[a->name];
    st.api_pressed = true;
    st.api_strength = std::clamp(strength, 0.0f, 1.0f);
    refresh(*a, true);
}

// Takes back only the press made from code; a bound key that is still down keeps the action
// pressed.
void Input::action_release(std::string_view action) {
    sync();
    const InputMap::Action* a = _map.find_action(action);
    if (!a) return;
    ActionState& st = _actions[a->name];
    st.api_pressed = false;
    st.api_strength = 0.0f;
    refresh(*a, true);
}

// Lets go of everything held by devices, touches and code. The mouse position and the list of
// joypads stay.
void Input::release_pressed_events() {
    sync();
    _devices.clear();
    _touches.clear();
    for (auto& [name, st] : _actions) {
        st.api_pressed = false;
        st.api_strength = 0.0f;
    }
    // Evaluated once all sources are cleared, so an action held in several ways gets one release,
    // stamped like any other.
    refresh_all(true);
}

// ---------------------------------------------------------------------------------------
// Devices

bool Input::is_key_pressed(std::string_view physical_key) const {
    for (const auto& [dev, d] : _devices)
        if (d.keys.count(std::string(physical_key))) return true;
    return false;
}

bool Input::is_mouse_button_pressed(int button) const {
    for (const auto& [dev, d] : _devices)
        if (d.mouse_buttons.count(button)) return true;
    return false;
}

int Input::get_mouse_button_mask() const {
    int mask = 0;
    for (const auto& [dev, d] : _devices)
        for (int b : d.mouse_buttons)
            if (b >= 1 && b <= 31) mask |= 1 << (b - 1);
    return mask;
}

bool Input::is_joy_button_pressed(int device, int button) const {
    auto it = _devices.find(device);
    return it != _devices.end() && it->second.joy_buttons.count(button) != 0;
}

float Input::get_joy_axis(int device, int axis) const {
    auto it = _devices.find(device);
    // A device that has sent nothing and an axis out of range both read as a centred stick.
    if (it == _devices.end() || axis < 0 || axis >= JOY_AXIS_COUNT) return 0.0f;
    return it->second.axes[axis];
}

Vec2 Input::get_touch_position(int index) const {
    auto it = _touches.find(index);
    // A finger that is not down reads as the origin, the same as a real touch there.
    return it == _touches.end() ? Vec2(0.0f) : it->second;
}

void Input::joy_connection_changed(int device, bool connected, const std::string& name) {
    // Applied before refresh_all(true) below, which would otherwise stamp an edited binding as a
    // fresh press.
    sync();
    if (connected) {
        _joypads[device] = name;
    } else {
        _joypads.erase(device);
        auto it = _devices.find(device);
        if (it != _devices.end()) {
            // An unplugged pad sends no releases, so its buttons and axes are cleared here;
            // actions it alone was holding are then stamped as released.
            it->second.joy_buttons.clear();
            it->second.axes = {};
            refresh_all(true);
        }
    }
    // Called last, so a listener that asks this Input already sees the new list of pads and the
    // released actions.
    for (auto& fn : on_joy_connection_changed)
        if (fn) fn(device, connected);
}

std::vector<int> Input::get_connected_joypads() const {
    std::vector<int> out;
    for (const auto& [dev, name] : _joypads) out.push_back(dev);
    return out;
}

std::string Input::get_joy_name(int device) const {
    auto it = _joypads.find(device);
    return it == _joypads.end() ? std::string() : it->second;
}

void Input::set_mouse_mode(MouseMode mode) {
    _mouse_mode = mode;
    // The mode is remembered even without SDL video, but SDL itself is left alone, and starting
    // video later does not apply it from here.
    if (!SDL_WasInit(SDL_INIT_VIDEO)) return;
    SDL_SetRelativeMouseMode(mode == MouseMode::captured ? SDL_TRUE : SDL_FALSE);
    // Only the visible mode shows the cursor; every other mode hides it, and captured also
    // switches to relative motion.
    SDL_ShowCursor(mode == MouseMode::visible ? SDL_ENABLE : SDL_DISABLE);
}

}  // namespace eng
