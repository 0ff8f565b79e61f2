// Margin, centre and panel containers, and the plain panel.
#include "engine/ui/margin_container.h"

#include <cmath>

namespace eng {

namespace {
// These containers give their children one shared area, so several children overlap instead of
// following one another. The minimum size is therefore the largest child's on each axis, plus
// whatever margin or style box surrounds it. Sorting takes the same border off the current size
// and fits the children into the rest, except when centring, which keeps them at their minimum
// size.
Vec2 max_child_min(const Container& c) {
    Vec2 m(0.0f);
    // The axes are independent: children of 50 by 10 and 20 by 40 give 50 by 40.
    for (Control* k : c.layout_children()) m = glm::max(m, k->get_combined_minimum_size());
    return m;
}
}  // namespace

void MarginContainer::set_margins(int l, int t, int r, int b) {
    add_theme_constant_override("margin_left", l);
    add_theme_constant_override("margin_top", t);
    add_theme_constant_override("margin_right", r);
    add_theme_constant_override("margin_bottom", b);
}

Rect2 MarginContainer::inner() const {
    float l = float(get_theme_constant("margin_left")), t = float(get_theme_constant("margin_top"));
    float r = float(get_theme_constant("margin_right")), b = float(get_theme_constant("margin_bottom"));
    // Margins larger than the container leave an empty rect instead of a negative size.
    return {{l, t}, glm::max(_size - Vec2(l + r, t + b), Vec2(0.0f))};
}

Vec2 MarginContainer::get_minimum_size() const {
    return max_child_min(*this) + Vec2(float(get_theme_constant("margin_left") + get_theme_constant("margin_right")),
                                       float(get_theme_constant("margin_top") + get_theme_constant("margin_bottom")));
}

void MarginContainer::_sort_children() {
    Rect2 r = inner();
    for (Control* c : layout_children()) fit_child_in_rect(c, r);
}

// Around the top-left corner the children hang outside the container anyway, so they claim no
// room.
Vec2 CenterContainer::get_minimum_size() const { return use_top_left ? Vec2(0.0f) : max_child_min(*this); }

void CenterContainer::_sort_children() {
    for (Control* c : layout_children()) {
        Vec2 m = c->get_combined_minimum_size();
        // Flooring keeps the offset from the container's corner in whole pixels: a child 31 wide
        // in 100 starts at 34, or at -15 when centred on the corner.
        Vec2 p = use_top_left ? -glm::floor(m * 0.5f) : glm::floor((_size - m) * 0.5f);
        c->_set_layout_rect({p, m});
    }
}

Vec2 PanelContainer::get_minimum_size() const {
    Ref<StyleBox> s = get_theme_stylebox("panel");
    return max_child_min(*this) + (s ? s->get_minimum_size() : Vec2(0.0f));
}

void PanelContainer::_sort_children() {
    Ref<StyleBox> s = get_theme_stylebox("panel");
    // Without a style box there is no border to take off, matching the zero added to the minimum
    // size.
    Rect2 r = s ? s->content_rect({{0, 0}, _size}) : Rect2({0, 0}, _size);
    for (Control* c : layout_children()) fit_child_in_rect(c, r);
}

void PanelContainer::_draw() { draw_style_box(get_theme_stylebox("panel"), {{0, 0}, _size}); }

void Panel::_draw() { draw_style_box(get_theme_stylebox("panel"), {{0, 0}, _size}); }

}  // namespace eng
