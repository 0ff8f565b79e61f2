// Collision shapes: small shared resources that own their Bullet shape. Bodies hold them by
// Ref and are told when a shape is resized at run time (the hero's crouch capsule).
#pragma once

#include "engine/scene/math.h"
#include "engine/scene/resource.h"

#include <memory>
#include <vector>

class btCollisionShape;
class btTriangleMesh;

namespace eng {

class CollisionObject3D;

// Margins stay this small so box edges stay sharp for ledge rays and floor edges.
inline constexpr float kShapeMargin = 0.01f;

class Shape3D : public Resource {
public:
    enum Type { BOX, SPHERE, CYLINDER, CAPSULE, CONVEX, CONCAVE };

    ~Shape3D() override;
    virtual Type get_type() const = 0;
    // The Bullet shape; replaced (not edited) when the shape changes.
    btCollisionShape* bt() const { return _bt.get(); }
    bool is_convex() const { return get_type() != CONCAVE; }
    // Whether a point in the shape's own space lies strictly inside it. Concave meshes have
    // no inside.
    virtual bool contains_point(const Vec3& p) const = 0;
    // Counted once per use, so one shape may sit twice on one body.
    void _add_owner(CollisionObject3D* o) { _owners.push_back(o); }
    void _remove_owner(CollisionObject3D* o);

protected:
    // Installs a freshly made Bullet shape and tells every owner.
    void _set_bt(std::unique_ptr<btCollisionShape> s);

private:
    std::unique_ptr<btCollisionShape> _bt;
    std::vector<CollisionObject3D*> _owners;
};

class BoxShape3D : public Shape3D {
public:
    explicit BoxShape3D(const Vec3& size = {1, 1, 1});
    Type get_type() const override { return BOX; }
    void set_size(const Vec3& size);
    Vec3 get_size() const { return _size; }
    void set_half_extents(const Vec3& h) { set_size(h * 2.0f); }
    Vec3 get_half_extents() const { return _size * 0.5f; }
    bool contains_point(const Vec3& p) const override;

private:
    Vec3 _size;
};

class SphereShape3D : public Shape3D {
public:
    explicit SphereShape3D(float radius = 0.5f);
    Type get_type() const override { return SPHERE; }
    void set_radius(float r);
    float get_radius() const { return _radius; }
    bool contains_point(const Vec3& p) const override;

private:
    float _radius;
};

// Upright along the local Y axis, centred on the origin.
class CylinderShape3D : public Shape3D {
public:
    explicit CylinderShape3D(float radius = 0.5f, float height = 2.0f);
    Type get_type() const override { return CYLINDER; }
    void set_radius(float r);
    void set_height(float h);
    void set_size(float radius, float height);
    float get_radius() const { return _radius; }
    float get_height() const { return _height; }
    bool contains_point(const Vec3& p) const override;

private:
    void _rebuild();
    float _radius, _height;
};

// Upright along Y, centred on the origin; `height` is the TOTAL height, caps included.
class CapsuleShape3D : public Shape3D {
public:
    explicit CapsuleShape3D(float radius = 0.5f, float height = 2.0f);
    Type get_type() const override { return CAPSULE; }
    void set_radius(float r);
    void set_height(float h);
    void set_size(float radius, float height);
    float get_radius() const { return _radius; }
    float get_height() const { return _height; }
    // Length of the straight part between the caps (what Bullet calls the height).
    float get_cylinder_height() const;
    bool contains_point(const Vec3& p) const override;

private:
    void _rebuild();
    float _radius, _height;
};

class ConvexPolygonShape3D : public Shape3D {
public:
    explicit ConvexPolygonShape3D(std::vector<Vec3> points = {});
    Type get_type() const override { return CONVEX; }
    void set_points(std::vector<Vec3> points);
    const std::vector<Vec3>& get_points() const { return _points; }
    bool contains_point(const Vec3& p) const override;

private:
    std::vector<Vec3> _points;
    std::vector<Vec4> _planes;  // outward normal (xyz) and offset (w): n.p + w <= 0 inside
};

// A static triangle soup: every three vertices make one triangle.
class ConcavePolygonShape3D : public Shape3D {
public:
    explicit ConcavePolygonShape3D(std::vector<Vec3> faces = {});
    ~ConcavePolygonShape3D() override;
    Type get_type() const override { return CONCAVE; }
    void set_faces(std::vector<Vec3> faces);
    const std::vector<Vec3>& get_faces() const { return _faces; }
    bool contains_point(const Vec3&) const override { return false; }

private:
    std::vector<Vec3> _faces;
    std::unique_ptr<btTriangleMesh> _mesh;
};

}  // namespace eng
