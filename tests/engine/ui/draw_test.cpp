// What controls record for drawing, checked without GL: style box geometry by area, typed
// text drawing only its first characters, and custom drawing helpers.
#include "engine/ui/label.h"
#include "engine/ui/texture_rect.h"
#include "engine/ui/style_box.h"
#include "ui_test_util.h"

#include <cmath>
#include <map>

namespace eng {
namespace {

// Area covered by the triangles of each exact colour (alpha included), and their bounds.
struct Coverage {
    // Keys are raw float components compared exactly, so a colour finds its area only when the
    // vertices hold the very same floats the test passes in.
    std::map<std::tuple<float, float, float, float>, float> area;
    Rect2 bounds;
    // Uses find so that a colour never drawn reads as 0 and adds no entry; the "plain" case relies
    // on this for its missing border.
    float of(const Color& c) const {
        auto it = area.find({c.r, c.g, c.b, c.a});
        return it == area.end() ? 0.0f : it->second;
    }
};

// Sums absolute triangle areas without looking for overlap, so a spot painted twice counts twice
// and a gap counts nothing. Triangles with mixed vertex colours widen the bounds but add to no
// area.
Coverage coverage(const CanvasDrawList& dl) {
    Coverage cv;
    bool first = true;
    for (auto& cmd : dl.commands) {
        if (cmd.kind != CanvasCommand::TRIANGLES) continue;
        for (uint32_t i = 0; i + 2 < cmd.index_count; i += 3) {
            const CanvasVertex& a = dl.vertices[dl.indices[cmd.first_index + i]];
            const CanvasVertex& b = dl.vertices[dl.indices[cmd.first_index + i + 1]];
            const CanvasVertex& c = dl.vertices[dl.indices[cmd.first_index + i + 2]];
            // Half the absolute cross product of two edges, so winding does not matter: (0,0),
            // (10,0), (0,4) gives |10 * 4 - 0 * 0| * 0.5 = 20.
            float area = std::fabs((b.pos.x - a.pos.x) * (c.pos.y - a.pos.y) - (c.pos.x - a.pos.x) * (b.pos.y - a.pos.y)) * 0.5f;
            if (a.color == b.color && b.color == c.color) cv.area[{a.color.r, a.color.g, a.color.b, a.color.a}] += area;
            for (auto* v : {&a, &b, &c}) {
                // Each vertex becomes an empty rect to merge. The first one replaces the default
                // bounds, which would otherwise be merged in as if something had been drawn there.
                Rect2 p(v->pos, {0, 0});
                cv.bounds = first ? p : cv.bounds.merge(p);
                first = false;
            }
        }
    }
    return cv;
}

TEST(StyleBoxFlat, BordersAndFillCoverTheRect) {
    const Color bg(0.1f, 0.2f, 0.3f, 0.9f), border(0.9f, 0.7f, 0.2f, 1.0f);
    struct Case {
        const char* what;
        int bw[4];
        int radius[4];
        float want_border;
    } cases[] = {
        // 200 x 100 box.
        {"plain", {0, 0, 0, 0}, {0, 0, 0, 0}, 0.0f},
        {"even border", {2, 2, 2, 2}, {0, 0, 0, 0}, 200 * 100 - 196 * 96},
        {"right border only", {0, 0, 8, 0}, {0, 0, 0, 0}, 8 * 100},
        {"right border, left corners round", {0, 0, 8, 0}, {14, 0, 0, 14}, 8 * 100},
    };
    for (auto& c : cases) {
        StyleBoxFlat s;
        s.bg_color = bg;
        s.border_color = border;
        // Edge smoothing is off because coverage() gives no area to a triangle whose corners
        // differ in colour.
        s.anti_aliasing = false;
        // As the case names show, index 2 of the widths is the right side, and radii 0 and 3 are
        // the two left corners.
        for (int i = 0; i < 4; ++i) s.border_width[i] = c.bw[i], s.corner_radius[i] = c.radius[i];
        CanvasDrawList dl;
        s.draw(dl, {10, 20, 200, 100});
        Coverage cv = coverage(dl);
        float corners = 0;
        // A rounded corner loses its r x r square less a quarter disc. For r = 14 that is 196 *
        // 0.2146 = 42.1, so two such corners leave about 19916 of the 20000.
        for (int r : c.radius) corners += float(r * r) * (1.0f - 3.14159265f / 4.0f);
        // Fill and border must meet without overlapping. The even border has 20000 - 18816 = 1184
        // of area, and a fill running on beneath it would push the sum to 21184.
        EXPECT_NEAR(cv.of(bg) + cv.of(border), 200 * 100 - corners, 20.0f) << c.what;
        EXPECT_NEAR(cv.of(border), c.want_border, 2.0f) << c.what;
        test::expect_rect(cv.bounds, {10, 20, 200, 100}, c.what);
    }
}

TEST(StyleBoxFlat, ShadowAndMargins) {
    StyleBoxFlat s;
    s.set_border_width_all(4);
    s.shadow_size = 8;
    s.shadow_offset = {4, 6};
    s.shadow_color = {0, 0, 0, 0.35f};
    CanvasDrawList dl;
    s.draw(dl, {0, 0, 100, 50});
    // The shadow is the box grown by 8 on each side and moved by (4, 6): x runs from -4 to 112 and
    // y from -2 to 64. The box lies wholly inside that, so these bounds are the shadow's alone.
    test::expect_rect(coverage(dl).bounds, {4 - 8, 6 - 8, 116, 66}, "shadow bounds");
    // Margins default to the border widths; set ones win.
    EXPECT_EQ(s.get_minimum_size(), Vec2(8, 8));
    s.content_margin[SIDE_LEFT] = 16;
    // The left margin of 16 replaces the border's 4 instead of adding to it: 16 + 4 = 20 wide. The
    // content likewise starts at x = 16 and keeps 100 - 20 = 80.
    EXPECT_EQ(s.get_minimum_size(), Vec2(20, 8));
    test::expect_rect(s.content_rect({0, 0, 100, 50}), {16, 4, 80, 42});
}

class DrawTest : public test::UiTest {};

TEST_F(DrawTest, TypedLabelDrawsOnlyItsFirstCharacters) {
    auto* label = add_layer(20)->add<Label>("ab cd\nef");
    ui->layout();
    // Records the draw lists afresh, then counts glyph quads at six indices each. Commands without
    // an atlas are not text and are skipped.
    auto quads = [&] {
        ui->update_draw_lists();
        size_t n = 0;
        for (auto& c : label->_canvas.commands)
            if (c.atlas) n += c.index_count / 6;
        return n;
    };
    EXPECT_EQ(quads(), 6u);  // the blank and the line break have no bitmap
    struct Case {
        int visible;
        size_t quads;
    } cases[] = {{0, 0}, {2, 2}, {3, 2}, {4, 3}, {6, 4}, {7, 5}, {-1, 6}, {100, 6}};
    // The limit counts characters of the string, not bitmaps: 3 reaches the blank after "ab" and
    // still draws 2, and 6 reaches the line break and draws 4. Both -1 and 100 show the whole
    // text.
    for (auto& c : cases) {
        label->set_visible_characters(c.visible);
        EXPECT_EQ(quads(), c.quads) << c.visible;
    }
    // Half of the 8 characters, with the blank and the line break counted, is 4.
    label->set_visible_ratio(0.5f);
    EXPECT_EQ(label->get_visible_characters(), 4);
    EXPECT_EQ(label->get_total_character_count(), 8);
    // An outline draws each glyph twice, the outlines first.
    label->set_visible_characters(-1);
    label->add_theme_constant_override("outline_size", 6);
    EXPECT_EQ(quads(), 12u);
}

TEST_F(DrawTest, HiddenLayersAndControlsAreNotRedrawnOrHit) {
    CanvasLayer* l = add_layer(5);
    auto* c = l->add<Control>();
    c->set_size({100, 100});
    ui->layout();
    EXPECT_EQ(ui->control_at({50, 50}), c);
    l->hide();
    EXPECT_EQ(ui->control_at({50, 50}), nullptr);
    // The layer is shown again first, so that the next miss can come only from the control's own
    // hide().
    l->show();
    c->hide();
    EXPECT_EQ(ui->control_at({50, 50}), nullptr);
}

TEST(CanvasDrawList, PrimitivesKeepTheirShape) {
    CanvasDrawList dl;
    dl.add_circle({50, 50}, 10, {1, 0, 0, 1});
    // A 24-sided polygon inscribed in this circle has an area of about 310.6 against 314.2 for the
    // true disc, which is within the tolerance.
    EXPECT_NEAR(coverage(dl).of({1, 0, 0, 1}), 3.14159f * 100, 5.0f);  // 24 sides
    dl.clear();
    dl.add_polyline({{0, 0}, {100, 0}, {100, 100}}, {0, 1, 0, 1}, 4);
    EXPECT_NEAR(coverage(dl).of({0, 1, 0, 1}), 2 * 100 * 4, 20.0f);
    dl.clear();
    // A concave polygon (a four-pointed star) is ear-clipped, not fanned.
    std::vector<Vec2> star;
    for (int j = 0; j < 8; ++j) {
        // Odd points sit at radius 5.6 and even ones at 20. The line between neighbouring tips
        // passes 14.1 from the centre, so the odd points are real notches.
        float a = 6.2831853f * float(j) / 8 - 1.5707963f, d = j % 2 ? 0.28f * 20 : 20;
        star.push_back(Vec2(d * std::cos(a), d * std::sin(a)));
    }
    dl.add_polygon(star, {{1, 1, 1, 1}});
    float want = 0;
    for (size_t i = 0; i < star.size(); ++i) {
        Vec2 a = star[i], b = star[(i + 1) % star.size()];
        // Shoelace sum; its sign depends on the winding, hence the fabs below. A fan from the
        // first tip would fold over the notches, and coverage() would report more than this.
        want += (a.x * b.y - b.x * a.y) * 0.5f;
    }
    EXPECT_NEAR(coverage(dl).of({1, 1, 1, 1}), std::fabs(want), 1.0f);
    dl.clear();
    dl.add_arc({0, 0}, 30, 0.0f, 3.14159265f, 32, {0, 0, 1, 1}, 2);
    EXPECT_NEAR(coverage(dl).of({0, 0, 1, 1}), 3.14159f * 30 * 2, 4.0f);
}

}  // namespace
}  // namespace eng

namespace eng {
namespace {

TEST(TextureRect, StretchModesPlaceThePicture) {
    auto img = Image::create(200, 100);
    auto tex = ImageTexture::create_from_image(img);
    // Expected results for a 200 x 100 picture in a 400 x 400 control. Keeping the aspect scales
    // by min(2, 4) = 2 to 400 x 200; covering scales by 4 to 800 x 400, of which the middle half
    // shows, hence uv x 0.25 and width 0.5. Tiling repeats 400 / 200 = 2 times across and 400 /
    // 100 = 4 times down.
    struct Case {
        TextureRect::StretchMode mode;
        Rect2 rect, uv;
    } cases[] = {
        {TextureRect::STRETCH_SCALE, {0, 0, 400, 400}, {0, 0, 1, 1}},
        {TextureRect::STRETCH_KEEP, {0, 0, 200, 100}, {0, 0, 1, 1}},
        {TextureRect::STRETCH_KEEP_CENTERED, {100, 150, 200, 100}, {0, 0, 1, 1}},
        {TextureRect::STRETCH_KEEP_ASPECT, {0, 0, 400, 200}, {0, 0, 1, 1}},
        {TextureRect::STRETCH_KEEP_ASPECT_CENTERED, {0, 100, 400, 200}, {0, 0, 1, 1}},
        {TextureRect::STRETCH_KEEP_ASPECT_COVERED, {0, 0, 400, 400}, {0.25f, 0, 0.5f, 1}},
        {TextureRect::STRETCH_TILE, {0, 0, 400, 400}, {0, 0, 2, 4}},
    };
    TextureRect t;
    t.set_texture(tex);
    EXPECT_EQ(t.get_combined_minimum_size(), Vec2(200, 100));
    t.set_expand_mode(TextureRect::EXPAND_IGNORE_SIZE);
    EXPECT_EQ(t.get_combined_minimum_size(), Vec2(0, 0));
    t.set_size({400, 400});
    for (auto& c : cases) {
        // The mode can change between calls with no layout in between, because picture_rect is
        // asked again for each case.
        t.stretch_mode = c.mode;
        Rect2 r, uv;
        t.picture_rect(r, uv);
        test::expect_rect(r, c.rect, "rect");
        EXPECT_EQ(uv, c.uv) << int(c.mode);
    }
}

TEST_F(DrawTest, SizeIsKnownAsSoonAsAdded) {
    auto* c = new ColorRect({0, 0, 0, 1});
    // The anchors are set while the control has no parent, so the size has to be worked out on
    // joining the tree; no layout() call comes before the check.
    c->set_anchors_preset(Control::PRESET_FULL_RECT);
    add_layer(1)->add_child(c);
    EXPECT_EQ(c->get_size(), ui->get_visible_size());
}

}  // namespace
}  // namespace eng
