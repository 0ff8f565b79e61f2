// Parametric meshes. Parameters are plain fields; the arrays are rebuilt on the next read
// after a change, so colliders and the renderer always see the current shape. Primitives
// with equal parameters share one GPU buffer and batch together.
// All are centred on the origin unless noted (a hemisphere stands on it).
#pragma once

#include "engine/render/mesh.h"

#include <array>

namespace eng {

class PrimitiveMesh : public Mesh {
public:
    // Used by every surface that has no material of its own.
    Ref<Material> material;
    bool flip_faces = false;

    Ref<Material> surface_get_material(int surface) const override;
    const SurfaceArrays& get_mesh_arrays() const { return surface_get_arrays(0); }
    Ref<Mesh> _lod(int level) const override;

protected:
    using Params = std::array<float, 12>;
    virtual const char* _kind() const = 0;
    virtual Params _params() const = 0;
    virtual void _build(SurfaceArrays& a) const = 0;
    void _update() const override;
    // Parameters that do not fit in Params (lathe profiles) go into the key here.
    virtual void _extra_key(std::string& /*key*/) const {}
    // The same primitive with its segment counts divided by 2^level (kept above a floor);
    // nullptr when that changes nothing.
    virtual Ref<PrimitiveMesh> _make_lod(int /*level*/) const { return nullptr; }

    mutable std::array<Ref<Mesh>, LOD_LEVELS> _lods{};
    mutable std::array<bool, LOD_LEVELS> _lods_made{};
    mutable Params _lods_for{};
    mutable bool _lods_flip = false;

    mutable Params _built{};
    mutable bool _has_built = false;
    mutable bool _built_flip = false;
};

class BoxMesh : public PrimitiveMesh {
public:
    BoxMesh() = default;
    explicit BoxMesh(const Vec3& s) : size(s) {}
    Vec3 size{1.0f};
    int subdivide_width = 0, subdivide_height = 0, subdivide_depth = 0;

protected:
    const char* _kind() const override { return "box"; }
    Params _params() const override;
    void _build(SurfaceArrays& a) const override;
};

class SphereMesh : public PrimitiveMesh {
public:
    SphereMesh() = default;
    SphereMesh(float r, int segments, int rings_) : radius(r), height(2 * r), radial_segments(segments), rings(rings_) {}
    float radius = 0.5f;
    float height = 1.0f;
    int radial_segments = 64;
    int rings = 32;  // segments from pole to pole
    // The upper half only, standing on y = 0 with its top at `height`, closed below.
    bool is_hemisphere = false;

protected:
    const char* _kind() const override { return "sphere"; }
    Params _params() const override;
    void _build(SurfaceArrays& a) const override;
    Ref<PrimitiveMesh> _make_lod(int level) const override;
};

// Cylinder from -height/2 to +height/2; a top radius of 0 gives a cone pointing up.
class CylinderMesh : public PrimitiveMesh {
public:
    CylinderMesh() = default;
    CylinderMesh(float top, float bottom, float h, int segments = 64) : top_radius(top), bottom_radius(bottom), height(h), radial_segments(segments) {}
    float top_radius = 0.5f, bottom_radius = 0.5f, height = 2.0f;
    int radial_segments = 64;
    int rings = 4;  // edge rings between the caps
    bool cap_top = true, cap_bottom = true;

protected:
    const char* _kind() const override { return "cylinder"; }
    Params _params() const override;
    void _build(SurfaceArrays& a) const override;
    Ref<PrimitiveMesh> _make_lod(int level) const override;
};

// A cone is a cylinder with one radius 0 (kept as its own name for readability).
class ConeMesh : public CylinderMesh {
public:
    ConeMesh() { top_radius = 0.0f; }
    ConeMesh(float r, float h, int segments = 64) : CylinderMesh(0.0f, r, h, segments) {}
};

// Capsule of total height `height` (hemispherical ends included), along y.
class CapsuleMesh : public PrimitiveMesh {
public:
    CapsuleMesh() = default;
    CapsuleMesh(float r, float h) : radius(r), height(h) {}
    float radius = 0.5f, height = 2.0f;
    int radial_segments = 64;
    int rings = 8;  // segments of each hemisphere from pole to equator

protected:
    const char* _kind() const override { return "capsule"; }
    Params _params() const override;
    void _build(SurfaceArrays& a) const override;
    Ref<PrimitiveMesh> _make_lod(int level) const override;
};

// Ring around the y axis in the x-z plane.
class TorusMesh : public PrimitiveMesh {
public:
    TorusMesh() = default;
    TorusMesh(float inner, float outer) : inner_radius(inner), outer_radius(outer) {}
    float inner_radius = 0.5f, outer_radius = 1.0f;
    int rings = 64;          // segments around the y axis
    int ring_segments = 32;  // segments around the tube

protected:
    const char* _kind() const override { return "torus"; }
    Params _params() const override;
    void _build(SurfaceArrays& a) const override;
    Ref<PrimitiveMesh> _make_lod(int level) const override;
};

class PlaneMesh : public PrimitiveMesh {
public:
    enum Orientation { FACE_X, FACE_Y, FACE_Z };
    PlaneMesh() = default;
    explicit PlaneMesh(const Vec2& s) : size(s) {}
    Vec2 size{2.0f, 2.0f};
    int subdivide_width = 0, subdivide_depth = 0;
    Orientation orientation = FACE_Y;  // the side the plane faces (+x, +y or +z)
    Vec3 center_offset{0.0f};

protected:
    const char* _kind() const override { return "plane"; }
    Params _params() const override;
    void _build(SurfaceArrays& a) const override;
    Ref<PrimitiveMesh> _make_lod(int level) const override;
};

// A single quad, facing +z by default.
class QuadMesh : public PlaneMesh {
public:
    QuadMesh() {
        size = {1.0f, 1.0f};
        orientation = FACE_Z;
    }
    explicit QuadMesh(const Vec2& s) : QuadMesh() { size = s; }
};

// Profile points (x = radius, y = height) revolved about the y axis. A profile listed from
// bottom to top faces outward; a point given twice makes a hard edge there. UVs: u around
// (0..1 over the sweep), v along the profile's length (0 at the first point).
class LatheMesh : public PrimitiveMesh {
public:
    LatheMesh() = default;
    LatheMesh(std::vector<Vec2> p, int segs) : profile(std::move(p)), segments(segs) {}
    std::vector<Vec2> profile;
    int segments = 24;
    float angle_begin = 0.0f;                    // radians, from +z toward +x
    float angle_end = 6.283185307179586f;

protected:
    const char* _kind() const override { return "lathe"; }
    Params _params() const override;
    void _build(SurfaceArrays& a) const override;
    void _update() const override;
    void _extra_key(std::string& key) const override;

private:
    mutable std::vector<Vec2> _built_profile;
};

}  // namespace eng
