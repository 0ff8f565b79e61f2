/*
 * Turns a skeleton's current pose into one matrix per skin slot, refilling one buffer on each
 * call.
 */
#include "engine/render/skinned_mesh_instance_3d.h"

namespace eng {

const std::vector<Mat4>& SkinnedMeshInstance3D::bone_matrices() const {
    _mats.clear();
    int n = (int)skin.joints.size();
    if (!skeleton || n == 0 || n > MAX_BONES) return _mats;
    skeleton->update_pose();
    // Bones live in skeleton space; the vertices in this node's space.
    Mat4 to_mesh = glm::inverse(get_global_transform().mat4()) * skeleton->get_global_transform().mat4();
    _mats.resize(n);
    for (int k = 0; k < n; ++k) {
        int b = skin.joints[k];
        Mat4 ibm = k < (int)skin.inverse_binds.size() ? skin.inverse_binds[k] : Mat4(1.0f);
        // A joint outside the skeleton gets identity, so later slots keep their index.
        if (b < 0 || b >= skeleton->get_bone_count()) {
            _mats[k] = Mat4(1.0f);
            continue;
        }
        // Applied right to left: bind space, posed bone, this node's space.
        _mats[k] = to_mesh * skeleton->get_bone_global_pose(b).mat4() * ibm;
    }
    return _mats;
}

}  // namespace eng
