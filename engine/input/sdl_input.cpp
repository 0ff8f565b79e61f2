// SDL event translation and controller bookkeeping.
#include "engine/input/sdl_input.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstring>

namespace eng {

namespace {

// Turns SDL events into the engine's InputEvents and feeds them to Input. handle takes an SDL
// event: a focus loss releases what is held, and the rest goes through translate, whose results
// are parsed in order. translate also keeps state, the controllers by SDL instance id and the
// touching fingers by SDL finger id, so an event must pass through it once and in the order SDL
// sent it. Key names come from arithmetic on runs of scancodes, then from this table, then from
// SDL itself, and the reverse look-up takes the same path.
struct NamedScancode {
    SDL_Scancode code;
    const char* name;
};

// Names by physical key. Listed pairs (left, right) fold to the left key's name; the
// reverse look-up takes the first entry of a name.
constexpr NamedScancode kScancodes[] = {
    {SDL_SCANCODE_SPACE, "Space"},
    {SDL_SCANCODE_LSHIFT, "Shift"},
    {SDL_SCANCODE_RSHIFT, "Shift"},
    {SDL_SCANCODE_LCTRL, "Ctrl"},
    {SDL_SCANCODE_RCTRL, "Ctrl"},
    {SDL_SCANCODE_LALT, "Alt"},
    {SDL_SCANCODE_RALT, "Alt"},
    {SDL_SCANCODE_LGUI, "Meta"},
    {SDL_SCANCODE_RGUI, "Meta"},
    {SDL_SCANCODE_ESCAPE, "Escape"},
    {SDL_SCANCODE_RETURN, "Enter"},
    {SDL_SCANCODE_TAB, "Tab"},
    {SDL_SCANCODE_BACKSPACE, "Backspace"},
    {SDL_SCANCODE_DELETE, "Delete"},
    {SDL_SCANCODE_INSERT, "Insert"},
    {SDL_SCANCODE_HOME, "Home"},
    {SDL_SCANCODE_END, "End"},
    {SDL_SCANCODE_PAGEUP, "PageUp"},
    {SDL_SCANCODE_PAGEDOWN, "PageDown"},
    {SDL_SCANCODE_UP, "Up"},
    {SDL_SCANCODE_DOWN, "Down"},
    {SDL_SCANCODE_LEFT, "Left"},
    {SDL_SCANCODE_RIGHT, "Right"},
    {SDL_SCANCODE_CAPSLOCK, "CapsLock"},
    {SDL_SCANCODE_NUMLOCKCLEAR, "NumLock"},
    {SDL_SCANCODE_SCROLLLOCK, "ScrollLock"},
    {SDL_SCANCODE_PRINTSCREEN, "Print"},
    {SDL_SCANCODE_PAUSE, "Pause"},
    {SDL_SCANCODE_APPLICATION, "Menu"},
    {SDL_SCANCODE_LEFTBRACKET, "["},
    {SDL_SCANCODE_RIGHTBRACKET, "]"},
    {SDL_SCANCODE_SEMICOLON, ";"},
    {SDL_SCANCODE_APOSTROPHE, "'"},
    {SDL_SCANCODE_COMMA, ","},
    {SDL_SCANCODE_PERIOD, "."},
    {SDL_SCANCODE_SLASH, "/"},
    {SDL_SCANCODE_BACKSLASH, "\\"},
    {SDL_SCANCODE_MINUS, "-"},
    {SDL_SCANCODE_EQUALS, "="},
    {SDL_SCANCODE_GRAVE, "`"},
    {SDL_SCANCODE_KP_ENTER, "Kp Enter"},
    {SDL_SCANCODE_KP_PLUS, "Kp Add"},
    {SDL_SCANCODE_KP_MINUS, "Kp Subtract"},
    {SDL_SCANCODE_KP_MULTIPLY, "Kp Multiply"},
    {SDL_SCANCODE_KP_DIVIDE, "Kp Divide"},
    {SDL_SCANCODE_KP_PERIOD, "Kp Period"},
};

// Runs of scancodes SDL numbers in order.
std::string name_in_runs(SDL_Scancode sc) {
    // The offset from the start of the run gives the letter: SDL_SCANCODE_C is A + 2, so "C". The
    // position on the keyboard is named, whatever the layout prints there.
    if (sc >= SDL_SCANCODE_A && sc <= SDL_SCANCODE_Z) return std::string(1, char('A' + (sc - SDL_SCANCODE_A)));
    // SDL runs the digit row 1..9, 0.
    if (sc >= SDL_SCANCODE_1 && sc <= SDL_SCANCODE_9) return std::string(1, char('1' + (sc - SDL_SCANCODE_1)));
    if (sc == SDL_SCANCODE_0) return "0";
    // F1 to F12 and F13 to F24 are two separate runs in SDL, hence two tests: SDL_SCANCODE_F15 is
    // two past F13 and gives 13 + 2, "F15".
    if (sc >= SDL_SCANCODE_F1 && sc <= SDL_SCANCODE_F12) return "F" + std::to_string(1 + (sc - SDL_SCANCODE_F1));
    if (sc >= SDL_SCANCODE_F13 && sc <= SDL_SCANCODE_F24) return "F" + std::to_string(13 + (sc - SDL_SCANCODE_F13));
    if (sc >= SDL_SCANCODE_KP_1 && sc <= SDL_SCANCODE_KP_9)
        return std::string("Kp ") + char('1' + (sc - SDL_SCANCODE_KP_1));
    if (sc == SDL_SCANCODE_KP_0) return "Kp 0";
    return {};
}

// The inverse of name_in_runs, with exact case. SDL_SCANCODE_UNKNOWN means no more than that the
// name is in no run; the caller still tries the table and SDL's names.
SDL_Scancode scancode_in_runs(std::string_view n) {
    if (n.size() == 1) {
        char c = n[0];
        if (c >= 'A' && c <= 'Z') return SDL_Scancode(SDL_SCANCODE_A + (c - 'A'));
        if (c >= '1' && c <= '9') return SDL_Scancode(SDL_SCANCODE_1 + (c - '1'));
        if (c == '0') return SDL_SCANCODE_0;
        return SDL_SCANCODE_UNKNOWN;
    }
    // At most two digits get through, so stoi can neither throw nor overflow. The letter F alone
    // was dealt with above.
    if (n.size() >= 2 && n.size() <= 3 && n[0] == 'F' && std::all_of(n.begin() + 1, n.end(), [](char c) { return std::isdigit(static_cast<unsigned char>(c)) != 0; })) {
        int f = std::stoi(std::string(n.substr(1)));
        if (f >= 1 && f <= 12) return SDL_Scancode(SDL_SCANCODE_F1 + (f - 1));
        if (f >= 13 && f <= 24) return SDL_Scancode(SDL_SCANCODE_F13 + (f - 13));
        return SDL_SCANCODE_UNKNOWN;
    }
    if (n.size() == 4 && n.substr(0, 3) == "Kp " && n[3] >= '0' && n[3] <= '9') {
        if (n[3] == '0') return SDL_SCANCODE_KP_0;
        return SDL_Scancode(SDL_SCANCODE_KP_1 + (n[3] - '1'));
    }
    return SDL_SCANCODE_UNKNOWN;
}

// Sint16 reaches -32768, which divides to just under -1; the clamp brings it back to -1.
float stick_value(Sint16 v) { return std::clamp(float(v) / 32767.0f, -1.0f, 1.0f); }

KeyModifiers mods_of(Uint16 mod) {
    KeyModifiers m;
    m.shift = (mod & KMOD_SHIFT) != 0;
    m.ctrl = (mod & KMOD_CTRL) != 0;
    m.alt = (mod & KMOD_ALT) != 0;
    m.meta = (mod & KMOD_GUI) != 0;
    return m;
}

// Our mouse numbering: SDL counts left 1, middle 2, right 3, then the side buttons.
int mouse_button_of(Uint8 b) {
    switch (b) {
        case SDL_BUTTON_LEFT: return MOUSE_BUTTON_LEFT;
        case SDL_BUTTON_MIDDLE: return MOUSE_BUTTON_MIDDLE;
        case SDL_BUTTON_RIGHT: return MOUSE_BUTTON_RIGHT;
        case SDL_BUTTON_X1: return MOUSE_BUTTON_XBUTTON1;
        case SDL_BUTTON_X2: return MOUSE_BUTTON_XBUTTON2;
        default: return 0;
    }
}

// Rebuilds the mask bit by bit because SDL numbers middle before right. Our button n takes bit n -
// 1; b stays within the five buttons mouse_button_of knows, so its 0, which would shift by -1,
// does not occur.
int mouse_mask_of(Uint32 state) {
    int mask = 0;
    for (Uint8 b = 1; b <= 5; ++b)
        if (state & SDL_BUTTON(b)) mask |= 1 << (mouse_button_of(b) - 1);
    return mask;
}

}  // namespace

// Our own names go first, so SDL's differing spellings, such as "Left Shift" for "Shift", cannot
// replace them; SDL is asked for keys outside the runs and the table.
std::string key_name_from_scancode(SDL_Scancode scancode) {
    if (std::string n = name_in_runs(scancode); !n.empty()) return n;
    for (const auto& e : kScancodes)
        if (e.code == scancode) return e.name;
    if (scancode == SDL_SCANCODE_UNKNOWN) return {};
    const char* sdl = SDL_GetScancodeName(scancode);
    return sdl ? sdl : "";
}

// Folded pairs do not survive the round trip: right Shift becomes "Shift", which finds the left
// key as the first entry. SDL is asked last, through a std::string copy, since a string_view need
// not end in a null.
SDL_Scancode scancode_from_key_name(std::string_view name) {
    if (name.empty()) return SDL_SCANCODE_UNKNOWN;
    if (SDL_Scancode sc = scancode_in_runs(name); sc != SDL_SCANCODE_UNKNOWN) return sc;
    for (const auto& e : kScancodes)
        if (name == e.name) return e.code;
    // Names that came from SDL's own table for keys outside ours.
    return SDL_GetScancodeFromName(std::string(name).c_str());
}

std::string key_name_from_keycode(SDL_Keycode keycode) {
    if (keycode == SDLK_UNKNOWN) return {};
    // SDL sets this bit on keycodes that have no character of their own, such as arrows and F
    // keys, and keeps the scancode in the remaining bits.
    if (keycode & SDLK_SCANCODE_MASK) return key_name_from_scancode(SDL_Scancode(keycode & ~SDLK_SCANCODE_MASK));
    switch (keycode) {
        case SDLK_SPACE: return "Space";
        case SDLK_RETURN: return "Enter";
        case SDLK_ESCAPE: return "Escape";
        case SDLK_TAB: return "Tab";
        case SDLK_BACKSPACE: return "Backspace";
        case SDLK_DELETE: return "Delete";
        default: break;
    }
    if (keycode >= 'a' && keycode <= 'z') return std::string(1, char(keycode - 'a' + 'A'));
    if (keycode > ' ' && keycode < 127) return std::string(1, char(keycode));
    const char* sdl = SDL_GetKeyName(keycode);  // other characters, as UTF-8
    return sdl ? sdl : "";
}

// ---------------------------------------------------------------------------------------

SdlInput::SdlInput(Input& input) : _input(input) {}

SdlInput::~SdlInput() {
    for (auto& [id, c] : _controllers)
        if (c.gc) SDL_GameControllerClose(c.gc);
}

int SdlInput::_attach_controller(SDL_JoystickID instance, const std::string& name, SDL_GameController* gc) {
    auto it = _controllers.find(instance);
    if (it != _controllers.end()) return it->second.device;
    int slot = 0;
    // Takes the lowest slot not in use: with 0 and 2 taken the new controller gets 1, and the
    // others keep their numbers.
    while (std::any_of(_controllers.begin(), _controllers.end(), [&](const auto& kv) { return kv.second.device == slot; }))
        ++slot;
    _controllers[instance] = Controller{slot, name, gc};
    _input.joy_connection_changed(slot, true, name);
    return slot;
}

void SdlInput::_detach_controller(SDL_JoystickID instance) {
    auto it = _controllers.find(instance);
    if (it == _controllers.end()) return;
    // Copied out because erase invalidates the iterator, and Input is told only after the entry is
    // gone.
    int device = it->second.device;
    if (it->second.gc) SDL_GameControllerClose(it->second.gc);
    _controllers.erase(it);
    _input.joy_connection_changed(device, false);
}

// SDL's finger coordinates run from 0 to 1: x 0.25 in a window 1920 wide gives 480. With no video
// or no such window, w and h keep the size from set_window_size.
Vec2 SdlInput::touch_point(const SDL_TouchFingerEvent& f) const {
    int w = _width, h = _height;
    if (SDL_WasInit(SDL_INIT_VIDEO))
        if (SDL_Window* win = SDL_GetWindowFromID(f.windowID)) SDL_GetWindowSize(win, &w, &h);
    return Vec2(f.x * float(w), f.y * float(h));
}

// Lowest index with no finger on it. If fingers 0 and 1 are down and 0 lifts, the next touch is 0
// again while the other stays 1.
int SdlInput::free_touch_index() const {
    int i = 0;
    while (_finger_pos.count(i)) ++i;
    return i;
}

std::vector<InputEvent> SdlInput::translate(const SDL_Event& e) {
    std::vector<InputEvent> out;
    switch (e.type) {
        case SDL_KEYDOWN:
        case SDL_KEYUP: {
            InputEvent ev;
            ev.type = InputEventType::key;
            ev.pressed = e.type == SDL_KEYDOWN;
            ev.echo = e.key.repeat != 0;
            ev.physical_key = key_name_from_scancode(e.key.keysym.scancode);
            ev.logical_key = key_name_from_keycode(e.key.keysym.sym);
            ev.mods = mods_of(e.key.keysym.mod);
            if (!ev.physical_key.empty() || !ev.logical_key.empty()) out.push_back(std::move(ev));
            break;
        }
        case SDL_MOUSEBUTTONDOWN:
        case SDL_MOUSEBUTTONUP: {
            if (e.button.which == SDL_TOUCH_MOUSEID) break;
            int b = mouse_button_of(e.button.button);
            if (!b) break;
            InputEvent ev = mouse_button_event(b, e.type == SDL_MOUSEBUTTONDOWN, Vec2(e.button.x, e.button.y));
            // SDL counts clicks in a row, so a third quick click has 3 and is no double click;
            // releases do not count either.
            ev.double_click = ev.pressed && e.button.clicks == 2;
            out.push_back(std::move(ev));
            break;
        }
        case SDL_MOUSEMOTION: {
            if (e.motion.which == SDL_TOUCH_MOUSEID) break;
            InputEvent ev = mouse_motion_event(Vec2(e.motion.x, e.motion.y), Vec2(e.motion.xrel, e.motion.yrel));
            ev.button_mask = mouse_mask_of(e.motion.state);
            out.push_back(std::move(ev));
            break;
        }
        case SDL_MOUSEWHEEL: {
            if (e.wheel.which == SDL_TOUCH_MOUSEID) break;
            int dx = e.wheel.x, dy = e.wheel.y;
            // A flipped wheel reports both axes negated, so undoing it gives one meaning to the
            // sign of dx and dy.
            if (e.wheel.direction == SDL_MOUSEWHEEL_FLIPPED) {
                dx = -dx;
                dy = -dy;
            }
            const Vec2 at(e.wheel.mouseX, e.wheel.mouseY);
            // A wheel has nothing to hold, so press and release go out together. The size of the
            // move is not used: dy = 3 gives one step, and a diagonal move gives a step for each
            // axis.
            auto step = [&](int button) {
                out.push_back(mouse_button_event(button, true, at));
                out.push_back(mouse_button_event(button, false, at));
            };
            if (dy > 0) step(MOUSE_BUTTON_WHEEL_UP);
            if (dy < 0) step(MOUSE_BUTTON_WHEEL_DOWN);
            if (dx < 0) step(MOUSE_BUTTON_WHEEL_LEFT);
            if (dx > 0) step(MOUSE_BUTTON_WHEEL_RIGHT);
            break;
        }
        case SDL_CONTROLLERDEVICEADDED: {
            // `which` is a joystick index here; SDL also reports controllers present at start.
            SDL_GameController* gc = SDL_GameControllerOpen(e.cdevice.which);
            if (!gc) break;
            // The joystick index shifts as devices come and go; the instance id stays for as long
            // as the device is connected, and the later events carry it.
            SDL_JoystickID id = SDL_JoystickInstanceID(SDL_GameControllerGetJoystick(gc));
            if (_controllers.count(id)) {
                SDL_GameControllerClose(gc);  // already open: drop the extra reference
                break;
            }
            const char* name = SDL_GameControllerName(gc);
            _attach_controller(id, name ? name : "Controller", gc);
            break;
        }
        case SDL_CONTROLLERDEVICEREMOVED:
            // Here `which` is already the instance id, unlike in the added event; an id that is
            // not registered is ignored.
            _detach_controller(e.cdevice.which);
            break;
        case SDL_CONTROLLERBUTTONDOWN:
        case SDL_CONTROLLERBUTTONUP: {
            auto it = _controllers.find(e.cbutton.which);
            if (it == _controllers.end()) break;
            out.push_back(joy_button_event(it->second.device, e.cbutton.button, e.type == SDL_CONTROLLERBUTTONDOWN));
            break;
        }
        case SDL_CONTROLLERAXISMOTION: {
            auto it = _controllers.find(e.caxis.which);
            if (it == _controllers.end() || e.caxis.axis >= JOY_AXIS_COUNT) break;
            float v = stick_value(e.caxis.value);
            // Triggers rest at 0 and move one way, so a negative reading is taken as rest.
            if (e.caxis.axis == SDL_CONTROLLER_AXIS_TRIGGERLEFT || e.caxis.axis == SDL_CONTROLLER_AXIS_TRIGGERRIGHT)
                v = std::max(v, 0.0f);
            out.push_back(joy_axis_event(it->second.device, e.caxis.axis, v));
            break;
        }
        case SDL_FINGERDOWN: {
            // A second down for a finger already tracked would claim another index and leave the
            // first one taken for good.
            if (_fingers.count(e.tfinger.fingerId)) break;
            int index = free_touch_index();
            Vec2 p = touch_point(e.tfinger);
            _fingers[e.tfinger.fingerId] = index;
            _finger_pos[index] = p;
            out.push_back(touch_event(index, p, true));
            break;
        }
        case SDL_FINGERMOTION: {
            auto it = _fingers.find(e.tfinger.fingerId);
            if (it == _fingers.end()) break;
            Vec2 p = touch_point(e.tfinger);
            // Must be worked out before the stored position is replaced, or the movement would be
            // zero: from (100, 50) to (130, 50) gives (30, 0).
            Vec2 rel = p - _finger_pos[it->second];
            _finger_pos[it->second] = p;
            out.push_back(drag_event(it->second, p, rel));
            break;
        }
        case SDL_FINGERUP: {
            auto it = _fingers.find(e.tfinger.fingerId);
            if (it == _fingers.end()) break;
            int index = it->second;
            Vec2 p = touch_point(e.tfinger);
            _fingers.erase(it);
            _finger_pos.erase(index);
            out.push_back(touch_event(index, p, false));
            break;
        }
        default:
            break;
    }
    return out;
}

void SdlInput::handle(const SDL_Event& e) {
    if (e.type == SDL_WINDOWEVENT && e.window.event == SDL_WINDOWEVENT_FOCUS_LOST) {
        // Keys let go while another window has focus never send their release here.
        _input.release_pressed_events();
        // Forgotten fingers get no further drags or release: translate ignores their ids until a
        // new finger down.
        _fingers.clear();
        _finger_pos.clear();
        return;
    }
    for (const auto& ev : translate(e)) _input.parse_input_event(ev);
}

}  // namespace eng
