/*
 * Turns poses given in the character's axes into local bone poses of a skeleton. The constructor
 * does the costly part once: it looks up the bones, stores their rest orientations as seen from
 * the character root and works out the limb pre-turns. After that set_root and set_joint only
 * check the joint and pass it to _write, which uses those stored frames. The rest pose must
 * therefore stay as it was at construction.
 */
#include "anim/rig_adapters64.h"

#include <cmath>

using eng::Mat3;
using eng::Transform3D;
using eng::Vec3;

namespace RigAdapters64 {

namespace {
// The transform of `n` in the space of its ancestor `top`.
Transform3D relative_to(const eng::Node3D* n, const eng::Node3D* top) {
    Transform3D t;
    // Parents multiply on the left, walking upward. If top is not an ancestor, the walk ends at
    // the last 3D parent.
    for (const eng::Node3D* at = n; at && at != top; at = at->get_parent_node3d()) t = at->get_transform() * t;
    return t;
}
}  // namespace

Skel::Skel(eng::Skeleton3D* skeleton, const eng::Node3D* character_root, const std::vector<std::string>& joints) : _skel(skeleton) {
    // With no skeleton the joint list stays empty and _root stays -1, so the setters do nothing.
    if (!_skel) return;
    _skel_xf = relative_to(_skel, character_root);
    _to_char = eng::basis_orthonormalized(_skel_xf.basis);
    _j.resize(joints.size());
    std::vector<Vec3> rest_pos(joints.size(), Vec3(0.0f));
    for (size_t i = 0; i < joints.size(); ++i) {
        J& j = _j[i];
        j.name = joints[i];
        j.bone = _skel->find_bone(j.name);
        // A joint without a bone keeps its slot, so indices still match the caller's list.
        if (j.bone < 0) continue;
        j.rest = _skel->get_bone_rest(j.bone);
        j.rest_rot = glm::normalize(glm::quat_cast(eng::basis_orthonormalized(j.rest.basis)));
        Transform3D g = _skel->get_bone_global_rest(j.bone);
        j.C = eng::basis_orthonormalized(_to_char * g.basis);
        // The transpose is the inverse here because C is orthonormal.
        j.C_inv = glm::transpose(j.C);
        int p = _skel->get_bone_parent(j.bone);
        Mat3 pc = p >= 0 ? eng::basis_orthonormalized(_to_char * _skel->get_bone_global_rest(p).basis) : _to_char;
        j.parent_C_inv = glm::transpose(pc);
        rest_pos[i] = _skel_xf.xform(g.origin);
    }
    _root = joint_index("root");
    if (!has_joint(_root)) _root = joint_index("hips");
    // Limb pre-turns: the rest direction of the limb onto straight down.
    const char* limbs[4][2] = {{"arm_l", "forearm_l"}, {"arm_r", "forearm_r"}, {"thigh_l", "shin_l"}, {"thigh_r", "shin_r"}};
    for (auto& l : limbs) {
        int a = joint_index(l[0]);
        if (!has_joint(a)) continue;
        int c = _skel->find_bone(l[1]);
        if (c < 0) continue;
        Vec3 cp = _skel_xf.xform(_skel->get_bone_global_rest(c).origin);
        Vec3 d = cp - rest_pos[a];
        if (glm::length(d) < 0.001f) continue;
        d = glm::normalize(d);
        Vec3 down(0, -1, 0);
        Vec3 axis = glm::cross(d, down);
        // A limb that already hangs straight down has no turning axis and needs no pre-turn. An
        // arm along +x gets 90 degrees about -z.
        if (glm::length(axis) < 0.0001f) continue;
        float ang = std::acos(std::clamp(glm::dot(d, down), -1.0f, 1.0f));
        _j[a].has_pre = true;
        _j[a].pre = eng::basis_from_axis_angle(glm::normalize(axis), ang);
    }
}

int Skel::joint_index(const std::string& name) const {
    for (size_t i = 0; i < _j.size(); ++i)
        if (_j[i].name == name) return (int)i;
    return -1;
}

void Skel::set_root(const Transform3D& t) {
    if (has_joint(_root)) _write(_j[_root], t.basis, t.origin);
}

void Skel::set_joint(int joint, const Mat3& basis, const Vec3& offset) {
    if (!has_joint(joint) || joint == _root) return;
    _write(_j[joint], basis, offset);
}

void Skel::set_joint(const std::string& joint, const Mat3& basis, const Vec3& offset) { set_joint(joint_index(joint), basis, offset); }

void Skel::_write(const J& j, const Mat3& basis, const Vec3& offset) {
    Vec3 s = eng::basis_scale(basis);
    Mat3 R = eng::basis_orthonormalized(basis);
    if (j.has_pre) R = R * j.pre;
    // Carries the character-frame turn into the bone's own rest axes; an identity basis without a
    // pre-turn gives back the rest rotation.
    Mat3 delta = j.C_inv * R * j.C;
    eng::Quat q = j.rest_rot * glm::normalize(glm::quat_cast(delta));
    _skel->set_bone_pose_rotation(j.bone, glm::normalize(q));
    // The offset is in character axes, while a bone's position is in its parent's.
    _skel->set_bone_pose_position(j.bone, j.rest.origin + j.parent_C_inv * offset);
    if (std::fabs(s.x - 1) > 1e-4f || std::fabs(s.y - 1) > 1e-4f || std::fabs(s.z - 1) > 1e-4f) {
        // Moves the stretch onto the bone's axes: for a bone resting 90 degrees about z, a
        // character y scale of 1.2 becomes its x scale.
        Mat3 sc = j.C_inv * Mat3(Vec3(s.x, 0, 0), Vec3(0, s.y, 0), Vec3(0, 0, s.z)) * j.C;
        _skel->set_bone_pose_scale(j.bone, eng::basis_scale(sc));
    } else if (_skel->get_bone_pose_scale(j.bone) != eng::basis_scale(j.rest.basis)) {
        // A stretch that ended between frames must not stay on the limb.
        _skel->set_bone_pose_scale(j.bone, eng::basis_scale(j.rest.basis));
    }
}

}  // namespace RigAdapters64
