// Shows what a sub-view draws (its target texture) over the rect. With stretch the sub-view
// should follow this control's size: view_size() gives the pixels it covers on screen, and
// view_size_changed fires when that changes, for the owner of the sub-view to resize it.
#pragma once

#include "engine/ui/container.h"

namespace eng {

class SubViewportContainer : public Container {
public:
    SubViewportContainer() : Container("SubViewportContainer") { mouse_filter = MOUSE_FILTER_STOP; }
    const char* get_class() const override { return "SubViewportContainer"; }

    Ref<Texture2D> texture;
    bool stretch = true;
    // Divides the view's resolution (2 renders at half size).
    int stretch_shrink = 1;

    void set_texture(Ref<Texture2D> t) {
        texture = std::move(t);
        queue_redraw();
    }
    // Window pixels the rect covers, divided by stretch_shrink.
    Vec2 view_size() const;

    Signal<Vec2> view_size_changed;

    Vec2 get_minimum_size() const override;
    void _sort_children() override;
    void _draw() override;
    const std::vector<std::string>& theme_types() const override {
        static const std::vector<std::string> types{"SubViewportContainer"};
        return types;
    }

    Vec2 _last_view{0.0f};
};

}  // namespace eng
