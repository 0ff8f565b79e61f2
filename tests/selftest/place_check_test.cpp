// The placement check on a small world made in code: what is reported and how, and what is
// never reported.
#include "selftest/place_check.h"

#include "engine/scene/scene_tree.h"
#include "engine/task/task.h"
#include "greybox/greybox_builder.h"
#include "greybox/greybox_main.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

using eng::Json;

namespace {

// A controller that is never started: the test builds the world itself.
struct IdleMain : GreyboxMain {
    void _ready() override {}
};

// A floor with its top at 0, a tall block standing on it and a Ghost Step 3.4 m up.
const char* const WORLD = R"({
    "id": "t_place",
    "blocks": [
        {"name": "Floor", "rect": [-20, -20, 40, 40], "y": -1, "h": 1},
        {"name": "Pillar", "rect": [10, 10, 2, 2], "y": 0, "h": 5},
        {"name": "Step", "kind": "ghost", "rect": [-15, -15, 3, 3], "y": 3, "h": 0.4}
    ],
    "markers": [
        {"type": "tape", "id": "OK", "pos": [0, 0], "name": "On the floor"},
        {"type": "tape", "id": "H16", "pos": [2, 0], "y": 1.6, "name": "Just up"},
        {"type": "tape", "id": "H17", "pos": [4, 0], "y": 1.7, "name": "Too high"},
        {"type": "cue", "id": "VOID", "pos": [50, 50]},
        {"type": "tape", "id": "IN", "pos": [11, 11], "name": "In the pillar"},
        {"type": "tape", "id": "STEP", "pos": [-13.5, -13.5], "y": 3.4, "name": "On the step"},
        {"type": "portal", "id": "B1", "pos": [50, 50], "y": 2.2},
        {"type": "weather", "id": "W1", "pos": [50, 50]},
        {"type": "entry", "id": "AIR", "pos": [50, 50], "y": 20, "air": true}
    ]
})";

std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string l; std::getline(in, l);) out.push_back(l);
    return out;
}

TEST(PlaceCheck, ReportsOnlyMarkersInsideSolidsOrAboveAGap) {
    eng::SceneTree tree;
    auto* main = new IdleMain();
    tree.set_current_scene(main);
    main->map_id = "t_place";
    main->data = MapData::from_json(Json::parse(WORLD), "t_place");
    main->builder = std::make_unique<GreyboxBuilder>(main);
    main->builder->build(main->data);
    // The steps start switched off, as a storm leaves them between lightning strikes.
    main->builder->set_ghosts(false);

    testing::internal::CaptureStdout();
    eng::start(main, PlaceCheck::run(*main));
    for (int i = 0; i < 20 && !tree.is_quit_requested(); ++i) {
        tree.physics_tick(1.0 / 60);
        tree.process_frame(1.0 / 60);
        tree.end_frame();
    }
    const std::vector<std::string> lines = lines_of(testing::internal::GetCapturedStdout());
    // 1.6 m up stands; 1.7 m does not; nothing below within 3 m reads as 99 m; a marker on a
    // Ghost Step finds it; portals, weather and air markers are never asked.
    const std::vector<std::string> want = {
        "PLACE H17 tape Too high:  no ground under it (1.7 m)",
        "PLACE VOID cue :  no ground under it (99.0 m)",
        "PLACE IN tape In the pillar: inside something solid",
        "PLACE SUMMARY 3 problems",
    };
    EXPECT_EQ(lines, want);
    EXPECT_TRUE(tree.is_quit_requested());
    EXPECT_EQ(tree.get_exit_code(), 1);
    tree.set_current_scene(nullptr);
}

TEST(PlaceCheck, DetailText) {
    EXPECT_EQ(PlaceCheck::detail(true, 0.0), "inside something solid");
    EXPECT_EQ(PlaceCheck::detail(true, 2.25), "inside something solid no ground under it (2.2 m)");
    EXPECT_EQ(PlaceCheck::detail(false, PlaceCheck::NO_GROUND), " no ground under it (99.0 m)");
    EXPECT_EQ(PlaceCheck::detail(false, 1.6), "");
}

}  // namespace
