// A picture in a rect: stretched, tiled, at its size, or kept to its aspect (centred or
// covering); its minimum size is the picture's unless told to ignore it.
#pragma once

#include "engine/ui/control.h"

namespace eng {

class TextureRect : public Control {
public:
    enum ExpandMode { EXPAND_KEEP_SIZE, EXPAND_IGNORE_SIZE };
    enum StretchMode {
        STRETCH_SCALE,
        STRETCH_TILE,
        STRETCH_KEEP,
        STRETCH_KEEP_CENTERED,
        STRETCH_KEEP_ASPECT,
        STRETCH_KEEP_ASPECT_CENTERED,
        STRETCH_KEEP_ASPECT_COVERED,
    };

    TextureRect() : Control("TextureRect") { mouse_filter = MOUSE_FILTER_PASS; }
    const char* get_class() const override { return "TextureRect"; }

    Ref<Texture2D> texture;
    ExpandMode expand_mode = EXPAND_KEEP_SIZE;
    StretchMode stretch_mode = STRETCH_SCALE;
    bool flip_h = false, flip_v = false;

    void set_texture(Ref<Texture2D> t) {
        texture = std::move(t);
        update_minimum_size();
        queue_redraw();
    }
    void set_expand_mode(ExpandMode m) {
        expand_mode = m;
        update_minimum_size();
    }
    void set_stretch_mode(StretchMode m) {
        stretch_mode = m;
        queue_redraw();
    }
    // Where the picture lands in the control (local pixels) and which part of it shows.
    void picture_rect(Rect2& rect, Rect2& uv) const;

    Vec2 get_minimum_size() const override;
    void _draw() override;
    const std::vector<std::string>& theme_types() const override {
        static const std::vector<std::string> types{"TextureRect"};
        return types;
    }
};

// A plain colour over the rect.
class ColorRect : public Control {
public:
    ColorRect() : Control("ColorRect") {}
    explicit ColorRect(const Color& c) : ColorRect() { color = c; }
    const char* get_class() const override { return "ColorRect"; }
    Color color{1, 1, 1, 1};
    void set_color(const Color& c) {
        color = c;
        queue_redraw();
    }
    void _draw() override { draw_rect({{0, 0}, _size}, color); }
};

}  // namespace eng
