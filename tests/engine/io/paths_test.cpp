// The safe-path gate, the id and profile-name checks, and how the per-user, data and
// Pictures folders are found.
#include "engine/io/paths.h"

#include "engine/io/files.h"
#include "temp_dir.h"

#include <gtest/gtest.h>

using namespace eng;

// Each row goes through the gate and through both resolvers, so the three must agree: a refused
// path gives an empty optional from user_path and data_path, not some path outside their folders.
TEST(SafePath, Table) {
    struct Case {
        const char* path;
        bool ok;
    } cases[] = {
        {"saves/slot1.json", true},
        {"settings.cfg", true},
        {"ghosts/t_bot/W1-2.ghost", true},
        {"a..b/c...", true},  // dots inside a name are just a name
        {".hidden", true},
        {"", false},
        {"/etc/passwd", false},
        {"//x", false},
        {"..", false},
        {"../x", false},
        {"saves/../../x", false},
        {"saves/..", false},
        {".", false},
        {"./x", false},
        {"a/./b", false},
        {"a//b", false},
        {"a/", false},
        {"a\\..\\b", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(is_safe_relative_path(c.path), c.ok) << c.path;
        EXPECT_EQ(user_path(c.path).has_value(), c.ok) << c.path;
        EXPECT_EQ(data_path(c.path).has_value(), c.ok) << c.path;
    }
    // The length is passed by hand because a view made from the bare literal would end at the NUL
    // and test just "a", an acceptable name.
    EXPECT_FALSE(is_safe_relative_path(std::string_view("a\0b", 3)));
}

// Both checks refuse the empty text, dots, slashes, spaces and letters outside ASCII. They differ
// in capitals: "W1" is no id, while "A-Z_09" is a valid profile name.
TEST(Names, IdsAndProfiles) {
    for (const char* id : {"w1", "hub", "w2-b", "a_b", "0"}) EXPECT_TRUE(is_valid_id(id)) << id;
    for (const char* id : {"", "W1", "w 1", "w1/x", "..", "w.1", "é"}) EXPECT_FALSE(is_valid_id(id)) << id;

    for (const char* p : {"slot1", "t_bot", "A-Z_09"}) EXPECT_TRUE(is_valid_profile_name(p)) << p;
    for (const char* p : {"", "../x", "a/b", "a b", "a.b", "ä"}) EXPECT_FALSE(is_valid_profile_name(p)) << p;
    // The length limit from both sides: 64 characters pass, 65 do not.
    EXPECT_TRUE(is_valid_profile_name(std::string(64, 'a')));
    EXPECT_FALSE(is_valid_profile_name(std::string(65, 'a')));
}

TEST(UserDir, FollowsXdgDataHomeAndIsMade) {
    TempDir t;
    // Declared after the TempDir, so it is destroyed first: the variable has its old value back
    // before the folder is removed.
    ScopedEnv xdg("XDG_DATA_HOME", (t / "deep/share").c_str());
    EXPECT_EQ(user_dir(), t / "deep/share/super-qz5");
    // Nothing here made "deep/share" beforehand, so the user_dir() call above must have created
    // the whole chain of folders.
    EXPECT_TRUE(dir_exists(t / "deep/share/super-qz5"));
    EXPECT_EQ(user_path("saves/slot1.json"), t / "deep/share/super-qz5/saves/slot1.json");
}

TEST(UserDir, RelativeXdgFallsBackToHome) {
    TempDir t;
    ScopedEnv xdg("XDG_DATA_HOME", "relative/share");
    // HOME points into the temporary folder because the fallback is built from it, which keeps the
    // test out of the real home.
    ScopedEnv home("HOME", t.path.c_str());
    EXPECT_EQ(user_dir(), t / ".local/share/super-qz5");
}

TEST(UserDir, PinnedForTests) {
    TempDir t;
    // The pinned folder is returned as given, with no "super-qz5" added. The pin outlives this
    // test's scope, so the empty path below has to lift it, or later tests in the same process
    // would still get the removed folder.
    set_user_dir(t / "pinned");
    EXPECT_EQ(user_dir(), t / "pinned");
    set_user_dir({});
    EXPECT_NE(user_dir(), t / "pinned");
}

TEST(DataDir, FoundFromTheExecutableAndPinnable) {
    // The test binary lives in a build folder inside the source tree.
    set_data_dir({});
    // With the pin cleared above, this is the searched folder, not one left by another test.
    fs::path found = data_dir();
    EXPECT_TRUE(dir_exists(found / "design"));
    EXPECT_TRUE(dir_exists(found / "assets"));
    // Both sides are made canonical so that a symlink or a ".." in either spelling does not make
    // the same folder compare unequal.
    EXPECT_EQ(fs::weakly_canonical(found), fs::weakly_canonical(QZ5_SOURCE_DIR));

    TempDir t;
    set_data_dir(t.path);
    EXPECT_EQ(data_path("design/maps/w1.json"), t / "design/maps/w1.json");
    // Lifts the pin again, since the temporary folder disappears at the end of this test.
    set_data_dir({});
}

TEST(Pictures, UserDirsFileParsing) {
    fs::path home = "/home/p";
    struct Case {
        const char* text;
        const char* want;  // nullptr: none
    } cases[] = {
        {"XDG_PICTURES_DIR=\"$HOME/Bilder\"\n", "/home/p/Bilder"},
        {"# comment\nXDG_DESKTOP_DIR=\"$HOME/Desktop\"\nXDG_PICTURES_DIR=\"/srv/pics\"\n", "/srv/pics"},
        {"XDG_PICTURES_DIR=\"$HOME/\"\n", nullptr},  // home itself: switched off
        {"XDG_PICTURES_DIR=\"relative\"\n", nullptr},
        {"XDG_PICTURES_DIRX=\"/x\"\n", nullptr},
        {"XDG_PICTURES_DIR=\"$HOME/My\\\"Pics\"", "/home/p/My\"Pics"},
        {"", nullptr},
    };
    // Home is an argument, so the rows do not depend on the environment. The escaped row reads
    // $HOME/My\"Pics in the file: the backslash is dropped, the quote after it stays in the name,
    // and the missing final newline does no harm.
    for (const auto& c : cases) {
        auto got = parse_user_dirs(c.text, "XDG_PICTURES_DIR", home);
        if (c.want) EXPECT_EQ(got, fs::path(c.want)) << c.text;
        else EXPECT_FALSE(got) << c.text;
    }
}

TEST(Pictures, ConfiguredFolderThenHomePictures) {
    TempDir t;
    ScopedEnv home("HOME", (t / "home").c_str());
    ScopedEnv cfg("XDG_CONFIG_HOME", (t / "cfg").c_str());
    make_dirs(t / "home");
    make_dirs(t / "cfg");
    // Neither a configuration file nor a Pictures folder exists yet, so there is no result. The
    // steps below add one piece at a time, and each call must notice the change, so an earlier
    // answer may not be kept.
    EXPECT_FALSE(pictures_dir());

    make_dirs(t / "home/Pictures");
    EXPECT_EQ(pictures_dir(), t / "home/Pictures");

    ASSERT_TRUE(write_file_atomic(t / "cfg/user-dirs.dirs", "XDG_PICTURES_DIR=\"$HOME/Fotos\"\n"));
    EXPECT_EQ(pictures_dir(), t / "home/Pictures");  // configured but missing
    make_dirs(t / "home/Fotos");
    EXPECT_EQ(pictures_dir(), t / "home/Fotos");
}
