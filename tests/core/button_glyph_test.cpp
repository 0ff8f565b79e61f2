// Button glyphs against the settings service in a fresh per-user folder: which binding a glyph
// shows and how big it is, its look in each controller layout, following the device in use,
// and prompt rows parsed into labels and glyphs.
#include "core/button_glyph.h"

#include "core/settings.h"
#include "engine/input/input.h"
#include "engine/ui/canvas_layer.h"
#include "engine/ui/label.h"
#include "engine/ui/ui_root.h"
#include "tests/support/temp_home.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using Look = ButtonGlyph::Look;

// Gives each test its own input object, scene tree and settings node. A glyph reads its binding
// from settings, so settings must be in the tree before a test makes one. settings is a raw
// pointer to a node handed over to the tree: no test deletes it, and it must not be used after
// tree.reset().
struct ButtonGlyphTest : TempHome {
    eng::Input input;
    std::unique_ptr<eng::SceneTree> tree = std::make_unique<eng::SceneTree>();
    Settings* settings = nullptr;

    void SetUp() override {
        TempHome::SetUp();
        eng::set_data_dir(QZ5_SOURCE_DIR);
        settings = new Settings(std::vector<std::string>{});
        // Points the settings at the fixture's own action map, before the node joins the tree, so
        // the bindings under test land in that map. The map belongs to input, which is declared
        // before tree and therefore outlives it.
        settings->_map = &input.map();
        tree->get_root()->add_child(settings);
    }
    void TearDown() override {
        // Reports the pads a test left connected as gone, through the same singleton connect_pad
        // uses, while the tree still stands. The layout tests expect "xbox" with no controller
        // connected, so a leftover name would matter.
        for (int d : eng::Input::singleton().get_connected_joypads()) eng::Input::singleton().joy_connection_changed(d, false);
        tree.reset();
        eng::set_data_dir({});
        TempHome::TearDown();
    }
    // Uses device 0 every time, so a second call gives the first controller a new name instead of
    // adding another one.
    void connect_pad(const std::string& name) { eng::Input::singleton().joy_connection_changed(0, true, name); }
    // The device switch as the player makes it: a controller button, then a key.
    void press_pad() { settings->_track_device(eng::joy_button_event(0, 0, true)); }
    // Like press_pad, hands the event straight to the settings' device tracking, so the switch has
    // happened when the call returns and no frame has to run.
    void press_key() { settings->_track_device(eng::key_event("Space", true)); }
    // Adds a fresh canvas layer under the root. What a test adds to it is inside the tree, which a
    // glyph needs in order to follow the device.
    eng::CanvasLayer* layer() {
        auto* l = new eng::CanvasLayer(8);
        tree->get_root()->add_child(l);
        return l;
    }
    // Lists the codes of a row's direct children in order. The cast skips labels, so the text in a
    // row does not affect the result.
    static std::vector<std::string> codes_of(eng::Node* row) {
        std::vector<std::string> out;
        for (eng::Node* n : row->get_children())
            if (auto* g = dynamic_cast<ButtonGlyph*>(n)) out.push_back(g->code);
        return out;
    }
};

TEST_F(ButtonGlyphTest, JumpIsASpaceKeyThenTheBottomFaceButton) {
    auto* glyph = layer()->add(ButtonGlyph::make("jump"));
    EXPECT_EQ(glyph->action, "jump");
    EXPECT_EQ(glyph->code, "key:Space");
    // Space has five letters: 22 + 5 * 46 * 0.36 = 104.8 at the default size of 46.
    EXPECT_NEAR(glyph->custom_minimum_size.x, 104.8f, 1e-3f);
    EXPECT_FLOAT_EQ(glyph->custom_minimum_size.y, 46.0f);
    EXPECT_EQ(glyph->mouse_filter, eng::Control::MOUSE_FILTER_IGNORE);

    press_pad();
    // Stops the test here if the device did not switch, since the pad checks below would then say
    // nothing about the glyph.
    ASSERT_EQ(settings->last_device, "pad");
    EXPECT_EQ(glyph->code, "pad:0");
    // Pad glyphs are taller than keys: 46 * 1.15 = 52.9.
    EXPECT_NEAR(glyph->custom_minimum_size.y, 52.9f, 1e-3f);
    EXPECT_FLOAT_EQ(glyph->custom_minimum_size.x, 46.0f);
    const Look look = ButtonGlyph::look_of(glyph->code, ButtonGlyph::pad_kind());
    EXPECT_EQ(look.kind, Look::FACE);
    EXPECT_EQ(look.text, "A");  // no controller connected: the Xbox layout
    EXPECT_EQ(look.colour, UIStyle::rgb(0x5bc236));

    press_key();
    EXPECT_EQ(glyph->code, "key:Space");
}

TEST_F(ButtonGlyphTest, TheLayoutFollowsTheFirstControllersName) {
    // With no controller connected the layout falls back to Xbox, as it does for the unrecognised
    // name in the table.
    EXPECT_EQ(ButtonGlyph::pad_kind(), "xbox");
    struct Case {
        const char* name;
        const char* kind;
        const char* jump;
    } cases[] = {
        {"DualSense Wireless Controller", "ps", "cross"},
        {"PS4 Controller", "ps", "cross"},
        {"Sony Interactive Entertainment Wireless Controller", "ps", "cross"},
        {"Nintendo Switch Pro Controller", "nintendo", "B"},
        {"Pro Controller", "nintendo", "B"},
        {"Joy-Con (L/R)", "nintendo", "B"},
        {"Xbox Series X Controller", "xbox", "A"},
        {"Generic USB Gamepad", "xbox", "A"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Replaces the previous case's name on device 0, so pad_kind has to follow a rename
        // without a disconnect in between.
        connect_pad(c.name);
        EXPECT_EQ(ButtonGlyph::pad_kind(), c.kind);
        EXPECT_EQ(ButtonGlyph::look_of("pad:0", ButtonGlyph::pad_kind()).text, c.jump);
    }
    // Only the first connected controller counts.
    eng::Input::singleton().joy_connection_changed(3, true, "DualSense Wireless Controller");
    // Device 0 is still connected from the loop, so it stays first although device 3 was added
    // later; the PlayStation name on device 3 must not win.
    connect_pad("Xbox Wireless Controller");
    EXPECT_EQ(ButtonGlyph::pad_kind(), "xbox");
}

// Codes name a physical position, so the letters differ by layout: pad:0 is A on Xbox and B on
// Nintendo, and pad:1 the reverse. A pad button without a label shows its number, while a code
// that cannot be read, such as "pad:x" or an empty one, becomes a key with "?".
TEST_F(ButtonGlyphTest, LooksPerLayout) {
    struct Case {
        const char* code;
        Look::Kind kind;
        const char* xbox;
        const char* ps;
        const char* nintendo;
    } cases[] = {
        {"pad:1", Look::FACE, "B", "circle", "A"},
        {"pad:2", Look::FACE, "X", "square", "Y"},
        {"pad:3", Look::FACE, "Y", "triangle", "X"},
        {"pad:9", Look::PILL, "LB", "L1", "L"},
        {"pad:10", Look::PILL, "RB", "R1", "R"},
        {"pad:4", Look::PILL, "View", "Create", "\xE2\x88\x92"},
        {"pad:6", Look::PILL, "Menu", "Options", "+"},
        {"axis:4:1", Look::TRIGGER, "LT", "L2", "ZL"},
        {"axis:5:1", Look::TRIGGER, "RT", "R2", "ZR"},
        {"pad:7", Look::STICK, "L", "L3", "L"},
        {"pad:8", Look::STICK, "R", "R3", "R"},
        {"pad:12", Look::DPAD, "down", "down", "down"},
        {"pad:13", Look::DPAD, "left", "left", "left"},
        {"pad:5", Look::PILL, "5", "5", "5"},
        {"pad:20", Look::PILL, "20", "20", "20"},
        {"axis:1:-1", Look::STICK, "L", "L", "L"},
        {"axis:2:1", Look::STICK, "R", "R", "R"},
        {"axis:7:1", Look::KEY, "?", "?", "?"},
        {"move", Look::STICK, "L", "L", "L"},
        {"key:Escape", Look::KEY, "Esc", "Esc", "Esc"},
        {"key:Control", Look::KEY, "Ctrl", "Ctrl", "Ctrl"},
        {"key:Left", Look::KEY, "\xE2\x86\x90", "\xE2\x86\x90", "\xE2\x86\x90"},
        {"key:F12", Look::KEY, "F12", "F12", "F12"},
        {"mouse:3", Look::MOUSE, "3", "3", "3"},
        {"", Look::KEY, "?", "?", "?"},
        {"pad:x", Look::KEY, "?", "?", "?"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        // Must list the texts in the same order as the layouts in the loop below, because i walks
        // both together.
        const char* want[] = {c.xbox, c.ps, c.nintendo};
        int i = 0;
        for (const char* kind : {"xbox", "ps", "nintendo"}) {
            const Look l = ButtonGlyph::look_of(c.code, kind);
            EXPECT_EQ(l.kind, c.kind) << kind;
            EXPECT_EQ(l.text, want[i++]) << kind;
        }
    }
    // A stick pushed in a direction has arrows; the same kind of look for a stick press has none.
    EXPECT_TRUE(ButtonGlyph::look_of("axis:0:1", "xbox").arrows);
    EXPECT_FALSE(ButtonGlyph::look_of("pad:8", "xbox").arrows);
    EXPECT_EQ(ButtonGlyph::look_of("pad:0", "ps").colour, UIStyle::rgb(0x7aa6ff));
    EXPECT_EQ(ButtonGlyph::look_of("pad:3", "nintendo").colour, UIStyle::rgb(0xd9d4e6));
}

// At px 46 a key is 46 high and the other codes are 46 * 1.15 = 52.9 high, the empty code
// included. Widths follow the shape: a trigger is 46 * 1.3 = 59.8, a pill 46 * 1.5 = 69, and a key
// grows by 16.56 a letter from 22 but is not narrower than px.
TEST_F(ButtonGlyphTest, SizesByCode) {
    struct Case {
        const char* code;
        float w, h;
    } cases[] = {
        {"key:Space", 104.8f, 46.0f},
        {"key:W", 46.0f, 46.0f},          // 22 + 16.56 is below px
        {"key:Escape", 121.36f, 46.0f},   // sized by the name, drawn as "Esc"
        {"pad:0", 46.0f, 52.9f},
        {"axis:4:1", 59.8f, 52.9f},
        {"axis:1:-1", 46.0f, 52.9f},
        {"pad:9", 69.0f, 52.9f},
        {"pad:6", 69.0f, 52.9f},
        {"pad:7", 46.0f, 52.9f},
        {"mouse:1", 46.0f, 52.9f},
        {"move", 52.9f, 52.9f},
        {"", 46.0f, 52.9f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        eng::Vec2 s = ButtonGlyph::size_for(c.code, 46.0f);
        EXPECT_NEAR(s.x, c.w, 1e-3f);
        EXPECT_NEAR(s.y, c.h, 1e-3f);
    }
    // A second size shows which part scales: the 22 stays fixed and the letters shrink, giving 22
    // + 54 = 76.
    EXPECT_NEAR(ButtonGlyph::size_for("key:Space", 30.0f).x, 22.0f + 5 * 30.0f * 0.36f, 1e-3f);
}

TEST_F(ButtonGlyphTest, AKeyboardOnlyActionShowsItsKeyWhileThePadIsInUse) {
    // An empty code clears the pad binding, which leaves the action with its keyboard one.
    settings->bind("interact", "pad", 0, "");
    press_pad();
    // This glyph does not join the tree, so the test owns it and the pointer frees it.
    std::unique_ptr<ButtonGlyph> g(ButtonGlyph::make("interact"));
    EXPECT_EQ(g->code, "key:E");
    // And an action bound nowhere shows "?".
    settings->bind("photo", "pad", 0, "");
    // Both devices are now cleared, so the fallback to the other device finds nothing either.
    settings->bind("photo", "kb", 0, "");
    std::unique_ptr<ButtonGlyph> none(ButtonGlyph::make("photo"));
    EXPECT_EQ(none->code, "");
    EXPECT_EQ(ButtonGlyph::look_of(none->code, "xbox").text, "?");
    // An action that does not exist ends the same way as an unbound one, with an empty code and no
    // failure.
    std::unique_ptr<ButtonGlyph> unknown(ButtonGlyph::make("fly_to_moon"));
    EXPECT_EQ(unknown->code, "");
}

TEST_F(ButtonGlyphTest, OnlyGlyphsInTheTreeFollowTheDevice) {
    std::unique_ptr<ButtonGlyph> loose(ButtonGlyph::make("jump"));
    auto* l = layer();
    auto* shown = l->add(ButtonGlyph::make("jump"));
    press_pad();
    // The loose glyph took its code when it was made, on the keyboard, and nothing has told it of
    // the switch.
    EXPECT_EQ(loose->code, "key:Space");
    EXPECT_EQ(shown->code, "pad:0");
    // Taken out of the tree it stops listening; back in, it listens again.
    l->remove_child(shown);
    press_key();
    EXPECT_EQ(shown->code, "pad:0");
    l->add_child(shown);
    // The keyboard is in use at this point, so the pad goes first: both presses are then real
    // switches, and the key code at the end comes from the second one.
    press_pad();
    press_key();
    EXPECT_EQ(shown->code, "key:Space");
    // Joining the tree twice must leave one connection, not two, and the loose glyph must hold
    // none.
    EXPECT_EQ(settings->device_changed.connection_count(), 1);
    // Freed glyphs are never called again.
    shown->queue_free();
    // queue_free only marks the node; the end of the frame deletes it, and the press after that
    // would reach a dead glyph if its connection remained.
    tree->end_frame();
    press_pad();
    EXPECT_EQ(settings->device_changed.connection_count(), 0);
}

// In a piece, true marks an action and false plain text. A placeholder needs a lower-case name
// with no blanks: "{Jump}", "{}", "{ju mp}" and an unclosed brace stay text and join into one
// piece. Separators leave no piece behind, so a row of nothing but a separator is empty.
TEST_F(ButtonGlyphTest, RowsParsePlaceholdersAndSeparators) {
    using P = ButtonGlyph::RowPiece;
    struct Case {
        const char* text;
        std::vector<P> want;
    } cases[] = {
        {"{pause} Skip    {jump} Next", {{true, "pause"}, {false, "Skip"}, {true, "jump"}, {false, "Next"}}},
        {"Hold {dig}  \xC2\xB7  {attack} Punch  \xC2\xB7  Run",
         {{false, "Hold"}, {true, "dig"}, {true, "attack"}, {false, "Punch"}, {false, "Run"}}},
        {"{Jump} {} {ju mp} {jump", {{false, "{Jump} {} {ju mp} {jump"}}},
        {"a\xC2\xB7" "b", {{false, "a\xC2\xB7" "b"}}},  // a dot without the blanks is text
        {"", {}},
        {"{cam_left}{cam_right}", {{true, "cam_left"}, {true, "cam_right"}}},
        {"  \xC2\xB7  ", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(ButtonGlyph::parse_row(c.text), c.want);
    }
}

TEST_F(ButtonGlyphTest, RowBuildsLabelsAndGlyphs) {
    auto* row = layer()->add(ButtonGlyph::row("{pause} Skip    {jump} Next"));
    auto kids = row->get_children();
    // Guards the indexing below, which reads four children.
    ASSERT_EQ(kids.size(), 4u);
    auto* g0 = dynamic_cast<ButtonGlyph*>(kids[0]);
    auto* l1 = dynamic_cast<eng::Label*>(kids[1]);
    auto* g2 = dynamic_cast<ButtonGlyph*>(kids[2]);
    auto* l3 = dynamic_cast<eng::Label*>(kids[3]);
    // Checks the order of glyphs and labels through the casts, and stops before a null pointer is
    // used.
    ASSERT_TRUE(g0 && l1 && g2 && l3);
    EXPECT_EQ(g0->code, "key:Escape");
    EXPECT_EQ(g2->code, "key:Space");
    EXPECT_EQ(l1->text, "Skip");
    EXPECT_EQ(l3->text, "Next");
    EXPECT_EQ(l1->_size_ovr.at("font_size"), 32);
    EXPECT_EQ(l1->_color_ovr.at("font_color"), UIStyle::INK);
    EXPECT_EQ(l1->_color_ovr.at("font_outline_color"), eng::Color(0, 0, 0, 0.9f));
    EXPECT_EQ(l1->_const_ovr.at("outline_size"), 10);
    EXPECT_EQ(l1->vertical_alignment, eng::VAlign::CENTER);
    EXPECT_EQ(row->_const_ovr.at("h_separation"), 8);
    EXPECT_EQ(row->_const_ovr.at("v_separation"), 8);
    EXPECT_EQ(row->alignment, eng::FlowContainer::ALIGNMENT_CENTER);

    // Sizes reach the glyphs; the row's glyphs follow the device like any other.
    std::unique_ptr<eng::HFlowContainer> small(ButtonGlyph::row("{jump}", 30.0f, 20));
    EXPECT_FLOAT_EQ(dynamic_cast<ButtonGlyph*>(small->get_children()[0])->px, 30.0f);
    // kids was read before this switch, so the checks below also show that the row keeps its glyph
    // nodes and only their codes change.
    press_pad();
    EXPECT_EQ(g0->code, "pad:6");
    EXPECT_EQ(g2->code, "pad:0");
}

TEST_F(ButtonGlyphTest, MoveIsFourKeysOrOneStickByTheDeviceAtBuildTime) {
    // Built while the keyboard is in use, so the one placeholder expands into a glyph for each
    // direction.
    std::unique_ptr<eng::HFlowContainer> keys(ButtonGlyph::row("{move} Walk"));
    EXPECT_EQ(codes_of(keys.get()), (std::vector<std::string>{"key:W", "key:A", "key:S", "key:D"}));
    press_pad();
    auto* stick = layer()->add(ButtonGlyph::row("{move} Walk"));
    EXPECT_EQ(codes_of(stick), (std::vector<std::string>{"move"}));
    auto* g = dynamic_cast<ButtonGlyph*>(stick->get_children()[0]);
    // The stick stands for all four directions, but the action it carries is just the forward one;
    // code is what tells it apart.
    EXPECT_EQ(g->action, "move_forward");
    EXPECT_NEAR(g->custom_minimum_size.x, 52.9f, 1e-3f);
    // The stick keeps its shape on a device change; its owner rebuilds the row.
    press_key();
    EXPECT_EQ(g->code, "move");
}

TEST_F(ButtonGlyphTest, EveryLookDrawsHeadless) {
    auto* l = layer();
    std::vector<ButtonGlyph*> glyphs;
    for (const char* code : {"key:Space", "key:Up", "mouse:1", "mouse:2", "mouse:3", "mouse:8", "pad:0", "pad:1",
                             "pad:2", "pad:3", "pad:4", "pad:7", "pad:11", "pad:12", "pad:13", "pad:14", "pad:15",
                             "axis:4:1", "axis:0:-1", "axis:3:1", "move", ""}) {
        auto made = ButtonGlyph::make("jump");
        // The code is overwritten after the glyph is made, so looks with no bound action can be
        // drawn too. make sized the glyph for jump, so the size has to be set again to match.
        made->code = code;
        made->set_custom_minimum_size(ButtonGlyph::size_for(code, made->px));
        auto* g = l->add(std::move(made));
        glyphs.push_back(g);
    }
    for (const char* kind : {"Xbox Controller", "DualSense Wireless Controller", "Pro Controller"}) {
        connect_pad(kind);
        // Nothing else marks the glyphs as changed here, so they are asked to redraw for the new
        // controller name.
        for (ButtonGlyph* g : glyphs) g->queue_redraw();
        tree->process_frame(1.0 / 60.0);
        tree->end_frame();
        // Runs after the frame, when layout has given the glyphs their sizes, and fills the
        // canvases that the checks below read.
        eng::UiRoot::of(*tree).update_draw_lists();
        for (ButtonGlyph* g : glyphs) {
            EXPECT_GT(g->get_size().x, 0.0f) << g->code;
            // An empty canvas means the look drew nothing; even the empty code has to draw its
            // "?".
            EXPECT_FALSE(g->_canvas.empty()) << g->code << " " << kind;
        }
    }
}

}  // namespace
