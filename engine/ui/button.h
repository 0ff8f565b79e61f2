// Buttons: pressed by a click released over them or by ui_accept while focused, optionally
// toggling; disabled buttons take no focus. Button adds text, an optional icon and the
// per-state style boxes and font colours of the theme.
#pragma once

#include "engine/ui/control.h"

namespace eng {

class BaseButton : public Control {
public:
    enum DrawMode { DRAW_NORMAL, DRAW_PRESSED, DRAW_HOVER, DRAW_DISABLED, DRAW_HOVER_PRESSED };

    BaseButton() : Control("BaseButton") { focus_mode = FOCUS_ALL; }
    explicit BaseButton(std::string name) : Control(std::move(name)) { focus_mode = FOCUS_ALL; }
    const char* get_class() const override { return "BaseButton"; }

    bool disabled = false;
    bool toggle_mode = false;
    bool button_pressed = false;  // the toggle state

    void set_disabled(bool d);
    bool is_disabled() const { return disabled; }
    void set_toggle_mode(bool t) { toggle_mode = t; }
    // Sets the toggle state; emits toggled when it changes.
    void set_pressed(bool p);
    // Sets the toggle state quietly.
    void set_pressed_no_signal(bool p);
    bool is_pressed() const { return button_pressed; }
    DrawMode get_draw_mode() const;

    // What a press does (toggles, then emits pressed); self-tests may call it.
    void press();

    Signal<> pressed;
    Signal<bool> toggled;
    Signal<> button_down;
    Signal<> button_up;

    bool can_take_focus() const override { return !disabled && Control::can_take_focus(); }
    void _gui_input(const InputEvent& ev) override;

    bool _held = false;    // a mouse press began here and is not released
    bool _inside = false;  // the held pointer is over the button
};

class Button : public BaseButton {
public:
    Button() : BaseButton("Button") {}
    explicit Button(const std::string& text_) : Button() { text = text_; }
    const char* get_class() const override { return "Button"; }

    std::string text;
    Ref<Texture2D> icon;
    HAlign alignment = HAlign::CENTER;
    bool flat = false;  // no style box except focus

    void set_text(const std::string& t);
    const std::string& get_text() const { return text; }
    void set_icon(Ref<Texture2D> t) {
        icon = std::move(t);
        update_minimum_size();
        queue_redraw();
    }
    void set_text_alignment(HAlign a) {
        alignment = a;
        queue_redraw();
    }
    void set_flat(bool f) {
        flat = f;
        queue_redraw();
    }

    // The style box and font colour of the current state.
    Ref<StyleBox> current_style() const;
    Color current_font_color() const;

    Vec2 get_minimum_size() const override;
    void _draw() override;
    const std::vector<std::string>& theme_types() const override {
        static const std::vector<std::string> types{"Button"};
        return types;
    }

protected:
    // Room kept at the right for what subclasses draw there (the check switch).
    virtual Vec2 extra_size() const { return {0.0f, 0.0f}; }
    void draw_label(const Rect2& content);
};

}  // namespace eng
