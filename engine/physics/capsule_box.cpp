// Capsule against box: an exact segment-to-box distance in the box's frame, and the
// gap walked by conservative advancement.
#include "engine/physics/capsule_box.h"

#include <bullet/BulletCollision/CollisionShapes/btBoxShape.h>
#include <bullet/BulletCollision/CollisionShapes/btCapsuleShape.h>

#include <algorithm>
#include <cmath>
#include <utility>

namespace eng {

namespace {

// Doubles: a box hundreds of metres wide would otherwise blur a gap of a millimetre.
struct D3 {
    double v[3];
    double operator[](int i) const { return v[i]; }
    D3 operator+(const D3& o) const { return {{v[0] + o.v[0], v[1] + o.v[1], v[2] + o.v[2]}}; }
    D3 operator-(const D3& o) const { return {{v[0] - o.v[0], v[1] - o.v[1], v[2] - o.v[2]}}; }
    D3 operator*(double k) const { return {{v[0] * k, v[1] * k, v[2] * k}}; }
};

double dot(const D3& a, const D3& b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }
D3 d3(const btVector3& b) { return {{b.x(), b.y(), b.z()}}; }
btVector3 bt3(const D3& d) { return btVector3((btScalar)d[0], (btScalar)d[1], (btScalar)d[2]); }

// The box's basis as doubles: into its frame (transpose) and back out.
struct Frame {
    D3 origin;
    D3 col[3];  // the box's axes in world
    D3 to_local(const D3& w) const { return {{dot(w, col[0]), dot(w, col[1]), dot(w, col[2])}}; }
    D3 to_world(const D3& l) const { return col[0] * l[0] + col[1] * l[1] + col[2] * l[2]; }
};

struct Closest {
    double dist = 0;
    D3 on_segment, on_box;
};

// Closest points of the segment a + s d (s in 0..1) and the box [-h, h]. The squared
// distance is convex and quadratic between the values of s where the segment crosses a
// face's plane, so each piece is minimised in closed form.
Closest segment_box(const D3& a, const D3& d, const D3& h) {
    double cut[8];
    int n = 0;
    cut[n++] = 0.0;
    cut[n++] = 1.0;
    for (int i = 0; i < 3; ++i) {
        if (d[i] == 0.0) continue;
        for (double side : {-h[i], h[i]}) {
            double s = (side - a[i]) / d[i];
            if (s > 0.0 && s < 1.0) cut[n++] = s;
        }
    }
    for (int i = 1; i < n; ++i)  // a handful of values: insertion sort
        for (int j = i; j > 0 && cut[j] < cut[j - 1]; --j) std::swap(cut[j], cut[j - 1]);
    Closest best;
    double best_d2 = INFINITY;
    for (int k = 0; k + 1 < n; ++k) {
        const double lo = cut[k], hi = cut[k + 1];
        const double mid = 0.5 * (lo + hi);
        double num = 0.0, den = 0.0;
        for (int i = 0; i < 3; ++i) {
            const double x = a[i] + mid * d[i];
            const double face = x > h[i] ? h[i] : (x < -h[i] ? -h[i] : NAN);
            if (std::isnan(face)) continue;
            num += d[i] * (face - a[i]);
            den += d[i] * d[i];
        }
        // Flat (the segment runs along a face): the middle of the stretch, as the general query
        // tends to report.
        const double s = den > 0.0 ? std::clamp(num / den, lo, hi) : mid;
        D3 x = a + d * s, q;
        double d2 = 0.0;
        for (int i = 0; i < 3; ++i) {
            q.v[i] = std::clamp(x[i], -h[i], h[i]);
            d2 += (x[i] - q[i]) * (x[i] - q[i]);
        }
        if (d2 < best_d2) {
            best_d2 = d2;
            best.on_segment = x;
            best.on_box = q;
        }
    }
    best.dist = std::sqrt(best_d2);
    return best;
}

// Bullet's limits for the same walk: done within a millimetre, at most 64 steps, and no
// contact while the closing speed is below float epsilon.
constexpr double kDone = 0.001;
constexpr int kMaxSteps = 64;
constexpr double kClosing = 1.1920928955078125e-07;
// Below this the capsule's core touches the box's core: no normal to speak of.
constexpr double kCoreTouch = 1e-9;

}  // namespace

namespace {

// The capsule's core in the box's frame, and the two radii together.
struct Posed {
    D3 a, d, h;
    double box_margin, radius;
    Frame f;
};

Posed pose(const btCapsuleShape& capsule, const btTransform& at, const btBoxShape& box, const btTransform& box_at) {
    Posed p;
    p.f.origin = d3(box_at.getOrigin());
    for (int i = 0; i < 3; ++i) p.f.col[i] = d3(box_at.getBasis().getColumn(i));
    const D3 half_axis = d3(at.getBasis().getColumn(capsule.getUpAxis())) * (double)capsule.getHalfHeight();
    p.a = p.f.to_local(d3(at.getOrigin()) - half_axis - p.f.origin);
    p.d = p.f.to_local(half_axis * 2.0);
    p.h = d3(box.getHalfExtentsWithoutMargin());
    p.box_margin = box.getMargin();
    p.radius = (double)capsule.getRadius() + p.box_margin;
    return p;
}

}  // namespace

double capsule_box_gap(const btCapsuleShape& capsule, const btTransform& at, const btBoxShape& box,
                       const btTransform& box_at) {
    const Posed p = pose(capsule, at, box, box_at);
    const Closest c = segment_box(p.a, p.d, p.h);
    return c.dist < kCoreTouch ? -INFINITY : c.dist - p.radius;
}

CapsuleBoxResult capsule_box_sweep(const btCapsuleShape& capsule, const btTransform& from, const btVector3& motion,
                                   const btBoxShape& box, const btTransform& box_at, CapsuleBoxHit& hit) {
    const Posed p = pose(capsule, from, box, box_at);
    const Frame& f = p.f;
    const D3 &a = p.a, &d = p.d, &h = p.h;
    const D3 m = f.to_local(d3(motion));
    const double box_margin = p.box_margin, radius = p.radius;

    double t = 0.0, last = 0.0;
    Closest c = segment_box(a, d, h);
    if (c.dist < kCoreTouch) return CapsuleBoxResult::overlap;
    double gap = c.dist - radius;
    D3 n = (c.on_segment - c.on_box) * (1.0 / c.dist);
    if (-dot(m, n) <= kClosing) return CapsuleBoxResult::miss;
    for (int step = 0; gap > kDone; ++step) {
        const double closing = -dot(m, n);
        if (closing <= kClosing) return CapsuleBoxResult::miss;
        t += gap / closing;
        if (t > 1.0 || t < 0.0 || t <= last) return CapsuleBoxResult::miss;
        last = t;
        c = segment_box(a + m * t, d, h);
        if (c.dist < kCoreTouch) return CapsuleBoxResult::overlap;
        gap = c.dist - radius;
        n = (c.on_segment - c.on_box) * (1.0 / c.dist);
        if (step + 1 > kMaxSteps) return CapsuleBoxResult::miss;
    }
    hit.fraction = (float)t;
    hit.normal = bt3(f.to_world(n));
    hit.point = bt3(f.origin + f.to_world(c.on_box + n * box_margin));
    return CapsuleBoxResult::hit;
}

}  // namespace eng
