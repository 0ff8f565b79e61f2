// Wind lanes: the gust cycle, the push at points in and out of the lane, corners, degenerate
// paths, the boost, and the streaks' walk down the path.
#include "objects/wind_lane.h"

#include "engine/render/material.h"
#include "engine/render/mesh_instance_3d.h"
#include "engine/scene/scene_tree.h"

#include <gtest/gtest.h>

#include <string>

using eng::Vec3;

namespace {

constexpr double DT = 1.0 / 60.0;

struct Wind : ::testing::Test {
    eng::SceneTree tree;
    eng::Node3D* world = nullptr;
    void SetUp() override {
        world = new eng::Node3D("World");
        tree.set_current_scene(world);
    }
    WindLane* lane(const std::string& json, double ground_y = 0.0) {
        return world->add(WindLane::make(std::make_shared<eng::Json>(eng::Json::parse(json)), ground_y));
    }
    void frames(int n) {
        for (int i = 0; i < n; ++i) {
            tree.physics_tick(DT);
            tree.process_frame(DT);
            tree.end_frame();
        }
    }
};

void expect_near(const Vec3& a, const Vec3& b, float tol, const std::string& what) {
    EXPECT_NEAR(a.x, b.x, tol) << what;
    EXPECT_NEAR(a.y, b.y, tol) << what;
    EXPECT_NEAR(a.z, b.z, tol) << what;
}

TEST_F(Wind, MakeReadsThePathAndTheCallersBaseHeight) {
    WindLane* w = lane(R"({"name": "Gust.lane", "pts": [[0, 0], [30, 0]], "strength": 12})", 4.0);
    EXPECT_EQ(w->get_name(), "Gust_lane");
    ASSERT_EQ(w->pts.size(), 2u);
    EXPECT_DOUBLE_EQ(w->strength, 12.0);
    EXPECT_DOUBLE_EQ(w->base_y, 4.0);
    EXPECT_DOUBLE_EQ(w->boost, 1.0);
    EXPECT_EQ(w->_streaks.size(), size_t(WindLane::STREAKS));
    WindLane* d = lane(R"({"pts": [[1, 2]]})");
    EXPECT_EQ(d->get_name(), "Wind");
    EXPECT_DOUBLE_EQ(d->strength, 9.0);
    expect_near(WindLane::probe_from(eng::Json::parse(R"({"pts": [[5, -7]]})")), {5, 400, -7}, 1e-4f, "probe");
    expect_near(WindLane::probe_from(eng::Json::parse(R"({"pts": [[5, -7]], "y": 20})")), {5, 23, -7}, 1e-4f, "probe y");
}

TEST_F(Wind, GustsRiseBlowAndDieOnASixSecondCycle) {
    WindLane* w = lane(R"({"pts": [[0, 0], [30, 0]]})");
    struct Case {
        double t, gust;
    } cases[] = {{0.0, 0.0}, {0.2, 0.5}, {0.4, 1.0}, {1.0, 1.0}, {2.5, 1.0}, {2.7, 0.5},
                 {2.9, 0.0}, {4.0, 0.0}, {6.2, 0.5}, {7.0, 1.0}, {12.1, 0.25}};
    for (const Case& c : cases) {
        w->_t = c.t;
        EXPECT_NEAR(w->gust(), c.gust, 1e-9) << c.t;
    }
    // The clock runs by frames from the moment the lane enters the world.
    w->_t = 0.0;
    frames(60);
    EXPECT_NEAR(w->_t, 1.0, 1e-9);
}

TEST_F(Wind, APointInsideTheLaneIsPushedAlongItAndNoneOutside) {
    // Along +x from (0, 0) to (30, 0), base height 2.
    WindLane* w = lane(R"({"pts": [[0, 0], [30, 0]]})", 2.0);
    w->_t = 1.0;
    struct Case {
        Vec3 p;
        float push;  // along +x
        const char* what;
    } cases[] = {
        {{10, 3, 0}, 9.0f, "on the centre line"},
        {{10, 3, 4.4f}, 9.0f, "just inside the width"},
        {{10, 3, -4.6f}, 0.0f, "4.6 m off the line"},
        {{10, -0.5f, 0}, 0.0f, "2.5 m below the base"},
        {{10, 0.5f, 0}, 9.0f, "1.5 m below the base"},
        {{10, 31.9f, 0}, 9.0f, "just under the top"},
        {{10, 32.1f, 0}, 0.0f, "above the top"},
        {{33, 3, 0}, 9.0f, "3 m past the end"},
        {{-5, 3, 0}, 0.0f, "5 m before the start"},
    };
    for (const Case& c : cases) expect_near(w->wind_at(c.p), {c.push, 0, 0}, 1e-4f, c.what);
    w->_t = 4.0;
    expect_near(w->wind_at({10, 3, 0}), Vec3(0.0f), 1e-6f, "lull");
    // The boost scales the push fully, the streaks' opacity only up to 1.5.
    w->_t = 1.0;
    w->boost = 1.8;
    expect_near(w->wind_at({10, 3, 0}), {9.0f * 1.8f, 0, 0}, 1e-4f, "boosted");
    EXPECT_NEAR(w->_opacity(), 0.675, 1e-9);
    w->boost = 0.1;
    EXPECT_NEAR(w->_opacity(), 0.45 * 0.3, 1e-9);
    w->strength = 0.0;  // how a self-test calms the lanes
    expect_near(w->wind_at({10, 3, 0}), Vec3(0.0f), 1e-6f, "calmed");
}

TEST_F(Wind, CornersAndDegeneratePaths) {
    // East 20 m, then north (+z) 20 m: near the corner both segments are in reach.
    WindLane* w = lane(R"({"pts": [[0, 0], [20, 0], [20, 20]], "strength": 10})");
    w->_t = 1.0;
    expect_near(w->wind_at({18, 1, 2}), {10, 0, 0}, 1e-4f, "the earlier segment wins");
    expect_near(w->wind_at({20, 1, 10}), {0, 0, 10}, 1e-4f, "second leg");
    WindLane* one = lane(R"({"pts": [[0, 0]]})");
    one->_t = 1.0;
    expect_near(one->wind_at({0, 1, 0}), Vec3(0.0f), 1e-6f, "single point");
    WindLane* none = lane(R"({"name": "x"})");
    none->_t = 1.0;
    expect_near(none->wind_at({0, 1, 0}), Vec3(0.0f), 1e-6f, "no points");
    // A repeated point is a segment without direction: skipped, never a division by zero.
    WindLane* dup = lane(R"({"pts": [[0, 0], [0, 0], [0, 20]]})");
    dup->_t = 1.0;
    Vec3 v = dup->wind_at({0, 1, 0});
    EXPECT_TRUE(std::isfinite(v.x) && std::isfinite(v.z));
    expect_near(v, {0, 0, 9}, 1e-4f, "the real segment answers");
    frames(3);  // streaks on degenerate paths stay finite too
    for (WindLane* l : {one, none, dup})
        for (const auto& s : l->_streaks) EXPECT_TRUE(std::isfinite(s.node->get_global_position().x));
}

TEST_F(Wind, StreaksRunTheWholePathInFourSecondsAndFollowItsSegments) {
    WindLane* w = lane(R"({"pts": [[0, 0], [10, 0], [10, 10]]})", 3.0);
    WindLane::Streak s;
    s.side = 2.0;
    s.height = 5.0;
    struct Case {
        double f, t;
        Vec3 at;
    } cases[] = {
        {0.0, 0.0, {0, 8, 2}},      // start, offset to the left of +x (perpendicular (-dz, dx))
        {0.25, 0.0, {5, 8, 2}},     // a quarter of the 20 m path
        {0.0, 2.0, {10, 8, 2}},     // half way in 2 s: the end of the first leg
        {0.75, 0.0, {8, 8, 5}},     // on the second leg its left is -x
        {0.0, 4.0, {0, 8, 2}},      // round again after 4 s
        {0.9, 0.6, {1, 8, 2}},      // wraps past the end back to the start
    };
    for (const Case& c : cases) {
        s.f = c.f;
        w->_t = c.t;
        expect_near(w->_streak_pos(s), c.at, 1e-3f, "f " + std::to_string(c.f) + " t " + std::to_string(c.t));
    }
    // The frame pass moves the streak nodes and fades their shared material with the gust.
    w->_t = 0.0;
    frames(30);
    EXPECT_NEAR(w->_mat->albedo_color.a, 0.45, 1e-5);
    const auto& first = w->_streaks[0];
    expect_near(first.node->get_global_position(), w->_streak_pos(first), 1e-4f, "node placed");
    EXPECT_EQ(first.node->material_override, w->_mat);
    EXPECT_GE(first.height, 0.5);
    EXPECT_LE(first.height, 12.0);
    EXPECT_LE(std::abs(first.side), 4.5);
}

}  // namespace
