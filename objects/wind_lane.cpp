// Wind lanes: the push is computed only when asked (the rules sum every lane at the hero), the
// streaks are moved every frame from the lane's own clock.
#include "objects/wind_lane.h"

#include "engine/render/material.h"
#include "engine/render/mesh_instance_3d.h"
#include "engine/render/primitive_mesh.h"
#include "engine/scene/scene_tree.h"
#include "greybox/map_keys.h"

#include <algorithm>
#include <cmath>
#include <random>

namespace {
// Shorter segments carry no direction: they are skipped.
constexpr float MIN_SEG2 = 1e-8f;

// fmod keeps the sign of its input, so -0.25 stays -0.25 and is lifted to 0.75; without that a
// clock running backwards would give a negative fraction.
double wrap01(double v) {
    double r = std::fmod(v, 1.0);
    return r < 0 ? r + 1.0 : r;
}
}  // namespace

WindLane::WindLane() { set_name("Wind"); }

std::unique_ptr<WindLane> WindLane::make(const MapEntry& path, double ground_y) {
    // Stands in for a null path, so every lookup below falls through to its default instead of
    // needing its own null check.
    static const eng::Json empty = eng::Json::object();
    const eng::Json& p = path ? *path : empty;
    auto w = std::make_unique<WindLane>();
    w->path = path;
    w->set_name(valid_node_name(MapData::text(p, "name", "Wind")));
    // Entries that are not a pair of numbers are skipped, and the points on either side of one
    // become neighbours.
    if (auto it = p.find("pts"); it != p.end() && it->is_array())
        for (const eng::Json& q : *it)
            if (q.is_array() && q.size() >= 2 && q[0].is_number() && q[1].is_number())
                w->pts.emplace_back(q[0].get<float>(), q[1].get<float>());
    w->strength = MapData::num(p, "strength", 9.0);
    w->base_y = ground_y;
    return w;
}

// Without a usable first point x and z stay 0. Without a `y` the height is 397 + 3 = 400.
eng::Vec3 WindLane::probe_from(const eng::Json& path) {
    float x = 0, z = 0;
    if (auto it = path.find("pts"); it != path.end() && it->is_array() && !it->empty()) {
        const eng::Json& q = (*it)[0];
        if (q.is_array() && q.size() >= 2 && q[0].is_number() && q[1].is_number()) {
            x = q[0].get<float>();
            z = q[1].get<float>();
        }
    }
    return {x, float(MapData::num(path, "y", PROBE_Y) + 3.0), z};
}

// The product of a rising and a falling ramp. At _t = 8.7 the cycle time c is 2.7: the rise is
// full and the fall is 1 - 0.2 / 0.4, giving 0.5.
double WindLane::gust() const {
    double c = std::fmod(_t, CYCLE);
    if (c < 0) c += CYCLE;
    double rise = std::clamp(c / 0.4, 0.0, 1.0);
    if (c < 2.5) return rise;
    return rise * std::clamp(1.0 - (c - 2.5) / 0.4, 0.0, 1.0);
}

// Finds the nearest point on each segment in the ground plane and tests its distance against half
// the width. Nothing blows more than 2 m below the base height or more than HEIGHT above it.
eng::Vec3 WindLane::wind_at(const eng::Vec3& p) const {
    if (p.y < base_y - 2.0 || p.y > base_y + HEIGHT) return eng::Vec3(0.0f);
    const eng::Vec2 q(p.x, p.z);
    for (size_t i = 0; i + 1 < pts.size(); ++i) {
        eng::Vec2 a = pts[i], ab = pts[i + 1] - pts[i];
        float len2 = glm::dot(ab, ab);
        if (len2 < MIN_SEG2) continue;
        // The clamp rounds the lane's ends. For a segment from (0, 0) to (10, 0) and a point at
        // (12, 3), k is cut from 1.2 to 1; the distance to (10, 0) is about 3.6, under 4.5, so the
        // point is still pushed.
        float k = std::clamp(glm::dot(q - a, ab) / len2, 0.0f, 1.0f);
        if (glm::length(q - (a + ab * k)) < WIDTH / 2) {
            eng::Vec2 dir = ab / std::sqrt(len2);
            float push = float(strength * boost * gust());
            return {dir.x * push, 0.0f, dir.y * push};
        }
    }
    return eng::Vec3(0.0f);
}

double WindLane::length() const {
    double total = 0.0;
    for (size_t i = 0; i + 1 < pts.size(); ++i) total += glm::length(pts[i + 1] - pts[i]);
    return total;
}

double WindLane::_opacity() const { return 0.45 * gust() * std::clamp(boost, 0.3, 1.5); }

eng::Vec3 WindLane::_streak_pos(const Streak& s) const {
    const float y = float(base_y + s.height);
    // Every streak runs the whole lane in 4 s at boost 1, whatever its length.
    double left = wrap01(s.f + 0.25 * boost * _t) * length();
    int last = -1;
    // The last segment with a direction must accept whatever distance remains, since rounding and
    // skipped segments can leave a little over.
    for (size_t i = 0; i + 1 < pts.size(); ++i)
        if (glm::dot(pts[i + 1] - pts[i], pts[i + 1] - pts[i]) >= MIN_SEG2) last = int(i);
    if (last < 0) return {pts.empty() ? 0.0f : pts[0].x, y, pts.empty() ? 0.0f : pts[0].y};
    for (int i = 0; i <= last; ++i) {
        eng::Vec2 a = pts[i], ab = pts[i + 1] - pts[i];
        double seg = glm::length(ab);
        if (seg * seg < MIN_SEG2) continue;
        // With segments of 3 and 4 m and 5 m to go, the first uses up 3 and the streak stands 2 m
        // into the second.
        if (seg >= left || i == last) {
            eng::Vec2 dir = ab / float(seg);
            eng::Vec2 at = a + dir * float(std::min(left, seg)) + eng::Vec2(-dir.y, dir.x) * float(s.side);
            return {at.x, y, at.y};
        }
        left -= seg;
    }
    return {pts[0].x, y, pts[0].y};  // not reached
}

void WindLane::_ready() {
    if (!_streaks.empty()) return;
    _mat = std::make_shared<eng::StandardMaterial3D>(eng::Color(0.85f, 0.95f, 1.0f, 0.0f));
    _mat->shading_mode = eng::StandardMaterial3D::SHADING_MODE_UNSHADED;
    _mat->transparency = eng::StandardMaterial3D::TRANSPARENCY_ALPHA;
    _mat->billboard_mode = eng::StandardMaterial3D::BILLBOARD_FIXED_Y;
    _mat->cull_mode = eng::StandardMaterial3D::CULL_DISABLED;
    _mat->cast_shadows = false;
    auto strip = std::make_shared<eng::QuadMesh>();
    strip->size = eng::Vec2(2.2f, 0.06f);
    // The multiplier is odd, so lanes whose ids differ in the low 32 bits get different seeds and
    // their streaks do not match.
    std::mt19937 rng(uint32_t(get_instance_id()) * 747796405u + 1u);
    std::uniform_real_distribution<double> unit(0.0, 1.0), side(-4.5, 4.5), up(0.5, 12.0);
    for (int i = 0; i < STREAKS; ++i) {
        Streak s;
        s.f = unit(rng);
        s.side = side(rng);
        s.height = up(rng);
        s.node = add_with<eng::MeshInstance3D>([&](eng::MeshInstance3D* n) {
            n->set_name("Streak");
            // One shared material, so a single alpha write in _process fades all the streaks
            // together.
            n->material_override = _mat;
            n->cast_shadow = eng::GeometryInstance3D::SHADOW_CASTING_SETTING_OFF;
        }, strip);
        _streaks.push_back(s);
    }
    _process(0.0);
}

void WindLane::_process(double dt) {
    // The clock advances before the early return because gust(), and so the push, depends on it
    // even when nothing is drawn.
    _t += dt;
    // The streaks only show; the push reads the lane, not them.
    if (get_tree()->never_drawn) return;
    if (_mat) _mat->albedo_color.a = float(_opacity());
    for (const Streak& s : _streaks) s.node->set_global_position(_streak_pos(s));
}
