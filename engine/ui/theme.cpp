// The default theme every control falls back to.
#include "engine/ui/theme.h"

namespace eng {

namespace {
// The margins are always written, so a 0 passed here means no margin at all; only a negative value
// would fall back to the border widths. mx serves left and right, my top and bottom.
Ref<StyleBoxFlat> flat(Color bg, Color border, int bw, int radius, float mx, float my) {
    auto s = std::make_shared<StyleBoxFlat>();
    s->bg_color = bg;
    s->border_color = border;
    s->set_border_width_all(bw);
    s->set_corner_radius_all(radius);
    s->content_margin[SIDE_LEFT] = s->content_margin[SIDE_RIGHT] = mx;
    s->content_margin[SIDE_TOP] = s->content_margin[SIDE_BOTTOM] = my;
    return s;
}
}  // namespace

// Built once, on the first call, and shared by all callers afterwards, so a change made to this
// theme shows wherever it is used. The set_ calls raise Theme::revision() during that first call.
const Ref<Theme>& Theme::get_default() {
    static Ref<Theme> t = [] {
        auto th = std::make_shared<Theme>();
        th->set_default_font(Font::get_default());
        th->set_default_font_size(16);
        Color text(0.875f, 0.875f, 0.875f), bright(0.95f, 0.95f, 0.95f), dim(0.875f, 0.875f, 0.875f, 0.5f);
        // Each pass makes its own boxes, so changing the one for Button leaves CheckButton as it
        // was.
        for (const char* type : {"Button", "CheckButton"}) {
            th->set_stylebox("normal", type, flat({0.1f, 0.1f, 0.1f, 0.6f}, {0, 0, 0, 0}, 0, 3, 8, 4));
            th->set_stylebox("hover", type, flat({0.225f, 0.225f, 0.225f, 0.6f}, {0, 0, 0, 0}, 0, 3, 8, 4));
            th->set_stylebox("pressed", type, flat({0.0f, 0.0f, 0.0f, 0.6f}, {0, 0, 0, 0}, 0, 3, 8, 4));
            th->set_stylebox("disabled", type, flat({0.1f, 0.1f, 0.1f, 0.3f}, {0, 0, 0, 0}, 0, 3, 8, 4));
            auto focus = flat({0, 0, 0, 0}, {1, 1, 1, 0.75f}, 2, 3, 8, 4);
            // Without a centre, only the two pixel border ring and its feather are painted, and
            // whatever lies under the focus box stays visible.
            focus->draw_center = false;
            th->set_stylebox("focus", type, focus);
            th->set_color("font_color", type, text);
            th->set_color("font_hover_color", type, bright);
            th->set_color("font_pressed_color", type, {1, 1, 1});
            th->set_color("font_focus_color", type, bright);
            th->set_color("font_hover_pressed_color", type, {1, 1, 1});
            th->set_color("font_disabled_color", type, dim);
            th->set_color("font_outline_color", type, {0, 0, 0, 1});
            // Storing a 0 still matters: find_constant() then returns a pointer to 0 instead of
            // null.
            th->set_constant("outline_size", type, 0);
            th->set_constant("h_separation", type, 4);
        }
        th->set_color("font_color", "Label", {1, 1, 1});
        th->set_color("font_outline_color", "Label", {0, 0, 0, 1});
        th->set_constant("outline_size", "Label", 0);
        th->set_constant("line_spacing", "Label", 3);
        th->set_stylebox("panel", "PanelContainer", flat({0.1f, 0.1f, 0.1f, 0.9f}, {0, 0, 0, 0}, 0, 3, 0, 0));
        th->set_stylebox("panel", "Panel", flat({0.1f, 0.1f, 0.1f, 0.9f}, {0, 0, 0, 0}, 0, 3, 0, 0));
        // The vertical margins of 2 give the bar a minimum height of 4, as the box has no other
        // source of thickness.
        th->set_stylebox("slider", "HSlider", flat({0.3f, 0.3f, 0.3f, 1}, {0, 0, 0, 0}, 0, 2, 0, 2));
        th->set_stylebox("grabber_area", "HSlider", flat({0.6f, 0.6f, 0.6f, 1}, {0, 0, 0, 0}, 0, 2, 0, 2));
        th->set_stylebox("grabber_area_highlight", "HSlider", flat({0.8f, 0.8f, 0.8f, 1}, {0, 0, 0, 0}, 0, 2, 0, 2));
        // find_stylebox() returns a pointer to the stored reference, or null, hence the test
        // before it is followed. HSlider ends up sharing the very same box as Button, so an edit
        // to one shows on both.
        th->set_stylebox("focus", "HSlider", th->find_stylebox("focus", "Button") ? *th->find_stylebox("focus", "Button")
                                                                                  : nullptr);
        th->set_constant("separation", "BoxContainer", 4);
        th->set_constant("separation", "VBoxContainer", 4);
        th->set_constant("separation", "HBoxContainer", 4);
        th->set_constant("h_separation", "GridContainer", 4);
        th->set_constant("v_separation", "GridContainer", 4);
        th->set_constant("h_separation", "FlowContainer", 8);
        th->set_constant("v_separation", "FlowContainer", 8);
        for (const char* m : {"margin_left", "margin_top", "margin_right", "margin_bottom"})
            th->set_constant(m, "MarginContainer", 0);
        // The margins add 20 by 12 to the text size when UiRoot::draw_tooltip() measures its box.
        th->set_stylebox("panel", "TooltipPanel", flat({0.08f, 0.08f, 0.1f, 0.95f}, {0.5f, 0.5f, 0.55f, 1}, 1, 4, 10, 6));
        th->set_color("font_color", "TooltipLabel", {1, 1, 1});
        th->set_font_size("font_size", "TooltipLabel", 18);
        return th;
    }();
    return t;
}

}  // namespace eng
