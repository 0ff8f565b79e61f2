// The touch controls: layout, the mode chosen every frame, touches turned into held actions,
// the stick and the camera drag as action strengths, and the drawing.
#include "core/touch_controls.h"

#include "core/settings.h"
#include "core/world_scene.h"
#include "engine/input/input.h"
#include "engine/input/input_map.h"
#include "engine/ui/control.h"
#include "engine/ui/ui_root.h"

#include <algorithm>
#include <cmath>

using eng::Color;
using eng::Vec2;

namespace {

using C = TouchControls::Corner;

// Draws what the controls hold; the layer owns every decision.
class TouchPad : public eng::Control {
public:
    explicit TouchPad(TouchControls* owner) : _owner(owner) { set_name("TouchPad"); }
    const char* get_class() const override { return "TouchPad"; }

    void _draw() override {
        const TouchControls& t = *_owner;
        const float u = t.unit();
        const eng::Ref<eng::Font> font = UIStyle::HEAD();
        for (const TouchControls::Button& b : t.layout()) {
            const Vec2 c = t.centre_of(b);
            const float r = b.radius * u;
            // _down counts touches per action, so a button stays lit until the last finger on it
            // lifts.
            const bool held = t._down.contains(b.action) && t._down.at(b.action) > 0;
            draw_circle(c, r, held ? Color(t.GOLD.r, t.GOLD.g, t.GOLD.b, 0.5f) : Color(t.INK.r, t.INK.g, t.INK.b, 0.4f));
            draw_arc(c, r, 0.0f, 6.2831853f, 48, Color(t.GOLD.r, t.GOLD.g, t.GOLD.b, 0.85f), 4.0f * u, true);
            // The label grows with the button but stays between 16 and 40 units: radius 98 gives
            // 35.28, so 35 pixels at unit 1. The next line puts the baseline 0.36 of that below
            // the centre, which centres capitals by eye.
            const int size = int(std::clamp(0.36f * b.radius, 16.0f, 40.0f) * u);
            draw_string(font, Vec2(c.x - r, c.y + 0.36f * float(size)), b.label, eng::HAlign::CENTER, 2.0f * r,
                        std::max(size, 1), Color(1.0f, 1.0f, 1.0f, 0.92f));
        }
        // In menu mode the four arrows stand where the stick would be.
        if (!t._play_mode) return;
        // While held, the stick is drawn where the finger landed or has pulled it, not at its
        // resting place.
        const Vec2 base = t._stick_on ? t._stick_origin : t.stick_rest();
        const float reach = TouchControls::STICK_REACH * u;
        draw_circle(base, reach, Color(t.INK.r, t.INK.g, t.INK.b, 0.3f));
        draw_arc(base, reach, 0.0f, 6.2831853f, 48, Color(t.GOLD.r, t.GOLD.g, t.GOLD.b, t._stick_on ? 0.7f : 0.4f),
                 4.0f * u, true);
        draw_circle(base + t._stick_vec * reach, TouchControls::KNOB_RADIUS * u,
                    Color(t.GOLD.r, t.GOLD.g, t.GOLD.b, t._stick_on ? 0.75f : 0.35f));
    }

private:
    TouchControls* _owner;
};

}  // namespace

// Offsets are in layout units from the corner. On a 1920 by 1080 screen the unit is 1, so "jump"
// at 200, 190 from the bottom right has its centre at (1720, 890).
const std::vector<TouchControls::Button> TouchControls::PLAY_BUTTONS = {
    {"jump", "JUMP", 200, 190, 98},        {"attack", "PUNCH", 405, 150, 76},
    {"crouch", "CROUCH", 150, 405, 76},    {"dig", "DIG", 370, 350, 58},
    {"interact", "TALK", 585, 110, 58},    {"cam_center", "CAM", 110, 575, 46},
    {"pause", "II", 92, 92, 46, C::TOP_RIGHT},
};

// The arrows count from the stick's resting point with dy upwards: at 1920 by 1080 that point is
// (250, 830), so the up arrow sits at (250, 712).
const std::vector<TouchControls::Button> TouchControls::MENU_BUTTONS = {
    {eng::kUiAccept, "OK", 200, 190, 92},
    {eng::kUiCancel, "BACK", 410, 150, 72},
    {eng::kUiUp, "^", 0, 118, 60, C::STICK_BASE},
    {eng::kUiDown, "v", 0, -118, 60, C::STICK_BASE},
    {eng::kUiLeft, "<", -118, 0, 60, C::STICK_BASE},
    {eng::kUiRight, ">", 118, 0, 60, C::STICK_BASE},
};

const std::vector<std::string> TouchControls::ANALOG_ACTIONS = {"move_left", "move_right", "move_forward", "move_back",
                                                                "cam_left",  "cam_right",  "cam_up",       "cam_down"};

TouchControls::TouchControls(bool forced_) : eng::CanvasLayer(LAYER, "TouchControls"), forced(forced_) {
    // Created hidden, in menu mode; the first frame decides.
    set_visible(false);
    _pad = add<TouchPad>(this);
    _pad->set_anchors_preset(eng::Control::PRESET_FULL_RECT);
    _pad->set_mouse_filter(eng::Control::MOUSE_FILTER_IGNORE);
}

TouchControls::~TouchControls() = default;

void TouchControls::_ready() { set_process_mode(PROCESS_MODE_ALWAYS); }

eng::Input& TouchControls::_in() const { return _source ? *_source : eng::Input::singleton(); }

void TouchControls::_handled() {
    if (eng::SceneTree* tree = get_tree()) tree->set_input_as_handled();
}

// ---------------------------------------------------------------- geometry

Vec2 TouchControls::screen_size() const {
    // Outside a tree there is no visible size to ask for, so the design size keeps the geometry
    // usable.
    if (eng::SceneTree* tree = get_tree()) return eng::UiRoot::of(*tree).get_visible_size();
    return Vec2(eng::UiRoot::kDesignWidth, eng::UiRoot::kDesignHeight);
}

Vec2 TouchControls::stick_rest() const {
    const Vec2 s = screen_size();
    const float u = s.y / UNITS;
    return Vec2(STICK_BASE * u, s.y - STICK_BASE * u);
}

Vec2 TouchControls::centre_of(const Button& b) const {
    const Vec2 s = screen_size();
    const float u = s.y / UNITS;
    switch (b.from) {
        case Corner::TOP_RIGHT: return Vec2(s.x - b.dx * u, b.dy * u);
        case Corner::STICK_BASE: return stick_rest() + Vec2(b.dx * u, -b.dy * u);
        case Corner::BOTTOM_RIGHT: break;
    }
    return Vec2(s.x - b.dx * u, s.y - b.dy * u);
}

// ---------------------------------------------------------------- mode

bool TouchControls::_wanted() const {
    // The order matters: forced beats a controller in use, and a controller beats the player's
    // option. Without a settings service the controls count as wanted.
    if (forced) return true;
    if (_pad_in_use) return false;
    Settings* s = Settings::instance();
    return !s || s->get_value("touch_controls", true).as_bool(true);
}

bool TouchControls::_in_play() const {
    eng::SceneTree* tree = get_tree();
    // A paused game counts as a menu, so OK, BACK and the arrows replace the play buttons.
    if (!tree || tree->is_paused()) return false;
    auto* world = dynamic_cast<const WorldScene*>(tree->get_current_scene());
    return world && world->in_play();
}

void TouchControls::_process(double dt) {
    const bool want = _wanted();
    const bool play = _in_play();
    if (want != _shown || play != _play_mode) {
        // Everything is let go before the mode changes. Once hidden, _input no longer passes on
        // lifted fingers, so an action still held here would stay pressed.
        _release_all();
        _shown = want;
        _play_mode = play;
        set_visible(_shown);
        _redraw();
    }
    if (!_shown || !_play_mode) return;
    // _stick_vec.y grows downwards, so pulling the stick towards the player gives move_back.
    _drive("move_left", "move_right", _stick_vec.x);
    _drive("move_forward", "move_back", _stick_vec.y);
    // The drag in pixels that means full deflection this frame. At 60 frames a second and unit 1
    // it is 900 / 60 = 15, so a drag of 7.5 gives 0.5. The floor on dt keeps a zero-length frame
    // from dividing by zero.
    const float per = float(std::max(dt, 0.001)) * DRAG_FULL * unit();
    const Vec2 rate = per > 0.0f ? _drag / per : Vec2(0.0f);
    _drive("cam_left", "cam_right", std::clamp(rate.x, -1.0f, 1.0f));
    _drive("cam_up", "cam_down", std::clamp(rate.y, -1.0f, 1.0f));
    // Drag events add up between frames and are spent here; without the reset a resting finger
    // would keep turning the camera.
    _drag = Vec2(0.0f);
}

// ---------------------------------------------------------------- actions

void TouchControls::_press(const std::string& action) {
    if (!_in().map().has_action(action)) return;
    int& n = _down[action];
    // Only the first finger on an action sends the press and only the last one sends the release,
    // so two touches on one button make a single hold.
    if (++n == 1) _in().parse_input_event(eng::action_event(action, true, 1.0f));
}

void TouchControls::_release(const std::string& action) {
    if (!_in().map().has_action(action)) return;
    int& n = _down[action];
    // The floor at zero keeps an unmatched release from leaving a negative count, which would
    // swallow the next press.
    n = std::max(n - 1, 0);
    if (n == 0) {
        _down.erase(action);
        _in().parse_input_event(eng::action_event(action, false, 0.0f));
    }
}

void TouchControls::_drive_one(const std::string& action, float v) {
    if (v > HOLD_MIN) {
        _in().action_press(action, v);
        _analog_held.insert(action);
    } else if (_analog_held.erase(action)) {
        _in().action_release(action);
    }
}

void TouchControls::_drive(const std::string& negative, const std::string& positive, float v) {
    // At most one side is above the threshold; the other is released. With v = -0.6 the negative
    // action gets 0.6 and the positive one is let go, so reversing the stick never leaves both
    // held.
    _drive_one(negative, -v);
    _drive_one(positive, v);
}

void TouchControls::_release_all() {
    // Walks a copy, so the loop stays valid should handling an event change _down.
    for (const auto& [action, n] : std::map<std::string, int>(_down))
        if (n > 0 && _in().map().has_action(action)) _in().parse_input_event(eng::action_event(action, false, 0.0f));
    _down.clear();
    _touches.clear();
    _stick_on = false;
    _stick_vec = Vec2(0.0f);
    _drag = Vec2(0.0f);
    for (const std::string& a : _analog_held) _in().action_release(a);
    _analog_held.clear();
}

void TouchControls::_redraw() {
    if (_pad) _pad->queue_redraw();
}

// ---------------------------------------------------------------- touches

bool TouchControls::_touch_down(int index, Vec2 at) {
    const float u = unit();
    // Buttons come before the stick and camera areas, and the first match in list order wins, even
    // if a later button is nearer. With the slack, "jump" reaches 98 * 1.15 = 112.7 units.
    for (const Button& b : layout())
        if (glm::distance(at, centre_of(b)) <= HIT_SLACK * b.radius * u) {
            _touches[index] = Hold{Hold::BUTTON, b.action};
            _press(b.action);
            _redraw();
            return true;
        }
    if (!_play_mode) return false;
    const Vec2 s = screen_size();
    if (at.x < STICK_SIDE * s.x) {
        // Touches in the top band, and a second finger while the stick is held, are refused; they
        // stay unhandled for others to use.
        if (at.y < TOP_BAND * s.y || _stick_on) return false;
        _touches[index] = Hold{Hold::STICK, {}};
        _stick_on = true;
        _stick_origin = at;
        _stick_vec = Vec2(0.0f);
        _redraw();
        return true;
    }
    // Several fingers may hold the camera at once; their movements add up in _drag.
    _touches[index] = Hold{Hold::CAMERA, {}};
    return true;
}

void TouchControls::_touch_up(int index) {
    auto it = _touches.find(index);
    // Touches that were refused, or forgotten by _release_all, have no entry and are ignored.
    if (it == _touches.end()) return;
    // Copied because the erase destroys the entry, and the action name is still needed below.
    const Hold h = it->second;
    _touches.erase(it);
    if (h.kind == Hold::BUTTON) {
        _release(h.action);
    } else if (h.kind == Hold::STICK) {
        // No release is sent here: the next _process drives the zero vector, which lets go of the
        // move actions.
        _stick_on = false;
        _stick_vec = Vec2(0.0f);
    }
    _redraw();
}

void TouchControls::_stick_follow(Vec2 at) {
    const float reach = STICK_REACH * unit();
    Vec2 v = (at - _stick_origin) / reach;
    const float len = glm::length(v);
    // Past full reach the origin is towed along behind the finger. With a reach of 120 and the
    // finger 180 to the right, the vector becomes (1, 0) and the origin moves 60 right, so turning
    // back takes effect at once.
    if (len > 1.0f) {
        v /= len;
        _stick_origin = at - v * reach;
    }
    _stick_vec = v;
    _redraw();
}

void TouchControls::_input(const eng::InputEvent& ev) {
    using T = eng::InputEventType;
    // Small axis values are ignored, so a drifting stick does not hide the controls. The flag
    // takes effect in the next _process.
    if (ev.type == T::joy_button || (ev.type == T::joy_axis && std::fabs(ev.axis_value) > 0.5f)) {
        if (!forced) _pad_in_use = true;
        return;
    }
    if (ev.type != T::screen_touch && ev.type != T::screen_drag) return;
    eng::SceneTree* tree = get_tree();
    if (!tree) return;
    const eng::UiRoot& ui = eng::UiRoot::of(*tree);
    const Vec2 at = ui.window_to_design(ev.position);
    if (ev.type == T::screen_touch) {
        if (ev.pressed) {
            // Set even while hidden, so a touch brings the controls back. That first touch is not
            // taken, because _shown changes only in _process.
            _pad_in_use = false;
            if (!_shown) return;
            if (_touch_down(ev.index, at)) _handled();
        } else if (_shown) {
            _touch_up(ev.index);
        }
        return;
    }
    auto it = _touches.find(ev.index);
    if (!_shown || it == _touches.end()) return;
    // A button hold ignores drags: a finger that slides off keeps the action pressed until it
    // lifts.
    if (it->second.kind == Hold::STICK) {
        _stick_follow(at);
        _handled();
    } else if (it->second.kind == Hold::CAMERA) {
        _drag += ui.window_to_design(ev.relative);
        _handled();
    }
}
