#include "engine/app/app.h"

#include <gtest/gtest.h>

namespace {

TEST(FitWindow, KeepsAspectWithinTheUsableArea) {
    struct Case {
        int want_w, want_h, usable_w, usable_h, w, h;
    };
    const Case cases[] = {
        {1600, 900, 2560, 1400, 1600, 900},  // fits: unchanged
        {1600, 900, 1280, 680, 1088, 612},   // a 720p desktop less its panel: height decides
        {1600, 900, 1024, 1200, 972, 547},   // a tall screen: width decides
        {1600, 900, 0, 0, 1600, 900},        // no reading of the display: as asked
        {1600, 900, 200, 100, 320, 180},     // never below a playable size
    };
    for (const Case& c : cases) {
        const eng::WindowSize s = eng::fit_window(c.want_w, c.want_h, c.usable_w, c.usable_h);
        EXPECT_EQ(s.width, c.w) << c.usable_w << "x" << c.usable_h;
        EXPECT_EQ(s.height, c.h) << c.usable_w << "x" << c.usable_h;
        if (c.usable_w >= 640) {
            EXPECT_LE(s.width, c.usable_w);
            EXPECT_LE(s.height, c.usable_h);
        }
    }
}

}  // namespace
