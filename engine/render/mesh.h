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
    // Per skin slot, the box of the vertices that slot moves (by a weight above zero), so a
    // posed skin is bounded by each slot's box carried by its bone; empty without a skin.
    struct SlotBox {
        AABB box;
        bool used = false;
    };
    const std::vector<SlotBox>& _skin_boxes() const;
    // A coarser copy for a small image on screen: each level halves the detail (the last is
    // for specks a few pixels across); nullptr when the mesh has no coarser form (the renderer then keeps this one).
    virtual Ref<Mesh> _lod(int /*level*/) const { return nullptr; }
    static constexpr int LOD_LEVELS = 4;
    // The level for an object whose radius spans this many pixels (already divided by the
    // tier's threshold): full detail from 160 up, the specks' level below 3.
    static int lod_for_pixels(float radius_px) {
        return radius_px >= 160.0f ? 0 : radius_px >= 28.0f ? 1 : radius_px >= 12.0f ? 2 : radius_px >= 3.0f ? 3 : 4;
    }
    // The coarsest copy at or finer than the level (this mesh itself when there is none).
    static Ref<Mesh> at_lod(const Ref<Mesh>& mesh, int level) {
        for (int l = level; l > 0; --l)
            if (Ref<Mesh> coarse = mesh->_lod(l)) return coarse;
        return mesh;
    }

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
    mutable std::vector<SlotBox> _slot_boxes;
    mutable uint64_t _slot_boxes_version = 0;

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
