// Range snapping and the horizontal slider.
#include "engine/ui/h_slider.h"

#include "engine/ui/ui_root.h"

#include <cmath>

namespace eng {

// Every value stored through the setters passes through the snapping here, and the signalling
// setter emits only if the result differs. The slider works in ratios: a pointer position becomes
// a ratio, then a snapped value, and drawing turns that value back into a grabber position. Arrow
// actions skip the ratio and step the value directly. Hover, focus and dragging all select the
// highlighted look.
double Range::snapped(double v) const {
    // Steps count from min_value, not from zero. Clamping comes last, so the maximum stays
    // reachable off the step grid: with range 0 to 10 and step 4, 10 rounds to 12 and is clamped
    // to 10.
    if (step > 0.0) v = min_value + std::round((v - min_value) / step) * step;
    return std::clamp(v, std::min(min_value, max_value), std::max(min_value, max_value));
}

void Range::set_value(double v) {
    v = snapped(v);
    // Compared after snapping, so a drag that stays within one step emits nothing.
    if (v == value) return;
    value = v;
    queue_redraw();
    value_changed.emit(v);
}

void Range::set_value_no_signal(double v) {
    value = snapped(v);
    queue_redraw();
}

double Range::get_as_ratio() const {
    // An empty range would otherwise divide by zero.
    if (max_value == min_value) return 0.0;
    return std::clamp((value - min_value) / (max_value - min_value), 0.0, 1.0);
}

Vec2 HSlider::grabber_size() const {
    bool hl = is_hovered() || has_focus() || _dragging;
    Ref<Texture2D> g = get_theme_icon(hl ? "grabber_highlight" : "grabber");
    if (!g) g = get_theme_icon("grabber");
    if (g) return {float(g->get_width()), float(g->get_height())};
    return {18.0f, 18.0f};
}

Vec2 HSlider::get_minimum_size() const {
    Ref<StyleBox> s = get_theme_stylebox("slider");
    float track = s ? std::max(4.0f, s->get_minimum_size().y) : 4.0f;
    Vec2 g = grabber_size();
    return {g.x, std::max(g.y, track)};
}

void HSlider::set_from_x(float x) {
    float gw = grabber_size().x;
    // The grabber's centre travels the width less one grabber, so half a grabber is taken off x.
    // At width 218 with an 18 px grabber, x = 109 gives (109 - 9) / 200 = 0.5. The floor of 1
    // avoids dividing by zero in a narrow slider.
    float usable = std::max(1.0f, _size.x - gw);
    set_as_ratio(std::clamp(double((x - gw * 0.5f) / usable), 0.0, 1.0));
}

void HSlider::_gui_input(const InputEvent& ev) {
    if (!editable) return;
    if (ev.type == InputEventType::mouse_button && ev.button == MOUSE_BUTTON_LEFT) {
        accept_event();
        // A press starts the drag and also jumps to the pointer; the release only ends it, leaving
        // the value from the last motion.
        _dragging = ev.pressed;
        if (ev.pressed) set_from_x(ev.position.x);
        queue_redraw();
        return;
    }
    if (ev.type == InputEventType::mouse_motion && _dragging) {
        accept_event();
        set_from_x(ev.position.x);
        return;
    }
    UiRoot* ui = get_ui();
    if (!ui || !has_focus()) return;
    // A continuous range has no step to move by, so a key press moves a twentieth of it: 5 for 0
    // to 100.
    double s = step > 0.0 ? step : (max_value - min_value) / 20.0;
    if (ui->event_is_action_pressed(ev, kUiLeft, true)) {
        set_value(value - s);
        accept_event();
    } else if (ui->event_is_action_pressed(ev, kUiRight, true)) {
        set_value(value + s);
        accept_event();
    }
}

void HSlider::_draw() {
    bool hl = is_hovered() || has_focus() || _dragging;
    Ref<StyleBox> track = get_theme_stylebox("slider");
    Ref<StyleBox> area = get_theme_stylebox(hl ? "grabber_area_highlight" : "grabber_area");
    if (!area) area = get_theme_stylebox("grabber_area");
    float th = track ? std::max(4.0f, track->get_minimum_size().y) : 4.0f;
    float y = std::floor((_size.y - th) * 0.5f);
    if (track) track->draw(_canvas, {0, y, _size.x, th});
    Vec2 gs = grabber_size();
    float gx = float(get_as_ratio()) * (_size.x - gs.x);
    // The filled part ends under the grabber's centre, so the grabber covers its edge.
    if (area) area->draw(_canvas, {0, y, gx + gs.x * 0.5f, th});
    Ref<Texture2D> g = get_theme_icon(hl ? "grabber_highlight" : "grabber");
    if (!g) g = get_theme_icon("grabber");
    Vec2 gp(gx, std::floor((_size.y - gs.y) * 0.5f));
    if (g) draw_texture_rect(g, {gp, gs});
    else draw_circle(gp + gs * 0.5f, gs.x * 0.5f, hl ? Color(1, 1, 1, 1) : Color(0.85f, 0.85f, 0.85f, 1));
}

}  // namespace eng
