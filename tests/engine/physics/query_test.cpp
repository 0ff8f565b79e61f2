// Space queries and the layer rule: rays (also from inside solids), points, shape overlaps and
// sweeps, exclusions, and bodies switched off by leaving every layer.
#include "physics_fixture.h"

#include <cmath>

using namespace physics_test;

namespace {

using Queries = PhysicsWorld;

TEST_F(Queries, RayReportsPointNormalAndCollider) {
    auto* floor = box({10, 1, 10}, {0, -0.5f, 0});
    auto* wall = box({1, 4, 10}, {3, 2, 0});
    RayResult down = space().intersect_ray({0, 5, 0}, {0, -5, 0});
    ASSERT_TRUE(down);
    EXPECT_EQ(down.collider, floor);
    EXPECT_EQ(down.collider_id, floor->get_rid());
    EXPECT_EQ(down.shape, 0);
    EXPECT_NEAR(down.position.y, 0.0f, 1e-3f);
    EXPECT_NEAR(down.normal.y, 1.0f, 1e-4f);

    RayResult side = space().intersect_ray({0, 1, 0}, {10, 1, 0});
    ASSERT_TRUE(side);
    EXPECT_EQ(side.collider, wall);
    EXPECT_NEAR(side.position.x, 2.5f, 1e-3f);
    EXPECT_NEAR(side.normal.x, -1.0f, 1e-4f);

    EXPECT_FALSE(space().intersect_ray({0, 1, 0}, {0, 5, 0}));
}

TEST_F(Queries, RayStartingInsideASolidIgnoresThatSolid) {
    auto* thick = box({4, 4, 4}, {0, 0, 0});
    auto* beyond = box({1, 4, 4}, {6, 0, 0});
    // From the middle of `thick` outward: its far face is not a hit, the next box is.
    RayResult r = space().intersect_ray({0, 0, 0}, {10, 0, 0});
    ASSERT_TRUE(r);
    EXPECT_EQ(r.collider, beyond);
    EXPECT_NEAR(r.position.x, 5.5f, 1e-3f);
    // Ending inside as well: nothing at all.
    EXPECT_FALSE(space().intersect_ray({0, 0, 0}, {1, 1, 1}));
    // From outside the same solid is hit as usual.
    RayResult in = space().intersect_ray({-5, 0, 0}, {0, 0, 0});
    ASSERT_TRUE(in);
    EXPECT_EQ(in.collider, thick);
    EXPECT_NEAR(in.position.x, -2.0f, 1e-3f);

    // The same for every convex kind, sphere, cylinder, capsule and hull.
    std::vector<Ref<Shape3D>> shapes = {
        std::make_shared<SphereShape3D>(1.0f), std::make_shared<CylinderShape3D>(1.0f, 2.0f),
        std::make_shared<CapsuleShape3D>(1.0f, 3.0f),
        std::make_shared<ConvexPolygonShape3D>(std::vector<Vec3>{
            {-1, -1, -1}, {1, -1, -1}, {-1, 1, -1}, {1, 1, -1}, {-1, -1, 1}, {1, -1, 1}, {-1, 1, 1}, {1, 1, 1}})};
    for (auto& s : shapes) {
        auto* b = new StaticBody3D();
        b->add_shape(s);
        b->set_position({0, 20, 0});
        scene->add_child(b);
        EXPECT_FALSE(space().intersect_ray({0, 20, 0}, {0, 30, 0})) << "shape type " << s->get_type();
        RayResult o = space().intersect_ray({0, 30, 0}, {0, 20, 0});
        EXPECT_TRUE(o && o.collider == b) << "shape type " << s->get_type();
        Node::free_now(b);
    }
}

TEST_F(Queries, RayInsideATriangleMeshHitsItsInsideFace) {
    // A closed box of triangles: meshes have no inside, so their faces count from both sides.
    std::vector<Vec3> f;
    auto quad = [&](Vec3 a, Vec3 b, Vec3 c, Vec3 d) { f.insert(f.end(), {a, b, c, a, c, d}); };
    quad({-2, -2, -2}, {2, -2, -2}, {2, 2, -2}, {-2, 2, -2});
    quad({-2, -2, 2}, {2, -2, 2}, {2, 2, 2}, {-2, 2, 2});
    quad({2, -2, -2}, {2, 2, -2}, {2, 2, 2}, {2, -2, 2});
    quad({-2, -2, -2}, {-2, 2, -2}, {-2, 2, 2}, {-2, -2, 2});
    auto* dome = new StaticBody3D();
    dome->add_shape(std::make_shared<ConcavePolygonShape3D>(f));
    scene->add_child(dome);
    RayResult r = space().intersect_ray({0, 0, 0}, {10, 0, 0});
    ASSERT_TRUE(r);
    EXPECT_NEAR(r.position.x, 2.0f, 1e-3f);
    EXPECT_NEAR(r.normal.x, -1.0f, 1e-3f);  // facing the ray
}

// A is blocked by B exactly when A.mask & B.layer; B's own mask never matters.
TEST_F(Queries, LayerRuleIsAsymmetric) {
    struct Row {
        uint32_t query_mask, body_layer, body_mask;
        bool hit;
    } rows[] = {
        {1, 1, 0, true},            // world geometry tests nothing itself
        {1, 2, 1, false},           // the body watches our layer, we do not watch its
        {2, 2, 0, true},            // border walls for the hero's widened mask
        {3, 2, 0, true},
        {0x80000000u, 0x80000000u, 0, true},  // layer 32
        {0, 1, 1, false},
        {kAllLayers, 0, kAllLayers, false},   // on no layer: switched off
    };
    for (const Row& row : rows) {
        auto* b = box({2, 2, 2}, {0, 0, 0}, {0, 0, 0}, row.body_layer);
        b->set_collision_mask(row.body_mask);
        bool ray = (bool)space().intersect_ray({0, 5, 0}, {0, -5, 0}, {}, row.query_mask);
        bool point = !space().intersect_point({0, 0, 0}, row.query_mask).empty();
        auto* c = hero({0, 1.5f, 0}, row.query_mask);
        c->velocity = {0, -120, 0};  // 2 m in one tick: lands on the box top (y 1) or passes through
        c->move_and_slide(1.0 / 60.0);
        bool blocked = c->get_global_position().y > 0.5f;
        EXPECT_EQ(ray, row.hit) << row.query_mask << " vs layer " << row.body_layer;
        EXPECT_EQ(point, row.hit) << row.query_mask << " vs layer " << row.body_layer;
        EXPECT_EQ(blocked, row.hit) << row.query_mask << " vs layer " << row.body_layer;
        Node::free_now(c);
        Node::free_now(b);
    }
}

TEST_F(Queries, LeavingEveryLayerSwitchesOffAtOnce) {
    auto* step = box({2, 1, 2}, {0, -0.5f, 0});
    ASSERT_TRUE(space().intersect_ray({0, 5, 0}, {0, -5, 0}));
    step->set_collision_layer(0);
    EXPECT_FALSE(space().intersect_ray({0, 5, 0}, {0, -5, 0}));
    EXPECT_TRUE(space().intersect_point({0, -0.5f, 0}).empty());
    step->set_collision_layer(1);
    EXPECT_TRUE(space().intersect_ray({0, 5, 0}, {0, -5, 0}));
}

TEST_F(Queries, ExclusionsAndBodiesOrAreas) {
    auto* near_box = box({1, 1, 1}, {0, 0, 2});
    auto* far_box = box({1, 1, 1}, {0, 0, 5});
    auto* area = new Area3D();
    area->add_shape(std::make_shared<SphereShape3D>(0.5f));
    area->set_position({0, 0, 1});
    scene->add_child(area);

    EXPECT_EQ(space().intersect_ray({0, 0, 0}, {0, 0, 10}).collider, near_box);
    EXPECT_EQ(space().intersect_ray({0, 0, 0}, {0, 0, 10}, {near_box->get_rid()}).collider, far_box);
    EXPECT_EQ(space().intersect_ray({0, 0, 0}, {0, 0, 10}, {}, kAllLayers, true).collider, area);
    EXPECT_EQ(space().intersect_ray({0, 0, 0}, {0, 0, 10}, {}, kAllLayers, true, false).collider, area);
    EXPECT_FALSE(space().intersect_ray({0, 0, 0}, {0, 0, 10}, {near_box->get_rid(), far_box->get_rid()}));

    RayQuery q{.from = {0, 0, 0}, .to = {0, 0, 10}, .exclude = {near_box->get_rid()}, .collision_mask = 1};
    EXPECT_EQ(space().intersect_ray(q).collider, far_box);
}

TEST_F(Queries, PointAndShapeOverlaps) {
    auto* a = box({2, 2, 2}, {0, 0, 0});
    auto* b = box({2, 2, 2}, {0, 0, 1.5f});
    auto* mesh = new StaticBody3D();
    mesh->add_shape(std::make_shared<ConcavePolygonShape3D>(std::vector<Vec3>{{-5, 0, -5}, {5, 0, -5}, {0, 0, 5}}));
    scene->add_child(mesh);

    auto at = [&](Vec3 p) { return space().intersect_point(p); };
    EXPECT_EQ(at({0, 0, -0.5f}).size(), 1u);
    EXPECT_EQ(at({0, 0, 0.75f}).size(), 2u);
    EXPECT_TRUE(at({0, 3, 0}).empty());
    EXPECT_TRUE(at({0, 0.0001f, 4}).empty());  // a mesh has no inside
    EXPECT_TRUE(space().intersect_point({0, 0, 0}, kAllLayers, {a->get_rid(), b->get_rid()}).empty());

    ShapeQuery q;
    q.shape = std::make_shared<SphereShape3D>(0.5f);
    q.transform.origin = {0, 1.3f, 0};
    auto hits = space().intersect_shape(q);
    ASSERT_EQ(hits.size(), 1u);
    EXPECT_EQ(hits[0].collider, a);
    q.transform.origin = {0, 1.6f, 0};
    EXPECT_TRUE(space().intersect_shape(q).empty());
    q.transform.origin = {0, 0.2f, 4};  // through the mesh plane
    hits = space().intersect_shape(q);
    ASSERT_EQ(hits.size(), 1u);
    EXPECT_EQ(hits[0].collider, mesh);
}

// The spring arm's sweep: a 0.25 m sphere from the pivot backward.
TEST_F(Queries, SphereSweepFraction) {
    auto* wall = box({10, 10, 1}, {0, 0, 4.5f});  // face at z = 4
    const Vec3 pivot{0, 1, 0}, back{0, 1, 6.192f};
    float f = space().sweep_sphere(pivot, back, 0.25f);
    EXPECT_NEAR(f * 6.192f, 4.0f - 0.25f, 0.01f);
    // The followed hero is excluded; so is anything on layers the arm ignores.
    EXPECT_FLOAT_EQ(space().sweep_sphere(pivot, back, 0.25f, {wall->get_rid()}), 1.0f);
    EXPECT_FLOAT_EQ(space().sweep_sphere(pivot, back, 0.25f, {}, 2), 1.0f);
    // Starting in penetration: nothing of the arm is free.
    EXPECT_FLOAT_EQ(space().sweep_sphere({0, 1, 4.1f}, {0, 1, 0}, 0.25f), 0.0f);
    // Moving away from a surface just touched is free.
    EXPECT_FLOAT_EQ(space().sweep_sphere({0, 1, 3.74f}, {0, 1, 0}, 0.25f), 1.0f);

    ShapeQuery q;
    q.shape = std::make_shared<SphereShape3D>(0.25f);
    q.transform.origin = pivot;
    q.motion = back - pivot;
    MotionResult m = space().cast_motion(q);
    EXPECT_TRUE(m.hit);
    EXPECT_EQ(m.collider, wall);
    EXPECT_NEAR(m.normal.z, -1.0f, 1e-3f);
    EXPECT_NEAR(m.position.z, 4.0f, 0.01f);
}

TEST_F(Queries, BodiesFollowTheirNodes) {
    auto* parent = scene->add<Node3D>("Parent");
    auto* b = new StaticBody3D();
    b->add_shape(std::make_shared<BoxShape3D>(Vec3(1, 1, 1)));
    parent->add_child(b);
    ASSERT_TRUE(space().intersect_point({0, 0, 0}).size() == 1);
    parent->set_position({10, 0, 0});  // moving an ancestor moves the body
    EXPECT_TRUE(space().intersect_point({0, 0, 0}).empty());
    EXPECT_EQ(space().intersect_point({10, 0, 0}).size(), 1u);
    b->rotate_y(0.785398f);
    EXPECT_EQ(space().intersect_point({10.65f, 0, 0}).size(), 1u);  // the corner turned outward
    // Out of the tree, out of the space.
    parent->remove_child(b);
    EXPECT_TRUE(space().intersect_point({10, 0, 0}).empty());
    EXPECT_EQ(b->get_space(), nullptr);
    parent->add_child(b);
    EXPECT_EQ(space().intersect_point({10, 0, 0}).size(), 1u);
}

TEST_F(Queries, ShapesWithOffsetsAndRunTimeResize) {
    // One body, four walls, like the border walls.
    auto* walls = new StaticBody3D();
    for (int i = 0; i < 4; ++i) {
        float a = i * 1.5707963f;
        walls->add_shape(std::make_shared<BoxShape3D>(Vec3(4, 10, 1)),
                         Transform3D(basis_from_axis_angle({0, 1, 0}, a), {std::sin(a) * 5, 0, std::cos(a) * 5}));
    }
    scene->add_child(walls);
    RayResult r = space().intersect_ray({0, 0, 0}, {0, 0, -10});
    ASSERT_TRUE(r);
    EXPECT_EQ(r.collider, walls);
    EXPECT_NEAR(r.position.z, -4.5f, 1e-3f);
    EXPECT_EQ(walls->get_shape_offset(r.shape).origin.z, walls->get_shape_offset(2).origin.z);

    auto cap = std::make_shared<CapsuleShape3D>(0.4f, 1.8f);
    auto* body = new StaticBody3D();
    body->add_shape(cap, Transform3D(Mat3(1.0f), {0, 0.9f, 0}));
    scene->add_child(body);
    EXPECT_NEAR(cap->get_cylinder_height(), 1.0f, 1e-6f);
    auto top = [&] { return space().intersect_ray({0, 5, 0}, {0, 0, 0}).position.y; };
    EXPECT_NEAR(top(), 1.8f, 2e-3f);
    cap->set_height(1.2f);
    body->set_shape_offset(0, Transform3D(Mat3(1.0f), {0, 0.6f, 0}));
    EXPECT_NEAR(cap->get_cylinder_height(), 0.4f, 1e-6f);
    EXPECT_NEAR(top(), 1.2f, 2e-3f);
    body->set_shape_disabled(0, true);
    EXPECT_FALSE(space().intersect_ray({0, 5, 0}, {0, 0, 0}));
}

TEST_F(Queries, BoxEdgesStaySharp) {
    box({2, 2, 2}, {0, 0, 0});
    // A ray 3 mm inside the edge still hits the top face at full height.
    RayResult r = space().intersect_ray({0.997f, 5, 0}, {0.997f, -5, 0});
    ASSERT_TRUE(r);
    EXPECT_NEAR(r.position.y, 1.0f, 1e-3f);
    EXPECT_NEAR(r.normal.y, 1.0f, 1e-3f);
}

TEST_F(Queries, SpaceOfASecondWorld) {
    struct SubWorld : Node3D {
        World3D world;
        World3D* own_world_3d() override { return &world; }
    };
    auto* sub = scene->add<SubWorld>();
    auto* inner = new StaticBody3D();
    inner->add_shape(std::make_shared<BoxShape3D>(Vec3(1, 1, 1)));
    sub->add_child(inner);
    PhysicsSpace* own = PhysicsSpace::of(inner);
    ASSERT_NE(own, &space());
    EXPECT_EQ(own->intersect_point({0, 0, 0}).size(), 1u);
    EXPECT_TRUE(space().intersect_point({0, 0, 0}).empty());
    Node::free_now(sub);
    tick();
}

}  // namespace
