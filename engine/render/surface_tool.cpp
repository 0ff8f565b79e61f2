// SurfaceTool and ImmediateMesh.
#include "engine/render/surface_tool.h"

#include <cmath>
#include <cstring>
#include <unordered_map>

namespace eng {

namespace {
// Builds mesh surfaces from one growing vertex list. Each add_vertex copies the current attributes
// into the list, index and deindex switch between shared and plain corners, and commit_to_arrays
// splits the list into the separate arrays a mesh takes. The _has flags decide which attribute
// arrays are written. begin has to come before the attributes, material and smooth group, because
// it resets them. ImmediateMesh drives the same tool between surface_begin and surface_end and
// keeps the result among its own surfaces.
struct PosKey {
    float x, y, z;
    int g;
    bool operator==(const PosKey& o) const { return x == o.x && y == o.y && z == o.z && g == o.g; }
};
struct PosHash {
    size_t operator()(const PosKey& k) const {
        uint32_t b[4];
        std::memcpy(b, &k.x, 4);
        std::memcpy(b + 1, &k.y, 4);
        std::memcpy(b + 2, &k.z, 4);
        b[3] = uint32_t(k.g);
        size_t h = 1469598103934665603ull;
        for (uint32_t v : b) h = (h ^ v) * 1099511628211ull;
        return h;
    }
};
}  // namespace

void SurfaceTool::begin(SurfaceArrays::PrimitiveType primitive) {
    clear();
    _prim = primitive;
}

// The primitive type is left as it was; begin sets it after this call.
void SurfaceTool::clear() {
    _verts.clear();
    _indices.clear();
    _cur = Vertex{};
    _has_normal = _has_tangent = _has_uv = _has_color = false;
    _smooth = 0;
    _material = nullptr;
}

void SurfaceTool::set_normal(const Vec3& n) {
    _cur.normal = n;
    _has_normal = true;
}
void SurfaceTool::set_tangent(const Vec4& t) {
    _cur.tangent = t;
    _has_tangent = true;
}
void SurfaceTool::set_uv(const Vec2& uv) {
    _cur.uv = uv;
    _has_uv = true;
}
void SurfaceTool::set_color(const Color& c) {
    _cur.color = c;
    _has_color = true;
}

void SurfaceTool::add_vertex(const Vec3& v) {
    _cur.pos = v;
    _cur.smooth = _smooth;
    _verts.push_back(_cur);
}

void SurfaceTool::add_index(int i) {
    // A negative index would turn into a huge unsigned one, so it is dropped.
    if (i >= 0) _indices.push_back(uint32_t(i));
}

void SurfaceTool::deindex() {
    // Without indices the list is already plain; going on would replace it with an empty one.
    if (_indices.empty()) return;
    std::vector<Vertex> out;
    out.reserve(_indices.size());
    for (uint32_t i : _indices)
        if (i < _verts.size()) out.push_back(_verts[i]);
    _verts = std::move(out);
    _indices.clear();
}

void SurfaceTool::index() {
    if (!_indices.empty()) return;
    struct Key {
        Vertex v;
        bool operator==(const Key& o) const { return std::memcmp(&v, &o.v, sizeof(Vertex)) == 0; }
    };
    struct KeyHash {
        size_t operator()(const Key& k) const {
            const unsigned char* p = reinterpret_cast<const unsigned char*>(&k.v);
            size_t h = 1469598103934665603ull;
            for (size_t i = 0; i < sizeof(Vertex); ++i) h = (h ^ p[i]) * 1099511628211ull;
            return h;
        }
    };
    std::unordered_map<Key, uint32_t, KeyHash> seen;
    std::vector<Vertex> out;
    // Vertices keep the order of their first use: corners A B C A C D become vertices A B C D and
    // indices 0 1 2 0 2 3. The smooth group is part of the key, so otherwise equal corners of
    // different groups stay apart.
    for (auto& v : _verts) {
        Key k;
        std::memset(static_cast<void*>(&k.v), 0, sizeof(Vertex));  // padding bytes take part in the hash
        k.v.pos = v.pos;
        k.v.normal = v.normal;
        k.v.tangent = v.tangent;
        k.v.uv = v.uv;
        k.v.color = v.color;
        k.v.smooth = v.smooth;
        auto [it, fresh] = seen.emplace(k, (uint32_t)out.size());
        if (fresh) out.push_back(v);
        _indices.push_back(it->second);
    }
    _verts = std::move(out);
}

void SurfaceTool::generate_normals(bool flip) {
    if (_prim != SurfaceArrays::PRIMITIVE_TRIANGLES) return;
    bool was_indexed = !_indices.empty();
    // Each corner needs a normal of its own here, so shared vertices are split first. The index()
    // at the end merges again only those that came out equal.
    deindex();
    std::unordered_map<PosKey, Vec3, PosHash> smooth;
    std::vector<Vec3> face(_verts.size() / 3);
    for (size_t t = 0; t + 2 < _verts.size(); t += 3) {
        Vec3 n = glm::cross(_verts[t + 1].pos - _verts[t].pos, _verts[t + 2].pos - _verts[t].pos);
        float l = glm::length(n);
        // Unit length gives each face the same weight in the sum whatever its area; a degenerate
        // triangle adds zero.
        n = l > 1e-20f ? n / l : Vec3(0.0f);
        if (flip) n = -n;
        for (int k = 0; k < 3; ++k) {
            Vertex& v = _verts[t + k];
            if (v.smooth >= 0)
                smooth[{v.pos.x, v.pos.y, v.pos.z, v.smooth}] += n;
            else
                v.normal = n;
        }
    }
    // A second pass, since a sum is complete only after the last triangle. Faces pointing along
    // (1,0,0) and (0,1,0) sum to (1,1,0) and give (0.707,0.707,0) at a shared corner; a sum that
    // cancels out falls back to straight up.
    for (auto& v : _verts)
        if (v.smooth >= 0) {
            Vec3 s = smooth[{v.pos.x, v.pos.y, v.pos.z, v.smooth}];
            float l = glm::length(s);
            v.normal = l > 1e-12f ? s / l : Vec3(0, 1, 0);
        }
    _has_normal = true;
    if (was_indexed) index();
}

void SurfaceTool::generate_tangents() {
    SurfaceArrays a = commit_to_arrays();
    if (a.normals.empty() || a.uvs.empty()) return;
    eng::generate_tangents(a);
    // Results are copied back by position in the list, so the counts have to match.
    if (a.tangents.size() != _verts.size()) return;
    for (size_t i = 0; i < _verts.size(); ++i) _verts[i].tangent = a.tangents[i];
    _has_tangent = true;
}

void SurfaceTool::append_from(const Ref<Mesh>& mesh, int surface, const Transform3D& xf) {
    if (!mesh) return;
    const SurfaceArrays& a = mesh->surface_get_arrays(surface);
    if (a.vertices.empty()) return;
    // Normals need the inverse transpose to stay perpendicular under uneven scale: with scale
    // (2,1,1), a normal along (1,1,0) becomes (0.5,1,0) before it is normalized.
    Mat3 nm = glm::transpose(glm::inverse(xf.basis));
    uint32_t base = (uint32_t)_verts.size();
    bool had_verts = base > 0;
    for (size_t i = 0; i < a.vertices.size(); ++i) {
        Vertex v;
        v.pos = xf.xform(a.vertices[i]);
        if (i < a.normals.size()) v.normal = glm::normalize(nm * a.normals[i]);
        if (i < a.tangents.size()) v.tangent = Vec4(glm::normalize(xf.basis * Vec3(a.tangents[i])), a.tangents[i].w);
        if (i < a.uvs.size()) v.uv = a.uvs[i];
        if (i < a.colors.size()) v.color = a.colors[i];
        v.smooth = _smooth;
        _verts.push_back(v);
    }
    // One piece with an attribute turns it on for the whole surface; vertices from pieces without
    // it carry the Vertex defaults, such as white or an up normal.
    _has_normal |= !a.normals.empty();
    _has_tangent |= !a.tangents.empty();
    _has_uv |= !a.uvs.empty();
    _has_color |= !a.colors.empty();
    // Mixing indexed and plain pieces: keep one indexed list.
    if (!a.indices.empty() || !_indices.empty()) {
        // Earlier plain vertices get the indices 0 to base - 1, or they would not be drawn by the
        // indexed surface. After three plain vertices, a piece indexed 0 1 2 0 2 3 makes the list
        // 0 1 2 3 4 5 3 5 6.
        if (_indices.empty() && had_verts)
            for (uint32_t i = 0; i < base; ++i) _indices.push_back(i);
        if (a.indices.empty())
            for (uint32_t i = 0; i < a.vertices.size(); ++i) _indices.push_back(base + i);
        else
            for (uint32_t i : a.indices) _indices.push_back(base + i);
    }
    // The first material stays, so one set before appending wins over those of the pieces.
    if (!_material) _material = mesh->surface_get_material(surface);
}

void SurfaceTool::create_from(const Ref<Mesh>& mesh, int surface) {
    clear();
    if (mesh) _prim = mesh->surface_get_arrays(surface).primitive;
    append_from(mesh, surface);
}

SurfaceArrays SurfaceTool::commit_to_arrays() const {
    SurfaceArrays a;
    a.primitive = _prim;
    a.indices = _indices;
    a.vertices.reserve(_verts.size());
    for (auto& v : _verts) {
        a.vertices.push_back(v.pos);
        // An attribute is written for all vertices or for none, which keeps each filled array as
        // long as the positions.
        if (_has_normal) a.normals.push_back(v.normal);
        if (_has_tangent) a.tangents.push_back(v.tangent);
        if (_has_uv) a.uvs.push_back(v.uv);
        if (_has_color) a.colors.push_back(v.color);
    }
    return a;
}

Ref<ArrayMesh> SurfaceTool::commit(Ref<ArrayMesh> existing) {
    if (!existing) existing = std::make_shared<ArrayMesh>();
    existing->add_surface_from_arrays(commit_to_arrays(), _material);
    return existing;
}

void ImmediateMesh::surface_begin(SurfaceArrays::PrimitiveType primitive, Ref<Material> material) {
    _tool.begin(primitive);
    _pending_material = std::move(material);
    _open = true;
}

void ImmediateMesh::surface_end() {
    if (!_open) return;
    _open = false;
    SurfaceArrays a = _tool.commit_to_arrays();
    _tool.clear();
    if (a.vertices.empty()) return;
    _surfaces.push_back({std::move(a), _pending_material, {}});
    _pending_material = nullptr;
    _set_surfaces_changed();
}

void ImmediateMesh::clear_surfaces() {
    _surfaces.clear();
    // A surface in progress is abandoned too: its surface_end then does nothing, and the next
    // surface_begin empties the tool.
    _open = false;
    _set_surfaces_changed();
}

}  // namespace eng
