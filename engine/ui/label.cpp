// Label shaping (cached per text, font, size and width), minimum size and drawing.
#include "engine/ui/label.h"

#include <cmath>
#include <cwctype>

namespace eng {

// Text is shaped lazily: setters only store values and request layout or redraw, and the lines are
// rebuilt when something asks for them and an input has changed. Theme lookups have their own
// memo, which feeds the line cache during measuring. Minimum size, character count and drawing all
// read the same cached lines. Limiting the visible characters leaves that cache alone, so typing
// text out costs no reshaping.
void Label::set_text(const std::string& t) {
    if (t == text) return;
    text = t;
    update_minimum_size();
    queue_redraw();
}

void Label::set_visible_characters(int n) {
    if (n == visible_characters) return;
    visible_characters = n;
    queue_redraw();
}

int Label::get_total_character_count() const {
    // Called for its side effect: it brings _cache_chars up to date with the current text.
    _lines();
    return _cache_chars;
}

void Label::set_visible_ratio(float r) {
    int total = get_total_character_count();
    // A full ratio is stored as -1, so text set later also shows whole. Otherwise a count is
    // stored: 0.25 of 10 characters gives 2, and it stays 2 if the text changes.
    set_visible_characters(r >= 1.0f ? -1 : int(std::floor(float(total) * std::max(0.0f, r))));
}

float Label::get_visible_ratio() const {
    int total = get_total_character_count();
    if (visible_characters < 0 || total == 0) return 1.0f;
    return std::min(1.0f, float(visible_characters) / float(total));
}

float Label::wrap_width() const {
    if (autowrap_mode == TextWrap::OFF) return 0.0f;
    // A wrapping label that has no size yet still gets a positive width, since 0 is what the
    // unwrapped mode passes.
    return std::max({_size.x, custom_minimum_size.x, 1.0f});
}

const Label::ThemeMemo& Label::_theme_memo() const {
    bool same = _memo.revision == Theme::revision();
    size_t at = 0;
    // Walks up from the label and matches each themed control against the remembered chain, in
    // order, stopping at the first difference.
    for (const Node* n = this; n && same; n = n->get_parent())
        if (const Control* c = as_control(n); c && c->theme) same = at < _memo.chain.size() && _memo.chain[at++] == c->theme.get();
    // The length check catches a themed ancestor that is gone: a walk finding one theme matches
    // the start of a chain of two, but leaves at at 1.
    if (same && at == _memo.chain.size()) return _memo;
    _memo.chain.clear();
    for (const Node* n = this; n; n = n->get_parent())
        if (const Control* c = as_control(n); c && c->theme) _memo.chain.push_back(c->theme.get());
    _memo.font = get_theme_font();
    _memo.size = get_theme_font_size();
    _memo.spacing = get_theme_constant("line_spacing");
    _memo.revision = Theme::revision();
    return _memo;
}

const std::vector<TextLine>& Label::_lines() const {
    const ThemeMemo& m = _theme_memo();
    return _lines(m.font, m.size);
}

const std::vector<TextLine>& Label::_lines(const Ref<Font>& f, int size) const {
    float w = wrap_width();
    // The key holds each input of the shaping, compared by value, so writing the public fields
    // directly is noticed too. A new input must be added both here and to the assignments below,
    // or stale lines are returned.
    if (_cache_font == f.get() && _cache_size == size && _cache_width == w && _cache_text == text &&
        _cache_wrap == autowrap_mode && _cache_upper == uppercase)
        return _cache;
    _cache_font = f.get();
    _cache_size = size;
    _cache_width = w;
    _cache_text = text;
    _cache_wrap = autowrap_mode;
    _cache_upper = uppercase;
    std::u32string s = utf8_decode(text);
    if (uppercase)
        for (char32_t& c : s) c = char32_t(std::towupper(wint_t(c)));
    // Counts decoded code points, not bytes, so a two-byte UTF-8 letter counts once.
    _cache_chars = int(s.size());
    _cache = f ? f->layout_lines(s, size, w, autowrap_mode) : std::vector<TextLine>{};
    return _cache;
}

float Label::get_line_height() const {
    Ref<Font> f = get_theme_font();
    return f ? f->get_height(get_theme_font_size()) : 0.0f;
}

int Label::get_line_count() const { return int(_lines().size()); }

Vec2 Label::get_minimum_size() const {
    const ThemeMemo& m = _theme_memo();
    const Ref<Font>& f = m.font;
    const int size = m.size;
    const float line_h = f ? f->get_height(size) : 0.0f;
    const auto& lines = _lines(f, size);
    // Empty text keeps one line's height, so a label doesn't collapse while blank. Text without
    // lines, as when there is no font, takes no room.
    if (lines.empty() || text.empty()) return {0.0f, text.empty() ? line_h : 0.0f};
    float sp = float(m.spacing);
    float h = line_h * float(lines.size()) + sp * float(lines.size() - 1);
    // When wrapping, the width comes from outside; reporting the longest line would stop the label
    // from being narrowed again.
    if (autowrap_mode != TextWrap::OFF) return {1.0f, h};
    float w = 0.0f;
    for (auto& l : lines) w = std::max(w, l.width);
    return {std::ceil(w), h};
}

void Label::_draw() {
    Ref<Font> f = get_theme_font();
    if (!f || text.empty()) return;
    int size = get_theme_font_size();
    const auto& lines = _lines(f, size);
    float lh = f->get_height(size), asc = f->get_ascent(size);
    float sp = float(get_theme_constant("line_spacing"));
    float total = lh * float(lines.size()) + sp * float(lines.size() - 1);
    float y = 0.0f;
    if (vertical_alignment == VAlign::CENTER) y = std::floor((_size.y - total) * 0.5f);
    else if (vertical_alignment == VAlign::BOTTOM) y = _size.y - total;
    Color col = get_theme_color("font_color");
    Color ocol = get_theme_color("font_outline_color");
    int outline = get_theme_constant("outline_size");
    for (const TextLine& l : lines) {
        float x = 0.0f;
        if (horizontal_alignment == HAlign::CENTER) x = std::floor((_size.x - l.width) * 0.5f);
        else if (horizontal_alignment == HAlign::RIGHT) x = _size.x - l.width;
        // Positions come from the full lines, so text doesn't shift as more characters appear.
        // Adding the ascent turns the line's top into its baseline.
        _canvas.add_text_line(*f, l, {x, y + asc}, size, col, outline, ocol, visible_characters);
        y += lh + sp;
    }
}

}  // namespace eng
