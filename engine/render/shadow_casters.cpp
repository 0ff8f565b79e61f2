/*
 * Compares every unbatched node of the scene with what was recorded for it the frame before, and
 * counts the frames it stayed the same. Enough equal frames settle the node; a difference, or its
 * absence from the scene, unsettles it. Both raise the version by which the kept shadow map is
 * known to be stale. The eligibility test also fills the shared scratch list of materials, which
 * the comparison reads right after, so the two must run in that order for each node.
 */
#include "engine/render/shadow_casters.h"

#include "engine/render/material.h"
#include "engine/render/mesh_instance_3d.h"
#include "engine/render/multi_mesh.h"
#include "engine/render/render_scene.h"
#include "engine/render/static_batch.h"

#include <typeinfo>

namespace eng {

namespace {

// Exact comparison without tolerance: the slightest drift counts as a move.
bool same_xf(const Transform3D& a, const Transform3D& b) { return a.basis == b.basis && a.origin == b.origin; }

}  // namespace

// Plain meshes and multimeshes only: skinned meshes, particles and labels change every frame.
bool ShadowCasters::_eligible(const GeometryInstance3D& g) {
    _mats.clear();
    if (g.cast_shadow == GeometryInstance3D::SHADOW_CASTING_SETTING_OFF || !g.is_visible_in_tree() || g.transparency >= 1.0f) return false;
    if (g.visibility_range_begin > 0 || g.visibility_range_end > 0) return false;  // follows the camera
    const Mesh* mesh = nullptr;
    // The exact type is compared, so a class derived from MeshInstance3D lands in the final else
    // and never settles.
    if (typeid(g) == typeid(MeshInstance3D)) {
        auto& mi = static_cast<const MeshInstance3D&>(g);
        mesh = mi.mesh.get();
        if (!mesh) return false;
        for (int s = 0, n = mesh->get_surface_count(); s < n; ++s) _mats.push_back(mi.get_active_material(s).get());
    } else if (typeid(g) == typeid(MultiMeshInstance3D)) {
        auto& mmi = static_cast<const MultiMeshInstance3D&>(g);
        if (!mmi.multimesh || !mmi.multimesh->mesh) return false;
        mesh = mmi.multimesh->mesh.get();
        for (int s = 0, n = mesh->get_surface_count(); s < n; ++s)
            _mats.push_back(g.material_override ? g.material_override.get() : mesh->surface_get_material(s).get());
    } else {
        return false;
    }
    for (const Material* m : _mats) {
        if (!m) continue;
        auto& slot = _look_ok[m];
        // The weak pointer guards against address reuse: when a material died and a new one sits
        // at its address, lock() gives null and the look is asked again. A first lookup takes the
        // same path.
        if (slot.first.lock().get() != m)
            slot = {const_cast<Material*>(m)->weak_from_this(), still_look ? still_look(m) : true};
        if (!slot.second) return false;
    }
    return true;
}

void ShadowCasters::update(RenderScene& scene, const StaticBatch* batch, uint64_t frame) {
    for (GeometryInstance3D* g : scene.geometry) {
        // A node that joins the batch is not marked as seen, so the sweep below drops its track
        // and unsettles it.
        if (batch && batch->batched(g)) continue;  // its cell's
        Track& t = _tracks[g];
        if (t.id != g->get_instance_id()) {  // new, or a new node where a freed one was
            if (t.in) _leave(t);
            t = Track{};
            t.id = g->get_instance_id();
        }
        t.seen = frame;
        const bool ok = _eligible(*g);
        const Transform3D& xf = g->get_global_transform();
        const void* mesh = nullptr;
        uint64_t mv = 0;
        int instances = 0;
        AABB local;
        if (ok) {
            if (auto* mmi = dynamic_cast<const MultiMeshInstance3D*>(g)) {
                const MultiMesh& mm = *mmi->multimesh;
                mesh = &mm;
                // Mixes in the mesh's address, so giving the multimesh another mesh counts as a
                // change even if the version numbers agree.
                mv = (mm._version * 1000003u + mm.mesh->_geometry_version()) ^ (uint64_t(uintptr_t(mm.mesh.get())) << 1);
                instances = mm.visible_instance_count;
                local = mm.get_aabb();
            } else {
                const Mesh& m = *static_cast<const MeshInstance3D*>(g)->mesh;
                mesh = &m;
                mv = m._geometry_version();
                local = m.get_aabb();
            }
        }
        // An ineligible node has a null mesh recorded, so it differs as soon as it becomes
        // eligible and starts counting from 0.
        if (!ok || !same_xf(xf, t.xf) || mesh != t.mesh || mv != t.mesh_version || instances != t.instances || _mats != t.mats ||
            g->transparency != t.transparency || int(g->cast_shadow) != t.cast) {
            if (t.in) _leave(t);
            t.still = 0;
            t.xf = xf;
            t.mesh = mesh;
            t.mesh_version = mv;
            t.instances = instances;
            t.transparency = g->transparency;
            t.cast = int(g->cast_shadow);
            t.mats = _mats;
            // Small ones and restless ones are drawn every frame.
            if (!ok || glm::length(local.transformed(xf).size) < SMALL || t.settles >= MAX_SETTLES) t.still = -1;
            continue;
        }
        if (t.still < 0 || t.in) continue;
        // The frame that records a change leaves the count at 0, so the node settles on the 30th
        // unchanged frame after it.
        if (++t.still >= SETTLE_FRAMES) {
            t.in = true;
            ++t.settles;
            ++_settled;
            ++_version;
        }
    }
    for (auto it = _tracks.begin(); it != _tracks.end();) {
        // The key may point to freed memory here, so only the track is read. This relies on the
        // frame number differing from call to call.
        if (it->second.seen != frame) {  // left the scene (and maybe freed): never touched
            if (it->second.in) _leave(it->second);
            it = _tracks.erase(it);
        } else ++it;
    }
    // Only trims memory, about every 10 seconds at 60 frames a second; a dead entry is already
    // caught by the check in _eligible().
    if (frame % 600 == 0)
        for (auto it = _look_ok.begin(); it != _look_ok.end();) it = it->second.first.expired() ? _look_ok.erase(it) : std::next(it);
}

// Call only for a settled track, or the count drifts. The number of settles is kept, since it
// decides when a node counts as restless.
void ShadowCasters::_leave(Track& t) {
    t.in = false;
    --_settled;
    ++_version;
}

// Also false for nodes without a track, such as those drawn by the batch.
bool ShadowCasters::settled(const GeometryInstance3D* g) const {
    auto it = _tracks.find(g);
    return it != _tracks.end() && it->second.in;
}

}  // namespace eng
