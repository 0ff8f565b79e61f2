// The one look of every screen built in code: a small palette, the heading font, a theme for
// buttons, panels and sliders, and factories for labels, headings and buttons. No state:
// every call makes new objects.
#pragma once

#include "engine/render/font.h"
#include "engine/render/texture.h"
#include "engine/scene/math.h"
#include "engine/ui/button.h"
#include "engine/ui/label.h"
#include "engine/ui/style_box.h"
#include "engine/ui/theme.h"

#include <cstdint>
#include <functional>
#include <string>

// 0xRRGGBB as a colour, usable in constant expressions.
constexpr eng::Color ui_rgb(uint32_t hex, float alpha = 1.0f) {
    return {float((hex >> 16) & 0xff) / 255.0f, float((hex >> 8) & 0xff) / 255.0f, float(hex & 0xff) / 255.0f, alpha};
}

class UIStyle {
public:
    // 0xRRGGBB as a colour, at compile time so other statics may use the palette.
    static constexpr eng::Color rgb(uint32_t hex, float alpha = 1.0f) { return ui_rgb(hex, alpha); }

    static constexpr eng::Color INK = ui_rgb(0xf4eee2);
    static constexpr eng::Color SOFT = ui_rgb(0xb7aec4);
    static constexpr eng::Color GOLD = ui_rgb(0xe8b931);
    static constexpr eng::Color PANEL{0.08f, 0.07f, 0.11f, 0.94f};
    static constexpr eng::Color OUTLINE = ui_rgb(0x1a0f24);

    // Relative to the game data folder.
    static inline const std::string HEAD_PATH = "assets/fonts/lilita/LilitaOne-Regular.ttf";
    // The heading font; null when its file is missing (callers then keep the default font).
    static eng::Ref<eng::Font> HEAD();

    static constexpr int FONT_SIZE = 26;
    static constexpr int HEAD_FROM = 30;  // labels this big become headings
    static constexpr float BUTTON_HEIGHT = 52.0f;

    // Each of red, green and blue times (1 - amount); opacity kept.
    static eng::Color darkened(const eng::Color& c, float amount) { return c * (1.0f - amount); }

    // A flat box: one border width on all sides, one radius on all corners, inner margins
    // of 16 px left and right and 8 px top and bottom.
    static eng::Ref<eng::StyleBoxFlat> _box(const eng::Color& bg, const eng::Color& border, int width,
                                            int radius = 10);
    // A size x size picture of a disc in the colour whose rim is soft over one pixel.
    static eng::Ref<eng::ImageTexture> _dot(int size, const eng::Color& colour);

    static eng::Ref<eng::Theme> theme();
    static std::unique_ptr<eng::Label> label(const std::string& text, int size = FONT_SIZE, const eng::Color& colour = INK);
    // Makes a label-like control a heading; size 0 keeps its font size.
    static void head(eng::Control* control, int size = 0);
    static std::unique_ptr<eng::Button> button(const std::string& text, std::function<void()> action);
};
