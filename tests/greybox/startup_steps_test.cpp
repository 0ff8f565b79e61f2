// The start-up table: the loading screen's places and texts in order, the rows kept for the
// pieces plugged in later, and when the dressing rows apply.
#include "greybox/startup_steps.h"

#include "greybox/greybox_main.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

using eng::Json;

namespace {

TEST(StartupSteps, LoadingScreenStepsInOrder) {
    std::vector<std::pair<double, std::string>> got;
    // Rows with a negative fraction draw no step on the loading screen, so they are left out here.
    // A null text counts as empty, and "%s" is compared unfilled because loading_text fills it in
    // later.
    for (const StartupSteps::Step& s : StartupSteps::TABLE)
        if (s.fraction >= 0.0) got.emplace_back(s.fraction, s.text ? s.text : "");
    const std::vector<std::pair<double, std::string>> want = {
        {0.12, "Reading the map"},      {0.2, "Building %s"},          {0.5, "Placing the tapes and CDs"},
        {0.55, "Filling the fountain"}, {0.6, "Dressing the streets"}, {0.88, "Lights and weather"}};
    EXPECT_EQ(got, want);
}

TEST(StartupSteps, RowsAreNamedOnceAndEachDoesSomething) {
    std::set<std::string> names;
    for (const StartupSteps::Step& s : StartupSteps::TABLE) {
        // insert().second is false when the name is already in the set, so a repeated row name
        // fails here.
        EXPECT_TRUE(names.insert(s.name).second) << "two rows named " << s.name;
        // Together the two checks demand exactly one of run and wait: a row with neither does
        // nothing, and one with both is refused.
        EXPECT_TRUE(s.run || s.wait) << s.name;
        EXPECT_FALSE(s.run && s.wait) << s.name;
    }
    // The rows other pieces fill, in the order the session needs them.
    std::vector<std::string> order;
    for (const char* n : {"markers", "fountain", "dressing", "hero", "world rules", "prologue", "arrival message",
                          "ending check", "opening", "outro", "first-visit intro", "mission fly-in", "self-test"}) {
        // ASSERT stops the test here, because the order check below compares these pointers.
        ASSERT_NE(StartupSteps::find(n), nullptr) << n;
        order.push_back(n);
    }
    // Comparing the pointers compares places in the table. Each neighbouring pair in order is
    // enough to put the whole list in order.
    for (size_t i = 1; i < order.size(); ++i)
        EXPECT_LT(StartupSteps::find(order[i - 1]), StartupSteps::find(order[i])) << order[i - 1] << " before " << order[i];
    EXPECT_STREQ(StartupSteps::TABLE.back().name, "self-test");
}

TEST(StartupSteps, DressingRowsFollowTheMapAndArguments) {
    GreyboxMain m;
    const StartupSteps::Step* fountain = StartupSteps::find("fountain");
    const StartupSteps::Step* dressing = StartupSteps::find("dressing");
    // Both conditions are called below, and a row's when may be null, so it is checked first.
    ASSERT_TRUE(fountain && fountain->when && dressing && dressing->when);
    m.data = MapData::from_json(Json::parse(R"({"id": "plain"})"), "plain");
    EXPECT_FALSE(fountain->when(m));
    EXPECT_FALSE(dressing->when(m));
    m.data = MapData::from_json(Json::parse(R"({"id": "t", "fountain": {}, "dress_zones": [{"rect": [0, 0, 1, 1]}]})"), "t");
    EXPECT_TRUE(fountain->when(m));
    EXPECT_TRUE(dressing->when(m));
    // The map data stays as it was, so only the argument can change the answer.
    m.args = GreyboxMain::parse_args({"--nodress"});
    EXPECT_FALSE(dressing->when(m)) << "--nodress skips the dressing";
    EXPECT_TRUE(fountain->when(m)) << "but not the fountain";
}

TEST(StartupSteps, BuildingTextNamesThePlace) {
    GreyboxMain m;
    m.map_id = "w3";
    // The name is what follows the colon, with the spaces round it trimmed. A map without a title
    // falls back to its id, "w3".
    m.data = MapData::from_json(Json::parse(R"({"id": "w3", "title": "Track 3:  Rooftop Run "})"), "w3");
    EXPECT_EQ(StartupSteps::loading_text(*StartupSteps::find("areas and blocks"), m), "Building Rooftop Run");
    m.data = MapData::from_json(Json::parse(R"({"id": "w3"})"), "w3");
    EXPECT_EQ(StartupSteps::loading_text(*StartupSteps::find("areas and blocks"), m), "Building w3");
    EXPECT_EQ(StartupSteps::loading_text(*StartupSteps::find("hero"), m), "");
}

}  // namespace
