// Many copies of one mesh drawn in one instanced call: per-instance affine transforms (shear
// allowed), colours and custom data. MultiMeshInstance3D places the set in the world.
#pragma once

#include "engine/render/mesh.h"
#include "engine/render/visual_instance_3d.h"

#include <vector>

namespace eng {

class MultiMesh : public Resource {
public:
    enum TransformFormat { TRANSFORM_2D, TRANSFORM_3D };

    Ref<Mesh> mesh;
    TransformFormat transform_format = TRANSFORM_3D;
    bool use_colors = false;
    bool use_custom_data = false;
    // Instances drawn: -1 draws all.
    int visible_instance_count = -1;

    // Set the flags above before the count; resizing keeps existing instances.
    void set_instance_count(int n);
    int get_instance_count() const { return (int)_transforms.size(); }
    void set_instance_transform(int i, const Transform3D& t);
    Transform3D get_instance_transform(int i) const;
    void set_instance_color(int i, const Color& c);
    Color get_instance_color(int i) const;
    void set_instance_custom_data(int i, const Color& c);
    Color get_instance_custom_data(int i) const;
    // Union of the mesh bounds of every instance, in the multimesh's own space.
    AABB get_aabb() const;

    std::vector<Transform3D> _transforms;
    std::vector<Color> _colors;
    std::vector<Color> _custom;
    uint64_t _version = 1;

private:
    mutable AABB _aabb;
    mutable uint64_t _aabb_version = 0;
    mutable uint64_t _aabb_mesh_version = 0;
};

class MultiMeshInstance3D : public GeometryInstance3D {
public:
    MultiMeshInstance3D() = default;
    explicit MultiMeshInstance3D(Ref<MultiMesh> mm) : multimesh(std::move(mm)) {}
    const char* get_class() const override { return "MultiMeshInstance3D"; }
    Ref<MultiMesh> multimesh;
    AABB get_aabb() const override { return multimesh ? multimesh->get_aabb() : AABB{}; }
};

}  // namespace eng
