// Reading and writing the sectioned key=value format. Texts that are not plain words are
// written quoted, so any key, section name or value reads back exactly.
#include "engine/io/config_file.h"

#include <charconv>
#include <cmath>
#include <cstdio>

namespace eng {

// ---- Value ----

ConfigValue::ConfigValue(const std::vector<std::string>& list) : _kind(Kind::array) {
    _a.reserve(list.size());
    for (const auto& s : list) _a.emplace_back(s);
}

// A real is cut toward zero: 2.9 gives 2, -2.9 gives -2. Other kinds give def; no text is parsed.
int64_t ConfigValue::as_int(int64_t def) const {
    if (is_int()) return _i;
    if (is_real()) {
        double d = std::trunc(_r);
        // The bounds are -2^63 and 2^63, the upper one excluded because int64_t ends at 2^63 - 1
        // and converting a real outside the range is undefined. NaN fails both tests and infinity
        // one, so both fall to def.
        if (d >= -9223372036854775808.0 && d < 9223372036854775808.0) return int64_t(d);
    }
    return def;
}

const std::vector<ConfigValue>& ConfigValue::as_array() const {
    static const std::vector<ConfigValue> empty;
    return is_array() ? _a : empty;
}

std::vector<std::string> ConfigValue::as_string_list() const {
    std::vector<std::string> out;
    for (const ConfigValue& v : as_array())
        if (v.is_string()) out.push_back(v._s);
    return out;
}

// Kinds must agree before contents count, so integer 1 and real 1.0 differ. NaN equals NaN here,
// unlike in plain C++, which lets such a value compare equal after being written and read.
bool ConfigValue::operator==(const ConfigValue& o) const {
    if (_kind != o._kind) return false;
    switch (_kind) {
        case Kind::nil: return true;
        case Kind::boolean: return _b == o._b;
        case Kind::integer: return _i == o._i;
        case Kind::real: return _r == o._r || (std::isnan(_r) && std::isnan(o._r));
        case Kind::string: return _s == o._s;
        case Kind::array: return _a == o._a;
    }
    return false;
}

// ---- contents ----

ConfigFile::Section* ConfigFile::find_section(const std::string& name) {
    for (auto& s : _sections)
        if (s.first == name) return &s;
    return nullptr;
}

const ConfigFile::Section* ConfigFile::find_section(const std::string& name) const {
    for (const auto& s : _sections)
        if (s.first == name) return &s;
    return nullptr;
}

// Setting nil erases the key, so neither a nil entry nor an empty section is made here. A replaced
// value keeps its place in the order; new keys and sections go to the end, and to_string writes
// them in that order.
void ConfigFile::set_value(const std::string& section, const std::string& key, Value value) {
    if (value.is_nil()) {
        erase_section_key(section, key);
        return;
    }
    Section* s = find_section(section);
    if (!s) {
        _sections.push_back({section, {}});
        // Taken after push_back, which may move the sections.
        s = &_sections.back();
    }
    for (auto& kv : s->second) {
        if (kv.first == key) {
            kv.second = std::move(value);
            return;
        }
    }
    s->second.emplace_back(key, std::move(value));
}

ConfigFile::Value ConfigFile::get_value(const std::string& section, const std::string& key,
                                        const Value& def) const {
    if (const Section* s = find_section(section))
        for (const auto& kv : s->second)
            if (kv.first == key) return kv.second;
    return def;
}

bool ConfigFile::has_section(const std::string& section) const { return find_section(section) != nullptr; }

bool ConfigFile::has_section_key(const std::string& section, const std::string& key) const {
    if (const Section* s = find_section(section))
        for (const auto& kv : s->second)
            if (kv.first == key) return true;
    return false;
}

std::vector<std::string> ConfigFile::get_sections() const {
    std::vector<std::string> out;
    for (const auto& s : _sections) out.push_back(s.first);
    return out;
}

std::vector<std::string> ConfigFile::get_section_keys(const std::string& section) const {
    std::vector<std::string> out;
    if (const Section* s = find_section(section))
        for (const auto& kv : s->second) out.push_back(kv.first);
    return out;
}

void ConfigFile::erase_section(const std::string& section) {
    std::erase_if(_sections, [&](const Section& s) { return s.first == section; });
}

// Taking the last key removes the section too, in step with set_value, which makes a section only
// together with a key.
void ConfigFile::erase_section_key(const std::string& section, const std::string& key) {
    Section* s = find_section(section);
    if (!s) return;
    std::erase_if(s->second, [&](const auto& kv) { return kv.first == key; });
    if (s->second.empty()) erase_section(section);
}

// ---- writing ----

namespace {

// The characters left out include those the reader gives a meaning, such as '=', ']', ';', '#',
// quotes and spaces, and everything beyond ASCII. An empty text is not a bare word either, since
// the reader rejects an empty bare key.
bool is_bare_word(std::string_view s) {
    if (s.empty()) return false;
    for (char c : s) {
        bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
                  c == '-' || c == '.' || c == '/' || c == ':';
        if (!ok) return false;
    }
    return true;
}

// Escapes what read_quoted could not take back as it stands: a raw newline would end the text with
// an error. Going through unsigned char keeps UTF-8 bytes from 0x80 up positive, so they are not
// taken for control characters and are copied unchanged.
void write_quoted(std::string& out, std::string_view s) {
    out += '"';
    for (unsigned char c : s) {
        switch (c) {
            case '"': out += "\\\""; break;
            case '\\': out += "\\\\"; break;
            case '\n': out += "\\n"; break;
            case '\r': out += "\\r"; break;
            case '\t': out += "\\t"; break;
            default:
                if (c < 0x20 || c == 0x7f) {
                    char buf[8];
                    std::snprintf(buf, sizeof buf, "\\u%04x", c);
                    out += buf;
                } else {
                    out += char(c);
                }
        }
    }
    out += '"';
}

void write_value(std::string& out, const ConfigFile::Value& v) {
    using Kind = ConfigValue::Kind;
    switch (v.kind()) {
        case Kind::nil: out += "null"; break;
        case Kind::boolean: out += v.as_bool() ? "true" : "false"; break;
        case Kind::integer: out += std::to_string(v.as_int()); break;
        case Kind::real: {
            double d = v.as_number();
            // The words for NaN and infinity are the ones read_value knows; the sign of a NaN is
            // not kept.
            if (std::isnan(d)) {
                out += "nan";
            } else if (std::isinf(d)) {
                out += d < 0 ? "-inf" : "inf";
            } else {
                char buf[64];
                // to_chars with no format gives the shortest text that reads back to the same
                // double, in at most 24 characters, and pays no heed to the locale.
                auto res = std::to_chars(buf, buf + sizeof buf, d);
                std::string_view text(buf, size_t(res.ptr - buf));
                // A real 3 comes out as "3" and gets ".0" added, so read_number does not take it
                // for an integer; 1e+20 has its 'e' and stays.
                out += text;
                // Keep it a real when read back.
                if (text.find_first_of(".e") == text.npos) out += ".0";
            }
            break;
        }
        case Kind::string: write_quoted(out, v.as_string()); break;
        case Kind::array: {
            out += '[';
            bool first = true;
            for (const auto& item : v.as_array()) {
                if (!first) out += ", ";
                first = false;
                write_value(out, item);
            }
            out += ']';
            break;
        }
    }
}

// ---- reading ----

class Parser {
public:
    // A cursor _p moves over the text; the reading methods leave it just past what they took and
    // return false after fail has set error. read_word is the exception: its false means no match
    // and moves nothing. out takes each key as it is read, so it holds the earlier keys when a
    // later line fails.
    Parser(std::string_view text, ConfigFile& out) : _t(text), _out(out) {}

    bool run() {
        // Keys before the first header go to the section with the empty name.
        std::string section;
        while (true) {
            skip_blank_lines();
            if (eof()) return true;
            if (peek() == '[') {
                ++_p;
                skip_spaces();
                if (peek() == '"') {
                    if (!read_quoted(section)) return false;
                    skip_spaces();
                    if (peek() != ']') return fail("expected ']' after the section name");
                } else {
                    size_t start = _p;
                    while (!eof() && peek() != ']' && peek() != '\n') ++_p;
                    if (peek() != ']') return fail("missing ']' after the section name");
                    section = trim(_t.substr(start, _p - start));
                }
                ++_p;
                if (!end_of_line()) return false;
                // A header alone makes the section exist only once a key arrives, as
                // set_value never keeps an empty one.
                continue;
            }
            std::string key;
            if (peek() == '"') {
                if (!read_quoted(key)) return false;
                skip_spaces();
                if (peek() != '=') return fail("expected '=' after the key");
            } else {
                size_t start = _p;
                while (!eof() && peek() != '=' && peek() != '\n') ++_p;
                if (peek() != '=') return fail("expected key=value");
                key = trim(_t.substr(start, _p - start));
                if (key.empty()) return fail("empty key");
            }
            ++_p;
            skip_spaces();
            ConfigFile::Value v;
            if (!read_value(v, 0)) return false;
            if (!end_of_line()) return false;
            // A repeated key replaces the earlier value, and key=null takes it out, both through
            // set_value.
            _out.set_value(section, key, std::move(v));
        }
    }

    std::string error;

private:
    bool eof() const { return _p >= _t.size(); }
    // The null given at the end equals none of the characters the parser looks for, so callers can
    // compare without asking eof first.
    char peek() const { return eof() ? '\0' : _t[_p]; }

    // Counted from the start on demand: only fail needs it, so the cost falls on a broken file
    // once.
    int line() const {
        int n = 1;
        for (size_t i = 0; i < _p && i < _t.size(); ++i) n += _t[i] == '\n';
        return n;
    }

    bool fail(const std::string& why) {
        error = "line " + std::to_string(line()) + ": " + why;
        return false;
    }

    static std::string trim(std::string_view s) {
        while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
        while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) s.remove_suffix(1);
        return std::string(s);
    }

    // '\r' counts as a space, so files with Windows line ends read the same.
    void skip_spaces() {
        while (!eof() && (peek() == ' ' || peek() == '\t' || peek() == '\r')) ++_p;
    }

    void skip_comment() {
        if (peek() == ';' || peek() == '#')
            while (!eof() && peek() != '\n') ++_p;
    }

    void skip_blank_lines() {
        while (true) {
            skip_spaces();
            skip_comment();
            if (peek() != '\n') return;
            ++_p;
        }
    }

    // Spaces inside lists, where a list may run over several lines.
    void skip_any_space() {
        while (!eof() && (peek() == ' ' || peek() == '\t' || peek() == '\r' || peek() == '\n')) ++_p;
    }

    // Allows a comment after a value or header, then takes the newline. The last line may end
    // without one.
    bool end_of_line() {
        skip_spaces();
        skip_comment();
        if (eof()) return true;
        if (peek() != '\n') return fail("unexpected text after the value");
        ++_p;
        return true;
    }

    // The code point's bits fill the bytes from the top, six in each byte after the first: U+00E9
    // gives 0xC0 | 3 and 0x80 | 0x29, so C3 A9. read_quoted passes at most 0x10FFFF and no lone
    // surrogate.
    static void put_utf8(std::string& out, uint32_t cp) {
        if (cp < 0x80) {
            out += char(cp);
        } else if (cp < 0x800) {
            out += char(0xC0 | (cp >> 6));
            out += char(0x80 | (cp & 0x3F));
        } else if (cp < 0x10000) {
            out += char(0xE0 | (cp >> 12));
            out += char(0x80 | ((cp >> 6) & 0x3F));
            out += char(0x80 | (cp & 0x3F));
        } else {
            out += char(0xF0 | (cp >> 18));
            out += char(0x80 | ((cp >> 12) & 0x3F));
            out += char(0x80 | ((cp >> 6) & 0x3F));
            out += char(0x80 | (cp & 0x3F));
        }
    }

    // _p stands just after the u. Four digits are required, four bits each, the first the highest:
    // 00e9 gives 0xE9.
    bool read_hex4(uint32_t& cp) {
        if (_p + 4 > _t.size()) return fail("short \\u escape");
        cp = 0;
        for (int i = 0; i < 4; ++i) {
            char c = _t[_p++];
            cp <<= 4;
            if (c >= '0' && c <= '9') cp |= uint32_t(c - '0');
            else if (c >= 'a' && c <= 'f') cp |= uint32_t(c - 'a' + 10);
            else if (c >= 'A' && c <= 'F') cp |= uint32_t(c - 'A' + 10);
            else return fail("bad \\u escape");
        }
        return true;
    }

    // Called with _p on the opening quote. A text cannot run over a line end, so a missing quote
    // is reported on its own line.
    bool read_quoted(std::string& out) {
        out.clear();
        ++_p;  // opening quote
        while (true) {
            if (eof() || peek() == '\n') return fail("unterminated text");
            char c = _t[_p++];
            if (c == '"') return true;
            if (c != '\\') {
                out += c;
                continue;
            }
            if (eof()) return fail("unterminated text");
            char e = _t[_p++];
            switch (e) {
                case '"': out += '"'; break;
                case '\\': out += '\\'; break;
                case '/': out += '/'; break;
                case 'n': out += '\n'; break;
                case 'r': out += '\r'; break;
                case 't': out += '\t'; break;
                case 'b': out += '\b'; break;
                case 'f': out += '\f'; break;
                case 'u': {
                    uint32_t cp = 0;
                    if (!read_hex4(cp)) return false;
                    // Characters above U+FFFF come as two escapes, high half first; a half on its
                    // own is no character and has no valid UTF-8, so it is an error.
                    if (cp >= 0xD800 && cp <= 0xDBFF) {
                        uint32_t lo = 0;
                        if (_t.substr(_p, 2) != "\\u") return fail("lone surrogate");
                        _p += 2;
                        if (!read_hex4(lo)) return false;
                        if (lo < 0xDC00 || lo > 0xDFFF) return fail("lone surrogate");
                        // Each half carries ten bits: D83D and DE00 give 0x10000 + 0xF400 + 0x200
                        // = 0x1F600.
                        cp = 0x10000 + ((cp - 0xD800) << 10) + (lo - 0xDC00);
                    } else if (cp >= 0xDC00 && cp <= 0xDFFF) {
                        return fail("lone surrogate");
                    }
                    put_utf8(out, cp);
                    break;
                }
                default: return fail(std::string("unknown escape \\") + e);
            }
        }
    }

    // The next character must not carry the word on, so "trueish" is not true. On no match _p
    // stays put and error is left alone, which lets read_value try the next word.
    bool read_word(std::string_view w) {
        if (_t.substr(_p, w.size()) != w) return false;
        size_t after = _p + w.size();
        if (after < _t.size()) {
            char c = _t[after];
            if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_') return false;
        }
        _p = after;
        return true;
    }

    bool read_number(ConfigFile::Value& v) {
        size_t start = _p;
        // Gathers anything number-like and leaves the verdict to from_chars, which must use up the
        // whole run: 1-2 stops after the 1 and fails.
        while (!eof()) {
            char c = peek();
            if ((c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.' || c == 'e' || c == 'E') ++_p;
            else break;
        }
        std::string_view text = _t.substr(start, _p - start);
        // from_chars accepts a leading minus but not a plus.
        if (!text.empty() && text.front() == '+') text.remove_prefix(1);
        if (text.empty()) return fail("expected a value");
        const char* b = text.data();
        const char* e = b + text.size();
        if (text.find_first_of(".eE") == text.npos) {
            int64_t i = 0;
            auto res = std::from_chars(b, e, i);
            if (res.ec == std::errc() && res.ptr == e) {
                v = ConfigFile::Value(i);
                return true;
            }
            // 9223372036854775808, one past the int64_t range, gets through here and ends as a
            // real.
            if (res.ec != std::errc::result_out_of_range) return fail("bad number");
            // Too big for a whole number: keep it as a real rather than lose it.
        }
        double d = 0;
        auto res = std::from_chars(b, e, d);
        if (res.ec != std::errc() || res.ptr != e) return fail("bad number");
        v = ConfigFile::Value(d);
        return true;
    }

    bool read_value(ConfigFile::Value& v, int depth) {
        // Lists recurse, so the limit keeps a long run of '[' from exhausting the stack.
        if (depth > 64) return fail("lists nested too deep");
        char c = peek();
        if (c == '"') {
            std::string s;
            if (!read_quoted(s)) return false;
            v = ConfigFile::Value(std::move(s));
            return true;
        }
        if (c == '[') {
            ++_p;
            std::vector<ConfigFile::Value> items;
            while (true) {
                skip_any_space();
                // Tested before an item is read, so [] is an empty list and a comma before the
                // closing bracket is allowed: [1, 2, ] has two items.
                if (peek() == ']') {
                    ++_p;
                    break;
                }
                ConfigFile::Value item;
                if (!read_value(item, depth + 1)) return false;
                items.push_back(std::move(item));
                skip_any_space();
                if (peek() == ',') {
                    ++_p;
                    continue;
                }
                if (peek() == ']') {
                    ++_p;
                    break;
                }
                return fail("expected ',' or ']' in a list");
            }
            v = ConfigFile::Value(std::move(items));
            return true;
        }
        if (read_word("true")) { v = ConfigFile::Value(true); return true; }
        if (read_word("false")) { v = ConfigFile::Value(false); return true; }
        if (read_word("null")) { v = ConfigFile::Value(); return true; }
        if (read_word("nan")) { v = ConfigFile::Value(std::nan("")); return true; }
        if (read_word("inf")) { v = ConfigFile::Value(HUGE_VAL); return true; }
        // Has to come before the number test, as read_number would take the '-' alone and fail.
        if (read_word("-inf")) { v = ConfigFile::Value(-HUGE_VAL); return true; }
        if ((c >= '0' && c <= '9') || c == '-' || c == '+' || c == '.') return read_number(v);
        return fail("expected a value");
    }

    std::string_view _t;
    size_t _p = 0;
    ConfigFile& _out;
};

}  // namespace

// Reads into a fresh file and takes its sections over only at the end, so a failed parse leaves
// the present contents as they were. A good one replaces them entirely, with no merging; error is
// written only on failure.
IoError ConfigFile::parse(std::string_view text, std::string* error) {
    ConfigFile fresh;
    Parser p(text, fresh);
    if (!p.run()) {
        if (error) *error = p.error;
        return IoError::parse_error;
    }
    _sections = std::move(fresh._sections);
    return IoError::ok;
}

std::string ConfigFile::to_string() const {
    std::string out;
    for (const auto& [name, keys] : _sections) {
        if (!out.empty()) out += '\n';
        out += '[';
        // A plain name is written bare; anything a bare header could not hold is quoted.
        if (is_bare_word(name)) out += name;
        else write_quoted(out, name);
        out += "]\n\n";
        for (const auto& [key, value] : keys) {
            if (is_bare_word(key)) out += key;
            else write_quoted(out, key);
            out += '=';
            write_value(out, value);
            out += '\n';
        }
    }
    return out;
}

IoError ConfigFile::load(const fs::path& path, std::string* error) {
    // A missing file has its own result, apart from one that exists but cannot be read; error is
    // filled only by parse.
    if (!file_exists(path)) return IoError::not_found;
    auto text = read_file(path);
    if (!text) return IoError::cant_read;
    return parse(*text, error);
}

IoError ConfigFile::save(const fs::path& path) const {
    // to_string finishes before any writing starts, so the file is handed its contents as one
    // whole text.
    return write_file_atomic(path, to_string()) ? IoError::ok : IoError::cant_write;
}

}  // namespace eng
