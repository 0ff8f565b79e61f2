/*
 * Turns a line of text into coverage masks with FreeType. The constructor opens the library and
 * one face, which the destructor releases. Rendering makes two passes: the first walks the text
 * with a pen and collects a bitmap per glyph for the plain layer and for each stroke width, the
 * second measures their common bounds and merges each layer into a mask of that size. Without a
 * loaded face the result has no layers.
 */
#include "tools/art_gen/type.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_GLYPH_H
#include FT_STROKER_H

#include <algorithm>
#include <climits>
#include <cmath>
#include <filesystem>

namespace artgen {

struct Font::Impl {
    FT_Library lib = nullptr;
};

// When no path loads, or the library fails to start, _face stays null and render() returns an
// empty set.
Font::Font(const std::vector<std::string>& paths) : _impl(std::make_unique<Impl>()) {
    if (FT_Init_FreeType(&_impl->lib)) return;
    for (const std::string& p : paths) {
        if (!std::filesystem::exists(p)) continue;
        FT_Face face = nullptr;
        if (FT_New_Face(_impl->lib, p.c_str(), 0, &face) == 0) {
            _face = face;
            _path = p;
            return;
        }
    }
}

Font::~Font() {
    // The face goes first, because closing the library destroys the faces still open in it.
    if (_face) FT_Done_Face((FT_Face)_face);
    if (_impl->lib) FT_Done_FreeType(_impl->lib);
}

namespace {

// Byte-per-pixel glyph coverage placed relative to the pen's baseline origin.
struct Piece {
    int x = 0, y = 0, w = 0, h = 0;  // y is the top, up from the baseline being negative
    std::vector<uint8_t> a;
};

// Takes over g: the conversion frees the outline and leaves a bitmap glyph in its place, released
// at the end. FreeType counts top upwards, so a top of 30 becomes y = -30.
Piece to_piece(FT_Glyph g, int pen_x) {
    Piece p;
    if (FT_Glyph_To_Bitmap(&g, FT_RENDER_MODE_NORMAL, nullptr, 1)) return p;
    auto* bg = (FT_BitmapGlyph)g;
    const FT_Bitmap& bm = bg->bitmap;
    p.x = pen_x + bg->left;
    p.y = -bg->top;
    p.w = (int)bm.width;
    p.h = (int)bm.rows;
    p.a.resize(size_t(p.w) * p.h);
    for (int r = 0; r < p.h; ++r)
        for (int c = 0; c < p.w; ++c) p.a[size_t(r) * p.w + c] = bm.buffer[r * bm.pitch + c];
    FT_Done_Glyph(g);
    return p;
}

}  // namespace

Font::Set Font::render(const std::string& text, int px, const std::vector<float>& strokes, float tracking) const {
    Set out;
    if (!_face) return out;
    FT_Face face = (FT_Face)_face;
    FT_Set_Pixel_Sizes(face, 0, (FT_UInt)px);
    FT_Stroker stroker = nullptr;
    FT_Stroker_New(_impl->lib, &stroker);

    std::vector<std::vector<Piece>> layers(strokes.size() + 1);
    int pen = 0;
    FT_UInt prev = 0;
    for (unsigned char ch : text) {
        FT_UInt gi = FT_Get_Char_Index(face, ch);
        if (prev && gi && FT_HAS_KERNING(face)) {
            FT_Vector k;
            FT_Get_Kerning(face, prev, gi, FT_KERNING_DEFAULT, &k);
            // Kerning comes in 1/64 pixel, so -128 moves the pen back 2 pixels.
            pen += (int)(k.x >> 6);
        }
        if (FT_Load_Glyph(face, gi, FT_LOAD_NO_BITMAP) == 0) {
            FT_Glyph g = nullptr;
            if (FT_Get_Glyph(face->glyph, &g) == 0) {
                for (size_t i = 0; i < strokes.size(); ++i) {
                    FT_Glyph s = nullptr;
                    // The stroker consumes its glyph, so each width works on a copy and g stays
                    // whole for the plain layer.
                    FT_Glyph_Copy(g, &s);
                    FT_Stroker_Set(stroker, (FT_Fixed)std::lround(strokes[i] * 64.0f), FT_STROKER_LINECAP_ROUND,
                                   FT_STROKER_LINEJOIN_ROUND, 0);
                    FT_Glyph_StrokeBorder(&s, stroker, 0, 1);
                    layers[i + 1].push_back(to_piece(s, pen));
                }
                layers[0].push_back(to_piece(g, pen));
            }
            pen += (int)(face->glyph->advance.x >> 6) + (int)std::lround(tracking);
        }
        prev = gi;
    }
    FT_Stroker_Done(stroker);

    int x0 = INT_MAX, y0 = INT_MAX, x1 = INT_MIN, y1 = INT_MIN;
    for (const auto& layer : layers)
        for (const Piece& p : layer) {
            if (p.w == 0 || p.h == 0) continue;
            x0 = std::min(x0, p.x);
            y0 = std::min(y0, p.y);
            x1 = std::max(x1, p.x + p.w);
            y1 = std::max(y1, p.y + p.h);
        }
    // Still inverted when no glyph had pixels, as with empty text or spaces; callers must check
    // layers before indexing.
    if (x0 > x1) return out;
    for (const auto& layer : layers) {
        Mask m(x1 - x0, y1 - y0);
        for (const Piece& p : layer)
            for (int r = 0; r < p.h; ++r)
                for (int c = 0; c < p.w; ++c) {
                    float& v = m.ref(p.x - x0 + c, p.y - y0 + r);
                    // Neighbouring glyphs can overlap, above all when stroked; the maximum keeps
                    // coverage within 1 and stops a faint edge from erasing a solid one.
                    v = std::max(v, p.a[size_t(r) * p.w + c] / 255.0f);
                }
        out.layers.push_back(std::move(m));
    }
    out.baseline = -y0;
    return out;
}

}  // namespace artgen
