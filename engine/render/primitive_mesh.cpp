// Geometry of the parametric meshes. Every builder emits counter-clockwise front faces with
// outward normals; tangents come from the UVs.
#include "engine/render/primitive_mesh.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace eng {

namespace {
// Turns shape parameters into indexed triangle surfaces and caches them until a parameter changes.
// A read on Mesh reaches PrimitiveMesh::_update(), which compares _params() with the last build,
// calls the shape's _build() on empty arrays, and then adds flipping, tangents and the geometry
// key. The builders share three helpers for flat grids, stitched rows and discs. Coarser copies
// come from _lod(), which caches what each shape's _make_lod() returns with reduced segment
// counts.
constexpr float PI = 3.14159265358979f;
constexpr float TAU = 6.28318530717959f;

// A grid of (nu + 1) x (nv + 1) vertices spanning origin + du, dv; faces along du x dv.
void add_grid(SurfaceArrays& a, Vec3 origin, Vec3 du, Vec3 dv, int nu, int nv) {
    // The two spans must be non-zero and not parallel, or there is no normal to compute.
    Vec3 n = glm::normalize(glm::cross(du, dv));
    // Indices are offset by the vertices already present, so several grids can share one surface,
    // as the box's six faces do.
    uint32_t base = (uint32_t)a.vertices.size();
    for (int j = 0; j <= nv; ++j)
        for (int i = 0; i <= nu; ++i) {
            float u = float(i) / nu, v = float(j) / nv;
            a.vertices.push_back(origin + du * u + dv * v);
            a.normals.push_back(n);
            // Texture v runs against dv: 1 along the origin's edge and 0 at the far one.
            a.uvs.push_back({u, 1.0f - v});
        }
    for (int j = 0; j < nv; ++j)
        for (int i = 0; i < nu; ++i) {
            // With nu = 2 and base 0, the first cell has corners 0, 1, 3 and 4 and yields
            // triangles 0,1,4 and 0,4,3.
            uint32_t p00 = base + j * (nu + 1) + i, p10 = p00 + 1, p01 = p00 + (nu + 1), p11 = p01 + 1;
            a.indices.insert(a.indices.end(), {p00, p10, p11, p00, p11, p01});
        }
}

// Rows of (cols + 1) vertices (already pushed), stitched so row j+1 lies "after" row j in
// the direction whose cross with the column direction points out.
void stitch_rows(SurfaceArrays& a, uint32_t base, int rows, int cols, bool rows_go_down) {
    // Here rows counts rows of vertices, so there is one band of quads fewer.
    for (int j = 0; j + 1 < rows; ++j)
        for (int i = 0; i < cols; ++i) {
            // With cols = 3 the first quad is p 0, q 1, r 4, s 5; going down it becomes 0,4,5 and
            // 0,5,1.
            uint32_t p = base + j * (cols + 1) + i, q = p + 1, r = p + (cols + 1), s = r + 1;
            if (rows_go_down)
                a.indices.insert(a.indices.end(), {p, r, s, p, s, q});
            else
                a.indices.insert(a.indices.end(), {p, q, s, p, s, r});
        }
}

// A fan around a centre vertex. The rim gets its own vertices because a cap's flat normal differs
// from that of the side it meets.
void add_disc(SurfaceArrays& a, float y, float r, int segs, bool up) {
    uint32_t c = (uint32_t)a.vertices.size();
    Vec3 n(0, up ? 1.0f : -1.0f, 0);
    a.vertices.push_back({0, y, 0});
    a.normals.push_back(n);
    a.uvs.push_back({0.5f, 0.5f});
    for (int i = 0; i <= segs; ++i) {
        float t = TAU * i / segs, s = std::sin(t), co = std::cos(t);
        a.vertices.push_back({s * r, y, co * r});
        a.normals.push_back(n);
        // v runs in opposite directions along z on the two sides, so a texture has the same
        // handedness on both when each is seen from outside.
        a.uvs.push_back({0.5f + s * 0.5f, 0.5f + (up ? -co : co) * 0.5f});
    }
    for (int i = 0; i < segs; ++i) {
        uint32_t p = c + 1 + i, q = p + 1;
        // Increasing angle runs counter-clockwise seen from above, so a disc facing down swaps the
        // rim corners.
        if (up)
            a.indices.insert(a.indices.end(), {c, p, q});
        else
            a.indices.insert(a.indices.end(), {c, q, p});
    }
}
}  // namespace

// ---- PrimitiveMesh

Ref<Material> PrimitiveMesh::surface_get_material(int surface) const {
    Ref<Material> m = Mesh::surface_get_material(surface);
    return m ? m : material;
}

void PrimitiveMesh::_update() const {
    Params p = _params();
    // Only _params() and flip_faces trigger a rebuild; a shape with further geometry state has to
    // clear _has_built itself, as LatheMesh does.
    if (_has_built && p == _built && _built_flip == flip_faces) return;
    // The surface's own material would be lost with the clear below, so it is carried over to the
    // new surface.
    Ref<Material> keep = _surfaces.empty() ? nullptr : _surfaces[0].material;
    SurfaceArrays a;
    _build(a);
    if (flip_faces) {
        // Winding and normals have to turn together, or culling and lighting would disagree about
        // the front.
        for (size_t i = 0; i + 2 < a.indices.size(); i += 3) std::swap(a.indices[i + 1], a.indices[i + 2]);
        for (auto& n : a.normals) n = -n;
    }
    // Runs after the flip, because the tangent's sign depends on the final normals.
    generate_tangents(a);
    _surfaces.clear();
    _surfaces.push_back({std::move(a), keep, {}});
    _built = p;
    _built_flip = flip_faces;
    _has_built = true;
    char buf[32];
    // The kind comes first so that different shapes with equal numbers get different keys. A full
    // sphere of radius 0.5, height 1, 32 segments and 16 rings appends "|0.5|1|32|16|0".
    _key = _kind();
    for (float f : p) {
        std::snprintf(buf, sizeof buf, "|%.6g", f);
        _key += buf;
    }
    // Flipping is not among the parameters, so the key has to carry it separately.
    if (flip_faces) _key += "|flip";
    _extra_key(_key);
    _set_surfaces_changed();
}

Ref<Mesh> PrimitiveMesh::_lod(int level) const {
    if (level < 1 || level > LOD_LEVELS) return nullptr;
    Params p = _params();
    // Copies made for other parameters or the other facing no longer match and are dropped
    // together.
    if (p != _lods_for || flip_faces != _lods_flip) {
        _lods = {};
        _lods_made = {};
        _lods_for = p;
        _lods_flip = flip_faces;
    }
    // The made flag separates a level not yet tried from one that has no coarser form, so a null
    // result is not computed again.
    if (!_lods_made[level - 1]) {
        _lods_made[level - 1] = true;
        Ref<PrimitiveMesh> m = _make_lod(level);
        if (m) {
            m->flip_faces = flip_faces;
            m->material = material;
            // Clearing these keeps the copy from holding this mesh's coarse copies or built
            // arrays; with _has_built false it builds from its own reduced counts when first read.
            m->_lods = {};
            m->_lods_made = {};
            m->_has_built = false;
            m->_surfaces.clear();
        }
        _lods[level - 1] = m;
    }
    return _lods[level - 1];
}

namespace {
// Segments at a coarser level: halved per level, never below the floor (nor raised to it).
// The last level is for specks a few pixels across, where half the floor still reads round.
int coarser(int n, int level, int floor) {
    // With a floor of 8, 64 segments become 16 at level 2, and 32 stay at 8 on level 3, while a
    // count of 6 remains 6. At level 4 the floor drops to 4, so 64 gives 4. The inner min stops
    // the halving at 2, or at the floor itself if that is lower.
    if (level >= Mesh::LOD_LEVELS) floor = std::max(floor / 2, std::min(floor, 2));
    return std::max(std::min(n, floor), n >> level);
}
}  // namespace

// ---- Box

PrimitiveMesh::Params BoxMesh::_params() const {
    // Counts are stored as floats so one list serves both the change check and the key.
    return {size.x, size.y, size.z, float(subdivide_width), float(subdivide_height), float(subdivide_depth)};
}

void BoxMesh::_build(SurfaceArrays& a) const {
    Vec3 h = size * 0.5f;
    // A subdivision is an extra cut, so 0 gives one cell along that side; negative values count as
    // 0.
    int nw = std::max(subdivide_width, 0) + 1, nh = std::max(subdivide_height, 0) + 1, nd = std::max(subdivide_depth, 0) + 1;
    // Each face starts at the corner from which du x dv points outward, and its cell counts follow
    // the axes of du and dv. Faces share no vertices, which keeps the box edges hard.
    add_grid(a, {h.x, -h.y, h.z}, {0, 0, -size.z}, {0, size.y, 0}, nd, nh);    // +x
    add_grid(a, {-h.x, -h.y, -h.z}, {0, 0, size.z}, {0, size.y, 0}, nd, nh);   // -x
    add_grid(a, {-h.x, h.y, h.z}, {size.x, 0, 0}, {0, 0, -size.z}, nw, nd);    // +y
    add_grid(a, {-h.x, -h.y, -h.z}, {size.x, 0, 0}, {0, 0, size.z}, nw, nd);   // -y
    add_grid(a, {-h.x, -h.y, h.z}, {size.x, 0, 0}, {0, size.y, 0}, nw, nh);    // +z
    add_grid(a, {h.x, -h.y, -h.z}, {-size.x, 0, 0}, {0, size.y, 0}, nw, nh);   // -z
}

// ---- Sphere

Ref<PrimitiveMesh> SphereMesh::_make_lod(int level) const {
    int segs = coarser(radial_segments, level, 8), rs = coarser(rings, level, 4);
    // When nothing gets smaller, null tells the caller to keep the finer mesh instead of an
    // identical copy.
    if (segs == radial_segments && rs == rings) return nullptr;
    auto m = std::make_shared<SphereMesh>(*this);
    m->radial_segments = segs;
    m->rings = rs;
    return m;
}

PrimitiveMesh::Params SphereMesh::_params() const {
    return {radius, height, float(radial_segments), float(rings), is_hemisphere ? 1.0f : 0.0f};
}

void SphereMesh::_build(SurfaceArrays& a) const {
    // Fewer than 3 segments or 2 rings would enclose no volume.
    int segs = std::max(radial_segments, 3), rs = std::max(rings, 2);
    float span = is_hemisphere ? PI * 0.5f : PI;
    // A hemisphere's height is measured from its flat base at y = 0 to the pole; a full sphere's
    // is pole to pole, centred on the origin.
    float ys = is_hemisphere ? height : height * 0.5f;
    for (int j = 0; j <= rs; ++j) {
        float phi = span * j / rs, w = std::sin(phi), y = std::cos(phi);
        // The last column repeats the position of the first but has u = 1 instead of 0; sharing
        // them would run the whole texture backwards across the last segment.
        for (int i = 0; i <= segs; ++i) {
            float t = TAU * i / segs;
            Vec3 dir(std::sin(t) * w, y, std::cos(t) * w);
            a.vertices.push_back({dir.x * radius, y * ys, dir.z * radius});
            // Normal of the ellipsoid when height differs from the diameter.
            Vec3 n(dir.x / std::max(radius, 1e-6f), dir.y / std::max(ys, 1e-6f), dir.z / std::max(radius, 1e-6f));
            a.normals.push_back(glm::length(n) > 0 ? glm::normalize(n) : Vec3(0, 1, 0));
            a.uvs.push_back({float(i) / segs, float(j) / rs});
        }
    }
    stitch_rows(a, 0, rs + 1, segs, true);
    // Closes the open equator with a disc facing down.
    if (is_hemisphere) add_disc(a, 0.0f, radius, segs, false);
}

// ---- Cylinder

Ref<PrimitiveMesh> CylinderMesh::_make_lod(int level) const {
    int segs = coarser(radial_segments, level, 8), rs = coarser(rings, level, 1);
    if (segs == radial_segments && rs == rings) return nullptr;
    auto m = std::make_shared<CylinderMesh>(*this);
    m->radial_segments = segs;
    m->rings = rs;
    return m;
}

PrimitiveMesh::Params CylinderMesh::_params() const {
    return {top_radius, bottom_radius, height, float(radial_segments), float(rings), cap_top ? 1.0f : 0.0f, cap_bottom ? 1.0f : 0.0f};
}

void CylinderMesh::_build(SurfaceArrays& a) const {
    // Rings are the rows between the two ends, so 0 rings still gives a top and a bottom row.
    int segs = std::max(radial_segments, 3), rows = std::max(rings, 0) + 2;
    float hh = height * 0.5f;
    for (int j = 0; j < rows; ++j) {
        float f = float(j) / (rows - 1);
        float y = hh - height * f, r = top_radius + (bottom_radius - top_radius) * f;
        for (int i = 0; i <= segs; ++i) {
            float t = TAU * i / segs, s = std::sin(t), c = std::cos(t);
            a.vertices.push_back({s * r, y, c * r});
            // The y part tilts the normal to the slope: top radius 0, bottom radius 1 and height 1
            // point it 45 degrees upward, and equal radii leave it horizontal.
            Vec3 n(s * height, bottom_radius - top_radius, c * height);
            // The vector vanishes only for zero height with equal radii; the plain radial
            // direction stands in.
            a.normals.push_back(glm::length(n) > 0 ? glm::normalize(n) : Vec3(s, 0, c));
            a.uvs.push_back({float(i) / segs, f});
        }
    }
    stitch_rows(a, 0, rows, segs, true);
    // A cone's tip has radius 0 and needs no cap, which would be nothing but zero-area triangles.
    if (cap_top && top_radius > 0) add_disc(a, hh, top_radius, segs, true);
    if (cap_bottom && bottom_radius > 0) add_disc(a, -hh, bottom_radius, segs, false);
}

// ---- Capsule

Ref<PrimitiveMesh> CapsuleMesh::_make_lod(int level) const {
    int segs = coarser(radial_segments, level, 8), rs = coarser(rings, level, 2);
    if (segs == radial_segments && rs == rings) return nullptr;
    auto m = std::make_shared<CapsuleMesh>(*this);
    m->radial_segments = segs;
    m->rings = rs;
    return m;
}

PrimitiveMesh::Params CapsuleMesh::_params() const { return {radius, height, float(radial_segments), float(rings)}; }

void CapsuleMesh::_build(SurfaceArrays& a) const {
    int segs = std::max(radial_segments, 3), rs = std::max(rings, 1);
    float r = std::max(radius, 0.0f);
    // Half the straight section: height 2 with radius 0.5 gives 0.5. A height below the diameter
    // clamps it to 0, leaving a sphere.
    float mid = std::max(height * 0.5f - r, 0.0f);
    // Profile rows: the top hemisphere pole to equator, then the bottom equator to pole.
    struct Row {
        float y, rr;
        Vec2 n;
    };
    std::vector<Row> prof;
    for (int j = 0; j <= rs; ++j) {
        float phi = 0.5f * PI * j / rs;
        prof.push_back({mid + std::cos(phi) * r, std::sin(phi) * r, {std::sin(phi), std::cos(phi)}});
    }
    // The equator is pushed a second time at -mid; the band stitched between the two equator rows
    // is the straight side.
    for (int j = 0; j <= rs; ++j) {
        float phi = 0.5f * PI + 0.5f * PI * j / rs;
        prof.push_back({-mid + std::cos(phi) * r, std::sin(phi) * r, {std::sin(phi), std::cos(phi)}});
    }
    float total = std::max(height, 2 * r);
    for (auto& row : prof)
        for (int i = 0; i <= segs; ++i) {
            float t = TAU * i / segs, s = std::sin(t), c = std::cos(t);
            a.vertices.push_back({s * row.rr, row.y, c * row.rr});
            a.normals.push_back(glm::normalize(Vec3(s * row.n.x, row.n.y, c * row.n.x)));
            // v follows the height from 0 at the top to 1 at the bottom, so the straight side
            // takes its proportional share of the texture.
            a.uvs.push_back({float(i) / segs, total > 0 ? (total * 0.5f - row.y) / total : 0.0f});
        }
    stitch_rows(a, 0, (int)prof.size(), segs, true);
}

// ---- Torus

Ref<PrimitiveMesh> TorusMesh::_make_lod(int level) const {
    // The level goes by the whole ring's size on screen; a thin tube is smaller still, by
    // the ratio of the two radii, and loses its segments sooner.
    float R = (inner_radius + outer_radius) * 0.5f, tube = std::fabs(outer_radius - inner_radius) * 0.5f;
    // Inner 0.9 and outer 1.1 give R = 1 and tube = 0.1; log2(10) is about 3.3, cut to 3, less 1
    // makes 2 extra levels. A zero tube would divide by zero and gets none.
    int thin = tube > 0.0f ? std::clamp(int(std::log2(R / tube)) - 1, 0, 3) : 0;
    // The extra levels stop one short of the last, so the halved floor applies only when the whole
    // ring is a speck.
    int tube_level = level >= LOD_LEVELS ? level : std::min(level + thin, LOD_LEVELS - 1);
    int r = coarser(rings, level, 12), rs = coarser(ring_segments, tube_level, 6);
    if (r == rings && rs == ring_segments) return nullptr;
    auto m = std::make_shared<TorusMesh>(*this);
    m->rings = r;
    m->ring_segments = rs;
    return m;
}

PrimitiveMesh::Params TorusMesh::_params() const {
    return {inner_radius, outer_radius, float(rings), float(ring_segments)};
}

void TorusMesh::_build(SurfaceArrays& a) const {
    int rg = std::max(rings, 3), rseg = std::max(ring_segments, 3);
    // The absolute difference lets the two radii be given in either order.
    float R = (inner_radius + outer_radius) * 0.5f, tr = std::fabs(outer_radius - inner_radius) * 0.5f;
    for (int i = 0; i <= rg; ++i) {
        float th = TAU * i / rg, st = std::sin(th), ct = std::cos(th);
        // Both loops run one step past the last segment, because the texture has a seam around the
        // tube as well as around the ring.
        for (int j = 0; j <= rseg; ++j) {
            float ph = TAU * j / rseg, sp = std::sin(ph), cp = std::cos(ph);
            a.vertices.push_back({(R + tr * cp) * st, tr * sp, (R + tr * cp) * ct});
            a.normals.push_back({cp * st, sp, cp * ct});
            a.uvs.push_back({float(i) / rg, float(j) / rseg});
        }
    }
    for (int i = 0; i < rg; ++i)
        for (int j = 0; j < rseg; ++j) {
            uint32_t p = i * (rseg + 1) + j, pi = p + (rseg + 1), pij = pi + 1, pj = p + 1;
            a.indices.insert(a.indices.end(), {p, pi, pij, p, pij, pj});
        }
}

// ---- Plane and quad

// A flat grid looks the same at any subdivision; only vertex effects want the fine one near.
Ref<PrimitiveMesh> PlaneMesh::_make_lod(int level) const {
    // A floor of 0 lets the cuts vanish entirely: 15 become 7 at level 1 and 0 at level 4.
    int w = coarser(subdivide_width, level, 0), d = coarser(subdivide_depth, level, 0);
    if (w == subdivide_width && d == subdivide_depth) return nullptr;
    auto m = std::make_shared<PlaneMesh>(*this);
    m->subdivide_width = w;
    m->subdivide_depth = d;
    return m;
}

PrimitiveMesh::Params PlaneMesh::_params() const {
    return {size.x, size.y, float(subdivide_width), float(subdivide_depth), float(orientation),
            center_offset.x, center_offset.y, center_offset.z};
}

void PlaneMesh::_build(SurfaceArrays& a) const {
    float hx = size.x * 0.5f, hy = size.y * 0.5f;
    int nu = std::max(subdivide_width, 0) + 1, nv = std::max(subdivide_depth, 0) + 1;
    switch (orientation) {
        // For each orientation, du x dv gives the facing axis; here +x crossed with -z gives +y.
        case FACE_Y: add_grid(a, Vec3(-hx, 0, hy) + center_offset, {size.x, 0, 0}, {0, 0, -size.y}, nu, nv); break;
        case FACE_Z: add_grid(a, Vec3(-hx, -hy, 0) + center_offset, {size.x, 0, 0}, {0, size.y, 0}, nu, nv); break;
        case FACE_X: add_grid(a, Vec3(0, -hy, hx) + center_offset, {0, 0, -size.x}, {0, size.y, 0}, nu, nv); break;
    }
}

// ---- Lathe

PrimitiveMesh::Params LatheMesh::_params() const {
    // Only the number of profile points fits in here; _update() and _extra_key() deal with their
    // positions.
    return {float(segments), angle_begin, angle_end, float(profile.size())};
}

void LatheMesh::_update() const {
    // Moving a point without changing the count leaves _params() equal, so clearing _has_built is
    // what makes the base class rebuild.
    if (_has_built && _built_profile != profile) _has_built = false;
    if (!_has_built) _built_profile = profile;
    PrimitiveMesh::_update();
}

// Without the points, two different profiles of equal length would share a key and so one GPU
// buffer.
void LatheMesh::_extra_key(std::string& key) const {
    char buf[40];
    for (auto& p : profile) {
        std::snprintf(buf, sizeof buf, "|%.6g,%.6g", p.x, p.y);
        key += buf;
    }
}

void LatheMesh::_build(SurfaceArrays& a) const {
    int n = (int)profile.size(), segs = std::max(segments, 1);
    // A single point spans no surface; the mesh then has one empty surface.
    if (n < 2) return;
    // Profile normals (in the radius-height plane) and lengths along the profile.
    std::vector<Vec2> pn(n);
    std::vector<float> len(n, 0.0f);
    auto seg_normal = [&](int k) -> Vec2 {  // of segment k -> k+1, or zero when degenerate
        Vec2 d = profile[k + 1] - profile[k];
        float l = glm::length(d);
        // A segment going straight up, (0,1), gets the outward normal (1,0), so the profile should
        // run from bottom to top along the outside.
        return l > 1e-6f ? Vec2(d.y, -d.x) / l : Vec2(0.0f);
    };
    for (int k = 0; k < n; ++k) {
        // Adds the unit normals of the segments on both sides; an end point has just one. For the
        // profile (1,0), (1,1), (0,1) the middle point adds (1,0) and (0,1), giving a diagonal
        // normal.
        Vec2 s(0.0f);
        if (k > 0) s += seg_normal(k - 1);
        if (k + 1 < n) s += seg_normal(k);
        pn[k] = glm::length(s) > 1e-6f ? glm::normalize(s) : Vec2(1, 0);
        if (k > 0) len[k] = len[k - 1] + glm::length(profile[k] - profile[k - 1]);
    }
    // Coinciding points make the length zero; dividing by 1 instead gives v = 0 throughout.
    float total = len[n - 1] > 0 ? len[n - 1] : 1.0f;
    float sweep = angle_end - angle_begin;
    for (int k = 0; k < n; ++k)
        for (int i = 0; i <= segs; ++i) {
            // Angles are in radians. A sweep short of a full turn leaves the two cut sides open.
            float t = angle_begin + sweep * i / segs, s = std::sin(t), c = std::cos(t);
            a.vertices.push_back({s * profile[k].x, profile[k].y, c * profile[k].x});
            a.normals.push_back(glm::normalize(Vec3(s * pn[k].x, pn[k].y, c * pn[k].x)));
            a.uvs.push_back({float(i) / segs, len[k] / total});
        }
    // Rows follow the profile upward, hence the opposite winding to the sphere and cylinder, whose
    // rows start at the top.
    stitch_rows(a, 0, n, segs, false);
}

}  // namespace eng
