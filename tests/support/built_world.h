// A map made in code or read from design/, built by the builder into an idle controller in a
// fresh tree, with a dresser ready: what the dressing tests start from. A test profile of its
// own keeps every save under the temp per-user folder.
#pragma once

#include "core/game.h"
#include "dress/dress_kit.h"
#include "dress/world_dresser.h"
#include "dress/world_props.h"
#include "engine/io/paths.h"
#include "engine/scene/scene_tree.h"
#include "greybox/greybox_builder.h"
#include "greybox/map_data.h"
#include "tests/support/idle_main.h"
#include "tests/support/temp_home.h"

#include <memory>
#include <string>

struct BuiltWorld : TempHome {
    std::unique_ptr<Game> game;
    std::unique_ptr<eng::SceneTree> tree;
    IdleMain* main = nullptr;

    explicit BuiltWorld(std::string profile) : _profile(std::move(profile)) {}

    void SetUp() override {
        TempHome::SetUp();
        eng::set_data_dir(QZ5_SOURCE_DIR);
        MapData::set_data_root(QZ5_SOURCE_DIR);
        game = std::make_unique<Game>(_profile);
        clear_caches();
    }
    void TearDown() override {
        if (tree) tree->set_current_scene(nullptr);
        tree.reset();
        game.reset();
        clear_caches();
        MapData::set_data_root({});
        eng::set_data_dir({});
        TempHome::TearDown();
    }

    // Builds a map as the start-up does, up to the dressing: the blocks, the markers and a
    // dresser that has not dressed yet.
    void build(const Map& data, const std::string& id) {
        if (tree) tree->set_current_scene(nullptr);
        tree = std::make_unique<eng::SceneTree>();
        main = new IdleMain();
        tree->set_current_scene(main);
        main->map_id = id;
        main->data = data;
        main->_environment();
        main->builder = std::make_unique<GreyboxBuilder>(main);
        main->builder->build(main->data);
        main->builder->build_markers(main->data);
        main->dresser = std::make_unique<WorldDresser>();
    }

private:
    static void clear_caches() {
        DressKit::clear_caches();
        WorldProps::clear_caches();
    }
    std::string _profile;
};
