// The sub-view container: draws the view's picture and reports size changes.
#include "engine/ui/sub_viewport_container.h"

#include "engine/ui/ui_root.h"

#include <cmath>

namespace eng {

Vec2 SubViewportContainer::view_size() const {
    UiRoot* ui = get_ui();
    float s = ui ? ui->get_scale() : 1.0f;
    Vec2 px = glm::round(_size * s / float(std::max(1, stretch_shrink)));
    return glm::max(px, Vec2(1.0f));
}

Vec2 SubViewportContainer::get_minimum_size() const {
    if (stretch || !texture) return {0.0f, 0.0f};
    return {float(texture->get_width()), float(texture->get_height())};
}

void SubViewportContainer::_sort_children() {
    // Children of a sub-view are drawn by it; only the size hand-over happens here.
    if (!stretch) return;
    Vec2 v = view_size();
    if (v != _last_view) {
        _last_view = v;
        view_size_changed.emit(v);
    }
}

void SubViewportContainer::_draw() {
    if (!texture) return;
    Rect2 r = stretch ? Rect2({0, 0}, _size)
                      : Rect2({0, 0}, {float(texture->get_width()), float(texture->get_height())});
    _canvas.add_texture_rect(texture, r);
}

}  // namespace eng
