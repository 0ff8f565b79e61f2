/*
 * Pins how command-line text becomes settings: one argument splits into a key and an optional
 * value, a list of them folds into a Json object, and lookups read that object. The last test
 * checks which raw arguments the App leaves for the game.
 */
#include "engine/app/app.h"
#include "engine/app/args.h"

#include <gtest/gtest.h>

namespace {

using eng::Args;
using eng::Json;

TEST(Args, OneRuleForEveryArgument) {
    struct Case {
        const char* raw;
        const char* key;
        // Optional, so that an empty text after '=' stays distinct from no '=' at all.
        std::optional<std::string> value;
    } cases[] = {
        {"--map=w1", "map", "w1"},
        {"--a=b=c", "a", "b=c"},  // the first '=' splits; the value keeps the rest
        {"--key=", "key", ""},    // present, with an empty text
        {"--smoke", "smoke", std::nullopt},
        {"smoke", "smoke", std::nullopt},  // without dashes: the same key
        {"map=w1", "map", "w1"},
        {"-map=w1", "-map", "w1"},   // only two dashes come off
        {"---map", "-map", std::nullopt},
        {"--=x", "", "x"},
        {"--", "", std::nullopt},
        {"--shot=/tmp/a=b.png", "shot", "/tmp/a=b.png"},
    };
    for (const Case& c : cases) {
        Args::Arg a = Args::split(c.raw);
        EXPECT_EQ(a.key, c.key) << c.raw;
        EXPECT_EQ(a.value, c.value) << c.raw;
    }
}

TEST(Args, ParseGivesTextOrTrueAndTheLaterArgumentWins) {
    Json got = Args::parse({"--map=w1", "--dev", "--map=lab", "--tp=1,2,3", "--smoke=", "--dev=x", "--frames=4=5"});
    EXPECT_EQ(got, Json::parse(R"({"map": "lab", "dev": "x", "tp": "1,2,3", "smoke": "", "frames": "4=5"})"));
    // Order decides, not content: a later bare key replaces the earlier text "x" with true.
    EXPECT_EQ(Args::parse({"--dev=x", "--dev"})["dev"], true);

    EXPECT_TRUE(Args::has(got, "smoke"));
    EXPECT_EQ(Args::value(got, "smoke"), "");
    EXPECT_EQ(Args::value(got, "map"), "lab");
    EXPECT_FALSE(Args::has(got, "shot"));
    EXPECT_EQ(Args::value(got, "shot"), std::nullopt);
    Json bare = Args::parse({"--standin"});
    EXPECT_TRUE(Args::has(bare, "standin"));
    // Only an absent key gives nullopt, so value() reads "--standin" and "--standin=" alike.
    EXPECT_EQ(Args::value(bare, "standin"), "") << "a bare key has no text";
}

TEST(Args, TheAppTakesOutOnlyItsOwnArgument) {
    char a0[] = "qz5", a1[] = "--map=lab", a2[] = "--headless", a3[] = "--headlessly", a4[] = "--smoke";
    char* argv[] = {a0, a1, a2, a3, a4};
    eng::App app(5, argv);
    EXPECT_TRUE(app.is_headless());
    // "--headlessly" stays because a shared prefix is no match; the program name is dropped, and
    // dashes and order are kept.
    EXPECT_EQ(app.user_args(), (std::vector<std::string>{"--map=lab", "--headlessly", "--smoke"}));
}

}  // namespace
