// What every command-line self-test shares: the dispatch table (which argument starts which
// routine, its tag, whether it needs a test profile) and the refusals checked before anything
// is written. The grammar of the printed lines comes from SelfTestLines.
#pragma once

#include "engine/io/json.h"
#include "engine/task/task.h"
#include "selftest/self_test_lines.h"

#include <optional>
#include <string>
#include <vector>

class GreyboxMain;

class SelfTest : public SelfTestLines {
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
        bool hears_beat = false;             // it reads the beat pulse, also in a run that never draws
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

    // The FAIL line that refuses this run before it may write anything, else nullopt: a
    // profile-writing test (also the prologue bot and the bubble test's `--enter` run) on a
    // player's profile, or a capture argument given without its path.
    static std::optional<std::string> refusal(const eng::Json& args, const std::string& profile);

    // Hands the world session this table and the prologue its bot: both sit below the
    // self-tests. The game's start-up calls it once.
    static void install();

    // --- captures
    // Saves the main view to `path` once the frame that asked has been drawn, making its
    // folder first. A failed capture prints "<TAG> FAIL ..." and ends the run with 1; `ok`
    // tells the caller whether to go on.
    static eng::Task capture(GreyboxMain& main, std::string tag, std::string path, bool& ok);
};
