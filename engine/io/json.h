// JSON for game data and saves: parsing that never throws, readers that take every number as
// a real and fall back to a default on anything else, and the sorted writer saves use.
#pragma once

#include "engine/io/files.h"
#include "engine/scene/math.h"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace eng {

// Ordered, so data keeps the file's order (styles are tried in that order).
using Json = nlohmann::ordered_json;

// Deepest nesting of objects and lists a file may have; the top level counts as 1.
constexpr int MAX_JSON_DEPTH = 64;

// nullopt on any syntax error or nesting past MAX_JSON_DEPTH (and the message in error when
// given); never throws.
std::optional<Json> parse_json(std::string_view text, std::string* error = nullptr);
std::optional<Json> read_json_file(const fs::path& path, std::string* error = nullptr);

// indent "" gives one line without spaces; otherwise one indent per level, ": " between key
// and value. sort_keys orders keys by byte value at every level. Whole-valued reals keep a
// ".0" so they read back as reals; other reals use the shortest text that reads back exactly.
// Non-finite reals, which JSON cannot hold, are written as null.
std::string stringify_json(const Json& j, std::string_view indent = "", bool sort_keys = false);
// The save format: TAB indent, sorted keys, a final newline, written atomically.
bool write_json_file(const fs::path& path, const Json& j, std::string_view indent = "\t",
                     bool sort_keys = true);

// Readers of one value. A number of any JSON kind counts; anything else gives def.
double as_num(const Json& v, double def = 0.0);
// The real truncated toward zero; def when not a number or out of the int64 range.
int64_t as_int(const Json& v, int64_t def = 0);
bool as_bool(const Json& v, bool def = false);
std::string as_str(const Json& v, const std::string& def = {});
// [x, y] / [x, y, z] of numbers (extra entries ignored); def when short or not numbers.
Vec2 as_vec2(const Json& v, const Vec2& def = Vec2(0.0f));
Vec3 as_vec3(const Json& v, const Vec3& def = Vec3(0.0f));
// A map position [x, z] placed at height y.
Vec3 as_xz(const Json& v, float y, const Vec3& def = Vec3(0.0f));

// The member of an object, nullptr when j is no object or lacks it.
const Json* find_key(const Json& j, const std::string& key);
bool has_key(const Json& j, const std::string& key);
// Entry i of an array; a null value when j is no array or i is past its end.
const Json& json_at(const Json& j, size_t i);

// Readers of one member of an object, with the same rules as the value readers.
double get_num(const Json& j, const std::string& key, double def = 0.0);
int64_t get_int(const Json& j, const std::string& key, int64_t def = 0);
bool get_bool(const Json& j, const std::string& key, bool def = false);
std::string get_str(const Json& j, const std::string& key, const std::string& def = {});
// The member when it is an array (object), else a shared empty array (object).
const Json& get_arr(const Json& j, const std::string& key);
const Json& get_obj(const Json& j, const std::string& key);
Vec2 get_vec2(const Json& j, const std::string& key, const Vec2& def = Vec2(0.0f));
Vec3 get_vec3(const Json& j, const std::string& key, const Vec3& def = Vec3(0.0f));
Vec3 get_xz(const Json& j, const std::string& key, float y, const Vec3& def = Vec3(0.0f));

}  // namespace eng
