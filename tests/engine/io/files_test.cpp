// Atomic writes that keep the old file on failure, kept-aside corrupt files, and the folder
// helpers the profile wipe uses (which must never follow a link).
#include "engine/io/files.h"
#include "engine/io/json.h"

#include "temp_dir.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace eng;

namespace {

// A googletest ASSERT can be used in functions that return void, and it leaves this function
// alone, not the test that called it. The failure is still recorded.
void put(const fs::path& p, const std::string& text) { ASSERT_TRUE(write_file_atomic(p, text)); }

// Nothing but the named entries may remain: no temporary left behind by a failed write.
std::vector<std::string> entries(const fs::path& dir) {
    std::vector<std::string> out;
    for (auto& e : fs::directory_iterator(dir)) out.push_back(e.path().filename().string());
    // A directory iterator gives entries in no set order, so they are sorted before a test
    // compares them.
    std::sort(out.begin(), out.end());
    return out;
}

}  // namespace

TEST(AtomicWrite, CreatesAndReplacesWithExactBytes) {
    TempDir t;
    // The length is given because the text holds a zero byte; without it the string would end
    // after "a".
    std::string bytes("a\0b\n\xff", 5);
    put(t / "f.bin", bytes);
    EXPECT_EQ(read_file(t / "f.bin"), bytes);
    put(t / "f.bin", "new");
    EXPECT_EQ(read_file(t / "f.bin"), "new");
    put(t / "f.bin", "");
    // read_file returns an optional, so an empty file gives an empty text, which is not the same
    // as no value.
    EXPECT_EQ(read_file(t / "f.bin"), "");
    EXPECT_EQ(entries(t.path), std::vector<std::string>{"f.bin"});
}

TEST(AtomicWrite, FailureReportsFalseAndLeavesNoTemporary) {
    TempDir t;
    put(t / "file", "old");
    fs::create_directory(t / "dir");
    put(t / "dir" / "inside", "x");

    EXPECT_FALSE(write_file_atomic(t / "dir", "data"));                 // target is a folder
    EXPECT_FALSE(write_file_atomic(t / "missing" / "f", "data"));       // parent missing
    EXPECT_FALSE(write_file_atomic(t / "file" / "f", "data"));          // parent is a file
    EXPECT_FALSE(write_file_atomic(fs::path(), "data"));

    EXPECT_EQ(read_file(t / "file"), "old");
    EXPECT_EQ(read_file(t / "dir" / "inside"), "x");
    // The list shows that none of the failed writes left a stray file beside the targets.
    EXPECT_EQ(entries(t.path), (std::vector<std::string>{"dir", "file"}));
}

TEST(AtomicWrite, ReadOnlyFolderKeepsOldFile) {
    if (geteuid() == 0) GTEST_SKIP() << "root ignores folder permissions";
    TempDir t;
    fs::create_directory(t / "ro");
    put(t / "ro" / "save.json", "old");
    // Only the folder loses its write permission; the file's own mode is not touched. Opening the
    // old file and writing over it could therefore still work, but replacing it needs a change to
    // the folder.
    fs::permissions(t / "ro", fs::perms::owner_read | fs::perms::owner_exec);
    EXPECT_FALSE(write_file_atomic(t / "ro" / "save.json", "new"));
    EXPECT_EQ(read_file(t / "ro" / "save.json"), "old");
}

TEST(ReadFile, RefusesWhatIsNoRegularFile) {
    TempDir t;
    EXPECT_FALSE(read_file(t / "missing"));
    // A folder exists but has no text to read, so it gives no value, just like a missing file.
    EXPECT_FALSE(read_file(t.path));
}

TEST(KeepCorrupt, MovesAsideWithoutOverwritingAnEarlierCopy) {
    TempDir t;
    put(t / "s.json", "bad1");
    EXPECT_EQ(keep_corrupt(t / "s.json"), t / "s.json.corrupt");
    put(t / "s.json", "bad2");
    // The first name is taken, so a number goes in before the suffix. Both copies still end in
    // .corrupt.
    EXPECT_EQ(keep_corrupt(t / "s.json"), t / "s.json.2.corrupt");
    EXPECT_FALSE(file_exists(t / "s.json"));
    EXPECT_EQ(read_file(t / "s.json.corrupt"), "bad1");
    EXPECT_EQ(read_file(t / "s.json.2.corrupt"), "bad2");
    // The file was moved away by the call before, so there is nothing left to keep and no path
    // comes back.
    EXPECT_FALSE(keep_corrupt(t / "s.json"));
}

TEST(Folders, ListsSortedAndMakesParents) {
    TempDir t;
    EXPECT_TRUE(make_dirs(t / "a/b/c"));
    EXPECT_TRUE(make_dirs(t / "a/b/c"));  // already there
    put(t / "b.txt", "");
    put(t / "a.txt", "");
    put(t / "C.txt", "");
    fs::create_directory(t / "zdir");
    // The order is by byte value, so the capital C comes before a and b. Folders are left out
    // here, and files are left out of list_dirs.
    EXPECT_EQ(list_files(t.path), (std::vector<std::string>{"C.txt", "a.txt", "b.txt"}));
    EXPECT_EQ(list_dirs(t.path), (std::vector<std::string>{"a", "zdir"}));
    EXPECT_TRUE(list_files(t / "missing").empty());
    // A file stands where a parent folder is needed, so this reports failure and leaves the file
    // in place.
    EXPECT_FALSE(make_dirs(t / "a.txt" / "x"));
    EXPECT_TRUE(dir_exists(t / "a/b"));
    EXPECT_FALSE(file_exists(t / "a/b"));
}

TEST(RemoveRegularFile, NeverFollowsLinksOrTakesFolders) {
    TempDir t;
    fs::create_directory(t / "keep");
    put(t / "keep" / "precious", "mine");
    fs::create_symlink(t / "keep" / "precious", t / "link_to_file");
    fs::create_directory_symlink(t / "keep", t / "link_to_dir");
    put(t / "ghost", "g");

    EXPECT_FALSE(remove_regular_file(t / "link_to_file"));
    // A link to a folder is refused as well; following it would lead a wipe out of the folder it
    // was meant for.
    EXPECT_FALSE(remove_regular_file(t / "link_to_dir"));
    EXPECT_FALSE(remove_regular_file(t / "keep"));
    EXPECT_FALSE(remove_regular_file(t / "missing"));
    EXPECT_TRUE(remove_regular_file(t / "ghost"));

    EXPECT_FALSE(fs::exists(t / "ghost"));
    EXPECT_EQ(read_file(t / "keep" / "precious"), "mine");
    // The refused call removed neither the target nor the link itself.
    EXPECT_TRUE(fs::is_symlink(t / "link_to_file"));
}

// Anything but a regular file reads as missing, at once: a named pipe must never wait for a
// writer, whether named directly or through a link.
TEST(ReadFile, OnlyRegularFilesAreRead) {
    TempDir t;
    ASSERT_EQ(::mkfifo((t / "pipe").c_str(), 0600), 0);
    fs::create_directory(t / "folder");
    fs::create_symlink(t / "pipe", t / "link-to-pipe");
    // t / "gone" is never created, so this link leads nowhere.
    fs::create_symlink(t / "gone", t / "dangling");
    // The content is valid JSON, so one expected result serves all three functions checked in the
    // loop.
    put(t / "plain", "{}");
    fs::create_symlink(t / "plain", t / "link-to-plain");
    // Far beyond the name length that common file systems allow, so even asking about the path is
    // an error. That has to read as missing too and not end in an exception.
    const std::string too_long(5000, 'x');
    struct Case {
        fs::path path;
        bool read;
    } cases[] = {
        {t / "pipe", false},          {t / "link-to-pipe", false}, {t / "folder", false},
        {t / "dangling", false},      {t / too_long, false},       {t / "plain", true},
        {t / "link-to-plain", true},
    };
    for (const Case& c : cases) {
        // Cut to 40 characters, or the overlong name would fill the failure message.
        SCOPED_TRACE(c.path.filename().string().substr(0, 40));
        EXPECT_EQ(read_file(c.path).has_value(), c.read);
        EXPECT_EQ(file_exists(c.path), c.read);
        EXPECT_EQ(read_json_file(c.path).has_value(), c.read);
    }
}
