// Fonts: UTF-8, the fallback chain, outlines, measuring and wrapping.
#include "engine/render/font.h"

#include "ui_test_util.h"

#include <gtest/gtest.h>

namespace eng {
namespace {

TEST(Utf8, DecodesAndMarksMalformedBytes) {
    struct Case {
        const char* in;
        std::u32string want;
    } cases[] = {
        {"Az", U"Az"},
        {"\xC3\xA9", U"\u00E9"},
        {"\xE2\x96\xB6 go", U"\u25B6 go"},
        {"\xF0\x9F\x94\x92", U"\U0001F512"},
        {"a\xFF" "b", U"a\uFFFDb"},
        {"\xE2\x96", U"\uFFFD\uFFFD"},          // cut off
        {"\xC0\xAF", U"\uFFFD\uFFFD"},          // overlong
        {"\xED\xA0\x80", U"\uFFFD\uFFFD\uFFFD"}, // surrogate
    };
    for (auto& c : cases) {
        EXPECT_EQ(utf8_decode(c.in), c.want) << c.in;
        if (c.want.find(U'\uFFFD') == std::u32string::npos) {
            EXPECT_EQ(utf8_encode(c.want), c.in);
        }
    }
}

class FontTest : public ::testing::Test {
protected:
    void SetUp() override {
        head = Font::load(test::lilita_path());
        ASSERT_TRUE(head) << "heading font missing";
    }
    Ref<Font> head;
};

TEST_F(FontTest, LoadIsSharedByPath) {
    EXPECT_EQ(Font::load(test::lilita_path()), head);
    EXPECT_EQ(Font::load("/no/such/font.ttf"), nullptr);
}

TEST_F(FontTest, SymbolsComeFromTheFallback) {
    const Glyph& a = head->get_glyph('A', 26);
    EXPECT_TRUE(a.found);
    EXPECT_EQ(a.source, head.get());
    ASSERT_NE(a.page, nullptr);
    for (char32_t cp : {U'\u25B6', U'\u00B7', U'\u2014', U'\u2192'}) {
        if (head->has_char(cp)) continue;  // only what the heading font lacks
        const Glyph& g = head->get_glyph(cp, 26);
        EXPECT_TRUE(g.found) << uint32_t(cp);
        ASSERT_NE(g.source, nullptr);
        EXPECT_EQ(g.source->path(), Font::kFallbackPath) << uint32_t(cp);
        EXPECT_GT(g.advance, 0.0f);
    }
    EXPECT_FALSE(head->has_char(U'\u25B6'));
    const Glyph& play = head->get_glyph(U'\u25B6', 26);
    EXPECT_EQ(play.source->path(), Font::kFallbackPath);
    // Drawn from this font's own atlas, so one text run needs the pages of one font.
    EXPECT_EQ(play.page, head->pages(26).back().get());
    // Pictographs come from the symbol face at the end of the chain.
    const Glyph& lock = head->get_glyph(0x1F512, 26);
    EXPECT_TRUE(lock.found);
    ASSERT_NE(lock.source, nullptr);
    EXPECT_EQ(lock.source->path(), Font::kSymbolPath);
    EXPECT_GT(lock.advance, 0.0f);
    // A codepoint no face has (a private-use one) is the primary font's missing box.
    const Glyph& none = head->get_glyph(0xF8FF, 26);
    EXPECT_FALSE(none.found);
    EXPECT_EQ(none.source, head.get());
}

TEST_F(FontTest, OutlineGrowsTheBitmapNotTheAdvance) {
    const Glyph& plain = head->get_glyph('O', 40);
    const Glyph& outl = head->get_glyph('O', 40, 8);
    EXPECT_EQ(plain.advance, outl.advance);
    // Stroked 4 px out on each side (half the outline width), give or take rasterising.
    EXPECT_NEAR(outl.size.x - plain.size.x, 8.0f, 2.0f);
    EXPECT_NEAR(outl.size.y - plain.size.y, 8.0f, 2.0f);
    EXPECT_NEAR(outl.offset.x, plain.offset.x - 4.0f, 1.5f);
    EXPECT_NE(outl.page, plain.page);  // separate atlas per outline width
}

TEST_F(FontTest, GlyphsAreRasterisedIntoTheAtlas) {
    const Glyph& g = head->get_glyph('W', 30);
    ASSERT_NE(g.page, nullptr);
    int x0 = int(g.uv0.x * g.page->width), y0 = int(g.uv0.y * g.page->height);
    int sum = 0;
    for (int y = 0; y < int(g.size.y); ++y)
        for (int x = 0; x < int(g.size.x); ++x) sum += g.page->pixels[size_t(y0 + y) * g.page->width + x0 + x];
    EXPECT_GT(sum, 255 * 20);
    uint64_t v = g.page->version;
    head->get_glyph('W', 30);  // cached: no new pixels
    EXPECT_EQ(g.page->version, v);
}

TEST_F(FontTest, MeasureSumsAdvancesAndCountsLines) {
    float lh = head->get_height(26);
    EXPECT_GT(lh, 26.0f * 0.9f);
    Vec2 one = head->measure("Hello", 26);
    Vec2 two = head->measure("Hello\nHello world", 26);
    EXPECT_FLOAT_EQ(one.y, lh);
    EXPECT_FLOAT_EQ(two.y, 2 * lh);
    EXPECT_GT(two.x, one.x);
    EXPECT_FLOAT_EQ(head->measure("Hello   ", 26).x, one.x);  // trailing blanks take no width
    float sum = 0;
    for (char c : std::string("Hello")) sum += head->get_glyph(uint32_t(c), 26).advance;
    EXPECT_NEAR(one.x, sum, 4.0f);  // kerning is a few pixels at most
    EXPECT_LT(head->measure("Hello", 13).x, one.x);
}

TEST_F(FontTest, WrapModes) {
    Ref<Font> f = Font::get_default();
    ASSERT_TRUE(f);
    auto texts = [&](const std::u32string& s, float w, TextWrap mode) {
        std::vector<std::string> out;
        for (auto& l : f->layout_lines(s, 20, w, mode)) {
            EXPECT_TRUE(mode == TextWrap::WORD || w <= 0 || l.width <= w + 0.01f || l.char_count == 1) << utf8_encode(s);
            out.push_back(utf8_encode(s.substr(size_t(l.first_char), size_t(l.char_count))));
        }
        return out;
    };
    float word = f->string_width(U"wordy", 20);
    float two = f->string_width(U"wordy wordy", 20);
    using V = std::vector<std::string>;
    EXPECT_EQ(texts(U"wordy wordy wordy", two + 1, TextWrap::WORD_SMART), (V{"wordy wordy ", "wordy"}));
    EXPECT_EQ(texts(U"wordy wordy wordy", word + 1, TextWrap::WORD), (V{"wordy ", "wordy ", "wordy"}));
    EXPECT_EQ(texts(U"wordy wordy", 0, TextWrap::WORD_SMART), (V{"wordy wordy"}));  // no width: no wrap
    EXPECT_EQ(texts(U"a\nb", 1000, TextWrap::OFF), (V{"a\n", "b"}));
    // An overlong word: WORD lets it run on, WORD_SMART breaks it where it must.
    auto word_lines = texts(U"abcdefghijkl", f->string_width(U"abcd", 20) + 1, TextWrap::WORD);
    EXPECT_EQ(word_lines, (V{"abcdefghijkl"}));
    auto smart = texts(U"abcdefghijkl", f->string_width(U"abcd", 20) + 1, TextWrap::WORD_SMART);
    ASSERT_EQ(smart.size(), 3u);
    EXPECT_EQ(smart[0] + smart[1] + smart[2], "abcdefghijkl");
    // Character indices run over the whole text, line breaks included.
    auto lines = f->layout_lines(U"ab\ncd", 20, 0, TextWrap::OFF);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[1].glyphs[0].char_index, 3);
}

}  // namespace
}  // namespace eng
