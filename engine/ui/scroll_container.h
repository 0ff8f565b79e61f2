// A clipped view onto one child taller (or wider) than itself: the wheel and focus moves
// scroll it, and a thin bar shows where the view is.
#pragma once

#include "engine/ui/container.h"

namespace eng {

class ScrollContainer : public Container {
public:
    ScrollContainer() : Container("ScrollContainer") { clip_contents = true; }
    const char* get_class() const override { return "ScrollContainer"; }

    bool horizontal_enabled = false;
    bool vertical_enabled = true;
    // Keeps the focused control in view.
    bool follow_focus = true;
    float scroll_step = 80.0f;  // per wheel notch

    void set_v_scroll(float v);
    float get_v_scroll() const { return _scroll.y; }
    void set_h_scroll(float v);
    float get_h_scroll() const { return _scroll.x; }
    // The content size beyond which it scrolls.
    Vec2 get_content_size() const { return _content; }
    // Scrolls as little as needed to show the control (a descendant).
    void ensure_control_visible(Control* c);

    Vec2 get_minimum_size() const override;
    void _sort_children() override;
    void _gui_input(const InputEvent& ev) override;
    void _draw() override;
    void _on_focus_descendant(Control* c) override {
        if (follow_focus) ensure_control_visible(c);
    }
    const std::vector<std::string>& theme_types() const override {
        static const std::vector<std::string> types{"ScrollContainer"};
        return types;
    }

    Vec2 _scroll{0.0f};
    Vec2 _content{0.0f};

private:
    void clamp_scroll();
};

}  // namespace eng
