#include "engine/render/static_batch.h"

#include "engine/render/material.h"
#include "engine/render/mesh_instance_3d.h"
#include "engine/render/render_scene.h"

#include <cmath>
#include <typeinfo>

namespace eng {

namespace {

bool same_xf(const Transform3D& a, const Transform3D& b) { return a.basis == b.basis && a.origin == b.origin; }

int cell_of(float v) { return int(std::floor(v / StaticBatch::CELL_SIZE)); }

}  // namespace

bool StaticBatch::_eligible(const MeshInstance3D& mi, std::vector<const Material*>& mats) const {
    mats.clear();
    if (!mi.mesh || !mi.is_visible_in_tree() || mi.transparency > 0.0f || mi.material_overlay) return false;
    if (mi.visibility_range_begin > 0 || mi.visibility_range_end > 0 || mi.extra_cull_margin > 0) return false;
    int n = mi.mesh->get_surface_count();
    if (n == 0) return false;
    for (int s = 0; s < n; ++s) {
        const SurfaceArrays& a = mi.mesh->surface_get_arrays(s);
        if (a.primitive != SurfaceArrays::PRIMITIVE_TRIANGLES || a.vertices.empty() || a.vertex_count() > MAX_VERTICES) return false;
        Ref<Material> m = mi.get_active_material(s);
        if (m) {
            auto& slot = _mat_ok[m.get()];
            if (slot.first.lock().get() != m.get()) slot = {m->weak_from_this(), batchable ? batchable(m.get()) : false};
            if (!slot.second) return false;
        }
        mats.push_back(m.get());
    }
    return true;
}

void StaticBatch::update(RenderScene& scene, uint64_t frame) {
    if (frame == _frame) return;
    _frame = frame;
    std::vector<const Material*> mats;
    for (GeometryInstance3D* g : scene.geometry) {
        if (typeid(*g) != typeid(MeshInstance3D)) continue;  // subclasses may draw otherwise
        auto& mi = static_cast<MeshInstance3D&>(*g);
        Track& t = _tracks[g];
        if (t.id != g->get_instance_id()) {  // new, or a new node where a freed one was
            if (t.in) _leave(g, t);
            t = Track{};
            t.id = g->get_instance_id();
        }
        t.seen = frame;
        bool ok = _eligible(mi, mats);
        Transform3D xf = g->get_global_transform();
        uint64_t mv = mi.mesh ? mi.mesh->_geometry_version() : 0;
        if (!ok || !same_xf(xf, t.xf) || mv != t.mesh_version || mi.mesh.get() != t.mesh || mats != t.mats) {
            if (t.in) _leave(g, t);
            t.still = 0;
            t.xf = xf;
            t.mesh_version = mv;
            t.mesh = mi.mesh.get();
            t.mats = ok ? mats : std::vector<const Material*>{};
            if (!ok) t.mesh = nullptr;
            continue;
        }
        if (!t.in && ++t.still >= SETTLE_FRAMES) _join(g, t);
    }
    for (auto it = _tracks.begin(); it != _tracks.end();) {
        if (it->second.seen != frame) {  // left the scene (and maybe freed): never touched
            if (it->second.in) _leave(it->first, it->second);
            it = _tracks.erase(it);
        } else ++it;
    }
    _live.clear();
    for (auto it = _cells.begin(); it != _cells.end();) {
        Cell& c = it->second;
        if (c.members.empty()) {
            it = _cells.erase(it);
            continue;
        }
        if (c.dirty) _rebuild(c);
        _live.push_back(&c);
        ++it;
    }
    if (frame % 600 == 0)
        for (auto it = _mat_ok.begin(); it != _mat_ok.end();) it = it->second.first.expired() ? _mat_ok.erase(it) : std::next(it);
}

bool StaticBatch::batched(const GeometryInstance3D* g) const {
    auto it = _tracks.find(g);
    return it != _tracks.end() && it->second.in;
}

void StaticBatch::_join(const GeometryInstance3D* g, Track& t) {
    auto& mi = static_cast<const MeshInstance3D&>(*g);
    Vec3 c = mi.get_aabb().transformed(t.xf).get_center();
    int shadow = g->cast_shadow == GeometryInstance3D::SHADOW_CASTING_SETTING_OFF ? 0
                 : g->cast_shadow == GeometryInstance3D::SHADOW_CASTING_SETTING_SHADOWS_ONLY ? 2 : 1;
    for (size_t s = 0; s < t.mats.size(); ++s) {
        Key k{t.mats[s], g->layers, shadow, cell_of(c.x), cell_of(c.y), cell_of(c.z)};
        if (std::find(t.keys.begin(), t.keys.end(), k) != t.keys.end()) continue;
        Cell& cell = _cells[k];
        if (cell.members.empty()) {
            cell.material = mi.get_active_material(int(s));
            cell.layers = g->layers;
            cell.casts = shadow != 0;
            cell.shadows_only = shadow == 2;
        }
        cell.members.push_back(g);
        cell.dirty = true;
        t.keys.push_back(k);
    }
    t.in = true;
    ++_batched_nodes;
}

void StaticBatch::_leave(const GeometryInstance3D* g, Track& t) {
    for (const Key& k : t.keys) {
        auto it = _cells.find(k);
        if (it == _cells.end()) continue;
        std::erase(it->second.members, g);
        it->second.dirty = true;
    }
    t.keys.clear();
    t.in = false;
    --_batched_nodes;
}

void StaticBatch::_rebuild(Cell& c) {
    c.dirty = false;
    SurfaceArrays out;
    bool any_uv = false, any_color = false, any_tangent = false;
    for (const GeometryInstance3D* g : c.members) {
        auto& mi = static_cast<const MeshInstance3D&>(*g);
        for (int s = 0; s < mi.mesh->get_surface_count(); ++s) {
            if (mi.get_active_material(s).get() != c.material.get()) continue;
            const SurfaceArrays& a = mi.mesh->surface_get_arrays(s);
            any_uv |= !a.uvs.empty();
            any_color |= !a.colors.empty();
            any_tangent |= !a.tangents.empty();
        }
    }
    for (const GeometryInstance3D* g : c.members) {
        auto& mi = static_cast<const MeshInstance3D&>(*g);
        const Transform3D xf = _tracks[g].xf;
        const Mat3 nm = glm::transpose(glm::inverse(xf.basis));
        const bool mirrored = glm::determinant(xf.basis) < 0.0f;
        for (int s = 0; s < mi.mesh->get_surface_count(); ++s) {
            if (mi.get_active_material(s).get() != c.material.get()) continue;
            const SurfaceArrays& a = mi.mesh->surface_get_arrays(s);
            const uint32_t base = (uint32_t)out.vertices.size();
            const size_t n = a.vertices.size();
            for (size_t i = 0; i < n; ++i) {
                out.vertices.push_back(xf.xform(a.vertices[i]));
                Vec3 nn = i < a.normals.size() ? nm * a.normals[i] : Vec3(0, 1, 0);
                float len = glm::length(nn);
                out.normals.push_back(len > 0 ? nn / len : Vec3(0, 1, 0));
                if (any_tangent) {
                    Vec4 tg = i < a.tangents.size() ? a.tangents[i] : Vec4(1, 0, 0, 1);
                    Vec3 td = xf.basis * Vec3(tg);
                    float tl = glm::length(td);
                    out.tangents.push_back(Vec4(tl > 0 ? td / tl : Vec3(1, 0, 0), mirrored ? -tg.w : tg.w));
                }
                if (any_uv) out.uvs.push_back(i < a.uvs.size() ? a.uvs[i] : Vec2(0.0f));
                if (any_color) out.colors.push_back(i < a.colors.size() ? a.colors[i] : Color(1, 1, 1, 1));
            }
            if (a.indices.empty()) {
                for (uint32_t i = 0; i + 2 < n; i += 3)
                    mirrored ? out.indices.insert(out.indices.end(), {base + i, base + i + 2, base + i + 1})
                             : out.indices.insert(out.indices.end(), {base + i, base + i + 1, base + i + 2});
            } else {
                for (size_t i = 0; i + 2 < a.indices.size(); i += 3) {
                    uint32_t p = base + a.indices[i], q = base + a.indices[i + 1], r = base + a.indices[i + 2];
                    mirrored ? out.indices.insert(out.indices.end(), {p, r, q}) : out.indices.insert(out.indices.end(), {p, q, r});
                }
            }
        }
    }
    c.box = out.compute_aabb();
    if (!c.mesh) c.mesh = std::make_shared<ArrayMesh>();
    c.mesh->clear_surfaces();
    c.mesh->add_surface_from_arrays(std::move(out), nullptr);
}

}  // namespace eng
