// Townsfolk and birds: which hair style and accessory a look index gives, what a woman and a
// man are built from, the idle motion's ranges, and a flock's orbits.
#include "dress/bird_flock.h"
#include "dress/dress_kit.h"
#include "dress/idle_figure.h"

#include "engine/io/random_number_generator.h"
#include "engine/render/mesh_instance_3d.h"
#include "engine/render/primitive_mesh.h"
#include "engine/scene/scene_tree.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>

using eng::Color;
using eng::Vec3;

namespace {

struct Townsfolk : ::testing::Test {
    std::unique_ptr<eng::SceneTree> tree = std::make_unique<eng::SceneTree>();
    eng::Node3D* root = new eng::Node3D("Root");
    void SetUp() override {
        DressKit::clear_caches();
        tree->set_current_scene(root);
    }
    void TearDown() override {
        tree->set_current_scene(nullptr);
        DressKit::clear_caches();
    }
    IdleFigure* figure(const std::function<void(IdleFigure&)>& set = {}) {
        auto* f = new IdleFigure();
        if (set) set(*f);
        root->add_child(f);
        return f;
    }
    // Meshes under a node, counted by primitive kind and radius (spheres) or size (boxes).
    static int count(eng::Node* n, const std::function<bool(eng::MeshInstance3D&)>& pred) {
        int k = 0;
        n->for_each_descendant([&](eng::Node* c) {
            if (auto* m = dynamic_cast<eng::MeshInstance3D*>(c); m && pred(*m)) ++k;
        });
        return k;
    }
    static bool sphere_r(eng::MeshInstance3D& m, float r) {
        auto s = std::dynamic_pointer_cast<eng::SphereMesh>(m.mesh);
        return s && std::fabs(s->radius - r) < 1e-4f;
    }
    static bool box_of(eng::MeshInstance3D& m, Vec3 size) {
        auto b = std::dynamic_pointer_cast<eng::BoxMesh>(m.mesh);
        return b && glm::length(b->size - size) < 1e-4f;
    }
};

}  // namespace

TEST_F(Townsfolk, LookIndexPicksHairAndAccessory) {
    struct Case {
        int look_i;
        const char* style;
        bool cap;
        int hair, accessory;
    } cases[] = {
        {-1, "", false, -1, -1},      // the default: neither
        {0, "", false, 0, 0},         // close crop, headphones
        {6, "", false, 1, 1},         // big hair, gold chain
        {18, "", false, 3, 3},        // cornrows, sunglasses
        {1, "", true, 0, 0},          // big hair under a cap becomes the crop
        {2, "", true, 0, 0},          // so do the locs
        {3, "", true, 3, 0},          // cornrows keep under a cap
        {24, "", false, 4, 0},        // index 24: bald with a beard, accessory 4 mod 4
        {6, "woman", false, -1, -1},  // a woman never has them
    };
    for (const Case& c : cases) {
        IdleFigure f;
        f.look_i = c.look_i;
        f.style = c.style;
        if (c.cap) f.hat = Color::html("ffd84a");
        EXPECT_EQ(f.hair_style(), c.hair) << c.look_i << " " << c.style;
        EXPECT_EQ(f.accessory(), c.accessory) << c.look_i << " " << c.style;
    }
}

TEST_F(Townsfolk, ExtrasOnlyForAManWithALook) {
    auto pocket = [](eng::MeshInstance3D& m) { return box_of(m, {0.34f, 0.16f, 0.04f}); };
    auto bead = [](eng::MeshInstance3D& m) { return sphere_r(m, 0.022f); };
    IdleFigure* plain = figure();
    EXPECT_EQ(count(plain, pocket), 0);
    IdleFigure* chain = figure([](IdleFigure& f) { f.look_i = 6; });
    EXPECT_EQ(count(chain, pocket), 1);
    EXPECT_EQ(count(chain, bead), 11);
    EXPECT_EQ(count(chain, [](eng::MeshInstance3D& m) { return sphere_r(m, 0.3f); }), 1);  // the big hair
    IdleFigure* woman = figure([](IdleFigure& f) {
        f.look_i = 6;
        f.style = "woman";
    });
    EXPECT_EQ(count(woman, pocket), 0);
    EXPECT_EQ(count(woman, bead), 0);
    EXPECT_EQ(count(woman, [](eng::MeshInstance3D& m) { return sphere_r(m, 0.12f); }), 1);  // her bun
    // Locs: eleven, each with its bead.
    IdleFigure* locs = figure([](IdleFigure& f) { f.look_i = 2; });
    EXPECT_EQ(count(locs, [](eng::MeshInstance3D& m) { return sphere_r(m, 0.032f); }), 11);
}

TEST_F(Townsfolk, BodyPartsTakeTheFieldColoursFromTheSharedKit) {
    IdleFigure* f = figure([](IdleFigure& f) {
        f.hoodie = Color::html("ff6fae");
        f.skin = Color::html("5a3a24");
        f.hat = Color::html("1d1236");
    });
    auto top = DressKit::std(Color::html("ff6fae"), 0.8);
    auto skin = DressKit::std(Color::html("5a3a24"), 0.6);
    auto cap = DressKit::std(Color::html("1d1236"), 0.6);
    EXPECT_EQ(count(f, [&](eng::MeshInstance3D& m) { return m.material_override == top; }), 3);  // torso, two sleeves
    EXPECT_GE(count(f, [&](eng::MeshInstance3D& m) { return m.material_override == skin; }), 6);  // head, ears, nose, hands
    EXPECT_EQ(count(f, [&](eng::MeshInstance3D& m) { return m.material_override == cap; }), 2);   // crown and peak
    // The face's details drop out before the rest.
    int near = count(f, [](eng::MeshInstance3D& m) { return m.visibility_range_end == IdleFigure::FACE_END; });
    int far = count(f, [](eng::MeshInstance3D& m) { return m.visibility_range_end == IdleFigure::FAR_END; });
    EXPECT_GT(near, 0);
    EXPECT_GT(far, near);
}

TEST_F(Townsfolk, IdleMotionStaysInItsRangesAndFiguresMoveOutOfStep) {
    IdleFigure* a = figure();
    IdleFigure* b = figure();
    ASSERT_NE(a->_arm_r, nullptr);
    ASSERT_NE(a->_head, nullptr);
    EXPECT_NEAR(a->_arm_r->get_position().x, 0.33f, 1e-5f);
    EXPECT_NEAR(a->_arm_l->get_position().x, -0.33f, 1e-5f);
    EXPECT_NEAR(a->_head->get_position().y, 1.7f, 1e-5f);
    bool differ = false, raised = false;
    for (int i = 0; i < 1200; ++i) {
        a->_process(1.0 / 30.0);
        b->_process(1.0 / 30.0);
        EXPECT_LE(std::fabs(a->_body->get_position().y), 0.0151f);
        EXPECT_LE(std::fabs(a->_body->get_rotation().z), 0.0351f);
        EXPECT_LE(std::fabs(a->_head->get_rotation().y), 0.6001f);
        float arm = a->_arm_r->get_rotation().x;
        EXPECT_LE(arm, 1e-4f);  // raised forward only
        EXPECT_GE(arm, -1.23f);
        raised |= arm < -1.0f;
        differ |= std::fabs(a->_head->get_rotation().y - b->_head->get_rotation().y) > 0.05f;
    }
    EXPECT_TRUE(raised);
    EXPECT_TRUE(differ);
}

TEST_F(Townsfolk, AFlockCirclesInItsBand) {
    auto* flock = new BirdFlock();
    root->add_child(flock);
    ASSERT_EQ(flock->_birds.size(), 7u);
    // Every bird reuses the flock's two meshes and one material.
    auto* m0 = dynamic_cast<eng::MeshInstance3D*>(flock->_birds[0].node->get_child(0));
    auto* m1 = dynamic_cast<eng::MeshInstance3D*>(flock->_birds[1].node->get_child(0));
    ASSERT_TRUE(m0 && m1);
    EXPECT_EQ(m0->mesh, m1->mesh);
    EXPECT_EQ(m0->material_override, m1->material_override);
    for (int i = 0; i < 600; ++i) {
        flock->_process(0.1);
        for (const BirdFlock::Bird& b : flock->_birds) {
            Vec3 p = b.node->get_position();
            float r = std::hypot(p.x, p.z);
            EXPECT_GE(r, 13.2f - 1e-3f);
            EXPECT_LE(r, 24.2f + 1e-3f);
            EXPECT_GE(p.y, 19.8f - 1e-3f);
            EXPECT_LE(p.y, 28.2f + 1e-3f);
            EXPECT_NEAR(b.wing_l->get_rotation().z, -b.wing_r->get_rotation().z, 1e-5f);
        }
    }
}
