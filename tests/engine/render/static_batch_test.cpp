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
        if (cell->material == blue) EXPECT_NEAR(cell->box.get_center().x, 5.0f, 1e-4f);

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
