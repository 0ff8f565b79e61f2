// Builds mesh surfaces vertex by vertex: set the attributes, then add_vertex; optional
// indices; normals and tangents generated on demand; commit() gives an ArrayMesh surface.
#pragma once

#include "engine/render/mesh.h"

namespace eng {

class SurfaceTool {
public:
    void begin(SurfaceArrays::PrimitiveType primitive = SurfaceArrays::PRIMITIVE_TRIANGLES);
    void clear();

    // Attributes of the next add_vertex; an attribute set once is kept on every later vertex.
    void set_normal(const Vec3& n);
    void set_tangent(const Vec4& t);
    void set_uv(const Vec2& uv);
    void set_color(const Color& c);
    // Faces whose vertices share a position and a group >= 0 get smooth normals there;
    // group -1 gives flat normals.
    void set_smooth_group(int group) { _smooth = group; }
    void add_vertex(const Vec3& v);
    void add_index(int i);
    void set_material(Ref<Material> m) { _material = std::move(m); }

    void generate_normals(bool flip = false);
    void generate_tangents();
    // Merges identical vertices into an indexed surface / expands back to a plain list.
    void index();
    void deindex();

    // Adds a surface of an existing mesh, transformed (merging many pieces into one).
    void append_from(const Ref<Mesh>& mesh, int surface, const Transform3D& xf = {});
    void create_from(const Ref<Mesh>& mesh, int surface);

    // Adds a surface to `existing` (or a new mesh) and returns the mesh.
    Ref<ArrayMesh> commit(Ref<ArrayMesh> existing = nullptr);
    SurfaceArrays commit_to_arrays() const;

    int get_vertex_count() const { return (int)_verts.size(); }

private:
    struct Vertex {
        Vec3 pos{0.0f}, normal{0, 1, 0};
        Vec4 tangent{1, 0, 0, 1};
        Vec2 uv{0.0f};
        Color color{1, 1, 1, 1};
        int smooth = 0;
    };
    SurfaceArrays::PrimitiveType _prim = SurfaceArrays::PRIMITIVE_TRIANGLES;
    std::vector<Vertex> _verts;
    std::vector<uint32_t> _indices;
    Vertex _cur;
    bool _has_normal = false, _has_tangent = false, _has_uv = false, _has_color = false;
    int _smooth = 0;
    Ref<Material> _material;
};

// Geometry rebuilt every frame in code (trails, debug lines): surfaces are begun, filled
// and ended; clear_surfaces() starts over.
class ImmediateMesh : public Mesh {
public:
    void surface_begin(SurfaceArrays::PrimitiveType primitive, Ref<Material> material = nullptr);
    void surface_set_normal(const Vec3& n) { _tool.set_normal(n); }
    void surface_set_tangent(const Vec4& t) { _tool.set_tangent(t); }
    void surface_set_uv(const Vec2& uv) { _tool.set_uv(uv); }
    void surface_set_color(const Color& c) { _tool.set_color(c); }
    void surface_add_vertex(const Vec3& v) { _tool.add_vertex(v); }
    void surface_end();
    void clear_surfaces();

private:
    SurfaceTool _tool;
    Ref<Material> _pending_material;
    bool _open = false;
};

}  // namespace eng
