// How the hero's attacks reach the map's objects. An object that takes strikes joins the node
// group "hittable" and answers Hittable; one that takes Bass Drops joins "slammable" and
// answers Slammable; one that breaks when the hero slides or dives into it also answers
// SlideHittable. The world rules find each by one cast; the answer says whether the object
// took the hit (each object applies its own reach on top of the rules' coarse filter).
#pragma once

#include "engine/scene/math.h"

#include <string>

class Hittable {
public:
    virtual ~Hittable() = default;
    // A strike sphere at `center` of `radius`; kind "punch", "kick" or "dive".
    virtual bool on_hit(const eng::Vec3& center, double radius, const std::string& kind) = 0;
};

class Slammable {
public:
    virtual ~Slammable() = default;
    // A Bass Drop landing at `pos` with slam radius `radius`.
    virtual bool on_slam(const eng::Vec3& pos, double radius) = 0;
};

// Touched by the hero's last move while he belly-slides or dives: offered
// on_hit(hero position, 1.0, "dive"), with no strike needed.
class SlideHittable : public virtual Hittable {};
