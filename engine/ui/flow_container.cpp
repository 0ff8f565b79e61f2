// Wrapping flow layout.
#include "engine/ui/flow_container.h"

#include <cmath>

namespace eng {

// Children are packed greedily into rows, and the minimum height and the final placement both use
// the same row breaking, so they agree at equal widths. Sorting breaks the rows again at the
// actual width, aligns each one, and gives each child its minimum width and the row's height.
std::vector<FlowContainer::Row> FlowContainer::rows_for(float width) const {
    float hs = float(get_theme_constant("h_separation"));
    std::vector<Row> rows;
    for (Control* c : layout_children()) {
        Vec2 m = c->get_combined_minimum_size();
        // A row takes its first child even when that child is wider than the limit. With width
        // 100, gap 8 and children 40, 50 and 30, the second brings the row to 98, while the third
        // would make 136 and opens a new row.
        if (rows.empty() || (!rows.back().items.empty() && rows.back().width + hs + m.x > width)) rows.emplace_back();
        Row& r = rows.back();
        r.width += (r.items.empty() ? 0.0f : hs) + m.x;
        r.height = std::max(r.height, m.y);
        r.items.push_back(c);
    }
    return rows;
}

Vec2 FlowContainer::get_minimum_size() const {
    float vs = float(get_theme_constant("v_separation"));
    Vec2 m(0.0f);
    for (Control* c : layout_children()) m.x = std::max(m.x, c->get_combined_minimum_size().x);
    // At least the widest child's width is used, so a container not yet sized doesn't report one
    // row per child just because its width is zero.
    auto rows = rows_for(std::max(_size.x, m.x));
    for (size_t i = 0; i < rows.size(); ++i) m.y += rows[i].height + (i > 0 ? vs : 0.0f);
    return m;
}

void FlowContainer::_sort_children() {
    float hs = float(get_theme_constant("h_separation")), vs = float(get_theme_constant("v_separation"));
    float y = 0.0f;
    for (const Row& r : rows_for(_size.x)) {
        float x = 0.0f;
        if (alignment == ALIGNMENT_CENTER) x = std::floor((_size.x - r.width) * 0.5f);
        else if (alignment == ALIGNMENT_END) x = _size.x - r.width;
        for (Control* c : r.items) {
            Vec2 m = c->get_combined_minimum_size();
            fit_child_in_rect(c, {x, y, m.x, r.height});
            x += m.x + hs;
        }
        y += r.height + vs;
    }
}

}  // namespace eng
