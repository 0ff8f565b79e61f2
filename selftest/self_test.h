// What every command-line self-test shares: the dispatch table (which argument starts which
// routine, its tag, whether it needs a test profile), the refusals checked before anything is
// written, the option-number lists and the grammar of the printed lines.
#pragma once

#include "engine/io/json.h"
#include "engine/task/task.h"

#include <optional>
#include <string>
#include <vector>

class GreyboxMain;

class SelfTest {
public:
    // The routine a row runs; it prints its lines and ends the run itself.
    using Routine = eng::Task (*)(GreyboxMain&);
    struct Entry {
        const char* key = "";                // the argument that starts it
        const char* tag = "";                // upper-case tag of its lines
        Routine routine = nullptr;           // null: not in this build (the run says so, exit 1)
        bool test_mode = false;              // the run counts as a test session
        bool sets_running = false;           // the routine takes over the session (`_test_running`)
        bool needs_test_profile = false;     // it writes to the profile: only on a "t_" profile
        bool needs_path = false;             // the argument must carry a file or folder
        double budget_s = 600;               // simulated seconds before the watchdog calls it hung
    };
    // In dispatch order: the first key present wins, later ones are ignored.
    static const std::vector<Entry> DISPATCH;
    // Tests and captures outside that order, started by their own piece (the prologue bot,
    // the opening flight and the prologue outro): watched all the same, and refused when not
    // built. Their routine runs beside the piece that does the work.
    static const std::vector<Entry> OUTSIDE;

    // The entry of the test the arguments ask for; nullptr when none.
    static const Entry* requested(const eng::Json& args);
    static const Entry* find(const std::string& key);
    // The first row of OUTSIDE the arguments name; nullptr when none.
    static const Entry* requested_outside(const eng::Json& args);
    // "<TAG> FAIL --<key> is not available in this build" when the test or capture the
    // arguments ask for has no routine in this build, else nullopt. Checked before anything
    // else, on any profile.
    static std::optional<std::string> unavailable(const eng::Json& args);
    static std::string not_built_line(const Entry& e);

    static bool is_test_profile(const std::string& profile) { return profile.rfind("t_", 0) == 0; }

    // The FAIL line that refuses this run before it may write anything, else nullopt: a
    // profile-writing test (also the prologue bot and the bubble test's `--enter` run) on a
    // player's profile, or a capture argument given without its path.
    static std::optional<std::string> refusal(const eng::Json& args, const std::string& profile);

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
    // Saves the main view to `path` once the frame that asked has been drawn, making its
    // folder first. A failed capture prints "<TAG> FAIL ..." and ends the run with 1; `ok`
    // tells the caller whether to go on.
    static eng::Task capture(GreyboxMain& main, std::string tag, std::string path, bool& ok);

    // Prints one line on standard output at once (results must survive a crash).
    static void print(const std::string& line);

    // Counts the physics ticks the owner lives through into `used`; once they pass
    // `budget`, prints "<TAG> FAIL timed out" and ends the run with 1. `used` outlives the
    // owner, so a test that spans scene reloads keeps one budget.
    static eng::Task watchdog(eng::Node& owner, std::string tag, int64_t budget, int64_t& used);
};
