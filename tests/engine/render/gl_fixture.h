// A hidden SDL window with a GL 3.3 core context on the offscreen driver, shared by the GL
// tests of this binary; tests skip when no context can be made.
#pragma once

#include "engine/render/renderer.h"

#include <gtest/gtest.h>

namespace eng::test {

// Null when the machine cannot give a context (the reason is printed once).
Renderer* gl_renderer();

class GLTest : public ::testing::Test {
protected:
    void SetUp() override {
        r = gl_renderer();
        if (!r) GTEST_SKIP() << "no GL 3.3 context";
        r->draw_2d = nullptr;
        r->shader_time = 0.0;
        r->shadows_enabled = true;
        r->glow_allowed = true;
    }
    Renderer* r = nullptr;
};

}  // namespace eng::test
