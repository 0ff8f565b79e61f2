// Collision objects: layers, shapes and the Bullet object, registered with the space of the
// node's world while the node is in a tree.
#include "engine/physics/collision_object3d.h"

#include "engine/physics/bt_convert.h"
#include "engine/physics/physics_space.h"
#include "engine/scene/scene_tree.h"

#include <cstdio>

namespace eng {

CollisionObject3D::CollisionObject3D(bool is_area) : _is_area(is_area) {
    _bt = std::make_unique<btCollisionObject>();
    _bt->setUserPointer(this);
    _bt->setUserIndex(is_area ? 1 : 0);
    set_notify_transform(true);
    // Signals rather than _enter_tree overrides, so subclasses may override those freely.
    _entered_conn = tree_entered.connect([this] { _on_tree_entered(); });
    _exiting_conn = tree_exiting.connect([this] { _on_tree_exiting(); });
}

CollisionObject3D::~CollisionObject3D() {
    // Deleted while still in a tree, the base node leaves it after this part is gone.
    tree_entered.disconnect(_entered_conn);
    tree_exiting.disconnect(_exiting_conn);
    // Leaves the space before the members go, since _bt is destroyed right after this body and the
    // space must not be left holding it.
    if (_space) _space->_unregister(this);
    for (auto& e : _shapes)
        if (e.shape) e.shape->_remove_owner(this);
}

void CollisionObject3D::_on_tree_entered() {
    World3D* w = get_world_3d();
    if (!w) return;
    PhysicsSpace& s = w->ext<PhysicsSpace>();
    // Registration comes first: _update_membership returns at once while _space is null. The
    // transform is synced before membership, so the object joins the Bullet world already in its
    // place.
    s._register(this, get_tree());
    _sync_transform();
    _update_membership();
    _physics_entered();
}

void CollisionObject3D::_on_tree_exiting() {
    if (!_space) return;
    _physics_exiting();
    // Tested again because the _physics_exiting hook runs in between and may have ended the
    // registration.
    if (_space) _space->_unregister(this);
}

// Only clears local state and never calls back into the space. With _space null, the destructor
// and the tree exit both skip unregistering.
void CollisionObject3D::_space_destroyed() {
    _space = nullptr;
    _in_bt_world = false;
    _space_index = -1;
}

Transform3D CollisionObject3D::_rigid_transform() const { return rigid_part(get_global_transform()); }

void CollisionObject3D::_sync_transform() {
    _bt->setWorldTransform(to_bt(_rigid_transform()));
    _area_stale = true;
    _area_box_valid = false;
    if (_in_bt_world && _space) _space->_update_aabb(this);
}

// Moves made outside a space are ignored here; _on_tree_entered syncs the transform on entry.
void CollisionObject3D::_transform_changed() {
    if (_space) _sync_transform();
}

void CollisionObject3D::_update_membership() {
    if (!_space) return;
    // The mask plays no part: an object on layer 0 stays out of the Bullet world even if its mask
    // is set, and so does one without a usable shape.
    bool want = _layer != 0 && !_child_to_index.empty();
    if (want != _in_bt_world) _space->_set_in_world(this, want);
}

// --- layers

void CollisionObject3D::set_collision_layer(uint32_t layer) {
    if (layer == _layer) return;
    // Areas that watched the old layer or watch the new one must look again.
    if (_space) _space->_note_moved(this);
    _layer = layer;
    if (_space) _space->_note_moved(this);
    // Going between zero and a nonzero layer can move the object into or out of the Bullet world.
    _update_membership();
}

void CollisionObject3D::set_collision_mask(uint32_t mask) {
    if (mask != _mask) _area_stale = true;
    _mask = mask;
}

// Layers count from 1: layer 1 is bit 0 and layer 32 is bit 31. Any other number gives an empty
// mask, so the setters change nothing and the getters return false.
static uint32_t layer_bit(int n) { return (n >= 1 && n <= 32) ? (1u << (n - 1)) : 0u; }

void CollisionObject3D::set_collision_layer_value(int n, bool on) {
    uint32_t b = layer_bit(n);
    set_collision_layer(on ? (_layer | b) : (_layer & ~b));
}
bool CollisionObject3D::get_collision_layer_value(int n) const { return (_layer & layer_bit(n)) != 0; }

void CollisionObject3D::set_collision_mask_value(int n, bool on) {
    uint32_t b = layer_bit(n);
    set_collision_mask(on ? (_mask | b) : (_mask & ~b));
}
bool CollisionObject3D::get_collision_mask_value(int n) const { return (_mask & layer_bit(n)) != 0; }

// --- shapes

int CollisionObject3D::add_shape(Ref<Shape3D> shape, const Transform3D& offset) {
    // Done before the std::move below, which leaves this pointer empty. A null shape still takes a
    // slot and an index.
    if (shape) shape->_add_owner(this);
    _shapes.push_back({std::move(shape), offset, false});
    _rebuild_bt_shape();
    return (int)_shapes.size() - 1;
}

void CollisionObject3D::set_shape(int i, Ref<Shape3D> shape) {
    if (i < 0 || i >= (int)_shapes.size()) return;
    if (shape) shape->_add_owner(this);
    if (_shapes[i].shape) _shapes[i].shape->_remove_owner(this);
    _shapes[i].shape = std::move(shape);
    _rebuild_bt_shape();
}

Ref<Shape3D> CollisionObject3D::get_shape(int i) const {
    return (i >= 0 && i < (int)_shapes.size()) ? _shapes[i].shape : nullptr;
}

void CollisionObject3D::set_shape_offset(int i, const Transform3D& offset) {
    if (i < 0 || i >= (int)_shapes.size()) return;
    _shapes[i].offset = offset;
    _rebuild_bt_shape();
}

Transform3D CollisionObject3D::get_shape_offset(int i) const {
    return (i >= 0 && i < (int)_shapes.size()) ? _shapes[i].offset : Transform3D();
}

void CollisionObject3D::set_shape_disabled(int i, bool disabled) {
    if (i < 0 || i >= (int)_shapes.size() || _shapes[i].disabled == disabled) return;
    _shapes[i].disabled = disabled;
    _rebuild_bt_shape();
}

bool CollisionObject3D::is_shape_disabled(int i) const {
    return (i >= 0 && i < (int)_shapes.size()) ? _shapes[i].disabled : true;
}

void CollisionObject3D::remove_shape(int i) {
    if (i < 0 || i >= (int)_shapes.size()) return;
    if (_shapes[i].shape) _shapes[i].shape->_remove_owner(this);
    // Later shapes move down by one, so indices that add_shape returned for them no longer fit.
    _shapes.erase(_shapes.begin() + i);
    _rebuild_bt_shape();
}

void CollisionObject3D::clear_shapes() {
    for (auto& e : _shapes)
        if (e.shape) e.shape->_remove_owner(this);
    _shapes.clear();
    _rebuild_bt_shape();
}

// Turns a Bullet child number into an index in _shapes. With shapes 0, 1 and 2 and shape 1
// disabled, the table is {0, 2}, so child 1 gives 2. With a single entry the child number is
// ignored, as there may be no compound to number children.
int CollisionObject3D::_shape_index_of_child(int child) const {
    if (_child_to_index.size() == 1) return _child_to_index[0];
    return (child >= 0 && child < (int)_child_to_index.size()) ? _child_to_index[child] : -1;
}

void CollisionObject3D::_shapes_changed() { _rebuild_bt_shape(); }

void CollisionObject3D::_rebuild_bt_shape() {
    _child_to_index.clear();
    for (int i = 0; i < (int)_shapes.size(); ++i)
        if (_shapes[i].shape && !_shapes[i].disabled && _shapes[i].shape->bt()) _child_to_index.push_back(i);

    std::unique_ptr<btCompoundShape> old = std::move(_compound);
    btCollisionShape* use = nullptr;
    // A bare shape has nowhere to keep an offset, so a single shape with one still gets a
    // compound.
    if (_child_to_index.size() == 1 && is_identity(_shapes[_child_to_index[0]].offset)) {
        // The common case (a builder box): no compound in between.
        use = _shapes[_child_to_index[0]].shape->bt();
    } else if (!_child_to_index.empty()) {
        // The first argument turns on Bullet's dynamic AABB tree: nine children get one, eight do
        // not.
        _compound = std::make_unique<btCompoundShape>(_child_to_index.size() > 8, (int)_child_to_index.size());
        // Children are added in table order, which keeps child numbers and _child_to_index in
        // step.
        for (int i : _child_to_index)
            _compound->addChildShape(to_bt(rigid_part(_shapes[i].offset)), _shapes[i].shape->bt());
        use = _compound.get();
    }
    bool was_in = _in_bt_world;
    _area_stale = true;
    _area_box_valid = false;
    // Bullet keeps proxies keyed on the shape; swap it outside the world.
    if (was_in && _space) _space->_set_in_world(this, false);
    _bt->setCollisionShape(use);
    if (_space) {
        // Same rule as _update_membership, applied whether or not the object was in before: a
        // first usable shape brings it in, and losing the last one leaves it out with a null
        // shape.
        bool want = _layer != 0 && use;
        if (want) _space->_set_in_world(this, true);
    }
    (void)old;  // released only now that nothing points at it
}

}  // namespace eng
