// JSON parsing, lenient typed readers and the sorted, indented writer used for saves.
// The writer is our own so the save text stays stable whatever the library version prints.
#include "engine/io/json.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <stdexcept>
#include <vector>

namespace eng {

namespace {

// One shared null that outlives all callers, so json_at and member can return a reference even
// when there is nothing to refer to. A caller cannot tell this null from a null stored in the
// data.
const Json& null_json() {
    static const Json n;
    return n;
}

// The library adds the quotes and escapes. Passing false for its ASCII option keeps accented and
// other non-ASCII letters as plain UTF-8 in the output.
void write_string(std::string& out, const std::string& s) {
    // Replace invalid UTF-8 rather than throw: a bad name must not cost the whole save.
    out += Json(s).dump(-1, ' ', false, Json::error_handler_t::replace);
}

void write_real(std::string& out, double d) {
    // JSON has no spelling for NaN or infinity. The null written instead reads back through as_num
    // as the caller's default.
    if (!std::isfinite(d)) {
        out += "null";
        return;
    }
    char buf[64];
    // Gives the shortest text that reads back as the same double, whatever the locale. That takes
    // at most 24 characters, so the buffer cannot run out and res.ec needs no check.
    auto res = std::to_chars(buf, buf + sizeof buf, d);
    std::string_view text(buf, size_t(res.ptr - buf));
    out += text;
    // Without a point or exponent the parser would read the number back as an integer. 3.0 prints
    // as "3" and becomes "3.0", while "0.5" and "1e+30" stay as they are.
    if (text.find_first_of(".e") == text.npos) out += ".0";
}

// Appends j to out, recursing once per nesting level. depth is the level of j itself: its entries
// go on lines indented by depth + 1 and its closing bracket by depth. An empty indent puts
// everything on one line.
void write_value(std::string& out, const Json& j, std::string_view indent, bool sort, int depth) {
    const bool pretty = !indent.empty();
    auto newline = [&](int d) {
        if (!pretty) return;
        out += '\n';
        for (int i = 0; i < d; ++i) out += indent;
    };
    switch (j.type()) {
        case Json::value_t::object: {
            if (j.empty()) {
                out += "{}";
                return;
            }
            // Pointers spare a deep copy of every child. They stay valid because j is not changed
            // while it is being written.
            std::vector<std::pair<const std::string*, const Json*>> items;
            items.reserve(j.size());
            for (auto it = j.begin(); it != j.end(); ++it) items.emplace_back(&it.key(), &it.value());
            // Keys compare byte by byte, so "Z" comes before "a" and "item10" before "item2".
            // Unsorted output keeps the order in which Json iterates.
            if (sort)
                std::stable_sort(items.begin(), items.end(),
                                 [](const auto& a, const auto& b) { return *a.first < *b.first; });
            out += '{';
            bool first = true;
            for (const auto& [key, value] : items) {
                if (!first) out += ',';
                first = false;
                newline(depth + 1);
                write_string(out, *key);
                out += pretty ? ": " : ":";
                write_value(out, *value, indent, sort, depth + 1);
            }
            newline(depth);
            out += '}';
            return;
        }
        case Json::value_t::array: {
            if (j.empty()) {
                out += "[]";
                return;
            }
            out += '[';
            bool first = true;
            for (const Json& v : j) {
                if (!first) out += ',';
                first = false;
                newline(depth + 1);
                write_value(out, v, indent, sort, depth + 1);
            }
            newline(depth);
            out += ']';
            return;
        }
        case Json::value_t::string:
            write_string(out, j.get_ref<const std::string&>());
            return;
        case Json::value_t::number_float:
            write_real(out, j.get<double>());
            return;
        case Json::value_t::discarded:
            out += "null";
            return;
        default:  // null, booleans, integers
            out += j.dump();
            return;
    }
}

}  // namespace

namespace {

// The deepest nesting of the text's arrays and objects, counted outside strings. One pass, so
// the parser itself needs no callback (whose bookkeeping costs a pass over the enclosing list
// at the end of every object: quadratic in a list of thousands of entries).
int nesting_depth(std::string_view text) {
    int depth = 0, deepest = 0;
    bool in_string = false;
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (in_string) {
            // Skips the escaped character, so the quote in \" does not end the string. A backslash
            // at the very end just moves i past the size and ends the loop.
            if (c == '\\') ++i;
            else if (c == '"') in_string = false;
        } else if (c == '"') {
            in_string = true;
        } else if (c == '[' || c == '{') {
            deepest = std::max(deepest, ++depth);
        } else if (c == ']' || c == '}') {
            // Surplus closers can push depth below zero and make later openers count too low. The
            // parser stops at the first such closer, so it never descends into what follows.
            --depth;
        }
    }
    return deepest;
}

}  // namespace

// A text holding just null succeeds with a null value, which differs from nullopt. error is
// written on failure and otherwise left as it was.
std::optional<Json> parse_json(std::string_view text, std::string* error) {
    // Copies, writes and destruction of a value recurse once per level, so a file nested
    // deeper than any real one is refused as damaged before it can overflow the stack.
    if (nesting_depth(text) > MAX_JSON_DEPTH) {
        if (error) *error = "nested deeper than " + std::to_string(MAX_JSON_DEPTH) + " levels";
        return std::nullopt;
    }
    // The library reports bad syntax by throwing, and empty text counts as bad syntax. The catch
    // turns that into nullopt plus a message.
    try {
        return Json::parse(text.begin(), text.end());
    } catch (const std::exception& e) {
        if (error) *error = e.what();
        return std::nullopt;
    }
}

// A missing file and a damaged one both give nullopt; the error text alone tells them apart.
std::optional<Json> read_json_file(const fs::path& path, std::string* error) {
    auto text = read_file(path);
    if (!text) {
        if (error) *error = "cannot read " + path.string();
        return std::nullopt;
    }
    return parse_json(*text, error);
}

std::string stringify_json(const Json& j, std::string_view indent, bool sort_keys) {
    std::string out;
    write_value(out, j, indent, sort_keys, 0);
    return out;
}

// The whole text is built in memory before the disk is touched.
bool write_json_file(const fs::path& path, const Json& j, std::string_view indent, bool sort_keys) {
    return write_file_atomic(path, stringify_json(j, indent, sort_keys) + "\n");
}

double as_num(const Json& v, double def) { return v.is_number() ? v.get<double>() : def; }

int64_t as_int(const Json& v, int64_t def) {
    if (!v.is_number()) return def;
    // is_number_integer is also true for unsigned values, hence the second test. Signed values are
    // returned directly.
    if (v.is_number_integer() && !v.is_number_unsigned()) return v.get<int64_t>();
    // Unsigned values and reals are cut toward zero: 2.9 gives 2 and -2.9 gives -2. NaN fails both
    // comparisons below, so the negated test sends it to def as well.
    double d = std::trunc(v.get<double>());
    // 2^63 is exactly representable; anything at or past it does not fit.
    if (!(d >= -9223372036854775808.0 && d < 9223372036854775808.0)) return def;
    return int64_t(d);
}

bool as_bool(const Json& v, bool def) { return v.is_boolean() ? v.get<bool>() : def; }

std::string as_str(const Json& v, const std::string& def) {
    return v.is_string() ? v.get<std::string>() : def;
}

// Entries past the second are ignored, but one that is not a number among the first two discards
// the pair and gives def whole.
Vec2 as_vec2(const Json& v, const Vec2& def) {
    if (!v.is_array() || v.size() < 2 || !v[0].is_number() || !v[1].is_number()) return def;
    return {v[0].get<float>(), v[1].get<float>()};
}

Vec3 as_vec3(const Json& v, const Vec3& def) {
    if (!v.is_array() || v.size() < 3 || !v[0].is_number() || !v[1].is_number() || !v[2].is_number())
        return def;
    return {v[0].get<float>(), v[1].get<float>(), v[2].get<float>()};
}

// The list holds two numbers and the middle component comes from y: [3, 7] with y = 1.5 gives (3,
// 1.5, 7). On bad input def is returned whole, and y is not applied to it.
Vec3 as_xz(const Json& v, float y, const Vec3& def) {
    if (!v.is_array() || v.size() < 2 || !v[0].is_number() || !v[1].is_number()) return def;
    return {v[0].get<float>(), y, v[1].get<float>()};
}

// The pointer leads into j, so it lasts no longer than j and the entry itself.
const Json* find_key(const Json& j, const std::string& key) {
    if (!j.is_object()) return nullptr;
    auto it = j.find(key);
    return it == j.end() ? nullptr : &*it;
}

// True for a key whose value is null, although the typed getters below give their default for it.
bool has_key(const Json& j, const std::string& key) { return find_key(j, key) != nullptr; }

const Json& json_at(const Json& j, size_t i) {
    if (!j.is_array() || i >= j.size()) return null_json();
    return j[i];
}

// find_key with the shared null in place of nullptr, so the getters below treat a missing key, a
// non-object j and a wrongly typed value alike.
static const Json& member(const Json& j, const std::string& key) {
    const Json* p = find_key(j, key);
    return p ? *p : null_json();
}

double get_num(const Json& j, const std::string& key, double def) { return as_num(member(j, key), def); }
int64_t get_int(const Json& j, const std::string& key, int64_t def) { return as_int(member(j, key), def); }
bool get_bool(const Json& j, const std::string& key, bool def) { return as_bool(member(j, key), def); }
std::string get_str(const Json& j, const std::string& key, const std::string& def) {
    return as_str(member(j, key), def);
}

// A missing or wrongly typed list becomes a shared empty one, so callers can loop over the result
// unchecked. Otherwise the reference points into j and must not outlive it.
const Json& get_arr(const Json& j, const std::string& key) {
    static const Json empty = Json::array();
    const Json& m = member(j, key);
    return m.is_array() ? m : empty;
}

const Json& get_obj(const Json& j, const std::string& key) {
    static const Json empty = Json::object();
    const Json& m = member(j, key);
    return m.is_object() ? m : empty;
}

Vec2 get_vec2(const Json& j, const std::string& key, const Vec2& def) { return as_vec2(member(j, key), def); }
Vec3 get_vec3(const Json& j, const std::string& key, const Vec3& def) { return as_vec3(member(j, key), def); }
Vec3 get_xz(const Json& j, const std::string& key, float y, const Vec3& def) {
    return as_xz(member(j, key), y, def);
}

}  // namespace eng
