// GPU skinning on the offscreen context: a box skinned to one bone is drawn where the bone's
// pose puts it, in the colour pass and in the depth pre-pass alike.
#include "gl_fixture.h"

#include "engine/render/camera_3d.h"
#include "engine/render/environment.h"
#include "engine/render/material.h"
#include "engine/render/primitive_mesh.h"
#include "engine/render/skinned_mesh_instance_3d.h"
#include "engine/scene/scene_tree.h"

using namespace eng;
using eng::test::GLTest;

TEST_F(GLTest, SkinnedBoxFollowsItsBone) {
    constexpr int W = 64, H = 48;
    SceneTree tree;
    auto* root = new Node3D("Root");
    tree.set_current_scene(root);
    auto* cam = root->add<Camera3D>();
    cam->fov = 60.0f;
    cam->set_position({0, 0, 5});
    auto env = std::make_shared<Environment>();
    env->background_mode = Environment::BG_COLOR;
    env->background_color = Color(0, 0, 0);
    env->ambient_light_source = Environment::AMBIENT_SOURCE_DISABLED;
    root->add<WorldEnvironment>(env);

    auto* sk = root->add<Skeleton3D>();
    int bone = sk->add_bone("b");
    BoxMesh box(Vec3(1.0f));
    SurfaceArrays a = box.surface_get_arrays(0);
    a.bones.assign(a.vertices.size(), Vec4(0.0f));
    a.weights.assign(a.vertices.size(), Vec4(1, 0, 0, 0));
    auto mesh = std::make_shared<ArrayMesh>();
    auto red = std::make_shared<StandardMaterial3D>(Color(1, 0, 0));
    red->shading_mode = StandardMaterial3D::SHADING_MODE_UNSHADED;
    mesh->add_surface_from_arrays(a, red);
    auto* body = new SkinnedMeshInstance3D();
    body->mesh = mesh;
    body->skeleton = sk;
    body->skin.joints = {bone};
    body->skin.inverse_binds = {Mat4(1.0f)};
    body->extra_cull_margin = 3.0f;
    sk->add_child(body);

    auto pixel = [&](int x, int y) {
        r->render(tree, W, H);
        auto img = r->capture_frame();
        return img ? img->get_pixel(x, y) : Color(-1, -1, -1, -1);
    };
    for (bool prepass : {true, false}) {
        SCOPED_TRACE(prepass ? "with the depth pre-pass" : "without it");
        r->depth_prepass = prepass;
        sk->set_bone_pose_position(bone, Vec3(0.0f));
        EXPECT_GT(pixel(W / 2, H / 2).r, 0.8f);
        // Two units to the right: about 16 pixels over at this distance and field of view.
        sk->set_bone_pose_position(bone, Vec3(2, 0, 0));
        EXPECT_LT(pixel(W / 2, H / 2).r, 0.2f);
        EXPECT_GT(pixel(W / 2 + 16, H / 2).r, 0.8f);
    }
    r->depth_prepass = true;
}

// Culling and the level of detail go by where the pose puts the skin, not by its rest box:
// a rig scaled down by its bones draws its coarser copy, and one carried out of its rest box
// is still drawn.
TEST_F(GLTest, SkinnedMeshIsCulledAndDetailedWherePosed) {
    constexpr int W = 64, H = 480;
    SceneTree tree;
    auto* root = new Node3D("Root");
    tree.set_current_scene(root);
    auto* cam = root->add<Camera3D>();
    cam->fov = 60.0f;
    cam->set_position({0, 0, 3});
    auto* sk = root->add<Skeleton3D>();
    const int bone = sk->add_bone("b");
    auto skinned = [](const Mesh& m) {
        SurfaceArrays a = m.surface_get_arrays(0);
        a.bones.assign(a.vertices.size(), Vec4(0.0f));
        a.weights.assign(a.vertices.size(), Vec4(1, 0, 0, 0));
        auto out = std::make_shared<ArrayMesh>();
        out->add_surface_from_arrays(std::move(a), std::make_shared<StandardMaterial3D>(Color(1, 0, 0)));
        return out;
    };
    BoxMesh fine(Vec3(1.0f));
    fine.subdivide_width = fine.subdivide_height = fine.subdivide_depth = 3;
    auto mesh = skinned(fine);
    auto coarse = skinned(BoxMesh(Vec3(1.0f)));
    mesh->set_lod(1, coarse);
    const long full_count = mesh->surface_get_arrays(0).index_count(), coarse_count = coarse->surface_get_arrays(0).index_count();
    ASSERT_GT(full_count, coarse_count);
    auto* body = new SkinnedMeshInstance3D();
    body->mesh = mesh;
    body->skeleton = sk;
    body->skin.joints = {bone};
    body->skin.inverse_binds = {Mat4(1.0f)};
    sk->add_child(body);
    r->shadows_enabled = false;
    auto drawn = [&] {
        r->render(tree, W, H);
        return r->stats.colour_vertices;
    };
    EXPECT_EQ(drawn(), full_count) << "near and full size: full detail";
    sk->set_bone_pose_scale(bone, Vec3(0.1f));
    EXPECT_EQ(drawn(), coarse_count) << "a tenth the size on screen";
    sk->set_bone_pose_scale(bone, Vec3(1.0f));
    cam->set_position({30, 0, 3});
    sk->set_bone_pose_position(bone, Vec3(30, 0, 0));
    EXPECT_EQ(drawn(), full_count) << "carried into view, far from its rest box";
    sk->set_bone_pose_position(bone, Vec3(0.0f));
    EXPECT_EQ(drawn(), 0) << "left behind";
    r->shadows_enabled = true;
}
