/*
 * Stores each node's local transform and works out the global one only when asked. Setters change
 * the local value and mark the node and the subtree that follows it dirty; a later read multiplies
 * down from the nearest clean ancestor and caches the result. Nodes that asked for notices are
 * told during the marking walk, and a cached answer lets that walk skip subtrees where nobody
 * asked. Visibility changes spread down in the same way, stopping at hidden children.
 */
#include "engine/scene/node3d.h"

#include "engine/scene/scene_tree.h"

namespace eng {

void Node3D::set_transform(const Transform3D& t) {
    _local = t;
    _invalidate_global();
}

// Reading cleans the ancestors it depends on first. With translations only, a parent at x = 10 and
// a local x of 2 give 12. The reference is to the cache, so copy it before changing the node.
const Transform3D& Node3D::get_global_transform() const {
    if (_global_dirty) {
        Node3D* p = _top_level ? nullptr : get_parent_node3d();
        _global = p ? p->get_global_transform() * _local : _local;
        _global_dirty = false;
    }
    return _global;
}

void Node3D::set_global_transform(const Transform3D& t) {
    Node3D* p = _top_level ? nullptr : get_parent_node3d();
    // Undoes the parent's part: with the parent at x = 10, a wanted 12 is stored as 2. The
    // parent's transform must be invertible.
    set_transform(p ? p->get_global_transform().affine_inverse() * t : t);
}

void Node3D::set_position(const Vec3& p) {
    _local.origin = p;
    _invalidate_global();
}

void Node3D::set_global_position(const Vec3& p) {
    Transform3D g = get_global_transform();
    g.origin = p;
    set_global_transform(g);
}

Vec3 Node3D::get_rotation() const { return euler_from_basis(_local.basis); }

void Node3D::set_rotation(const Vec3& euler) {
    // Read before the basis is replaced, as scale lives only in the lengths of its columns.
    Vec3 s = get_scale();
    Mat3 r = basis_from_euler(euler);
    _local.basis = Mat3(r[0] * s.x, r[1] * s.y, r[2] * s.z);
    _invalidate_global();
}

Vec3 Node3D::get_rotation_degrees() const {
    Vec3 r = get_rotation();
    return {rad_to_deg(r.x), rad_to_deg(r.y), rad_to_deg(r.z)};
}

void Node3D::set_rotation_degrees(const Vec3& d) { set_rotation({deg_to_rad(d.x), deg_to_rad(d.y), deg_to_rad(d.z)}); }

Vec3 Node3D::get_scale() const { return basis_scale(_local.basis); }

void Node3D::set_scale(const Vec3& s) {
    Mat3 r = basis_orthonormalized(_local.basis);
    // A negative determinant means a mirrored basis; negating three columns flips the
    // determinant's sign.
    if (glm::determinant(_local.basis) < 0) r = Mat3(-r[0], -r[1], -r[2]);
    _local.basis = Mat3(r[0] * s.x, r[1] * s.y, r[2] * s.z);
    _invalidate_global();
}

Quat Node3D::get_quaternion() const { return glm::quat_cast(basis_orthonormalized(_local.basis)); }

void Node3D::set_quaternion(const Quat& q) {
    Vec3 s = get_scale();
    Mat3 r = glm::mat3_cast(glm::normalize(q));
    _local.basis = Mat3(r[0] * s.x, r[1] * s.y, r[2] * s.z);
    _invalidate_global();
}

void Node3D::set_basis(const Mat3& b) {
    _local.basis = b;
    _invalidate_global();
}

void Node3D::rotate_y(float angle) {
    // Multiplying on the left turns about the parent's Y axis; rotate_object_local multiplies on
    // the right to turn about the node's own axis.
    _local.basis = basis_from_axis_angle({0, 1, 0}, angle) * _local.basis;
    _invalidate_global();
}

void Node3D::rotate_object_local(const Vec3& axis, float angle) {
    _local.basis = _local.basis * basis_from_axis_angle(axis, angle);
    _invalidate_global();
}

void Node3D::translate(const Vec3& offset) {
    // The offset runs along the node's own axes and is scaled with them: at scale 2 an offset of 1
    // moves it 2.
    _local.origin += _local.basis * offset;
    _invalidate_global();
}

void Node3D::look_at(const Vec3& target, const Vec3& up) {
    Transform3D g = get_global_transform();
    Vec3 s = basis_scale(g.basis);
    Transform3D l = g.looking_at(target, up);
    l.basis = Mat3(l.basis[0] * s.x, l.basis[1] * s.y, l.basis[2] * s.z);
    set_global_transform(l);
}

void Node3D::set_as_top_level(bool on) {
    if (on == _top_level) return;
    // Taken under the old flag and put back under the new one, so the node stays where it is while
    // its local transform changes. The epoch moves because cached notice answers leave out
    // top-level children.
    Transform3D g = get_global_transform();
    _top_level = on;
    ++_notice_epoch;
    set_global_transform(g);
}

void Node3D::set_visible(bool v) {
    if (v == _visible) return;
    _visible = v;
    _propagate_visibility();
}

bool Node3D::is_visible_in_tree() const {
    if (!is_inside_tree()) return false;
    // The walk ends at the first parent that is not a Node3D, so a plain Node in between cuts the
    // inheritance.
    for (const Node3D* n = this; n; n = n->get_parent_node3d())
        if (!n->_visible) return false;
    return true;
}

void Node3D::_propagate_visibility() {
    _visibility_changed();
    visibility_changed.emit();
    for (Node* c : get_children())
        if (auto c3 = as_node3d(c))
            if (c3->_visible) c3->_propagate_visibility();
}

void Node3D::_invalidate_global() {
    // A clean node has clean ancestors, so below a node that was dirty already every node
    // is dirty too: such a subtree is walked only for the notices it asked for.
    _global_dirty = true;
    // Called after the flag is set, so a handler that reads the global transform gets the new one.
    if (_notify_transform) _transform_changed();
    for (Node* c : get_children())
        if (auto c3 = as_node3d(c))
            if (!c3->_top_level && (!c3->_global_dirty || c3->_notices_below())) c3->_invalidate_global();
}

void Node3D::_parent_changed() {
    _global_dirty = true;
    for (Node* c : get_children())
        if (auto c3 = as_node3d(c))
            if (!c3->_top_level && !c3->_global_dirty) c3->_parent_changed();
}

// The cached answer holds while the tree, its structure serial and the epoch shared by all Node3Ds
// are unchanged. Top-level children are left out because the transform walk does not enter them.
bool Node3D::_notices_below() const {
    const SceneTree* t = get_tree();
    if (!t) return true;  // off the tree its structure is not tracked
    if (_notices_tree != t || _notices_serial != t->get_structure_serial() || _notices_epoch != _notice_epoch) {
        bool any = _notify_transform;
        for (Node* c : get_children()) {
            if (any) break;
            if (auto c3 = as_node3d(c))
                if (!c3->_top_level && c3->_notices_below()) any = true;
        }
        _notices_tree = t;
        _notices_serial = t->get_structure_serial();
        _notices_epoch = _notice_epoch;
        _notices = any;
    }
    return _notices;
}

}  // namespace eng
