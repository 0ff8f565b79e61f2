// Button states, input and drawing.
#include "engine/ui/button.h"

#include "engine/ui/ui_root.h"

#include <cmath>

namespace eng {

void BaseButton::set_disabled(bool d) {
    if (d == disabled) return;
    disabled = d;
    // Forgets a press in progress, so releasing the mouse after the button is enabled again does
    // not count as a click.
    _held = false;
    if (d) release_focus();
    queue_redraw();
}

void BaseButton::set_pressed(bool p) {
    // Returning on an equal value keeps toggled to real changes and stops a handler that sets the
    // same state from recursing.
    if (p == button_pressed) return;
    button_pressed = p;
    queue_redraw();
    toggled.emit(p);
}

void BaseButton::set_pressed_no_signal(bool p) {
    button_pressed = p;
    queue_redraw();
}

// A held toggle previews the state its release would give: if it is on and held with the pointer
// inside, `on` is false and it draws as DRAW_NORMAL. Hover shows only while no press is held.
BaseButton::DrawMode BaseButton::get_draw_mode() const {
    if (disabled) return DRAW_DISABLED;
    bool down = _held && _inside;
    bool on = toggle_mode ? (button_pressed != down) : down;
    if (!_held && is_hovered()) return toggle_mode && button_pressed ? DRAW_HOVER_PRESSED : DRAW_HOVER;
    return on ? DRAW_PRESSED : DRAW_NORMAL;
}

void BaseButton::press() {
    if (disabled) return;
    // A toggled handler may destroy the button, so pressed is emitted only if it still exists.
    // Handlers of pressed see the new toggle state.
    WeakRef<BaseButton> self(this);
    if (toggle_mode) set_pressed(!button_pressed);
    if (self.get()) pressed.emit();
}

void BaseButton::_gui_input(const InputEvent& ev) {
    if (disabled) {
        // A disabled button still accepts mouse-button events, but does nothing else with them.
        if (ev.type == InputEventType::mouse_button) accept_event();
        return;
    }
    WeakRef<BaseButton> self(this);
    if (ev.type == InputEventType::mouse_button && ev.button == MOUSE_BUTTON_LEFT) {
        accept_event();
        if (ev.pressed) {
            _held = _inside = true;
            queue_redraw();
            button_down.emit();
        } else if (_held) {
            // Worked out before button_up is emitted, as a handler may destroy the button.
            // Releasing outside still emits button_up but does not press.
            bool inside = _has_point(ev.position);
            _held = false;
            queue_redraw();
            button_up.emit();
            if (self.get() && inside) press();
        }
        return;
    }
    if (ev.type == InputEventType::mouse_motion && _held) {
        bool in = _has_point(ev.position);
        // Redraws only when the held pointer crosses the edge, since that is what changes the draw
        // mode.
        if (in != _inside) {
            _inside = in;
            queue_redraw();
        }
        accept_event();
        return;
    }
    UiRoot* ui = get_ui();
    if (ui && has_focus() && ev.type != InputEventType::mouse_motion && ev.type != InputEventType::mouse_button) {
        if (ui->event_is_action_pressed(ev, kUiAccept)) {
            accept_event();
            press();
        }
    }
}

// ---------------------------------------------------------------- Button

void Button::set_text(const std::string& t) {
    if (t == text) return;
    text = t;
    update_minimum_size();
    queue_redraw();
}

// Shares get_draw_mode with current_font_color, so box and text colour follow the same state. A
// hovered toggle that is on looks pressed, with no style of its own.
Ref<StyleBox> Button::current_style() const {
    switch (get_draw_mode()) {
        case DRAW_DISABLED: return get_theme_stylebox("disabled");
        case DRAW_PRESSED:
        case DRAW_HOVER_PRESSED: return get_theme_stylebox("pressed");
        case DRAW_HOVER: return get_theme_stylebox("hover");
        default: return get_theme_stylebox("normal");
    }
}

Color Button::current_font_color() const {
    switch (get_draw_mode()) {
        case DRAW_DISABLED: return get_theme_color("font_disabled_color");
        case DRAW_PRESSED:
        case DRAW_HOVER_PRESSED: return get_theme_color("font_pressed_color");
        case DRAW_HOVER: return get_theme_color("font_hover_color");
        // The focus colour replaces only the normal one; the other states keep theirs even with
        // focus.
        default: return has_focus() ? get_theme_color("font_focus_color") : get_theme_color("font_color");
    }
}

Vec2 Button::get_minimum_size() const {
    // Measured with the "normal" style whatever the current state, so hovering or pressing does
    // not change the minimum size.
    Ref<StyleBox> s = get_theme_stylebox("normal");
    Vec2 m = s ? s->get_minimum_size() : Vec2(0.0f);
    Vec2 content(0.0f);
    if (!text.empty()) {
        Ref<Font> f = get_theme_font();
        int size = get_theme_font_size();
        if (f) content = Vec2(std::ceil(f->measure(text, size).x), f->get_height(size));
    }
    if (icon) {
        // The gap counts only when there is both an icon and text, as in draw_label; the two must
        // agree or the label would not fit its minimum.
        content.x += float(icon->get_width()) + (text.empty() ? 0.0f : float(get_theme_constant("h_separation")));
        content.y = std::max(content.y, float(icon->get_height()));
    }
    Vec2 extra = extra_size();
    content.x += extra.x;
    content.y = std::max(content.y, extra.y);
    return m + content;
}

// Places icon, gap and text as one group. In a content width of 100, an icon of 16, a gap of 4 and
// text of 40 total 60, so centring starts 20 in. A group wider than the rectangle gets a negative
// offset and sticks out on both sides.
void Button::draw_label(const Rect2& cr) {
    Ref<Font> f = get_theme_font();
    int size = get_theme_font_size();
    float text_w = 0.0f;
    TextLine line;
    if (f && !text.empty()) {
        line = f->shape_line(utf8_decode(text), size);
        text_w = line.width;
    }
    float icon_w = icon ? float(icon->get_width()) : 0.0f;
    float sep = icon && !text.empty() ? float(get_theme_constant("h_separation")) : 0.0f;
    float total = icon_w + sep + text_w;
    float x = cr.position.x;
    if (alignment == HAlign::CENTER) x += std::floor((cr.size.x - total) * 0.5f);
    else if (alignment == HAlign::RIGHT) x += cr.size.x - total;
    Color col = current_font_color();
    if (icon) {
        float ih = float(icon->get_height());
        Color im = disabled ? Color(1, 1, 1, 0.5f) : Color(1, 1, 1, 1);
        draw_texture_rect(icon, {{x, cr.position.y + std::floor((cr.size.y - ih) * 0.5f)}, {icon_w, ih}}, false, im);
        x += icon_w + sep;
    }
    if (f && !text.empty()) {
        float lh = f->get_height(size);
        // Text is placed by its baseline, so the line height is centred first and the ascent added
        // after.
        float baseline = cr.position.y + std::floor((cr.size.y - lh) * 0.5f) + f->get_ascent(size);
        _canvas.add_text_line(*f, line, {x, baseline}, size, col, get_theme_constant("outline_size"),
                              get_theme_color("font_outline_color"));
    }
}

void Button::_draw() {
    Rect2 r({0, 0}, _size);
    Ref<StyleBox> s = current_style();
    if (!flat && s) s->draw(_canvas, r);
    // The style's margins apply even when flat skips drawing the box, so set_flat does not move
    // the label.
    Ref<StyleBox> layout = s ? s : get_theme_stylebox("normal");
    Rect2 cr = layout ? layout->content_rect(r) : r;
    // Takes off the same width that get_minimum_size added, so the label stays clear of what a
    // subclass draws at the right.
    cr.size.x -= extra_size().x;
    // The focus box goes under the text, so a filled focus style keeps it readable.
    if (has_focus())
        if (Ref<StyleBox> fs = get_theme_stylebox("focus")) fs->draw(_canvas, r);
    draw_label(cr);
}

}  // namespace eng
