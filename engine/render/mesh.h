// Meshes are CPU-side surfaces of arrays (vertices, normals, tangents, UVs, colours, indices),
// each with its material. The renderer uploads them when first drawn and shares the GPU
// buffers of meshes with the same geometry key (identical primitives).
// Front faces wind counter-clockwise seen from the side they face.
#pragma once

#include "engine/render/aabb.h"
#include "engine/scene/math.h"
#include "engine/scene/resource.h"

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace eng {

class Material;

struct SurfaceArrays {
    enum PrimitiveType { PRIMITIVE_TRIANGLES, PRIMITIVE_LINES, PRIMITIVE_POINTS, PRIMITIVE_LINE_STRIP, PRIMITIVE_TRIANGLE_STRIP };
    PrimitiveType primitive = PRIMITIVE_TRIANGLES;
    std::vector<Vec3> vertices;
    std::vector<Vec3> normals;    // empty or one per vertex
    std::vector<Vec4> tangents;   // xyz tangent, w bitangent sign
    std::vector<Vec2> uvs;
    std::vector<Color> colors;
    // Skinning: four bone slots (as floats) and their weights per vertex, or empty.
    std::vector<Vec4> bones;
    std::vector<Vec4> weights;
    std::vector<uint32_t> indices;  // empty: vertices in order

    int vertex_count() const { return (int)vertices.size(); }
    int index_count() const { return (int)indices.size(); }
    AABB compute_aabb() const;
    // Triangles as three points each (indices resolved), for colliders.
    std::vector<Vec3> get_faces() const;
};

// Smooth normals: faces sharing a vertex index are averaged (weighted by area).
void generate_normals(SurfaceArrays& a, bool flip = false);
// Tangents from UV derivatives; needs normals and UVs (no-op without them).
void generate_tangents(SurfaceArrays& a);

class Mesh : public Resource {
public:
    Mesh();
    int get_surface_count() const;
    const SurfaceArrays& surface_get_arrays(int surface) const;
    // The surface's own material, else (primitives) the mesh-wide one.
    virtual Ref<Material> surface_get_material(int surface) const;
    void surface_set_material(int surface, Ref<Material> m);
    AABB get_aabb() const;
    std::vector<Vec3> get_faces() const;

    // --- renderer side
    // Changes whenever the geometry changes.
    uint64_t _geometry_version() const;
    // Meshes with equal non-empty keys hold the same geometry (primitives with the same
    // parameters), so they share one GPU buffer and can be drawn instanced together.
    const std::string& _geometry_key() const;
    uint64_t _rid() const { return _id; }
    // A coarser copy for a small image on screen: each level halves the detail (the last is
    // for specks a few pixels across); nullptr when the mesh has no coarser form (the renderer then keeps this one).
    virtual Ref<Mesh> _lod(int /*level*/) const { return nullptr; }
    static constexpr int LOD_LEVELS = 4;

protected:
    struct Surface {
        SurfaceArrays arrays;
        Ref<Material> material;
        AABB aabb;
    };
    // Primitives rebuild their arrays here when a parameter changed since the last build.
    virtual void _update() const {}
    void _set_surfaces_changed() const;

    mutable std::vector<Surface> _surfaces;
    mutable AABB _aabb;
    mutable uint64_t _version = 1;
    mutable std::string _key;

private:
    uint64_t _id;
};

class ArrayMesh : public Mesh {
public:
    void add_surface_from_arrays(SurfaceArrays arrays, Ref<Material> material = nullptr);
    void surface_set_arrays(int surface, SurfaceArrays arrays);
    void clear_surfaces();
    void surface_remove(int surface);
    // A coarser copy built by the caller (same surfaces, fewer vertices) for a level from 1
    // to LOD_LEVELS; a level without one falls back to the nearest finer copy.
    void set_lod(int level, Ref<Mesh> coarse);
    Ref<Mesh> _lod(int level) const override;

private:
    std::array<Ref<Mesh>, LOD_LEVELS> _coarse{};
};

}  // namespace eng
