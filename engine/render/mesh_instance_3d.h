// A node that draws a mesh, with a material override for all surfaces or per surface.
#pragma once

#include "engine/render/mesh.h"
#include "engine/render/visual_instance_3d.h"

#include <vector>

namespace eng {

class MeshInstance3D : public GeometryInstance3D {
public:
    MeshInstance3D() = default;
    explicit MeshInstance3D(Ref<Mesh> m) : mesh(std::move(m)) {}
    const char* get_class() const override { return "MeshInstance3D"; }

    Ref<Mesh> mesh;

    void set_surface_override_material(int surface, Ref<Material> m);
    Ref<Material> get_surface_override_material(int surface) const;
    int get_surface_override_material_count() const { return mesh ? mesh->get_surface_count() : 0; }
    // What a surface is drawn with: the override, else the surface's own override, else
    // the mesh's material; null means the default material.
    Ref<Material> get_active_material(int surface) const;

    AABB get_aabb() const override { return mesh ? mesh->get_aabb() : AABB{}; }

    std::vector<Ref<Material>> _surface_overrides;
};

}  // namespace eng
