// Plain 2D value types of the canvas: axis-aligned rectangles and affine 2D transforms,
// built on the engine's glm vectors.
#pragma once

#include "engine/scene/math.h"

#include <algorithm>
#include <cmath>

namespace eng {

// Holds rectangles as a corner plus a size, and transforms as two axis images plus an origin.
// Rectangle tests and set operations compare the spans from position to end(), with the far edge
// outside, and expect sizes that are not negative. Transforms compose by mapping one's axes and
// origin through the other, and xform_rect ties the two types together.
struct Rect2 {
    Vec2 position{0.0f};
    Vec2 size{0.0f};

    constexpr Rect2() = default;
    constexpr Rect2(Vec2 p, Vec2 s) : position(p), size(s) {}
    constexpr Rect2(float x, float y, float w, float h) : position(x, y), size(w, h) {}

    Vec2 end() const { return position + size; }
    Vec2 center() const { return position + size * 0.5f; }
    bool has_point(Vec2 p) const {
        return p.x >= position.x && p.y >= position.y && p.x < position.x + size.x && p.y < position.y + size.y;
    }
    bool intersects(const Rect2& o) const {
        return position.x < o.position.x + o.size.x && o.position.x < position.x + size.x &&
               position.y < o.position.y + o.size.y && o.position.y < position.y + size.y;
    }
    // Disjoint inputs give a zero size instead of a negative one: x spans 0..10 and 20..30 give a
    // = 20, b = 10 and a width of max(-10, 0) = 0.
    Rect2 intersection(const Rect2& o) const {
        Vec2 a = glm::max(position, o.position), b = glm::min(end(), o.end());
        return {a, glm::max(b - a, Vec2(0.0f))};
    }
    Rect2 merge(const Rect2& o) const {
        Vec2 a = glm::min(position, o.position), b = glm::max(end(), o.end());
        return {a, b - a};
    }
    Rect2 grow(float by) const { return {position - Vec2(by), size + Vec2(2 * by)}; }
    Rect2 grow_sides(float l, float t, float r, float b) const {
        return {position - Vec2(l, t), size + Vec2(l + r, t + b)};
    }
    bool operator==(const Rect2&) const = default;
};

// x and y are the images of the unit axes, origin the image of (0, 0).
struct Transform2D {
    Vec2 x{1.0f, 0.0f};
    Vec2 y{0.0f, 1.0f};
    Vec2 origin{0.0f};

    Vec2 xform(Vec2 p) const { return x * p.x + y * p.y + origin; }
    Vec2 basis_xform(Vec2 v) const { return x * v.x + y * v.y; }
    // The right operand applies first: translation((10, 0)) * scaling((2, 2)) takes (1, 0) to (12,
    // 0), the reverse order takes it to (22, 0).
    Transform2D operator*(const Transform2D& o) const {
        return {basis_xform(o.x), basis_xform(o.y), xform(o.origin)};
    }
    Transform2D affine_inverse() const {
        float det = x.x * y.y - x.y * y.x;
        // A collapsed basis has no inverse; id = 0 then maps every point to (0, 0) instead of
        // producing infinities.
        float id = det != 0.0f ? 1.0f / det : 0.0f;
        Transform2D r;
        r.x = Vec2(y.y, -x.y) * id;
        r.y = Vec2(-y.x, x.x) * id;
        r.origin = -(r.x * origin.x + r.y * origin.y);
        return r;
    }
    static Transform2D translation(Vec2 t) { return {{1, 0}, {0, 1}, t}; }
    static Transform2D scaling(Vec2 s) { return {{s.x, 0}, {0, s.y}, {0, 0}}; }
    static Transform2D rotation(float a) {
        float c = std::cos(a), s = std::sin(a);
        return {{c, s}, {-s, c}, {0, 0}};
    }
    // The bounding box of a transformed rectangle.
    Rect2 xform_rect(const Rect2& r) const {
        Vec2 p[4] = {xform(r.position), xform(r.position + Vec2(r.size.x, 0)), xform(r.position + Vec2(0, r.size.y)),
                     xform(r.end())};
        Vec2 lo = p[0], hi = p[0];
        for (auto& q : p) lo = glm::min(lo, q), hi = glm::max(hi, q);
        return {lo, hi - lo};
    }
    bool operator==(const Transform2D&) const = default;
};

}  // namespace eng
