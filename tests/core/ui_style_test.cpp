// The UI look: when a label becomes a heading and how thick its outline is, the theme's
// button, panel and slider boxes and colours, the slider dot, and the button factory.
#include "core/ui_style.h"

#include "engine/io/paths.h"
#include "engine/ui/margin_container.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <memory>

namespace {

// Labels, buttons and the theme are built through UIStyle, and their stored overrides, style boxes
// and pixels are compared with the expected look, without drawing anything. The fixture points the
// data directory at the source tree so that the heading font can be found, and two tests switch to
// a folder that does not exist to see what remains without it. Mixed colours are compared through
// hex(), which rounds channels to 0-255 and leaves alpha out, so small float differences do not
// matter. Its buffer fits six digits and the terminator as long as channels lie between 0 and 1.
std::string hex(const eng::Color& c) {
    auto b = [](float v) { return int(std::lround(v * 255.0f)); };
    char s[8];
    std::snprintf(s, sizeof s, "%02x%02x%02x", b(c.r), b(c.g), b(c.b));
    return s;
}

struct UIStyleTest : ::testing::Test {
    void SetUp() override { eng::set_data_dir(QZ5_SOURCE_DIR); }
    // The directory is global, so it is reset here even after a test has switched it; otherwise
    // the next user would inherit the change.
    void TearDown() override { eng::set_data_dir({}); }

    // Null means either that the theme has no such box or that it is of another kind, so callers
    // assert on the pointer before reading it. The box still belongs to the theme, which must
    // outlive the pointer.
    static eng::StyleBoxFlat* flat(const eng::Ref<eng::Theme>& th, const char* name, const char* type) {
        auto* s = th->find_stylebox(name, type);
        return s ? dynamic_cast<eng::StyleBoxFlat*>(s->get()) : nullptr;
    }
};

TEST_F(UIStyleTest, HeadingFontIsTheGameData) {
    ASSERT_NE(UIStyle::HEAD(), nullptr);
    EXPECT_EQ(UIStyle::HEAD(), UIStyle::HEAD());  // one shared font
    // The font has already been loaded by now, so this also checks that one from the earlier
    // directory is not handed out after the switch.
    eng::set_data_dir("/nonexistent-qz5-data");
    EXPECT_EQ(UIStyle::HEAD(), nullptr);
}

TEST_F(UIStyleTest, LabelsBecomeHeadingsFrom30Points) {
    // 29 and 30 sit on either side of the heading threshold. From there the outline grows with the
    // size, at roughly a fifth of it: 40 gives 8 and 96 gives 21.
    struct Case {
        int size;
        bool heading;
        int outline;
    } cases[] = {{26, false, 0}, {29, false, 0}, {30, true, 6}, {40, true, 8}, {54, true, 11}, {96, true, 21}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.size);
        // The label has no parent to free it, so the test owns it.
        std::unique_ptr<eng::Label> l(UIStyle::label("x", c.size));
        EXPECT_EQ(l->text, "x");
        EXPECT_EQ(l->_size_ovr.at("font_size"), c.size);
        EXPECT_EQ(l->_color_ovr.at("font_color"), UIStyle::INK);
        if (c.heading) {
            EXPECT_EQ(l->_font_ovr.at("font"), UIStyle::HEAD());
            EXPECT_EQ(l->_const_ovr.at("outline_size"), c.outline);
            EXPECT_EQ(l->_color_ovr.at("font_outline_color"), UIStyle::OUTLINE);
        } else {
            // A small label has no entry at all, rather than a null font or a zero outline, which
            // leaves both to the theme.
            EXPECT_EQ(l->_font_ovr.count("font"), 0u);
            EXPECT_EQ(l->_const_ovr.count("outline_size"), 0u);
        }
    }
    std::unique_ptr<eng::Label> soft(UIStyle::label("hint", 22, UIStyle::SOFT));
    EXPECT_EQ(hex(soft->_color_ovr.at("font_color")), "b7aec4");
}

TEST_F(UIStyleTest, HeadWithoutASizeKeepsTheLabelsSizeAndOutlinesAt6) {
    std::unique_ptr<eng::Label> l(UIStyle::label("x", 26));
    // At 26 points label() set neither font nor outline, so both values checked below come from
    // this call.
    UIStyle::head(l.get());
    EXPECT_EQ(l->_size_ovr.at("font_size"), 26);
    EXPECT_EQ(l->_const_ovr.at("outline_size"), 6);
    EXPECT_EQ(l->_font_ovr.at("font"), UIStyle::HEAD());
    UIStyle::head(nullptr);  // harmless
}

TEST_F(UIStyleTest, ThemeBoxesAndColours) {
    auto th = UIStyle::theme();
    EXPECT_EQ(th->get_default_font_size(), 26);
    for (const char* type : {"Button", "OptionButton", "CheckButton"}) {
        SCOPED_TRACE(type);
        auto* normal = flat(th, "normal", type);
        auto* hover = flat(th, "hover", type);
        auto* focus = flat(th, "focus", type);
        auto* pressed = flat(th, "pressed", type);
        ASSERT_TRUE(normal && hover && focus && pressed);
        EXPECT_EQ(normal->border_width[eng::SIDE_LEFT], 2);
        EXPECT_EQ(hover->border_width[eng::SIDE_BOTTOM], 3);
        EXPECT_EQ(hover->border_color, UIStyle::GOLD);
        // Focus has the same fill as hover, so an item selected without the mouse looks the same
        // as one under it.
        EXPECT_EQ(focus->bg_color, hover->bg_color);
        // GOLD at 80 % brightness: its red is e8 = 232, and 232 * 0.8 = 185.6 rounds to 186 = ba.
        EXPECT_EQ(hex(pressed->bg_color), "ba9427");
        EXPECT_EQ(pressed->corner_radius[eng::CORNER_BOTTOM_LEFT], 10);
        EXPECT_EQ(normal->get_margin(eng::SIDE_LEFT), 16);
        EXPECT_EQ(normal->get_margin(eng::SIDE_RIGHT), 16);
        EXPECT_EQ(normal->get_margin(eng::SIDE_TOP), 8);
        EXPECT_EQ(normal->get_margin(eng::SIDE_BOTTOM), 8);
        EXPECT_EQ(*th->find_color("font_color", type), UIStyle::INK);
        EXPECT_EQ(*th->find_color("font_hover_color", type), UIStyle::GOLD);
        EXPECT_EQ(*th->find_color("font_focus_color", type), UIStyle::GOLD);
        EXPECT_EQ(*th->find_color("font_pressed_color", type), eng::Color(0, 0, 0));
        // The lookup returns a pointer to the stored font, null when the type has no entry, hence
        // the check before it is dereferenced.
        auto font = th->find_font("font", type);
        ASSERT_NE(font, nullptr) << type;
        EXPECT_EQ(*font, UIStyle::HEAD());
    }
    EXPECT_EQ(*th->find_color("font_color", "Label"), UIStyle::INK);

    auto* panel = flat(th, "panel", "PanelContainer");
    ASSERT_NE(panel, nullptr);
    EXPECT_EQ(panel->bg_color, UIStyle::PANEL);
    EXPECT_EQ(panel->corner_radius[eng::CORNER_TOP_RIGHT], 18);
    EXPECT_EQ(panel->border_width[eng::SIDE_TOP], 2);

    auto* fill = flat(th, "grabber_area", "HSlider");
    auto* fill_hl = flat(th, "grabber_area_highlight", "HSlider");
    auto* track = flat(th, "slider", "HSlider");
    ASSERT_TRUE(fill && fill_hl && track);
    // GOLD at 70 %: 232 * 0.7 = 162.4 rounds to 162 = a2. The highlighted fill below has the full
    // colour.
    EXPECT_EQ(hex(fill->bg_color), "a28222");
    EXPECT_EQ(fill->border_width[eng::SIDE_LEFT], 0);
    EXPECT_EQ(fill->corner_radius[eng::CORNER_TOP_LEFT], 4);
    EXPECT_EQ(fill_hl->bg_color, UIStyle::GOLD);
    EXPECT_EQ(fill_hl->corner_radius[eng::CORNER_TOP_LEFT], 10);
    EXPECT_EQ(track->bg_color, eng::Color(0.25f, 0.23f, 0.3f));
    auto* grab = th->find_icon("grabber", "HSlider");
    auto* grab_hl = th->find_icon("grabber_highlight", "HSlider");
    ASSERT_TRUE(grab && grab_hl);
    EXPECT_EQ((*grab)->get_width(), 18);
    EXPECT_EQ((*grab_hl)->get_width(), 22);
    // In a 22-pixel dot this is one of the four pixels around the centre, so it is fully opaque.
    EXPECT_EQ((*grab_hl)->get_image()->get_pixel(11, 11), eng::Color(1, 1, 1, 1));
}

TEST_F(UIStyleTest, ThemeWithoutTheHeadingFontKeepsTheDefaultFont) {
    eng::set_data_dir("/nonexistent-qz5-data");
    // Built after the switch, because the theme takes up the heading font while it is being made.
    auto th = UIStyle::theme();
    // The entry is absent rather than null, so buttons fall back to the default font.
    EXPECT_EQ(th->find_font("font", "Button"), nullptr);
    std::unique_ptr<eng::Label> l(UIStyle::label("x", 40));
    EXPECT_EQ(l->_font_ovr.count("font"), 0u);
    EXPECT_EQ(l->_const_ovr.at("outline_size"), 8);  // still outlined
}

TEST_F(UIStyleTest, DotIsASoftDisc) {
    auto tex = UIStyle::_dot(18, UIStyle::GOLD);
    auto img = tex->get_image();
    ASSERT_EQ(img->get_width(), 18);
    ASSERT_EQ(img->get_height(), 18);
    // An even width puts the centre at 9.0, between pixels 8 and 9, so these four share the
    // middle.
    for (int x : {8, 9})
        for (int y : {8, 9}) EXPECT_FLOAT_EQ(img->get_pixel(x, y).a, 1.0f);
    // Alpha is the radius 9 minus the distance of the pixel's centre from the middle, held to 0-1.
    // A corner is hypot(8.5, 8.5) = 12.02 away and gets 0; pixel (0, 8) is 8.51 away and gets
    // about 0.49.
    for (auto [x, y] : {std::pair{0, 0}, {17, 0}, {0, 17}, {17, 17}}) EXPECT_FLOAT_EQ(img->get_pixel(x, y).a, 0.0f);
    EXPECT_EQ(hex(img->get_pixel(9, 9)), "e8b931");
    // The rim is soft: pixel (0, 8) has its centre (0.5, 8.5) just inside r = 9.
    EXPECT_NEAR(img->get_pixel(0, 8).a, 9.0f - std::hypot(8.5f, 0.5f), 1.0f / 255.0f);  // stored in 8 bits
    // Symmetric both ways.
    for (int y = 0; y < 18; ++y)
        for (int x = 0; x < 18; ++x) ASSERT_FLOAT_EQ(img->get_pixel(x, y).a, img->get_pixel(17 - y, x).a);
}

TEST_F(UIStyleTest, ButtonsCallTheirActionAndAre52High) {
    int presses = 0;
    // The action captures the counter by reference, so the counter is declared first and outlives
    // the button.
    std::unique_ptr<eng::Button> b(UIStyle::button("Resume", [&] { ++presses; }));
    EXPECT_EQ(b->text, "Resume");
    // Only the height has a minimum; a width of 0 leaves it to the text and the container.
    EXPECT_EQ(b->custom_minimum_size, eng::Vec2(0.0f, 52.0f));
    // press() runs the action directly, with no tree or input event involved.
    b->press();
    b->press();
    EXPECT_EQ(presses, 2);
    std::unique_ptr<eng::Button> idle(UIStyle::button("Nothing", nullptr));
    idle->press();  // no action is fine
}

}  // namespace
