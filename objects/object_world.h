// What the weather objects (mirror puddles, flare shade) ask of the world session beyond what
// the hero's companions do: the map, the weather, the builder's mirror platforms and reveals.
// The session sits above the objects folder and answers.
#pragma once

#include "engine/scene/math.h"
#include "engine/scene/node.h"
#include "greybox/map_data.h"
#include "player/hero_world.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace eng {
class StaticBody3D;
}

class ObjectWorld : public HeroWorld {
public:
    // The filtered map the world was built from.
    virtual const Map& world_data() const = 0;
    // The song weather's rain 0..1 and its flare state ("", "warn" or "burst"); 0 and "" in a
    // world without weather.
    virtual double rain() const = 0;
    virtual const std::string& flare_state() const = 0;
    // The hidden platforms a mirror puddle of this id shows; null when the map has none.
    virtual std::vector<eng::WeakRef<eng::StaticBody3D>>* mirror_platforms(const std::string& id) const = 0;
    virtual bool has_arg(const std::string& key) const = 0;
    // Milliseconds of the session's clock.
    virtual int64_t _now_ms() const = 0;
    // Shows a hidden pickup; false when the id was not (or no longer) hidden.
    virtual bool reveal(const std::string& id, std::optional<eng::Vec3> at = std::nullopt) = 0;
};
