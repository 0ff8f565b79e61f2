// Map loading (defaults, failures, refused ids, fresh and shared entries) and the planar
// geometry helpers, against the small map files under fixtures/design/maps.
#include "greybox/map_data.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include <string>
#include <vector>

namespace {

class MapDataTest : public ::testing::Test {
protected:
    void SetUp() override { MapData::set_data_root(std::string(QZ5_SOURCE_DIR) + "/tests/greybox/fixtures"); }
    void TearDown() override { MapData::set_data_root({}); }
};

eng::Json J(const char* text) { return eng::Json::parse(text); }

// Every default the loader fills, and the keys it must leave to their readers.
TEST_F(MapDataTest, LoadFillsDefaults) {
    Map m = MapData::load_map("sample");
    ASSERT_TRUE(m.valid());
    struct Case {
        const char* what;
        eng::Json got;
        eng::Json want;
    };
    const MapEntry& wind = m.paths.at(0);
    const Case cases[] = {
        {"kill_y", m.root["kill_y"], -60.0},
        {"dress_style", m.root["dress_style"], "dusk"},
        {"ghost_style", m.root["ghost_style"], ""},
        {"subtitle", m.root["subtitle"], ""},
        {"look", m.root["look"], eng::Json::object()},
        {"intro", m.root["intro"], eng::Json::array()},
        {"group say filled", m.root["groups"]["crew"]["say"], "Group cleared!"},
        {"group say kept", m.root["groups"]["quiet"]["say"], "Hush."},
        {"unknown key kept", m.root["art"], J(R"({"kept": true})")},
        {"area name", m.areas[0]->at("name"), "Area"},
        {"area name kept", m.areas[1]->at("name"), "Pit"},
        {"block y", m.blocks[0]->at("y"), 0.0},
        {"block ice", m.blocks[0]->at("ice"), false},
        {"marker y", m.markers[0]->at("y"), 0.0},
        {"path y", wind->at("y"), 397.0},
        {"path name", wind->at("name"), "Wind"},
        {"path strength", wind->at("strength"), 9.0},
        {"mission need", m.missions[0]->at("need"), 0.0},
        {"mission need_tape", m.missions[0]->at("need_tape"), ""},
        {"mission cues = map id", m.missions[0]->at("cues"), "sample"},
        {"mission cues kept", m.missions[1]->at("cues"), "w1b"},
        {"medals kept with null", m.missions[0]->at("medals"), J("[30, 25, null]")},
    };
    for (const Case& c : cases) EXPECT_EQ(c.got, c.want) << c.what;

    // Keys whose absence means something, or whose default depends on the reader, stay absent.
    for (const char* key : {"weather", "fountain", "dress_zones", "bounds"}) EXPECT_FALSE(m.has(key)) << key;
    EXPECT_FALSE(m.areas[0]->contains("kind"));
    EXPECT_FALSE(m.areas[0]->contains("y"));
    EXPECT_FALSE(m.blocks[0]->contains("kind"));
    EXPECT_FALSE(m.missions[0]->contains("spawn"));
    // A marker's id and note: a bubble without an id leads to "w0", a figure without a note
    // says "...", so the loader must not make them "".
    EXPECT_FALSE(m.markers[0]->contains("id"));
    EXPECT_FALSE(m.markers[0]->contains("note"));
    EXPECT_EQ(m.title("fallback"), "World 1: Neon Streets");
    EXPECT_EQ(m.kill_y(), -60.0);
    // Entries that are not dictionaries do not reach any reader.
    EXPECT_EQ(m.blocks.size(), 2u);
    EXPECT_EQ(MapData::text(*m.blocks[1], "kind"), "gate");
}

TEST_F(MapDataTest, BlankObjectIsAValidMapWithDefaults) {
    Map m = MapData::load_map("blank");
    ASSERT_TRUE(m.valid());
    EXPECT_EQ(m.id(), "");
    EXPECT_EQ(m.title("blank"), "blank");
    EXPECT_TRUE(m.areas.empty() && m.blocks.empty() && m.markers.empty() && m.paths.empty() && m.missions.empty());
}

// Failures write their one line and give an invalid Map; refused ids act as missing files.
TEST_F(MapDataTest, FailuresAndRefusedIds) {
    struct Case {
        const char* id;
        const char* message;  // empty: loads
    };
    const Case cases[] = {
        {"sample", ""},
        {"hub", ""},
        {"nowhere", "MapData: cannot open "},
        {"array", "MapData: %s is not valid JSON"},
        {"empty", "MapData: %s is not valid JSON"},
        {"broken", "MapData: %s is not valid JSON"},
        {"../x", "MapData: cannot open "},
        {"Hub", ""},  // any letter case is the same lower-case map
        {"a/b", "MapData: cannot open "},
        {"", "MapData: cannot open "},
        {"maps/../hub", "MapData: cannot open "},
    };
    for (const Case& c : cases) {
        testing::internal::CaptureStderr();
        Map m = MapData::load_map(c.id);
        std::string err = testing::internal::GetCapturedStderr();
        std::string msg = c.message;
        if (msg.empty()) {
            EXPECT_TRUE(m.valid()) << c.id;
            EXPECT_EQ(err, "") << c.id;
            EXPECT_TRUE(MapData::exists(c.id)) << c.id;
            continue;
        }
        EXPECT_FALSE(m.valid()) << c.id;
        EXPECT_FALSE(m) << c.id;
        EXPECT_EQ(m.to_json(), eng::Json::object()) << c.id;
        // The file of an unparsable map is there; a refused id has none.
        EXPECT_EQ(MapData::exists(c.id), msg.find("not valid") != std::string::npos) << c.id;
        std::string path = (MapData::data_root() / "design" / "maps" / (std::string(c.id) + ".json")).string();
        size_t fmt = msg.find("%s");
        std::string want = fmt == std::string::npos ? msg + path : msg.replace(fmt, 2, path);
        EXPECT_EQ(err, want + "\n") << c.id;
    }
    // A refused id never yields a path anyone could open.
    EXPECT_TRUE(MapData::path_for("../x").empty());
    EXPECT_EQ(MapData::path_for("w1"), MapData::data_root() / "design/maps/w1.json");
    EXPECT_EQ(MapData::path_for("W1"), MapData::path_for("w1"));
}

// A map file that is not a regular file (a pipe, a folder) is a missing map, at once.
TEST(MapDataSpecialFiles, ReadAsMissing) {
    std::string tmpl = (std::filesystem::temp_directory_path() / "qz5-maps-XXXXXX").string();
    ASSERT_NE(mkdtemp(tmpl.data()), nullptr);
    const std::filesystem::path root = tmpl, maps = root / "design" / "maps";
    std::filesystem::create_directories(maps / "folder.json");
    ASSERT_EQ(::mkfifo((maps / "pipe.json").c_str(), 0600), 0);
    std::filesystem::create_symlink(maps / "pipe.json", maps / "linked.json");
    MapData::set_data_root(root);
    for (const char* id : {"pipe", "linked", "folder"}) {
        testing::internal::CaptureStderr();
        Map m = MapData::load_map(id);
        std::string err = testing::internal::GetCapturedStderr();
        EXPECT_FALSE(m.valid()) << id;
        EXPECT_FALSE(MapData::exists(id)) << id;
        EXPECT_EQ(err, "MapData: cannot open " + (maps / (std::string(id) + ".json")).string() + "\n") << id;
    }
    MapData::set_data_root({});
    std::error_code ec;
    std::filesystem::remove_all(root, ec);
}

// A map nested deeper than any real one is refused like a broken file, never a crash.
TEST(MapDataDeepFiles, RefusedAsInvalid) {
    std::string tmpl = (std::filesystem::temp_directory_path() / "qz5-maps-XXXXXX").string();
    ASSERT_NE(mkdtemp(tmpl.data()), nullptr);
    const std::filesystem::path root = tmpl, maps = root / "design" / "maps";
    std::filesystem::create_directories(maps);
    struct Case {
        const char* id;
        std::string text;
        bool loads;
    } cases[] = {
        {"deep", "{\"blocks\": [{\"x\": " + std::string(200000, '[') + "]}]}", false},
        {"deep_root", "{\"k\": " + std::string(65, '[') + std::string(65, ']') + "}", false},
        {"fine", "{\"k\": " + std::string(60, '[') + std::string(60, ']') + "}", true},
    };
    MapData::set_data_root(root);
    for (const Case& c : cases) {
        FILE* f = std::fopen((maps / (std::string(c.id) + ".json")).c_str(), "wb");
        ASSERT_NE(f, nullptr);
        std::fwrite(c.text.data(), 1, c.text.size(), f);
        std::fclose(f);
        testing::internal::CaptureStderr();
        Map m = MapData::load_map(c.id);
        std::string err = testing::internal::GetCapturedStderr();
        EXPECT_EQ(m.valid(), c.loads) << c.id;
        EXPECT_EQ(err.find("is not valid JSON") != std::string::npos, !c.loads) << c.id << err;
    }
    MapData::set_data_root({});
    std::error_code ec;
    std::filesystem::remove_all(root, ec);
}

TEST_F(MapDataTest, EachLoadIsAFreshTree) {
    Map a = MapData::load_map("sample");
    Map b = MapData::load_map("sample");
    (*a.markers[1])["name"] = "changed";
    a.root["title"] = "changed";
    EXPECT_EQ(MapData::text(*b.markers[1], "name"), "Roof tape");
    EXPECT_EQ(b.title(""), "World 1: Neon Streets");
}

// The builder's list, a touch area's metadata and an object all hold the same entry.
TEST_F(MapDataTest, EntriesAreSharedBetweenHolders) {
    Map m = MapData::load_map("sample");
    MapEntry in_builder = m.markers[1];
    MapEntry in_metadata = m.markers[1];
    (*in_metadata)["hidden"] = true;
    EXPECT_TRUE(MapData::truth(*in_builder, "hidden"));
    EXPECT_TRUE(MapData::truth(*m.markers[1], "hidden"));
    // A copy of the Map shares nothing.
    Map copy = m.deep_copy();
    (*copy.markers[1])["hidden"] = false;
    EXPECT_TRUE(MapData::truth(*in_builder, "hidden"));
    EXPECT_EQ(copy.to_json()["markers"][1]["hidden"], false);
    EXPECT_EQ(m.to_json()["markers"][1]["hidden"], true);
}

TEST(MapDataReaders, NumbersAreRealsAndWrongTypesReadAsDefault) {
    eng::Json e = J(R"({"a": 3, "b": 2.9, "c": -2.9, "s": "x", "t": true, "n": null})");
    EXPECT_EQ(MapData::num(e, "a"), 3.0);
    EXPECT_EQ(MapData::whole(e, "b"), 2);
    EXPECT_EQ(MapData::whole(e, "c"), -2);
    EXPECT_EQ(MapData::num(e, "s", 7.0), 7.0);
    EXPECT_EQ(MapData::text(e, "a", "d"), "d");
    EXPECT_TRUE(MapData::truth(e, "t"));
    EXPECT_TRUE(MapData::truth(e, "a"));
    EXPECT_FALSE(MapData::truth(e, "n"));
    EXPECT_EQ(MapData::num(J("[1]"), "a", 4.0), 4.0);
}

TEST(MapDataGeometry, RectAndPos) {
    PlanarRect r = MapData::rect_of(J(R"({"rect": [-2, 4, 6, 2]})"));
    EXPECT_EQ(r, (PlanarRect{-2, 4, 6, 2}));
    EXPECT_EQ(r.center(), eng::Vec2(1, 5));
    EXPECT_EQ(r.end(), eng::Vec2(4, 6));
    EXPECT_TRUE(r.contains(4, 6));
    EXPECT_FALSE(r.contains(4.01, 5));
    EXPECT_EQ(MapData::pos_of(J(R"({"pos": [3, -4]})")), eng::Vec3(3, 0, -4));
    EXPECT_EQ(MapData::pos_of(J(R"({"pos": [3, -4], "y": 2.5})")), eng::Vec3(3, 2.5f, -4));
}

TEST(MapDataGeometry, SpiralSteps) {
    auto spiral = [](double top, double rise) {
        eng::Json b = {{"kind", "spiral"}, {"center", {10, 20}}, {"radius", 5}, {"y0", 0},
                       {"rise", rise}, {"top", top}, {"start", 0}, {"turn", 90}};
        return MapData::spiral_steps(b);
    };
    auto steps = spiral(6, 1.5);
    ASSERT_EQ(steps.size(), 4u);
    const float heights[] = {1.5f, 3.0f, 4.5f, 6.0f};
    for (int i = 0; i < 4; ++i) EXPECT_FLOAT_EQ(steps[i].y, heights[i]);
    // The first step is one turn past `start`: 90 degrees puts it at +z of the centre.
    EXPECT_NEAR(steps[0].x, 10.0f, 1e-4);
    EXPECT_NEAR(steps[0].z, 25.0f, 1e-4);
    EXPECT_NEAR(steps[1].x, 5.0f, 1e-4);
    EXPECT_TRUE(spiral(1, 1.5).empty());
    // A top that is a multiple of a rise that is not exact in binary keeps its last step.
    EXPECT_EQ(spiral(0.3, 0.1).size(), 3u);
    // A rise of zero or less would be endless.
    EXPECT_TRUE(spiral(6, 0).empty());
    EXPECT_TRUE(spiral(6, -1).empty());
}

TEST(MapDataGeometry, Subtract) {
    const PlanarRect a{0, 0, 10, 10};
    struct Case {
        const char* what;
        PlanarRect hole;
        std::vector<PlanarRect> want;
    };
    const Case cases[] = {
        {"middle", {3, 4, 2, 2}, {{0, 0, 10, 4}, {0, 6, 10, 4}, {0, 4, 3, 2}, {5, 4, 5, 2}}},
        {"flush with the -x edge", {0, 4, 2, 2}, {{0, 0, 10, 4}, {0, 6, 10, 4}, {2, 4, 8, 2}}},
        {"covers all", {-1, -1, 12, 12}, {}},
        {"touches an edge", {10, 0, 5, 10}, {a}},
        {"apart", {20, 20, 1, 1}, {a}},
        {"across in z", {4, -5, 2, 20}, {{0, 0, 4, 10}, {6, 0, 4, 10}}},
    };
    for (const Case& c : cases) {
        auto got = MapData::subtract(a, c.hole);
        EXPECT_EQ(got, c.want) << c.what;
        double area = 0;
        for (const PlanarRect& p : got) area += p.area();
        double hole_area = a.overlaps(c.hole) ? a.intersection(c.hole).area() : 0.0;
        EXPECT_DOUBLE_EQ(area, a.area() - hole_area) << c.what;
    }
}

TEST(MapDataGeometry, SubtractAllInOrder) {
    const PlanarRect a{0, 0, 10, 10};
    EXPECT_EQ(MapData::subtract_all(a, {}), std::vector<PlanarRect>{a});
    auto got = MapData::subtract_all(a, {{0, 0, 10, 2}, {0, 8, 10, 2}, {4, 4, 2, 2}});
    std::vector<PlanarRect> want{{0, 2, 10, 2}, {0, 6, 10, 2}, {0, 4, 4, 2}, {6, 4, 4, 2}};
    EXPECT_EQ(got, want);
}

TEST(MapDataText, TitleParts) {
    EXPECT_EQ(MapData::before_first("World 2: Tallymarks"), "World 2");
    EXPECT_EQ(MapData::strip(MapData::after_first("World 2: Tallymarks")), "Tallymarks");
    EXPECT_EQ(MapData::before_first("Zoz Odu Ziduz"), "Zoz Odu Ziduz");
    EXPECT_EQ(MapData::after_first("Zoz Odu Ziduz"), "Zoz Odu Ziduz");
    EXPECT_EQ(MapData::upper("w1-x_2"), "W1-X_2");
}

}  // namespace

// A damaged or hostile file must not size the load: copies go, lists stop at what a real map
// can use, and wild numbers are clamped. Every shipped map is far inside these bounds.
TEST(MapDataBounds, ListsAndValuesThatSizeWorkAreBounded) {
    using eng::Json;
    Json marker = {{"type", "cd"}, {"pos", {1, 2}}};
    Json map = {{"id", "t_big"}, {"markers", Json::array()}, {"blocks", Json::array()}, {"paths", Json::array()}};
    for (int i = 0; i < 5000; ++i) map["markers"].push_back(marker);  // copies of one
    for (int i = 0; i < 5000; ++i)
        map["blocks"].push_back({{"rect", {i, 0, 1, 1}}, {"h", i == 7 ? 1e300 : 2.0}, {"y0", i == 8 ? -1e12 : 0.0}});
    Json pts = Json::array();
    for (int i = 0; i < 100000; ++i) pts.push_back({i, 0});
    map["paths"].push_back({{"kind", "cds"}, {"pts", pts}});

    Map m = MapData::from_json(map, "t_big");
    EXPECT_EQ(m.markers.size(), 1u);
    EXPECT_GE(m.blocks.size(), 100u);
    EXPECT_LT(m.blocks.size(), 5000u);
    EXPECT_DOUBLE_EQ(MapData::num(*m.blocks[7], "h"), 10000.0);
    EXPECT_DOUBLE_EQ(MapData::num(*m.blocks[8], "y0"), -10000.0);
    EXPECT_DOUBLE_EQ(MapData::num(*m.blocks[9], "h"), 2.0);
    ASSERT_EQ(m.paths.size(), 1u);
    EXPECT_LT((*m.paths[0])["pts"].size(), 100000u);

    for (const char* id : {"home", "hub", "lab", "middleman", "w1", "w2", "w3", "w4", "w5", "w6", "w7"}) {
        std::optional<Json> file = eng::read_json_file(std::filesystem::path(QZ5_SOURCE_DIR) / "design/maps" / (std::string(id) + ".json"));
        ASSERT_TRUE(file) << id;
        Map shipped = MapData::from_json(*file, id);
        for (const char* key : MAP_ENTRY_KEYS)
            EXPECT_EQ(shipped.entries(key)->size(), file->value(key, Json::array()).size()) << id << " " << key;
    }
}
