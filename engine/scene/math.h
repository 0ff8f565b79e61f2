// Shared math types of the engine: transforms with a basis that may scale and shear,
// colours, and the game's yaw convention (yaw 0 faces -z).
#pragma once

#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>
#include <glm/gtc/matrix_transform.hpp>

#include <cmath>

namespace eng {

using Vec2 = glm::vec2;
using Vec3 = glm::vec3;
using Vec4 = glm::vec4;
using Quat = glm::quat;
using Mat3 = glm::mat3;
using Mat4 = glm::mat4;

// Linear RGBA with components that may exceed 1 (HDR tints).
struct Color {
    float r = 1, g = 1, b = 1, a = 1;
    constexpr Color() = default;
    constexpr Color(float r_, float g_, float b_, float a_ = 1.0f) : r(r_), g(g_), b(b_), a(a_) {}
    // "f4eee2" or "#f4eee2" or with alpha "f4eee2cc"; a malformed text gives opaque white.
    static Color html(const char* hex);
    Color lerp(const Color& o, float t) const {
        return {r + (o.r - r) * t, g + (o.g - g) * t, b + (o.b - b) * t, a + (o.a - a) * t};
    }
    Color with_alpha(float na) const { return {r, g, b, na}; }
    Color operator*(const Color& o) const { return {r * o.r, g * o.g, b * o.b, a * o.a}; }
    Color operator*(float s) const { return {r * s, g * s, b * s, a}; }
    bool operator==(const Color&) const = default;
    Vec4 vec4() const { return {r, g, b, a}; }
};

// Basis (columns are the local x, y, z axes, possibly scaled or sheared) and origin.
struct Transform3D {
    Mat3 basis{1.0f};
    Vec3 origin{0.0f};

    Transform3D() = default;
    Transform3D(const Mat3& b, const Vec3& o) : basis(b), origin(o) {}

    Vec3 xform(const Vec3& p) const { return basis * p + origin; }
    Vec3 xform_dir(const Vec3& d) const { return basis * d; }
    Transform3D operator*(const Transform3D& o) const { return {basis * o.basis, basis * o.origin + origin}; }
    Transform3D affine_inverse() const {
        Mat3 inv = glm::inverse(basis);
        return {inv, -(inv * origin)};
    }
    Mat4 mat4() const {
        Mat4 m(basis);
        m[3] = Vec4(origin, 1.0f);
        return m;
    }
    static Transform3D from_mat4(const Mat4& m) { return {Mat3(m), Vec3(m[3])}; }
    // Basis looking along -z toward target (camera convention), up stays as close to `up` as possible.
    Transform3D looking_at(const Vec3& target, const Vec3& up = {0, 1, 0}) const;
    bool operator==(const Transform3D&) const = default;
};

// Euler angles in the order the game uses (Y, then X, then Z), radians.
Mat3 basis_from_euler(const Vec3& euler);
Vec3 euler_from_basis(const Mat3& rotation);
Mat3 basis_from_axis_angle(const Vec3& axis, float angle);
// Splits a basis into rotation (orthonormal) and per-axis scale; the shear is lost.
Vec3 basis_scale(const Mat3& b);
Mat3 basis_orthonormalized(const Mat3& b);

// Yaw convention: yaw 0 faces -z.
inline Vec3 yaw_forward(float yaw) { return {-std::sin(yaw), 0.0f, -std::cos(yaw)}; }
inline float yaw_toward(const Vec3& d) { return std::atan2(-d.x, -d.z); }

// Frame-rate independent smoothing toward a goal.
inline float smooth_factor(float rate, float dt) { return 1.0f - std::exp(-rate * dt); }

inline float deg_to_rad(float d) { return d * 0.017453292519943295f; }
inline float rad_to_deg(float r) { return r * 57.29577951308232f; }
// Wraps an angle into [-pi, pi).
float wrap_angle(float a);
// Shortest signed difference b - a between angles.
inline float angle_difference(float a, float b) { return wrap_angle(b - a); }
inline float lerp_angle(float a, float b, float t) { return a + angle_difference(a, b) * t; }
inline float move_toward(float v, float to, float delta) {
    return std::fabs(to - v) <= delta ? to : v + (to > v ? delta : -delta);
}
inline float clampf(float v, float lo, float hi) { return v < lo ? lo : (v > hi ? hi : v); }

}  // namespace eng
