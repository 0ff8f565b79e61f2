// Conversions between the engine's glm types and Bullet's, for the physics module's own files.
// Bullet bodies get rotation and origin only: scale stays in the shapes' sizes.
#pragma once

#include "engine/scene/math.h"

#include <bullet/btBulletCollisionCommon.h>

namespace eng {

inline btVector3 to_bt(const Vec3& v) { return {v.x, v.y, v.z}; }
inline Vec3 from_bt(const btVector3& v) { return {v.x(), v.y(), v.z()}; }

inline btMatrix3x3 to_bt(const Mat3& m) {
    // glm is column-major: m[c][r].
    return btMatrix3x3(m[0][0], m[1][0], m[2][0], m[0][1], m[1][1], m[2][1], m[0][2], m[1][2], m[2][2]);
}

inline Mat3 from_bt(const btMatrix3x3& b) {
    Mat3 m;
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c) m[c][r] = b[r][c];
    return m;
}

inline btTransform to_bt(const Transform3D& t) { return btTransform(to_bt(t.basis), to_bt(t.origin)); }
inline Transform3D from_bt(const btTransform& t) { return {from_bt(t.getBasis()), from_bt(t.getOrigin())}; }

inline bool is_identity(const Transform3D& t) { return t == Transform3D(); }

// The rigid part of a transform: bodies and shape offsets never carry scale or shear into Bullet.
inline Transform3D rigid_part(const Transform3D& t) {
    const Mat3& b = t.basis;
    if (b == Mat3(1.0f)) return t;
    Mat3 r = basis_orthonormalized(b);
    if (glm::determinant(r) < 0) r[2] = -r[2];
    return {r, t.origin};
}

}  // namespace eng
