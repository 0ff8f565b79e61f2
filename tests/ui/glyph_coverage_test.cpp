// Every character the game can show has a glyph: the texts of the screens, HUD and messages in
// the code, and every text of the game data, in the interface font and in the heading font.
#include "core/ui_style.h"
#include "engine/io/paths.h"
#include "engine/render/font.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>

namespace fs = std::filesystem;

namespace {

// Binary mode leaves the bytes as they are, so the UTF-8 reaches the decoder unchanged. A file
// that cannot be opened gives an empty string, not an error.
std::string slurp(const fs::path& p) {
    std::ifstream f(p, std::ios::binary);
    std::stringstream ss;
    ss << f.rdbuf();
    return ss.str();
}

// The non-ASCII characters inside the string literals of one C++ file (comments skipped;
// \u and \U escapes decoded), each with where it was seen first.
void literal_chars(const fs::path& file, std::map<char32_t, std::string>& out) {
    const std::string src = slurp(file);
    std::string lit;
    // emplace does nothing for a code point that is already in the map; that is what keeps the
    // first place and not the last.
    auto take = [&](const std::string& text) {
        for (char32_t cp : eng::utf8_decode(text))
            if (cp >= 0x80) out.emplace(cp, file.filename().string() + ": \"" + text + "\"");
    };
    // Comments and character literals are stepped over whole, so a quote mark inside one of them
    // does not open a string.
    for (size_t i = 0; i < src.size(); ++i) {
        if (src.compare(i, 2, "//") == 0) {
            i = src.find('\n', i);
            if (i == std::string::npos) break;
        } else if (src.compare(i, 2, "/*") == 0) {
            i = src.find("*/", i + 2);
            if (i == std::string::npos) break;
            // find stops on the star: this step moves on to the slash, and the loop's own ++i goes
            // past it.
            ++i;
        } else if (src[i] == '\'') {
            // An escape takes its next character along, so the literal '\'' does not end at the
            // inner quote.
            for (++i; i < src.size() && src[i] != '\''; ++i)
                if (src[i] == '\\') ++i;
        } else if (src[i] == '"') {
            lit.clear();
            for (++i; i < src.size() && src[i] != '"'; ++i) {
                if (src[i] != '\\') {
                    lit += src[i];
                    continue;
                }
                const char e = src[++i];
                const int digits = e == 'u' ? 4 : e == 'U' ? 8 : 0;
                if (digits && i + digits < src.size()) {
                    const char32_t cp = char32_t(std::stoul(src.substr(i + 1, digits), nullptr, 16));
                    lit += eng::utf8_encode(std::u32string(1, cp));
                    i += digits;
                }
            }
            take(lit);
        }
    }
}

// Walks arrays and objects down to their string values; numbers, booleans and null are passed
// over. Iterating over an object gives its values, so keys are not collected.
void json_chars(const nlohmann::json& j, const std::string& where, std::map<char32_t, std::string>& out) {
    if (j.is_string()) {
        const std::string s = j.get<std::string>();
        for (char32_t cp : eng::utf8_decode(s))
            if (cp >= 0x80) out.emplace(cp, where + ": \"" + s + "\"");
    } else if (j.is_structured()) {
        for (const auto& el : j) json_chars(el, where, out);
    }
}

TEST(GlyphCoverage, EveryShownCharacterHasAGlyph) {
    const fs::path root = QZ5_SOURCE_DIR;
    eng::set_data_dir(root);
    std::map<char32_t, std::string> chars;
    for (const char* dir : {"core", "player", "greybox", "objects", "story", "ui", "dress", "selftest"}) {
        // The directory iterator throws on a folder that does not exist, so an absent one is
        // passed over first.
        if (!fs::is_directory(root / dir)) continue;
        for (const auto& e : fs::recursive_directory_iterator(root / dir)) {
            const auto ext = e.path().extension();
            if (ext == ".cpp" || ext == ".h") literal_chars(e.path(), chars);
        }
    }
    for (const auto& e : fs::recursive_directory_iterator(root / "design"))
        if (e.path().extension() == ".json") {
            // With exceptions turned off, text that does not parse comes back as a discarded value
            // and the scan goes on.
            const auto j = nlohmann::json::parse(slurp(e.path()), nullptr, false);
            if (!j.is_discarded()) json_chars(j, fs::relative(e.path(), root).string(), chars);
        }
    // Guards against a scan that found nothing: with an empty map the loops below would pass
    // without a single check.
    ASSERT_TRUE(chars.count(U'\U0001F512')) << "the tracklist's padlock is among the scanned texts";

    std::vector<std::pair<std::string, eng::Ref<eng::Font>>> fonts{{"interface font", eng::Font::get_default()}};
    if (auto head = UIStyle::HEAD()) fonts.emplace_back("heading font", head);
    for (auto& [name, font] : fonts) {
        ASSERT_TRUE(font) << name;
        // The check inside is an EXPECT, so one run lists the missing characters of both fonts
        // instead of stopping at the first.
        for (const auto& [cp, where] : chars)
            EXPECT_TRUE(font->get_glyph(uint32_t(cp), 24).found)
                << name << " has no glyph for U+" << std::hex << uint32_t(cp) << " in " << where;
    }
    eng::set_data_dir({});
}

}  // namespace
