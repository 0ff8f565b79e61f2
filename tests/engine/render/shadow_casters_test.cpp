// Which shadow casters count as staying put, and when the kept shadow map of them goes stale:
// all on the CPU, so no GL is needed.
#include "engine/render/material.h"
#include "engine/render/mesh_instance_3d.h"
#include "engine/render/multi_mesh.h"
#include "engine/render/primitive_mesh.h"
#include "engine/render/render_scene.h"
#include "engine/render/shader_material.h"
#include "engine/render/shadow_casters.h"
#include "engine/render/static_batch.h"
#include "engine/scene/scene_tree.h"

#include <gtest/gtest.h>

#include <functional>

using namespace eng;

namespace {

struct World {
    SceneTree tree;
    Node3D* root = new Node3D("Root");
    ShadowCasters casters;
    uint64_t frame = 0;
    World() {
        tree.set_current_scene(root);
        // As the renderer says of a shader with moving vertex code.
        casters.still_look = [](const Material* m) { return dynamic_cast<const ShaderMaterial*>(m) == nullptr; };
    }
    RenderScene& scene() { return tree.get_world_3d()->ext<RenderScene>(); }
    void frames(int n, const StaticBatch* batch = nullptr) {
        for (int i = 0; i < n; ++i) casters.update(scene(), batch, ++frame);
    }
    MeshInstance3D* box(Vec3 at, float size = 2.0f) {
        auto* mi = root->add<MeshInstance3D>(std::make_shared<BoxMesh>(Vec3(size)));
        mi->set_position(at);
        return mi;
    }
    // Frames until the node settles; false when it does not within a generous while.
    bool settle(const GeometryInstance3D* g) {
        for (int i = 0; i < 4 * ShadowCasters::SETTLE_FRAMES && !casters.settled(g); ++i) frames(1);
        return casters.settled(g);
    }
};

}  // namespace

TEST(ShadowCasters, AStillNodeSettlesOnceAndStaysWithoutChangingTheVersion) {
    World w;
    MeshInstance3D* a = w.box({0, 0, 0});
    w.frames(ShadowCasters::SETTLE_FRAMES - 1);
    EXPECT_FALSE(w.casters.settled(a)) << "a node settles only once it has kept still";
    ASSERT_TRUE(w.settle(a));
    EXPECT_EQ(w.casters.settled_count(), 1);
    const uint64_t v = w.casters.version();
    w.frames(200);
    EXPECT_TRUE(w.casters.settled(a));
    EXPECT_EQ(w.casters.version(), v) << "a still world keeps its map";
}

// Every change that alters a settled node's shadow makes the kept map stale at once and puts
// the node back among the moving ones.
TEST(ShadowCasters, ASettledNodeThatChangesOrGoesMakesTheMapStale) {
    struct Case {
        const char* what;
        std::function<void(World&, MeshInstance3D*)> change;
    };
    const Case cases[] = {
        {"moved", [](World&, MeshInstance3D* g) { g->set_position({0, 0.01f, 0}); }},
        {"turned", [](World&, MeshInstance3D* g) { g->set_rotation_degrees({0, 5, 0}); }},
        {"its parent moved", [](World& w, MeshInstance3D*) { w.root->set_position({1, 0, 0}); }},
        {"hidden", [](World&, MeshInstance3D* g) { g->hide(); }},
        {"stopped casting", [](World&, MeshInstance3D* g) { g->cast_shadow = GeometryInstance3D::SHADOW_CASTING_SETTING_OFF; }},
        {"cast from both sides", [](World&, MeshInstance3D* g) { g->cast_shadow = GeometryInstance3D::SHADOW_CASTING_SETTING_DOUBLE_SIDED; }},
        {"faded", [](World&, MeshInstance3D* g) { g->transparency = 0.5f; }},
        {"another material", [](World&, MeshInstance3D* g) { g->material_override = std::make_shared<StandardMaterial3D>(); }},
        {"another mesh", [](World&, MeshInstance3D* g) { g->mesh = std::make_shared<BoxMesh>(Vec3(3.0f)); }},
        {"its mesh reshaped", [](World&, MeshInstance3D* g) { static_cast<BoxMesh&>(*g->mesh).size = Vec3(3.0f); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        World w;
        MeshInstance3D* a = w.box({0, 0, 0});
        ASSERT_TRUE(w.settle(a));
        const uint64_t v = w.casters.version();
        c.change(w, a);
        w.frames(1);
        EXPECT_FALSE(w.casters.settled(a));
        EXPECT_NE(w.casters.version(), v);
        EXPECT_EQ(w.casters.settled_count(), 0);
    }
    // Freed: gone from the map, and a new node that takes its place in memory starts unsettled.
    World w;
    MeshInstance3D* a = w.box({0, 0, 0});
    ASSERT_TRUE(w.settle(a));
    const uint64_t v = w.casters.version();
    a->queue_free();
    w.tree.end_frame();
    w.frames(1);
    EXPECT_NE(w.casters.version(), v);
    EXPECT_EQ(w.casters.settled_count(), 0);
    MeshInstance3D* b = w.box({5, 0, 0});
    w.frames(1);
    EXPECT_FALSE(w.casters.settled(b));
}

// What the kept map cannot hold: small things (they cast only near the camera), looks that move
// by themselves, nodes that keep starting again, and nodes the static batch already draws.
TEST(ShadowCasters, SmallMovingLookRestlessAndBatchedNodesNeverSettle) {
    World w;
    MeshInstance3D* small = w.box({0, 0, 0}, 0.5f);
    MeshInstance3D* swaying = w.box({5, 0, 0});
    swaying->material_override = std::make_shared<ShaderMaterial>(std::make_shared<Shader>("void vertex() { VERTEX.x += sin(TIME); }"));
    MeshInstance3D* restless = w.box({10, 0, 0});
    for (int i = 0; i < ShadowCasters::MAX_SETTLES; ++i) {
        ASSERT_TRUE(w.settle(restless));
        restless->set_position({10, float(i + 1), 0});
        w.frames(1);
    }
    EXPECT_FALSE(w.settle(restless)) << "one that keeps starting again stays among the moving";
    EXPECT_FALSE(w.casters.settled(small));
    EXPECT_FALSE(w.casters.settled(swaying));

    // A multimesh of still instances settles; one whose instances move does not.
    auto* mmi = w.root->add<MultiMeshInstance3D>();
    mmi->multimesh = std::make_shared<MultiMesh>();
    mmi->multimesh->mesh = std::make_shared<BoxMesh>(Vec3(2.0f));
    mmi->multimesh->set_instance_count(3);
    for (int i = 0; i < 3; ++i) mmi->multimesh->set_instance_transform(i, Transform3D(Mat3(1.0f), Vec3(float(i) * 3, 0, 20)));
    ASSERT_TRUE(w.settle(mmi));
    const uint64_t v = w.casters.version();
    mmi->multimesh->set_instance_transform(1, Transform3D(Mat3(1.0f), Vec3(3, 1, 20)));
    w.frames(1);
    EXPECT_FALSE(w.casters.settled(mmi));
    EXPECT_NE(w.casters.version(), v);

    // Plain boxes join the batch's cells and are left to it.
    World b;
    StaticBatch batch;
    batch.batchable = [](const Material*) { return true; };
    MeshInstance3D* plain = b.box({0, 0, 0});
    for (int i = 0; i < 2 * StaticBatch::SETTLE_FRAMES; ++i) {
        batch.update(b.scene(), b.frame + 1);
        b.frames(1, &batch);
    }
    ASSERT_TRUE(batch.batched(plain));
    EXPECT_FALSE(b.casters.settled(plain));
    EXPECT_EQ(b.casters.settled_count(), 0);
}
