/*
 * Merges still mesh nodes into world-space meshes, one per cell, and keeps them current. Each
 * frame update checks the noted materials for changes, compares each plain node with its Track,
 * moves it through _join or _leave, and only then rebuilds dirty cells, so members gone from the
 * scene are dropped before a rebuild reads them. A node can belong to several colour cells, one
 * per look, but to a single depth cell. Coarser copies are made later, in mesh_at, from the same
 * members and the transforms kept in _tracks.
 */
#include "engine/render/static_batch.h"

#include "engine/render/material.h"
#include "engine/render/mesh_instance_3d.h"
#include "engine/render/render_scene.h"

#include <cmath>
#include <typeinfo>

namespace eng {

namespace {

// Exact, with no tolerance: the smallest drift counts as a move and restarts the settling.
bool same_xf(const Transform3D& a, const Transform3D& b) { return a.basis == b.basis && a.origin == b.origin; }

// Floor keeps the cells equally wide across zero: -1 m gives floor(-0.016) = -1 and 1 m gives 0,
// where a plain cast would put both in cell 0.
int cell_of(float v) { return int(std::floor(v / StaticBatch::CELL_SIZE)); }

// Everything of a plain standard material but its albedo colour; empty when the colour must
// stay in the material: emission is pulsed live, and a subclass may draw otherwise.
std::string tint_sig(const Material* m) {
    if (!m || typeid(*m) != typeid(StandardMaterial3D)) return {};
    const auto& s = static_cast<const StandardMaterial3D&>(*m);
    if (s.emission_enabled || s.next_pass || s.is_transparent() || s.transparency != StandardMaterial3D::TRANSPARENCY_DISABLED) return {};
    std::string k;
    // Raw bytes go in a fixed order, and textures count by address, not content. A new material
    // field that affects drawing has to be added to this list, or materials differing in it would
    // share one look.
    auto put = [&](const auto& v) { k.append(reinterpret_cast<const char*>(&v), sizeof v); };
    put(s.albedo_color.a), put(s.albedo_texture.get()), put(s.vertex_color_use_as_albedo);
    put(s.metallic), put(s.metallic_specular), put(s.roughness), put(s.roughness_texture.get()), put(s.metallic_texture.get());
    put(s.normal_enabled), put(s.normal_texture.get()), put(s.normal_scale);
    put(s.emission_texture.get()), put(s.rim_enabled), put(s.rim), put(s.rim_tint);
    put(s.shading_mode), put(s.diffuse_mode), put(s.specular_mode);
    put(s.disable_ambient_light), put(s.disable_receive_shadows), put(s.disable_fog), put(s.cast_shadows);
    put(s.alpha_scissor_threshold), put(s.blend_mode), put(s.cull_mode), put(s.depth_draw_mode), put(s.no_depth_test);
    put(s.uv1_scale), put(s.uv1_offset), put(s.uv1_triplanar), put(s.uv1_world_triplanar), put(s.uv1_triplanar_sharpness);
    put(s.billboard_mode), put(s.billboard_keep_scale), put(s.particles_anim_h_frames), put(s.particles_anim_v_frames);
    put(s.distance_fade_mode), put(s.distance_fade_min_distance), put(s.distance_fade_max_distance), put(s.render_priority);
    return k;
}

bool same_color(const Color& a, const Color& b) { return a.r == b.r && a.g == b.g && a.b == b.b && a.a == b.a; }

// A mirroring transform turns the faces inside out, so the winding flips with it.
void append_triangles(std::vector<uint32_t>& out, const SurfaceArrays& a, uint32_t base, bool mirrored) {
    auto tri = [&](uint32_t p, uint32_t q, uint32_t r) {
        mirrored ? out.insert(out.end(), {p, r, q}) : out.insert(out.end(), {p, q, r});
    };
    if (a.indices.empty()) {
        for (uint32_t i = 0; i + 2 < a.vertices.size(); i += 3) tri(base + i, base + i + 1, base + i + 2);
    } else {
        // The i + 2 bound drops an incomplete last triangle: 7 indices give two triangles and
        // leave the last index out.
        for (size_t i = 0; i + 2 < a.indices.size(); i += 3)
            tri(base + a.indices[i], base + a.indices[i + 1], base + a.indices[i + 2]);
    }
}

}  // namespace

// One unfit surface rejects the whole node, because batched() answers per node. The list in mats
// is then only partly filled, and update stores an empty one instead.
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
            // The verdict is cached by address, and the weak pointer shows when that address has
            // passed to another material. A verdict holds for the material's whole life, so
            // batchable has to be set before the first update; without it the answer is false.
            // Surfaces with no material skip the question.
            auto& slot = _mat_ok[m.get()];
            if (slot.first.lock().get() != m.get()) slot = {m->weak_from_this(), batchable ? batchable(m.get()) : false};
            if (!slot.second) return false;
        }
        mats.push_back(m.get());
    }
    return true;
}

bool StaticBatch::depth_plain(const Material* m) {
    if (!m) return true;  // drawn with the default material
    auto* s = dynamic_cast<const StandardMaterial3D*>(m);
    return s && !m->next_pass && s->transparency == StandardMaterial3D::TRANSPARENCY_DISABLED && !s->is_transparent() &&
           s->billboard_mode == StandardMaterial3D::BILLBOARD_DISABLED && s->cast_shadows && !s->no_depth_test &&
           s->depth_draw_mode != StandardMaterial3D::DEPTH_DRAW_DISABLED;
}

// Only looks up and never notes, so the const merges can use it. A material gets its shared look
// here only after _note_tint has seen it, which is why _join calls that first.
const Material* StaticBatch::look_of(const Material* m) const {
    auto it = _tints.find(m);
    return it != _tints.end() && it->second.look ? it->second.look.get() : m;
}

// Has to run before the node loop in update, which reads the changed flags. A flag stays true for
// one frame only: the new signature and colour are stored at once and compare equal the next time.
void StaticBatch::_check_tints() {
    for (auto it = _tints.begin(); it != _tints.end();) {
        Tint& t = it->second;
        if (t.src.lock().get() != it->first) {  // freed; the address may come back as another
            it = _tints.erase(it);
            continue;
        }
        const Color albedo = static_cast<const StandardMaterial3D*>(it->first)->albedo_color;
        std::string sig = tint_sig(it->first);
        t.changed = sig != t.sig || !same_color(albedo, t.albedo);
        if (t.changed) {
            // The signature turns empty when the material stops qualifying, for instance when
            // emission is switched on. The entry then stays with a null look, so look_of falls
            // back to the material itself, and a later change back is still noticed.
            t = Tint{t.src, std::move(sig), albedo, nullptr, true};
            _note_look(t, *static_cast<const StandardMaterial3D*>(it->first));
        }
        ++it;
    }
}

// The result refers into the _tints entry and lasts only until that entry is erased, so copy the
// Ref to keep it.
const Ref<Material>& StaticBatch::look_for(const Material* m) {
    static const Ref<Material> none;
    if (!m) return none;
    _note_tint(m);
    auto it = _tints.find(m);
    return it != _tints.end() ? it->second.look : none;
}

void StaticBatch::_note_tint(const Material* m) {
    if (!m) return;
    if (auto it = _tints.find(m); it != _tints.end()) {
        if (it->second.src.lock().get() == m) return;
        _tints.erase(it);  // a freed material's address, taken by a new one
    }
    std::string sig = tint_sig(m);
    if (sig.empty()) return;
    const auto& sm = static_cast<const StandardMaterial3D&>(*m);
    Tint t{sm.weak_from_this(), std::move(sig), sm.albedo_color, nullptr, false};
    _note_look(t, sm);
    _tints.emplace(m, std::move(t));
}

void StaticBatch::_note_look(Tint& t, const StandardMaterial3D& src) {
    if (t.sig.empty()) return;
    // Materials with equal signatures get one look: a red and a blue one, alike in all else, share
    // a white copy and differ only in vertex colour. The first to come is duplicated. Its alpha
    // fits the others too, since alpha is part of the signature.
    Ref<Material>& look = _looks[t.sig];
    if (!look) {
        auto m = std::static_pointer_cast<StandardMaterial3D>(src.duplicate());
        m->albedo_color = Color(1, 1, 1, src.albedo_color.a);
        m->vertex_color_use_as_albedo = true;
        m->resource_name = "merged look";
        look = m;
    }
    t.look = look;
}

void StaticBatch::update(RenderScene& scene, uint64_t frame) {
    // A repeated frame number does nothing, so changes made after the first call wait for the next
    // number.
    if (frame == _frame) return;
    _frame = frame;
    _check_tints();
    auto retinted = [&](const std::vector<const Material*>& mats) {
        for (const Material* m : mats)
            if (auto it = _tints.find(m); it != _tints.end() && it->second.changed) return true;
        return false;
    };
    std::vector<const Material*> mats;
    for (GeometryInstance3D* g : scene.geometry) {
        if (typeid(*g) != typeid(MeshInstance3D)) continue;  // subclasses may draw otherwise
        auto& mi = static_cast<MeshInstance3D&>(*g);
        Track& t = _tracks[g];
        if (t.id != g->get_instance_id()) {  // new, or a new node where a freed one was
            // Tracks are keyed by address, so the instance id tells a new node from a freed one.
            // Leaving has to come before the reset, which wipes the keys needed to find the old
            // cells.
            if (t.in) _leave(g, t);
            t = Track{};
            t.id = g->get_instance_id();
        }
        t.seen = frame;
        bool ok = _eligible(mi, mats);
        Transform3D xf = g->get_global_transform();
        // The version catches a mesh edited in place, where the pointer stays the same.
        uint64_t mv = mi.mesh ? mi.mesh->_geometry_version() : 0;
        // A difference evicts the node and restarts its count. A new node always lands here first,
        // as its empty Track matches no mesh; with SETTLE_FRAMES at 20 it joins on its 21st frame
        // at the earliest, one to record the state and twenty to see it unchanged.
        if (!ok || !same_xf(xf, t.xf) || mv != t.mesh_version || mi.mesh.get() != t.mesh || mats != t.mats ||
            (ok && retinted(mats))) {
            if (t.in) _leave(g, t);
            t.still = 0;
            t.xf = xf;
            t.mesh_version = mv;
            t.mesh = mi.mesh.get();
            t.mats = ok ? mats : std::vector<const Material*>{};
            // With no mesh recorded, the first eligible frame differs from the Track again, so a
            // node that was hidden has to settle anew.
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
    // Empty cells go; changed ones are rebuilt once, after every node of this frame has moved.
    auto sweep = [this](auto& cells, auto& live) {
        // The live lists hold raw pointers into the maps. std::map keeps its elements in place
        // while others come and go, and cells are erased only in this sweep, which refills the
        // list as it goes.
        live.clear();
        for (auto it = cells.begin(); it != cells.end();) {
            auto& c = it->second;
            if (c.members.empty()) {
                ++_version;
                it = cells.erase(it);
                continue;
            }
            if (c.dirty) _rebuild(c);
            live.push_back(&c);
            ++it;
        }
    };
    sweep(_depth_cells, _live_depth);
    sweep(_cells, _live);
    // Comes after both sweeps, because it copies boxes they may just have rebuilt. It is skipped
    // while no cell of either kind has changed.
    if (_version != _boxed) {
        _boxed = _version;
        for (auto& [k, c] : _cells) {
            c.lod_box = c.box;
            if (!c.depth_merged) continue;
            // A colour key without its first element, the look, is the depth key of the same
            // place.
            auto it = _depth_cells.find(DepthKey{std::get<1>(k), std::get<2>(k), std::get<3>(k), std::get<4>(k), std::get<5>(k)});
            if (it != _depth_cells.end()) c.lod_box = it->second.box;
        }
    }
    // A use count of 1 means that _looks alone still holds the look, with no Tint or cell using
    // it.
    if (frame % 600 == 0) {
        for (auto it = _mat_ok.begin(); it != _mat_ok.end();) it = it->second.first.expired() ? _mat_ok.erase(it) : std::next(it);
        for (auto it = _looks.begin(); it != _looks.end();) it = it->second.use_count() == 1 ? _looks.erase(it) : std::next(it);
    }
}

bool StaticBatch::batched(const GeometryInstance3D* g) const {
    auto it = _tracks.find(g);
    return it != _tracks.end() && it->second.in;
}

void StaticBatch::_join(const GeometryInstance3D* g, Track& t) {
    auto& mi = static_cast<const MeshInstance3D&>(*g);
    // The whole node goes to the cell holding the centre of its world box. A large one can reach
    // past the cell's 64 m, so culling has to go by the merged box and not by the cell's bounds.
    Vec3 c = mi.get_aabb().transformed(t.xf).get_center();
    int shadow = g->cast_shadow == GeometryInstance3D::SHADOW_CASTING_SETTING_OFF ? 0
                 : g->cast_shadow == GeometryInstance3D::SHADOW_CASTING_SETTING_SHADOWS_ONLY ? 2 : 1;
    for (size_t s = 0; s < t.mats.size(); ++s) {
        _note_tint(t.mats[s]);
        const Material* look = look_of(t.mats[s]);
        Key k{look, g->layers, shadow, cell_of(c.x), cell_of(c.y), cell_of(c.z)};
        // Two surfaces with one look make one membership: _merge walks all surfaces of each
        // member, so a second entry would add the same triangles twice.
        if (std::find(t.keys.begin(), t.keys.end(), k) != t.keys.end()) continue;
        Cell& cell = _cells[k];
        if (cell.members.empty()) {
            // This Ref keeps the look alive as long as the cell, so the raw pointer in the key
            // cannot come to stand for another material.
            cell.material = look != t.mats[s] ? _tints[t.mats[s]].look : mi.get_active_material(int(s));
            cell.layers = g->layers;
            cell.casts = shadow != 0;
            cell.shadows_only = shadow == 2;
        }
        cell.members.push_back(g);
        cell.dirty = true;
        t.keys.push_back(k);
        if (depth_plain(look)) {
            cell.depth_merged = true;
            // One depth membership covers all plain surfaces of the node, so only the first one
            // found joins.
            if (!t.in_depth) {
                t.depth_key = DepthKey{g->layers, shadow, cell_of(c.x), cell_of(c.y), cell_of(c.z)};
                DepthCell& dc = _depth_cells[t.depth_key];
                if (dc.members.empty()) {
                    if (!_plain) _plain = std::make_shared<StandardMaterial3D>();
                    dc.material = _plain;
                    dc.layers = g->layers;
                    dc.casts = shadow != 0;
                    dc.shadows_only = shadow == 2;
                }
                dc.members.push_back(g);
                dc.dirty = true;
                t.in_depth = true;
            }
        }
    }
    t.in = true;
    ++_batched_nodes;
}

// The node may be freed already, so g serves only as an address to compare. An emptied cell stays
// in the map until the sweep, and another node can still join it in the same frame.
void StaticBatch::_leave(const GeometryInstance3D* g, Track& t) {
    for (const Key& k : t.keys) {
        auto it = _cells.find(k);
        if (it == _cells.end()) continue;
        std::erase(it->second.members, g);
        it->second.dirty = true;
    }
    t.keys.clear();
    if (t.in_depth) {
        if (auto it = _depth_cells.find(t.depth_key); it != _depth_cells.end()) {
            std::erase(it->second.members, g);
            it->second.dirty = true;
        }
        t.in_depth = false;
    }
    t.in = false;
    --_batched_nodes;
}

int StaticBatch::detail_for(float px_per_metre) {
    if (!(px_per_metre <= detail_scale(1))) return 0;  // and NaN
    // Rounding down picks a copy at least as fine as asked: 20 pixels give log2(6.4) = 2.68, so
    // copy 2, whose scale is 32. The lower limit on the divisor lets 0 through, which the clamp
    // then brings to copy 8.
    const int k = int(std::floor(std::log2(128.0f / std::max(px_per_metre, 1e-6f))));
    return std::clamp(k, 1, DETAILS - 1);
}

Ref<Mesh> StaticBatch::_member_mesh(const GeometryInstance3D* g, int detail) const {
    auto& mi = static_cast<const MeshInstance3D&>(*g);
    if (detail <= 0) return mi.mesh;
    // Half the diagonal of the world box. A member of radius 2 m at detail 3 asks for the level of
    // 2 * 16 = 32 pixels.
    const float radius = glm::length(mi.mesh->get_aabb().transformed(_tracks.at(g).xf).size) * 0.5f;
    Ref<Mesh> m = Mesh::at_lod(mi.mesh, Mesh::lod_for_pixels(radius * detail_scale(detail)));
    // Materials are matched to surfaces by index, so a level with another surface count cannot be
    // used and the full mesh stands in.
    return m->get_surface_count() == mi.mesh->get_surface_count() ? m : mi.mesh;
}

template <class C>
const Ref<ArrayMesh>& StaticBatch::_mesh_at(C& c, int detail) {
    detail = std::clamp(detail, 0, DETAILS - 1);
    if (detail == 0 || c.coarse[size_t(detail)]) return detail == 0 ? c.mesh : c.coarse[size_t(detail)];
    // The nearest finer copy made so far serves if no member gets coarser in between.
    int finer = detail - 1;
    while (finer > 0 && !c.coarse[size_t(finer)]) --finer;
    bool same = true;
    for (const GeometryInstance3D* g : c.members)
        if (_member_mesh(g, detail) != _member_mesh(g, finer)) {
            same = false;
            break;
        }
    // The slot is filled even when the copy is a shared one, so the members are compared once per
    // detail until _rebuild clears the slots.
    Ref<ArrayMesh>& slot = c.coarse[size_t(detail)];
    if (same) return slot = finer == 0 ? c.mesh : c.coarse[size_t(finer)];
    slot = std::make_shared<ArrayMesh>();
    slot->add_surface_from_arrays(_merge(c, detail), nullptr);
    return slot;
}

const Ref<ArrayMesh>& StaticBatch::mesh_at(Cell& c, int detail) { return _mesh_at(c, detail); }
const Ref<ArrayMesh>& StaticBatch::mesh_at(DepthCell& c, int detail) { return _mesh_at(c, detail); }

template <class C>
void StaticBatch::_rebuild(C& c) {
    c.dirty = false;
    ++_version;
    SurfaceArrays out = _merge(c, 0);
    c.box = out.compute_aabb();
    // Coarse slots hold merges of the old members, or the full mesh itself, so all are dropped.
    // The full ArrayMesh object is kept and refilled, so whoever holds its Ref sees the new
    // surfaces.
    c.coarse = {};
    if (!c.mesh) c.mesh = std::make_shared<ArrayMesh>();
    c.mesh->clear_surfaces();
    c.mesh->add_surface_from_arrays(std::move(out), nullptr);
}

SurfaceArrays StaticBatch::_merge(const Cell& c, int detail) const {
    SurfaceArrays out;
    // The first pass finds which optional arrays the cell needs, because they must stay parallel
    // to the vertices. With surfaces of 10 and 20 vertices and UVs only on the second, the result
    // has 30 UVs, the first 10 of them zero.
    bool any_uv = false, any_color = false, any_tangent = false;
    for (const GeometryInstance3D* g : c.members) {
        auto& mi = static_cast<const MeshInstance3D&>(*g);
        for (int s = 0; s < mi.mesh->get_surface_count(); ++s) {
            const Material* src = mi.get_active_material(s).get();
            if (look_of(src) != c.material.get()) continue;
            const SurfaceArrays& a = mi.mesh->surface_get_arrays(s);
            any_uv |= !a.uvs.empty();
            any_color |= !a.colors.empty() || look_of(src) != src;
            any_tangent |= !a.tangents.empty();
        }
    }
    for (const GeometryInstance3D* g : c.members) {
        auto& mi = static_cast<const MeshInstance3D&>(*g);
        const Ref<Mesh> mesh = _member_mesh(g, detail);
        // The recorded transform, not the node's present one, so a coarse copy made later lines up
        // with the full mesh and the box.
        const Transform3D xf = _tracks.at(g).xf;
        // Normals need the inverse transpose to stay perpendicular under uneven scale. Stretching
        // x by 2 turns the slope (1, -1, 0) into (2, -1, 0) and its normal (1, 1, 0) into (0.5, 1,
        // 0), whose dot product is still 0.
        const Mat3 nm = glm::transpose(glm::inverse(xf.basis));
        const bool mirrored = glm::determinant(xf.basis) < 0.0f;
        for (int s = 0; s < mesh->get_surface_count(); ++s) {
            const Material* src = mi.get_active_material(s).get();
            if (look_of(src) != c.material.get()) continue;
            const SurfaceArrays& a = mesh->surface_get_arrays(s);
            // A tinted surface carries its material's colour (times its own vertex colours
            // where the material used them).
            const bool tinted = look_of(src) != src;
            const Color tint = tinted ? static_cast<const StandardMaterial3D*>(src)->albedo_color : Color(1, 1, 1, 1);
            // The shared look reads vertex colours even where the source material did not, so
            // those are left out here or they would start to show. An untinted surface keeps its
            // colours, and its own material decides on them.
            const bool own_colors = !tinted || static_cast<const StandardMaterial3D*>(src)->vertex_color_use_as_albedo;
            // Taken before this surface's vertices are added, to shift its indices: with 24
            // vertices already merged, index 2 becomes 26.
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
                    // Mirroring reverses the handedness that w carries, so its sign flips along
                    // with the winding.
                    out.tangents.push_back(Vec4(tl > 0 ? td / tl : Vec3(1, 0, 0), mirrored ? -tg.w : tg.w));
                }
                if (any_uv) out.uvs.push_back(i < a.uvs.size() ? a.uvs[i] : Vec2(0.0f));
                if (any_color) {
                    Color vc = own_colors && i < a.colors.size() ? a.colors[i] : Color(1, 1, 1, 1);
                    // A vertex colour of (0.5, 1, 1) under a tint of (0.8, 0.5, 1) gives (0.4,
                    // 0.5, 1). The tint's alpha is left out, as the look already has it in its
                    // albedo.
                    out.colors.push_back(Color(vc.r * tint.r, vc.g * tint.g, vc.b * tint.b, vc.a));
                }
            }
            append_triangles(out.indices, a, base, mirrored);
        }
    }
    return out;
}

SurfaceArrays StaticBatch::_merge(const DepthCell& c, int detail) const {
    SurfaceArrays out;
    for (const GeometryInstance3D* g : c.members) {
        auto& mi = static_cast<const MeshInstance3D&>(*g);
        const Ref<Mesh> mesh = _member_mesh(g, detail);
        const Transform3D xf = _tracks.at(g).xf;
        const Mat3 nm = glm::transpose(glm::inverse(xf.basis));
        const bool mirrored = glm::determinant(xf.basis) < 0.0f;
        for (int s = 0; s < mesh->get_surface_count(); ++s) {
            // The same test as in _join, so the surfaces that marked their colour cells
            // depth_merged are the ones merged here. A node with mixed surfaces gives only its
            // plain ones, whatever their looks.
            if (!depth_plain(look_of(mi.get_active_material(s).get()))) continue;
            const SurfaceArrays& a = mesh->surface_get_arrays(s);
            const uint32_t base = (uint32_t)out.vertices.size();
            const size_t n = a.vertices.size();
            // The same arithmetic as the colour cells, so the prepass depth matches exactly.
            for (size_t i = 0; i < n; ++i) {
                out.vertices.push_back(xf.xform(a.vertices[i]));
                Vec3 nn = i < a.normals.size() ? nm * a.normals[i] : Vec3(0, 1, 0);
                float len = glm::length(nn);
                out.normals.push_back(len > 0 ? nn / len : Vec3(0, 1, 0));
            }
            append_triangles(out.indices, a, base, mirrored);
        }
    }
    return out;
}

}  // namespace eng
