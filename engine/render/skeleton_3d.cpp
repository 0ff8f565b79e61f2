/*
 * Keeps each bone's pose as separate position, rotation and scale, and turns them into
 * skeleton-space transforms on demand. Setters only store a channel and mark the pose as changed;
 * the next update_pose(), from a reader or from the node's own processing, rebuilds all bones at
 * once and then moves the attachments.
 */
#include "engine/render/skeleton_3d.h"

namespace eng {

namespace {
// Scales the columns of the rotation, so the scale acts along the bone's own axes before it is
// turned.
Transform3D compose(const Vec3& p, const Quat& q, const Vec3& s) {
    Mat3 r = glm::mat3_cast(q);
    return {Mat3(r[0] * s.x, r[1] * s.y, r[2] * s.z), p};
}
// Splits a rest transform into the three pose channels.
void decompose(const Transform3D& t, Vec3& p, Quat& q, Vec3& s) {
    p = t.origin;
    s = basis_scale(t.basis);
    // A quaternion can only be taken from a pure rotation, so the scale is removed from the basis
    // first.
    q = glm::normalize(glm::quat_cast(basis_orthonormalized(t.basis)));
}
}  // namespace

int Skeleton3D::add_bone(const std::string& name, int parent, const Transform3D& rest) {
    Bone b;
    b.name = name;
    // Checked before the bone is added, so a bone cannot be its own parent; an unknown parent
    // makes it a root.
    b.parent = _valid(parent) ? parent : -1;
    b.rest = rest;
    decompose(rest, b.pos, b.rot, b.scale);
    _bones.push_back(b);
    _changed();
    return (int)_bones.size() - 1;
}

// With duplicate names the first bone added wins.
int Skeleton3D::find_bone(const std::string& name) const {
    for (int i = 0; i < (int)_bones.size(); ++i)
        if (_bones[i].name == name) return i;
    return -1;
}

Transform3D Skeleton3D::get_bone_global_rest(int bone) const {
    Transform3D t;
    // Multiplies each ancestor on the left: bone 2 under 1 under 0 gives rest0 * rest1 * rest2. An
    // invalid index gives the identity.
    for (int b = bone; _valid(b); b = _bones[b].parent) t = _bones[b].rest * t;
    return t;
}

void Skeleton3D::set_bone_pose_position(int bone, const Vec3& p) {
    if (!_valid(bone)) return;
    _bones[bone].pos = p;
    _changed();
}
void Skeleton3D::set_bone_pose_rotation(int bone, const Quat& q) {
    if (!_valid(bone)) return;
    _bones[bone].rot = q;
    _changed();
}
void Skeleton3D::set_bone_pose_scale(int bone, const Vec3& s) {
    if (!_valid(bone)) return;
    _bones[bone].scale = s;
    _changed();
}

Transform3D Skeleton3D::get_bone_pose(int bone) const {
    const Bone& b = _bones[bone];
    return compose(b.pos, b.rot, b.scale);
}

// The reference points into the list that update_pose() refills, so copy it if it must outlast a
// pose change.
const Transform3D& Skeleton3D::get_bone_global_pose(int bone) const {
    update_pose();
    return _global[bone];
}

void Skeleton3D::reset_bone_poses() {
    for (Bone& b : _bones) decompose(b.rest, b.pos, b.rot, b.scale);
    _changed();
}

void Skeleton3D::update_pose() const {
    if (!_dirty) return;
    _dirty = false;
    int n = (int)_bones.size();
    _global.assign(n, Transform3D{});
    // Parents may come after their children in the list: resolve each bone once, walking up.
    std::vector<char> done(n, 0);
    std::vector<int> chain;
    for (int i = 0; i < n; ++i) {
        if (done[i]) continue;
        chain.clear();
        // Collects ancestors up to the first resolved one, then resolves them in reverse. If 0
        // hung from 2 and 2 from 1, the chain 0, 2, 1 would be worked through as 1, 2, 0. The
        // length limit ends the walk even if parents formed a loop.
        for (int b = i; b >= 0 && !done[b] && (int)chain.size() <= n; b = _bones[b].parent) chain.push_back(b);
        for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
            int b = *it;
            Transform3D local = get_bone_pose(b);
            int p = _bones[b].parent;
            _global[b] = p >= 0 && done[p] ? _global[p] * local : local;
            done[b] = 1;
        }
    }
    for (Node* c : get_children()) {
        auto* a = dynamic_cast<BoneAttachment3D*>(c);
        if (!a) continue;
        if (a->_bone == -2) a->_bone = find_bone(a->bone_name);
        // Attachments are direct children, so a skeleton-space transform is their local one.
        if (a->_bone >= 0) a->set_transform(_global[a->_bone]);
    }
}

// Moves the attachments even in frames where nobody asks for a global pose; costs next to nothing
// while the pose is unchanged.
void Skeleton3D::_process(double) { update_pose(); }

}  // namespace eng
