// `--draw-on-request` is the platform's own argument: the game never sees it, and only an
// offscreen run honours it (a window, and a headless run that draws nothing, ignore it).
#include "engine/app/app.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace {

struct Case {
    const char* driver;  // SDL_VIDEODRIVER, null when unset
    std::vector<std::string> argv;
    bool on_request;
};

TEST(DrawOnRequest, OnlyOffscreenRunsHonourIt) {
    const Case cases[] = {
        {"offscreen", {"qz5", "--draw-on-request", "--map=hub"}, true},
        {"offscreen", {"qz5", "--map=hub"}, false},
        {nullptr, {"qz5", "--draw-on-request"}, false},
        {"offscreen", {"qz5", "--headless", "--draw-on-request"}, false},
    };
    for (const Case& c : cases) {
        if (c.driver)
            setenv("SDL_VIDEODRIVER", c.driver, 1);
        else
            unsetenv("SDL_VIDEODRIVER");
        std::vector<char*> argv;
        for (const std::string& a : c.argv) argv.push_back(const_cast<char*>(a.c_str()));
        eng::App app((int)argv.size(), argv.data());
        EXPECT_EQ(app.draws_on_request(), c.on_request) << c.argv.back();
        for (const std::string& a : app.user_args()) EXPECT_NE(a, "--draw-on-request");
    }
    unsetenv("SDL_VIDEODRIVER");
}

}  // namespace
