// The check button's switch.
#include "engine/ui/check_button.h"

#include <cmath>

namespace eng {

// Sizes and draws an on/off switch at the right end of the button's content rect. switch_size
// gives one size both to extra_size, which adds the separation and 4 pixels to it, and to _draw,
// which records the switch after Button::_draw so that it lies on top. A theme icon for the
// current state replaces the drawn shape.
Vec2 CheckButton::switch_size() const {
    Ref<Texture2D> ic = get_theme_icon(button_pressed ? "checked" : "unchecked");
    if (ic) return {float(ic->get_width()), float(ic->get_height())};
    float fs = float(get_theme_font_size());
    return {std::round(fs * 1.8f), std::round(fs * 1.0f)};
}

Vec2 CheckButton::extra_size() const {
    Vec2 s = switch_size();
    return {s.x + float(get_theme_constant("h_separation")) + 4.0f, s.y};
}

void CheckButton::_draw() {
    Button::_draw();
    Ref<StyleBox> st = get_theme_stylebox("normal");
    Rect2 cr = st ? st->content_rect({{0, 0}, _size}) : Rect2({0, 0}, _size);
    Vec2 sw = switch_size();
    Vec2 p(cr.end().x - sw.x, cr.position.y + std::floor((cr.size.y - sw.y) * 0.5f));
    if (Ref<Texture2D> ic = get_theme_icon(button_pressed ? "checked" : "unchecked")) {
        draw_texture_rect(ic, {p, sw});
        return;
    }
    // The switch keeps the plain text colour in every state, so it reads on a pressed box too.
    Color fc = disabled ? get_theme_color("font_disabled_color") : get_theme_color("font_color");
    float r = sw.y * 0.5f;
    Rect2 track(p, sw);
    // Centres of the two round ends. With font size 20 and no icon the switch is 36 by 20, so r is
    // 10 and the centres lie 10 and 26 pixels from its left edge.
    Vec2 c0 = p + Vec2(r, r), c1 = p + Vec2(sw.x - r, r);
    auto pill = [&](Color col, float inset) {
        draw_circle(c0, r - inset, col);
        draw_circle(c1, r - inset, col);
        draw_rect({{c0.x, p.y + inset}, {c1.x - c0.x, sw.y - 2 * inset}}, col);
    };
    if (button_pressed) {
        pill(fc, 0.0f);
        draw_circle(c1, r - 3.0f, Color(0.08f, 0.07f, 0.11f, 1.0f));
    } else {
        pill(fc.with_alpha(fc.a * 0.55f), 0.0f);
        pill(Color(0.08f, 0.07f, 0.11f, 1.0f), 2.0f);
        draw_circle(c0, r - 4.0f, fc.with_alpha(fc.a * 0.8f));
    }
    (void)track;
}

}  // namespace eng
