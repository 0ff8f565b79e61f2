// Grid layout.
#include "engine/ui/grid_container.h"

#include <cmath>

namespace eng {

// Children are dealt out row by row into tracks whose sizes come from one measuring pass, shared
// by the minimum size and the sorting. The minimum size adds up the tracks and the gaps between
// them. Sorting takes the gaps off the container's size first, lets expanding tracks share what is
// left, then walks the cells in the same row-by-row order to place each child.
void GridContainer::measure(std::vector<float>& col_w, std::vector<float>& row_h, std::vector<bool>& col_x,
                            std::vector<bool>& row_x) const {
    auto kids = layout_children();
    int cols = std::max(1, columns);
    // Rounds up so a partly filled last row counts: 7 children in 3 columns give (7 + 2) / 3 = 3
    // rows.
    int rows = (int(kids.size()) + cols - 1) / cols;
    // With fewer children than columns, only the occupied columns exist, so the absent ones add
    // neither width nor gaps.
    col_w.assign(size_t(std::min<int>(cols, int(kids.size()))), 0.0f);
    row_h.assign(size_t(rows), 0.0f);
    col_x.assign(col_w.size(), false);
    row_x.assign(row_h.size(), false);
    for (size_t i = 0; i < kids.size(); ++i) {
        size_t c = i % size_t(cols), r = i / size_t(cols);
        Vec2 m = kids[i]->get_combined_minimum_size();
        col_w[c] = std::max(col_w[c], m.x);
        row_h[r] = std::max(row_h[r], m.y);
        if (kids[i]->size_flags_horizontal & SIZE_EXPAND) col_x[c] = true;
        if (kids[i]->size_flags_vertical & SIZE_EXPAND) row_x[r] = true;
    }
}

Vec2 GridContainer::get_minimum_size() const {
    std::vector<float> cw, rh;
    std::vector<bool> cx, rx;
    measure(cw, rh, cx, rx);
    float hs = float(get_theme_constant("h_separation")), vs = float(get_theme_constant("v_separation"));
    Vec2 m(0.0f);
    for (float w : cw) m.x += w;
    for (float h : rh) m.y += h;
    if (cw.size() > 1) m.x += hs * float(cw.size() - 1);
    if (rh.size() > 1) m.y += vs * float(rh.size() - 1);
    return m;
}

namespace {
// Shares the room left over by fixed tracks among expanding ones, each keeping its minimum.
void share(std::vector<float>& size, std::vector<bool> expand, float total) {
    float fixed = 0.0f;
    int n = 0;
    for (size_t i = 0; i < size.size(); ++i) {
        if (expand[i]) ++n;
        else fixed += size[i];
    }
    float avail = total - fixed;
    // An expanding track whose minimum exceeds the equal share is taken out at its own size, and
    // the share is worked out again for the rest. With 300 for minimums 50, 200 and 20, the share
    // is 100, so 200 drops out; the other two then get 50 each. Each retry lowers n, so the loop
    // ends.
    while (n > 0) {
        float each = std::floor(avail / float(n));
        bool refit = true;
        for (size_t i = 0; i < size.size(); ++i)
            if (expand[i] && size[i] > each) {
                expand[i] = false;
                avail -= size[i];
                --n;
                refit = false;
                break;
            }
        if (refit) {
            for (size_t i = 0; i < size.size(); ++i)
                if (expand[i]) size[i] = each;
            break;
        }
    }
}
}  // namespace

void GridContainer::_sort_children() {
    auto kids = layout_children();
    // Without children there are no tracks, and the unsigned size() - 1 below would wrap to a huge
    // gap count.
    if (kids.empty()) return;
    std::vector<float> cw, rh;
    std::vector<bool> cx, rx;
    measure(cw, rh, cx, rx);
    float hs = float(get_theme_constant("h_separation")), vs = float(get_theme_constant("v_separation"));
    share(cw, cx, _size.x - hs * float(cw.size() - 1));
    share(rh, rx, _size.y - vs * float(rh.size() - 1));
    int cols = std::max(1, columns);
    float y = 0.0f;
    for (size_t r = 0; r < rh.size(); ++r) {
        float x = 0.0f;
        for (size_t c = 0; c < cw.size(); ++c) {
            size_t i = r * size_t(cols) + c;
            // The last row may be short, so its missing cells end the row early.
            if (i >= kids.size()) break;
            fit_child_in_rect(kids[i], {x, y, cw[c], rh[r]});
            x += cw[c] + hs;
        }
        y += rh[r] + vs;
    }
}

}  // namespace eng
