// The game's UI look: palette, heading font, theme and the label, heading and button
// factories every screen is built with.
#include "core/ui_style.h"

#include "engine/io/paths.h"
#include "engine/render/image.h"

#include <algorithm>
#include <cmath>
#include <system_error>

using eng::Color;
using eng::Ref;

// The file is looked up and loaded anew on each call; nothing is kept between calls. Passing an
// error code makes a failing file check count as a missing font instead of throwing.
Ref<eng::Font> UIStyle::HEAD() {
    auto p = eng::data_path(HEAD_PATH);
    std::error_code ec;
    if (!p || !std::filesystem::is_regular_file(*p, ec)) return nullptr;
    return eng::Font::load(p->string());
}

Ref<eng::StyleBoxFlat> UIStyle::_box(const Color& bg, const Color& border, int width, int radius) {
    auto b = std::make_shared<eng::StyleBoxFlat>();
    b->set_bg_color(bg);
    b->set_border_color(border);
    b->set_border_width_all(width);
    b->set_corner_radius_all(radius);
    b->set_content_margin(eng::SIDE_LEFT, 16);
    b->set_content_margin(eng::SIDE_RIGHT, 16);
    b->set_content_margin(eng::SIDE_TOP, 8);
    b->set_content_margin(eng::SIDE_BOTTOM, 8);
    return b;
}

Ref<eng::ImageTexture> UIStyle::_dot(int size, const Color& colour) {
    // Zero and negative sizes become 1, so the image has at least one pixel.
    size = std::max(size, 1);
    auto img = eng::Image::create(size, size);
    const float r = float(size) * 0.5f;
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x) {
            // Distances run from pixel centres, hence the half. With size 18, r is 9: pixel (0, 8)
            // lies about 8.51 from the middle and gets alpha 0.49, pixel (0, 0) lies about 12.02
            // away and clamps to 0.
            float d = std::hypot(float(x) + 0.5f - r, float(y) + 0.5f - r);
            img->set_pixel(x, y, colour.with_alpha(std::clamp(r - d, 0.0f, 1.0f)));
        }
    return eng::ImageTexture::create_from_image(img);
}

Ref<eng::Theme> UIStyle::theme() {
    auto th = std::make_shared<eng::Theme>();
    th->set_default_font_size(FONT_SIZE);
    // Loaded once here and shared by the three button types below; when it is null they keep the
    // theme's default font.
    Ref<eng::Font> head = HEAD();

    const Color normal_bg{0.16f, 0.15f, 0.21f}, normal_border{0.3f, 0.28f, 0.38f};
    const Color hover_bg{0.22f, 0.2f, 0.29f};
    for (const char* type : {"Button", "OptionButton", "CheckButton"}) {
        th->set_stylebox("normal", type, _box(normal_bg, normal_border, 2));
        th->set_stylebox("hover", type, _box(hover_bg, GOLD, 3));
        // Focus repeats the hover look, so a button chosen by keyboard or gamepad reads the same
        // as one under the mouse.
        th->set_stylebox("focus", type, _box(hover_bg, GOLD, 3));
        th->set_stylebox("pressed", type, _box(darkened(GOLD, 0.2f), GOLD, 3));
        th->set_color("font_color", type, INK);
        th->set_color("font_hover_color", type, GOLD);
        th->set_color("font_focus_color", type, GOLD);
        // The pressed box is filled with gold, on which the gold or pale text of the other states
        // would be hard to read.
        th->set_color("font_pressed_color", type, Color(0, 0, 0));
        th->set_color("font_hover_pressed_color", type, Color(0, 0, 0));
        if (head) th->set_font("font", type, head);
    }
    th->set_color("font_color", "Label", INK);
    th->set_stylebox("panel", "PanelContainer", _box(PANEL, Color(0.35f, 0.32f, 0.45f), 2, 18));

    // A border width of 0 leaves the border colour without effect in the slider boxes; the fill
    // and the radius make the look.
    th->set_stylebox("grabber_area", "HSlider", _box(darkened(GOLD, 0.3f), GOLD, 0, 4));
    th->set_stylebox("grabber_area_highlight", "HSlider", _box(GOLD, GOLD, 0, 10));
    const Color track{0.25f, 0.23f, 0.3f};
    th->set_stylebox("slider", "HSlider", _box(track, track, 0, 4));
    th->set_icon("grabber", "HSlider", _dot(18, GOLD));
    th->set_icon("grabber_highlight", "HSlider", _dot(22, Color(1, 1, 1)));
    return th;
}

std::unique_ptr<eng::Label> UIStyle::label(const std::string& text, int size, const Color& colour) {
    auto l = std::make_unique<eng::Label>(text);
    l->add_theme_font_size_override("font_size", size);
    l->add_theme_color_override("font_color", colour);
    // Runs after the overrides above: head() sets the same size again and adds the font and
    // outline, but leaves font_color alone, so the caller's colour stays. The default size of 26
    // is under the limit of 30 and stays plain.
    if (size >= HEAD_FROM) head(l.get(), size);
    return l;
}

void UIStyle::head(eng::Control* control, int size) {
    if (!control) return;
    // A missing font skips just this override; the size and outline below still apply.
    if (Ref<eng::Font> f = HEAD()) control->add_theme_font_override("font", f);
    if (size > 0) control->add_theme_font_size_override("font_size", size);
    control->add_theme_color_override("font_outline_color", OUTLINE);
    // The control's own size is not read: for size 0 the outline is worked out from FONT_SIZE.
    // 0.22 * 26 cuts down to 5 and is raised to 6, while size 64 gives 14.
    const int basis = size > 0 ? size : FONT_SIZE;
    control->add_theme_constant_override("outline_size", std::max(6, int(0.22 * basis)));
}

std::unique_ptr<eng::Button> UIStyle::button(const std::string& text, std::function<void()> action) {
    auto b = std::make_unique<eng::Button>(text);
    // An empty action is not connected, because calling an empty std::function throws.
    if (action) b->pressed.connect(b.get(), std::move(action));
    // Sets a least height; the width of 0 leaves the width to the text and the layout.
    b->set_custom_minimum_size({0.0f, BUTTON_HEIGHT});
    return b;
}
