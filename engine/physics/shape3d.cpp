// Collision shapes and their Bullet counterparts; a change makes a new Bullet shape and tells
// the bodies holding the shape, which swap it in before the old one goes.
#include "engine/physics/shape3d.h"

#include "engine/physics/bt_convert.h"
#include "engine/physics/collision_object3d.h"

#include <LinearMath/btGeometryUtil.h>

#include <algorithm>
#include <cmath>

namespace eng {

namespace {
// Bullet needs some shape even for an empty hull or mesh; an empty compound has no volume.
std::unique_ptr<btCollisionShape> empty_shape() { return std::make_unique<btCompoundShape>(false, 0); }
float positive(float v, float lo = 0.001f) { return std::isfinite(v) && v > lo ? v : lo; }
}  // namespace

Shape3D::~Shape3D() = default;

void Shape3D::_remove_owner(CollisionObject3D* o) {
    auto it = std::find(_owners.begin(), _owners.end(), o);
    if (it != _owners.end()) _owners.erase(it);
}

void Shape3D::_set_bt(std::unique_ptr<btCollisionShape> s) {
    std::unique_ptr<btCollisionShape> old = std::move(_bt);
    _bt = std::move(s);
    // Owners rebuild against the new shape; the old one must outlive that.
    auto owners = _owners;
    std::sort(owners.begin(), owners.end());
    owners.erase(std::unique(owners.begin(), owners.end()), owners.end());
    for (CollisionObject3D* o : owners) o->_shapes_changed();
}

// --- box

BoxShape3D::BoxShape3D(const Vec3& size) { set_size(size); }

void BoxShape3D::set_size(const Vec3& size) {
    _size = {positive(size.x), positive(size.y), positive(size.z)};
    auto s = std::make_unique<btBoxShape>(to_bt(_size * 0.5f));
    // setMargin keeps the outer extents and rounds the edges by the margin only.
    s->setMargin(std::min(kShapeMargin, std::min(_size.x, std::min(_size.y, _size.z)) * 0.25f));
    _set_bt(std::move(s));
}

bool BoxShape3D::contains_point(const Vec3& p) const {
    Vec3 h = _size * 0.5f;
    return std::fabs(p.x) < h.x && std::fabs(p.y) < h.y && std::fabs(p.z) < h.z;
}

// --- sphere

SphereShape3D::SphereShape3D(float radius) { set_radius(radius); }

void SphereShape3D::set_radius(float r) {
    _radius = positive(r);
    _set_bt(std::make_unique<btSphereShape>(_radius));
}

bool SphereShape3D::contains_point(const Vec3& p) const { return glm::dot(p, p) < _radius * _radius; }

// --- cylinder

CylinderShape3D::CylinderShape3D(float radius, float height) : _radius(positive(radius)), _height(positive(height)) {
    _rebuild();
}

void CylinderShape3D::set_radius(float r) { set_size(r, _height); }
void CylinderShape3D::set_height(float h) { set_size(_radius, h); }

void CylinderShape3D::set_size(float radius, float height) {
    _radius = positive(radius);
    _height = positive(height);
    _rebuild();
}

void CylinderShape3D::_rebuild() {
    auto s = std::make_unique<btCylinderShape>(btVector3(_radius, _height * 0.5f, _radius));
    s->setMargin(std::min(kShapeMargin, std::min(_radius, _height * 0.5f) * 0.5f));
    _set_bt(std::move(s));
}

bool CylinderShape3D::contains_point(const Vec3& p) const {
    return std::fabs(p.y) < _height * 0.5f && p.x * p.x + p.z * p.z < _radius * _radius;
}

// --- capsule

CapsuleShape3D::CapsuleShape3D(float radius, float height) : _radius(positive(radius)), _height(positive(height)) {
    _rebuild();
}

void CapsuleShape3D::set_radius(float r) { set_size(r, _height); }
void CapsuleShape3D::set_height(float h) { set_size(_radius, h); }

void CapsuleShape3D::set_size(float radius, float height) {
    _radius = positive(radius);
    _height = positive(height);
    _rebuild();
}

float CapsuleShape3D::get_cylinder_height() const { return std::max(_height - 2.0f * _radius, 0.0f); }

void CapsuleShape3D::_rebuild() {
    // Bullet's capsule height is the straight part only; its whole radius is its margin.
    _set_bt(std::make_unique<btCapsuleShape>(_radius, get_cylinder_height()));
}

bool CapsuleShape3D::contains_point(const Vec3& p) const {
    float half = get_cylinder_height() * 0.5f;
    float y = std::clamp(p.y, -half, half);
    Vec3 d = p - Vec3(0, y, 0);
    return glm::dot(d, d) < _radius * _radius;
}

// --- convex hull

ConvexPolygonShape3D::ConvexPolygonShape3D(std::vector<Vec3> points) { set_points(std::move(points)); }

void ConvexPolygonShape3D::set_points(std::vector<Vec3> points) {
    _points = std::move(points);
    _planes.clear();
    if (_points.size() < 4) {
        _set_bt(empty_shape());
        return;
    }
    auto s = std::make_unique<btConvexHullShape>();
    for (const Vec3& p : _points) s->addPoint(to_bt(p), false);
    s->recalcLocalAabb();
    // The margin grows a hull outward; keep it well under a centimetre.
    s->setMargin(kShapeMargin * 0.5f);
    btAlignedObjectArray<btVector3> verts, planes;
    for (const Vec3& p : _points) verts.push_back(to_bt(p));
    btGeometryUtil::getPlaneEquationsFromVertices(verts, planes);
    for (int i = 0; i < planes.size(); ++i) _planes.push_back({planes[i].x(), planes[i].y(), planes[i].z(), planes[i][3]});
    _set_bt(std::move(s));
}

bool ConvexPolygonShape3D::contains_point(const Vec3& p) const {
    if (_planes.empty()) return false;
    for (const Vec4& pl : _planes)
        if (pl.x * p.x + pl.y * p.y + pl.z * p.z + pl.w >= 0.0f) return false;
    return true;
}

// --- triangle mesh

ConcavePolygonShape3D::ConcavePolygonShape3D(std::vector<Vec3> faces) { set_faces(std::move(faces)); }

ConcavePolygonShape3D::~ConcavePolygonShape3D() {
    // The Bullet shape points into the mesh: it goes first.
    _set_bt(nullptr);
}

void ConcavePolygonShape3D::set_faces(std::vector<Vec3> faces) {
    _faces = std::move(faces);
    _faces.resize(_faces.size() / 3 * 3);
    if (_faces.empty()) {
        _set_bt(empty_shape());
        _mesh.reset();
        return;
    }
    auto mesh = std::make_unique<btTriangleMesh>(true, false);
    for (size_t i = 0; i + 2 < _faces.size(); i += 3)
        mesh->addTriangle(to_bt(_faces[i]), to_bt(_faces[i + 1]), to_bt(_faces[i + 2]), false);
    auto s = std::make_unique<btBvhTriangleMeshShape>(mesh.get(), true, true);
    _set_bt(std::move(s));
    _mesh = std::move(mesh);  // the old mesh goes only now, after its shape
}

}  // namespace eng
