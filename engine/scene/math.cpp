/*
 * Implements the colour parsing, rotation and angle helpers, with fallback axes where a direction
 * has no usable length.
 */
#include "engine/scene/math.h"

#include <cctype>
#include <cstring>

namespace eng {

static int hex_digit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    c = (char)std::tolower((unsigned char)c);
    if (c >= 'a' && c <= 'f') return 10 + c - 'a';
    return -1;
}

Color Color::html(const char* hex) {
    if (!hex) return {};
    if (*hex == '#') ++hex;
    size_t n = std::strlen(hex);
    if (n != 6 && n != 8) return {};
    float c[4] = {1, 1, 1, 1};
    for (size_t i = 0; i < n / 2; ++i) {
        int hi = hex_digit(hex[2 * i]), lo = hex_digit(hex[2 * i + 1]);
        if (hi < 0 || lo < 0) return {};
        // Two digits make one byte: "80" is 8 * 16 + 0 = 128, or about 0.502. Alpha stays 1 when
        // only six digits are given.
        c[i] = (hi * 16 + lo) / 255.0f;
    }
    return {c[0], c[1], c[2], c[3]};
}

Transform3D Transform3D::looking_at(const Vec3& target, const Vec3& up) const {
    Vec3 z = origin - target;  // camera looks along -z
    if (glm::length(z) < 1e-6f) return *this;
    z = glm::normalize(z);
    Vec3 x = glm::cross(up, z);
    // With up parallel to the view the cross product vanishes. Looking straight up with up = +y, z
    // is (0,-1,0) and the z axis gives x = (1,0,0); if up and view both lie along z, the next line
    // supplies x.
    if (glm::length(x) < 1e-6f) x = glm::cross(Vec3(0, 0, 1), z);
    if (glm::length(x) < 1e-6f) x = Vec3(1, 0, 0);
    x = glm::normalize(x);
    Vec3 y = glm::cross(z, x);
    return {Mat3(x, y, z), origin};
}

Mat3 basis_from_axis_angle(const Vec3& axis, float angle) {
    return Mat3(glm::rotate(Mat4(1.0f), angle, glm::normalize(axis)));
}

Mat3 basis_from_euler(const Vec3& e) {
    // Y * X * Z: yaw, then pitch, then roll.
    Mat3 ry = basis_from_axis_angle({0, 1, 0}, e.y);
    Mat3 rx = basis_from_axis_angle({1, 0, 0}, e.x);
    Mat3 rz = basis_from_axis_angle({0, 0, 1}, e.z);
    return ry * rx * rz;
}

Vec3 euler_from_basis(const Mat3& m0) {
    Mat3 m = basis_orthonormalized(m0);
    // m = Ry * Rx * Rz; element (row r, col c) is m[c][r] in glm.
    float m12 = m[2][1];  // row 1, col 2
    Vec3 e;
    // Here m12 is -sin(pitch). Near plus or minus 1, yaw and roll turn about the same axis and
    // only their combination can be recovered, so it all goes into yaw and roll is 0.
    if (m12 < 0.99999f) {
        if (m12 > -0.99999f) {
            e.x = std::asin(-m12);
            e.y = std::atan2(m[2][0], m[2][2]);
            e.z = std::atan2(m[0][1], m[1][1]);
        } else {
            e.x = 1.5707963f;
            e.y = std::atan2(m[1][0], m[0][0]);
            e.z = 0;
        }
    } else {
        e.x = -1.5707963f;
        e.y = -std::atan2(m[1][0], m[0][0]);
        e.z = 0;
    }
    return e;
}

Vec3 basis_scale(const Mat3& b) {
    float sign = glm::determinant(b) < 0 ? -1.0f : 1.0f;
    return Vec3(glm::length(b[0]), glm::length(b[1]), glm::length(b[2])) * sign;
}

Mat3 basis_orthonormalized(const Mat3& b) {
    Vec3 x = b[0], y = b[1], z = b[2];
    if (glm::length(x) < 1e-9f) x = {1, 0, 0};
    x = glm::normalize(x);
    // Removes the part of y along x, so x keeps its direction. z is then rebuilt from both, which
    // makes the result right-handed even for a mirrored basis.
    y = y - x * glm::dot(x, y);
    if (glm::length(y) < 1e-9f) y = glm::cross(Vec3(0, 0, 1), x);
    y = glm::normalize(y);
    z = glm::cross(x, y);
    return Mat3(x, y, z);
}

float wrap_angle(float a) {
    const float two_pi = 6.283185307179586f;
    a = std::fmod(a + 3.141592653589793f, two_pi);
    // fmod keeps the sign of its input: for -4 it gives -0.858, which becomes 5.425 here and 2.283
    // after the final shift.
    if (a < 0) a += two_pi;
    return a - 3.141592653589793f;
}

}  // namespace eng
