// A skeleton: named bones with parents, rest transforms and a writable pose (position,
// rotation, scale relative to the parent). Global poses are in the skeleton's own space and
// rebuilt lazily after a pose change; bone attachments below the skeleton follow them.
#pragma once

#include "engine/scene/node3d.h"

#include <string>
#include <vector>

namespace eng {

class BoneAttachment3D;

class Skeleton3D : public Node3D {
public:
    Skeleton3D() = default;
    explicit Skeleton3D(std::string name) : Node3D(std::move(name)) {}
    const char* get_class() const override { return "Skeleton3D"; }

    // Adds a bone with a rest transform relative to its parent (-1: none); its pose starts
    // at the rest. The parent must already exist.
    int add_bone(const std::string& name, int parent = -1, const Transform3D& rest = {});
    int find_bone(const std::string& name) const;  // -1 when absent
    int get_bone_count() const { return (int)_bones.size(); }
    const std::string& get_bone_name(int bone) const { return _bones[bone].name; }
    int get_bone_parent(int bone) const { return _valid(bone) ? _bones[bone].parent : -1; }

    const Transform3D& get_bone_rest(int bone) const { return _bones[bone].rest; }
    // The rest transform in skeleton space.
    Transform3D get_bone_global_rest(int bone) const;

    void set_bone_pose_position(int bone, const Vec3& p);
    void set_bone_pose_rotation(int bone, const Quat& q);
    void set_bone_pose_scale(int bone, const Vec3& s);
    Vec3 get_bone_pose_position(int bone) const { return _bones[bone].pos; }
    Quat get_bone_pose_rotation(int bone) const { return _bones[bone].rot; }
    Vec3 get_bone_pose_scale(int bone) const { return _bones[bone].scale; }
    // The pose relative to the parent, and in skeleton space.
    Transform3D get_bone_pose(int bone) const;
    const Transform3D& get_bone_global_pose(int bone) const;
    // Puts every bone back to its rest.
    void reset_bone_poses();

    // Rebuilds the global poses if a pose changed and moves the attachments onto them.
    void update_pose() const;
    // Counts pose changes; skinned meshes use it to skip unchanged frames.
    uint64_t pose_version() const { return _version; }

    void _process(double dt) override;

private:
    struct Bone {
        std::string name;
        int parent = -1;
        Transform3D rest;
        Vec3 pos{0.0f};
        Quat rot{1, 0, 0, 0};
        Vec3 scale{1.0f};
    };
    bool _valid(int b) const { return b >= 0 && b < (int)_bones.size(); }
    void _changed() {
        _dirty = true;
        ++_version;
    }
    std::vector<Bone> _bones;
    mutable std::vector<Transform3D> _global;
    mutable bool _dirty = true;
    uint64_t _version = 1;
};

// A node that follows one bone of the skeleton it sits under (directly), like a socket.
class BoneAttachment3D : public Node3D {
public:
    BoneAttachment3D() = default;
    explicit BoneAttachment3D(std::string name, std::string bone = {}) : Node3D(std::move(name)), bone_name(std::move(bone)) {}
    const char* get_class() const override { return "BoneAttachment3D"; }
    std::string bone_name;
    int _bone = -2;  // resolved on first use; -1 when the bone does not exist
};

}  // namespace eng
