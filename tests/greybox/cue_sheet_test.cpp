// Cue sheets: the sheets the game ships, every way a sheet can be missing or broken (which
// must give the test cycle quietly), malformed values, and the section at a song time.
#include "greybox/cue_sheet.h"

#include "engine/io/paths.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <fstream>
#include <string>

namespace {

namespace fs = std::filesystem;

// The folder name joins the process id and the test name, so tests running side by side never
// write into or delete each other's files.
struct Sheets : ::testing::Test {
    fs::path dir;
    void SetUp() override {
        dir = fs::temp_directory_path() / ("qz5_cues_" + std::to_string(::getpid()) + "_" +
                                           ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::create_directories(dir);
    }
    void TearDown() override { fs::remove_all(dir); }
    std::string write(const std::string& name, const std::string& text) {
        // The unnamed stream closes at the end of this statement, so the text is on disk before
        // the path is returned and loaded.
        std::ofstream(dir / name) << text;
        return (dir / name).string();
    }
};

void expect_defaults(const CueSheet& s, const std::string& why) {
    // Guards the indexing below. A failed ASSERT leaves only this helper; the calling test goes on
    // with its next case.
    ASSERT_EQ(s.sections.size(), 4u) << why;
    const char* parts[] = {"Intro", "Verse", "Hook", "Bridge"};
    const char* labels[] = {"Test cycle: intro", "Test cycle: verse", "Test cycle: hook", "Test cycle: clear"};
    const double times[] = {0, 8, 38, 58};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(s.sections[i].part, parts[i]) << why;
        EXPECT_EQ(s.sections[i].label, labels[i]) << why;
        EXPECT_DOUBLE_EQ(s.sections[i].t, times[i]) << why;
    }
    EXPECT_DOUBLE_EQ(s.length, 70.0) << why;
    EXPECT_DOUBLE_EQ(s.beat_len(), 1.0) << why;
    // -1 marks a sheet without a still time. Zero could not do so, because a sheet may set
    // still_at to 0 and have it kept.
    EXPECT_DOUBLE_EQ(s.still_at, -1.0) << why;
    EXPECT_TRUE(s.sky_lines.empty()) << why;
}

}  // namespace

// from_file tells whether the file held a JSON object, not whether its sections were usable. An
// array or broken text gives false, while an object whose sections all fail gives true together
// with the test cycle's sections.
TEST_F(Sheets, MissingOrBrokenSheetsGiveTheTestCycle) {
    struct Case {
        const char* why;
        std::string path;
        bool from_file;
    } cases[] = {
        {"no path", "", false},
        {"missing file", (dir / "nope.json").string(), false},
        {"a folder", dir.string(), false},
        {"unsafe relative path", "design/../../etc/passwd", false},
        {"not JSON", write("bad.json", "{\"sections\": [ {\"t\": 0, "), false},
        {"an array", write("array.json", "[1, 2, 3]"), false},
        {"empty file", write("empty.json", ""), false},
        {"object without sections", write("none.json", "{\"length\": 70}"), true},
        {"sections not a list", write("str.json", "{\"sections\": \"Hook\"}"), true},
        {"every section malformed", write("badsec.json", "{\"sections\": [{\"part\": \"Hook\"}, {\"t\": 3}, 5]}"), true},
    };
    for (const Case& c : cases) {
        CueSheet s = CueSheet::load(c.path);
        expect_defaults(s, c.why);
        EXPECT_EQ(s.from_file, c.from_file) << c.why;
    }
}

TEST_F(Sheets, ReadsEveryKeyAndKeepsTheSheetsOrder) {
    CueSheet s = CueSheet::load(write("w3.json", R"({
        "length": 180, "bpm": 96, "swap_beats": 2, "still_at": 170,
        "sections": [
            {"t": 0, "part": "Intro", "label": "Fog Machine: intro"},
            {"t": 16, "part": "Verse"},
            {"t": 46, "part": "Hook", "label": 7},
            {"t": 166, "part": "Drop", "label": "outro-ish"}
        ],
        "sky_lines": [[47, 7, "MOVE ON THE BEAT"], [167, 10, "NOW STAND STILL"], [1, 2], ["a", 1, "x"], 9]
    })"));
    EXPECT_TRUE(s.from_file);
    EXPECT_DOUBLE_EQ(s.length, 180.0);
    EXPECT_DOUBLE_EQ(s.bpm, 96.0);
    // swap_beats * 60 / bpm = 2 * 60 / 96 = 1.25 seconds.
    EXPECT_DOUBLE_EQ(s.beat_len(), 1.25);
    EXPECT_DOUBLE_EQ(s.still_at, 170.0);
    ASSERT_EQ(s.sections.size(), 4u);
    EXPECT_EQ(s.sections[0].label, "Fog Machine: intro");
    EXPECT_EQ(s.sections[1].label, "Verse") << "the label defaults to the part";
    EXPECT_EQ(s.sections[2].label, "Hook") << "a label that is no text counts as absent";
    EXPECT_EQ(s.sections[3].part, "Drop");
    // [1, 2] lacks its text, ["a", 1, "x"] has no numeric start and 9 is no list, which leaves two
    // of five.
    ASSERT_EQ(s.sky_lines.size(), 2u) << "malformed sky lines are skipped";
    EXPECT_DOUBLE_EQ(s.sky_lines[1].start, 167.0);
    EXPECT_DOUBLE_EQ(s.sky_lines[1].duration, 10.0);
    EXPECT_EQ(s.sky_lines[1].text, "NOW STAND STILL");
}

TEST_F(Sheets, ValuesThatWouldBreakTheClockFallBack) {
    // Zero, negative and non-numeric lengths and tempos fall back, since a beat length comes from
    // dividing by bpm. Good values are used as given: 90 bpm with 2 swap beats makes 2 * 60 / 90 =
    // 4/3 seconds.
    struct Case {
        const char* json;
        double length, beat_len, still_at;
    } cases[] = {
        {R"({"length": 0, "bpm": 0, "swap_beats": 0})", 70.0, 1.0, -1.0},
        {R"({"length": -5, "bpm": -120, "swap_beats": -1, "still_at": 0})", 70.0, 1.0, 0.0},
        {R"({"length": "long", "bpm": "fast", "still_at": "soon"})", 70.0, 1.0, -1.0},
        {R"({"bpm": 90, "swap_beats": 2})", 70.0, 4.0 / 3.0, -1.0},
        {R"({"bpm": 120, "swap_beats": 1, "length": 12.5})", 12.5, 0.5, -1.0},
    };
    for (const Case& c : cases) {
        CueSheet s = CueSheet::from_json(eng::Json::parse(c.json));
        EXPECT_DOUBLE_EQ(s.length, c.length) << c.json;
        EXPECT_DOUBLE_EQ(s.beat_len(), c.beat_len) << c.json;
        EXPECT_DOUBLE_EQ(s.still_at, c.still_at) << c.json;
    }
    // Only malformed sections drop out.
    CueSheet s = CueSheet::from_json(eng::Json::parse(
        R"({"sections": [{"t": 0, "part": "Intro"}, {"t": "x", "part": "Verse"}, {"t": 5, "part": 3}, {"t": 9, "part": "Hook"}]})"));
    // The text time and the numeric part cost only their own entries; the test cycle does not step
    // in while one good section remains.
    ASSERT_EQ(s.sections.size(), 2u);
    EXPECT_EQ(s.sections[1].part, "Hook");
}

TEST(CueSheetSections, SectionAtASongTime) {
    CueSheet s = CueSheet::from_json(eng::Json::parse(R"({"sections": [
        {"t": 4, "part": "Intro"}, {"t": 10, "part": "Verse"}, {"t": 20, "part": "Hook"}, {"t": 15, "part": "Bridge"}]})"));
    // The search follows sheet order, not time. At 25 s all four have started and Bridge is listed
    // last, so it wins over Hook, although Hook starts later, at 20 s.
    struct Case {
        double t;
        const char* part;
    } cases[] = {
        {0.0, "Intro"},    // before the first section: the first
        {4.0, "Intro"},    {9.999, "Intro"}, {10.0, "Verse"}, {14.9, "Verse"},
        {15.0, "Bridge"},  // the last in sheet order that has started, even out of order,
        {25.0, "Bridge"},  // so a section listed too early is shadowed
    };
    for (const Case& c : cases) EXPECT_EQ(s.section_at(c.t).part, c.part) << c.t;
}

TEST(CueSheetSections, PathsOnlyForSafeIds) {
    EXPECT_EQ(CueSheet::path_for("w1"), "design/cues/w1.json");
    EXPECT_EQ(CueSheet::path_for("middleman"), "design/cues/middleman.json");
    // Capitals, dots, slashes and an empty id are refused with an empty path, which load() answers
    // with the test cycle.
    for (const char* bad : {"", "../w1", "W1", "a/b", "w1.json"}) EXPECT_EQ(CueSheet::path_for(bad), "") << bad;
}

// The sheets the game ships must all load as real sheets, in time order, with known parts.
TEST(CueSheetSections, ShippedSheetsAreWellFormed) {
    std::error_code ec;
    fs::path cues = eng::data_dir() / "design/cues";
    // The error_code overload reports a missing folder as false instead of throwing, so a checkout
    // without game data skips this test.
    if (!fs::is_directory(cues, ec)) GTEST_SKIP() << "no game data beside the tests";
    int n = 0;
    for (const auto& e : fs::directory_iterator(cues, ec)) {
        if (e.path().extension() != ".json") continue;
        const std::string id = e.path().stem().string();
        // Going through path_for() checks the file name too: a name it refuses gives an empty
        // path, and from_file below is then false.
        CueSheet s = CueSheet::load(CueSheet::path_for(id));
        ++n;
        EXPECT_TRUE(s.from_file) << id;
        ASSERT_FALSE(s.sections.empty()) << id;
        // from_file is also true for an object without usable sections, so the default label is
        // what reveals a sheet that fell back.
        EXPECT_NE(s.sections[0].label, "Test cycle: intro") << id;
        EXPECT_DOUBLE_EQ(s.sections[0].t, 0.0) << id;
        // Strict order matters because section_at() picks the last started entry in sheet order; a
        // section listed after a later one would hide it.
        for (size_t i = 1; i < s.sections.size(); ++i) EXPECT_LT(s.sections[i - 1].t, s.sections[i].t) << id;
        for (const auto& c : s.sections)
            EXPECT_TRUE(c.part == "Intro" || c.part == "Verse" || c.part == "Hook" || c.part == "Bridge" || c.part == "Outro")
                << id << " " << c.part;
        EXPECT_LT(s.sections.back().t, s.length) << id;
        // A sky line may end exactly with the song, while the last section must start before the
        // end.
        for (const auto& l : s.sky_lines) EXPECT_LE(l.start + l.duration, s.length) << id;
    }
    // An empty folder would pass the loop without checking anything, so at least one sheet must
    // have been read.
    EXPECT_GT(n, 0);
}
