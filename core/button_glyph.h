// Drawn input prompts: a small picture of the key, mouse button or controller button bound to
// an action, in the layout of the controller in use, and rows of words and such pictures
// built from texts like "{jump} Jump".
#pragma once

#include "core/ui_style.h"
#include "engine/scene/math.h"
#include "engine/ui/control.h"
#include "engine/ui/flow_container.h"

#include <memory>
#include <string>
#include <string_view>
#include <vector>

class ButtonGlyph : public eng::Control {
public:
    static constexpr float DEFAULT_SIZE = 46.0f;
    static constexpr int ROW_FONT_SIZE = 32;
    static constexpr int ROW_GAP = 8;
    static constexpr int ROW_OUTLINE = 10;
    // The code of a stick standing for all four movement actions.
    static inline const std::string MOVE = "move";

    static constexpr eng::Color KEYCAP = ui_rgb(0xf4eee2);
    static constexpr eng::Color KEYCAP_EDGE = ui_rgb(0x1d1236);
    static constexpr eng::Color DARK = ui_rgb(0x15131a);
    static constexpr eng::Color DARK2 = ui_rgb(0x2a2638);
    static constexpr eng::Color WELL = ui_rgb(0x3a3550);
    static constexpr eng::Color WELL_RING = ui_rgb(0x5b5578);
    static constexpr eng::Color HIGHLIGHT = ui_rgb(0xffcf3a);

    // What one code looks like in one controller layout: the kind of picture, the text or
    // symbol on it ("Space", "A", "cross", "LB", "up") and the colour of that text or symbol.
    struct Look {
        enum Kind { KEY, MOUSE, FACE, PILL, STICK, DPAD, TRIGGER };
        Kind kind = KEY;
        std::string text;
        eng::Color colour = KEYCAP_EDGE;
        bool arrows = false;  // sticks: the four highlight arrows
    };

    ButtonGlyph();
    const char* get_class() const override { return "ButtonGlyph"; }

    std::string action;
    std::string code;
    float px = DEFAULT_SIZE;

    // A new glyph for the action at base size `size`, its code already chosen.
    static std::unique_ptr<ButtonGlyph> make(const std::string& action, float size = DEFAULT_SIZE);
    // A centred wrapping row of labels and glyphs: "{name}" becomes a glyph, the text around
    // placeholders becomes labels, split at "  ·  " separators.
    static std::unique_ptr<eng::HFlowContainer> row(const std::string& text, float size = DEFAULT_SIZE, int font_size = ROW_FONT_SIZE);
    // "xbox", "ps" or "nintendo", from the first connected controller's name.
    static std::string pad_kind();
    static std::string pad_kind_of(std::string_view controller_name);

    // Takes the code again from the bindings (the device used last first) and sizes itself;
    // a "move" stick keeps its code.
    void choose_code();
    // The minimum size for a code at a base size.
    static eng::Vec2 size_for(std::string_view code, float px);
    // The key name as shown on a key cap ("Escape" -> "Esc", "Up" -> "↑").
    static std::string short_key(std::string_view key_name);
    static Look look_of(std::string_view code, std::string_view pad_kind);

    // One piece of a row before it becomes controls: a placeholder name or a text.
    struct RowPiece {
        bool placeholder = false;
        std::string text;
        bool operator==(const RowPiece&) const = default;
    };
    static std::vector<RowPiece> parse_row(std::string_view text);

    void _enter_tree() override;
    void _exit_tree() override;
    void _draw() override;

    eng::ObjectId _settings_id = 0;  // the settings service we listen to
    int _device_conn = 0;

private:
    void draw_key(const Look& look);
    void draw_mouse(int button);
    void draw_face(const Look& look);
    void draw_pill(const Look& look);
    void draw_stick(const Look& look);
    void draw_dpad(const std::string& arm);
    void draw_trigger(const Look& look);
    void draw_text_centred(const std::string& text, eng::Vec2 centre, float size, const eng::Color& colour);
};
