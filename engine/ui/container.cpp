// Containers: the shared child fitting and the sort-then-recurse layout step.
#include "engine/ui/container.h"

#include <cmath>

namespace eng {

// Gives child controls their rectangles from cells and size flags. _layout_children runs the
// subclass's _sort_children and the signal first and recurses after, because children lay out
// their own children in the size they have just been given.
void Container::fit_child_in_rect(Control* c, const Rect2& cell) {
    Vec2 m = c->get_combined_minimum_size();
    Rect2 r = cell;
    if (!(c->size_flags_horizontal & SIZE_FILL)) {
        r.size.x = m.x;
        // In a cell 100 wide, a child with minimum 30 moves by 70 for the end and 35 for the
        // centre. SIZE_SHRINK_BEGIN is 0, so it matches neither test and the child stays at the
        // cell's start.
        if (c->size_flags_horizontal & SIZE_SHRINK_END) r.position.x += cell.size.x - m.x;
        else if (c->size_flags_horizontal & SIZE_SHRINK_CENTER) r.position.x += std::floor((cell.size.x - m.x) * 0.5f);
    }
    if (!(c->size_flags_vertical & SIZE_FILL)) {
        r.size.y = m.y;
        if (c->size_flags_vertical & SIZE_SHRINK_END) r.position.y += cell.size.y - m.y;
        else if (c->size_flags_vertical & SIZE_SHRINK_CENTER) r.position.y += std::floor((cell.size.y - m.y) * 0.5f);
    }
    r.size = glm::max(r.size, Vec2(0.0f));
    c->_set_layout_rect(r);
}

std::vector<Control*> Container::layout_children() const {
    std::vector<Control*> out;
    for (Node* n : get_children())
        if (auto c = as_control(n); c && c->is_visible()) out.push_back(c);
    return out;
}

void Container::_layout_children() {
    _sort_children();
    sort_children.emit();
    for (Node* n : get_children())
        if (auto c = as_control(n)) c->_layout_children();
}

}  // namespace eng
