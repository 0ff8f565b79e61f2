// One attack trail: a short bright arc around the hero (a crescent swept about the body for
// punches and the spin kick, a vertical arc in front for the dive), rebuilt every frame as an
// immediate mesh under the hero's visual, freeing itself at the end of its short life.
#pragma once

#include "engine/render/material.h"
#include "engine/render/mesh_instance_3d.h"
#include "engine/render/surface_tool.h"
#include "engine/scene/variant.h"

#include <map>
#include <string>

class Swoosh64 : public eng::MeshInstance3D {
public:
    // Arc angles in degrees; lengths in animation units (the parent's frame).
    float a0 = -100, a1 = 10;
    float radius = 0.55f, height = 0.45f, width = 0.16f;
    double life = 0.2;
    std::string axis = "y";
    eng::Color color{1.0f, 0.96f, 0.84f, 0.85f};
    double age = 0.0;
    eng::Ref<eng::ImmediateMesh> _mesh;

    Swoosh64();
    const char* get_class() const override { return "Swoosh64"; }

    // Reads "a0", "a1", "r", "h", "w", "life" and "axis" (each with its default) and adds the
    // trail under the parent; without one there is no trail (null).
    static Swoosh64* spawn(eng::Node* parent, const std::map<std::string, eng::Variant>& cfg);
    // The one material every trail draws with; made by the first trail.
    static eng::Ref<eng::StandardMaterial3D> shared_material();
    static void clear_caches();

    void _enter_tree() override;
    void _process(double dt) override;
    // Rebuilds the arc for the current age; returns the number of strips drawn.
    int _build();
    // A point of the arc's circle for angle a (degrees), radius r and lift l.
    eng::Vec3 _circle(float a, float r, float l) const;

private:
    void _strip(float p, float q, float strip_w, float offset, bool radial, const eng::Color& c, float inner_alpha, float fade);
};
