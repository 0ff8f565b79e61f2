// The sun's shadow map kept between frames: a still world draws no casters into it, and the
// shadows follow whatever moves, goes or comes, on the frame it happens.
#include "gl_fixture.h"
#include "yard.h"

#include "engine/render/camera_3d.h"
#include "engine/render/environment.h"
#include "engine/render/light_3d.h"
#include "engine/render/mesh_instance_3d.h"
#include "engine/render/multi_mesh.h"
#include "engine/render/primitive_mesh.h"
#include "engine/render/shader_material.h"
#include "engine/render/shadow_casters.h"
#include "engine/render/static_batch.h"
#include "engine/scene/scene_tree.h"

using namespace eng;
using eng::test::GLTest;
using eng::test::Yard;

namespace {

constexpr int W = 160, H = 120;

// A slab floating 6 m up at (x, 6, 0), so its shadow lies about (x, 0, -6): one that the static
// batch merges (a plain box), or one that the kept map tracks itself (a multimesh, or a look
// the batch will not merge).
enum Kind { BATCHED, MULTIMESH, OWN_LOOK };
constexpr float UP = 6.0f;

Node3D* caster(Yard& y, Kind kind, float x = 0.0f) {
    auto slab = std::make_shared<BoxMesh>(Vec3(4, 0.5f, 4));
    GeometryInstance3D* g = nullptr;
    if (kind == MULTIMESH) {
        auto* mmi = y.root->add<MultiMeshInstance3D>();
        mmi->multimesh = std::make_shared<MultiMesh>();
        mmi->multimesh->mesh = slab;
        mmi->multimesh->set_instance_count(1);
        mmi->multimesh->set_instance_transform(0, Transform3D());
        g = mmi;
    } else {
        g = y.root->add<MeshInstance3D>(slab);
    }
    g->set_position({x, UP, 0});
    if (kind == OWN_LOOK)  // reads object space, so it is not merged; its shadow stays put all the same
        g->material_override =
            std::make_shared<ShaderMaterial>(std::make_shared<Shader>("void fragment() { ALBEDO = vec3(0.5) + 0.1 * LOCAL_POSITION; }"));
    else
        g->material_override = std::make_shared<StandardMaterial3D>();
    return g;
}

constexpr int SETTLE = StaticBatch::SETTLE_FRAMES + ShadowCasters::SETTLE_FRAMES + 4;

}  // namespace

TEST_F(GLTest, KeptShadowMapFollowsCastersThatMoveGoOrCome) {
    for (Kind kind : {BATCHED, MULTIMESH, OWN_LOOK}) {
        SCOPED_TRACE(kind == BATCHED ? "batched" : kind == MULTIMESH ? "multimesh" : "own look");
        Yard y;
        Node3D* c = caster(y, kind);
        for (int i = 0; i < SETTLE; ++i) r->render(y.tree, W, H);
        // Settled: the map is kept and the frame feeds no shadow vertices.
        r->render(y.tree, W, H);
        EXPECT_EQ(r->stats.shadow_cache_redraws, 0);
        EXPECT_EQ(r->stats.shadow_vertices, 0);
        EXPECT_TRUE(y.dark_at(*r, 0, -UP));
        EXPECT_FALSE(y.dark_at(*r, 8, -UP));

        // Moved: the shadow goes with it on that very frame, none is left where it was.
        c->set_position({8, UP, 0});
        r->render(y.tree, W, H);
        EXPECT_EQ(r->stats.shadow_cache_redraws, 1);
        EXPECT_TRUE(y.dark_at(*r, 8, -UP));
        EXPECT_FALSE(y.dark_at(*r, 0, -UP));
        // Settled again there, then freed: no shadow at all.
        for (int i = 0; i < SETTLE; ++i) r->render(y.tree, W, H);
        EXPECT_TRUE(y.dark_at(*r, 8, -UP));
        c->queue_free();
        y.tree.end_frame();
        r->render(y.tree, W, H);
        EXPECT_FALSE(y.dark_at(*r, 8, -UP));
        // A new one shows at once, drawn among the moving ones until it settles.
        caster(y, kind, -8);
        r->render(y.tree, W, H);
        EXPECT_TRUE(y.dark_at(*r, -8, -UP));
        EXPECT_GT(r->stats.shadow_vertices, 0);
    }
}

// Where a moving caster drew last frame, the kept casters show again.
TEST_F(GLTest, AMovingCasterLeavesNoShadowBehindOverAKeptOne) {
    Yard y;
    caster(y, BATCHED);  // kept, its shadow about (0, -6)
    auto* ball = y.root->add<MeshInstance3D>(std::make_shared<BoxMesh>(Vec3(2, 2, 2)));
    ball->material_override = std::make_shared<StandardMaterial3D>();
    // 4 m up: its shadow lies about (x, z - 4). (The slab hides the floor within 2.5 m of z = 0.)
    for (int i = 0; i < SETTLE; ++i) {
        ball->set_position({-10.0f + float(i % 2) * 0.5f, 4, 0});
        r->render(y.tree, W, H);
    }
    ball->set_position({0, 4, 6});
    r->render(y.tree, W, H);
    EXPECT_EQ(r->stats.shadow_cache_redraws, 0);
    EXPECT_TRUE(y.dark_at(*r, 0, 3.5f));
    EXPECT_FALSE(y.dark_at(*r, -10, -4)) << "the last frame's shadow is gone";
    EXPECT_TRUE(y.dark_at(*r, 0, -UP));
    ball->set_position({0, 4, -2});  // its shadow over the kept one, then away again
    r->render(y.tree, W, H);
    ball->set_position({10, 4, 0});
    r->render(y.tree, W, H);
    EXPECT_EQ(r->stats.shadow_cache_redraws, 0);
    EXPECT_TRUE(y.dark_at(*r, 0, -UP)) << "the kept slab's shadow shows again where the ball's was";
    EXPECT_TRUE(y.dark_at(*r, 10, -4));
    EXPECT_FALSE(y.dark_at(*r, 0, 3.5f));
}

// The map's square follows the camera in steps; where it moves, the kept map is drawn anew
// and the shadows stay on the ground where they were.
TEST_F(GLTest, KeptShadowsStayPutAsTheCameraTravels) {
    Yard y;
    caster(y, BATCHED, 60);
    auto* floor2 = y.root->add<MeshInstance3D>(std::make_shared<BoxMesh>(Vec3(200, 1, 40)));
    floor2->material_override = std::make_shared<StandardMaterial3D>();
    floor2->set_position({60, -0.6f, 0});
    for (int i = 0; i < SETTLE; ++i) r->render(y.tree, W, H);
    int redraws = 0;
    for (int x = 0; x <= 60; x += 2) {
        y.cam->set_position({float(x), 30, 0.01f});
        y.cam->look_at({float(x), 0, 0});
        r->render(y.tree, W, H);
        redraws += r->stats.shadow_cache_redraws;
        if (x >= 50) {
            SCOPED_TRACE(x);
            EXPECT_TRUE(y.dark_at(*r, 60, -UP));
            EXPECT_FALSE(y.dark_at(*r, 60, UP));
        }
    }
    EXPECT_GE(redraws, 1) << "the square moved with the camera";
    EXPECT_LE(redraws, 6) << "in coarse steps, not on every one of the 31 frames";
}

// A small thing casts a blot of its size and outline from a handful of vertices.
TEST_F(GLTest, ASmallDiscCastsABlotOfItsSize) {
    Yard y;
    for (int i = 0; i < SETTLE; ++i) r->render(y.tree, W, H);
    auto* disc = y.root->add<MeshInstance3D>(std::make_shared<CylinderMesh>(0.4f, 0.4f, 0.04f, 64));
    disc->material_override = std::make_shared<StandardMaterial3D>();
    // Its shadow: a disc of radius 0.4 about (0, -2), which the bias against acne moves about
    // 0.15 m toward the sun and the filtered edge trims to about 0.3 (as the whole disc's does).
    disc->set_position({0, 2, 0});
    y.cam->set_position({0, 8, -1.99f});
    y.cam->look_at({0, 0, -2});
    r->render(y.tree, W, H);
    EXPECT_LT(r->stats.shadow_vertices, 200);
    for (Vec2 in : {Vec2(0, -1.85f), Vec2(0.2f, -1.85f), Vec2(-0.2f, -1.85f), Vec2(0, -2.05f), Vec2(0, -1.65f), Vec2(0.14f, -1.71f)}) {
        SCOPED_TRACE(testing::Message() << in.x << ", " << in.y);
        EXPECT_TRUE(y.dark_at(*r, in.x, in.y));
    }
    for (Vec2 out : {Vec2(0.5f, -1.85f), Vec2(0, -2.35f), Vec2(0, -1.35f), Vec2(0.4f, -1.45f), Vec2(-0.4f, -2.25f)}) {
        SCOPED_TRACE(testing::Message() << out.x << ", " << out.y);
        EXPECT_FALSE(y.dark_at(*r, out.x, out.y));
    }
}
