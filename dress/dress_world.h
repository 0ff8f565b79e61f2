// What the dressing pieces (the dresser, the hub's fountain, the song pulse) ask of the world
// session: the world they dress and the light and sky it is seen in. The session sits above
// the dress folder and answers.
#pragma once

#include "engine/scene/node.h"
#include "greybox/map_data.h"

#include <string>
#include <vector>

namespace eng {
class DirectionalLight3D;
class Environment;
class Node3D;
class ProceduralSkyMaterial;
}  // namespace eng
class SongPulse;

class DressWorld {
public:
    virtual ~DressWorld() = default;
    // The world's root node: what the dressing makes goes under it.
    virtual eng::Node3D* world_root() = 0;
    virtual const std::string& world_map() const = 0;
    // The filtered map the world was built from.
    virtual const Map& world_data() const = 0;
    // The world's environment, sun and sky; null before they are made.
    virtual eng::Environment* world_env() const = 0;
    virtual eng::DirectionalLight3D* world_sun() const = 0;
    virtual eng::ProceduralSkyMaterial* world_sky() const = 0;
    // The song pulse; null without one.
    virtual SongPulse* song_pulse() const = 0;
    // The builder's floating spinners (tapes, entries); null before the world is built.
    virtual const std::vector<eng::WeakRef<eng::Node3D>>* spinners() const = 0;
};
