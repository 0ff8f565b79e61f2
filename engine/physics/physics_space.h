// The collision world of one World3D: Bullet's broadphase and narrowphase with our own layer
// filter, the ray / point / shape queries, and the per-tick report of area enters and exits.
#pragma once

#include "engine/physics/collision_object3d.h"
#include "engine/scene/scene_tree.h"
#include "engine/scene/world3d.h"

#include <cstdint>
#include <memory>
#include <vector>

class btCollisionWorld;
class btCollisionObject;
class btConvexShape;
class btDefaultCollisionConfiguration;
class btCollisionDispatcher;
class btBroadphaseInterface;
struct btOverlapFilterCallback;

namespace eng {

class SceneTree;
class Area3D;

inline constexpr uint32_t kAllLayers = 0xFFFFFFFFu;

struct RayQuery {
    Vec3 from{0.0f}, to{0.0f};
    std::vector<RID> exclude;
    uint32_t collision_mask = kAllLayers;
    bool collide_with_bodies = true;
    bool collide_with_areas = false;
};

struct RayResult {
    bool hit = false;
    Vec3 position{0.0f}, normal{0.0f};
    CollisionObject3D* collider = nullptr;  // valid until something is freed
    RID collider_id = 0;
    int shape = -1;  // index of the collider's shape
    explicit operator bool() const { return hit; }
};

struct PointQuery {
    Vec3 position{0.0f};
    std::vector<RID> exclude;
    uint32_t collision_mask = kAllLayers;
    bool collide_with_bodies = true;
    bool collide_with_areas = false;
    int max_results = 32;
};

struct ShapeQuery {
    Ref<Shape3D> shape;
    Transform3D transform;  // where the shape stands (scale ignored)
    Vec3 motion{0.0f};      // for cast_motion
    std::vector<RID> exclude;
    uint32_t collision_mask = kAllLayers;
    bool collide_with_bodies = true;
    bool collide_with_areas = false;
    int max_results = 32;
};

struct ShapeResult {
    CollisionObject3D* collider = nullptr;
    RID collider_id = 0;
    int shape = -1;
};

struct MotionResult {
    bool hit = false;
    // Share of the motion that can be travelled without touching: 1 when nothing is in the
    // way, 0 when the shape already starts inside something.
    float fraction = 1.0f;
    Vec3 position{0.0f}, normal{0.0f};  // contact point and the obstacle's normal
    CollisionObject3D* collider = nullptr;
    RID collider_id = 0;
};

// Which objects a query may touch: ours, not Bullet's group/mask pair, so the rule stays
// asymmetric (the query's mask against the object's layer only).
struct QueryFilter {
    uint32_t mask = kAllLayers;
    const std::vector<RID>* exclude = nullptr;
    RID exclude_also = 0;
    bool bodies = true;
    bool areas = false;
    const btCollisionObject* self = nullptr;
    bool accepts(const btCollisionObject* o) const;
};

class PhysicsSpace : public WorldExtension {
public:
    PhysicsSpace();
    ~PhysicsSpace() override;
    PhysicsSpace(const PhysicsSpace&) = delete;
    PhysicsSpace& operator=(const PhysicsSpace&) = delete;

    // The space of the node's world (made on first use); null for a node outside any world.
    static PhysicsSpace* of(const Node* n);

    // --- queries. A ray that starts inside a solid shape gets no hit from that shape.
    RayResult intersect_ray(const RayQuery& q);
    RayResult intersect_ray(const Vec3& from, const Vec3& to, const std::vector<RID>& exclude = {},
                            uint32_t collision_mask = kAllLayers, bool collide_with_areas = false,
                            bool collide_with_bodies = true);
    // Objects whose shapes contain the point (triangle meshes have no inside).
    std::vector<ShapeResult> intersect_point(const PointQuery& q);
    std::vector<ShapeResult> intersect_point(const Vec3& point, uint32_t collision_mask = kAllLayers,
                                             const std::vector<RID>& exclude = {}, bool collide_with_areas = false);
    // Objects the shape overlaps where it stands.
    std::vector<ShapeResult> intersect_shape(const ShapeQuery& q);
    // Sweeps a convex shape along q.motion.
    MotionResult cast_motion(const ShapeQuery& q);
    // Sphere sweep from `from` to `to`; the fraction of the way that is free (0 when the
    // sphere starts in penetration, 1 when nothing is hit).
    float sweep_sphere(const Vec3& from, const Vec3& to, float radius, const std::vector<RID>& exclude = {},
                       uint32_t collision_mask = kAllLayers);

    // Reports area enters and exits since the last flush. Runs by itself at the end of each
    // physics tick of the tree this space's objects live in (not while the tree is paused).
    void flush();
    static void flush_tree(SceneTree& tree);
    bool is_flushing() const { return _flushing; }

    int get_object_count() const { return (int)_objects.size(); }
    SceneTree* get_tree() const { return _tree; }

    // --- internals of the physics module
    struct SweepHit {
        float fraction = 1.0f;
        Vec3 normal{0.0f}, point{0.0f};
        CollisionObject3D* collider = nullptr;
        int shape = -1;
    };
    struct Contact {
        Vec3 normal{0.0f};  // out of the other object, toward the tested one
        float distance = 0;  // negative: penetration depth
        Vec3 point{0.0f};   // on the other object
        CollisionObject3D* collider = nullptr;
        int shape = -1;
    };
    // Closest blocking hit of a convex shape moved by `motion` (hits that the motion leaves or
    // grazes do not block).
    bool _sweep(const btConvexShape* shape, const Transform3D& from, const Vec3& motion, const QueryFilter& f,
                SweepHit& out);
    // Contacts of an object (in the world or not) at its current Bullet transform, closer than max_distance.
    void _contacts(btCollisionObject* obj, const QueryFilter& f, float max_distance, std::vector<Contact>& out);

    // The objects a filter accepts whose broadphase boxes meet a region, gathered once so a
    // character's move can sweep and test among them without walking the tree each time.
    // Valid while nothing moves but the character (one move_and_slide).
    struct Nearby {
        Vec3 lo{0.0f}, hi{0.0f};
        std::vector<const btCollisionObject*> objects;  // in the tree's order, as its walks meet them
        bool valid = false;
    };
    void _gather(const Vec3& lo, const Vec3& hi, const QueryFilter& f, Nearby& out);
    // As _sweep, among the gathered objects (the filter must be the one they were gathered
    // with); walks the tree when the sweep leaves the gathered region.
    bool _sweep_among(const Nearby& near, const btConvexShape* shape, const Transform3D& from, const Vec3& motion,
                      const QueryFilter& f, SweepHit& out);
    // True when the object, at its current Bullet transform, is certainly farther than
    // max_distance from every gathered object, so _contacts would find nothing; false when
    // that takes the general test.
    bool _clear_among(const Nearby& near, const btCollisionObject* obj, float max_distance) const;
    void _register(CollisionObject3D* o, SceneTree* tree);
    void _unregister(CollisionObject3D* o);
    void _set_in_world(CollisionObject3D* o, bool in);
    void _update_aabb(CollisionObject3D* o);
    // Remembers where a body in the world is now, so the next report tests only the areas
    // near bodies that moved, came, went or changed layer.
    void _note_moved(const CollisionObject3D* o);
    btCollisionWorld* _bt_world() const { return _world.get(); }

private:
    std::vector<ShapeResult> _overlap_object(btCollisionObject* obj, const QueryFilter& f, int max_results);
    std::vector<RID> _area_overlaps(Area3D* a);
    struct MovedBox;
    bool _near_moved(Area3D* a, const std::vector<MovedBox>& moved);

    std::unique_ptr<btDefaultCollisionConfiguration> _config;
    std::unique_ptr<btCollisionDispatcher> _dispatcher;
    std::unique_ptr<btBroadphaseInterface> _broadphase;
    std::unique_ptr<btOverlapFilterCallback> _no_pairs;
    std::unique_ptr<btCollisionWorld> _world;
    std::vector<CollisionObject3D*> _objects;
    struct AreaEntry {
        RID id;
        Area3D* area;  // registered, so alive while listed
    };
    std::vector<AreaEntry> _areas;  // in registration order
    SceneTree* _tree = nullptr;
    bool _flushing = false;
    struct MovedBox {
        Vec3 lo, hi;
        uint32_t layer;
    };
    std::vector<MovedBox> _moved, _moved_flushing;
    bool _moved_overflow = false;  // too many to list: every area looks again
};

// Per-tree hook: remembers the tick's dt and flushes the tree's spaces at each tick's end.
class PhysicsTreeHook : public TreeExtension {
public:
    explicit PhysicsTreeHook(SceneTree& tree);
    double dt = 1.0 / 60.0;
};

}  // namespace eng
