// The collision world: Bullet's collision-only pipeline (no pair cache, no dynamics), our
// asymmetric layer filter in every callback, the queries, and the area reports.
#include "engine/physics/physics_space.h"

#include "engine/physics/area3d.h"
#include "engine/physics/bt_convert.h"
#include "engine/physics/capsule_box.h"
#include "engine/scene/scene_tree.h"

#include <algorithm>
#include <cmath>

namespace eng {

namespace {

// Nothing is simulated, so Bullet never needs to pair objects: every query asks for itself.
struct NoPairs : btOverlapFilterCallback {
    bool needBroadphaseCollision(btBroadphaseProxy*, btBroadphaseProxy*) const override { return false; }
};

// Each live space is paired with a serial number that is not handed out again, because a new space
// can be allocated at the address of a destroyed one. flush_tree compares serials, so it can't
// mistake one for the other.
struct SpaceList {
    std::vector<std::pair<PhysicsSpace*, uint64_t>> live;
    uint64_t next = 1;
};
SpaceList& spaces() {
    static SpaceList s;
    return s;
}

// Null when the object carries no node, as with a TempObject. QueryFilter::accepts refuses such
// objects, so code that runs after the filter can use the result without a null check.
CollisionObject3D* owner_of(const btCollisionObject* o) {
    return o ? static_cast<CollisionObject3D*>(o->getUserPointer()) : nullptr;
}

// Our shape index for a hit reported with Bullet's shape info (-1 part: a compound child).
int shape_index(const btCollisionObject* o, int part, int index) {
    CollisionObject3D* co = owner_of(o);
    if (!co) return -1;
    const btCollisionShape* s = o->getCollisionShape();
    // For a compound, Bullet passes the child number as the index with part -1. Any other part
    // means the index is a triangle within a mesh, which says nothing about the child, so the
    // answer is -1.
    if (s && s->isCompound()) return part == -1 ? co->_shape_index_of_child(index) : -1;
    // A lone shape is child 0 whatever index was reported: for a mesh, that index is a triangle
    // number and must not be used as a shape index.
    return co->_shape_index_of_child(0);
}

// Whether a world point lies inside the given shape of an object.
bool object_shape_contains(const CollisionObject3D* co, int idx, const btVector3& p) {
    // This also absorbs the -1 that shape_index returns when it can't name a shape.
    if (idx < 0 || idx >= co->get_shape_count()) return false;
    const auto& e = co->_get_shapes()[idx];
    if (!e.shape || e.disabled || !e.shape->is_convex()) return false;
    // The object's transform times the shape's offset places the shape in the world, and the
    // inverse brings the point into the shape's own frame. With the object at x = 10 and an offset
    // of x = 2, a point at x = 12.5 is tested at x = 0.5.
    btTransform t = co->_bt_object()->getWorldTransform() * to_bt(rigid_part(e.offset));
    return e.shape->contains_point(from_bt(t.invXform(p)));
}

// Keeps the nearest hit of a ray. The filter is held by reference, so it has to outlive the
// callback.
struct RayCB : btCollisionWorld::RayResultCallback {
    const QueryFilter& f;
    btVector3 from, to;
    const btCollisionObject* obj = nullptr;
    btVector3 normal{0, 0, 0};
    int shape = -1;

    RayCB(const QueryFilter& filter, const btVector3& a, const btVector3& b) : f(filter), from(a), to(b) {}
    bool needsCollision(btBroadphaseProxy* p) const override {
        return f.accepts(static_cast<const btCollisionObject*>(p->m_clientObject));
    }
    btScalar addSingleResult(btCollisionWorld::LocalRayResult& r, bool normal_in_world) override {
        const btCollisionObject* o = r.m_collisionObject;
        int part = r.m_localShapeInfo ? r.m_localShapeInfo->m_shapePart : -1;
        int index = r.m_localShapeInfo ? r.m_localShapeInfo->m_triangleIndex : 0;
        int idx = shape_index(o, part, index);
        // From inside a solid, neither its inside nor its far side counts.
        if (idx >= 0 && object_shape_contains(owner_of(o), idx, from)) return m_closestHitFraction;
        // The bound starts at 1, so a hit exactly at the ray's end is dropped, and of two equal
        // hits the first one reported stays.
        if (r.m_hitFraction >= m_closestHitFraction) return m_closestHitFraction;
        m_closestHitFraction = r.m_hitFraction;
        m_collisionObject = o;
        obj = o;
        shape = idx;
        // Bullet hands over the normal either in world space or in the object's frame, as the flag
        // says. Only the object's rotation is applied, since a direction has no position.
        normal = normal_in_world ? r.m_hitNormalLocal : o->getWorldTransform().getBasis() * r.m_hitNormalLocal;
        return r.m_hitFraction;
    }
};

// Keeps the nearest contact that opposes the motion. Contacts come in two ways, from Bullet's
// general query through addSingleResult and from the capsule and box shortcut inside
// needsCollision, and both end in take so that the same rules decide.
struct SweepCB : btCollisionWorld::ConvexResultCallback {
    const QueryFilter& f;
    btVector3 dir;
    PhysicsSpace::SweepHit hit;
    const btCollisionObject* obj = nullptr;
    // A capsule meets boxes through capsule_box_sweep, the general query's costliest case.
    const btCapsuleShape* capsule = nullptr;
    // from and motion are filled in by sweeping and mean something only while capsule is set.
    btTransform from;
    btVector3 motion{0, 0, 0};

    SweepCB(const QueryFilter& filter, const btVector3& d) : f(filter), dir(d) {}
    // Has to be called before the query starts, or the shortcut stays off. For any shape but a
    // capsule it leaves capsule null and every pair goes to the general query.
    void sweeping(const btConvexShape* shape, const btTransform& a, const btTransform& b) {
        if (shape->getShapeType() != CAPSULE_SHAPE_PROXYTYPE) return;
        capsule = static_cast<const btCapsuleShape*>(shape);
        from = a;
        motion = b.getOrigin() - a.getOrigin();
    }
    // More than a filter: for a capsule against a plain box it also works out the contact and
    // records it. Returning true hands the pair to Bullet's general test, returning false ends it
    // here. A box inside a compound has the compound's shape type, so it takes the general path.
    bool needsCollision(btBroadphaseProxy* p) const override {
        const auto* o = static_cast<const btCollisionObject*>(p->m_clientObject);
        if (!f.accepts(o)) return false;
        const btCollisionShape* s = o->getCollisionShape();
        if (!capsule || s->getShapeType() != BOX_SHAPE_PROXYTYPE) return true;
        CapsuleBoxHit h;
        switch (capsule_box_sweep(*capsule, from, motion, *static_cast<const btBoxShape*>(s), o->getWorldTransform(), h)) {
            // The shortcut gives no contact for shapes that already overlap at the start, so the
            // general query has to judge them.
            case CapsuleBoxResult::overlap:
                return true;
            case CapsuleBoxResult::miss:
                return false;
            case CapsuleBoxResult::hit:
                // Only closer contacts than the best so far count, as for the general query.
                if (h.fraction < m_closestHitFraction)
                    const_cast<SweepCB*>(this)->take(o, h.normal, h.point, h.fraction, -1, 0);
                // The contact has been recorded or rejected by now, so letting the general query
                // test the pair again would only repeat the work.
                return false;
        }
        return true;
    }
    btScalar addSingleResult(btCollisionWorld::LocalConvexResult& r, bool normal_in_world) override {
        const btCollisionObject* o = r.m_hitCollisionObject;
        btVector3 n = normal_in_world ? r.m_hitNormalLocal : o->getWorldTransform().getBasis() * r.m_hitNormalLocal;
        int part = r.m_localShapeInfo ? r.m_localShapeInfo->m_shapePart : -1;
        int index = r.m_localShapeInfo ? r.m_localShapeInfo->m_triangleIndex : 0;
        return take(o, n, r.m_hitPointLocal, r.m_hitFraction, part, index);
    }
    // Applies the blocking rules and returns the fraction that still bounds the search. Expects a
    // world-space normal and a unit dir: moving along (1, 0, 0), a wall with normal (-1, 0, 0)
    // gives a dot product of -1 and blocks, while a floor with normal (0, 1, 0) gives 0 and is
    // ignored.
    btScalar take(const btCollisionObject* o, btVector3 n, const btVector3& point, btScalar fraction, int part,
                  int index) {
        // A normal this short has no usable direction, and normalizing it could divide by zero.
        if (n.length2() < 1e-8f) return m_closestHitFraction;
        n.normalize();
        // A surface the motion leaves or runs along does not block it.
        if (n.dot(dir) > -1e-4f) return m_closestHitFraction;
        if (fraction >= m_closestHitFraction) return m_closestHitFraction;
        // Bullet reads this member as the limit for the objects still to be tested, so it must
        // shrink with each accepted contact. Rejected contacts leave it alone, otherwise a surface
        // that doesn't block could hide one that does.
        m_closestHitFraction = fraction;
        obj = o;
        hit.fraction = fraction;
        hit.normal = from_bt(n);
        hit.point = from_bt(point);
        hit.collider = owner_of(o);
        hit.shape = shape_index(o, part, index);
        return fraction;
    }
};

// Collects every contact of one object, several per pair if the manifold has several points. Each
// is turned round to the view of `me`: the normal points toward `me` and the point lies on the
// other object's surface.
struct ContactCB : btCollisionWorld::ContactResultCallback {
    const QueryFilter& f;
    const btCollisionObject* me;
    float max_distance;
    std::vector<PhysicsSpace::Contact>& out;

    ContactCB(const QueryFilter& filter, const btCollisionObject* self, float maxd, std::vector<PhysicsSpace::Contact>& o)
        : f(filter), me(self), max_distance(maxd), out(o) {
        // Bullet reports separated pairs only up to this distance.
        m_closestDistanceThreshold = std::max(maxd, 0.0f);
    }
    bool needsCollision(btBroadphaseProxy* p) const override {
        return f.accepts(static_cast<const btCollisionObject*>(p->m_clientObject));
    }
    btScalar addSingleResult(btManifoldPoint& cp, const btCollisionObjectWrapper* w0, int part0, int index0,
                             const btCollisionObjectWrapper* w1, int part1, int index1) override {
        float d = cp.getDistance();
        // With a negative max_distance only penetration deeper than that passes: at -0.0001, a
        // distance of -0.00005 is dropped and -0.001 is kept. Written as a negation so that a NaN
        // distance is dropped as well.
        if (!(d < max_distance)) return 0;
        // Bullet may put the tested object on either side of the pair, so the normal, the point
        // and the shape index all depend on this check.
        bool me0 = w0->getCollisionObject() == me;
        const btCollisionObject* other = me0 ? w1->getCollisionObject() : w0->getCollisionObject();
        PhysicsSpace::Contact c;
        // The manifold's normal points from its second object toward its first.
        c.normal = from_bt(me0 ? cp.m_normalWorldOnB : -cp.m_normalWorldOnB);
        c.distance = d;
        c.point = from_bt(me0 ? cp.getPositionWorldOnB() : cp.getPositionWorldOnA());
        c.collider = owner_of(other);
        c.shape = me0 ? shape_index(other, part1, index1) : shape_index(other, part0, index0);
        out.push_back(c);
        return 0;
    }
};

// A stand-in object for a query shape that belongs to no node.
struct TempObject {
    btCollisionObject obj;
    TempObject(btCollisionShape* s, const Transform3D& t) {
        obj.setCollisionShape(s);
        obj.setWorldTransform(to_bt(rigid_part(t)));
    }
};

}  // namespace

// Only the query's mask is held against the object's layer; the object's own mask plays no part. A
// mask of 0b0101 accepts layer 0b0100 and refuses 0b0010, and an object with layer 0 is refused by
// every mask.
bool QueryFilter::accepts(const btCollisionObject* o) const {
    if (!o || o == self) return false;
    CollisionObject3D* co = owner_of(o);
    if (!co) return false;
    if (co->is_area() ? !areas : !bodies) return false;
    if (!(mask & co->get_collision_layer())) return false;
    RID id = co->get_rid();
    // An id of 0 means there is no additional exclusion.
    if (exclude_also && id == exclude_also) return false;
    if (exclude)
        for (RID r : *exclude)
            if (r == id) return false;
    return true;
}

// --- lifetime

PhysicsSpace::PhysicsSpace() {
    // Built in order of dependence: the dispatcher takes the configuration, and the world takes
    // all three by raw pointer, so they have to stay alive as long as the world does.
    _config = std::make_unique<btDefaultCollisionConfiguration>();
    _dispatcher = std::make_unique<btCollisionDispatcher>(_config.get());
    auto dbvt = std::make_unique<btDbvtBroadphase>();
    // A moved object would look for new pairs at once, only for the filter to refuse each one.
    dbvt->m_deferedcollide = true;
    _broadphase = std::move(dbvt);
    _no_pairs = std::make_unique<NoPairs>();
    // The pair cache keeps only a raw pointer to the filter, which is why the space holds on to it
    // in a member.
    _broadphase->getOverlappingPairCache()->setOverlapFilterCallback(_no_pairs.get());
    _world = std::make_unique<btCollisionWorld>(_dispatcher.get(), _broadphase.get(), _config.get());
    // Turns off Bullet's refresh of every object's box. A moved object's box is brought up to date
    // through _update_aabb, and until then the broadphase finds it at its old place.
    _world->setForceUpdateAllAabbs(false);
    auto& s = spaces();
    s.live.emplace_back(this, s.next++);
}

PhysicsSpace::~PhysicsSpace() {
    for (CollisionObject3D* o : _objects) {
        // Has to happen while both the world and the object's Bullet counterpart still exist,
        // since the world holds plain pointers to its objects.
        if (o->_in_bt_world) _world->removeCollisionObject(o->_bt_object());
        o->_space_destroyed();
    }
    _objects.clear();
    auto& l = spaces().live;
    // Once the entry is gone, a flush_tree that is walking its copy of the list no longer finds
    // the serial and skips this space.
    std::erase_if(l, [this](auto& e) { return e.first == this; });
}

// Null for a null node or one without a world. Otherwise the space is an extension of the World3D,
// so all nodes of one world share it.
PhysicsSpace* PhysicsSpace::of(const Node* n) {
    World3D* w = n ? n->get_world_3d() : nullptr;
    return w ? &w->ext<PhysicsSpace>() : nullptr;
}

// Puts the object on this space's lists, leaving its former space first, so it belongs to one
// space at a time. Queries can't find it until _set_in_world also adds it to Bullet's world.
void PhysicsSpace::_register(CollisionObject3D* o, SceneTree* tree) {
    if (o->_space == this) return;
    if (o->_space) o->_space->_unregister(o);
    o->_space = this;
    o->_space_index = (int)_objects.size();
    _objects.push_back(o);
    // The id is kept beside the pointer because flush has to look areas up again once handlers may
    // have freed them.
    if (o->is_area()) _areas.push_back({o->get_rid(), static_cast<Area3D*>(o)});
    if (tree && !_tree) {
        // The first tree given is kept. flush_tree uses it to pick the spaces to report, and the
        // hook fetched below is what calls flush_tree.
        _tree = tree;
        tree->ext<PhysicsTreeHook>();
    }
}

void PhysicsSpace::_unregister(CollisionObject3D* o) {
    if (o->_space != this) return;
    // Must come before the removal, which destroys the broadphase proxy that holds the box. The
    // noted box makes nearby areas test again and so report that the body has left.
    _note_moved(o);
    if (o->_in_bt_world) _world->removeCollisionObject(o->_bt_object());
    int i = o->_space_index;
    if (i >= 0 && i < (int)_objects.size() && _objects[i] == o) {
        // Fills the gap with the last object, so removal takes constant time but changes the
        // order. Removing slot 1 of 5 moves object 4 to slot 1 and corrects its stored index; if
        // the removed object is itself the last, it is copied onto itself and popped.
        _objects[i] = _objects.back();
        _objects[i]->_space_index = i;
        _objects.pop_back();
    }
    if (o->is_area()) std::erase_if(_areas, [o](const AreaEntry& e) { return e.area == o; });
    o->_space_destroyed();
}

void PhysicsSpace::_set_in_world(CollisionObject3D* o, bool in) {
    if (in == o->_in_bt_world || o->_space != this) return;
    if (in) {
        // An object without a shape stays out, and _in_bt_world stays false, so a later call can
        // still add it.
        if (!o->_bt_object()->getCollisionShape()) return;
        _world->addCollisionObject(o->_bt_object(), (int)o->get_collision_layer(), (int)o->get_collision_mask());
        o->_in_bt_world = true;
        // Only works after the add and the flag: _note_moved ignores objects not marked as in the
        // world and needs the proxy that the add created. On the way out the order is reversed for
        // the same reason.
        _note_moved(o);
    } else {
        _note_moved(o);
        _world->removeCollisionObject(o->_bt_object());
        o->_in_bt_world = false;
    }
}

void PhysicsSpace::_update_aabb(CollisionObject3D* o) {
    if (!o->_in_bt_world) return;
    // Noted twice, with the box before and after the update, so that both the areas the body
    // leaves and those it reaches are tested again. A body going from x = 0..1 to x = 5..6 leaves
    // these two boxes and nothing for the space between.
    _note_moved(o);
    _world->updateSingleAabb(o->_bt_object());
    _note_moved(o);
}

// Records the box the broadphase holds at this moment, so it matters whether the call comes before
// or after an update.
void PhysicsSpace::_note_moved(const CollisionObject3D* o) {
    // Areas never see areas; a body outside the world is seen by nobody.
    if (o->is_area() || !o->_in_bt_world || _moved_overflow) return;
    const btBroadphaseProxy* p = o->_bt_object()->getBroadphaseHandle();
    if (!p) return;
    // Caps the list at 4096 boxes, or 2048 moves at two boxes each. The next one drops the list
    // and sets the flag, and flush then tests every monitoring area instead of comparing boxes.
    if (_moved.size() >= 4096) {
        _moved_overflow = true;
        _moved.clear();
        return;
    }
    _moved.push_back({from_bt(p->m_aabbMin), from_bt(p->m_aabbMax), o->get_collision_layer()});
}

// --- low-level queries

bool PhysicsSpace::_sweep(const btConvexShape* shape, const Transform3D& from, const Vec3& motion,
                          const QueryFilter& f, SweepHit& out) {
    float len = glm::length(motion);
    // A motion of no length has no direction to divide out below. The negated comparison also
    // turns away NaN.
    if (!shape || !(len > 1e-7f)) return false;
    btTransform a = to_bt(rigid_part(from));
    btTransform b = a;
    b.setOrigin(a.getOrigin() + to_bt(motion));
    SweepCB cb(f, to_bt(motion / len));
    // Must precede the sweep, because needsCollision reads the capsule, its start and its motion.
    cb.sweeping(shape, a, b);
    _world->convexSweepTest(shape, a, b, cb, 0.0f);
    if (!cb.obj) return false;
    // Written only on a hit; after a false return the caller's value is unchanged.
    out = cb.hit;
    return true;
}

// Appends to `out` without clearing it. The filter is copied so that the object can be set as
// self, which keeps one that is in the world from touching itself.
void PhysicsSpace::_contacts(btCollisionObject* obj, const QueryFilter& f, float max_distance, std::vector<Contact>& out) {
    if (!obj || !obj->getCollisionShape()) return;
    QueryFilter g = f;
    g.self = obj;
    ContactCB cb(g, obj, max_distance, out);
    _world->contactTest(obj, cb);
}

// Takes a snapshot of the accepted objects whose boxes meet lo..hi, for several tests in the same
// neighbourhood. It holds raw pointers, so it is usable only while those objects exist. What `f`
// refuses here is absent from the list, and a later filter can only narrow it further.
void PhysicsSpace::_gather(const Vec3& lo, const Vec3& hi, const QueryFilter& f, Nearby& out) {
    struct CB : btBroadphaseAabbCallback {
        const QueryFilter* f;
        std::vector<const btCollisionObject*>* out;
        bool process(const btBroadphaseProxy* proxy) override {
            auto* o = static_cast<const btCollisionObject*>(proxy->m_clientObject);
            if (f->accepts(o)) out->push_back(o);
            return true;
        }
    };
    out.objects.clear();
    out.lo = lo;
    out.hi = hi;
    CB cb;
    cb.f = &f;
    cb.out = &out.objects;
    // The same depth-first walk as the sweeps' and contact tests' own, so the objects keep
    // the order those meet them in (the first of two equal contacts wins).
    _broadphase->aabbTest(to_bt(lo), to_bt(hi), cb);
    out.valid = true;
}

// Gives what _sweep would, but walks the gathered list instead of the whole tree. The steps follow
// Bullet's own so that both paths agree on the contact.
bool PhysicsSpace::_sweep_among(const Nearby& near, const btConvexShape* shape, const Transform3D& from,
                                const Vec3& motion, const QueryFilter& f, SweepHit& out) {
    float len = glm::length(motion);
    if (!shape || !(len > 1e-7f)) return false;
    btTransform a = to_bt(rigid_part(from));
    btTransform b = a;
    b.setOrigin(a.getOrigin() + to_bt(motion));
    // What convexSweepTest walks the tree with: the shape's box about its origin (rotation
    // included), and the ray its origin travels.
    btVector3 lin, ang, smin, smax;
    btTransformUtil::calculateVelocity(a, b, 1.0f, lin, ang);
    btTransform r;
    r.setIdentity();
    r.setRotation(a.getRotation());
    shape->calculateTemporalAabb(r, btVector3(0, 0, 0), ang, 1.0f, smin, smax);
    const btVector3 ray_from = a.getOrigin(), ray_to = b.getOrigin();
    // The box covering the whole sweep: an origin going from x = 0 to x = 3 with a shape reaching
    // 0.5 to each side needs -0.5..3.5.
    btVector3 reach_lo = ray_from, reach_hi = ray_from;
    reach_lo.setMin(ray_to);
    reach_hi.setMax(ray_to);
    reach_lo += smin;
    reach_hi += smax;
    const btVector3 near_lo = to_bt(near.lo), near_hi = to_bt(near.hi);
    // If the sweep leaves the gathered region, the list may lack something it would hit, so the
    // full query answers instead.
    if (!near.valid || reach_lo.x() < near_lo.x() || reach_lo.y() < near_lo.y() || reach_lo.z() < near_lo.z() ||
        reach_hi.x() > near_hi.x() || reach_hi.y() > near_hi.y() || reach_hi.z() > near_hi.z())
        return _sweep(shape, from, motion, f, out);

    const btVector3 unnormalized = ray_to - ray_from;
    const btVector3 dir = unnormalized.fuzzyZero() ? btVector3(0, 0, 0) : unnormalized.normalized();
    btVector3 inv;
    unsigned int signs[3];
    for (int i = 0; i < 3; ++i) {
        // A zero component would divide by zero, so a huge number stands for the infinite inverse
        // that the slab test needs on that axis.
        inv[i] = dir[i] == 0.0f ? btScalar(BT_LARGE_FLOAT) : 1.0f / dir[i];
        signs[i] = inv[i] < 0.0f;
    }
    // As dir has unit length, this is the length of the ray, the farthest distance at which a box
    // still counts.
    const btScalar lambda_max = dir.dot(unnormalized);

    SweepCB cb(f, to_bt(motion / len));
    cb.sweeping(shape, a, b);
    for (const btCollisionObject* o : near.objects) {
        // The walk stops at a contact right at the start.
        if (cb.m_closestHitFraction == 0.0f) break;
        auto* proxy = static_cast<const btDbvtProxy*>(o->getBroadphaseHandle());
        if (!proxy || !proxy->leaf) continue;
        // The walk's test of each leaf: its box grown by the shape's, against the ray.
        btVector3 bounds[2] = {proxy->leaf->volume.Mins() - smax, proxy->leaf->volume.Maxs() - smin};
        btScalar tmin = 1.0f;
        if (!btRayAabb2(ray_from, inv, signs, bounds, tmin, 0.0f, lambda_max)) continue;
        // Comes after the cheap box test because this call may sweep the capsule against a box and
        // record the hit. False therefore means refused or already settled, and the general query
        // is left out in both cases.
        if (!cb.needsCollision(const_cast<btBroadphaseProxy*>(o->getBroadphaseHandle()))) continue;
        btCollisionWorld::objectQuerySingle(shape, a, b, const_cast<btCollisionObject*>(o), o->getCollisionShape(),
                                            o->getWorldTransform(), cb, 0.0f);
    }
    if (!cb.obj) return false;
    out = cb.hit;
    return true;
}

// A cheap proof that nothing is near a capsule. True means every gathered object is out of reach;
// false only means that this could not be shown, so it must not be read as a contact. Any case it
// can't judge gives false.
bool PhysicsSpace::_clear_among(const Nearby& near, const btCollisionObject* obj, float max_distance) const {
    if (!near.valid || !obj) return false;
    const btCollisionShape* s = obj->getCollisionShape();
    if (!s) return false;
    // The capsule itself, alone or as the one child of a compound.
    btTransform at = obj->getWorldTransform();
    if (s->isCompound()) {
        auto* c = static_cast<const btCompoundShape*>(s);
        // With more children, a gap measured from one capsule would say nothing about the others.
        if (c->getNumChildShapes() != 1) return false;
        at = at * c->getChildTransform(0);
        s = c->getChildShape(0);
    }
    if (s->getShapeType() != CAPSULE_SHAPE_PROXYTYPE) return false;
    const auto* capsule = static_cast<const btCapsuleShape*>(s);
    btVector3 lo, hi;
    obj->getCollisionShape()->getAabb(obj->getWorldTransform(), lo, hi);
    const btVector3 near_lo = to_bt(near.lo), near_hi = to_bt(near.hi);
    // Objects outside the gathered region are unknown, so the capsule's whole box has to lie
    // within it.
    if (lo.x() < near_lo.x() || lo.y() < near_lo.y() || lo.z() < near_lo.z() || hi.x() > near_hi.x() ||
        hi.y() > near_hi.y() || hi.z() > near_hi.z())
        return false;
    // Room for the general test's own error, well under the millimetre a resting body keeps.
    constexpr double kSlack = 5e-4;
    for (const btCollisionObject* o : near.objects) {
        if (o == obj) continue;
        auto* proxy = static_cast<const btDbvtProxy*>(o->getBroadphaseHandle());
        if (!proxy || !proxy->leaf) return false;
        const btVector3 vlo = proxy->leaf->volume.Mins(), vhi = proxy->leaf->volume.Maxs();
        if (vlo.x() > hi.x() || vhi.x() < lo.x() || vlo.y() > hi.y() || vhi.y() < lo.y() || vlo.z() > hi.z() ||
            vhi.z() < lo.z())
            continue;  // the contact test would not look at it
        // The gap can be computed for plain boxes only; any other shape this close leaves the
        // question open.
        if (o->getCollisionShape()->getShapeType() != BOX_SHAPE_PROXYTYPE) return false;
        double gap = capsule_box_gap(*capsule, at, *static_cast<const btBoxShape*>(o->getCollisionShape()),
                                     o->getWorldTransform());
        // With max_distance 0.01 the gap has to exceed 0.0105, so 0.0103 already gives false. The
        // negation makes a NaN gap give false too.
        if (!(gap > max_distance + kSlack)) return false;
    }
    return true;
}

// --- public queries

RayResult PhysicsSpace::intersect_ray(const RayQuery& q) {
    RayResult res;
    // Too short a ray has no direction to normalize; the result stays without a hit.
    if (glm::length(q.to - q.from) < 1e-7f) return res;
    QueryFilter f;
    f.mask = q.collision_mask;
    f.exclude = &q.exclude;
    f.bodies = q.collide_with_bodies;
    f.areas = q.collide_with_areas;
    btVector3 a = to_bt(q.from), b = to_bt(q.to);
    RayCB cb(f, a, b);
    _world->rayTest(a, b, cb);
    if (!cb.obj) return res;
    res.hit = true;
    // The fraction is a share of the whole ray: 0.25 on a ray from x = 0 to x = 8 is x = 2.
    res.position = from_bt(a.lerp(b, cb.m_closestHitFraction));
    btVector3 n = cb.normal;
    if (n.length2() > 1e-12f) n.normalize();
    res.normal = from_bt(n);
    res.collider = owner_of(cb.obj);
    res.collider_id = res.collider ? res.collider->get_rid() : 0;
    res.shape = cb.shape;
    return res;
}

RayResult PhysicsSpace::intersect_ray(const Vec3& from, const Vec3& to, const std::vector<RID>& exclude,
                                      uint32_t collision_mask, bool collide_with_areas, bool collide_with_bodies) {
    RayQuery q;
    q.from = from;
    q.to = to;
    q.exclude = exclude;
    q.collision_mask = collision_mask;
    q.collide_with_areas = collide_with_areas;
    q.collide_with_bodies = collide_with_bodies;
    return intersect_ray(q);
}

std::vector<ShapeResult> PhysicsSpace::intersect_point(const PointQuery& q) {
    struct CB : btBroadphaseAabbCallback {
        const QueryFilter* f;
        btVector3 p;
        std::vector<ShapeResult>* out;
        int max;
        bool process(const btBroadphaseProxy* proxy) override {
            if ((int)out->size() >= max) return false;
            auto* o = static_cast<const btCollisionObject*>(proxy->m_clientObject);
            if (!f->accepts(o)) return true;
            CollisionObject3D* co = owner_of(o);
            for (int i = 0; i < co->get_shape_count(); ++i)
                if (object_shape_contains(co, i, p)) {
                    out->push_back({co, co->get_rid(), i});
                    // One shape is enough, so each object appears at most once, with the lowest
                    // index that contains the point.
                    break;
                }
            return true;
        }
    };
    std::vector<ShapeResult> out;
    QueryFilter f;
    f.mask = q.collision_mask;
    f.exclude = &q.exclude;
    f.bodies = q.collide_with_bodies;
    f.areas = q.collide_with_areas;
    CB cb;
    cb.f = &f;
    cb.p = to_bt(q.position);
    cb.out = &out;
    cb.max = q.max_results;
    // The broadphase compares boxes, so the point gets a tiny one. It only selects candidates;
    // containment is tested at the point itself.
    btVector3 e(1e-4f, 1e-4f, 1e-4f);
    _broadphase->aabbTest(cb.p - e, cb.p + e, cb);
    return out;
}

std::vector<ShapeResult> PhysicsSpace::intersect_point(const Vec3& point, uint32_t collision_mask,
                                                       const std::vector<RID>& exclude, bool collide_with_areas) {
    PointQuery q;
    q.position = point;
    q.collision_mask = collision_mask;
    q.exclude = exclude;
    q.collide_with_areas = collide_with_areas;
    return intersect_point(q);
}

// One entry for each pair of collider and shape. A box resting on a floor can give four contacts
// but yields one result, and max_results counts results, not contacts. The small positive distance
// lets shapes that just touch count as overlapping.
std::vector<ShapeResult> PhysicsSpace::_overlap_object(btCollisionObject* obj, const QueryFilter& f, int max_results) {
    std::vector<Contact> cs;
    _contacts(obj, f, 1e-5f, cs);
    std::vector<ShapeResult> out;
    for (const Contact& c : cs) {
        if ((int)out.size() >= max_results) break;
        if (!c.collider) continue;
        bool dup = false;
        for (auto& r : out)
            if (r.collider == c.collider && r.shape == c.shape) dup = true;
        if (!dup) out.push_back({c.collider, c.collider->get_rid(), c.shape});
    }
    return out;
}

std::vector<ShapeResult> PhysicsSpace::intersect_shape(const ShapeQuery& q) {
    if (!q.shape || !q.shape->bt()) return {};
    TempObject t(q.shape->bt(), q.transform);
    QueryFilter f;
    f.mask = q.collision_mask;
    f.exclude = &q.exclude;
    f.bodies = q.collide_with_bodies;
    f.areas = q.collide_with_areas;
    return _overlap_object(&t.obj, f, q.max_results);
}

MotionResult PhysicsSpace::cast_motion(const ShapeQuery& q) {
    MotionResult res;
    // Sweeping needs a convex shape, and the cast to btConvexShape further down relies on this
    // check. Other shapes return the result untouched, without a hit.
    if (!q.shape || !q.shape->is_convex() || !q.shape->bt()) return res;
    QueryFilter f;
    f.mask = q.collision_mask;
    f.exclude = &q.exclude;
    f.bodies = q.collide_with_bodies;
    f.areas = q.collide_with_areas;
    // Already inside something: nothing of the motion is safe.
    TempObject t(q.shape->bt(), q.transform);
    std::vector<Contact> cs;
    // Only penetration deeper than 0.0001 counts as being inside, so a shape that merely touches a
    // surface can still be swept along or away from it.
    _contacts(&t.obj, f, -1e-4f, cs);
    if (!cs.empty()) {
        // Penetration is a negative distance, so the smallest value is the deepest contact.
        const Contact* deepest = &cs[0];
        for (auto& c : cs)
            if (c.distance < deepest->distance) deepest = &c;
        res.hit = true;
        res.fraction = 0.0f;
        res.position = deepest->point;
        res.normal = deepest->normal;
        res.collider = deepest->collider;
        res.collider_id = res.collider ? res.collider->get_rid() : 0;
        return res;
    }
    SweepHit h;
    if (_sweep(static_cast<const btConvexShape*>(q.shape->bt()), q.transform, q.motion, f, h)) {
        res.hit = true;
        res.fraction = h.fraction;
        res.position = h.point;
        res.normal = h.normal;
        res.collider = h.collider;
        res.collider_id = h.collider ? h.collider->get_rid() : 0;
    }
    return res;
}

float PhysicsSpace::sweep_sphere(const Vec3& from, const Vec3& to, float radius, const std::vector<RID>& exclude,
                                 uint32_t collision_mask) {
    ShapeQuery q;
    q.shape = std::make_shared<SphereShape3D>(radius);
    q.transform.origin = from;
    q.motion = to - from;
    q.exclude = exclude;
    q.collision_mask = collision_mask;
    // When nothing is hit, this is the fraction a fresh MotionResult starts with.
    return cast_motion(q).fraction;
}

// --- areas

std::vector<RID> PhysicsSpace::_area_overlaps(Area3D* a) {
    std::vector<RID> now;
    if (!a->_bt_object()->getCollisionShape() || a->get_collision_mask() == 0) return now;
    QueryFilter f;
    f.mask = a->get_collision_mask();
    f.bodies = true;
    f.areas = false;
    std::vector<Contact> cs;
    _contacts(a->_bt_object(), f, 1e-5f, cs);
    for (const Contact& c : cs)
        if (c.collider) now.push_back(c.collider->get_rid());
    // Sorted and without duplicates: a body touching at several points must count once, and flush
    // searches this list with binary_search.
    std::sort(now.begin(), now.end());
    now.erase(std::unique(now.begin(), now.end()), now.end());
    return now;
}

// Whether any noted box on a layer the area sees meets the area's box. It errs toward true, which
// only costs a test, whereas a wrong false would lose an enter or exit report.
bool PhysicsSpace::_near_moved(Area3D* a, const std::vector<MovedBox>& moved) {
    if (moved.empty()) return false;
    if (!a->_area_box_valid) {
        const btCollisionObject* o = a->_bt_object();
        const btCollisionShape* s = o->getCollisionShape();
        if (!s) return true;
        btVector3 lo, hi;
        s->getAabb(o->getWorldTransform(), lo, hi);
        // An area at x = 0..2 is kept as -0.05..2.05, so a body whose box starts at x = 2.04 still
        // triggers the exact test.
        const Vec3 pad(0.05f);
        a->_area_lo = from_bt(lo) - pad;
        a->_area_hi = from_bt(hi) + pad;
        a->_area_box_valid = true;
    }
    const Vec3 lo = a->_area_lo, hi = a->_area_hi;
    const uint32_t mask = a->get_collision_mask();
    for (const MovedBox& m : moved)
        if ((m.layer & mask) && lo.x <= m.hi.x && hi.x >= m.lo.x && lo.y <= m.hi.y && hi.y >= m.lo.y &&
            lo.z <= m.hi.z && hi.z >= m.lo.z)
            return true;
    return false;
}

// Compares what each area overlaps now with its last report and emits the differences, exits
// before entries. A handler that calls flush again returns at once, as the lists in use here must
// not change underfoot.
void PhysicsSpace::flush() {
    if (_flushing) return;
    _flushing = true;
    // Moves made by the handlers below are for the next report.
    _moved_flushing.swap(_moved);
    _moved.clear();
    const bool all_moved = _moved_overflow;
    _moved_overflow = false;
    // Until the first handler runs nothing can change the list or its areas, so it is walked
    // as it stands. Handlers may free areas and bodies, add areas or switch monitoring: from
    // the first report on, the areas still to go are taken by id and each is looked up again
    // before it is touched.
    std::vector<RID> rest;
    bool by_id = false;
    size_t next = 0;
    for (;;) {
        Area3D* a = nullptr;
        RID aid = 0;
        if (!by_id) {
            if (next >= _areas.size()) break;
            aid = _areas[next].id;
            a = _areas[next].area;
            ++next;
        } else {
            if (next >= rest.size()) break;
            aid = rest[next++];
            // Only areas are listed, and ids are never reused: the cast needs no type check.
            a = static_cast<Area3D*>(node_from_id(aid));
            if (!a || a->_space != this) continue;
        }
        std::vector<RID> now;
        if (a->is_monitoring()) {
            // An area that did not change, with no body moving near it, overlaps what it did.
            if (!a->_area_stale && !all_moved && !_near_moved(a, _moved_flushing)) continue;
            // Cleared before any handler runs, so a change that a handler makes to the area marks
            // it for the next flush.
            a->_area_stale = false;
            now = _area_overlaps(a);
        } else {
            // Marked stale so that switching monitoring back on forces a test. Meanwhile `now`
            // stays empty, so every body still listed is reported as having left, once.
            a->_area_stale = true;
            if (a->_overlaps.empty()) continue;
        }
        std::vector<RID> gone, come;
        for (RID r : a->_overlaps)
            if (!std::binary_search(now.begin(), now.end(), r)) gone.push_back(r);
        // Bodies that stay keep their order and newcomers go to the end. With overlaps {7, 3} and
        // now {3, 5}, 7 is gone, 5 has come and {3, 5} is kept. The stored list is thus not sorted
        // in general, which is why it is searched with std::find.
        std::vector<RID> kept;
        for (RID r : a->_overlaps)
            if (std::binary_search(now.begin(), now.end(), r)) kept.push_back(r);
        for (RID r : now)
            if (std::find(a->_overlaps.begin(), a->_overlaps.end(), r) == a->_overlaps.end()) {
                come.push_back(r);
                kept.push_back(r);
            }
        // Stored before anything is emitted, so handlers already see the new state.
        a->_overlaps = std::move(kept);
        if (gone.empty() && come.empty()) continue;
        if (!by_id) {
            // Copies only the areas not yet visited, and does so before the first signal. Areas
            // that handlers add are not in the copy and wait for the next flush.
            for (size_t i = next; i < _areas.size(); ++i) rest.push_back(_areas[i].id);
            by_id = true;
            next = 0;
        }
        for (RID r : gone) {
            // The handler of the previous signal may have freed the area, so this is checked
            // before each emit. A body freed in the meantime gets no signal, since its id no
            // longer finds a node.
            if (!node_from_id(aid)) break;
            if (auto* b = dynamic_cast<Node3D*>(node_from_id(r))) a->body_exited.emit(b);
        }
        for (RID r : come) {
            if (!node_from_id(aid)) break;
            if (auto* b = dynamic_cast<Node3D*>(node_from_id(r))) a->body_entered.emit(b);
        }
    }
    _flushing = false;
}

void PhysicsSpace::flush_tree(SceneTree& tree) {
    auto list = spaces().live;  // flushing may make or destroy spaces
    for (auto& [s, serial] : list) {
        auto& live = spaces().live;
        // Decided by serial alone, without touching `s`, which may point to a destroyed space.
        // Only after this check may s->_tree be read.
        bool alive = std::any_of(live.begin(), live.end(), [&](auto& e) { return e.second == serial; });
        if (alive && s->_tree == &tree) s->flush();
    }
}

PhysicsTreeHook::PhysicsTreeHook(SceneTree& tree) {
    // The callback captures this hook, so the hook has to live as long as the tree can call it.
    tree.on_tick_begin.push_back([this](double dt) { this->dt = dt; });
    // Reports go out after the tick, once its moves are in. While the tree is paused nothing is
    // flushed; noted moves pile up, within the cap of _note_moved, until the first tick that ends
    // unpaused.
    tree.on_tick_end.push_back([&tree](double) {
        if (!tree.is_paused()) PhysicsSpace::flush_tree(tree);
    });
}

}  // namespace eng
