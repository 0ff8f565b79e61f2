// The profile service inside the real main loop object: the cache hook runs at shutdown,
// before the display goes.
#include "core/cache_registry.h"
#include "core/game.h"
#include "tests/support/temp_home.h"

#include "engine/app/app.h"

#include <gtest/gtest.h>

namespace {

using GameAppTest = TempHome;

TEST_F(GameAppTest, ShutdownClearsTheCachesBeforeTheSceneGoes) {
    std::vector<std::string> calls;
    int id = CacheRegistry::add("DressKit", [&] { calls.push_back("cache"); }, CacheRegistry::DRESS_KIT);
    {
        char arg0[] = "qz5", arg1[] = "--headless", arg2[] = "--profile=t_app";
        char* argv[] = {arg0, arg1, arg2};
        eng::App app(3, argv);
        std::string error;
        app.on_shutdown = [&] { calls.push_back("earlier hook"); };
        Game* game = Game::install(app.tree(), app.user_args(), error);
        ASSERT_NE(game, nullptr);
        EXPECT_EQ(game->profile, "t_app");
    }
    ASSERT_GE(calls.size(), 2u);
    EXPECT_EQ(calls[0], "cache");
    EXPECT_EQ(calls[1], "earlier hook");
    CacheRegistry::remove(id);
}

}  // namespace
