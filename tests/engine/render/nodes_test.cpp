// The 3D nodes without any GL: every kind can be made, added and removed headless; cameras
// pick the current one per view and project; particles simulate.
#include "engine/render/camera_3d.h"
#include "engine/render/cpu_particles_3d.h"
#include "engine/render/decal.h"
#include "engine/render/environment.h"
#include "engine/render/label_3d.h"
#include "engine/render/light_3d.h"
#include "engine/render/mesh_instance_3d.h"
#include "engine/render/multi_mesh.h"
#include "engine/render/primitive_mesh.h"
#include "engine/render/render_scene.h"
#include "engine/render/sub_viewport.h"
#include "engine/scene/scene_tree.h"

#include <gtest/gtest.h>

#include <vector>

using namespace eng;

namespace {
// Builds small scene trees in code and checks what nodes register, which camera is current and how
// particles and bounds come out, with no renderer involved. Tree makes a SceneTree with one root
// node, and nodes added under the root show up in the RenderScene that hangs off the tree's world.
// The tests read that registry through scene(), or ask the nodes directly. No frame loop runs, so
// particle tests advance time themselves by calling _process with a fixed step of 1/60 s.
struct Tree {
    SceneTree tree;
    Node3D* root = new Node3D("Root");
    Tree() { tree.set_current_scene(root); }
    RenderScene& scene() { return tree.get_world_3d()->ext<RenderScene>(); }
};
}  // namespace

TEST(RenderNodes, EveryKindJoinsAndLeavesItsWorldHeadless) {
    Tree t;
    auto* mi = t.root->add<MeshInstance3D>(std::make_shared<BoxMesh>());
    auto mm = std::make_shared<MultiMesh>();
    mm->mesh = std::make_shared<SphereMesh>();
    mm->use_colors = true;
    mm->set_instance_count(3);
    auto* mmi = t.root->add<MultiMeshInstance3D>(mm);
    auto* label = t.root->add<Label3D>("Gym · 3m");
    auto* parts = t.root->add<CPUParticles3D>();
    auto* sun = t.root->add<DirectionalLight3D>();
    auto* omni = t.root->add<OmniLight3D>();
    auto* spot = t.root->add<SpotLight3D>();
    auto* decal = t.root->add<Decal>();
    auto* cam = t.root->add<Camera3D>();
    auto* env = t.root->add<WorldEnvironment>(std::make_shared<Environment>());
    auto* view = t.root->add<SubViewport>();
    RenderScene& s = t.scene();
    // Geometry holds the mesh instance, the multimesh instance, the label and the particles: 4.
    // The three lights, the decal and the camera have lists of their own.
    EXPECT_EQ(s.geometry.size(), 4u);
    EXPECT_EQ(s.lights.size(), 3u);
    EXPECT_EQ(s.decals.size(), 1u);
    EXPECT_EQ(s.cameras.size(), 1u);
    EXPECT_EQ(s.get_environment(), env->environment.get());
    EXPECT_TRUE(cam->is_current());  // the first camera of the window becomes current
    EXPECT_NE(view->get_texture(), nullptr);
    (void)mi, (void)mmi, (void)label, (void)parts, (void)sun, (void)omni, (void)spot, (void)decal;

    // Freed nodes leave the lists.
    Node::free_now(mi);
    Node::free_now(sun);
    Node::free_now(cam);
    EXPECT_EQ(s.geometry.size(), 3u);
    EXPECT_EQ(s.lights.size(), 2u);
    // The freed camera was the window's only one, so nothing is left to take over and the answer
    // is null, not a stale pointer.
    EXPECT_EQ(s.get_current_camera(nullptr), nullptr);
    // A node removed and kept (an orphan) leaves too and joins again when re-added.
    t.root->remove_child(decal);
    EXPECT_TRUE(s.decals.empty());
    t.root->add_child(decal);
    EXPECT_EQ(s.decals.size(), 1u);
}

TEST(RenderNodes, SubViewportWithItsOwnWorldKeepsItsNodesApart) {
    Tree t;
    auto* view = new SubViewport();
    // Set before the view joins the tree, so nodes added below it go straight into the separate
    // world.
    view->set_use_own_world_3d(true);
    t.root->add_child(view);
    auto* stage = new Node3D("Stage");
    view->add_child(stage);
    auto* box = stage->add<MeshInstance3D>(std::make_shared<BoxMesh>());
    auto* cam = stage->add<Camera3D>();
    auto* main_cam = t.root->add<Camera3D>();
    World3D* w = view->own_world_3d();
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(box->get_world_3d(), w);
    EXPECT_EQ(w->ext<RenderScene>().geometry.size(), 1u);
    // The box is the only geometry in this test, so an empty list here shows it did not also
    // register with the window's world.
    EXPECT_TRUE(t.scene().geometry.empty());
    EXPECT_EQ(view->get_camera_3d(), cam);
    EXPECT_TRUE(main_cam->is_current());
    EXPECT_TRUE(cam->is_current());  // current in its own view, not competing with the window's
    // Freeing the sub-view takes its world and nodes with it.
    Node::free_now(view);
    EXPECT_TRUE(main_cam->is_current());
}

TEST(Camera3D, CurrentPerViewAndHandOver) {
    Tree t;
    auto* a = t.root->add<Camera3D>();
    auto* b = t.root->add<Camera3D>();
    EXPECT_TRUE(a->is_current());
    EXPECT_FALSE(b->is_current());
    // Taking over must also switch the old camera off: a view has one current camera at a time.
    b->make_current();
    EXPECT_TRUE(b->is_current());
    EXPECT_FALSE(a->is_current());
    Node::free_now(b);
    EXPECT_TRUE(a->is_current());  // the window is handed to the remaining camera
    // Split screen: two sub-views sharing the window's world, each with its own camera.
    auto* left = t.root->add<SubViewport>();
    auto* right = t.root->add<SubViewport>();
    auto* cl = left->add<Camera3D>();
    auto* cr = right->add<Camera3D>();
    EXPECT_EQ(left->get_camera_3d(), cl);
    EXPECT_EQ(right->get_camera_3d(), cr);
    EXPECT_TRUE(a->is_current());
}

TEST(Camera3D, ProjectionHelpers) {
    Tree t;
    // A 200 by 100 viewport puts the centre at (100, 50). The size is static and shared by
    // cameras, so it is set again at the end of the test.
    Camera3D::set_main_viewport_size(200, 100);
    auto* cam = t.root->add<Camera3D>();
    cam->fov = 90.0f;
    cam->near = 0.1f;
    cam->far = 1500.0f;
    cam->set_position({0, 0, 10});
    Vec2 c = cam->unproject_position({0, 0, 0});
    EXPECT_NEAR(c.x, 100.0f, 1e-3);
    EXPECT_NEAR(c.y, 50.0f, 1e-3);
    // With a 90 degree vertical view, a point as far up as it is away reaches the top edge.
    Vec2 top = cam->unproject_position({0, 10, 0});
    // The camera is 10 away and the point is 10 up; tan(45°) = 1, so it sits on the upper edge.
    // Screen y starts at 0 there and grows downwards.
    EXPECT_NEAR(top.y, 0.0f, 1e-2);
    EXPECT_FALSE(cam->is_position_behind({0, 0, 0}));
    EXPECT_TRUE(cam->is_position_behind({0, 0, 20}));
    Vec3 o = cam->project_ray_origin({100, 50}), n = cam->project_ray_normal({100, 50});
    // The ray starts at the camera's own position. A start on the near plane would be 0.1 off and
    // miss the tolerance.
    EXPECT_NEAR(glm::length(o - Vec3(0, 0, 10)), 0.0f, 1e-4);
    EXPECT_NEAR(n.z, -1.0f, 1e-4);
    Vec3 up = cam->project_ray_normal({100, 0});
    // The ray through the top edge rises at 45 degrees, half the vertical view, so its y is
    // sin(45°), about 0.707.
    EXPECT_NEAR(up.y, std::sqrt(0.5f), 1e-3);
    EXPECT_TRUE(cam->is_position_in_frustum({0, 0, 0}));
    EXPECT_FALSE(cam->is_position_in_frustum({0, 0, -2000}));  // beyond the far plane
    // Clearing one layer must leave the others alone, so layer 1 is checked next to layer 2.
    cam->set_cull_mask_value(2, false);
    EXPECT_FALSE(cam->get_cull_mask_value(2));
    EXPECT_TRUE(cam->get_cull_mask_value(1));
    Camera3D::set_main_viewport_size(1920, 1080);
}

TEST(CPUParticles3D, BurstsFallAndFinish) {
    Tree t;
    auto* p = t.root->add<CPUParticles3D>();
    p->amount = 10;
    p->lifetime = 0.5f;
    p->one_shot = true;
    // With explosiveness 1 the whole amount is born in the first step, so all 10 are alive after
    // one _process.
    p->explosiveness = 1.0f;
    p->gravity = {0, -10, 0};
    // No starting speed, so gravity alone moves the particles and the height test below cannot be
    // upset by a random launch.
    p->initial_velocity_min = p->initial_velocity_max = 0.0f;
    int finished = 0;
    p->finished.connect([&] { ++finished; });
    p->_process(1.0 / 60);
    EXPECT_EQ(p->_active_count(), 10);
    float y0 = p->_particles[0].pos.y;
    for (int i = 0; i < 10; ++i) p->_process(1.0 / 60);
    EXPECT_LT(p->_particles[0].pos.y, y0);  // gravity pulls them down
    // Together with the 11 steps before, this makes 51 steps or 0.85 s, well past the 0.5 s
    // lifetime.
    for (int i = 0; i < 40; ++i) p->_process(1.0 / 60);
    EXPECT_EQ(p->_active_count(), 0);
    // Steps went on after the last particle died, so a count of 1 also shows that the signal is
    // not sent again while idle.
    EXPECT_EQ(finished, 1);
    EXPECT_FALSE(p->emitting);
    // Switching it on again gives another burst.
    p->emitting = true;
    p->_process(1.0 / 60);
    EXPECT_EQ(p->_active_count(), 10);
}

TEST(CPUParticles3D, ARunThatNeverDrawsKeepsBirthsDeathsAndTheBurstEnd) {
    // Headless runs skip the flight; what the game can see (who is alive, when a burst ends)
    // must tick exactly as in a drawn run.
    Tree drawn, headless;
    // Set before the particle node is added, so its run is undrawn from the first step.
    headless.tree.never_drawn = true;
    std::vector<int> ends[2];
    CPUParticles3D* ps[2];
    Tree* trees[2] = {&drawn, &headless};
    for (int k = 0; k < 2; ++k) {
        auto* p = trees[k]->root->add<CPUParticles3D>();
        p->amount = 12;
        p->lifetime = 0.4f;
        p->lifetime_randomness = 0.5f;
        p->one_shot = true;
        p->explosiveness = 0.5f;
        p->emission_shape = CPUParticles3D::EMISSION_SHAPE_SPHERE;
        p->initial_velocity_min = 1.0f;
        p->initial_velocity_max = 3.0f;
        // k and p are captured by value because they change with each pass of the loop; ends is
        // shared by reference.
        p->finished.connect([&ends, k, p] { ends[k].push_back(int(p->_particles.size())); });
        ps[k] = p;
    }
    for (int tick = 0; tick < 90; ++tick) {
        for (CPUParticles3D* p : ps) p->_process(1.0 / 60);
        // Compared on each tick, because births are spread out and lifetimes are random: a
        // difference in either could cancel out by the end.
        ASSERT_EQ(ps[0]->_active_count(), ps[1]->_active_count()) << "tick " << tick;
        // Proof that the undrawn run really skips the flight. Particles of age 0 are left out,
        // since they have not moved yet in either run.
        if (tick == 5) {
            for (size_t i = 0; i < ps[0]->_particles.size(); ++i)
                if (ps[0]->_particles[i].alive && ps[0]->_particles[i].age > 0.0f)
                    EXPECT_NE(ps[0]->_particles[i].pos, ps[1]->_particles[i].pos);
        }
        ASSERT_EQ(ends[0].size(), ends[1].size()) << "tick " << tick;
    }
    // The sizes of both lists were matched on each tick, so checking one of them covers the drawn
    // run too.
    EXPECT_EQ(ends[1].size(), 1u);
}

TEST(CPUParticles3D, ContinuousEmissionKeepsAboutTheAmountAlive) {
    Tree t;
    auto* p = t.root->add<CPUParticles3D>();
    p->amount = 60;
    p->lifetime = 1.0f;
    p->emission_shape = CPUParticles3D::EMISSION_SHAPE_BOX;
    p->emission_box_extents = {5, 0, 5};
    // 180 steps are 3 s, three full lifetimes, so emission has settled. The check for 50 out of 60
    // leaves room for slots that are waiting for rebirth.
    for (int i = 0; i < 180; ++i) p->_process(1.0 / 60);
    EXPECT_GE(p->_active_count(), 50);
    for (auto& q : p->_particles) {
        if (q.alive) {
            // Extents count from the centre, so x may lie between -5 and 5.
            EXPECT_LE(std::fabs(q.pos.x), 5.0f + 1e-3f);
        }
    }
}

TEST(MultiMesh, BoundsCoverShearedInstances) {
    MultiMesh mm;
    mm.mesh = std::make_shared<BoxMesh>(Vec3(1.0f));
    mm.set_instance_count(2);
    mm.set_instance_transform(0, Transform3D(Mat3(1.0f), {10, 0, 0}));
    Mat3 shear(1.0f);
    // glm matrices are stored by column, so shear[1] is where the y axis goes. A corner at (0.5,
    // 0.5) moves to x = 0.5 + 0.5 = 1, and the opposite one to -1; scaling the half size by the x
    // axis alone would give 0.5.
    shear[1] = Vec3(1, 1, 0);  // y leans toward x
    mm.set_instance_transform(1, Transform3D(shear, {0, 0, 0}));
    AABB b = mm.get_aabb();
    EXPECT_NEAR(b.position.x, -1.0f, 1e-5);
    // The first instance is a unit box at x = 10, so it ends at 10.5, while the sheared one sets
    // the lower bound of -1.
    EXPECT_NEAR(b.get_end().x, 10.5f, 1e-5);
    mm.visible_instance_count = 1;
    // The visible count is a plain field, so the version is raised by hand to mark the change.
    // With one instance left, the bounds start at 10 - 0.5 = 9.5.
    ++mm._version;
    EXPECT_NEAR(mm.get_aabb().position.x, 9.5f, 1e-5);
}
