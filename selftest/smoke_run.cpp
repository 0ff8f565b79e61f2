/*
 * Gathers the state of a running world from the places that hold it (the builder, the map data,
 * the totals, the player and the "pole" group) into a single printed line. The counts are reported
 * and not judged: the run ends with 0 whatever they are, so a reader has to compare the line
 * itself. The helpers above run() serve only the optional orphan listing.
 */
#include "selftest/smoke_run.h"

#include "engine/render/material.h"
#include "engine/render/mesh.h"
#include "engine/render/mesh_instance_3d.h"
#include "engine/render/shader_material.h"
#include "engine/scene/scene_tree.h"
#include "greybox/greybox_builder.h"
#include "greybox/greybox_main.h"
#include "player/qz5_player.h"
#include "selftest/self_test.h"

using eng::Vec3;

namespace {

// %g drops trailing zeros, so 2.0 prints as 2.
std::string vec_text(const Vec3& v) { return SelfTest::format("(%g, %g, %g)", v.x, v.y, v.z); }

std::string resource_text(const eng::Resource* r, const char* kind) {
    if (!r) return "none";
    return SelfTest::format("<%s#%s>", kind, r->resource_name.c_str());
}

// One "ORPHAN" line for a mesh node that was built and never added to the scene or freed.
std::string orphan_line(const eng::MeshInstance3D& n) {
    // The node's override wins; the first surface's material is read only when there is none, and
    // only after checking that the mesh has a surface.
    eng::Ref<eng::Material> mat = n.material_override;
    if (!mat && n.mesh && n.mesh->get_surface_count() > 0) mat = n.mesh->surface_get_material(0);
    std::string shader, albedo, tex;
    if (auto* sm = dynamic_cast<eng::ShaderMaterial*>(mat.get()))
        shader = sm->shader ? (sm->shader->path.empty() ? sm->shader->resource_name : sm->shader->path) : "";
    // Stays "Material" for a type that matches neither cast below.
    const char* mat_kind = "Material";
    if (auto* st = dynamic_cast<eng::StandardMaterial3D*>(mat.get())) {
        mat_kind = "StandardMaterial3D";
        const eng::Color& c = st->albedo_color;
        albedo = SelfTest::format("(%g, %g, %g, %g)", c.r, c.g, c.b, c.a);
        if (st->albedo_texture) tex = st->albedo_texture->resource_name;
    } else if (dynamic_cast<eng::ShaderMaterial*>(mat.get())) {
        mat_kind = "ShaderMaterial";
    }
    std::string meta = "[";
    // `meta` starts as "[", so a size above 1 means a key is already in it and a separator is due:
    // "[", "[a", "[a, b".
    for (const std::string& k : n.get_meta_list()) meta += (meta.size() > 1 ? ", " : "") + k;
    meta += "]";
    // Temporary strings behind the c_str() calls live until the end of the full expression, so the
    // formatting has to stay inside this one call.
    return SelfTest::format("ORPHAN mesh=%s aabb=%s mat=%s shader=%s albedo=%s tex=%s kids=%d meta=%s",
                            resource_text(n.mesh.get(), "Mesh").c_str(), vec_text(n.get_aabb().size).c_str(),
                            resource_text(mat.get(), mat_kind).c_str(), shader.c_str(), albedo.c_str(), tex.c_str(),
                            n.get_child_count(), meta.c_str());
}

}  // namespace

eng::Task SmokeRun::run(GreyboxMain& m) {
    co_await m._f(90);
    int poles = (int)m.get_tree()->get_nodes_in_group("pole").size();
    // A missing player or builder gives zeros and an empty state, which keeps the line's shape the
    // same for whatever reads it.
    Vec3 p = m.player ? m.player->get_global_position() : Vec3(0);
    SelfTest::print(SelfTest::format(
        "SMOKE map=%s boxes=%d ghosts=%d markers=%d areas=%d drops=%d spirits=%d poles=%d player=(%.1f,%.1f,%.1f) "
        "state=%s",
        m.map_id.c_str(), m.builder ? m.builder->boxes : 0, m.builder ? (int)m.builder->ghosts.size() : 0, (int)m.data.markers.size(),
        m.builder ? (int)m.builder->touch_areas.size() : 0, m.totals.value("drop", 0),
        m.builder ? (int)m.builder->spirits.size() : 0, poles, p.x, p.y, p.z, m.player ? m.player->state_name().c_str() : ""));
    if (m.has_arg("orphans"))
        for (eng::Node* n : eng::Node::orphan_nodes())
            if (auto* mi = dynamic_cast<eng::MeshInstance3D*>(n)) SelfTest::print(orphan_line(*mi));
    // Asked for last, after the orphan lines are out.
    m.get_tree()->quit(0);
}
