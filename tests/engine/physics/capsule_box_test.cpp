// The capsule-against-box sweep answers as Bullet's continuous convex query does (the one the
// character's sweep used before): hit or miss, the share of the motion, the normal and the
// contact point, on faces, rounded edges and corners, for small boxes and a ground 800 m wide.
#include "engine/physics/capsule_box.h"

#include <bullet/BulletCollision/CollisionShapes/btBoxShape.h>
#include <bullet/BulletCollision/CollisionShapes/btCapsuleShape.h>
#include <bullet/BulletCollision/NarrowPhaseCollision/btContinuousConvexCollision.h>
#include <bullet/BulletCollision/NarrowPhaseCollision/btGjkEpaPenetrationDepthSolver.h>
#include <bullet/BulletCollision/NarrowPhaseCollision/btVoronoiSimplexSolver.h>
#include <gtest/gtest.h>

#include <random>

using namespace eng;

namespace {

// Checks capsule_box_sweep against a reference computed on the spot by Bullet's own continuous
// cast, so no expected contacts are written by hand. general() runs that cast and returns its
// answer in this struct; expect_same() runs both queries on one set of inputs and compares them.
// The tests feed it named cases, then scattered ones, and last check the overlap result by itself.
// normal and point are left unset on a miss, so test hit before reading them.
struct General {
    bool hit = false;
    float fraction = 1.0f;
    btVector3 normal, point;
};

// What btCollisionWorld's convex sweep does for one convex pair.
General general(const btCapsuleShape& cap, const btTransform& from, const btVector3& motion, const btBoxShape& box,
                const btTransform& at) {
    btVoronoiSimplexSolver simplex;
    btGjkEpaPenetrationDepthSolver epa;
    btContinuousConvexCollision cast(&cap, &box, &simplex, &epa);
    btConvexCast::CastResult r;
    r.m_allowedPenetration = 0.0f;
    btTransform to = from;
    // Only the origin changes between from and to, and the box gets the same transform twice
    // below, so the cast is a pure translation against a still box.
    to.setOrigin(from.getOrigin() + motion);
    General g;
    // A normal shorter than 0.01 (squared, 0.0001) counts as a miss, which also keeps normalized()
    // below from dividing by almost nothing.
    if (cast.calcTimeOfImpact(from, to, at, at, r) && r.m_normal.length2() > 0.0001f) {
        g.hit = true;
        g.fraction = r.m_fraction;
        g.normal = r.m_normal.normalized();
        g.point = r.m_hitPoint;
    }
    return g;
}

// The angle is in radians. At zero the axis is never used and the rotation stays exactly identity.
btTransform place(const btVector3& origin, const btVector3& axis = {0, 1, 0}, float angle = 0.0f) {
    btTransform t;
    t.setIdentity();
    if (angle != 0.0f) t.setRotation(btQuaternion(axis.normalized(), angle));
    t.setOrigin(origin);
    return t;
}

btBoxShape make_box(const btVector3& half, float margin) {
    btBoxShape b(half);
    b.setMargin(margin);  // keeps the outer size, rounds the edges
    return b;
}

// Same answer: hit or miss alike; for hits the contact within 2 mm along the motion, the
// normal within about 2.5 degrees and the point within 2 cm.
void expect_same(const btCapsuleShape& cap, const btTransform& from, const btVector3& motion, const btBoxShape& box,
                 const btTransform& at) {
    General g = general(cap, from, motion, box, at);
    CapsuleBoxHit h;
    CapsuleBoxResult r = capsule_box_sweep(cap, from, motion, box, at, h);
    // A fatal assertion leaves only this function, so the calling loops still go on to their next
    // sweep.
    ASSERT_NE(r, CapsuleBoxResult::overlap);
    ASSERT_EQ(r == CapsuleBoxResult::hit, g.hit) << "general fraction " << g.fraction;
    if (!g.hit) return;
    // Fractions are scaled to metres so the tolerance doesn't depend on sweep length: over a 1.5 m
    // motion, 2 mm is a fraction of about 0.0013.
    EXPECT_NEAR(h.fraction * motion.length(), g.fraction * motion.length(), 2e-3f);
    EXPECT_GT(h.normal.dot(g.normal), 0.999f) << h.normal.x() << " " << h.normal.y() << " " << h.normal.z();
    // The dot product above reads as a cosine only for unit vectors; an overlong normal could pass
    // it while pointing elsewhere.
    EXPECT_NEAR(h.normal.length(), 1.0f, 1e-5f);
    EXPECT_LT((h.point - g.point).length(), 0.02f);
}

}  // namespace

TEST(CapsuleBox, MeetsFacesEdgesAndCornersAsTheGeneralQuery) {
    // Bullet's capsule height excludes the caps, so the centre sits 0.5 + 0.3 = 0.8 above the
    // lowest point. On the small box, whose top is at 0.5, it rests at y = 1.3; the rows at 1.301
    // and 1.3005 start 1 mm and 0.5 mm clear.
    const btCapsuleShape cap(0.3f, 1.0f);
    const btBoxShape small = make_box({1, 0.5f, 1}, 0.01f);
    const btBoxShape wide = make_box({400, 0.5f, 400}, 0.01f);
    struct Row {
        const char* what;
        const btBoxShape* box;
        btTransform at;
        btVector3 from, motion;
    };
    const btTransform level = place({0, 0, 0});
    const btTransform turned = place({0, 0, 0}, {0, 1, 0}, 0.5f);
    const btTransform tilted = place({0, 0, 0}, {1, 0, 0.3f}, 0.35f);
    // Lowered by its half height, which puts the top face at y = 0; a start at 0.8009 is then 0.9
    // mm above it.
    const btTransform far_ground = place({0, -0.5f, 0});
    const Row rows[] = {
        {"falling onto the top", &small, level, {0.2f, 2.0f, 0.1f}, {0, -1.5f, 0}},
        {"running into a side", &small, level, {-2.0f, 0.4f, 0.3f}, {1.5f, 0, 0}},
        {"down onto the rounded edge", &small, level, {1.25f, 1.5f, 0}, {0, -1.0f, 0}},
        {"slanting onto a corner", &small, turned, {1.6f, 1.9f, 1.4f}, {-0.9f, -1.2f, -0.7f}},
        {"onto a tilted top", &small, tilted, {0.1f, 2.2f, -0.2f}, {0.3f, -1.6f, 0.2f}},
        {"passing beside", &small, level, {-2.0f, 0.4f, 1.5f}, {4.0f, 0, 0}},
        {"short of the top", &small, level, {0, 2.0f, 0}, {0, -0.5f, 0}},
        {"leaving the top", &small, level, {0, 1.301f, 0}, {0.5f, 0.2f, 0}},
        {"along the top", &small, level, {0, 1.3005f, 0}, {0.5f, 0, 0.2f}},
        {"resting on the top, pushed down and on", &small, level, {0, 1.3009f, 0}, {0.18f, -0.0083f, 0}},
        {"on a wide ground far from its middle", &wide, far_ground, {-270.0f, 0.8009f, -160.0f}, {0.07f, -0.0083f, 0.16f}},
        {"falling onto a wide ground", &wide, far_ground, {-270.0f, 1.5f, -160.0f}, {0.1f, -0.9f, 0.05f}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        expect_same(cap, place(row.from), row.motion, *row.box, row.at);
    }
}

TEST(CapsuleBox, AgreesOnScatteredSweepsNearTheBox) {
    const btCapsuleShape cap(0.35f, 0.9f);
    const btBoxShape box = make_box({1.5f, 0.75f, 0.6f}, 0.01f);
    const btTransform at = place({3, 1, -2}, {0.2f, 1, 0.1f}, 0.8f);
    // The fixed seed repeats the same sweeps on every run of one build. The order in which
    // constructor arguments draw is up to the compiler, so a sweep number may mean another sweep
    // elsewhere.
    std::mt19937 rng(5);
    std::uniform_real_distribution<float> u(-1.0f, 1.0f);
    int hits = 0, compared = 0;
    for (int i = 0; i < 400; ++i) {
        const btVector3 from = at.getOrigin() + btVector3(u(rng), u(rng), u(rng)) * 3.5f;
        const btVector3 motion = btVector3(u(rng), u(rng), u(rng)) * 3.0f;
        const btTransform start = place(from);
        CapsuleBoxHit h;
        // expect_same() fails on overlap, so starts that report it must be skipped here.
        if (capsule_box_sweep(cap, start, motion, box, at, h) == CapsuleBoxResult::overlap) continue;
        // Sweeps that only graze the box are a coin toss for either: compare the clear ones.
        General g = general(cap, start, motion, box, at);
        // Drops reference hits whose motion is within about 3 degrees of the surface. Reference
        // misses are still compared, so a hit reported only by the box sweep fails.
        if (g.hit && -g.normal.dot(motion.normalized()) < 0.05f) continue;
        SCOPED_TRACE(testing::Message() << "sweep " << i);
        expect_same(cap, start, motion, box, at);
        hits += g.hit;
        ++compared;
    }
    // Keeps the skips above from emptying the test: at most 99 of the 400 sweeps may drop out, and
    // misses alone can't satisfy it.
    EXPECT_GT(compared, 300);
    EXPECT_GT(hits, 50);
}

TEST(CapsuleBox, CoreInsideTheBoxIsLeftToTheGeneralQuery) {
    const btCapsuleShape cap(0.3f, 1.0f);
    const btBoxShape box = make_box({1, 1, 1}, 0.01f);
    CapsuleBoxHit h;
    // The capsule's axis runs from y = 0 to y = 1 at x = 0.2, within a box reaching 1 each way.
    EXPECT_EQ(capsule_box_sweep(cap, place({0.2f, 0.5f, 0}), {1, 0, 0}, box, place({0, 0, 0}), h),
              CapsuleBoxResult::overlap);
}
