// The figures that dress each spirit kind's plain capsule body, and their per-tick posing:
// swinging arms, chewing jaws, scuttling legs, fluttering hems, spinning halos, flickering
// flames, television static and orbiting question marks. Stateless: the spirit keeps the record.
#pragma once

#include "engine/render/material.h"
#include "engine/render/primitive_mesh.h"
#include "engine/scene/math.h"

#include <string>
#include <vector>

namespace eng {
class Node3D;
}

// The nodes and material a look's posing moves. Nodes are children of the spirit's body.
struct SpiritAnim {
    std::vector<eng::Node3D*> arms;     // joints, in building order
    std::vector<eng::Node3D*> legs;     // joints
    eng::Node3D* jaw = nullptr;
    std::vector<eng::Node3D*> flutter;  // swung about z around their built angles
    std::vector<eng::Node3D*> spin;     // turned about y
    std::vector<eng::Node3D*> flicker;  // uniformly scaled
    eng::Ref<eng::StandardMaterial3D> static_mat;  // the wraith's screen
    eng::Node3D* orbit = nullptr;
};

// What `SpiritLook::build` returned; `built` is false for a spirit that has none yet.
struct SpiritLookRecord {
    bool built = false;
    SpiritAnim anim;
};

class SpiritLook {
public:
    SpiritLook() = delete;

    static const eng::Color DARK;  // 140a1c, outlines and ink

    // Adds the kind's parts under `body`; an unknown kind adds nothing and gets an empty anim.
    static SpiritLookRecord build(eng::Node3D* body, const std::string& kind, eng::Ref<eng::StandardMaterial3D> base,
                                  double r, double h);
    // Poses one frame: t the spirit's running time, dt the tick, chasing the lively pose.
    static void animate(SpiritAnim& anim, double t, double dt, bool chasing, const std::string& kind);

    static eng::Ref<eng::StandardMaterial3D> glow(const eng::Color& c, double e = 2.5);
    static eng::Ref<eng::CylinderMesh> cone(double r, double h, int seg = 8);

    // An arm: a joint at the shoulder holding the limb capsule and its claws. Returns the joint.
    static eng::Node3D* _arm(eng::Node3D* body, eng::Ref<eng::Material> m, const eng::Vec3& shoulder, double length,
                             double thick, int claws, double claw_len, eng::Ref<eng::Material> claw_m);
};
