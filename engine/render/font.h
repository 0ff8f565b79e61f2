// Fonts through FreeType: glyphs rasterised on demand (with FT_Stroker outlines) into atlas
// pages shared by 2D and 3D text, a fallback chain for symbols, UTF-8 text, measuring and
// line wrapping. Works headless: atlases are CPU images until a renderer asks for a texture.
#pragma once

#include "engine/render/canvas_texture.h"

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace eng {

class Font;

// --- UTF-8. Malformed bytes decode as U+FFFD, one per byte.
std::u32string utf8_decode(std::string_view s);
std::string utf8_encode(std::u32string_view s);

// A single-channel page of glyph coverage. Drawn as white with the coverage as alpha.
class FontAtlasPage : public CanvasTexture {
public:
    FontAtlasPage(int w, int h) : width(w), height(h), pixels(size_t(w) * size_t(h), 0) {}
    ~FontAtlasPage() override;

    Vec2 get_size() const override { return {float(width), float(height)}; }
    unsigned gl_texture() override;

    int width, height;
    std::vector<uint8_t> pixels;
    uint64_t version = 1;  // bumped whenever a glyph is added
    // Shelf packer state.
    int _x = 0, _y = 0, _row_h = 0;
    unsigned _gl = 0;
    uint64_t _gl_version = 0;
};

// One glyph at one pixel size and outline width. Pointers to glyphs stay valid for the
// font's lifetime.
struct Glyph {
    uint32_t codepoint = 0;
    bool found = false;        // some face of the chain has it (else the primary face's box)
    const Font* source = nullptr;  // the font of the chain it was taken from
    uint32_t glyph_index = 0;  // within the source's face
    float advance = 0.0f;      // pixels; the outline does not change it
    Vec2 offset{0.0f};         // pen on the baseline -> bitmap top-left, pixels (y down)
    Vec2 size{0.0f};           // bitmap size; 0 for blanks
    FontAtlasPage* page = nullptr;  // null for blanks
    Vec2 uv0{0.0f}, uv1{0.0f};      // in the page, 0..1
};

struct ShapedGlyph {
    const Glyph* glyph = nullptr;
    int char_index = 0;  // index of the codepoint in the whole text
    float x = 0.0f;      // pen position from the line start
};

struct TextLine {
    std::vector<ShapedGlyph> glyphs;
    float width = 0.0f;  // without trailing blanks
    int first_char = 0, char_count = 0;
};

enum class TextWrap {
    OFF,        // only at line breaks in the text
    ARBITRARY,  // anywhere
    WORD,       // at blanks; an overlong word overflows
    WORD_SMART, // at blanks; an overlong word is broken where it must be
};

class Font : public Resource {
public:
    ~Font() override;

    // Cached by path: every caller shares one font and its atlases. Fonts loaded here fall
    // back to DejaVu Sans Bold, then Symbola, for codepoints they lack. nullptr when the file
    // is unusable.
    static Ref<Font> load(const std::string& path);
    // The plain interface font (DejaVu Sans); never null unless the system font is missing.
    static Ref<Font> get_default();
    static void set_default(Ref<Font> f);
    static const char* kDefaultPath;   // DejaVu Sans
    static const char* kFallbackPath;  // DejaVu Sans Bold
    static const char* kSymbolPath;    // Symbola (fonts-symbola): pictographs

    const std::string& path() const { return _path; }
    // Looked through in order for codepoints this font's face lacks.
    std::vector<Ref<Font>> fallbacks;

    bool has_char(uint32_t cp) const;  // this face alone
    // Rasterises on first use. `outline` is the stroke width in pixels around the glyph
    // (the stroker radius is half of it); 0 for the plain glyph.
    const Glyph& get_glyph(uint32_t cp, int size, int outline = 0);
    float get_ascent(int size);
    float get_descent(int size);  // positive
    float get_height(int size) { return get_ascent(size) + get_descent(size); }
    float get_kerning(const Glyph& a, const Glyph& b, int size);

    // One line (line breaks are glyphs without a bitmap). Kerned.
    TextLine shape_line(std::u32string_view text, int size, int first_char = 0);
    // Lines of a text wrapped at `width` pixels (width <= 0: no wrapping).
    std::vector<TextLine> layout_lines(std::u32string_view text, int size, float width, TextWrap wrap);
    // Width of the widest line and height of all lines (line height = ascent + descent).
    Vec2 measure(std::string_view utf8, int size);
    float string_width(std::u32string_view text, int size) { return shape_line(text, size).width; }

    // Atlas pages of a size and outline, in order of creation.
    const std::vector<Ref<FontAtlasPage>>& pages(int size, int outline = 0);

    struct Impl;
    std::unique_ptr<Impl> _impl;

private:
    Font() = default;
    std::string _path;
};

}  // namespace eng
