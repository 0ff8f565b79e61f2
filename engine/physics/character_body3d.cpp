// The character slide: everything the hero controller relies on after one move (contacts in
// order, floor / wall / ceiling, floor normal, carried by moving floors, snapped over drops).
#include "engine/physics/character_body3d.h"

#include "engine/physics/animatable_body3d.h"
#include "engine/physics/bt_convert.h"
#include "engine/scene/scene_tree.h"

#include <algorithm>
#include <cmath>

namespace eng {

namespace {

Vec3 safe_normalize(const Vec3& v, const Vec3& fallback) {
    float l = glm::length(v);
    return l > 1e-6f ? v / l : fallback;
}

Vec3 project_on_plane(const Vec3& v, const Vec3& n) { return v - n * glm::dot(v, n); }

// The horizontal part of v moved onto a floor plane along `up`: the body keeps its heading
// and pace over the ground, and a push into the floor is dropped instead of sliding downhill.
Vec3 lift_onto_floor(const Vec3& v, const Vec3& n, const Vec3& up) {
    Vec3 h = v - up * glm::dot(v, up);
    float nu = glm::dot(n, up);
    if (nu < 1e-4f) return project_on_plane(v, n);
    return h - up * (glm::dot(h, n) / nu);
}

// v lies on the last plane; when it runs into an earlier one, keep to their crease, and stop
// when even that runs into a third.
Vec3 clip_to_planes(Vec3 v, const std::vector<Vec3>& planes) {
    if (planes.size() < 2) return v;
    const Vec3& last = planes.back();
    for (size_t j = 0; j + 1 < planes.size(); ++j) {
        if (glm::dot(last, planes[j]) > 0.999f) continue;  // the same surface met again
        if (glm::dot(v, planes[j]) >= -1e-6f) continue;
        Vec3 crease = glm::cross(last, planes[j]);
        float cl = glm::length(crease);
        if (cl < 1e-4f) return Vec3(0.0f);
        crease /= cl;
        v = crease * glm::dot(v, crease);
        for (size_t k = 0; k + 1 < planes.size(); ++k)
            if (k != j && glm::dot(last, planes[k]) <= 0.999f && glm::dot(v, planes[k]) < -1e-6f) return Vec3(0.0f);
        return v;
    }
    return v;
}

}  // namespace

CollisionObject3D* KinematicCollision3D::get_collider() const {
    return dynamic_cast<CollisionObject3D*>(node_from_id(collider_id));
}

float KinematicCollision3D::get_angle(const Vec3& up) const {
    return std::acos(std::clamp(glm::dot(normal, safe_normalize(up, {0, 1, 0})), -1.0f, 1.0f));
}

float CharacterBody3D::get_floor_angle(const Vec3& up) const {
    return std::acos(std::clamp(glm::dot(_floor_normal, safe_normalize(up, {0, 1, 0})), -1.0f, 1.0f));
}

const KinematicCollision3D& CharacterBody3D::get_slide_collision(int i) const {
    static const KinematicCollision3D none;
    return (i >= 0 && i < (int)_collisions.size()) ? _collisions[i] : none;
}

CharacterBody3D::Kind CharacterBody3D::_classify(const Vec3& n, const Vec3& up) const {
    // A hair of tolerance so a floor at exactly the limit angle counts as floor.
    float c = std::cos(floor_max_angle) - 1e-5f;
    float u = glm::dot(n, up);
    if (u >= c) return FLOOR;
    if (-u >= c) return CEILING;
    return WALL;
}

QueryFilter CharacterBody3D::_filter(RID also_exclude) const {
    QueryFilter f;
    f.mask = get_collision_mask();
    f.bodies = true;
    f.areas = false;
    f.self = _bt_object();
    f.exclude_also = also_exclude;
    return f;
}

bool CharacterBody3D::_sweep(PhysicsSpace& sp, const Vec3& pos, const Vec3& motion, PhysicsSpace::SweepHit& hit,
                             RID also_exclude) const {
    Transform3D body = _rigid_transform();
    body.origin = pos;
    QueryFilter f = _filter(also_exclude);
    bool any = false;
    for (const auto& e : _get_shapes()) {
        if (!e.shape || e.disabled || !e.shape->is_convex()) continue;
        PhysicsSpace::SweepHit h;
        const auto* convex = static_cast<const btConvexShape*>(e.shape->bt());
        const Transform3D at = body * rigid_part(e.offset);
        // The gathered objects are those of the plain filter.
        const bool met = also_exclude ? sp._sweep(convex, at, motion, f, h) : sp._sweep_among(_near, convex, at, motion, f, h);
        if (met &&
            (!any || h.fraction < hit.fraction)) {
            hit = h;
            any = true;
        }
    }
    return any;
}

void CharacterBody3D::_place_bt(const Vec3& pos) {
    Transform3D t = _rigid_transform();
    t.origin = pos;
    _bt_object()->setWorldTransform(to_bt(t));
}

void CharacterBody3D::_recover(PhysicsSpace& sp, Vec3& pos) {
    if (!_bt_object()->getCollisionShape()) return;
    QueryFilter f = _filter();
    std::vector<PhysicsSpace::Contact> cs;
    for (int pass = 0; pass < recovery_passes; ++pass) {
        _place_bt(pos);
        if (sp._clear_among(_near, _bt_object(), -1e-4f)) break;
        cs.clear();
        sp._contacts(_bt_object(), f, -1e-4f, cs);
        if (cs.empty()) break;
        std::sort(cs.begin(), cs.end(), [](auto& a, auto& b) { return a.distance < b.distance; });
        // Resolve the planes one after another, so two contacts of one push are not doubled.
        Vec3 rec(0.0f);
        for (auto& c : cs) {
            Vec3 n = safe_normalize(c.normal, {0, 0, 0});
            if (n == Vec3(0.0f)) continue;
            float need = -c.distance + safe_margin - glm::dot(rec, n);
            if (need > 0) rec += n * need;
        }
        if (glm::length(rec) < 1e-6f) break;
        pos += rec;
    }
    _place_bt(pos);
}

void CharacterBody3D::_note_floor(const KinematicCollision3D& c) {
    _on_floor = true;
    _floor_normal = c.normal;
    auto* plat = dynamic_cast<AnimatableBody3D*>(node_from_id(c.collider_id));
    _platform_id = plat ? c.collider_id : 0;
}

bool CharacterBody3D::move_and_slide() {
    double dt = 1.0 / 60.0;
    if (SceneTree* t = get_tree()) dt = t->ext<PhysicsTreeHook>().dt;
    return move_and_slide(dt);
}

bool CharacterBody3D::_advance(PhysicsSpace& sp, const Vec3& pos, const Vec3& motion, PhysicsSpace::SweepHit& hit,
                               float& go, RID also_exclude) const {
    float len = glm::length(motion);
    go = len;
    if (len < 1e-7f) return false;
    Vec3 dir = motion / len;
    // Look a little past the end, so a surface the motion ends against is still a contact.
    float look = 4.0f * safe_margin;
    if (!_sweep(sp, pos, dir * (len + look), hit, also_exclude)) return false;
    float into = std::max(-glm::dot(dir, hit.normal), 0.05f);
    go = std::clamp(hit.fraction * (len + look) - safe_margin / into, 0.0f, len);
    return true;
}

bool CharacterBody3D::_rest_floor(PhysicsSpace& sp, const Vec3& pos, const Vec3& up, KinematicCollision3D& out) {
    if (!_bt_object()->getCollisionShape()) return false;
    _place_bt(pos);
    if (sp._clear_among(_near, _bt_object(), 2.5f * safe_margin)) return false;
    std::vector<PhysicsSpace::Contact> cs;
    sp._contacts(_bt_object(), _filter(), 2.5f * safe_margin, cs);
    const PhysicsSpace::Contact* best = nullptr;
    for (auto& c : cs) {
        Vec3 n = safe_normalize(c.normal, {0, 0, 0});
        if (_classify(n, up) == FLOOR && (!best || c.distance < best->distance)) best = &c;
    }
    if (!best) return false;
    out = KinematicCollision3D();
    out.position = best->point;
    out.normal = safe_normalize(best->normal, up);
    out.collider_id = best->collider ? best->collider->get_rid() : 0;
    out.collider_shape = best->shape;
    return true;
}

bool CharacterBody3D::_snap(PhysicsSpace& sp, Vec3& pos, const Vec3& up, KinematicCollision3D& out) {
    // Straight down; an edge met on the way (too steep for a floor) is rolled off, so a body
    // walking off a step comes down onto the step below.
    Vec3 p = pos;
    Vec3 motion = -up * floor_snap_length;
    float left = floor_snap_length;
    for (int i = 0; i < 4 && left > 1e-5f; ++i) {
        PhysicsSpace::SweepHit h;
        float go;
        if (!_advance(sp, p, motion, h, go)) return false;
        Vec3 dir = glm::normalize(motion);
        p += dir * go;
        left -= go;
        if (_classify(h.normal, up) == FLOOR) {
            out = KinematicCollision3D();
            out.position = h.point;
            out.normal = h.normal;
            out.travel = p - pos;
            out.collider_id = h.collider ? h.collider->get_rid() : 0;
            out.collider_shape = h.shape;
            pos = p;
            return true;
        }
        if (glm::dot(h.normal, up) < 0) return false;  // under an overhang: no floor this way
        Vec3 along = project_on_plane(dir, h.normal);
        if (glm::dot(along, -up) < 0.3f) return false;  // not falling away from the edge
        motion = glm::normalize(along) * left;
    }
    return false;
}

bool CharacterBody3D::move_and_slide(double delta) {
    PhysicsSpace* sp = get_space();
    if (!sp || !(delta > 0)) return false;
    const float dt = (float)delta;
    const Vec3 up = safe_normalize(up_direction, {0, 1, 0});
    const bool was_on_floor = _on_floor;
    const RID prev_platform = _platform_id;
    const Vec3 v0 = velocity;
    const bool moving_up = glm::dot(v0, up) > 0.0f;
    const Vec3 start = get_global_position();
    Vec3 pos = start;

    _collisions.clear();
    _on_floor = _on_wall = _on_ceiling = false;
    _floor_normal = _wall_normal = _ceiling_normal = Vec3(0.0f);
    _platform_id = 0;
    _platform_velocity = Vec3(0.0f);
    _last_motion = Vec3(0.0f);

    // Everything this move can reach, looked up once: the moves below sweep and test among it.
    _near.valid = false;
    if (btCollisionShape* shape = _bt_object()->getCollisionShape()) {
        _place_bt(pos);
        btVector3 lo, hi;
        shape->getAabb(_bt_object()->getWorldTransform(), lo, hi);
        const float reach = glm::length(v0) * dt + 4.0f * safe_margin + std::max(floor_snap_length, 0.0f) + 0.05f;
        sp->_gather(from_bt(lo) - Vec3(reach), from_bt(hi) + Vec3(reach), _filter(), _near);
    }

    // 1. Out of anything we were pushed into (a platform, a grown capsule, a teleport).
    _recover(*sp, pos);

    // 2. The moving floor's change of place since our last move, at our position, swept.
    if (was_on_floor && prev_platform) {
        auto* plat = dynamic_cast<AnimatableBody3D*>(node_from_id(prev_platform));
        if (plat && plat->get_space() == sp && plat->sync_to_physics) {
            Transform3D now = plat->_rigid_transform();
            Vec3 carry = now.xform(_platform_xform.affine_inverse().xform(pos)) - pos;
            float len = glm::length(carry);
            if (len > 1e-7f) {
                PhysicsSpace::SweepHit h;
                float go;
                _advance(*sp, pos, carry, h, go, prev_platform);
                pos += carry / len * go;
            }
            _platform_velocity = carry / dt;
        }
    }

    // 3-5. Sweep and slide.
    Vec3 motion = v0 * dt;
    Vec3 vel = v0;
    std::vector<Vec3> planes;
    const int slides = std::clamp(max_slides, 1, 16);
    for (int i = 0; i < slides; ++i) {
        float len = glm::length(motion);
        if (len < 1e-7f) break;
        Vec3 dir = motion / len;
        PhysicsSpace::SweepHit h;
        float go;
        if (!_advance(*sp, pos, motion, h, go)) {
            pos += motion;
            _last_motion = motion;
            break;
        }
        Vec3 travel = dir * go;
        pos += travel;
        _last_motion = travel;
        Vec3 remainder = motion - travel;

        KinematicCollision3D c;
        c.position = h.point;
        c.normal = h.normal;
        c.travel = travel;
        c.remainder = remainder;
        c.collider_id = h.collider ? h.collider->get_rid() : 0;
        c.collider_shape = h.shape;
        _collisions.push_back(c);

        Kind kind = _classify(h.normal, up);
        const Vec3& n = h.normal;
        if (kind == FLOOR) {
            _note_floor(c);
            if (!moving_up && floor_stop_on_slope) {
                // Straight down onto a slope this leaves nothing: no creeping downhill.
                remainder = lift_onto_floor(remainder, n, up);
                vel = lift_onto_floor(vel, n, up);
            } else {
                remainder = project_on_plane(remainder, n);
                vel = project_on_plane(vel, n);
            }
            planes.push_back(n);
        } else if (kind == CEILING) {
            _on_ceiling = true;
            _ceiling_normal = n;
            remainder = project_on_plane(remainder, n);
            vel = project_on_plane(vel, n);
            planes.push_back(n);
        } else {
            _on_wall = true;
            _wall_normal = n;
            Vec3 flat = n - up * glm::dot(n, up);
            if (!moving_up && glm::length(flat) > 1e-4f) {
                // A wall only stops us: it is never climbed by its slant.
                flat = glm::normalize(flat);
                remainder = project_on_plane(remainder, flat);
                vel = project_on_plane(vel, flat);
                Vec3 plane = flat;
                if (glm::dot(remainder, n) < 0) {
                    if (was_on_floor || _on_floor) {
                        // Standing at its foot: the push into the floor is all that is left.
                        remainder -= up * std::min(glm::dot(remainder, up), 0.0f);
                    } else {
                        remainder = project_on_plane(remainder, n);  // falling: slide down it
                        plane = n;
                    }
                }
                planes.push_back(plane);
            } else {
                remainder = project_on_plane(remainder, n);
                vel = project_on_plane(vel, n);
                planes.push_back(n);
            }
        }
        remainder = clip_to_planes(remainder, planes);
        vel = clip_to_planes(vel, planes);
        motion = remainder;
    }

    // 6. Not pushed onto a floor this move: a floor we rest on, or one the snap reaches.
    if (!_on_floor && !moving_up) {
        KinematicCollision3D c;
        if (_rest_floor(*sp, pos, up, c) || (was_on_floor && floor_snap_length > 0 && _snap(*sp, pos, up, c))) {
            _collisions.push_back(c);
            _note_floor(c);
            if (floor_stop_on_slope) vel = lift_onto_floor(vel, c.normal, up);
        }
    }

    _near.valid = false;
    velocity = vel;
    set_global_position(pos);  // also puts the Bullet object there
    if (_platform_id) {
        if (auto* plat = dynamic_cast<AnimatableBody3D*>(node_from_id(_platform_id)))
            _platform_xform = plat->_rigid_transform();
        else
            _platform_id = 0;
    }
    _position_delta = pos - start;
    _real_velocity = _position_delta / dt;
    return !_collisions.empty();
}

bool CharacterBody3D::move_and_collide(const Vec3& motion, KinematicCollision3D* collision, bool test_only) {
    PhysicsSpace* sp = get_space();
    if (!sp) return false;
    Vec3 pos = get_global_position();
    _recover(*sp, pos);
    PhysicsSpace::SweepHit h;
    float go;
    bool hit = _advance(*sp, pos, motion, h, go);
    Vec3 travel = hit ? glm::normalize(motion) * go : motion;
    if (hit && collision) {
        collision->position = h.point;
        collision->normal = h.normal;
        collision->travel = travel;
        collision->remainder = motion - travel;
        collision->collider_id = h.collider ? h.collider->get_rid() : 0;
        collision->collider_shape = h.shape;
    }
    if (!test_only)
        set_global_position(pos + travel);
    else
        _place_bt(get_global_position());
    return hit;
}

}  // namespace eng
