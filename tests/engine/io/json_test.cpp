// The save writer's exact text (TAB indent, sorted keys), real formatting that reads back
// exactly, and readers that take every number as a real.
#include "engine/io/json.h"

#include "temp_dir.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace eng;

TEST(JsonWriter, TabIndentedWithKeysSortedAtEveryLevel) {
    Json j = Json::parse(R"({"version": 1, "tapes": {"W1-b": true, "W1-a": true}, "best": {},
                             "flags": [], "drops": {"W2": 3, "W10": 1}, "list": [{"z": 1, "a": [2.5]}]})");
    const char* want =
        "{\n"
        "\t\"best\": {},\n"
        "\t\"drops\": {\n"
        "\t\t\"W10\": 1,\n"
        "\t\t\"W2\": 3\n"
        "\t},\n"
        "\t\"flags\": [],\n"
        "\t\"list\": [\n"
        "\t\t{\n"
        "\t\t\t\"a\": [\n"
        "\t\t\t\t2.5\n"
        "\t\t\t],\n"
        "\t\t\t\"z\": 1\n"
        "\t\t}\n"
        "\t],\n"
        "\t\"tapes\": {\n"
        "\t\t\"W1-a\": true,\n"
        "\t\t\"W1-b\": true\n"
        "\t},\n"
        "\t\"version\": 1\n"
        "}";
    EXPECT_EQ(stringify_json(j, "\t", true), want);
    // Unsorted keeps the file's order; compact has no spaces at all.
    EXPECT_EQ(stringify_json(Json::parse(R"({"b": [1, "x"], "a": null})")), R"({"b":[1,"x"],"a":null})");
    EXPECT_EQ(stringify_json(Json::parse(R"({"b": 1, "a": {"d": 2, "c": 3}})"), "", true),
              R"({"a":{"c":3,"d":2},"b":1})");
}

TEST(JsonWriter, NumbersAndTexts) {
    struct Case {
        Json value;
        const char* want;
    } cases[] = {
        {Json(3), "3"},
        {Json(-7), "-7"},
        {Json(10.0), "10.0"},  // a real stays a real when read back
        {Json(0.1), "0.1"},
        {Json(9.99), "9.99"},
        {Json(1e300), "1e+300"},
        {Json(-0.0), "-0.0"},
        {Json(std::numeric_limits<double>::infinity()), "null"},
        {Json(std::nan("")), "null"},
        {Json(uint64_t(18446744073709551615ull)), "18446744073709551615"},
        {Json("tab\there \"q\" \\ é"), R"("tab\there \"q\" \\ é")"},
        {Json(std::string("bad \xff utf8")), "\"bad \xEF\xBF\xBD utf8\""},
    };
    for (const auto& c : cases) EXPECT_EQ(stringify_json(c.value, "\t", true), c.want);

    // Every finite real reads back exactly.
    for (double d : {0.1, 1.0 / 3.0, 123456.789, 5e-324, 1.7976931348623157e308, 60.0}) {
        auto back = parse_json(stringify_json(Json(d)));
        ASSERT_TRUE(back);
        EXPECT_EQ(back->get<double>(), d);
        EXPECT_TRUE(back->is_number_float());
    }
}

TEST(JsonWriter, SaveFileRoundTripsAndEndsWithNewline) {
    TempDir t;
    Json j = Json::parse(R"({"version": 1, "best": {"W1-1": 12.34}, "extra": {"kept": [1, 2]}})");
    ASSERT_TRUE(write_json_file(t / "s.json", j));
    auto text = read_file(t / "s.json");
    ASSERT_TRUE(text);
    EXPECT_EQ(text->back(), '\n');
    auto back = read_json_file(t / "s.json");
    ASSERT_TRUE(back);
    // Same content; the order is now the sorted one.
    EXPECT_EQ(nlohmann::json::parse(back->dump()), nlohmann::json::parse(j.dump()));
    EXPECT_EQ(back->begin().key(), "best");
    EXPECT_FALSE(write_json_file(t / "no/such/dir.json", j));
}

TEST(JsonParse, ErrorsNeverThrow) {
    std::string err;
    for (const char* bad : {"", "{", "{\"a\":}", "[1,]", "{} extra", "nul", "\"\xff\""}) {
        err.clear();
        EXPECT_FALSE(parse_json(bad, &err)) << bad;
        EXPECT_FALSE(err.empty()) << bad;
    }
    EXPECT_FALSE(read_json_file("/nonexistent/qz5.json"));
    EXPECT_EQ(parse_json(" [1, 2] "), Json::parse("[1,2]"));
}

namespace {
// levels of lists (or objects under "k", or both in turn) around a number
std::string nested(int levels, int kind) {
    std::string open, close;
    for (int i = 0; i < levels; ++i) {
        bool obj = kind == 1 || (kind == 2 && i % 2);
        open += obj ? "{\"k\":" : "[";
        close += obj ? "}" : "]";
    }
    return open + "1" + std::string(close.rbegin(), close.rend());
}
}  // namespace

// Nesting past the bound is a damaged file, never a stack overflow, however deep it goes.
TEST(JsonParse, DepthIsBounded) {
    struct Case {
        int levels;
        bool ok;
    } cases[] = {{1, true}, {MAX_JSON_DEPTH, true}, {MAX_JSON_DEPTH + 1, false}, {100000, false}};
    for (int kind : {0, 1, 2})
        for (const Case& c : cases) {
            SCOPED_TRACE(std::to_string(c.levels) + " levels, kind " + std::to_string(kind));
            std::string err;
            std::optional<Json> j = parse_json(nested(c.levels, kind), &err);
            EXPECT_EQ(j.has_value(), c.ok);
            if (!c.ok) EXPECT_NE(err.find("nested deeper"), std::string::npos) << err;
            if (c.ok) EXPECT_EQ(stringify_json(*j), nested(c.levels, kind));
        }
    // A deep value inside an otherwise fine file refuses the whole file.
    EXPECT_FALSE(parse_json("{\"tapes\": {}, \"x\": " + nested(200, 0) + "}"));
    // Brackets inside texts, also after an escaped quote, are no nesting.
    const std::string text = "{\"a\": \"" + std::string(200, '[') + "\\\"" + std::string(200, '{') + "\"}";
    std::optional<Json> j = parse_json(text);
    ASSERT_TRUE(j);
    EXPECT_EQ((*j)["a"].get<std::string>(), std::string(200, '[') + "\"" + std::string(200, '{'));
}

TEST(JsonRead, EveryNumberAsARealAndDefaultsOtherwise) {
    Json j = Json::parse(R"({"i": 3, "f": 2.5, "neg": -2.9, "big": 1e30, "u": 18446744073709551615,
                             "s": "5", "b": true, "n": null, "arr": [1, 2], "obj": {"k": 1},
                             "pos": [1.5, -2], "p3": [1, 2, 3], "short": [1], "mixed": [1, "x", 3]})");
    EXPECT_EQ(get_num(j, "i", -1), 3.0);
    EXPECT_EQ(get_num(j, "f", -1), 2.5);
    EXPECT_EQ(get_num(j, "s", -1), -1.0);  // a text is no number
    EXPECT_EQ(get_num(j, "b", -1), -1.0);
    EXPECT_EQ(get_num(j, "n", -1), -1.0);
    EXPECT_EQ(get_num(j, "missing", -1), -1.0);
    EXPECT_EQ(get_num(Json::array({1}), "i", -1), -1.0);  // not an object

    EXPECT_EQ(get_int(j, "f"), 2);
    EXPECT_EQ(get_int(j, "neg"), -2);
    EXPECT_EQ(get_int(j, "big", 7), 7);  // out of range
    EXPECT_EQ(get_int(j, "u", 7), 7);
    EXPECT_EQ(get_int(j, "s", 7), 7);

    EXPECT_TRUE(get_bool(j, "b"));
    EXPECT_FALSE(get_bool(j, "i", false));  // numbers are not truth values
    EXPECT_EQ(get_str(j, "s"), "5");
    EXPECT_EQ(get_str(j, "i", "d"), "d");

    EXPECT_EQ(get_arr(j, "arr").size(), 2u);
    EXPECT_TRUE(get_arr(j, "obj").is_array());
    EXPECT_TRUE(get_arr(j, "obj").empty());
    EXPECT_EQ(get_obj(j, "obj").size(), 1u);
    EXPECT_TRUE(get_obj(j, "arr").is_object());
    EXPECT_TRUE(json_at(get_arr(j, "arr"), 5).is_null());
    EXPECT_EQ(as_num(json_at(get_arr(j, "arr"), 1)), 2.0);

    EXPECT_EQ(get_xz(j, "pos", 4.0f), Vec3(1.5f, 4.0f, -2.0f));
    EXPECT_EQ(get_vec2(j, "pos"), Vec2(1.5f, -2.0f));
    EXPECT_EQ(get_vec3(j, "p3"), Vec3(1, 2, 3));
    EXPECT_EQ(get_vec3(j, "pos", Vec3(9)), Vec3(9));
    EXPECT_EQ(get_xz(j, "short", 0, Vec3(9)), Vec3(9));
    EXPECT_EQ(get_vec3(j, "mixed", Vec3(9)), Vec3(9));
    EXPECT_TRUE(has_key(j, "n"));
    EXPECT_FALSE(has_key(j, "nope"));
}
