// The GL tests of this binary share one offscreen context and renderer (tests/support);
// they skip when no context can be made.
#pragma once

#include "engine/render/renderer.h"
#include "tests/support/gl_context.h"

#include <gtest/gtest.h>

namespace eng::test {

class GLTest : public ::testing::Test {
protected:
    void SetUp() override {
        r = support::shared_renderer();
        if (!r) GTEST_SKIP() << "no GL 3.3 context";
        r->draw_2d = nullptr;
        r->shader_time = 0.0;
        r->shadows_enabled = true;
        r->glow_allowed = true;
        r->render_scale = 1.0f;
        r->upscale_sharpen = false;
        r->fxaa = false;
        r->static_batching = true;
    }
    Renderer* r = nullptr;
};

}  // namespace eng::test
