// Style boxes: how panels and button states are painted. A flat box has a background,
// per-side borders, per-corner radii, content margins and a soft shadow; an empty box only
// has margins.
#pragma once

#include "engine/render/canvas_draw_list.h"
#include "engine/scene/resource.h"

namespace eng {

enum Side { SIDE_LEFT, SIDE_TOP, SIDE_RIGHT, SIDE_BOTTOM };
enum Corner { CORNER_TOP_LEFT, CORNER_TOP_RIGHT, CORNER_BOTTOM_RIGHT, CORNER_BOTTOM_LEFT };

class StyleBox : public Resource {
public:
    // Space kept free inside the box for its content; below 0 the box's own default.
    float content_margin[4] = {-1, -1, -1, -1};
    void set_content_margin(Side s, float v) { content_margin[s] = v; }
    void set_content_margin_all(float v) {
        for (float& m : content_margin) m = v;
    }
    float get_margin(Side s) const { return content_margin[s] >= 0 ? content_margin[s] : default_margin(s); }
    Vec2 get_minimum_size() const {
        return {get_margin(SIDE_LEFT) + get_margin(SIDE_RIGHT), get_margin(SIDE_TOP) + get_margin(SIDE_BOTTOM)};
    }
    // The rectangle left for content inside `r`.
    Rect2 content_rect(const Rect2& r) const {
        Vec2 tl(get_margin(SIDE_LEFT), get_margin(SIDE_TOP));
        return {r.position + tl, glm::max(r.size - get_minimum_size(), Vec2(0.0f))};
    }
    virtual void draw(CanvasDrawList& list, const Rect2& r) const = 0;

protected:
    virtual float default_margin(Side) const { return 0.0f; }
};

class StyleBoxEmpty : public StyleBox {
public:
    void draw(CanvasDrawList&, const Rect2&) const override {}
};

class StyleBoxFlat : public StyleBox {
public:
    Color bg_color{0.6f, 0.6f, 0.6f, 1.0f};
    bool draw_center = true;
    int border_width[4] = {0, 0, 0, 0};  // by Side
    Color border_color{0.8f, 0.8f, 0.8f, 1.0f};
    int corner_radius[4] = {0, 0, 0, 0};  // by Corner
    int corner_detail = 8;                 // segments per rounded corner
    float expand_margin[4] = {0, 0, 0, 0}; // drawn this far outside the rect, by Side
    Color shadow_color{0.0f, 0.0f, 0.0f, 0.6f};
    int shadow_size = 0;
    Vec2 shadow_offset{0.0f};
    bool anti_aliasing = true;
    float anti_aliasing_size = 1.0f;

    void set_bg_color(const Color& c) { bg_color = c; }
    void set_border_color(const Color& c) { border_color = c; }
    void set_border_width(Side s, int w) { border_width[s] = w; }
    void set_border_width_all(int w) {
        for (int& b : border_width) b = w;
    }
    void set_corner_radius(Corner c, int r) { corner_radius[c] = r; }
    void set_corner_radius_all(int r) {
        for (int& c : corner_radius) c = r;
    }
    void set_expand_margin_all(float m) {
        for (float& e : expand_margin) e = m;
    }

    void draw(CanvasDrawList& list, const Rect2& r) const override;

protected:
    // A flat box keeps its borders clear of the content by default.
    float default_margin(Side s) const override { return float(border_width[s]); }
};

// Points of a rectangle with rounded corners, clockwise from the top-left corner's left end.
// Every corner gets detail + 1 points, also with radius 0, so rings of two such loops pair up.
std::vector<Vec2> rounded_rect_points(const Rect2& r, const float radii[4], int detail);

}  // namespace eng
