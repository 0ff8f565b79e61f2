// The GL canvas on the offscreen SDL driver: a small menu with the game's kind of theme, custom
// drawing, a screen-texture filter and the iris shader, read back and saved to
// /tmp/qz5_ui_smoke.png. Skipped where no GL 3.3 context can be made.
#include "engine/io/png.h"
#include "engine/render/canvas_renderer.h"
#include "engine/ui/box_container.h"
#include "engine/ui/button.h"
#include "engine/ui/check_button.h"
#include "engine/ui/h_slider.h"
#include "engine/ui/label.h"
#include "engine/ui/margin_container.h"
#include "engine/ui/texture_rect.h"
#include "tests/support/gl_context.h"
#include "ui_test_util.h"

#include <epoxy/gl.h>

#include <cstdlib>
#include <memory>

namespace eng {
namespace {

// Draws user interface trees through CanvasRenderer into an offscreen texture and checks single
// pixels and draw counts. The fixture makes a GL context, a framebuffer and the canvas, and frees
// them in reverse. A test builds layers of controls, runs frame(), binds and clears the
// framebuffer, draws, and reads the pixels back with the top row first. Controls are placed in
// design units, which the UI's scale turns into window pixels. The two shaders here cover both
// kinds of material: one computes its picture from position alone, the other reads what is already
// on screen.
const char* kIris = R"(
uniform float r = 1.5;
uniform vec2 centre = vec2(0.5, 0.5);
uniform vec4 tint = vec4(0.1, 0.05, 0.2, 1.0);
uniform float t = 0.0;
void fragment() {
    vec2 px = SCREEN_UV / SCREEN_PIXEL_SIZE;
    float h = 1.0 / SCREEN_PIXEL_SIZE.y;
    vec2 d = (px - centre / SCREEN_PIXEL_SIZE) / h;
    float a = atan(d.y, d.x);
    float dist = length(d) + 0.012 * sin(9.0 * a + 7.0 * t) + 0.008 * sin(5.0 * a - 5.0 * t);
    float outside = smoothstep(r, r + 0.01, dist);
    float rim = 0.8 * (1.0 - smoothstep(r, r + 0.03, dist));
    COLOR = vec4(mix(tint.rgb, vec3(1.0), rim), tint.a * outside);
}
)";

// Weighs the colour channels into one brightness and writes it to all three, so pure red comes out
// as 0.299 grey. Sampling SCREEN_TEXTURE is what makes the canvas copy the screen before this
// draw.
const char* kGrey = R"(
void fragment() {
    vec3 c = texture(SCREEN_TEXTURE, SCREEN_UV).rgb;
    COLOR = vec4(vec3(dot(c, vec3(0.299, 0.587, 0.114))), 1.0);
}
)";

// Returns a new style on each call, so a caller can go on to change its own, as the panel does
// with its shadow, without touching the others.
Ref<StyleBoxFlat> box(Color bg, Color border, int width, int radius = 10) {
    auto s = std::make_shared<StyleBoxFlat>();
    s->bg_color = bg;
    s->border_color = border;
    s->set_border_width_all(width);
    s->set_corner_radius_all(radius);
    s->content_margin[SIDE_LEFT] = s->content_margin[SIDE_RIGHT] = 16;
    s->content_margin[SIDE_TOP] = s->content_margin[SIDE_BOTTOM] = 8;
    return s;
}

// The HUD's vinyl record, drawn the way the game draws its icons.
struct Record : Control {
    // Later shapes cover earlier ones, so the order matters: the wider dark disc leaves a rim 3
    // units wide around the record, and the label and the centre dot go on last.
    void _draw() override {
        Vec2 c(47, 47);
        float r = 23;
        draw_circle(c, r + 3, Color::html("1a0f24"));
        draw_circle(c, r, Color::html("141018"));
        // Three faint full circles (6.2832 is two pi) at fixed shares of the radius; 0.55 * 23
        // gives about 12.7.
        for (float k : {0.55f, 0.69f, 0.83f}) draw_arc(c, r * k, 0, 6.2832f, 48, {1, 1, 1, 0.12f}, 1.5f);
        draw_circle(c, r * 0.38f, Color::html("ff4d6d"));
        draw_arc(c, r * 0.8f, -2.4f, -1.6f, 12, {1, 1, 1, 0.45f}, 2.5f);
        draw_circle(c, r * 0.08f, Color::html("141018"));
        Vec2 e(47 + 56, 47);
        draw_circle(e, r, {0.25f, 0.22f, 0.30f, 0.55f});
        draw_polyline({e + r * Vec2(-0.7f, -0.5f), e + r * Vec2(-0.1f, -0.05f), e + r * Vec2(0.15f, 0.3f),
                       e + r * Vec2(0.75f, 0.45f)},
                      Color::html("1a0f24"), 3);
        std::vector<Vec2> star;
        for (int j = 0; j < 8; ++j) {
            // Eight points 45 degrees apart switch between radius 22 and 0.28 * 22 = 6.16, which
            // makes a star with four tips. Subtracting a quarter turn puts the first tip straight
            // up, at (180, 25), since y grows downward.
            float a = 6.2832f * float(j) / 8 - 1.5708f, d = j % 2 ? 0.28f * 22 : 22;
            star.push_back(Vec2(180, 47) + d * Vec2(std::cos(a), std::sin(a)));
        }
        draw_colored_polygon(star, {1.0f, 1.0f, 0.86f, 0.95f});
    }
};

class CanvasGl : public test::UiTest {
protected:
    void SetUp() override {
        UiTest::SetUp();
        gl = std::make_unique<support::GLContext>(W, H);
        // The skip returns from SetUp here, with no framebuffer made and the canvas not
        // initialised. TearDown still runs, which is why it tests the context first.
        if (!*gl) GTEST_SKIP() << gl->error();
        // An own target, so the result does not depend on the window's framebuffer.
        glGenFramebuffers(1, &fbo);
        glGenTextures(1, &target);
        glBindTexture(GL_TEXTURE_2D, target);
        // The null pointer reserves storage without filling it, so a test has to clear the target
        // before it draws.
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, W, H, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
        glBindFramebuffer(GL_FRAMEBUFFER, fbo);
        glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, target, 0);
        ASSERT_EQ(glCheckFramebufferStatus(GL_FRAMEBUFFER), GLenum(GL_FRAMEBUFFER_COMPLETE));
        ASSERT_TRUE(canvas.init());
    }
    void TearDown() override {
        if (gl && *gl) {
            // The canvas, framebuffer and texture belong to the context, so they must go while it
            // still exists; gl is reset after them.
            canvas.shutdown();
            glDeleteFramebuffers(1, &fbo);
            glDeleteTextures(1, &target);
        }
        gl.reset();
    }
    // Rows top to bottom.
    std::vector<uint8_t> read() {
        std::vector<uint8_t> px(size_t(W) * H * 4), out(px.size());
        // Reads whichever framebuffer is bound, so the caller must have bound fbo. Rows of
        // four-byte pixels already meet GL's default row alignment, so the buffer needs no
        // padding.
        glReadPixels(0, 0, W, H, GL_RGBA, GL_UNSIGNED_BYTE, px.data());
        // GL delivers the bottom row first. Output row 0 is therefore copied from row 539, and row
        // 539 from row 0.
        for (int y = 0; y < H; ++y) std::copy_n(&px[size_t(H - 1 - y) * W * 4], W * 4, &out[size_t(y) * W * 4]);
        return out;
    }
    // Takes window pixels counted from the top left and drops fractions. Nothing checks the range,
    // so the point must lie inside 960 by 540. For (50, 450) the index is (450 * 960 + 50) * 4 =
    // 1728200.
    static Color at(const std::vector<uint8_t>& px, Vec2 window) {
        size_t i = (size_t(window.y) * W + size_t(window.x)) * 4;
        return {px[i] / 255.0f, px[i + 1] / 255.0f, px[i + 2] / 255.0f, px[i + 3] / 255.0f};
    }

    static constexpr int W = 960, H = 540;
    std::unique_ptr<support::GLContext> gl;
    unsigned fbo = 0, target = 0;
    CanvasRenderer canvas;
};

TEST_F(CanvasGl, DrawsASmallMenu) {
    const Color INK = Color::html("f4eee2"), SOFT = Color::html("b7aec4"), GOLD = Color::html("e8b931"),
                OUTLINE = Color::html("1a0f24");
    Ref<Font> head = Font::load(test::lilita_path());
    ASSERT_TRUE(head);
    auto theme = std::make_shared<Theme>();
    theme->set_default_font_size(26);
    // Both button types get the same set of styles, so the plain buttons and the check button look
    // alike in every state.
    for (const char* type : {"Button", "CheckButton"}) {
        theme->set_stylebox("normal", type, box({0.16f, 0.15f, 0.21f}, {0.3f, 0.28f, 0.38f}, 2));
        theme->set_stylebox("hover", type, box({0.22f, 0.2f, 0.29f}, GOLD, 3));
        theme->set_stylebox("focus", type, box({0.22f, 0.2f, 0.29f}, GOLD, 3));
        theme->set_stylebox("pressed", type, box(GOLD * 0.8f, GOLD, 3));
        theme->set_stylebox("disabled", type, box({0.12f, 0.11f, 0.15f}, {0.2f, 0.2f, 0.25f}, 2));
        theme->set_color("font_color", type, INK);
        theme->set_color("font_hover_color", type, GOLD);
        theme->set_color("font_focus_color", type, GOLD);
        theme->set_color("font_pressed_color", type, {0, 0, 0});
        theme->set_font("font", type, head);
    }
    theme->set_color("font_color", "Label", INK);
    auto panel_style = box({0.08f, 0.07f, 0.11f, 0.94f}, {0.35f, 0.32f, 0.45f}, 2, 18);
    panel_style->shadow_color = {0, 0, 0, 0.35f};
    panel_style->shadow_size = 8;
    panel_style->shadow_offset = {4, 6};
    theme->set_stylebox("panel", "PanelContainer", panel_style);
    theme->set_stylebox("slider", "HSlider", box({0.25f, 0.23f, 0.3f}, {0.25f, 0.23f, 0.3f}, 0, 4));
    theme->set_stylebox("grabber_area", "HSlider", box(GOLD * 0.7f, GOLD, 0, 4));

    ui->set_window_size(W, H);  // half scale
    // The numbers decide what covers what: background at -1, HUD at 1, menu at 50 and the iris at
    // 90 over all of them.
    auto* bg_layer = add_layer(-1);
    auto* bg = bg_layer->add<ColorRect>(Color(0.2f, 0.35f, 0.5f));
    bg->set_anchors_and_offsets_preset(Control::PRESET_FULL_RECT);
    auto* hud_layer = add_layer(1);
    hud_layer->add<Record>()->set_size({220, 100});
    auto* red = hud_layer->add<ColorRect>(Color(1, 0, 0));
    red->set_rect({{40, 880}, {200, 120}});
    // Half-transparent parent: its white child shows half over the background.
    auto* ghost = hud_layer->add<Control>();
    // The parent draws nothing itself; its modulate passes down to the child. White at half
    // strength over the background gives red 0.5 + 0.1 = 0.6 and blue 0.5 + 0.25 = 0.75, which the
    // checks below expect.
    ghost->modulate = {1, 1, 1, 0.5f};
    ghost->set_rect({{300, 880}, {120, 120}});
    ghost->add<ColorRect>(Color(1, 1, 1))->set_anchors_and_offsets_preset(Control::PRESET_FULL_RECT);
    // A photo filter over the red rect only.
    auto* grey = hud_layer->add<ColorRect>();
    // Covers the lower half of the red rect, y 940 to 1000. The upper half stays plain red, so one
    // sample can be taken with the filter and one without.
    grey->set_rect({{40, 940}, {200, 60}});
    grey->material = std::make_shared<CanvasMaterial>(std::make_shared<CanvasShader>(kGrey));

    // A song card: right border only, left corners rounded.
    auto card_style = std::make_shared<StyleBoxFlat>();
    card_style->bg_color = Color::html("120d21").with_alpha(0.86f);
    card_style->border_color = GOLD;
    card_style->set_border_width(SIDE_RIGHT, 8);
    card_style->set_corner_radius(CORNER_TOP_LEFT, 14);
    card_style->set_corner_radius(CORNER_BOTTOM_LEFT, 14);
    card_style->content_margin[SIDE_LEFT] = 26;
    card_style->content_margin[SIDE_RIGHT] = 34;
    card_style->content_margin[SIDE_TOP] = 14;
    card_style->content_margin[SIDE_BOTTOM] = 16;
    auto* card = hud_layer->add<PanelContainer>();
    // The theme is set on the menu's root, on another layer, so it does not reach the card, which
    // takes its look from overrides.
    card->add_theme_stylebox_override("panel", card_style);
    card->set_anchors_preset(Control::PRESET_TOP_RIGHT, true);
    // The card is anchored to the right edge and has to grow leftward; growing the other way would
    // push its content out of the window.
    card->grow_horizontal = Control::GROW_DIRECTION_BEGIN;
    // Equal top and bottom offsets leave no height of their own, so the card becomes as tall as
    // its content needs.
    card->offset[SIDE_TOP] = card->offset[SIDE_BOTTOM] = 120;
    auto* card_col = card->add<VBoxContainer>();
    auto* np = card_col->add<Label>("\u266A  NOW PLAYING  \u00B7  HUB");
    np->add_theme_font_size_override("font_size", 22);
    np->add_theme_color_override("font_color", GOLD);
    auto* title = card_col->add<Label>("Brimlow");
    title->add_theme_font_override("font", head);
    title->add_theme_font_size_override("font_size", 58);
    title->add_theme_constant_override("outline_size", 12);
    title->add_theme_color_override("font_outline_color", {0, 0, 0, 0.8f});

    auto* menu_layer = add_layer(50);
    auto* root = menu_layer->add<Control>();
    root->set_anchors_and_offsets_preset(Control::PRESET_FULL_RECT);
    root->set_theme(theme);
    root->mouse_filter = Control::MOUSE_FILTER_IGNORE;
    auto* panel = root->add<PanelContainer>();
    // Fixes a least width and leaves the height to the content.
    panel->custom_minimum_size = {560, 0};
    panel->set_anchors_and_offsets_preset(Control::PRESET_CENTER);
    // Content larger than the preset allowed for spreads the panel to both sides, which keeps it
    // centred.
    panel->grow_horizontal = panel->grow_vertical = Control::GROW_DIRECTION_BOTH;
    auto* margin = panel->add<MarginContainer>();
    margin->set_margin_all(12);
    auto* col = margin->add<VBoxContainer>();
    col->add_theme_constant_override("separation", 12);
    auto* heading = col->add<Label>("PAUSED");
    heading->add_theme_font_override("font", head);
    heading->add_theme_font_size_override("font_size", 40);
    heading->add_theme_color_override("font_color", GOLD);
    heading->add_theme_color_override("font_outline_color", OUTLINE);
    heading->add_theme_constant_override("outline_size", 8);
    heading->horizontal_alignment = HAlign::CENTER;
    Button* resume = col->add<Button>("Resume");
    resume->custom_minimum_size = {0, 52};
    auto* tracks = col->add<Button>("\u25B6  Tracklist (missions)");
    tracks->alignment = HAlign::LEFT;
    tracks->custom_minimum_size = {0, 52};
    auto* restart = col->add<Button>("Restart world");
    restart->custom_minimum_size = {0, 52};
    // Disabled so that the picture shows that style next to the normal and the focused one.
    restart->set_disabled(true);
    auto* invert = col->add<CheckButton>("Invert camera left/right");
    invert->set_pressed(true);
    auto* row = col->add<HBoxContainer>();
    auto* ml = row->add<Label>("Music volume");
    ml->add_theme_font_size_override("font_size", 24);
    ml->custom_minimum_size = {260, 0};
    auto* slider = row->add<HSlider>();
    slider->size_flags_horizontal = Control::SIZE_EXPAND_FILL;
    // Keeps the slider at its own height in the middle of the row instead of stretching it to the
    // height of the labels.
    slider->size_flags_vertical = Control::SIZE_SHRINK_CENTER;
    // The range and step are set before the value, so 0.8 is fitted to the right scale; it is 16
    // steps of 0.05.
    slider->max_value = 1.0;
    slider->step = 0.05;
    slider->set_value(0.8);
    auto* pct = row->add<Label>("80%");
    pct->add_theme_color_override("font_color", SOFT);
    auto* note = col->add<Label>("No ghosts yet: collect a Master Tape and your best run to it is saved as a ghost.");
    // Without wrapping, this long line would force the whole panel to its own width.
    note->autowrap_mode = TextWrap::WORD_SMART;
    note->add_theme_font_size_override("font_size", 20);
    note->add_theme_color_override("font_color", SOFT);
    // Gives this button the focus style, whose gold border is sampled at the end of the test.
    resume->grab_focus();

    // The iris, mostly open, on the top layer.
    auto* iris_layer = add_layer(90);
    auto* iris = iris_layer->add<ColorRect>();
    iris->mouse_filter = Control::MOUSE_FILTER_IGNORE;
    iris->set_anchors_and_offsets_preset(Control::PRESET_FULL_RECT);
    iris->material = std::make_shared<CanvasMaterial>(std::make_shared<CanvasShader>(kIris));
    // The radius is in window heights from the centre. The corners lie about 1.02 away (551 of 540
    // pixels), so 0.93 leaves them covered, even with the edge wobbling by up to 0.02, while the
    // menu in the middle stays clear.
    iris->material->set_shader_parameter("r", 0.93f);
    // An alpha of 0.9 lets a tenth of the scene through, which the corner check counts on.
    iris->material->set_shader_parameter("tint", Color(0.45f, 0.36f, 0.0f, 0.9f));

    frame();
    // Binding comes before the clear, the draw and read(), since the clear and the read act on the
    // bound framebuffer.
    glBindFramebuffer(GL_FRAMEBUFFER, fbo);
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    ui->draw(canvas, W, H, 0.5);
    ASSERT_EQ(glGetError(), GLenum(GL_NO_ERROR));
    EXPECT_EQ(canvas.screen_copies, 1);  // only the grey filter reads the screen
    auto px = read();
    ASSERT_TRUE(write_png("/tmp/qz5_ui_smoke.png", W, H, px.data()));
    {
        // The HUD corner four times larger, to look at small shapes.
        const int zw = 240, zh = 135, z = 4;
        // Holds 960 by 540 pixels again: each source pixel of the 240 by 135 corner becomes a 4 by
        // 4 block, because the division by z drops the remainder. Nothing is smoothed, so edges
        // can be judged pixel by pixel.
        std::vector<uint8_t> zoom(size_t(zw * z) * zh * z * 4);
        for (int y = 0; y < zh * z; ++y)
            for (int x = 0; x < zw * z; ++x)
                std::copy_n(&px[(size_t(y / z) * W + size_t(x / z)) * 4], 4, &zoom[(size_t(y) * zw * z + x) * 4]);
        write_png("/tmp/qz5_ui_smoke_zoom.png", zw * z, zh * z, zoom.data());
    }

    float s = ui->get_scale();
    // Turns design units into window pixels. At half scale the red sample at (100, 900) is read
    // from pixel (50, 450).
    auto win = [&](Vec2 design) { return design * s; };
    Color red_px = at(px, win({100, 900}));
    EXPECT_GT(red_px.r, 0.9f);
    EXPECT_LT(red_px.g, 0.1f);
    Color grey_px = at(px, win({100, 970}));  // the filter saw the red below it
    EXPECT_NEAR(grey_px.r, 0.299f, 0.02f);
    EXPECT_NEAR(grey_px.g, grey_px.r, 0.01f);
    Color half = at(px, win({360, 940}));  // white at half over the background
    EXPECT_NEAR(half.r, 0.5f * 1.0f + 0.5f * 0.2f, 0.03f);
    EXPECT_NEAR(half.b, 0.5f * 1.0f + 0.5f * 0.5f, 0.03f);
    Color corner = at(px, {2, 2});  // outside the iris: the tint over everything
    // Tint and background mix to 0.405 + 0.02 = 0.425 red. The tint has no blue, so the blue is
    // the background's tenth, 0.05. The bright rim has ended before this point.
    EXPECT_NEAR(corner.r, 0.9f * 0.45f + 0.1f * 0.2f, 0.04f);
    EXPECT_NEAR(corner.b, 0.1f * 0.5f, 0.04f);
    // Inside the hole the focused button's gold border shows untouched.
    Rect2 rb = resume->get_global_rect();
    // Samples the middle of the top edge, 1.5 units down: halfway into the border, which is 3
    // units wide, and away from the rounded corners.
    Color border = at(px, win(rb.position + Vec2(rb.size.x * 0.5f, 1.5f)));
    EXPECT_NEAR(border.r, GOLD.r, 0.08f);
    EXPECT_NEAR(border.g, GOLD.g, 0.08f);
    EXPECT_GT(canvas.draw_calls, 3);
}

// A full-window rect faded out (a flash at rest) costs no pass; a shader on one may still show.
TEST_F(CanvasGl, FadedOutRectsDrawNothingButShadersStillDraw) {
    ui->set_window_size(W, H);
    auto* layer = add_layer(1);
    auto* flash = layer->add<ColorRect>(Color(1, 1, 1, 0));
    flash->set_anchors_and_offsets_preset(Control::PRESET_FULL_RECT);
    auto* ghost = layer->add<Control>();  // a parent faded to nothing hides its child
    ghost->modulate = {1, 1, 1, 0};
    ghost->set_anchors_and_offsets_preset(Control::PRESET_FULL_RECT);
    ghost->add<ColorRect>(Color(1, 0, 0))->set_anchors_and_offsets_preset(Control::PRESET_FULL_RECT);
    // Clears to a known colour before each draw, so a pixel that still reads 0.6 blue was left as
    // it was.
    auto draw = [&] {
        frame();
        glBindFramebuffer(GL_FRAMEBUFFER, fbo);
        glClearColor(0.2f, 0.4f, 0.6f, 1);
        glClear(GL_COLOR_BUFFER_BIT);
        ui->draw(canvas, W, H, 0.0);
        return read();
    };
    auto px = draw();
    // The count covers one draw, not the test so far: the later draws expect 1 and then 2, where a
    // running total would reach 3.
    EXPECT_EQ(canvas.draw_calls, 0);
    EXPECT_NEAR(at(px, {W / 2, H / 2}).b, 0.6f, 0.01f);

    // Part of a command showing is enough to draw all of it.
    layer->add<ColorRect>(Color(0, 1, 0))->set_rect({{0, 0}, {100, 100}});
    px = draw();
    EXPECT_EQ(canvas.draw_calls, 1);
    // The green rect spans 100 design units, 50 pixels at this scale, so (5, 5) is inside it and
    // the centre of the window is not.
    EXPECT_GT(at(px, {5, 5}).g, 0.9f);
    EXPECT_NEAR(at(px, {W / 2, H / 2}).b, 0.6f, 0.01f);

    // The shader, not the rect's colour, says what a material draws.
    flash->material = std::make_shared<CanvasMaterial>(std::make_shared<CanvasShader>("void fragment() { COLOR = vec4(1.0, 0.0, 1.0, 1.0); }\n"));
    px = draw();
    // The material splits the flash from the plain rects, so the green corner and the shader take
    // one call each.
    EXPECT_EQ(canvas.draw_calls, 2);
    // The flash still has alpha 0 as its colour, so the magenta here can come from the shader
    // alone. The controls added after it leave the centre free: one is faded out and the other
    // sits in the corner.
    Color mid = at(px, {W / 2, H / 2});
    EXPECT_GT(mid.r, 0.9f);
    EXPECT_GT(mid.b, 0.9f);
}

}  // namespace
}  // namespace eng
