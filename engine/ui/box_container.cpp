// Box layout: minimum sizes first, then the stretch share, refitting children whose minimum
// is larger than their share.
#include "engine/ui/box_container.h"

#include <cmath>

namespace eng {

// Minimums add up along the main axis, and the largest one counts across it. Separation lies only
// between children: three children 20 wide with a separation of 4 need 68.
Vec2 BoxContainer::get_minimum_size() const {
    auto kids = layout_children();
    float main = 0.0f, cross = 0.0f;
    for (Control* c : kids) {
        Vec2 m = c->get_combined_minimum_size();
        main += vertical ? m.y : m.x;
        cross = std::max(cross, vertical ? m.x : m.y);
    }
    if (kids.size() > 1) main += float(get_separation()) * float(kids.size() - 1);
    return vertical ? Vec2(cross, main) : Vec2(main, cross);
}

void BoxContainer::_sort_children() {
    auto kids = layout_children();
    if (kids.empty()) return;
    float sep = float(get_separation());
    struct Slot {
        float min, final;
        bool stretch;
    };
    std::vector<Slot> slots;
    // Despite its name, stretch_min sums the minimums of all children; stretch_avail and
    // ratio_total cover only those that expand.
    float stretch_min = 0.0f, stretch_avail = 0.0f, ratio_total = 0.0f;
    for (Control* c : kids) {
        Vec2 m = c->get_combined_minimum_size();
        float ms = vertical ? m.y : m.x;
        bool st = ((vertical ? c->size_flags_vertical : c->size_flags_horizontal) & SIZE_EXPAND) != 0;
        slots.push_back({ms, ms, st});
        stretch_min += ms;
        if (st) {
            stretch_avail += ms;
            ratio_total += c->size_flags_stretch_ratio;
        }
    }
    float total = vertical ? _size.y : _size.x;
    // Clamped at zero, so a box smaller than its minimum has no negative room to share or align
    // by.
    float diff = std::max(0.0f, total - sep * float(kids.size() - 1) - stretch_min);
    stretch_avail += diff;
    bool stretched = false;
    // Example: a width of 100, no separation, two children of ratio 1 with minimums 70 and 10. The
    // first share is 50, below 70, so that child is fixed at 70 and the next pass gives the other
    // 30. Each failed pass takes one child out of the sharing, which ends the loop.
    while (ratio_total > 0.0f) {
        stretched = true;
        bool refit = true;
        for (size_t i = 0; i < kids.size(); ++i) {
            Slot& s = slots[i];
            if (!s.stretch) continue;
            float px = std::floor(stretch_avail * kids[i]->size_flags_stretch_ratio / ratio_total);
            if (px < s.min) {
                // Its minimum wins; share the rest among the others.
                s.stretch = false;
                ratio_total -= kids[i]->size_flags_stretch_ratio;
                stretch_avail -= s.min;
                s.final = s.min;
                refit = false;
                // Shares already set in this pass used the old totals, so the pass starts over.
                break;
            }
            s.final = px;
        }
        if (refit) break;
    }
    float ofs = 0.0f;
    if (!stretched) {
        if (alignment == ALIGNMENT_CENTER) ofs = std::floor(diff * 0.5f);
        else if (alignment == ALIGNMENT_END) ofs = diff;
    }
    for (size_t i = 0; i < kids.size(); ++i) {
        if (i > 0) ofs += sep;
        float from = ofs, to = ofs + slots[i].final;
        // Shares are rounded down, so pixels can be left over: 100 split three ways gives 33, 33
        // and 34.
        if (slots[i].stretch && i + 1 == kids.size()) to = total;  // the last one fits exactly
        Rect2 r = vertical ? Rect2(0, from, _size.x, to - from) : Rect2(from, 0, to - from, _size.y);
        fit_child_in_rect(kids[i], r);
        ofs = to;
    }
}

}  // namespace eng
