// Text: one line or wrapped to its width (smart word breaks), aligned both ways, with an
// outline, and typed out by showing only the first characters of the shaped text while
// the whole text keeps its layout.
#pragma once

#include "engine/ui/control.h"

namespace eng {

enum class VAlign { TOP, CENTER, BOTTOM, FILL };

class Label : public Control {
public:
    Label() : Control("Label") { mouse_filter = MOUSE_FILTER_IGNORE; }
    explicit Label(const std::string& text_) : Label() { text = text_; }
    const char* get_class() const override { return "Label"; }

    void set_text(const std::string& t);
    const std::string& get_text() const { return text; }
    void set_horizontal_alignment(HAlign a) {
        horizontal_alignment = a;
        queue_redraw();
    }
    void set_vertical_alignment(VAlign a) {
        vertical_alignment = a;
        queue_redraw();
    }
    void set_autowrap_mode(TextWrap w) {
        autowrap_mode = w;
        update_minimum_size();
        queue_redraw();
    }
    void set_uppercase(bool u) {
        uppercase = u;
        update_minimum_size();
        queue_redraw();
    }
    // -1 shows everything; counted over the text's characters, line breaks included.
    void set_visible_characters(int n);
    int get_visible_characters() const { return visible_characters; }
    void set_visible_ratio(float r);
    float get_visible_ratio() const;
    int get_total_character_count() const;
    int get_line_count() const;
    float get_line_height() const;

    std::string text;
    HAlign horizontal_alignment = HAlign::LEFT;
    VAlign vertical_alignment = VAlign::TOP;
    TextWrap autowrap_mode = TextWrap::OFF;
    bool uppercase = false;
    int visible_characters = -1;

    Vec2 get_minimum_size() const override;
    void _draw() override;
    const std::vector<std::string>& theme_types() const override {
        static const std::vector<std::string> types{"Label"};
        return types;
    }

    // The shaped lines for the current text, font and width.
    const std::vector<TextLine>& _lines() const;

private:
    // The font, its size and the line spacing as the theme gives them: looked up again only
    // when a theme or override changed or the themed ancestors are other ones.
    struct ThemeMemo {
        uint64_t revision = 0;
        std::vector<const Theme*> chain;
        Ref<Font> font;
        int size = 0;
        int spacing = 0;
    };
    const ThemeMemo& _theme_memo() const;
    mutable ThemeMemo _memo;
    const std::vector<TextLine>& _lines(const Ref<Font>& f, int size) const;
    float wrap_width() const;
    mutable std::vector<TextLine> _cache;
    mutable std::string _cache_text;
    mutable const Font* _cache_font = nullptr;
    mutable int _cache_size = -1;
    mutable float _cache_width = -1.0f;
    mutable TextWrap _cache_wrap = TextWrap::OFF;
    mutable bool _cache_upper = false;
    mutable int _cache_chars = 0;
};

}  // namespace eng
