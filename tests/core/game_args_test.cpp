// The argument table against the README's command-line section, and the loud error of a
// reader asking for a key the table lacks.
#include "core/game_args.h"

#include "engine/scene/dev_check.h"

#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>

namespace {

// How the README writes an argument: `--key`, `--key=<...>` or `--key[=<...>]`.
enum Form { BARE = 1, VALUE = 2, OPTIONAL_VALUE = 4 };

// Every argument named in a table row of the README's "Command line" section, with the
// forms it is written in there.
std::map<std::string, int> readme_arguments() {
    // If the README cannot be opened the loop does not run and the map comes back empty, which the
    // size check in the first test reports.
    std::ifstream in(std::string(QZ5_SOURCE_DIR) + "/README.md");
    std::map<std::string, int> out;
    std::string line;
    bool inside = false;
    // The second group tells the forms apart: nothing after the name, "=" or "[=".
    const std::regex code("`([^`]*)`"), arg("--([a-z0-9][a-z0-9-]*)(\\[=|=)?");
    while (std::getline(in, line)) {
        // Each second-level heading switches the section on or off. A "### " heading does not
        // start with "## ", so it leaves the state as it was.
        if (line.rfind("## ", 0) == 0) inside = line == "## Command line";
        if (!inside || line.rfind("|", 0) != 0) continue;
        for (std::sregex_iterator c(line.begin(), line.end(), code), end; c != end; ++c) {
            // Needs a named string, because the inner iterator keeps pointing into it.
            const std::string span = (*c)[1];
            for (std::sregex_iterator a(span.begin(), span.end(), arg); a != end; ++a) {
                const std::string how = (*a)[2];
                // Forms add up over the rows: `--key` in one place and `--key=<x>` in another give
                // 1 | 2 = 3.
                out[(*a)[1]] |= how.empty() ? BARE : how == "=" ? VALUE : OPTIONAL_VALUE;
            }
        }
    }
    return out;
}

TEST(GameArgs, TheReadmeListsExactlyTheTable) {
    const std::map<std::string, int> readme = readme_arguments();
    // Without this an empty result would pass the first loop and then fail once for each table
    // row.
    ASSERT_GT(readme.size(), 10u) << "the README's command-line section was not found";

    for (const auto& [name, forms] : readme)
        EXPECT_NE(GameArgs::find(name), nullptr) << "the README names --" << name << ", which the game does not read";

    // The other direction: every row of the table must be found in the README, in a form that fits
    // its kind.
    for (const GameArgs::Arg& a : GameArgs::TABLE) {
        auto it = readme.find(a.name);
        if (it == readme.end()) {
            ADD_FAILURE() << "--" << a.name << " has no README row (" << a.help << ")";
            continue;
        }
        const int forms = it->second;
        if (!GameArgs::takes_value(a.kind))
            EXPECT_EQ(forms, BARE) << "--" << a.name << " takes no value, so the README shows none";
        else if (GameArgs::value_optional(a.kind))
            EXPECT_TRUE(forms & OPTIONAL_VALUE) << "the README shows --" << a.name << "[=...]";
        else {
            // A bare mention beside the form with a value is accepted here; only the optional form
            // is ruled out.
            EXPECT_TRUE(forms & VALUE) << "the README shows --" << a.name << "=...";
            EXPECT_FALSE(forms & OPTIONAL_VALUE) << "--" << a.name << " needs its value";
        }
    }
}

TEST(GameArgs, EveryNameHasOneRow) {
    std::set<std::string> seen;
    for (const GameArgs::Arg& a : GameArgs::TABLE) {
        EXPECT_TRUE(seen.insert(a.name).second) << "two rows for --" << a.name;
        // The same name pattern as the README search, so a name that passes can be found there
        // whole.
        EXPECT_TRUE(std::regex_match(a.name, std::regex("[a-z0-9][a-z0-9-]*"))) << a.name;
        EXPECT_STRNE(a.help, "") << a.name;
    }
}

TEST(GameArgs, ReadingAKeyWithoutARowIsAProgrammerError) {
    std::vector<std::string> seen;
    // Collects the failed checks in place of the normal handling. The handler refers to the local
    // list, so it must be removed before the test ends.
    eng::set_dev_check_handler([&](const std::string& what) { seen.push_back(what); });
    GameArgs::user() = {"--no-such-key=1", "--map=w1"};
    EXPECT_TRUE(GameArgs::has("no-such-key")) << "in play the key is still read";
    EXPECT_EQ(GameArgs::text("map"), "w1");
    eng::set_dev_check_handler(nullptr);
    GameArgs::user().clear();
    // Exactly one report: "map" has a row and must not add a second.
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_NE(seen[0].find("--no-such-key"), std::string::npos) << seen[0];
}

TEST(GameArgs, TheRunsArgumentsReadByTheOneRule) {
    // The value starts after the first "=", so a later one belongs to it, and a key without dashes
    // counts as well.
    GameArgs::user() = {"--title-shot=/tmp/a=b.png", "--page=load", "--page=credits", "--standin", "portrait="};
    EXPECT_EQ(GameArgs::text("title-shot"), "/tmp/a=b.png");
    EXPECT_EQ(GameArgs::text("page"), "credits") << "the later argument wins";
    EXPECT_TRUE(GameArgs::has("standin"));
    EXPECT_EQ(GameArgs::text("standin"), "");
    EXPECT_TRUE(GameArgs::has("portrait"));
    EXPECT_FALSE(GameArgs::has("pieces"));
    // The argument list is shared by the whole process, so it is emptied for the tests that
    // follow.
    GameArgs::user().clear();
}

}  // namespace
