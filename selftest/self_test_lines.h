// What every printed test line and every watched run shares: the grammar of the lines, the
// argument readers and the simulated-time watchdog. The world session, its screens and its
// story print with these, so they sit below all of them; the table of self-tests (SelfTest)
// sits on top.
#pragma once

#include "engine/io/json.h"
#include "engine/task/task.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace eng {
class Node;
}

class SelfTestLines {
public:
    static bool is_test_profile(const std::string& profile) { return profile.rfind("t_", 0) == 0; }

    // An argument as text: "" when absent, "true" for a bare key.
    static std::string text(const eng::Json& args, const std::string& key);
    // A comma-separated list of numbers, all of which must parse ("1, 2.5,-3" -> 3 values);
    // nullopt for any malformed item or an empty text.
    static std::optional<std::vector<double>> numbers(const std::string& text);
    // A whole number; nullopt unless the whole text is one.
    static std::optional<long> whole(const std::string& text);

    // --- printed lines
    // printf into a string.
    static std::string format(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
    // "PASS <name>: <detail>" / "FAIL <name>: <detail>": one entry of a result list.
    static std::string entry(bool ok, const std::string& name, const std::string& detail);
    // "<TAG> <entry>".
    static std::string line(const std::string& tag, const std::string& entry) { return tag + " " + entry; }
    // "<TAG> SUMMARY %d passed, %d failed".
    static std::string summary(const std::string& tag, int passed, int failed);
    static const char* yes(bool b) { return b ? "true" : "false"; }

    // --- captures
    // One of several captures named by one PNG path: a trailing ".png" becomes suffix + ".png"
    // ("shot.png", "_0" -> "shot_0.png"); a path without it gets both appended.
    static std::string suffixed(const std::string& png, const std::string& suffix);
    // Calls `save(path)` once the frame that asked has been drawn, making its folder first;
    // `ok` is what it answered (false too when `owner` left the tree meanwhile).
    static eng::Task capture(eng::Node& owner, std::string path, std::function<bool(const std::string&)> save, bool& ok);

    // Prints one line on standard output at once (results must survive a crash).
    static void print(const std::string& line);

    // Counts the physics ticks the owner lives through into `used`; once they pass
    // `budget`, prints "<TAG> FAIL timed out" and ends the run with 1. `used` outlives the
    // owner, so a test that spans scene reloads keeps one budget.
    static eng::Task watchdog(eng::Node& owner, std::string tag, int64_t budget, int64_t& used);
};
