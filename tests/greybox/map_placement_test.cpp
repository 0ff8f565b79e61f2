// Every shipped map: the things a player must reach (Master Tapes, Journal Entries, parts, the
// start, Cue Points) do not stand inside solid grey-box geometry, where they could never be won.
#include "engine/physics/physics_space.h"
#include "engine/scene/node3d.h"
#include "engine/scene/scene_tree.h"
#include "greybox/greybox_builder.h"
#include "greybox/map_data.h"
#include "greybox/map_keys.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>

namespace fs = std::filesystem;
using eng::Vec3;

namespace {

TEST(MapPlacement, NothingToReachStandsInsideSolidGeometry) {
    const fs::path root = QZ5_SOURCE_DIR;
    MapData::set_data_root(root);
    const std::set<std::string> reached = {"tape", "entry", "part", "start", "cue", "dig", "switch"};
    int maps = 0, checked = 0;
    for (const auto& e : fs::directory_iterator(root / "design/maps")) {
        if (e.path().extension() != ".json") continue;
        const std::string id = e.path().stem().string();
        Map map = MapData::load_map(id);
        ASSERT_TRUE(map.valid()) << id;
        eng::SceneTree tree;
        auto* world = new eng::Node3D("World");
        tree.set_current_scene(world);
        GreyboxBuilder gb(world);
        gb.build(map);
        tree.physics_tick(1.0 / 60.0);  // bodies enter the space
        eng::PhysicsSpace* space = eng::PhysicsSpace::of(world);
        ASSERT_TRUE(space);
        ++maps;
        // The query sees the map's solids: the middle of a tall plain block is inside one.
        for (const MapEntry& b : map.blocks) {
            if (!b || b->contains("kind") || !b->contains("rect") || MapData::num(*b, "h", 0.0) < 2.0) continue;
            const PlanarRect r = MapData::rect_of(*b);
            const Vec3 mid(float(r.center_x()), float(MapData::num(*b, "y", 0.0) + 1.0), float(r.center_z()));
            EXPECT_FALSE(space->intersect_point(mid, 1u).empty()) << id << ": block " << MapData::text(*b, "name");
            break;
        }
        for (const MapEntry& m : map.markers) {
            if (!m || !reached.count(MarkerKeys::type(*m))) continue;
            if (MapData::truth(*m, "hidden") || m->contains("mirror")) continue;  // shown later
            const Vec3 p = MapData::pos_of(*m);
            ++checked;
            // Half a metre up: a marker stands on its floor, so its own feet touch it.
            const auto inside = space->intersect_point(p + Vec3(0.0f, 0.5f, 0.0f), 1u);
            EXPECT_TRUE(inside.empty()) << id << ": " << MarkerKeys::type(*m) << " " << MarkerKeys::id(*m)
                                        << " at (" << p.x << ", " << p.y << ", " << p.z << ") is inside a solid";
        }
    }
    EXPECT_GT(maps, 5);
    EXPECT_GT(checked, 50);
    MapData::set_data_root({});
}

}  // namespace
