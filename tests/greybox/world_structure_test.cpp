// Progression rules: the lifecycle filter, bubble and track locks, and the world-change test
// for a newly won Master Tape.
#include "greybox/world_structure.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Builds small maps and profiles from literals and checks what the progression rules make of them.
// J parses the text, map_of turns it into a Map, and owning supplies the tapes and flags the
// player holds; those go into the WorldStructure functions, whose results are compared with
// hand-worked values. The larger tests are tables: a row holds one input and its expected answer,
// and the loop streams the row's text so that a failure names its case. Map entries are shared
// pointers, so several tests also check whether a result is a copy or still points into the map.
eng::Json J(const char* text) { return eng::Json::parse(text); }

// Duplicates in either list collapse, because both land in sets. Leaving out the flags gives a
// profile with tapes only.
Progression owning(std::vector<std::string> tapes, std::vector<std::string> flags = {}) {
    Progression p;
    p.tapes.insert(tapes.begin(), tapes.end());
    p.flags.insert(flags.begin(), flags.end());
    return p;
}

// The id is handed to from_json beside the text. It does not stand in for an "id" key when tapes
// are counted, which FilterWithoutMapIdCountsEveryTape relies on.
Map map_of(const char* text, const char* id = "w1") { return MapData::from_json(J(text), id); }

// A tape belongs to a world only if a separator follows the world's name, and case matters. For
// "W1" that gives W1-1 and W1_X, so 2; W10-1 shares the letters but not the separator, and
// w1-lower fails on case. Without a world all 5 count.
TEST(Progression, TapeCountPerWorld) {
    Progression p = owning({"W1-1", "W1_X", "W10-1", "W2-1", "w1-lower"});
    EXPECT_EQ(p.tape_count(), 5);
    EXPECT_EQ(p.tape_count("W1"), 2);
    EXPECT_EQ(p.tape_count("W10"), 1);
    Progression from = Progression::from_profile(
        J(R"({"version": 1, "tapes": {"W1-1": true, "W2-1": true}, "flags": {"unmasked": true}, "drops": {"W1": 3}})"));
    EXPECT_EQ(from.tapes, (std::set<std::string>{"W1-1", "W2-1"}));
    EXPECT_TRUE(from.flag("unmasked"));
    // A profile that is not an object must load as an empty progression instead of failing.
    EXPECT_EQ(Progression::from_profile(J("[]")).tape_count(), 0);
}

// The conditions on one entry must all hold, and an empty condition is no condition. Naming the
// same tape in "before" and "after" therefore hides an entry both with and without that tape.
TEST(WorldStructure, LifecycleRules) {
    struct Case {
        const char* entry;
        const char* mission;
        std::vector<std::string> owned;
        const char* world;
        bool want;
    };
    // The after_tapes rows count only the tapes of the given world. Five owned tapes with W1-1 and
    // W1-2 among them give W1 a count of 2, which misses 3, while 3.9 is cut to 3 and is met by
    // exactly three.
    const Case cases[] = {
        {R"({})", "", {}, "W1", true},
        {R"({"during": ["W1-2"]})", "W1-2", {}, "W1", true},
        {R"({"during": ["W1-2"]})", "W1-1", {}, "W1", false},
        {R"({"during": ["W1-2"]})", "", {}, "W1", false},  // free play
        {R"({"during": []})", "", {}, "W1", true},
        {R"({"during": "W1-2"})", "W1-2", {}, "W1", true},  // a lone id reads as a list of one
        {R"({"not_during": ["W1-2"]})", "W1-2", {}, "W1", false},
        {R"({"not_during": ["W1-2"]})", "", {}, "W1", true},
        {R"({"before": "W1-1"})", "", {}, "W1", true},
        {R"({"before": "W1-1"})", "", {"W1-1"}, "W1", false},
        {R"({"after": "W1-1"})", "", {}, "W1", false},
        {R"({"after": "W1-1"})", "", {"W1-1"}, "W1", true},
        {R"({"before": "W1-1", "after": "W1-1"})", "", {}, "W1", false},
        {R"({"before": "W1-1", "after": "W1-1"})", "", {"W1-1"}, "W1", false},
        {R"({"before": ""})", "", {}, "W1", true},
        {R"({"after_tapes": 0})", "", {}, "W1", true},
        {R"({"after_tapes": 3})", "", {"W1-1", "W1-2", "W2-1", "W3-1", "W10-1"}, "W1", false},
        {R"({"after_tapes": 3})", "", {"W1-1", "W1-2", "W1_3"}, "W1", true},
        {R"({"after_tapes": 3.9})", "", {"W1-1", "W1-2", "W1-3"}, "W1", true},  // truncated
        {R"({"after_tapes": 3})", "", {"W1-1", "W2-1", "W3-1"}, "", true},      // no world: all count
    };
    for (const Case& c : cases) {
        EXPECT_EQ(WorldStructure::active(J(c.entry), c.mission, c.world, owning(c.owned)), c.want)
            << c.entry << " mission '" << c.mission << "'";
    }
}

// The id is lower case while the tapes start with "W1-", so the "late" block only appears if the
// filter matches the two. The doubled W1-2 mission is there for mission_of.
const char* FILTER_MAP = R"({
  "id": "w1",
  "title": "World 1: X",
  "areas": [{"rect": [0, 0, 1, 1], "name": "always"}, {"rect": [0, 0, 1, 1], "name": "gone", "after": "W1-9"}],
  "blocks": [{"name": "fence", "before": "W1-1"}, {"name": "b2"}, {"name": "guard", "during": ["W1-2"]},
             {"name": "late", "after_tapes": 2}],
  "markers": [{"id": "m1", "pos": [0, 0]}, {"id": "m2", "pos": [0, 0], "not_during": ["W1-2"]}],
  "paths": [{"kind": "wind", "pts": [], "during": ["W1-2"]}],
  "missions": [{"id": "W1-1", "during": ["nothing"]}, {"id": "W1-2"}, {"id": "W1-2", "name": "second"}]
})";

// Keeps list order, so comparing its result also checks that filtering does not reorder entries.
std::vector<std::string> names(const MapEntries& list, const char* key = "name") {
    std::vector<std::string> out;
    for (const MapEntry& e : list) out.push_back(MapData::text(*e, key));
    return out;
}

TEST(WorldStructure, FilterKeepsActiveEntriesOfACopy) {
    Map data = map_of(FILTER_MAP);
    const eng::Json before = data.to_json();
    // Owning W1-1 removes "fence", playing W1-2 brings in "guard" and the path but drops m2, and
    // two W1 tapes meet the threshold of "late". "gone" waits for W1-9, which is not owned.
    Map f = WorldStructure::filter(data, "W1-2", owning({"W1-1", "W1-3"}));

    EXPECT_EQ(names(f.areas), (std::vector<std::string>{"always"}));
    EXPECT_EQ(names(f.blocks), (std::vector<std::string>{"b2", "guard", "late"}));
    EXPECT_EQ(names(f.markers, "id"), (std::vector<std::string>{"m1"}));
    EXPECT_EQ(f.paths.size(), 1u);
    // Missions are never filtered; other keys travel as they are.
    EXPECT_EQ(f.missions.size(), 3u);
    EXPECT_EQ(f.title(""), "World 1: X");

    // The argument is unchanged, and the copy shares no entry with it.
    EXPECT_EQ(data.to_json(), before);
    (*f.blocks[0])["name"] = "changed";
    (*f.missions[0])["name"] = "changed";
    EXPECT_EQ(data.to_json(), before);

    // An empty mission is free play: "guard" and the path need W1-2 to be running, and "late"
    // needs two tapes, so only "fence" and "b2" remain.
    Map free_play = WorldStructure::filter(data, "", {});
    EXPECT_EQ(names(free_play.blocks), (std::vector<std::string>{"fence", "b2"}));
    EXPECT_TRUE(free_play.paths.empty());
}

// With no "id" in the map there is no world to count for, so W3-1 and W5-2 together reach 2.
// Counting for W1 would give 0 and hide the block.
TEST(WorldStructure, FilterWithoutMapIdCountsEveryTape) {
    Map data = map_of(R"({"blocks": [{"name": "late", "after_tapes": 2}]})");
    EXPECT_EQ(WorldStructure::filter(data, "", owning({"W3-1", "W5-2"})).blocks.size(), 1u);
    EXPECT_EQ(WorldStructure::filter(data, "", owning({"W3-1"})).blocks.size(), 0u);
    EXPECT_FALSE(WorldStructure::filter(Map{}, "", {}).valid());
}

// Unlike filter, mission_of hands out the map's own entry, so a write through the result changes
// the map. Of the two W1-2 missions the earlier one is returned.
TEST(WorldStructure, MissionOfIsTheSharedFirstMatch) {
    Map data = map_of(FILTER_MAP);
    MapEntry q = WorldStructure::mission_of(data, "W1-2");
    ASSERT_EQ(q, data.missions[1]);
    (*q)["name"] = "seen by the map";
    EXPECT_EQ(MapData::text(*data.missions[1], "name"), "seen by the map");
    // An unknown id yields a non-null pointer to an empty object, so callers can dereference the
    // result without a null test.
    MapEntry none = WorldStructure::mission_of(data, "W9-9");
    ASSERT_TRUE(none);
    EXPECT_EQ(*none, eng::Json::object());
}

// "need" and "need_flag" must both be met, and tapes of any world count towards "need". The flag
// "unmasked" has a second way in: holding tape MM-2 satisfies it even when the flag itself is not
// set, while MM-1 does not.
TEST(WorldStructure, BubbleLocks) {
    struct Case {
        const char* bubble;
        std::vector<std::string> owned;
        std::vector<std::string> flags;
        bool open;
    };
    const Case cases[] = {
        {R"({"type": "portal"})", {}, {}, true},
        {R"({"need": 0})", {}, {}, true},
        {R"({"need": 2})", {"W1-1"}, {}, false},
        {R"({"need": 2.7})", {"W1-1", "W2-1"}, {}, true},  // whole number by truncation
        {R"({"need": 1, "need_flag": "met_guide"})", {"W1-1"}, {}, false},
        {R"({"need": 1, "need_flag": "met_guide"})", {"W1-1"}, {"met_guide"}, true},
        {R"({"need": 2, "need_flag": "met_guide"})", {"W1-1"}, {"met_guide"}, false},
        {R"({"need_flag": "unmasked"})", {"MM-2"}, {}, true},
        {R"({"need_flag": "unmasked"})", {"MM-2"}, {"unmasked"}, true},
        {R"({"need_flag": "unmasked"})", {"MM-1"}, {}, false},
    };
    for (const Case& c : cases) {
        Progression p = owning(c.owned, c.flags);
        EXPECT_EQ(WorldStructure::bubble_earned(J(c.bubble), p), c.open) << c.bubble;
        EXPECT_EQ(WorldStructure::bubble_open(J(c.bubble), p), c.open) << c.bubble;
    }
    EXPECT_EQ(WorldStructure::bubble_need(J(R"({"need": 3})")), 3);
    // A missing "need" reads as 0, which a new profile already meets.
    EXPECT_EQ(WorldStructure::bubble_need(J("{}")), 0);
}

// An empty string means the track is open; otherwise the text is the reason shown. need_tape is
// tested before need: with no tapes, the row asking for 5 reports the missing round, not the
// count.
TEST(WorldStructure, TrackLock) {
    struct Case {
        const char* track;
        std::vector<std::string> owned;
        const char* want;
    };
    const Case cases[] = {
        {R"({"id": "W1-1"})", {}, ""},
        {R"({"need": 2})", {"W1-1"}, "needs 2 Master Tapes (you have 1)"},
        {R"({"need": 2})", {"W1-1", "W2-1"}, ""},
        {R"({"need": 5, "need_tape": "W1-1"})", {}, "win the round before first"},
        {R"({"need": 1, "need_tape": "W1-1"})", {"W1-1"}, ""},
    };
    for (const Case& c : cases) EXPECT_EQ(WorldStructure::track_lock(J(c.track), owning(c.owned)), c.want) << c.track;
}

// The entries are built so that one new tape touches one rule at a time. The sign repeats CLOSED
// and has a second line to show that both words are replaced and only the first line is used.
const char* CHANGE_MAP = R"({
  "id": "w1",
  "areas": [{"rect": [0, 0, 1, 1], "before": "W1-4"}],
  "blocks": [
    {"name": "fence", "before": "W1-1"},
    {"name": "bridge", "after_tapes": 3, "sign": "BRIDGE CLOSED - CLOSED\nsecond line"},
    {"name": "guard", "after": "W1-2", "during": ["W1-5"]},
    {"name": "late", "after_tapes": 1}
  ],
  "markers": [{"id": "t2", "pos": [0, 0], "not_during": ["W1-6"], "after": "W1-6"}]
})";

// A change is reported when the new tape is named by "before" or "after", or lifts the world's
// count exactly onto an after_tapes threshold. An entry with a sign supplies its own headline; the
// others give the general one.
TEST(WorldStructure, WorldChangeForANewTape) {
    Map raw = map_of(CHANGE_MAP);
    const eng::Json changed = {{"say", "THE WORLD CHANGED"}, {"say_more", "Something here is different now. Go look."}};
    struct Case {
        const char* what;
        const char* tape;
        std::vector<std::string> owned_before;
        const char* mission;
        eng::Json want;
    };
    // The rows owning W1-7, W1-8 and W1-9 start at a count of 3, so the new tape makes it 4 and
    // neither threshold, 1 or 3, can fire. Whatever they report comes from the named tape alone.
    const Case cases[] = {
        {"before names it", "W1-1", {"W1-7"}, "", changed},
        {"third tape of the world", "W1-3", {"W1-1", "W1-2"}, "",
         {{"say", "BRIDGE OPEN - OPEN"}, {"say_more", "Something here is different now. Go look."}}},
        {"not again at the fourth", "W1-9", {"W1-1", "W1-2", "W1-3"}, "", eng::Json::object()},
        {"during names another mission", "W1-2", {"W1-7", "W1-8", "W1-9"}, "W1-1", eng::Json::object()},
        {"during names this mission", "W1-2", {"W1-7", "W1-8", "W1-9"}, "W1-5", changed},
        {"not_during is not consulted", "W1-6", {"W1-7", "W1-8", "W1-9"}, "W1-6", changed},
        {"areas are not examined", "W1-4", {"W1-7", "W1-8", "W1-9"}, "", eng::Json::object()},
        {"first tape of the world", "W1-7", {"W2-1"}, "", changed},
        // A tape of another world leaves this world's count at 1: "late" came in long ago.
        {"other world's tape", "W2-2", {"W1-1"}, "", eng::Json::object()},
    };
    for (const Case& c : cases) {
        Progression p = owning(c.owned_before);
        // Here the new tape is not in the profile yet, so the count has to include it: W1-1 and
        // W1-2 plus the new W1-3 make the 3 that opens the bridge. In the second call it must not
        // be counted twice.
        EXPECT_EQ(WorldStructure::world_change_for(raw, "w1", c.tape, c.mission, p), c.want) << c.what;
        // The record is the same whether or not the profile has recorded the new tape yet.
        p.tapes.insert(c.tape);
        EXPECT_EQ(WorldStructure::world_change_for(raw, "w1", c.tape, c.mission, p), c.want) << c.what << " (recorded)";
    }
    // An empty Map has nothing to change, so the result is an empty object, not a null value.
    EXPECT_EQ(WorldStructure::world_change_for(Map{}, "w1", "W1-1", "", {}), eng::Json::object());
}

}  // namespace
