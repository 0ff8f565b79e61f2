// A node with a 3D transform relative to its 3D parent, and visibility that children inherit.
#pragma once

#include "engine/scene/math.h"
#include "engine/scene/node.h"

namespace eng {

class Node3D : public Node {
public:
    Node3D() { _is_node3d = true; }
    explicit Node3D(std::string name) : Node(std::move(name)) { _is_node3d = true; }
    const char* get_class() const override { return "Node3D"; }

    const Transform3D& get_transform() const { return _local; }
    void set_transform(const Transform3D& t);
    const Transform3D& get_global_transform() const;
    void set_global_transform(const Transform3D& t);

    Vec3 get_position() const { return _local.origin; }
    void set_position(const Vec3& p);
    Vec3 get_global_position() const { return get_global_transform().origin; }
    void set_global_position(const Vec3& p);

    // Euler angles (Y, X, Z order), radians, and per-axis scale; set together they rebuild the basis.
    Vec3 get_rotation() const;
    void set_rotation(const Vec3& euler);
    Vec3 get_rotation_degrees() const;
    void set_rotation_degrees(const Vec3& deg);
    Vec3 get_scale() const;
    void set_scale(const Vec3& s);
    Quat get_quaternion() const;
    void set_quaternion(const Quat& q);
    Mat3 get_basis() const { return _local.basis; }
    void set_basis(const Mat3& b);

    void rotate_y(float angle);
    void rotate_object_local(const Vec3& axis, float angle);
    void translate(const Vec3& offset);
    // Turns -z toward a global point.
    void look_at(const Vec3& target, const Vec3& up = {0, 1, 0});
    Vec3 to_global(const Vec3& local) const { return get_global_transform().xform(local); }
    Vec3 to_local(const Vec3& global) const { return get_global_transform().affine_inverse().xform(global); }

    // A top-level node ignores its parent's transform.
    void set_as_top_level(bool on);
    bool is_set_as_top_level() const { return _top_level; }

    void set_visible(bool v);
    bool is_visible() const { return _visible; }
    void show() { set_visible(true); }
    void hide() { set_visible(false); }
    // False when this node or any 3D ancestor is hidden, or when out of the tree.
    bool is_visible_in_tree() const;

    // Ask for _transform_changed() calls when the global transform changes (bodies, listeners).
    void set_notify_transform(bool on) {
        if (on != _notify_transform) ++_notice_epoch;
        _notify_transform = on;
    }
    virtual void _transform_changed() {}
    virtual void _visibility_changed() {}

    Node3D* get_parent_node3d() const { return as_node3d(get_parent()); }
    // The node as a Node3D, or null; cheaper than a dynamic_cast on the hot transform paths.
    static Node3D* as_node3d(Node* n) { return n && n->_is_node3d ? static_cast<Node3D*>(n) : nullptr; }

    Signal<> visibility_changed;

    // A node that comes under a new parent: its cached global transforms, and those below
    // it, no longer hold.
    void _parent_changed();

private:
    void _invalidate_global();
    void _propagate_visibility();
    // Whether this node or one the transform walk reaches below it asks for notices; kept
    // until its tree's structure or anyone's wish for notices changes.
    bool _notices_below() const;
    static inline uint64_t _notice_epoch = 1;
    mutable const SceneTree* _notices_tree = nullptr;
    mutable uint64_t _notices_serial = 0, _notices_epoch = 0;
    mutable bool _notices = true;

    Transform3D _local;
    mutable Transform3D _global;
    mutable bool _global_dirty = true;
    bool _top_level = false;
    bool _visible = true;
    bool _notify_transform = false;
};

}  // namespace eng
