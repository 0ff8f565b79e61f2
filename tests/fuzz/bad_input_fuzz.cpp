// Every shipped map, design file and a save, damaged in each way a disk, an editor or a hand
// can damage them: the game must start, or refuse with exit code 1 and a message. A crash, a
// hang, any other exit code or a silent refusal fails the case.
//
// Each case runs the real game headless in a folder of its own: a copy of design/ with one
// file replaced, the real assets/ linked beside it, and its own per-user folder.

#include "engine/io/json.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <fstream>
#include <functional>
#include <mutex>
#include <sstream>
#include <thread>

// POSIX leaves it to the program to declare this variable. run_case copies it to build the game's
// environment.
extern char** environ;

namespace {

namespace fs = std::filesystem;
using eng::Json;

// Written once in main before the tests run and only read afterwards, so the worker threads share
// it without a lock.
std::string g_game;  // the game binary, from the command line

// A case that runs this long has hung (normal starts take well under a second).
constexpr double HANG_S = 60.0;

struct Case {
    std::string name;
    std::string rel;  // the file replaced: under the data folder, or under the per-user folder
    bool user = false;
    // TEXT writes the text field as the file; the other kinds put something else at the path and
    // ignore text. A pipe without a writer blocks a plain open for reading, and /dev/zero has no
    // end, so a game that reads either without checking what it is shows up as hung.
    enum Kind { TEXT, FIFO, FOLDER, LINK_TO_DEV_ZERO } kind = TEXT;
    std::string text;
    std::string map;
};

struct Outcome {
    // A failed outcome is written as {false, seconds, why}, so the order of the fields matters to
    // the returns in run_case.
    bool ok = true;
    double seconds = 0;
    std::string why;
};

// A file that cannot be opened gives an empty string and no error. For the game's output this
// means that a missing file counts as no message.
std::string slurp(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

void spit(const fs::path& p, const std::string& text) {
    fs::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary) << text;
}

// --- mutations of one JSON document

struct Spot {
    // A path and not a reference, so a spot found in the shipped document names the same place in
    // each changed copy of it.
    Json::json_pointer at;
    int depth;
};

void collect(const Json& j, const Json::json_pointer& at, int depth, std::vector<Spot>& out) {
    // The value itself goes in before its children, so the list is in document order with the root
    // first at depth 0.
    out.push_back({at, depth});
    if (j.is_object())
        for (auto it = j.begin(); it != j.end(); ++it) collect(it.value(), at / it.key(), depth + 1, out);
    else if (j.is_array())
        for (size_t i = 0; i < j.size(); ++i) collect(j[i], at / i, depth + 1, out);
}

// The first, middle and last spot of every depth, so each level of every file is reached
// without trying each of its thousands of elements.
std::vector<Spot> sample(const std::vector<Spot>& all, const std::function<bool(const Json&)>& want, const Json& doc) {
    std::map<int, std::vector<Spot>> by_depth;
    // The root is left out, and the filter runs before the grouping, so first, middle and last are
    // counted among the matching values of a depth and not among all its values.
    for (const Spot& s : all)
        if (s.depth > 0 && want(doc.at(s.at))) by_depth[s.depth].push_back(s);
    std::vector<Spot> out;
    for (auto& [d, list] : by_depth) {
        // The picks are in rising order, so equal ones are neighbours and unique() removes them:
        // one entry gives 0, 0, 0 and leaves 0; two give 0, 1, 1 and leave 0, 1. A depth is in the
        // map only if it has an entry, so size() - 1 cannot wrap.
        std::vector<size_t> picks = {0, list.size() / 2, list.size() - 1};
        picks.erase(std::unique(picks.begin(), picks.end()), picks.end());
        for (size_t i : picks) out.push_back(list[i]);
    }
    return out;
}

// Values of another kind than the one found.
std::vector<Json> wrong_kinds(const Json& v) {
    // Two replacements per value, so a reader that tolerates one of them is still tried with the
    // other. The string "7" for a number catches code that converts loosely, and the list catches
    // code that expects a single value.
    if (v.is_number()) return {"7", Json::array({1, 2})};
    if (v.is_string()) return {12345, Json::object({{"a", 1}})};
    if (v.is_boolean()) return {"yes", nullptr};
    if (v.is_null()) return {Json::object(), true};
    if (v.is_object()) return {Json::array({1, "x"}), 3};
    return {Json::object({{"a", 1}}), "list"};  // an array
}

std::string eng_num(double v) {
    char b[32];
    std::snprintf(b, sizeof b, "%g", v);
    return b;
}

// nested(3) is "[[[]]]". It is made as text, so the test itself does not have to build or print a
// value that deep.
std::string nested(int depth) { return std::string(size_t(depth), '[') + std::string(size_t(depth), ']'); }

void json_cases(const std::string& rel, bool user, const std::string& text, const std::string& map, std::vector<Case>& out) {
    std::optional<Json> doc = eng::parse_json(text);
    // ASSERT_TRUE works only in a function returning void, which is why the cases go into out. A
    // failure ends this call and marks the test failed, while file_cases still adds the damage
    // that needs no parsing.
    ASSERT_TRUE(doc) << rel << " does not parse as shipped";
    std::vector<Spot> all;
    collect(*doc, Json::json_pointer(), 0, all);
    auto add = [&](const std::string& what, Json changed) {
        out.push_back({rel + " " + what, rel, user, Case::TEXT, eng::stringify_json(changed, "\t"), map});
    };

    for (const Spot& s : sample(all, [](const Json&) { return true; }, *doc)) {
        int n = 0;
        for (const Json& v : wrong_kinds(doc->at(s.at))) {
            // A new copy for each replacement, so a case carries one fault and its name tells
            // exactly what was changed.
            Json changed = *doc;
            changed[s.at] = v;
            add("wrong kind " + std::to_string(++n) + " at " + s.at.to_string(), std::move(changed));
        }
    }
    // Values that size work (heights, counts, radii, steps) gone wild.
    for (const Spot& s : sample(all, [](const Json& v) { return v.is_number(); }, *doc))
        for (double big : {1e300, -1e300, 1e7, -1.0}) {
            Json changed = *doc;
            // 1e300 fits no integer type, so converting it unchecked is undefined. 1e7 and -1
            // convert without trouble and can get as far as the code that uses them as a size or a
            // count.
            changed[s.at] = big;
            add("number " + eng_num(big) + " at " + s.at.to_string(), std::move(changed));
        }
    // Lists grown to tens of thousands of entries.
    for (const Spot& s : sample(all, [](const Json& v) { return v.is_array() && !v.empty(); }, *doc)) {
        Json changed = *doc;
        Json& list = changed[s.at];
        // A copy, because push_back on the list would invalidate the iterators of a loop over it.
        // Whole rounds are added, so a list of 3 ends at 20001 entries. Empty lists are filtered
        // out above; with one, the outer loop would not end.
        const Json first = list;
        while (list.size() < 20000)
            for (const Json& e : first) list.push_back(e);
        add("huge list at " + s.at.to_string(), std::move(changed));
    }
    // Nesting no real file has, where the parser or a recursive copy could run out of stack.
    for (int depth : {63, 100000}) {
        Json changed = *doc;
        const std::string marker = "\"qz5-nest\"";
        if (changed.is_object())
            changed["zz_nest"] = "qz5-nest";
        else
            changed.push_back("qz5-nest");
        std::string t = eng::stringify_json(changed);
        // The placeholder string is swapped, quotes included, for the raw brackets. rfind takes
        // the last match, in case the same text also stands earlier in the file. The brackets sit
        // inside the root, so a depth of 63 makes 64 levels in total.
        t.replace(t.rfind(marker), marker.size(), nested(depth));
        out.push_back({rel + " nested " + std::to_string(depth), rel, user, Case::TEXT, t, map});
    }
}

// Damage that needs no knowledge of the format, so it also serves the settings file, which is not
// JSON. The last three kinds pass an empty text because run_case does not use it for them.
void file_cases(const std::string& rel, bool user, const std::string& text, const std::string& map, std::vector<Case>& out) {
    out.push_back({rel + " empty", rel, user, Case::TEXT, "", map});
    out.push_back({rel + " cut in half", rel, user, Case::TEXT, text.substr(0, text.size() / 2), map});
    std::string junk;
    // A fixed formula and not random bytes, so a failing case is the same on the next run. As 131
    // is odd, the sequence passes through all 256 byte values, zero included, before it repeats:
    // 7, 138, 13 and so on.
    for (int i = 0; i < 4096; ++i) junk += char((i * 131 + 7) & 0xff);
    out.push_back({rel + " binary junk", rel, user, Case::TEXT, junk, map});
    out.push_back({rel + " named pipe", rel, user, Case::FIFO, "", map});
    out.push_back({rel + " folder", rel, user, Case::FOLDER, "", map});
    out.push_back({rel + " link to /dev/zero", rel, user, Case::LINK_TO_DEV_ZERO, "", map});
}

// A save with every key the game keeps.
const char* SAVE = R"({"best": {"W1-1": 41.5}, "drops": {"w1": 12}, "entries": {"W1-j": true},
  "flags": {"prologue_done": true}, "ghost_target": "W1-1", "outfit": "default",
  "prologue_step": 12, "tapes": {"W1-1": true, "W1-2": true}, "version": 1})";

std::vector<Case> all_cases(const fs::path& src) {
    std::vector<Case> out;
    std::vector<std::pair<std::string, std::string>> files;  // design file, map to start
    for (const char* folder : {"maps", "cues", "dialogue"})
        for (const auto& e : fs::directory_iterator(src / "design" / folder)) {
            std::string id = e.path().stem().string();
            const bool map_exists = fs::exists(src / "design" / "maps" / (id + ".json"));
            // The map is chosen so that the damaged file is likely to be loaded: a cue or dialogue
            // file starts the map with the same name if there is one, otherwise "lab". A file from
            // maps/ starts itself.
            files.push_back({std::string("design/") + folder + "/" + e.path().filename().string(), map_exists ? id : "lab"});
        }
    files.push_back({"design/songs.json", "lab"});
    // Directory order is unspecified. Sorting keeps the case numbers, and with them the folder
    // names, the same from run to run.
    std::sort(files.begin(), files.end());
    for (const auto& [rel, map] : files) {
        const std::string text = slurp(src / rel);
        json_cases(rel, false, text, map, out);
        file_cases(rel, false, text, map, out);
    }
    // The file name has to match the --profile=t_fuzz that run_case passes; otherwise the game
    // would not look at the damaged save. The same holds for the settings file below.
    json_cases("saves/t_fuzz.json", true, SAVE, "hub", out);
    file_cases("saves/t_fuzz.json", true, SAVE, "hub", out);
    const std::string cfg = "[options]\nmouse_sensitivity=1.0\ngraphics=\"Low\"\n[keyboard]\njump=[\"key:Space\", \"\"]\n";
    file_cases("settings_t_fuzz.cfg", true, cfg, "hub", out);
    // These parse as ordinary numbers but leave little headroom: 1e308 is close to the largest
    // double, and ten times it is already infinite.
    out.push_back({"settings huge numbers", "settings_t_fuzz.cfg", true, Case::TEXT,
                   "[options]\nmouse_sensitivity=1e308\nmaster_volume=-1e308\nfov=99999999999\n", "hub"});
    return out;
}

// --- running one case

Outcome run_case(const Case& c, const fs::path& src, const fs::path& dir) {
    Outcome o;
    fs::create_directories(dir / "home" / "super-qz5");
    fs::create_directories(dir / "data");
    // A real copy, because the target below is removed and replaced; through a link that would hit
    // the shipped files. The assets are not altered by a case, so a link is enough for them.
    fs::copy(src / "design", dir / "data" / "design", fs::copy_options::recursive);
    fs::create_directory_symlink(src / "assets", dir / "data" / "assets");
    const fs::path target = (c.user ? dir / "home" / "super-qz5" : dir / "data") / c.rel;
    fs::create_directories(target.parent_path());
    std::error_code ec;
    // Clears the way first, since mkfifo, create_directory and create_symlink do not replace an
    // existing file. The error code form keeps this from throwing.
    fs::remove(target, ec);
    switch (c.kind) {
        case Case::TEXT: spit(target, c.text); break;
        case Case::FIFO: ::mkfifo(target.c_str(), 0600); break;
        case Case::FOLDER: fs::create_directory(target); break;
        case Case::LINK_TO_DEV_ZERO: fs::create_symlink("/dev/zero", target); break;
    }

    const std::string out_path = (dir / "out.txt").string();
    const std::string data = (dir / "data").string();
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    // The actions run in the child in the order they were added. The working directory becomes the
    // data folder, which is why the path of the game must be absolute.
    posix_spawn_file_actions_addchdir_np(&fa, data.c_str());
    posix_spawn_file_actions_addopen(&fa, 1, out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    // Comes after the open of descriptor 1, so both streams end in the same file and a message on
    // either one counts.
    posix_spawn_file_actions_adddup2(&fa, 1, 2);
    posix_spawn_file_actions_addopen(&fa, 0, "/dev/null", O_RDONLY, 0);

    std::vector<std::string> env_s;
    // The inherited values are dropped before new ones are added: with two entries of one name, it
    // would be open which of them the game reads. The lengths 14 and 16 include the equals sign,
    // so a longer name that begins the same is kept.
    for (char** e = environ; *e; ++e)
        if (std::strncmp(*e, "XDG_DATA_HOME=", 14) != 0 && std::strncmp(*e, "XDG_CONFIG_HOME=", 16) != 0) env_s.push_back(*e);
    env_s.push_back("XDG_DATA_HOME=" + (dir / "home").string());
    env_s.push_back("XDG_CONFIG_HOME=" + (dir / "home").string());
    std::vector<char*> envp;
    // The pointers refer into env_s, so it must be complete before this loop and stay alive until
    // the spawn; a later push_back could move the strings. The same goes for args_s and argv.
    for (auto& s : env_s) envp.push_back(s.data());
    envp.push_back(nullptr);
    std::vector<std::string> args_s = {g_game, "--headless", "--map=" + c.map, "--smoke", "--profile=t_fuzz"};
    std::vector<char*> argv;
    for (auto& s : args_s) argv.push_back(s.data());
    argv.push_back(nullptr);

    const auto t0 = std::chrono::steady_clock::now();
    pid_t pid = 0;
    const int err = posix_spawn(&pid, g_game.c_str(), &fa, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&fa);
    if (err != 0) return {false, 0, "cannot start the game"};
    int status = 0;
    for (;;) {
        // Polls instead of blocking, so that the clock can be checked between tries. The exit is
        // tested before the time limit, so a game that has just ended is not reported as hung.
        const pid_t r = ::waitpid(pid, &status, WNOHANG);
        o.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        if (r == pid) break;
        if (o.seconds > HANG_S) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, &status, 0);
            return {false, o.seconds, "hung (killed after " + std::to_string(int(HANG_S)) + " s)"};
        }
        ::usleep(5000);
    }
    const std::string printed = slurp(out_path);
    // Keeps the last 600 bytes, where the final message stands, so that a chatty run does not
    // flood the report.
    auto tail = [&] { return printed.substr(printed.size() > 600 ? printed.size() - 600 : 0); };
    // Checked first, because WEXITSTATUS has a meaning only for a process that ended by itself.
    if (WIFSIGNALED(status)) return {false, o.seconds, "crashed with signal " + std::to_string(WTERMSIG(status)) + ": " + tail()};
    // A sanitizer build ends a fault with exit code 1 and its report: not a refusal.
    if (printed.find("==ERROR: ") != std::string::npos || printed.find(": runtime error: ") != std::string::npos)
        return {false, o.seconds, "a sanitizer reported a fault: " + tail()};
    const int code = WEXITSTATUS(status);
    // Exit code 0 is not enough on its own: without the smoke line there is no sign that the map
    // was started.
    if (code == 0 && printed.find("SMOKE map=") == std::string::npos)
        return {false, o.seconds, "exit 0 without its smoke line: " + tail()};
    // Output made only of spaces and newlines counts as silent.
    if (code == 1 && printed.find_first_not_of(" \n") == std::string::npos)
        return {false, o.seconds, "exit 1 without a message"};
    if (code != 0 && code != 1) return {false, o.seconds, "exit code " + std::to_string(code) + ": " + tail()};
    return o;
}

}  // namespace

TEST(BadInputFuzz, EveryDamagedFileStartsOrEndsWithAMessage) {
    ASSERT_FALSE(g_game.empty()) << "give the game binary as the first argument";
    const fs::path src = QZ5_SOURCE_DIR;
    const std::vector<Case> cases = all_cases(src);
    // An array and not a pointer to a literal, because mkdtemp writes the final name into it.
    char tmpl[] = "/tmp/qz5fuzz-XXXXXX";
    ASSERT_NE(::mkdtemp(tmpl), nullptr);
    const fs::path work = tmpl;

    // Sized in full before the threads start. A worker writes only to the slot of the case it
    // took, and the vector is not resized, so no lock is needed.
    std::vector<Outcome> outcomes(cases.size());
    std::atomic<size_t> next{0};
    std::vector<std::thread> pool;
    // hardware_concurrency() may return 0, and half of one core rounds down to 0 as well; the
    // lower bound of 2 covers both.
    const unsigned n = std::max(2u, std::thread::hardware_concurrency() / 2);
    for (unsigned t = 0; t < n; ++t)
        pool.emplace_back([&] {
            // The atomic increment hands out each index once, so idle workers take the next case
            // and a slow one does not hold up the rest.
            for (size_t i; (i = next++) < cases.size();) {
                const fs::path dir = work / std::to_string(i);
                // The filesystem calls in run_case can throw, and an exception leaving a thread
                // would end the whole test program. Here it becomes the failure of one case.
                try {
                    outcomes[i] = run_case(cases[i], src, dir);
                } catch (const std::exception& e) {
                    outcomes[i] = {false, 0, std::string("the case could not be set up: ") + e.what()};
                }
                std::error_code ec;
                if (outcomes[i].ok) fs::remove_all(dir, ec);  // a failed case stays to look at
            }
        });
    // The outcomes are read only after all workers have ended.
    for (auto& t : pool) t.join();

    size_t failed = 0, worst = 0;
    for (size_t i = 0; i < cases.size(); ++i) {
        // Failed cases take part too, so a hang shows up as the slowest. Starting at index 0 is
        // fine because the save and settings cases are added whatever the folders hold.
        if (outcomes[i].seconds > outcomes[worst].seconds) worst = i;
        if (outcomes[i].ok) continue;
        ++failed;
        ADD_FAILURE() << cases[i].name << " (--map=" << cases[i].map << ", folder " << (work / std::to_string(i)).string()
                      << "): " << outcomes[i].why;
    }
    std::printf("FUZZ %zu cases, %zu failed, slowest %.2f s: %s\n", cases.size(), failed, outcomes[worst].seconds,
                cases[worst].name.c_str());
    std::error_code ec;
    // Kept if anything failed, since the reported folders lie inside it.
    if (failed == 0) fs::remove_all(work, ec);
}

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    // gtest has removed its own flags from argv by now, so the first argument left is the game's
    // path even when a filter was given.
    if (argc > 1) g_game = fs::absolute(argv[1]).string();
    return RUN_ALL_TESTS();
}
