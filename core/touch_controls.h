// The on-screen controls of touch screens: a floating stick on the left, round buttons on the
// right, a drag area that turns the camera, and in menus OK, BACK and four arrows. Touches
// become Player 1's input actions through the input system's synthesised events, so every
// reader of actions sees them as it sees keys and pads. Made by the settings service; lives
// for the whole run, also while the game is paused.
#pragma once

#include "core/ui_style.h"
#include "engine/scene/math.h"
#include "engine/ui/canvas_layer.h"

#include <map>
#include <set>
#include <string>
#include <vector>

namespace eng {
class Control;
class Input;
struct InputEvent;
}  // namespace eng

class TouchControls : public eng::CanvasLayer {
public:
    static constexpr int LAYER = 40;
    // Layout unit: this fraction of the screen height.
    static constexpr float UNITS = 1080.0f;
    // A touch this much beyond a button's radius still takes it.
    static constexpr float HIT_SLACK = 1.15f;
    static constexpr float STICK_REACH = 120.0f;
    static constexpr float KNOB_RADIUS = 56.0f;
    static constexpr float STICK_BASE = 250.0f;  // from the left and from the bottom
    // Left of this share of the width is the stick's half (below the top band); the rest drags.
    static constexpr float STICK_SIDE = 0.42f;
    static constexpr float TOP_BAND = 0.22f;
    // A camera drag this fast (units per second) is full deflection.
    static constexpr float DRAG_FULL = 900.0f;
    static constexpr float HOLD_MIN = 0.02f;

    static constexpr eng::Color GOLD = ui_rgb(0xffcf3a);
    static constexpr eng::Color INK = ui_rgb(0x16121e);

    // Where a button's centre is measured from.
    enum class Corner { BOTTOM_RIGHT, TOP_RIGHT, STICK_BASE };
    struct Button {
        const char* action;
        const char* label;
        float dx, dy;  // from the corner: to the left (or right of the stick base) and up
        float radius;
        Corner from = Corner::BOTTOM_RIGHT;
    };
    // In the order a touch tries them.
    static const std::vector<Button> PLAY_BUTTONS;
    static const std::vector<Button> MENU_BUTTONS;
    // The actions the stick and the camera drag set by strength.
    static const std::vector<std::string> ANALOG_ACTIONS;

    explicit TouchControls(bool forced = false);
    ~TouchControls() override;
    const char* get_class() const override { return "TouchControls"; }

    // Shown whatever the option and the controller say (the touch test).
    bool forced = false;
    bool _shown = false;
    bool _play_mode = false;
    bool _pad_in_use = false;
    bool active() const { return _shown; }

    // What one touch holds.
    struct Hold {
        enum Kind { BUTTON, STICK, CAMERA } kind = BUTTON;
        std::string action;
    };
    std::map<int, Hold> _touches;
    bool _stick_on = false;
    eng::Vec2 _stick_origin{0.0f};
    eng::Vec2 _stick_vec{0.0f};  // length at most 1; y down
    eng::Vec2 _drag{0.0f};       // design pixels since the last frame
    std::map<std::string, int> _down;
    std::set<std::string> _analog_held;

    // The input fed and read; the game's one input when null (tests give their own).
    eng::Input* _source = nullptr;

    // --- geometry, in design pixels of the visible screen
    eng::Vec2 screen_size() const;
    float unit() const { return screen_size().y / UNITS; }
    eng::Vec2 centre_of(const Button& b) const;
    const std::vector<Button>& layout() const { return _play_mode ? PLAY_BUTTONS : MENU_BUTTONS; }
    eng::Vec2 stick_rest() const;

    // --- what the frame and the events do
    bool _wanted() const;
    bool _in_play() const;
    void _release_all();
    void _press(const std::string& action);
    void _release(const std::string& action);
    // Presses the positive action with v, the negative one with -v; let go at 0.02 or less.
    void _drive(const std::string& negative, const std::string& positive, float v);
    void _drive_one(const std::string& action, float v);
    // True when the touch was taken.
    bool _touch_down(int index, eng::Vec2 at);
    void _touch_up(int index);
    void _stick_follow(eng::Vec2 at);
    void _redraw();

    void _ready() override;
    void _process(double dt) override;
    void _input(const eng::InputEvent& ev) override;

    eng::Control* _pad = nullptr;  // draws the buttons and the stick

private:
    eng::Input& _in() const;
    void _handled();
};
