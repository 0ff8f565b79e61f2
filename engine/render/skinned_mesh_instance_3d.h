// A mesh deformed on the GPU by a skeleton: each vertex carries four bone slots and weights
// (SurfaceArrays::bones, weights), slot k of the skin is driven by bone joints[k] with the
// inverse bind matrix inverse_binds[k]. The renderer draws it with the skinned shader variant.
#pragma once

#include "engine/render/mesh_instance_3d.h"
#include "engine/render/skeleton_3d.h"
#include "engine/scene/object_id.h"

#include <vector>

namespace eng {

struct Skin {
    std::vector<int> joints;           // skin slot -> bone index of the skeleton
    std::vector<Mat4> inverse_binds;   // skin slot -> mesh space to the bone's bind space
};

class SkinnedMeshInstance3D : public MeshInstance3D {
public:
    // More slots than this are not drawn skinned (the uniform array of the shader).
    static constexpr int MAX_BONES = 64;

    SkinnedMeshInstance3D() = default;
    const char* get_class() const override { return "SkinnedMeshInstance3D"; }

    Skeleton3D* skeleton = nullptr;  // must outlive this node (it is an ancestor or sibling)
    Skin skin;

    // Per slot: mesh space at bind time to mesh space now (skeleton pose in this node's frame).
    // Empty when there is no skeleton or too many slots.
    const std::vector<Mat4>& bone_matrices() const;

private:
    mutable std::vector<Mat4> _mats;
};

}  // namespace eng
