// Writes character-frame joint rotations into a skinned rig's skeleton. The rig's bones may
// have any rest orientation: each joint is turned about the character axes (x right, y up,
// forward -z) as carried by its parents, and upper arms and thighs are pre-turned so that
// zero angles hang them straight down.
#pragma once

#include "engine/render/skeleton_3d.h"

#include <string>
#include <vector>

namespace RigAdapters64 {

class Skel {
public:
    // `character_root` is the node whose frame the poses are in (an ancestor of the skeleton);
    // `joints` the joint names in the animator's order; "root" (or else "hips") is the root joint.
    Skel(eng::Skeleton3D* skeleton, const eng::Node3D* character_root, const std::vector<std::string>& joints);

    // The root joint's transform (rotation with scale, and offset), in the character frame.
    void set_root(const eng::Transform3D& t);
    // Any other joint by its index in `joints`; the root joint is refused. `basis` may scale.
    void set_joint(int joint, const eng::Mat3& basis, const eng::Vec3& offset = eng::Vec3(0.0f));
    void set_joint(const std::string& joint, const eng::Mat3& basis, const eng::Vec3& offset = eng::Vec3(0.0f));

    int joint_index(const std::string& name) const;
    int root_joint() const { return _root; }
    bool has_joint(int j) const { return j >= 0 && j < (int)_j.size() && _j[j].bone >= 0; }
    int bone_of(int j) const { return has_joint(j) ? _j[j].bone : -1; }
    // Skeleton space to character frame (rotation part only, orthonormal).
    const eng::Mat3& to_character() const { return _to_char; }
    // The skeleton's whole transform seen from the character root.
    const eng::Transform3D& skeleton_in_character() const { return _skel_xf; }
    bool has_preturn(int j) const { return has_joint(j) && _j[j].has_pre; }
    eng::Skeleton3D* skeleton() const { return _skel; }

private:
    struct J {
        std::string name;
        int bone = -1;
        eng::Transform3D rest;   // relative to the parent bone
        eng::Quat rest_rot{1, 0, 0, 0};
        eng::Mat3 C{1.0f}, C_inv{1.0f};  // rest orientation in the character frame
        eng::Mat3 parent_C_inv{1.0f};
        bool has_pre = false;
        eng::Mat3 pre{1.0f};
    };
    void _write(const J& j, const eng::Mat3& basis, const eng::Vec3& offset);

    eng::Skeleton3D* _skel = nullptr;
    eng::Mat3 _to_char{1.0f};
    eng::Transform3D _skel_xf;
    std::vector<J> _j;
    int _root = -1;
};

}  // namespace RigAdapters64
