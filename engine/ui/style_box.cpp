// Geometry of flat style boxes: a soft shadow, the fill, the border ring and a thin
// anti-aliasing feather, all as rings of matching rounded-rectangle loops.
#include "engine/ui/style_box.h"

#include <algorithm>
#include <cmath>

namespace eng {

namespace {
constexpr float kPi = 3.14159265358979f;

// Radii scaled down together so adjacent corners never overlap.
void fit_radii(const Rect2& r, float radii[4]) {
    float s = 1.0f;
    auto limit = [&](float a, float b, float len) {
        if (a + b > len && a + b > 0) s = std::min(s, len / (a + b));
    };
    limit(radii[CORNER_TOP_LEFT], radii[CORNER_TOP_RIGHT], r.size.x);
    limit(radii[CORNER_BOTTOM_LEFT], radii[CORNER_BOTTOM_RIGHT], r.size.x);
    limit(radii[CORNER_TOP_LEFT], radii[CORNER_BOTTOM_LEFT], r.size.y);
    limit(radii[CORNER_TOP_RIGHT], radii[CORNER_BOTTOM_RIGHT], r.size.y);
    for (int i = 0; i < 4; ++i) radii[i] = std::max(0.0f, radii[i] * s);
}

// The same loop moved outward by d on every side (d < 0 moves inward), radii following.
std::vector<Vec2> offset_loop(const Rect2& r, const float radii[4], float d, int detail) {
    Rect2 g = r.grow(d);
    g.size = glm::max(g.size, Vec2(0.0f));
    float rr[4];
    for (int i = 0; i < 4; ++i) rr[i] = radii[i] > 0 ? std::max(0.0f, radii[i] + d) : 0.0f;
    return rounded_rect_points(g, rr, detail);
}
}  // namespace

std::vector<Vec2> rounded_rect_points(const Rect2& r, const float radii_in[4], int detail) {
    float radii[4] = {radii_in[0], radii_in[1], radii_in[2], radii_in[3]};
    fit_radii(r, radii);
    detail = std::max(1, detail);
    std::vector<Vec2> pts;
    pts.reserve(size_t(4 * (detail + 1)));
    Vec2 p = r.position, e = r.end();
    // Corner centres and their start angles, clockwise on screen (y down).
    struct C {
        Vec2 c;
        float a0;
        float rad;
    } corners[4] = {
        {{p.x + radii[0], p.y + radii[0]}, kPi, radii[0]},
        {{e.x - radii[1], p.y + radii[1]}, 1.5f * kPi, radii[1]},
        {{e.x - radii[2], e.y - radii[2]}, 0.0f, radii[2]},
        {{p.x + radii[3], e.y - radii[3]}, 0.5f * kPi, radii[3]},
    };
    for (auto& c : corners)
        for (int i = 0; i <= detail; ++i) {
            float a = c.a0 + 0.5f * kPi * float(i) / float(detail);
            pts.push_back(c.c + Vec2(std::cos(a), std::sin(a)) * c.rad);
        }
    return pts;
}

void StyleBoxFlat::draw(CanvasDrawList& list, const Rect2& rect_in) const {
    Rect2 r = rect_in.grow_sides(expand_margin[SIDE_LEFT], expand_margin[SIDE_TOP], expand_margin[SIDE_RIGHT],
                                 expand_margin[SIDE_BOTTOM]);
    if (r.size.x <= 0 || r.size.y <= 0) return;
    float radii[4];
    for (int i = 0; i < 4; ++i) radii[i] = float(corner_radius[i]);
    fit_radii(r, radii);
    int detail = std::max(1, std::min(corner_detail, 20));
    bool any_radius = radii[0] > 0 || radii[1] > 0 || radii[2] > 0 || radii[3] > 0;
    if (!any_radius) detail = 1;

    // Shadow: the box's shape, offset, fading out over shadow_size.
    if (shadow_size > 0 && shadow_color.a > 0) {
        Rect2 s(r.position + shadow_offset, r.size);
        auto inner = rounded_rect_points(s, radii, detail);
        auto outer = offset_loop(s, radii, float(shadow_size), detail);
        list.add_convex_polygon(inner, shadow_color);
        list.add_ring(outer, inner, shadow_color.with_alpha(0.0f), shadow_color);
    }

    float aa = anti_aliasing ? anti_aliasing_size : 0.0f;
    // The edge sits half the feather inside the rect, so the box keeps its size.
    auto outer = offset_loop(r, radii, -aa * 0.5f, detail);
    bool has_border = border_width[0] > 0 || border_width[1] > 0 || border_width[2] > 0 || border_width[3] > 0;
    Color edge = has_border ? border_color : bg_color;

    // The inner rectangle, inset by each side's border.
    Rect2 in(r.position + Vec2(float(border_width[SIDE_LEFT]), float(border_width[SIDE_TOP])),
             r.size - Vec2(float(border_width[SIDE_LEFT] + border_width[SIDE_RIGHT]),
                           float(border_width[SIDE_TOP] + border_width[SIDE_BOTTOM])));
    in.size = glm::max(in.size, Vec2(0.0f));
    float inner_radii[4] = {
        std::max(0.0f, radii[0] - float(std::max(border_width[SIDE_LEFT], border_width[SIDE_TOP]))),
        std::max(0.0f, radii[1] - float(std::max(border_width[SIDE_RIGHT], border_width[SIDE_TOP]))),
        std::max(0.0f, radii[2] - float(std::max(border_width[SIDE_RIGHT], border_width[SIDE_BOTTOM]))),
        std::max(0.0f, radii[3] - float(std::max(border_width[SIDE_LEFT], border_width[SIDE_BOTTOM]))),
    };
    auto inner = rounded_rect_points(in, inner_radii, detail);

    if (has_border) {
        if (draw_center && bg_color.a > 0 && in.size.x > 0 && in.size.y > 0)
            list.add_convex_polygon(inner, bg_color);
        if (border_color.a > 0) list.add_ring(outer, inner, border_color, border_color);
    } else if (draw_center && bg_color.a > 0) {
        list.add_convex_polygon(outer, bg_color);
    }
    if (aa > 0 && (has_border ? border_color.a : (draw_center ? bg_color.a : 0.0f)) > 0) {
        auto feather = offset_loop(r, radii, aa * 0.5f, detail);
        list.add_ring(feather, outer, edge.with_alpha(0.0f), edge);
    }
}

}  // namespace eng
