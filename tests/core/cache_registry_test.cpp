// The exit hook over the static caches: order, repeat calls and the profile service's calls.
#include "core/cache_registry.h"
#include "core/game.h"
#include "tests/support/temp_home.h"

#include "engine/scene/scene_tree.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

struct CacheRegistryTest : TempHome {
    std::vector<std::string> calls;
    std::vector<int> ids;
    void add(const std::string& name, int order) {
        ids.push_back(CacheRegistry::add(name, [this, name] { calls.push_back(name); }, order));
    }
    void TearDown() override {
        for (int id : ids) CacheRegistry::remove(id);
        TempHome::TearDown();
    }
};

TEST_F(CacheRegistryTest, ClearsInTheFixedOrderWhateverTheRegistrationOrder) {
    add("Swoosh64", CacheRegistry::SWOOSH_64);
    add("RigFix64", CacheRegistry::RIG_FIX_64);
    add("WorldProps", CacheRegistry::WORLD_PROPS);
    add("DressKit", CacheRegistry::DRESS_KIT);
    Game::clear_caches();
    EXPECT_EQ(calls, (std::vector<std::string>{"DressKit", "WorldProps", "RigFix64", "Swoosh64"}));

    calls.clear();
    Game::clear_caches();  // may run more than once in one exit
    EXPECT_EQ(calls.size(), 4u);

    CacheRegistry::remove(ids[0]);
    calls.clear();
    Game::clear_caches();
    EXPECT_EQ(calls, (std::vector<std::string>{"DressKit", "WorldProps", "RigFix64"}));
}

TEST_F(CacheRegistryTest, ANestedClearDoesNotRecurse) {
    ids.push_back(CacheRegistry::add("Nested", [this] {
        calls.push_back("Nested");
        CacheRegistry::clear_all();
    }, 0));
    CacheRegistry::clear_all();
    EXPECT_EQ(calls, std::vector<std::string>{"Nested"});
}

TEST_F(CacheRegistryTest, TheServiceClearsWhenItLeavesTheTreeAndWhenDeleted) {
    add("DressKit", CacheRegistry::DRESS_KIT);
    {
        eng::SceneTree tree;
        std::string error;
        Game* game = Game::install(tree, {}, error);
        ASSERT_NE(game, nullptr);
        EXPECT_TRUE(calls.empty());
        // The tree going away takes the service out of the tree, then deletes it.
    }
    EXPECT_GE(calls.size(), 2u);
    EXPECT_EQ(Game::instance(), nullptr);
}

}  // namespace
