// Containers at a few sizes, anchors under the 1920 x 1080 keep-aspect-expand scaling, and
// wrapped labels settling in the second layout round.
#include "engine/ui/box_container.h"
#include "engine/ui/flow_container.h"
#include "engine/ui/grid_container.h"
#include "engine/ui/label.h"
#include "engine/ui/margin_container.h"
#include "engine/ui/scroll_container.h"
#include "ui_test_util.h"

namespace eng {
namespace {

using test::expect_rect;

// The control is fully set up before add_child, so the parent first sees it with its final flags,
// minimum and ratio. The tests keep the returned raw pointer for reading rects and do not delete
// it themselves.
Control* sized(Node* parent, Vec2 min, int hflags = Control::SIZE_FILL, int vflags = Control::SIZE_FILL,
               float ratio = 1.0f) {
    auto* c = new Control();
    c->custom_minimum_size = min;
    c->size_flags_horizontal = hflags;
    c->size_flags_vertical = vflags;
    c->size_flags_stretch_ratio = ratio;
    parent->add_child(c);
    return c;
}

// Adds nothing to the fixture but a suite name. gtest builds a new fixture object for each test,
// so a window size or tree changed in one test does not carry over to the next.
class LayoutTest : public test::UiTest {};

TEST_F(LayoutTest, BoxContainerTable) {
    constexpr int F = Control::SIZE_FILL, X = Control::SIZE_EXPAND_FILL, C = Control::SIZE_SHRINK_CENTER;
    struct Child {
        Vec2 min;
        // Main flags act along the box's own axis, vertical for a column and horizontal for a row;
        // cross flags act across it. The table is written in these terms so that rows and columns
        // read alike.
        int main_flags;
        int cross_flags;
        float ratio;
    };
    struct Case {
        const char* what;
        bool vertical;
        Vec2 size;
        int sep;
        // Shifts the group as a whole, which shows only while room is left over. In "centred
        // group" the children take 40 + 10 + 50 = 100 of 300, and half of the spare 200 goes in
        // front, so the first starts at 100. In "end group" they take 50 + 4 + 30 = 84, and the
        // whole spare 216 goes in front.
        BoxContainer::AlignmentMode align;
        std::vector<Child> kids;
        // Rects are in the box's own space. For "ratios 1:3" the room is 300 - 10 = 290, so the
        // exact shares are 72.5 and 217.5; the whole numbers 72 and 218 lie within the tolerance
        // of expect_rect. For "a minimum beats its share" an even split would give 145 each, but
        // the first child needs 200, so it gets that and the second is left with 290 - 200 = 90.
        std::vector<Rect2> want;
    } cases[] = {
        {"fill, begin", true, {200, 300}, 10, BoxContainer::ALIGNMENT_BEGIN,
         {{{50, 40}, F, F, 1}, {{60, 50}, F, F, 1}}, {{0, 0, 200, 40}, {0, 50, 200, 50}}},
        {"second expands", true, {200, 300}, 10, BoxContainer::ALIGNMENT_BEGIN,
         {{{50, 40}, F, F, 1}, {{60, 50}, X, F, 1}}, {{0, 0, 200, 40}, {0, 50, 200, 250}}},
        {"ratios 1:3", true, {200, 300}, 10, BoxContainer::ALIGNMENT_BEGIN,
         {{{50, 40}, X, F, 1}, {{60, 50}, X, F, 3}}, {{0, 0, 200, 72}, {0, 82, 200, 218}}},
        {"a minimum beats its share", true, {200, 300}, 10, BoxContainer::ALIGNMENT_BEGIN,
         {{{50, 200}, X, F, 1}, {{60, 50}, X, F, 1}}, {{0, 0, 200, 200}, {0, 210, 200, 90}}},
        {"centred group", true, {200, 300}, 10, BoxContainer::ALIGNMENT_CENTER,
         {{{50, 40}, F, F, 1}, {{60, 50}, F, F, 1}}, {{0, 100, 200, 40}, {0, 150, 200, 50}}},
        {"end group", false, {300, 100}, 4, BoxContainer::ALIGNMENT_END,
         {{{50, 20}, F, C, 1}, {{30, 10}, F, F, 1}}, {{216, 40, 50, 20}, {270, 0, 30, 100}}},
        {"row, shrink-centre across", false, {300, 100}, 4, BoxContainer::ALIGNMENT_BEGIN,
         {{{50, 20}, F, C, 1}, {{30, 10}, X, Control::SIZE_SHRINK_END, 1}},
         {{0, 40, 50, 20}, {54, 90, 246, 10}}},
        {"too small: minimums win", true, {100, 50}, 10, BoxContainer::ALIGNMENT_BEGIN,
         {{{50, 40}, X, F, 1}, {{60, 50}, X, F, 1}}, {{0, 0, 100, 40}, {0, 50, 100, 50}}},
    };
    auto* layer = add_layer(1);
    for (auto& c : cases) {
        auto* box = new BoxContainer(c.vertical);
        box->add_theme_constant_override("separation", c.sep);
        box->alignment = c.align;
        layer->add_child(box);
        // In "too small: minimums win" this asks for a height of 50 while the children need 40 +
        // 10 + 50 = 100. They keep their minimums and the second still starts at 50, rather than
        // being squeezed or overlapped.
        box->set_size(c.size);
        std::vector<Control*> kids;
        // sized() takes the horizontal flags first, so a column has to pass its cross flags there
        // and its main flags second. Without the swap a column's expand flag would act on its
        // width.
        for (auto& k : c.kids)
            kids.push_back(c.vertical ? sized(box, k.min, k.cross_flags, k.main_flags, k.ratio)
                                      : sized(box, k.min, k.main_flags, k.cross_flags, k.ratio));
        ui->layout();
        for (size_t i = 0; i < kids.size(); ++i) expect_rect(kids[i]->get_rect(), c.want[i], c.what);
        // Freed within the loop so that the next case starts with no earlier box in the layer. The
        // pointers in kids are not used after this, and the vector is built anew for the next
        // case.
        Node::free_now(box);
    }
}

TEST_F(LayoutTest, BoxMinimumSizeGrowsItsRect) {
    auto* layer = add_layer(1);
    // No size is set on the box, so its rect comes from its minimum alone: the wider child gives
    // the width, max(120, 80) = 120, and the heights add up with one gap, 30 + 6 + 40 = 76.
    auto* box = layer->add<VBoxContainer>();
    box->add_theme_constant_override("separation", 6);
    sized(box, {120, 30});
    sized(box, {80, 40});
    ui->layout();
    EXPECT_EQ(box->get_combined_minimum_size(), Vec2(120, 76));
    EXPECT_EQ(box->get_size(), Vec2(120, 76));
    // A hidden child takes no room.
    static_cast<Control*>(box->get_child(1))->hide();
    // The gap goes along with the hidden child, so the height falls from 76 to 30 and not to 36.
    // The rect has to shrink as well as grow when the minimum changes.
    ui->layout();
    EXPECT_EQ(box->get_size(), Vec2(120, 30));
}

TEST_F(LayoutTest, GridMarginCentrePanel) {
    auto* layer = add_layer(1);
    auto* grid = layer->add<GridContainer>();
    grid->set_columns(2);
    grid->add_theme_constant_override("h_separation", 4);
    grid->add_theme_constant_override("v_separation", 6);
    // A column is as wide as its widest cell and a row as tall as its tallest: columns 70 and 30,
    // rows 40 and 10. So the second column starts at 70 + 4 = 74, the second row at 40 + 6 = 46,
    // and the minimum is 104 x 56. The grid is 200 x 100, but no cell expands yet, so the extra
    // room stays unused.
    Control* a = sized(grid, {50, 20});
    Control* b = sized(grid, {30, 40});
    Control* c = sized(grid, {70, 10});
    grid->set_size({200, 100});
    ui->layout();
    expect_rect(a->get_rect(), {0, 0, 70, 40}, "grid a");
    expect_rect(b->get_rect(), {74, 0, 30, 40}, "grid b");
    expect_rect(c->get_rect(), {0, 46, 70, 10}, "grid c");
    EXPECT_EQ(grid->get_combined_minimum_size(), Vec2(104, 56));
    // With the first column and the gap taking 74 of 200, the second column gets 126. The flag is
    // written straight to the field, and the next layout() must still pick it up.
    b->size_flags_horizontal = Control::SIZE_EXPAND_FILL;  // its column takes the rest
    ui->layout();
    expect_rect(b->get_rect(), {74, 0, 126, 40}, "grid b expanded");

    auto* margin = layer->add<MarginContainer>();
    // The order is left, top, right, bottom; four different values make a swapped pair fail. The
    // child gets 200 - 10 - 30 = 160 by 100 - 20 - 40 = 40, and the minimum is its 5 x 5 plus the
    // margins, 45 x 65.
    margin->set_margins(10, 20, 30, 40);
    Control* m = sized(margin, {5, 5});
    margin->set_size({200, 100});
    ui->layout();
    expect_rect(m->get_rect(), {10, 20, 160, 40}, "margin");
    EXPECT_EQ(margin->get_combined_minimum_size(), Vec2(45, 65));

    auto* centre = layer->add<CenterContainer>();
    Control* k = sized(centre, {50, 20});
    // The odd height makes the centre fall on a half pixel: (101 - 20) / 2 = 40.5. The expected 40
    // accepts the exact value or one rounded down, while 41 would fail.
    centre->set_size({200, 101});
    ui->layout();
    expect_rect(k->get_rect(), {75, 40, 50, 20}, "centre");

    auto* panel = layer->add<PanelContainer>();
    auto style = std::make_shared<StyleBoxFlat>();
    style->content_margin[SIDE_LEFT] = style->content_margin[SIDE_RIGHT] = 16;
    style->content_margin[SIDE_TOP] = style->content_margin[SIDE_BOTTOM] = 8;
    panel->add_theme_stylebox_override("panel", style);
    // The panel is given no size, so it wraps the child's minimum plus the style's content
    // margins: 100 + 2 * 16 = 132 by 30 + 2 * 8 = 46. The child sits inside those margins at (16,
    // 8).
    Control* p = sized(panel, {100, 30});
    ui->layout();
    EXPECT_EQ(panel->get_size(), Vec2(132, 46));
    expect_rect(p->get_rect(), {16, 8, 100, 30}, "panel");
}

TEST_F(LayoutTest, FlowRowsCentreAndWrap) {
    struct Case {
        float width;
        int count;
        // Children are 40 x 20 with a gap of 8 both ways, which the test leaves at the container's
        // defaults. At width 100 two fit, 40 + 8 + 40 = 88, centred with 6 on each side; a third
        // would need 136, so it wraps and is centred alone at 30, on a row starting at 20 + 8 =
        // 28. At width 200 the three take 136 and start at 32.
        std::vector<Vec2> want;  // positions
        float min_h;
    } cases[] = {
        {100, 3, {{6, 0}, {54, 0}, {30, 28}}, 48},
        {200, 3, {{32, 0}, {80, 0}, {128, 0}}, 20},
        {30, 2, {{0, 0}, {0, 28}}, 48},  // the column widens to the widest child: one per row
    };
    auto* layer = add_layer(1);
    for (auto& c : cases) {
        // In a column, so the column's height shows the flow's height settled for its width.
        auto* col = layer->add<VBoxContainer>();
        auto* flow = col->add<HFlowContainer>();
        std::vector<Control*> kids;
        for (int i = 0; i < c.count; ++i) kids.push_back(sized(flow, {40, 20}));
        col->set_size({c.width, 0});
        // The minimum holds the column at the case's width, while the zero height leaves the
        // height to the flow inside. At width 30 the child's 40 is the larger minimum, which is
        // why both positions there have x = 0.
        col->custom_minimum_size = {c.width, 0};
        ui->layout();
        for (size_t i = 0; i < kids.size(); ++i)
            EXPECT_EQ(kids[i]->get_position(), c.want[i]) << "width " << c.width << " child " << i;
        EXPECT_EQ(flow->get_size().y, c.min_h) << c.width;
        EXPECT_EQ(col->get_size().y, c.min_h) << c.width;
        Node::free_now(col);
    }
}

TEST_F(LayoutTest, ScrollFollowsFocusAndClampsToContent) {
    auto* layer = add_layer(1);
    auto* scroll = layer->add<ScrollContainer>();
    scroll->set_size({200, 100});
    auto* list = scroll->add<VBoxContainer>();
    // With no gap, row i covers 40 * i to 40 * i + 40, which the scroll values below rely on. Ten
    // rows make 400 of content in a view 100 high.
    list->add_theme_constant_override("separation", 0);
    std::vector<Control*> rows;
    for (int i = 0; i < 10; ++i) {
        Control* r = sized(list, {50, 40});
        r->focus_mode = Control::FOCUS_ALL;
        rows.push_back(r);
    }
    ui->layout();
    EXPECT_EQ(scroll->get_content_size(), Vec2(200, 400));
    EXPECT_EQ(list->get_size(), Vec2(200, 400));
    rows[5]->grab_focus();  // rows 200..240 must come into the 100-high view
    // Showing the bottom edge at 240 in a view 100 high takes a scroll of at least 240 - 100 =
    // 140. The rect checks that follow also hold the top edge in view, so values from 140 to 200
    // pass.
    EXPECT_GE(scroll->get_v_scroll(), 140.0f);
    // No layout() runs between the focus change and this read, so scrolling has to move the rows'
    // global rects at once.
    Rect2 r = rows[5]->get_global_rect();
    EXPECT_GE(r.position.y, scroll->get_global_rect().position.y);
    EXPECT_LE(r.end().y, scroll->get_global_rect().end().y);
    // The largest useful offset is content minus view, 400 - 100 = 300. Starting from that far end
    // also makes the next focus change scroll upward, and row 0 fits whole in the view only at
    // offset 0.
    scroll->set_v_scroll(10000);
    EXPECT_EQ(scroll->get_v_scroll(), 300.0f);
    rows[0]->grab_focus();
    EXPECT_EQ(scroll->get_v_scroll(), 0.0f);
}

// Anchors on the design screen: 1920 x 1080 widened or heightened to the window's aspect.
TEST_F(LayoutTest, AnchorPresetsAtTwoWindowSizes) {
    struct Win {
        int w, h;
        // The scale is the smaller of w / 1920 and h / 1080, and the visible size is the window
        // divided by it. For 1280 x 1024 that is min(0.667, 0.948) = 0.667, giving 1920 x 1536;
        // for 2560 x 1080 it is 1, and the extra width becomes visible room.
        Vec2 visible;
    } wins[] = {{1920, 1080, {1920, 1080}}, {1280, 1024, {1920, 1536}}, {2560, 1080, {2560, 1080}},
                {960, 540, {1920, 1080}}};
    auto* layer = add_layer(1);
    auto* full = new Control();
    full->set_anchors_preset(Control::PRESET_FULL_RECT);
    layer->add_child(full);
    auto* centre = new Control();
    centre->custom_minimum_size = {200, 100};
    centre->set_anchors_and_offsets_preset(Control::PRESET_CENTER);
    layer->add_child(centre);
    auto* corner = new Control();
    corner->custom_minimum_size = {200, 100};
    // The last argument keeps the right and bottom edges 10 inside the screen. At 1920 x 1080 the
    // left edge is 1920 - 10 - 200 = 1710 and the top is 1080 - 10 - 100 = 970.
    corner->set_anchors_and_offsets_preset(Control::PRESET_BOTTOM_RIGHT, Control::PRESET_MODE_MINSIZE, 10);
    layer->add_child(corner);
    auto* ratio = new Control();
    // The offsets are left alone, so position and size are pure fractions of the screen. At 1920 x
    // 1080 the rect runs from 480 to 1440 across and from 216 to 864 down.
    ratio->anchor[SIDE_LEFT] = 0.25f;
    ratio->anchor[SIDE_RIGHT] = 0.75f;
    ratio->anchor[SIDE_TOP] = 0.2f;
    ratio->anchor[SIDE_BOTTOM] = 0.8f;
    layer->add_child(ratio);
    // Right edge, 120 px from the top, growing leftward from its minimum width.
    auto* card = new Control();
    card->custom_minimum_size = {300, 80};
    // Both side anchors lie on the right edge and both vertical offsets are 120, so the anchors
    // alone describe an empty rect. The minimum of 300 x 80 supplies the size, and the grow
    // direction decides that the width extends to the left and not off the screen.
    card->set_anchors_preset(Control::PRESET_TOP_RIGHT);
    card->grow_horizontal = Control::GROW_DIRECTION_BEGIN;
    card->offset[SIDE_TOP] = card->offset[SIDE_BOTTOM] = 120;
    layer->add_child(card);
    // The same controls go through all four sizes without their anchors or offsets being set
    // again, so a rect left over from the previous window size would fail.
    for (auto& w : wins) {
        ui->set_window_size(w.w, w.h);
        ui->layout();
        Vec2 v = w.visible;
        EXPECT_EQ(ui->get_visible_size(), v) << w.w << "x" << w.h;
        expect_rect(full->get_rect(), {0, 0, v.x, v.y}, "full");
        expect_rect(centre->get_rect(), {v.x / 2 - 100, v.y / 2 - 50, 200, 100}, "centre");
        expect_rect(corner->get_rect(), {v.x - 210, v.y - 110, 200, 100}, "corner");
        expect_rect(ratio->get_rect(), {v.x * 0.25f, v.y * 0.2f, v.x * 0.5f, v.y * 0.6f}, "ratio");
        expect_rect(card->get_rect(), {v.x - 300, 120, 300, 80}, "card");
        // In window pixels everything scales by one factor.
        float s = ui->get_scale();
        EXPECT_NEAR(ui->design_to_window(centre->get_global_rect().end()).x, (v.x / 2 + 100) * s, 0.01f);
        // The visible width times the scale gives the whole window width, 1920 * 0.667 = 1280 for
        // the second window, so no bars are left at the sides.
        EXPECT_NEAR(v.x * s, float(w.w), 0.01f);
    }
}

TEST_F(LayoutTest, SetPositionAndSizeMoveTheOffsets) {
    auto* layer = add_layer(1);
    auto* c = layer->add<Control>();
    c->set_anchors_preset(Control::PRESET_CENTER, true);
    c->set_position({100, 50});
    c->set_size({30, 20});
    ui->layout();
    expect_rect(c->get_rect(), {100, 50, 30, 20}, "placed");
    // Placing the control keeps its anchors and rewrites its offsets. The left anchor is at half
    // of 1920, so a position of 100 is stored as -860.
    EXPECT_FLOAT_EQ(c->offset[SIDE_LEFT], 100 - 960);
    // The centre moves to 1280, and 1280 - 860 = 420. The height stays 1080, so y stays 50.
    ui->set_window_size(2560, 1080);  // the anchors move it with the centre
    ui->layout();
    expect_rect(c->get_rect(), {420, 50, 30, 20}, "moved with centre");
    // A minimum larger than the size grows the rect; both ways about the centre when asked.
    c->grow_horizontal = Control::GROW_DIRECTION_BOTH;
    // The width has to grow from 30 to 50, and the extra 20 is split evenly, so the left edge goes
    // from 420 to 410.
    c->set_custom_minimum_size({50, 20});
    ui->layout();
    expect_rect(c->get_rect(), {410, 50, 50, 20}, "grown both ways");
}

TEST_F(LayoutTest, WrappedLabelSettlesAtItsMinimumWidth) {
    auto* layer = add_layer(1);
    auto* col = layer->add<VBoxContainer>();
    auto* label = new Label(
        "The records are spinning again, and every street of the city hums along with the bass line.");
    label->autowrap_mode = TextWrap::WORD_SMART;
    // This width decides where the lines break, and so the height, which is left at 0 for the text
    // to fill.
    label->custom_minimum_size = {508, 0};
    label->add_theme_font_size_override("font_size", 27);
    col->add_child(label);
    auto* below = sized(col, {10, 10});
    ui->layout();  // one call: the rounds inside settle the height from the width
    EXPECT_EQ(label->get_size().x, 508.0f);
    int lines = label->get_line_count();
    EXPECT_GE(lines, 2);
    for (auto& l : label->_lines()) EXPECT_LE(l.width, 508.0f);
    float lh = label->get_line_height(), sp = float(label->get_theme_constant("line_spacing"));
    // Line spacing counts between lines and not after the last one: three lines would take three
    // line heights and two spacings.
    EXPECT_FLOAT_EQ(label->get_size().y, lh * float(lines) + sp * float(lines - 1));
    // The control below depends on the label's settled height. If the column were arranged with
    // the height known before wrapping, this would fail even with the label itself correct.
    EXPECT_FLOAT_EQ(below->get_position().y, label->get_size().y + float(col->get_separation()));
    // Words keep their places while typing: the size does not follow visible characters.
    Vec2 before = label->get_size();
    label->set_visible_characters(5);
    ui->layout();
    EXPECT_EQ(label->get_size(), before);
    // Wider: fewer lines.
    label->custom_minimum_size = {1500, 0};
    // The new minimum was written straight to the field of a label already in the tree, so the
    // label is told of it explicitly before the layout.
    label->update_minimum_size();
    ui->layout();
    EXPECT_EQ(label->get_line_count(), 1);
}

// A label keeps what its theme gave it between layouts: every way the answer can change since
// (a theme's item, its default size, an override, another themed ancestor) shows in the next.
TEST_F(LayoutTest, LabelSizeFollowsEveryThemeChange) {
    auto* layer = add_layer(1);
    auto* outer = layer->add<Control>();
    auto* inner = outer->add<Control>();
    auto* label = new Label("Spin the record");
    inner->add_child(label);
    auto theme = std::make_shared<Theme>();
    outer->set_theme(theme);
    // Each reading runs a layout first. The theme changes below make no call to
    // update_minimum_size(), so they have to reach the label on their own.
    auto height = [&] {
        ui->layout();
        return label->get_size().y;
    };
    const float plain = height();
    ASSERT_GT(plain, 0.0f);
    // The size goes from 16 to 40, a factor of 2.5. The check asks for more than 1.5, which leaves
    // room for rounding of the line height.
    theme->set_default_font_size(40);
    const float big = height();
    EXPECT_GT(big, plain * 1.5f) << "the theme's default size";
    // An item set for the label type must win over the theme's default size, so 20 applies
    // although 40 is still set.
    theme->set_font_size("font_size", "Label", 20);
    const float label_sized = height();
    EXPECT_LT(label_sized, big) << "the theme's size for labels";
    // A second line is needed because line spacing has no effect on the height of a single one.
    // The text is a plain field, hence the explicit update.
    label->text = "Spin\nthe record";
    label->update_minimum_size();
    const float two_lines = height();
    // Read before the theme changes it. Two lines have one gap, so a new spacing changes the
    // height by exactly the new value minus this one.
    const float sp0 = float(label->get_theme_constant("line_spacing"));
    theme->set_constant("line_spacing", "Label", 30);
    EXPECT_FLOAT_EQ(height(), two_lines - sp0 + 30.0f) << "the theme's line spacing";
    auto nearer = std::make_shared<Theme>();
    // Three times the size of 20 that the outer theme gives, so the height must more than double.
    // Taking this theme away again must bring back the earlier height exactly.
    nearer->set_font_size("font_size", "Label", 60);
    inner->set_theme(nearer);
    EXPECT_GT(height(), two_lines * 2.0f) << "a nearer themed ancestor";
    inner->set_theme(nullptr);
    EXPECT_FLOAT_EQ(height(), two_lines - sp0 + 30.0f);
    label->add_theme_constant_override("line_spacing", 10);
    EXPECT_FLOAT_EQ(height(), two_lines - sp0 + 10.0f) << "the label's own override";
    // Moved out from under the themed controls: the default theme's size 16 answers.
    inner->remove_child(label);
    // The override of 10 moves along with the label, so both sides of the comparison have the same
    // gap and the drop in height comes from the font size, 16 against 20.
    layer->add_child(label);
    EXPECT_LT(height(), two_lines - sp0 + 10.0f) << "no themed ancestor";
}

}  // namespace
}  // namespace eng
