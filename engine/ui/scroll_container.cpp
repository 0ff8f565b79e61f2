// Scrolling: the child is laid out at least as large as the view and moved by the scroll.
#include "engine/ui/scroll_container.h"

#include <cmath>

namespace eng {

// On an axis that scrolls, the content's minimum is dropped, so the container may be smaller than
// what it holds. With the defaults, a child of minimum 200 by 900 gives 200 by 0, plus the panel's
// margins.
Vec2 ScrollContainer::get_minimum_size() const {
    Vec2 m(0.0f);
    for (Control* c : layout_children()) m = glm::max(m, c->get_combined_minimum_size());
    if (horizontal_enabled) m.x = 0.0f;
    if (vertical_enabled) m.y = 0.0f;
    if (Ref<StyleBox> s = get_theme_stylebox("panel")) m += s->get_minimum_size();
    return m;
}

// Each axis is held between 0 and content minus view: content 900 in a view of 300 allows 0 to
// 600. The inner max keeps the upper bound from dropping below 0 when the content is smaller than
// the view.
void ScrollContainer::clamp_scroll() {
    Vec2 max_scroll = glm::max(_content - _size, Vec2(0.0f));
    _scroll = glm::clamp(_scroll, Vec2(0.0f), max_scroll);
    if (!horizontal_enabled) _scroll.x = 0.0f;
    if (!vertical_enabled) _scroll.y = 0.0f;
}

// Works in two passes, because clamp_scroll() needs the finished _content before a child can be
// placed. Both passes must compute the same child size.
void ScrollContainer::_sort_children() {
    _content = Vec2(0.0f);
    for (Control* c : layout_children()) {
        Vec2 m = c->get_combined_minimum_size();
        Vec2 s(horizontal_enabled ? std::max(m.x, _size.x) : _size.x, vertical_enabled ? std::max(m.y, _size.y) : _size.y);
        _content = glm::max(_content, s);
    }
    Vec2 old = _scroll;
    clamp_scroll();
    for (Control* c : layout_children()) {
        Vec2 m = c->get_combined_minimum_size();
        Vec2 s(horizontal_enabled ? std::max(m.x, _size.x) : _size.x, vertical_enabled ? std::max(m.y, _size.y) : _size.y);
        // The children all share the origin -_scroll, so they overlap instead of stacking.
        c->_set_layout_rect({-_scroll, s});
    }
    if (old != _scroll) queue_redraw();
}

void ScrollContainer::set_v_scroll(float v) {
    _scroll.y = v;
    clamp_scroll();
    _sort_children();
    queue_redraw();
}

void ScrollContainer::set_h_scroll(float v) {
    _scroll.x = v;
    clamp_scroll();
    _sort_children();
    queue_redraw();
}

void ScrollContainer::ensure_control_visible(Control* c) {
    if (!c || !is_ancestor_of(c)) return;
    // The control's rect in this container's own space.
    Rect2 r = (get_global_transform().affine_inverse() * c->get_global_transform()).xform_rect({{0, 0}, c->get_size()});
    Vec2 s = _scroll;
    const float margin = 8.0f;
    if (vertical_enabled) {
        // Here r is relative to the view's top: a control at -20 scrolls by -28, and one ending at
        // 350 in a view of 300 scrolls by 58.
        if (r.position.y < 0) s.y += r.position.y - margin;
        else if (r.end().y > _size.y) s.y += r.end().y - _size.y + margin;
    }
    if (horizontal_enabled) {
        if (r.position.x < 0) s.x += r.position.x - margin;
        else if (r.end().x > _size.x) s.x += r.end().x - _size.x + margin;
    }
    if (s != _scroll) {
        _scroll = s;
        clamp_scroll();
        _sort_children();
        for (Control* k : layout_children()) k->_layout_children();
        queue_redraw();
    }
}

void ScrollContainer::_gui_input(const InputEvent& ev) {
    if (ev.type != InputEventType::mouse_button || !ev.pressed) return;
    float d = 0.0f;
    if (ev.button == MOUSE_BUTTON_WHEEL_UP) d = -scroll_step;
    else if (ev.button == MOUSE_BUTTON_WHEEL_DOWN) d = scroll_step;
    else return;
    Vec2 old = _scroll;
    if (vertical_enabled) set_v_scroll(_scroll.y + d);
    else if (horizontal_enabled) set_h_scroll(_scroll.x + d);
    // At the end of the range the scroll doesn't change and the event stays unaccepted, so
    // UiRoot::deliver_mouse can offer the wheel to an outer container.
    if (_scroll != old) accept_event();
}

void ScrollContainer::_draw() {
    if (Ref<StyleBox> s = get_theme_stylebox("panel")) draw_style_box(s, {{0, 0}, _size});
    if (vertical_enabled && _content.y > _size.y + 0.5f && _size.y > 0) {
        float track_h = _size.y - 4.0f;
        // The grabber takes the visible share of the track: view 200 and content 800 give 196 *
        // 200 / 800 = 49, never under 24.
        float grab_h = std::max(24.0f, track_h * _size.y / _content.y);
        float t = _scroll.y / (_content.y - _size.y);
        Rect2 track(_size.x - 8.0f, 2.0f, 6.0f, track_h);
        draw_rect(track, {1, 1, 1, 0.08f});
        draw_rect({{track.position.x, 2.0f + (track_h - grab_h) * t}, {6.0f, grab_h}}, {1, 1, 1, 0.35f});
    }
}

}  // namespace eng
