// Axis-aligned boxes: mesh bounds, culling and the "aabb=" of orphan reports.
#pragma once

#include "engine/scene/math.h"

#include <algorithm>
#include <cfloat>

namespace eng {

struct AABB {
    Vec3 position{0.0f};
    Vec3 size{0.0f};

    AABB() = default;
    AABB(const Vec3& p, const Vec3& s) : position(p), size(s) {}

    Vec3 get_end() const { return position + size; }
    Vec3 get_center() const { return position + size * 0.5f; }
    bool has_volume() const { return size.x > 0 && size.y > 0 && size.z > 0; }
    bool has_point(const Vec3& p) const {
        Vec3 e = get_end();
        return p.x >= position.x && p.y >= position.y && p.z >= position.z && p.x <= e.x && p.y <= e.y && p.z <= e.z;
    }
    bool intersects(const AABB& o) const {
        Vec3 a = get_end(), b = o.get_end();
        return position.x <= b.x && o.position.x <= a.x && position.y <= b.y && o.position.y <= a.y &&
               position.z <= b.z && o.position.z <= a.z;
    }
    AABB merge(const AABB& o) const {
        Vec3 lo = glm::min(position, o.position), hi = glm::max(get_end(), o.get_end());
        return {lo, hi - lo};
    }
    AABB expand(const Vec3& p) const {
        Vec3 lo = glm::min(position, p), hi = glm::max(get_end(), p);
        return {lo, hi - lo};
    }
    AABB grow(float by) const { return {position - Vec3(by), size + Vec3(2 * by)}; }
    // The box around this one after an affine transform (which may scale or shear).
    AABB transformed(const Transform3D& t) const {
        Vec3 c = t.xform(get_center()), h = size * 0.5f;
        Vec3 e = glm::abs(t.basis[0]) * h.x + glm::abs(t.basis[1]) * h.y + glm::abs(t.basis[2]) * h.z;
        return {c - e, e * 2.0f};
    }
    // Squared distance from a point to the box (0 inside).
    float distance_squared_to(const Vec3& p) const {
        Vec3 d = glm::max(glm::max(position - p, p - get_end()), Vec3(0.0f));
        return glm::dot(d, d);
    }
    bool operator==(const AABB&) const = default;
};

}  // namespace eng
