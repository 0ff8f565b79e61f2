// Shared fixture of the interface tests: a scene tree with its interface root at a window
// size, and the fonts the game uses.
#pragma once

#include "engine/input/input_map.h"
#include "engine/render/font.h"
#include "engine/scene/scene_tree.h"
#include "engine/ui/canvas_layer.h"
#include "engine/ui/ui_root.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>

namespace glm {
// gtest looks for PrintTo by argument-dependent lookup, so it has to sit in the namespace of vec2
// for a failed comparison to print coordinates.
inline void PrintTo(const vec2& v, std::ostream* os) { *os << "(" << v.x << ", " << v.y << ")"; }
}  // namespace glm

namespace eng::test {

inline std::string lilita_path() { return std::string(QZ5_SOURCE_DIR) + "/assets/fonts/lilita/LilitaOne-Regular.ttf"; }

inline void expect_rect(const Rect2& got, const Rect2& want, const char* what = "") {
    // The tolerance lets a half-pixel rounding pass, as 72.5 against 72, but fails an edge that is
    // a whole pixel off.
    EXPECT_NEAR(got.position.x, want.position.x, 0.51f) << what;
    EXPECT_NEAR(got.position.y, want.position.y, 0.51f) << what;
    EXPECT_NEAR(got.size.x, want.size.x, 0.51f) << what;
    EXPECT_NEAR(got.size.y, want.size.y, 0.51f) << what;
}

class UiTest : public ::testing::Test {
protected:
    void SetUp() override {
        ui = &UiRoot::of(tree);
        ui->set_window_size(1920, 1080);
        map.add_builtin_actions();
        ui->set_input_map(&map);
    }
    void frame() {
        tree.process_frame(1.0 / 60.0);
        tree.end_frame();
    }
    // The layer is handed to the tree's root; the returned pointer is for adding controls, and the
    // tests do not delete it.
    CanvasLayer* add_layer(int layer) {
        auto* l = new CanvasLayer(layer);
        tree.get_root()->add_child(l);
        return l;
    }

    SceneTree tree;
    UiRoot* ui = nullptr;
    InputMap map;
};

}  // namespace eng::test
