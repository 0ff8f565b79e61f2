// Base of every node that takes part in collision: 32-bit layer and mask, shapes with local
// offsets, and the Bullet object kept in step with the node's place in its world's space.
#pragma once

#include "engine/physics/shape3d.h"
#include "engine/scene/node3d.h"

#include <cstdint>
#include <memory>
#include <vector>

class btCollisionObject;
class btCompoundShape;

namespace eng {

class PhysicsSpace;

// A collision object's id: its node's instance id, so queries can exclude a body by it.
using RID = ObjectId;

class CollisionObject3D : public Node3D {
public:
    ~CollisionObject3D() override;
    const char* get_class() const override { return "CollisionObject3D"; }

    bool is_area() const { return _is_area; }
    RID get_rid() const { return get_instance_id(); }

    // --- layers. A is blocked by (or, for an area, sees) B when A.mask & B.layer.
    // An object on no layer is invisible to every query and area at once.
    void set_collision_layer(uint32_t layer);
    uint32_t get_collision_layer() const { return _layer; }
    void set_collision_mask(uint32_t mask);
    uint32_t get_collision_mask() const { return _mask; }
    // Layer numbers run from 1 to 32.
    void set_collision_layer_value(int layer_number, bool on);
    bool get_collision_layer_value(int layer_number) const;
    void set_collision_mask_value(int layer_number, bool on);
    bool get_collision_mask_value(int layer_number) const;

    // --- shapes, each with an offset relative to this node (rotation and translation).
    // Returns the new shape's index.
    int add_shape(Ref<Shape3D> shape, const Transform3D& offset = {});
    void set_shape(int index, Ref<Shape3D> shape);
    Ref<Shape3D> get_shape(int index) const;
    void set_shape_offset(int index, const Transform3D& offset);
    Transform3D get_shape_offset(int index) const;
    void set_shape_disabled(int index, bool disabled);
    bool is_shape_disabled(int index) const;
    void remove_shape(int index);
    void clear_shapes();
    int get_shape_count() const { return (int)_shapes.size(); }

    // The space this object is registered in (set while in a tree), else null.
    PhysicsSpace* get_space() const { return _space; }

    // --- internals of the physics module
    struct ShapeEntry {
        Ref<Shape3D> shape;
        Transform3D offset;
        bool disabled = false;
    };
    const std::vector<ShapeEntry>& _get_shapes() const { return _shapes; }
    btCollisionObject* _bt_object() const { return _bt.get(); }
    // Index into _shapes of the Bullet compound child `child` (or of the sole shape).
    int _shape_index_of_child(int child) const;
    // The body's place as Bullet sees it: the global transform without scale.
    Transform3D _rigid_transform() const;
    bool _in_bt_world = false;
    int _space_index = -1;
    PhysicsSpace* _space = nullptr;
    // An area whose place, shape, mask or monitoring changed since its last overlap test.
    bool _area_stale = true;
    // An area's box as its reports test it, kept until it moves or its shape changes.
    bool _area_box_valid = false;
    Vec3 _area_lo{0.0f}, _area_hi{0.0f};
    void _shapes_changed();
    void _space_destroyed();
    // Pushes the node's transform into the Bullet object.
    void _sync_transform();

protected:
    explicit CollisionObject3D(bool is_area);
    void _transform_changed() override;
    // Hooks for subclasses, run after registration and before unregistration.
    virtual void _physics_entered() {}
    virtual void _physics_exiting() {}

private:
    void _on_tree_entered();
    void _on_tree_exiting();
    void _rebuild_bt_shape();
    void _update_membership();

    bool _is_area;
    int _entered_conn = 0, _exiting_conn = 0;
    uint32_t _layer = 1;
    uint32_t _mask = 1;
    std::vector<ShapeEntry> _shapes;
    std::vector<int> _child_to_index;
    std::unique_ptr<btCollisionObject> _bt;
    std::unique_ptr<btCompoundShape> _compound;
};

}  // namespace eng
