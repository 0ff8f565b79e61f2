// FreeType faces, the glyph cache and shelf-packed atlas pages, UTF-8 and line layout.
#include "engine/render/font.h"

#include "engine/io/files.h"

#include <epoxy/gl.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_GLYPH_H
#include FT_STROKER_H

#include <cmath>
#include <cstdio>
#include <map>

namespace eng {

// Turns UTF-8 text into positioned glyphs backed by atlas textures. layout_lines() splits decoded
// text into lines, shape_line() sets glyphs along a line, and get_glyph() rasterises a glyph at
// its first use, packs it into a page and caches it. Pages fill up in CPU memory without GL;
// gl_texture() uploads them later and needs a current context. A face has one pixel size at a
// time, shared by every caller, so code that reads metrics, glyphs or kerning goes through
// Impl::set_size() first.
const char* Font::kDefaultPath = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
const char* Font::kFallbackPath = "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf";
const char* Font::kSymbolPath = "/usr/share/fonts/truetype/ancient-scripts/Symbola_hint.ttf";

// ---------------------------------------------------------------- UTF-8

std::u32string utf8_decode(std::string_view s) {
    std::u32string out;
    out.reserve(s.size());
    size_t i = 0, n = s.size();
    while (i < n) {
        unsigned char c = (unsigned char)s[i];
        uint32_t cp;
        int extra;
        if (c < 0x80) cp = c, extra = 0;
        else if ((c & 0xE0) == 0xC0) cp = c & 0x1F, extra = 1;
        else if ((c & 0xF0) == 0xE0) cp = c & 0x0F, extra = 2;
        else if ((c & 0xF8) == 0xF0) cp = c & 0x07, extra = 3;
        else {
            out.push_back(0xFFFD);
            ++i;
            continue;
        }
        bool ok = true;
        // Continuation bytes add six bits apiece: C3 A9 starts with cp = 3 and ends as (3 << 6) |
        // 0x29 = 0xE9. The length test comes first so a sequence cut off by the end of the text is
        // not read past it.
        for (int k = 1; ok && k <= extra; ++k) {
            if (i + k >= n || ((unsigned char)s[i + k] & 0xC0) != 0x80) ok = false;
            else cp = (cp << 6) | ((unsigned char)s[i + k] & 0x3F);
        }
        // Overlong forms and surrogates are malformed too.
        static const uint32_t min_cp[4] = {0, 0x80, 0x800, 0x10000};
        // C0 80 decodes to 0 with extra = 1, below min_cp[1] = 0x80, so it is refused although its
        // bits are well formed.
        if (!ok || cp < min_cp[extra] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
            out.push_back(0xFFFD);
            // Skips the lead byte alone, so a good character after a broken sequence survives: E2
            // 41 gives U+FFFD and then A.
            ++i;
            continue;
        }
        out.push_back(cp);
        i += extra + 1;
    }
    return out;
}

std::string utf8_encode(std::u32string_view s) {
    std::string out;
    out.reserve(s.size());
    for (char32_t c : s) {
        uint32_t cp = c;
        // Values that UTF-8 cannot carry are replaced, so utf8_decode accepts the output.
        if (cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) cp = 0xFFFD;
        if (cp < 0x80) out += char(cp);
        else if (cp < 0x800) out += char(0xC0 | (cp >> 6)), out += char(0x80 | (cp & 0x3F));
        else if (cp < 0x10000)
            out += char(0xE0 | (cp >> 12)), out += char(0x80 | ((cp >> 6) & 0x3F)), out += char(0x80 | (cp & 0x3F));
        else
            out += char(0xF0 | (cp >> 18)), out += char(0x80 | ((cp >> 12) & 0x3F)),
                out += char(0x80 | ((cp >> 6) & 0x3F)), out += char(0x80 | (cp & 0x3F));
    }
    return out;
}

// ---------------------------------------------------------------- atlas pages

FontAtlasPage::~FontAtlasPage() { canvas_defer_texture_delete(_gl); }

// Uploads when the page has changed since the last call and otherwise returns at once. The GL name
// stays the same across refreshes. An upload leaves the page bound to the active texture unit.
unsigned FontAtlasPage::gl_texture() {
    if (_gl && _gl_version == version) return _gl;
    bool fresh = !_gl;
    if (fresh) glGenTextures(1, &_gl);
    glBindTexture(GL_TEXTURE_2D, _gl);
    // Rows are single bytes without padding, so GL must not assume four-byte row alignment.
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    if (fresh) {
        glTexImage2D(GL_TEXTURE_2D, 0, GL_R8, width, height, 0, GL_RED, GL_UNSIGNED_BYTE, pixels.data());
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
        // Sampled as white with the coverage as alpha, so text needs no shader of its own.
        GLint swz[4] = {GL_ONE, GL_ONE, GL_ONE, GL_RED};
        glTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_SWIZZLE_RGBA, swz);
    } else {
        glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, width, height, GL_RED, GL_UNSIGNED_BYTE, pixels.data());
    }
    _gl_version = version;
    return _gl;
}

// ---------------------------------------------------------------- faces

namespace {

FT_Library ft_library() {
    // Started once, on first use; a failure is remembered as null, and load() then returns null
    // for fonts not already cached.
    static FT_Library lib = [] {
        FT_Library l = nullptr;
        if (FT_Init_FreeType(&l)) {
            std::fprintf(stderr, "[Font] FreeType failed to start\n");
            l = nullptr;
        }
        return l;
    }();
    return lib;
}

constexpr int kPad = 2;  // empty pixels around each glyph so linear filtering never bleeds

uint64_t glyph_key(uint32_t cp, int size, int outline) {
    // Code points need 21 bits, so the size starts at bit 21 and the outline at bit 42 without
    // overlap: cp 0x41, size 16, outline 0 gives 0x2000041.
    return uint64_t(cp) | (uint64_t(uint32_t(size) & 0xFFFFF) << 21) | (uint64_t(uint32_t(outline) & 0xFFFFF) << 42);
}

}  // namespace

struct Font::Impl {
    FT_Face face = nullptr;
    std::vector<uint8_t> file;  // FreeType reads the face from memory we keep
    int current_size = -1;
    // Entries are handed out by reference and kept as pointers in TextLine. Rehashing does not
    // move them, but erasing one would leave laid-out lines dangling.
    std::unordered_map<uint64_t, Glyph> glyphs;
    std::map<std::pair<int, int>, std::vector<Ref<FontAtlasPage>>> atlases;
    std::unordered_map<int, std::pair<float, float>> metrics;  // size -> ascent, descent
    FT_Stroker stroker = nullptr;

    // Size changes must go through here, or current_size stops matching the face and later glyphs
    // come out at the wrong size.
    void set_size(int size) {
        if (size == current_size) return;
        FT_Set_Pixel_Sizes(face, 0, FT_UInt(size));
        current_size = size;
    }
    // This body runs before the members are destroyed, so the file bytes still exist while the
    // face is closed.
    ~Impl() {
        if (stroker) FT_Stroker_Done(stroker);
        if (face) FT_Done_Face(face);
    }
};

Font::~Font() = default;

namespace {
std::map<std::string, std::weak_ptr<Font>>& font_cache() {
    static std::map<std::string, std::weak_ptr<Font>> c;
    return c;
}
// Fonts that are asked for once stay for the run: their atlases are the expensive part.
std::vector<Ref<Font>>& font_keep() {
    static std::vector<Ref<Font>> k;
    return k;
}
Ref<Font>& default_font_slot() {
    static Ref<Font> f;
    return f;
}
}  // namespace

// Returns null when the library, the file or the face fails. Failures are not cached, so the next
// call for that path tries again.
Ref<Font> Font::load(const std::string& path) {
    auto& cache = font_cache();
    if (auto it = cache.find(path); it != cache.end())
        if (auto f = it->second.lock()) return f;
    FT_Library lib = ft_library();
    if (!lib) return nullptr;
    std::optional<std::string> text = read_file(path);
    if (!text) return nullptr;
    std::vector<uint8_t> bytes(text->begin(), text->end());
    auto impl = std::make_unique<Impl>();
    // The bytes reach their lasting owner before the face is opened, because the face keeps
    // pointing into this buffer.
    impl->file = std::move(bytes);
    if (FT_New_Memory_Face(lib, impl->file.data(), FT_Long(impl->file.size()), 0, &impl->face)) {
        impl->face = nullptr;
        std::fprintf(stderr, "[Font] cannot read %s\n", path.c_str());
        return nullptr;
    }
    FT_Select_Charmap(impl->face, FT_ENCODING_UNICODE);
    FT_Stroker_New(lib, &impl->stroker);
    Ref<Font> f(new Font());
    f->_impl = std::move(impl);
    f->_path = path;
    f->resource_name = path;
    cache[path] = f;
    font_keep().push_back(f);
    // Text faces lack pictographs such as the padlock; the symbol face closes every chain.
    if (path != kFallbackPath && path != kSymbolPath)
        if (auto fb = load(kFallbackPath)) f->fallbacks.push_back(fb);
    // An ordinary font gets the chain kFallbackPath, kSymbolPath; the first of these gets the
    // symbol face alone and the symbol face gets nothing, which ends the recursion.
    if (path != kSymbolPath)
        if (auto sym = load(kSymbolPath)) f->fallbacks.push_back(sym);
    return f;
}

Ref<Font> Font::get_default() {
    auto& slot = default_font_slot();
    // An empty slot is filled on demand, so set_default(nullptr) brings the built-in choice back
    // at the next call. The result is null if neither file loads.
    if (!slot) {
        slot = load(kDefaultPath);
        if (!slot) slot = load(kFallbackPath);
    }
    return slot;
}

void Font::set_default(Ref<Font> f) { default_font_slot() = std::move(f); }

bool Font::has_char(uint32_t cp) const { return _impl->face && FT_Get_Char_Index(_impl->face, cp) != 0; }

float Font::get_ascent(int size) {
    auto it = _impl->metrics.find(size);
    if (it == _impl->metrics.end()) {
        _impl->set_size(size);
        // Metrics come in 64ths of a pixel. The descender is negative below the baseline and is
        // flipped, so -320 becomes a descent of 5.
        auto& m = _impl->face->size->metrics;
        it = _impl->metrics.emplace(size, std::make_pair(float(m.ascender) / 64.0f, float(-m.descender) / 64.0f)).first;
    }
    return it->second.first;
}

float Font::get_descent(int size) {
    // Called for its side effect: it fills both metrics for this size, without which the lookup
    // below would insert zeros.
    get_ascent(size);
    return _impl->metrics[size].second;
}

const std::vector<Ref<FontAtlasPage>>& Font::pages(int size, int outline) { return _impl->atlases[{size, outline}]; }

const Glyph& Font::get_glyph(uint32_t cp, int size, int outline) {
    // Clamped before the key is built, so sizes 0 and 1 share one cache entry.
    size = std::max(1, size);
    outline = std::max(0, outline);
    uint64_t key = glyph_key(cp, size, outline);
    if (auto it = _impl->glyphs.find(key); it != _impl->glyphs.end()) return it->second;

    Glyph g;
    g.codepoint = cp;
    // Take the first face of the chain that has the codepoint; else this face's missing box.
    Font* src = this;
    if (has_char(cp)) g.found = true;
    else
        for (auto& fb : fallbacks)
            if (fb && fb->has_char(cp)) {
                src = fb.get();
                g.found = true;
                break;
            }
    g.source = src;
    Impl& si = *src->_impl;
    si.set_size(size);
    g.glyph_index = FT_Get_Char_Index(si.face, cp);
    // These characters get no bitmap and no advance here; the tab receives its advance further
    // down. A glyph that fails to load ends up equally empty and is cached that way.
    bool blank = cp == '\n' || cp == '\r' || cp == '\t';
    if (!blank && FT_Load_Glyph(si.face, g.glyph_index, FT_LOAD_DEFAULT | FT_LOAD_TARGET_LIGHT) == 0) {
        // Whole-pixel advances keep the pen on the pixel grid: 590 / 64 = 9.2 becomes 9.
        g.advance = std::round(float(si.face->glyph->advance.x) / 64.0f);
        FT_Glyph ftg = nullptr;
        if (FT_Get_Glyph(si.face->glyph, &ftg) == 0) {
            if (outline > 0 && ftg->format == FT_GLYPH_FORMAT_OUTLINE) {
                // The radius is in 64ths of a pixel, so outline * 32 is half the outline: 4 gives
                // 128, which grows the shape by 2 pixels on each side.
                FT_Stroker_Set(si.stroker, FT_Fixed(outline * 32), FT_STROKER_LINECAP_ROUND, FT_STROKER_LINEJOIN_ROUND,
                               0);
                FT_Glyph_StrokeBorder(&ftg, si.stroker, false, true);
            }
            // On success the source glyph is destroyed and ftg becomes the bitmap glyph; on
            // failure ftg is still the old one. FT_Done_Glyph below frees whichever remains.
            if (FT_Glyph_To_Bitmap(&ftg, FT_RENDER_MODE_NORMAL, nullptr, true) == 0) {
                auto* bg = reinterpret_cast<FT_BitmapGlyph>(ftg);
                const FT_Bitmap& bm = bg->bitmap;
                int w = int(bm.width), h = int(bm.rows);
                if (w > 0 && h > 0) {
                    // FreeType measures top upward from the baseline, while offsets here grow
                    // downward, hence the sign.
                    g.offset = Vec2(float(bg->left), float(-bg->top));
                    g.size = Vec2(float(w), float(h));
                    // Place in this font's atlas for (size, outline), so one run of text uses
                    // the pages of one font whatever face each glyph came from.
                    auto& pages = _impl->atlases[{size, outline}];
                    int page_dim = size + outline > 48 ? 1024 : 512;
                    while (w + 2 * kPad > page_dim || h + 2 * kPad > page_dim) page_dim *= 2;
                    FontAtlasPage* page = pages.empty() ? nullptr : pages.back().get();
                    // More than a test: when the row is full it closes the shelf and moves the
                    // cursor. On a 512 page with _x = 500, a glyph 20 wide needs 24, so _y drops
                    // by _row_h and _x returns to 0. A glyph wider than the page is refused before
                    // the cursor changes.
                    auto fits = [&](FontAtlasPage* p) {
                        if (!p || w + 2 * kPad > p->width) return false;
                        if (p->_x + w + 2 * kPad > p->width) {
                            p->_y += p->_row_h;
                            p->_x = 0;
                            p->_row_h = 0;
                        }
                        return p->_y + h + 2 * kPad <= p->height;
                    };
                    // Just the newest page is tried, so space left on earlier pages stays unused.
                    if (!fits(page)) {
                        pages.push_back(std::make_shared<FontAtlasPage>(page_dim, page_dim));
                        page = pages.back().get();
                    }
                    int px = page->_x + kPad, py = page->_y + kPad;
                    for (int row = 0; row < h; ++row) {
                        // A negative pitch means the rows are stored bottom first: with h = 3 and
                        // pitch -8, row 0 is read from byte 16.
                        const uint8_t* srcrow = bm.buffer + (bm.pitch >= 0 ? row * bm.pitch : (h - 1 - row) * -bm.pitch);
                        std::copy(srcrow, srcrow + w, page->pixels.begin() + size_t(py + row) * page->width + px);
                    }
                    page->_x += w + 2 * kPad;
                    page->_row_h = std::max(page->_row_h, h + 2 * kPad);
                    // Without this step gl_texture() would keep serving the upload made before the
                    // glyph was added.
                    ++page->version;
                    // A plain pointer is enough: the atlas list owns the page, and growing the
                    // list moves the references, not the page.
                    g.page = page;
                    g.uv0 = Vec2(float(px) / page->width, float(py) / page->height);
                    g.uv1 = Vec2(float(px + w) / page->width, float(py + h) / page->height);
                }
            }
            FT_Done_Glyph(ftg);
        }
    }
    // A tab is as wide as four spaces wherever it stands; there are no tab stops.
    if (cp == '\t') g.advance = get_glyph(' ', size, 0).advance * 4;
    return _impl->glyphs.emplace(key, g).first->second;
}

float Font::get_kerning(const Glyph& a, const Glyph& b, int size) {
    // Glyph indices mean something within one face only, so a pair that spans a fallback gets no
    // kerning.
    if (!a.source || a.source != b.source) return 0.0f;
    Impl& si = *const_cast<Font*>(a.source)->_impl;
    if (!FT_HAS_KERNING(si.face)) return 0.0f;
    si.set_size(size);
    FT_Vector k{0, 0};
    if (FT_Get_Kerning(si.face, a.glyph_index, b.glyph_index, FT_KERNING_DEFAULT, &k)) return 0.0f;
    return float(k.x) / 64.0f;
}

// ---------------------------------------------------------------- layout

namespace {
bool is_blank(uint32_t c) { return c == ' ' || c == '\t' || c == 0x3000; }
}  // namespace

TextLine Font::shape_line(std::u32string_view text, int size, int first_char) {
    TextLine line;
    line.first_char = first_char;
    line.char_count = int(text.size());
    // x is the pen and content the pen after the last visible glyph, so trailing blanks do not
    // widen the line: advances 8, 8 and a blank of 4 give a width of 16, not 20.
    float x = 0.0f, content = 0.0f;
    const Glyph* prev = nullptr;
    for (size_t i = 0; i < text.size(); ++i) {
        const Glyph& g = get_glyph(text[i], size, 0);
        if (prev) x += get_kerning(*prev, g, size);
        line.glyphs.push_back({&g, first_char + int(i), x});
        x += g.advance;
        if (!is_blank(text[i]) && text[i] != '\n') content = x;
        prev = &g;
    }
    line.width = content;
    return line;
}

std::vector<TextLine> Font::layout_lines(std::u32string_view text, int size, float width, TextWrap wrap) {
    // Every pass adds at least one line, even for an empty paragraph. Empty text therefore gives
    // one line, and "a\n" gives two.
    std::vector<TextLine> lines;
    size_t start = 0;
    while (true) {
        size_t nl = text.find(U'\n', start);
        size_t end = nl == std::u32string_view::npos ? text.size() : nl;
        std::u32string_view para = text.substr(start, end - start);
        if (wrap == TextWrap::OFF || width <= 0.0f) {
            lines.push_back(shape_line(para, size, int(start)));
        } else {
            // Greedy filling; blanks at a break stay on the line they end and take no width.
            TextLine whole = shape_line(para, size, int(start));
            // The paragraph is shaped once for measuring; the pieces are shaped again after
            // cutting, so their x restarts at 0 and no kerning reaches across a cut.
            size_t n = para.size(), i = 0;
            if (n == 0) lines.push_back(whole);
            while (i < n) {
                size_t line_start = i, last_break = std::string::npos;
                float x0 = whole.glyphs[i].x;
                size_t j = i;
                for (; j < n; ++j) {
                    const Glyph* g = whole.glyphs[j].glyph;
                    float right = whole.glyphs[j].x + g->advance - x0;
                    // The j > line_start test lets a line take one character even when that is
                    // wider than width; otherwise i would never advance.
                    if (!is_blank(para[j]) && right > width && j > line_start) break;
                    // Remembers the first character after a run of blanks, the place where a new
                    // line may start.
                    if (is_blank(para[j]) && j + 1 < n && !is_blank(para[j + 1])) last_break = j + 1;
                }
                // With advances of 10 and width 45, "aa bb" overflows at j = 4 (right = 50) with
                // last_break = 3, so the cut falls at 3 and "bb" starts the next line. When j
                // reaches n, the rest fits.
                size_t cut = j;
                if (j < n) {
                    if (last_break != std::string::npos && last_break > line_start) cut = last_break;
                    else if (wrap == TextWrap::WORD) {
                        // No blank to break at: the word runs on to its end.
                        cut = j;
                        while (cut < n && !is_blank(para[cut])) ++cut;
                        while (cut < n && is_blank(para[cut])) ++cut;
                    }
                }
                // Drops the break at a blank chosen above and cuts right where the width ran out.
                if (wrap == TextWrap::ARBITRARY) cut = j;
                // Blanks after the cut belong to this line.
                while (cut < n && is_blank(para[cut])) ++cut;
                // Adding start and line_start keeps character indices relative to the whole text,
                // not to the paragraph or the piece.
                lines.push_back(shape_line(para.substr(line_start, cut - line_start), size, int(start + line_start)));
                i = cut;
            }
        }
        if (nl == std::u32string_view::npos) break;
        // The line break itself counts as a character of the line it ends.
        lines.back().char_count += 1;
        start = nl + 1;
    }
    return lines;
}

Vec2 Font::measure(std::string_view utf8, int size) {
    // Without wrapping, only line breaks in the text split it, so an empty string measures zero
    // wide and one line high.
    auto lines = layout_lines(utf8_decode(utf8), size, 0.0f, TextWrap::OFF);
    float w = 0.0f;
    for (auto& l : lines) w = std::max(w, l.width);
    return {w, get_height(size) * float(lines.size())};
}

}  // namespace eng
