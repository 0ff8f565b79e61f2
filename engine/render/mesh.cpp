// Mesh storage and the shared array tools (bounds, faces, normals, tangents).
#include "engine/render/mesh.h"

#include "engine/render/material.h"

#include <atomic>
#include <cmath>

namespace eng {

namespace {
// Reduces vertex arrays to boxes, flat triangle lists, smooth normals and tangents, and serves
// them through Mesh. The Mesh readers run _update() first, directly or through another reader, so
// a subclass that builds lazily is current before its surfaces, box, version or key are read.
// Geometry edits end in _set_surfaces_changed(), which refreshes the boxes and raises the version;
// _skin_boxes() compares that version to know when its cached result is stale.
std::atomic<uint64_t> g_next_mesh_id{1};

// Resolves the i-th corner to a vertex number; i must be below elem_count().
uint32_t idx(const SurfaceArrays& a, size_t i) { return a.indices.empty() ? uint32_t(i) : a.indices[i]; }
size_t elem_count(const SurfaceArrays& a) { return a.indices.empty() ? a.vertices.size() : a.indices.size(); }
}  // namespace

AABB SurfaceArrays::compute_aabb() const {
    if (vertices.empty()) return {};
    // Starting from the first vertex keeps the origin out of the box of a mesh that lies away from
    // it.
    Vec3 lo = vertices[0], hi = vertices[0];
    for (auto& v : vertices) {
        lo = glm::min(lo, v);
        hi = glm::max(hi, v);
    }
    return {lo, hi - lo};
}

// Lines and points have no faces and give an empty list.
std::vector<Vec3> SurfaceArrays::get_faces() const {
    std::vector<Vec3> out;
    size_t n = elem_count(*this);
    auto vert = [&](size_t i) { return vertices[idx(*this, i)]; };
    if (primitive == PRIMITIVE_TRIANGLES) {
        // Comparing i + 2 with n drops an incomplete last triangle and avoids n - 2, which would
        // wrap around for an unsigned n below 2.
        for (size_t i = 0; i + 2 < n; i += 3) {
            out.push_back(vert(i));
            out.push_back(vert(i + 1));
            out.push_back(vert(i + 2));
        }
    } else if (primitive == PRIMITIVE_TRIANGLE_STRIP) {
        for (size_t i = 0; i + 2 < n; ++i) {
            // Each strip triangle reverses the winding of the one before, so odd ones swap their
            // last two corners: elements 0 to 3 give 0,1,2 and then 1,3,2.
            bool odd = i & 1;
            out.push_back(vert(i));
            out.push_back(vert(odd ? i + 2 : i + 1));
            out.push_back(vert(odd ? i + 1 : i + 2));
        }
    }
    return out;
}

// Replaces existing normals. Anything but a triangle list gets plain up vectors, which flip does
// not touch.
void generate_normals(SurfaceArrays& a, bool flip) {
    a.normals.assign(a.vertices.size(), Vec3(0.0f));
    if (a.primitive != SurfaceArrays::PRIMITIVE_TRIANGLES) {
        for (auto& n : a.normals) n = Vec3(0, 1, 0);
        return;
    }
    size_t n = elem_count(a);
    for (size_t i = 0; i + 2 < n; i += 3) {
        uint32_t i0 = idx(a, i), i1 = idx(a, i + 1), i2 = idx(a, i + 2);
        // A triangle with an index past the vertices is skipped whole, before any of its corners
        // is read.
        if (i0 >= a.vertices.size() || i1 >= a.vertices.size() || i2 >= a.vertices.size()) continue;
        Vec3 fn = glm::cross(a.vertices[i1] - a.vertices[i0], a.vertices[i2] - a.vertices[i0]);  // area-weighted
        a.normals[i0] += fn;
        a.normals[i1] += fn;
        a.normals[i2] += fn;
    }
    for (auto& nn : a.normals) {
        float l = glm::length(nn);
        // A vertex no face uses, or whose face normals cancel out, has no direction to normalise
        // and gets up.
        nn = l > 1e-12f ? nn / l : Vec3(0, 1, 0);
        if (flip) nn = -nn;
    }
}

void generate_tangents(SurfaceArrays& a) {
    size_t nv = a.vertices.size();
    // Returning here leaves the tangents the surface already had.
    if (a.normals.size() != nv || a.uvs.size() != nv || a.primitive != SurfaceArrays::PRIMITIVE_TRIANGLES) return;
    std::vector<Vec3> tan(nv, Vec3(0.0f)), bit(nv, Vec3(0.0f));
    size_t n = elem_count(a);
    for (size_t i = 0; i + 2 < n; i += 3) {
        uint32_t i0 = idx(a, i), i1 = idx(a, i + 1), i2 = idx(a, i + 2);
        if (i0 >= nv || i1 >= nv || i2 >= nv) continue;
        Vec3 e1 = a.vertices[i1] - a.vertices[i0], e2 = a.vertices[i2] - a.vertices[i0];
        Vec2 d1 = a.uvs[i1] - a.uvs[i0], d2 = a.uvs[i2] - a.uvs[i0];
        float det = d1.x * d2.y - d2.x * d1.y;
        // The determinant is twice the signed UV area; a triangle whose UVs collapse to a line or
        // point would divide by zero, so it adds nothing.
        if (std::fabs(det) < 1e-12f) continue;
        float r = 1.0f / det;
        // Solves e1 = t * d1.x + b * d1.y and e2 = t * d2.x + b * d2.y. With d1 = (1,0) and d2 =
        // (0,1) the determinant is 1, t is e1 and b is e2.
        Vec3 t = (e1 * d2.y - e2 * d1.y) * r, b = (e2 * d1.x - e1 * d2.x) * r;
        for (uint32_t k : {i0, i1, i2}) {
            tan[k] += t;
            bit[k] += b;
        }
    }
    a.tangents.resize(nv);
    for (size_t i = 0; i < nv; ++i) {
        Vec3 nn = a.normals[i];
        // Removes the part along the normal, since averaging over faces can tilt the tangent out
        // of the surface.
        Vec3 t = tan[i] - nn * glm::dot(nn, tan[i]);
        if (glm::length(t) < 1e-9f) {
            // No usable UV gradient: any direction across the normal will do.
            t = glm::cross(std::fabs(nn.y) < 0.99f ? Vec3(0, 1, 0) : Vec3(1, 0, 0), nn);
        }
        t = glm::normalize(t);
        // Mirrored UVs make the accumulated bitangent oppose cross(normal, tangent); w keeps that
        // sign so the bitangent can be rebuilt from the two.
        float w = glm::dot(glm::cross(nn, t), bit[i]) < 0.0f ? -1.0f : 1.0f;
        a.tangents[i] = Vec4(t, w);
    }
}

Mesh::Mesh() : _id(g_next_mesh_id++) {}

int Mesh::get_surface_count() const {
    _update();
    return (int)_surfaces.size();
}

// The static fallback lets a bad index still return a valid reference. A reference to a real
// surface lasts only until the surfaces are edited or rebuilt.
const SurfaceArrays& Mesh::surface_get_arrays(int surface) const {
    static const SurfaceArrays empty;
    _update();
    if (surface < 0 || surface >= (int)_surfaces.size()) return empty;
    return _surfaces[surface].arrays;
}

Ref<Material> Mesh::surface_get_material(int surface) const {
    _update();
    if (surface < 0 || surface >= (int)_surfaces.size()) return nullptr;
    return _surfaces[surface].material;
}

// The version stays the same, because boxes and arrays do not depend on the material.
void Mesh::surface_set_material(int surface, Ref<Material> m) {
    _update();
    if (surface >= 0 && surface < (int)_surfaces.size()) _surfaces[surface].material = std::move(m);
}

AABB Mesh::get_aabb() const {
    _update();
    return _aabb;
}

std::vector<Vec3> Mesh::get_faces() const {
    _update();
    std::vector<Vec3> out;
    for (auto& s : _surfaces) {
        auto f = s.arrays.get_faces();
        out.insert(out.end(), f.begin(), f.end());
    }
    return out;
}

// A pending rebuild raises the version inside _update(), so the number returned already covers
// parameter changes.
uint64_t Mesh::_geometry_version() const {
    _update();
    return _version;
}

const std::string& Mesh::_geometry_key() const {
    _update();
    return _key;
}

const std::vector<Mesh::SlotBox>& Mesh::_skin_boxes() const {
    const uint64_t v = _geometry_version();
    if (_slot_boxes_version == v) return _slot_boxes;
    // Recorded before the scan, so an early return with an empty list is cached as well.
    _slot_boxes_version = v;
    _slot_boxes.clear();
    // The coarser copies are drawn with the same skin, so they count too.
    std::vector<const SurfaceArrays*> all;
    for (const Surface& s : _surfaces) all.push_back(&s.arrays);
    // The raw pointers collected here outlive c, so they rely on the mesh itself holding its
    // coarse copies.
    for (int l = 1; l <= LOD_LEVELS; ++l)
        if (Ref<Mesh> c = _lod(l); c && c.get() != this)
            for (int i = 0; i < c->get_surface_count(); ++i) all.push_back(&c->surface_get_arrays(i));
    for (const SurfaceArrays* arrays : all) {
        const SurfaceArrays& a = *arrays;
        if (a.bones.size() != a.vertices.size() || a.weights.size() != a.vertices.size()) continue;
        for (size_t i = 0; i < a.vertices.size(); ++i) {
            // Only blends of whole weights stay within the slots' boxes.
            const Vec4& w = a.weights[i];
            // One bad vertex discards the boxes of the whole mesh, as a partial list would bound
            // the pose too tightly.
            if (std::fabs(w.x + w.y + w.z + w.w - 1.0f) > 1e-3f || glm::any(glm::lessThan(w, Vec4(0.0f)))) {
                _slot_boxes.clear();
                return _slot_boxes;
            }
            for (int k = 0; k < 4; ++k) {
                if (!(w[k] > 0.0f)) continue;
                const int slot = int(a.bones[i][k]);
                // The limit also bounds the resize below, which grows to the highest slot seen.
                if (slot < 0 || slot > 4096) {
                    _slot_boxes.clear();
                    return _slot_boxes;
                }
                // Slots skipped over stay marked unused: meeting slot 5 first makes six entries, 0
                // to 4 unused.
                if (slot >= (int)_slot_boxes.size()) _slot_boxes.resize(size_t(slot) + 1);
                SlotBox& b = _slot_boxes[size_t(slot)];
                b.box = b.used ? b.box.expand(a.vertices[i]) : AABB(a.vertices[i], Vec3(0.0f));
                b.used = true;
            }
        }
    }
    return _slot_boxes;
}

// Const, with mutable members behind it, so that a lazy _update() can call it too.
void Mesh::_set_surfaces_changed() const {
    bool first = true;
    for (auto& s : _surfaces) {
        s.aabb = s.arrays.compute_aabb();
        _aabb = first ? s.aabb : _aabb.merge(s.aabb);
        first = false;
    }
    // Without surfaces the loop assigns nothing, and the previous box would remain.
    if (first) _aabb = {};
    ++_version;
}

void ArrayMesh::add_surface_from_arrays(SurfaceArrays arrays, Ref<Material> material) {
    _surfaces.push_back({std::move(arrays), std::move(material), {}});
    _set_surfaces_changed();
}

void ArrayMesh::surface_set_arrays(int surface, SurfaceArrays arrays) {
    if (surface < 0 || surface >= (int)_surfaces.size()) return;
    _surfaces[surface].arrays = std::move(arrays);
    _set_surfaces_changed();
}

void ArrayMesh::clear_surfaces() {
    _surfaces.clear();
    _set_surfaces_changed();
}

// Later surfaces move down by one index.
void ArrayMesh::surface_remove(int surface) {
    if (surface < 0 || surface >= (int)_surfaces.size()) return;
    _surfaces.erase(_surfaces.begin() + surface);
    _set_surfaces_changed();
}

void ArrayMesh::set_lod(int level, Ref<Mesh> coarse) {
    if (level >= 1 && level <= LOD_LEVELS) _coarse[size_t(level - 1)] = std::move(coarse);
    // Attaching a copy does not raise the version, yet the slot boxes include the copies. Versions
    // start at 1, so 0 forces a new scan.
    _slot_boxes_version = 0;
}

Ref<Mesh> ArrayMesh::_lod(int level) const { return level >= 1 && level <= LOD_LEVELS ? _coarse[size_t(level - 1)] : nullptr; }

}  // namespace eng
