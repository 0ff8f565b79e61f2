// Static geometry merged per material and cell, and the coarser forms of primitives: all on
// the CPU, so no GL is needed.
#include "engine/render/material.h"
#include "engine/render/mesh_instance_3d.h"
#include "engine/render/primitive_mesh.h"
#include "engine/render/render_scene.h"
#include "engine/render/shader_material.h"
#include "engine/render/static_batch.h"
#include "engine/scene/scene_tree.h"

#include <gtest/gtest.h>

using namespace eng;

namespace {

struct World {
    SceneTree tree;
    Node3D* root = new Node3D("Root");
    StaticBatch batch;
    uint64_t frame = 0;
    World() {
        tree.set_current_scene(root);
        // As the renderer says of a shader material that uses object space.
        batch.batchable = [](const Material* m) { return dynamic_cast<const ShaderMaterial*>(m) == nullptr; };
    }
    RenderScene& scene() { return tree.get_world_3d()->ext<RenderScene>(); }
    void frames(int n) {
        for (int i = 0; i < n; ++i) batch.update(scene(), ++frame);
    }
    MeshInstance3D* box(Vec3 at, Ref<Material> m) {
        auto* mi = root->add<MeshInstance3D>(std::make_shared<BoxMesh>(Vec3(1.0f)));
        mi->material_override = std::move(m);
        mi->set_position(at);
        return mi;
    }
};

size_t indices(const StaticBatch& b) {
    size_t n = 0;
    for (auto* c : b.cells()) n += c->mesh->surface_get_arrays(0).indices.size();
    return n;
}

}  // namespace

TEST(StaticBatch, StillNodesJoinOneCellPerMaterialAndLeaveWhenTheyChange) {
    World w;
    auto red = std::make_shared<StandardMaterial3D>(Color(1, 0, 0));
    auto blue = std::make_shared<StandardMaterial3D>(Color(0, 0, 1));
    blue->roughness = 0.3f;  // another look, not only another colour
    MeshInstance3D* a = w.box({1, 0, 1}, red);
    MeshInstance3D* b = w.box({3, 0, 1}, red);
    MeshInstance3D* c = w.box({5, 0, 1}, blue);
    w.frames(StaticBatch::SETTLE_FRAMES);  // the first frame only sees where it is
    EXPECT_EQ(w.batch.batched_nodes(), 0) << "a node joins only once it has kept still";
    w.frames(1);
    EXPECT_EQ(w.batch.batched_nodes(), 3);
    ASSERT_EQ(w.batch.cells().size(), 2u);
    EXPECT_EQ(indices(w.batch), 3u * 36u);
    // The merged vertices sit where the boxes are.
    for (auto* cell : w.batch.cells())
        if (cell->material.get() == w.batch.look_of(blue.get())) EXPECT_NEAR(cell->box.get_center().x, 5.0f, 1e-4f);

    // Moved, hidden or freed: out of its cell, which is rebuilt without it.
    a->set_position({1, 2, 1});
    b->hide();
    w.frames(1);
    EXPECT_FALSE(w.batch.batched(a));
    EXPECT_FALSE(w.batch.batched(b));
    EXPECT_TRUE(w.batch.batched(c));
    EXPECT_EQ(w.batch.cells().size(), 1u);
    c->queue_free();
    w.tree.end_frame();
    w.frames(1);
    EXPECT_TRUE(w.batch.cells().empty());
    // Still again, the moved one comes back.
    w.frames(StaticBatch::SETTLE_FRAMES);
    EXPECT_TRUE(w.batch.batched(a));
    EXPECT_EQ(indices(w.batch), 36u);
}

TEST(StaticBatch, ColoursOfOneLookShareACellAndFollowAChangedMaterial) {
    World w;
    auto red = std::make_shared<StandardMaterial3D>(Color(1, 0, 0));
    auto blue = std::make_shared<StandardMaterial3D>(Color(0, 0, 1));
    auto glowing = std::make_shared<StandardMaterial3D>(Color(0, 1, 0));
    glowing->emission_enabled = true;  // pulsed live, so it keeps its own cell
    MeshInstance3D* r = w.box({1, 0, 1}, red);
    MeshInstance3D* b = w.box({3, 0, 1}, blue);
    w.box({5, 0, 1}, glowing);
    w.frames(StaticBatch::SETTLE_FRAMES + 1);
    ASSERT_EQ(w.batch.cells().size(), 2u);
    const Material* look = w.batch.look_of(red.get());
    EXPECT_EQ(look, w.batch.look_of(blue.get()));
    EXPECT_NE(look, red.get());
    EXPECT_EQ(w.batch.look_of(glowing.get()), glowing.get());
    auto colour_at = [&](float x) {
        for (auto* c : w.batch.cells()) {
            const SurfaceArrays& a = c->mesh->surface_get_arrays(0);
            for (size_t i = 0; i < a.vertices.size(); ++i)
                if (std::abs(a.vertices[i].x - x) < 0.6f && i < a.colors.size()) return a.colors[i];
        }
        return Color(-1, -1, -1, -1);
    };
    EXPECT_EQ(colour_at(1), Color(1, 0, 0, 1));
    EXPECT_EQ(colour_at(3), Color(0, 0, 1, 1));
    auto* shared = static_cast<const StandardMaterial3D*>(look);
    EXPECT_EQ(shared->albedo_color, Color(1, 1, 1, 1));
    EXPECT_TRUE(shared->vertex_color_use_as_albedo);

    // A colour changed at run time takes its nodes out at once (drawn live), and back in with it.
    blue->albedo_color = Color(1, 1, 0);
    w.frames(1);
    EXPECT_FALSE(w.batch.batched(b));
    EXPECT_TRUE(w.batch.batched(r));
    w.frames(StaticBatch::SETTLE_FRAMES);
    EXPECT_TRUE(w.batch.batched(b));
    EXPECT_EQ(colour_at(3), Color(1, 1, 0, 1));
    // Another look (here a roughness) is another cell.
    red->roughness = 0.2f;
    w.frames(StaticBatch::SETTLE_FRAMES + 1);
    EXPECT_NE(w.batch.look_of(red.get()), w.batch.look_of(blue.get()));
    EXPECT_EQ(w.batch.cells().size(), 3u);
}

TEST(StaticBatch, OneDepthCellPerPlaceHoldsEveryPlainLook) {
    World w;
    w.batch.batchable = [](const Material*) { return true; };
    auto rough = std::make_shared<StandardMaterial3D>(Color(1, 0, 0));
    auto shiny = std::make_shared<StandardMaterial3D>(Color(0, 0, 1));
    shiny->roughness = 0.1f;
    auto glowing = std::make_shared<StandardMaterial3D>(Color(0, 1, 0));
    glowing->emission_enabled = true;
    w.box({1, 0, 1}, rough);
    w.box({3, 0, 1}, shiny);
    w.box({5, 0, 1}, glowing);
    w.box({7, 0, 1}, std::make_shared<ShaderMaterial>());  // its own code may discard: stays out
    MeshInstance3D* unshadowed = w.box({9, 0, 1}, rough);
    unshadowed->cast_shadow = GeometryInstance3D::SHADOW_CASTING_SETTING_OFF;
    w.frames(StaticBatch::SETTLE_FRAMES + 1);
    EXPECT_EQ(w.batch.cells().size(), 5u);
    ASSERT_EQ(w.batch.depth_cells().size(), 2u);
    for (auto* c : w.batch.cells()) EXPECT_EQ(c->depth_merged, StaticBatch::depth_plain(c->material.get()));
    size_t cast = 0, shown = 0;
    for (auto* d : w.batch.depth_cells()) {
        const size_t n = d->mesh->surface_get_arrays(0).indices.size();
        (d->casts ? cast : shown) += n;
        EXPECT_TRUE(d->mesh->surface_get_arrays(0).colors.empty()) << "bare positions";
    }
    EXPECT_EQ(cast, 3u * 36u) << "three looks, one mesh";
    EXPECT_EQ(shown, 36u) << "the unshadowed box keeps out of the shadow map, not the prepass";
}

TEST(StaticBatch, KeepsOutWhatWouldDrawDifferentlyMerged) {
    World w;
    auto plain = std::make_shared<StandardMaterial3D>(Color(1, 1, 1));
    MeshInstance3D* faded = w.box({0, 0, 0}, plain);
    faded->transparency = 0.5f;
    MeshInstance3D* ranged = w.box({2, 0, 0}, plain);
    ranged->visibility_range_end = 40.0f;
    MeshInstance3D* shaded = w.box({4, 0, 0}, std::make_shared<ShaderMaterial>());
    auto* far_apart = w.box({200, 0, 0}, plain);  // another cell
    auto* near = w.box({6, 0, 0}, plain);
    w.frames(StaticBatch::SETTLE_FRAMES + 1);
    EXPECT_FALSE(w.batch.batched(faded));
    EXPECT_FALSE(w.batch.batched(ranged));
    EXPECT_FALSE(w.batch.batched(shaded));
    EXPECT_TRUE(w.batch.batched(far_apart));
    EXPECT_TRUE(w.batch.batched(near));
    EXPECT_EQ(w.batch.cells().size(), 2u);
}

TEST(PrimitiveLod, CoarserFormsHalveTheSegmentsDownToAFloor) {
    SphereMesh sphere;  // 64 x 32
    auto l1 = std::dynamic_pointer_cast<SphereMesh>(sphere._lod(1));
    auto l3 = std::dynamic_pointer_cast<SphereMesh>(sphere._lod(3));
    ASSERT_TRUE(l1 && l3);
    EXPECT_EQ(l1->radial_segments, 32);
    EXPECT_EQ(l1->rings, 16);
    EXPECT_EQ(l3->radial_segments, 8);
    EXPECT_EQ(l3->rings, 4);
    EXPECT_LT(l3->surface_get_arrays(0).index_count(), sphere.surface_get_arrays(0).index_count() / 16);
    EXPECT_NEAR(l3->get_aabb().size.y, sphere.get_aabb().size.y, 1e-4f) << "the same size, only coarser";
    EXPECT_EQ(sphere._lod(1), l1) << "made once";
    sphere.radius = 2.0f;
    auto again = std::dynamic_pointer_cast<SphereMesh>(sphere._lod(1));
    ASSERT_TRUE(again);
    EXPECT_FLOAT_EQ(again->radius, 2.0f) << "a changed primitive gets new coarser forms";

    SphereMesh small(0.5f, 8, 4);
    EXPECT_EQ(small._lod(1), nullptr) << "already at the floor";
    BoxMesh box;
    EXPECT_EQ(box._lod(1), nullptr);
    CapsuleMesh capsule;
    auto c2 = std::dynamic_pointer_cast<CapsuleMesh>(capsule._lod(2));
    ASSERT_TRUE(c2);
    EXPECT_EQ(c2->radial_segments, 16);
    EXPECT_EQ(c2->rings, 2);
}

TEST(PrimitiveLod, GridsThinRingsAndSpecksGetCoarser) {
    PlaneMesh plane(Vec2(3.0f, 3.0f));
    plane.subdivide_width = plane.subdivide_depth = 56;
    auto p1 = std::dynamic_pointer_cast<PlaneMesh>(plane._lod(1));
    ASSERT_TRUE(p1);
    EXPECT_EQ(p1->subdivide_width, 28);
    EXPECT_NEAR(p1->get_aabb().size.x, 3.0f, 1e-4f);
    EXPECT_EQ(PlaneMesh()._lod(1), nullptr) << "a single quad has nothing to lose";
    QuadMesh quad;
    quad.subdivide_width = 4;
    auto q1 = std::dynamic_pointer_cast<PlaneMesh>(quad._lod(1));
    ASSERT_TRUE(q1);
    EXPECT_EQ(q1->orientation, PlaneMesh::FACE_Z) << "a quad stays upright";

    // A thin ring's tube is far smaller on screen than the ring: it drops segments sooner.
    TorusMesh thin(2.05f, 2.25f), fat(0.5f, 1.0f);  // 64 x 32 each
    auto t1 = std::dynamic_pointer_cast<TorusMesh>(thin._lod(1)), f1 = std::dynamic_pointer_cast<TorusMesh>(fat._lod(1));
    ASSERT_TRUE(t1 && f1);
    EXPECT_EQ(t1->rings, 32);
    EXPECT_EQ(f1->rings, 32);
    EXPECT_EQ(f1->ring_segments, 16);
    EXPECT_EQ(t1->ring_segments, 6) << "never below the floor at the first levels";

    // The last level is for specks: below the usual floor, still a closed solid.
    SphereMesh sphere;
    auto s4 = std::dynamic_pointer_cast<SphereMesh>(sphere._lod(Mesh::LOD_LEVELS));
    ASSERT_TRUE(s4);
    EXPECT_EQ(s4->radial_segments, 4);
    EXPECT_EQ(s4->rings, 2);
    EXPECT_EQ(sphere._lod(Mesh::LOD_LEVELS + 1), nullptr);

    // Built meshes carry the coarser copies their maker gives; a level without one has none.
    ArrayMesh am;
    auto coarse = std::make_shared<ArrayMesh>();
    am.set_lod(2, coarse);
    am.set_lod(Mesh::LOD_LEVELS + 1, coarse);  // out of range: ignored
    EXPECT_EQ(am._lod(2), coarse);
    EXPECT_EQ(am._lod(1), nullptr);
    EXPECT_EQ(am._lod(0), nullptr);
}

TEST(StaticBatch, FarCopiesGiveEachMemberTheDetailOfItsSize) {
    // The copy for a view: full detail while a cell may be near; the coarsest copy still as
    // fine as the pixels per metre the view asks for; the last one beyond.
    const struct {
        float px_per_metre;
        int detail;
    } picks[] = {{1e6f, 0}, {65.0f, 0}, {64.0f, 1}, {40.0f, 1}, {32.0f, 2}, {0.6f, 7}, {0.5f, 8}, {1e-4f, StaticBatch::DETAILS - 1}, {NAN, 0}};
    for (auto p : picks) EXPECT_EQ(StaticBatch::detail_for(p.px_per_metre), p.detail) << p.px_per_metre;

    World w;
    w.batch.batchable = [](const Material*) { return true; };
    auto plain = std::make_shared<StandardMaterial3D>(Color(0.5f, 0.5f, 0.5f));
    auto sphere = [&](Vec3 at, float r) {
        auto* mi = w.root->add<MeshInstance3D>(std::make_shared<SphereMesh>(r, 48, 24));  // few enough vertices to merge
        mi->material_override = plain;
        mi->set_position(at);
        return mi;
    };
    MeshInstance3D* small = sphere({1, 0, 1}, 0.25f);  // small: coarse at the first copies
    sphere({8, 0, 1}, 6.0f)->set_scale(Vec3(2.0f));    // large (scaled): full until far
    w.box({4, 0, 1}, plain);                           // no coarser form: the same in every copy
    w.frames(StaticBatch::SETTLE_FRAMES + 1);
    ASSERT_EQ(w.batch.cells().size(), 1u);
    ASSERT_EQ(w.batch.depth_cells().size(), 1u);
    StaticBatch::Cell& c = *w.batch.cells()[0];
    StaticBatch::DepthCell& d = *w.batch.depth_cells()[0];
    EXPECT_EQ(c.lod_box, d.box) << "colour and depth pick their copy by one box";

    auto count = [](const Ref<ArrayMesh>& m) { return m->surface_get_arrays(0).index_count(); };
    const int full = count(c.mesh);
    EXPECT_EQ(w.batch.mesh_at(c, 0), c.mesh);
    // Their radii go by their boxes' half diagonals: at 64 px per metre the small sphere spans
    // 28 px (level 2: 12 x 6), the large one 1,330 px (full).
    const int box = 36, big = SphereMesh(1, 48, 24).surface_get_arrays(0).index_count();
    const int small2 = SphereMesh(1, 12, 6).surface_get_arrays(0).index_count();
    EXPECT_EQ(count(w.batch.mesh_at(c, 1)), box + big + small2);
    EXPECT_LT(count(w.batch.mesh_at(c, StaticBatch::DETAILS - 1)), full / 8);
    int last = full;
    for (int k = 1; k < StaticBatch::DETAILS; ++k) {
        const int n = count(w.batch.mesh_at(c, k));
        EXPECT_LE(n, last) << "copy " << k << " is never finer than the one before";
        last = n;
        // The depth prepass lays down exactly the triangles the colour pass then draws.
        const SurfaceArrays& ca = w.batch.mesh_at(c, k)->surface_get_arrays(0);
        const SurfaceArrays& da = w.batch.mesh_at(d, k)->surface_get_arrays(0);
        ASSERT_EQ(ca.indices, da.indices) << k;
        ASSERT_EQ(ca.vertices, da.vertices) << k;
    }
    EXPECT_EQ(w.batch.mesh_at(c, 1), w.batch.mesh_at(c, 1)) << "made once";
    // Between 64 and 32 px per metre no member changes its level (28 -> 14 px: still level 2,
    // 1,330 -> 665 px: still full), so the copies are one.
    EXPECT_EQ(w.batch.mesh_at(c, 2), w.batch.mesh_at(c, 1));

    // A member that moves rebuilds the cell; the old copies go with it.
    const Ref<ArrayMesh> old = w.batch.mesh_at(c, 3);
    small->set_position({2, 0, 1});
    w.frames(StaticBatch::SETTLE_FRAMES + 2);
    ASSERT_EQ(w.batch.cells().size(), 1u);
    EXPECT_NE(w.batch.mesh_at(*w.batch.cells()[0], 3), old);
}
