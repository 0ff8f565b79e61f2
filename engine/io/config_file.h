// A sectioned key=value file with typed values, for the settings. Sections and keys keep
// their insertion order, and any text round-trips as a key, section or value.
//
//   [keyboard]
//   jump=["key:Space", "mouse:2"]
//   "["=["key:[", ""]
#pragma once

#include "engine/io/files.h"

#include <cstdint>
#include <concepts>
#include <initializer_list>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace eng {

// One typed value: nothing, true/false, a whole number, a real, a text or a list.
class ConfigValue {
public:
    enum class Kind { nil, boolean, integer, real, string, array };

    ConfigValue() = default;
    ConfigValue(bool b) : _kind(Kind::boolean), _b(b) {}
    template <std::integral T>
        requires(!std::same_as<T, bool>)
    ConfigValue(T i) : _kind(Kind::integer), _i(int64_t(i)) {}
    ConfigValue(double r) : _kind(Kind::real), _r(r) {}
    ConfigValue(float r) : _kind(Kind::real), _r(double(r)) {}
    ConfigValue(const char* s) : _kind(Kind::string), _s(s) {}
    ConfigValue(std::string s) : _kind(Kind::string), _s(std::move(s)) {}
    ConfigValue(std::string_view s) : _kind(Kind::string), _s(s) {}
    ConfigValue(const std::vector<std::string>& list);
    ConfigValue(std::vector<ConfigValue> list) : _kind(Kind::array), _a(std::move(list)) {}
    static ConfigValue array(std::initializer_list<ConfigValue> items) {
        return ConfigValue(std::vector<ConfigValue>(items));
    }

    Kind kind() const { return _kind; }
    bool is_nil() const { return _kind == Kind::nil; }
    bool is_bool() const { return _kind == Kind::boolean; }
    bool is_int() const { return _kind == Kind::integer; }
    bool is_real() const { return _kind == Kind::real; }
    bool is_number() const { return _kind == Kind::integer || _kind == Kind::real; }
    bool is_string() const { return _kind == Kind::string; }
    bool is_array() const { return _kind == Kind::array; }

    bool as_bool(bool def = false) const { return is_bool() ? _b : def; }
    // Whole numbers and reals alike.
    double as_number(double def = 0.0) const { return is_int() ? double(_i) : is_real() ? _r : def; }
    int64_t as_int(int64_t def = 0) const;
    std::string as_string(const std::string& def = {}) const { return is_string() ? _s : def; }
    const std::vector<ConfigValue>& as_array() const;
    // The texts of a list, in order; entries that are not texts are skipped.
    std::vector<std::string> as_string_list() const;

    bool operator==(const ConfigValue& o) const;

private:
    Kind _kind = Kind::nil;
    bool _b = false;
    int64_t _i = 0;
    double _r = 0.0;
    std::string _s;
    std::vector<ConfigValue> _a;
};

class ConfigFile {
public:
    using Value = ConfigValue;

    // Stores the value, adding the section and key at the end when new. A nil value removes
    // the key, and the section when that was its last key.
    void set_value(const std::string& section, const std::string& key, Value value);
    Value get_value(const std::string& section, const std::string& key, const Value& def = {}) const;
    bool has_section(const std::string& section) const;
    bool has_section_key(const std::string& section, const std::string& key) const;
    std::vector<std::string> get_sections() const;
    std::vector<std::string> get_section_keys(const std::string& section) const;
    void erase_section(const std::string& section);
    void erase_section_key(const std::string& section, const std::string& key);
    void clear() { _sections.clear(); }

    // Replaces the contents with the parsed text; on a parse error the contents stay as they
    // were and error holds "line N: why".
    IoError parse(std::string_view text, std::string* error = nullptr);
    std::string to_string() const;

    // not_found / cant_read / parse_error leave the contents unchanged.
    IoError load(const fs::path& path, std::string* error = nullptr);
    // Atomic: on cant_write the old file stays.
    IoError save(const fs::path& path) const;

private:
    using Section = std::pair<std::string, std::vector<std::pair<std::string, Value>>>;
    Section* find_section(const std::string& name);
    const Section* find_section(const std::string& name) const;

    std::vector<Section> _sections;
};

}  // namespace eng
