// The character's sweep against a box without the general convex machinery: a capsule (a
// segment with a radius) moved along a line against a box with rounded edges (a smaller box
// with the edge radius around it), worked in double precision with an exact distance.
// It walks the gap the way Bullet's continuous collision does (advance by the gap over the
// closing speed, done within a millimetre), so its answers match that query's.
#pragma once

#include <bullet/LinearMath/btTransform.h>

class btBoxShape;
class btCapsuleShape;

namespace eng {

struct CapsuleBoxHit {
    float fraction = 1.0f;  // share of the motion before contact
    btVector3 normal{0, 0, 0};  // out of the box, unit
    btVector3 point{0, 0, 0};   // on the box's surface
};

enum class CapsuleBoxResult {
    miss,      // no contact along the motion (or the motion leaves it)
    hit,       // contact, described in the hit
    overlap,   // the capsule's core starts inside the box's core: ask the general query
};

// The capsule (or a sphere, half height 0) at `from` moved by `motion`, against the box at `box_at`.
CapsuleBoxResult capsule_box_sweep(const btCapsuleShape& capsule, const btTransform& from, const btVector3& motion,
                                   const btBoxShape& box, const btTransform& box_at, CapsuleBoxHit& hit);

// The gap between the capsule and the box where they stand (negative: overlapping); minus
// infinity when the capsule's core is inside the box's.
double capsule_box_gap(const btCapsuleShape& capsule, const btTransform& at, const btBoxShape& box,
                       const btTransform& box_at);

}  // namespace eng
