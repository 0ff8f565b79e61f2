// A fresh per-user folder for each test: XDG_DATA_HOME points at a new temporary folder, so
// no test ever reads or writes a player's real saves.
#pragma once

#include "engine/io/paths.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

struct TempHome : ::testing::Test {
    std::filesystem::path home;  // stands for XDG_DATA_HOME
    std::filesystem::path user;  // the game's per-user folder inside it

    void SetUp() override {
        std::string tmpl = (std::filesystem::temp_directory_path() / "qz5core-XXXXXX").string();
        ASSERT_NE(mkdtemp(tmpl.data()), nullptr);
        home = tmpl;
        setenv("XDG_DATA_HOME", home.c_str(), 1);
        eng::set_user_dir({});
        user = eng::user_dir();
        ASSERT_EQ(user, home / "super-qz5");
    }
    void TearDown() override {
        std::error_code ec;
        std::filesystem::remove_all(home, ec);  // removes links, never what they point at
    }

    static std::string slurp(const std::filesystem::path& p) {
        std::ifstream in(p, std::ios::binary);
        std::stringstream ss;
        ss << in.rdbuf();
        return ss.str();
    }
    static void spit(const std::filesystem::path& p, const std::string& text) {
        std::filesystem::create_directories(p.parent_path());
        std::ofstream(p, std::ios::binary) << text;
    }
};
