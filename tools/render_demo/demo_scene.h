// Scenes for checking the renderer by eye and by the clock: a small lit demo and a crowd of
// boxes with many omni lights at the size of a dressed world.
#pragma once

#include "engine/scene/node3d.h"

namespace demo {

// Floor, boxes, a sphere, a torus, a 3D label, a sun with shadow, two omni lights and fog.
void build_demo(eng::Node3D* root);
// `boxes` mesh instances in 30 sizes and 20 materials, `lights` omni lights, sun, sky and fog.
void build_crowd(eng::Node3D* root, int boxes, int lights);

}  // namespace demo
