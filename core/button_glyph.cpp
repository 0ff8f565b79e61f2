// Button glyphs and prompt rows: choosing the binding to show, its look in the controller
// layout in use, the drawing of key caps, mice, pad buttons, sticks, D-pads and triggers,
// and the parsing of "{action}" placeholders into rows.
#include "core/button_glyph.h"

#include "core/input_setup.h"
#include "core/settings.h"
#include "engine/input/input.h"
#include "engine/render/font.h"
#include "engine/ui/style_box.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cmath>
#include <numbers>

using eng::Color;
using eng::Rect2;
using eng::Vec2;

namespace {

// A glyph turns an action name into a binding code, the code into a Look, and the Look into
// drawing calls. choose_code picks the code and sets the minimum size, while _draw works out the
// Look afresh on each redraw and hands it to the method for its shape. Prompt rows sit on top of
// this: parse_row splits the text, and row makes labels and glyphs from the pieces. While in the
// tree, a glyph listens to Settings' device_changed signal and chooses its code again when it
// fires.
const std::string_view SEPARATOR = "  \xC2\xB7  ";  // two blanks, a middle dot, two blanks

// look_of picks entries by position, so the order inside each array matters. face is indexed by
// the button number itself, the pairs by a comparison: shoulder[n == 10] gives entry 0 for button
// 9 and entry 1 for button 10.
struct Layout {
    std::array<const char*, 4> face;      // buttons 0..3: a letter, or a PlayStation shape
    std::array<Color, 4> face_colour;
    const char* shoulder[2];              // buttons 9, 10
    const char* back_start[2];            // buttons 4, 6
    const char* trigger[2];               // axes 4, 5
    const char* stick_press[2];           // buttons 7, 8
};

const Layout XBOX = {{"A", "B", "X", "Y"},
                     {UIStyle::rgb(0x5bc236), UIStyle::rgb(0xe0393e), UIStyle::rgb(0x2f7de1), UIStyle::rgb(0xf2c230)},
                     {"LB", "RB"},
                     {"View", "Menu"},
                     {"LT", "RT"},
                     {"L", "R"}};
// The face entries are shape names that draw_face compares as strings and draws with lines. A name
// it doesn't know would be printed as text, so both places must change together.
const Layout PS = {{"cross", "circle", "square", "triangle"},
                   {UIStyle::rgb(0x7aa6ff), UIStyle::rgb(0xff6d6d), UIStyle::rgb(0xff8ad8), UIStyle::rgb(0x4fd6a6)},
                   {"L1", "R1"},
                   {"Create", "Options"},
                   {"L2", "R2"},
                   {"L3", "R3"}};
// The numbers stay the same while the letters move: button 0 reads B here and A in the XBOX table.
const Layout NIN = {{"B", "A", "Y", "X"},
                    {UIStyle::rgb(0xd9d4e6), UIStyle::rgb(0xd9d4e6), UIStyle::rgb(0xd9d4e6), UIStyle::rgb(0xd9d4e6)},
                    {"L", "R"},
                    {"\xE2\x88\x92", "+"},  // minus sign
                    {"ZL", "ZR"},
                    {"L", "R"}};

// Any kind other than the two tested gets XBOX, in line with the default of pad_kind and
// pad_kind_of.
const Layout& layout_of(std::string_view kind) {
    if (kind == "ps") return PS;
    if (kind == "nintendo") return NIN;
    return XBOX;
}

bool contains(std::string_view hay, std::string_view needle) { return hay.find(needle) != std::string_view::npos; }

std::string_view trimmed(std::string_view s) {
    auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; };
    while (!s.empty() && blank(s.front())) s.remove_prefix(1);
    while (!s.empty() && blank(s.back())) s.remove_suffix(1);
    return s;
}

// Cuts the text at each SEPARATOR and drops pieces that are blank after trimming. When only a
// separator stands between two placeholders, nothing is added, and the row's own gap keeps them
// apart.
void add_text_pieces(std::vector<ButtonGlyph::RowPiece>& out, std::string_view text) {
    while (true) {
        size_t at = text.find(SEPARATOR);
        // For the last piece at is npos, and substr then takes all that is left, so the tail needs
        // no case of its own.
        std::string_view piece = trimmed(text.substr(0, at));
        if (!piece.empty()) out.push_back({false, std::string(piece)});
        if (at == std::string_view::npos) break;
        text.remove_prefix(at + SEPARATOR.size());
    }
}

// The radius is rounded and held at 0 or more because draw_key passes its radius less 2, which
// goes negative when the key's shorter side is under 10.
eng::Ref<eng::StyleBoxFlat> rounded(const Color& fill, float radius, const Color& border = {}, int border_width = 0) {
    auto b = std::make_shared<eng::StyleBoxFlat>();
    b->set_bg_color(fill);
    b->set_corner_radius_all(std::max(0, int(std::lround(radius))));
    b->set_border_width_all(border_width);
    b->set_border_color(border);
    return b;
}

}  // namespace

ButtonGlyph::ButtonGlyph() : eng::Control("ButtonGlyph") { mouse_filter = MOUSE_FILTER_IGNORE; }

std::unique_ptr<ButtonGlyph> ButtonGlyph::make(const std::string& action_name, float size) {
    auto g = std::make_unique<ButtonGlyph>();
    g->action = action_name;
    g->px = size;
    g->size_flags_vertical = SIZE_SHRINK_CENTER;
    // Comes last because it reads action to find the binding and px to set the size.
    g->choose_code();
    return g;
}

// --- choosing the code ------------------------------------------------------------------------

void ButtonGlyph::choose_code() {
    // MOVE is a marker set by row, not a binding, so it is kept. Any other code is looked up again
    // from empty: first in the table of the device last used, then in the other one. An action
    // bound only on the keyboard therefore still shows its key while a pad is in use. Without
    // Settings or a binding the code stays empty.
    if (code != MOVE) {
        code.clear();
        if (const Settings* s = Settings::instance()) {
            const BindingTable& mine = s->last_device == "kb" ? s->kb : s->pad;
            const BindingTable& other = s->last_device == "kb" ? s->pad : s->kb;
            for (const BindingTable* t : {&mine, &other}) {
                auto it = t->find(action);
                if (it == t->end()) continue;
                for (const BindingCode& c : it->second)
                    if (!c.empty()) {
                        code = c;
                        break;
                    }
                // The break above leaves only the list of codes; this one stops the second table
                // from replacing a code already found.
                if (!code.empty()) break;
            }
        }
    }
    set_custom_minimum_size(size_for(code, px));
    queue_redraw();
}

// The proportions here must fit the shapes look_of chooses, since the draw methods fill whatever
// size results. Keys grow with their name: with base 40, "Space" gives max(40, 22 + 5 * 14.4) = 94
// wide and 40 high. Triggers are 1.3 times the base wide, and the shoulder, back and start pills
// 1.5 times.
Vec2 ButtonGlyph::size_for(std::string_view c, float base) {
    if (c == MOVE) return Vec2(1.15f * base);
    auto b = InputSetup::parse_code(c);
    if (b && b->kind == ParsedBinding::Kind::key) {
        float chars = float(eng::utf8_decode(b->key).size());
        return {std::max(base, 22.0f + chars * base * 0.36f), base};
    }
    float w = base;
    if (b && b->kind == ParsedBinding::Kind::axis && (b->number == 4 || b->number == 5)) w = 1.3f * base;
    if (b && b->kind == ParsedBinding::Kind::pad &&
        (b->number == 4 || b->number == 6 || b->number == 9 || b->number == 10))
        w = 1.5f * base;
    return {w, 1.15f * base};
}

// Each arrow is one character of three bytes. draw_key counts decoded characters, so arrows get
// its larger text size.
std::string ButtonGlyph::short_key(std::string_view name) {
    if (name == "Escape") return "Esc";
    if (name == "Control") return "Ctrl";
    if (name == "Up") return "\xE2\x86\x91";
    if (name == "Down") return "\xE2\x86\x93";
    if (name == "Left") return "\xE2\x86\x90";
    if (name == "Right") return "\xE2\x86\x92";
    return std::string(name);
}

// --- layouts ----------------------------------------------------------------------------------

std::string ButtonGlyph::pad_kind_of(std::string_view controller_name) {
    std::string n(controller_name);
    // The unsigned char parameter matters: tolower is undefined for negative values other than
    // EOF, and a plain char can be negative for bytes outside ASCII.
    std::transform(n.begin(), n.end(), n.begin(), [](unsigned char ch) { return char(std::tolower(ch)); });
    // The words may stand anywhere in the lower-cased name. This list is tried first, so a name
    // that matches both lists counts as "ps".
    for (const char* k : {"ps", "dualsense", "dualshock", "sony", "playstation"})
        if (contains(n, k)) return "ps";
    for (const char* k : {"nintendo", "switch", "joy-con", "pro controller"})
        if (contains(n, k)) return "nintendo";
    return "xbox";
}

std::string ButtonGlyph::pad_kind() {
    const eng::Input& in = eng::Input::singleton();
    std::vector<int> pads = in.get_connected_joypads();
    if (pads.empty()) return "xbox";
    // With several pads connected, the first in the list decides the layout, whichever was used
    // last.
    return pad_kind_of(in.get_joy_name(pads.front()));
}

// A code that parse_code rejects, or an axis number outside 0 to 5, ends as a key cap with a
// question mark, so _draw has something to show in those cases too.
ButtonGlyph::Look ButtonGlyph::look_of(std::string_view c, std::string_view kind) {
    const Layout& lay = layout_of(kind);
    Look look;
    // Tested before parsing, as in size_for, because MOVE stands for a whole stick and not for one
    // binding.
    if (c == MOVE) return {Look::STICK, "L", KEYCAP, true};
    auto b = InputSetup::parse_code(c);
    if (!b) return {Look::KEY, "?", KEYCAP_EDGE, false};
    const int n = b->number;
    switch (b->kind) {
        case ParsedBinding::Kind::key: return {Look::KEY, short_key(b->key), KEYCAP_EDGE, false};
        case ParsedBinding::Kind::mouse: return {Look::MOUSE, std::to_string(n), HIGHLIGHT, false};
        case ParsedBinding::Kind::pad:
            if (n >= 0 && n <= 3) return {Look::FACE, lay.face[n], lay.face_colour[n], false};
            if (n == 4 || n == 6) return {Look::PILL, lay.back_start[n == 6], KEYCAP, false};
            if (n == 9 || n == 10) return {Look::PILL, lay.shoulder[n == 10], KEYCAP, false};
            if (n == 7 || n == 8) return {Look::STICK, lay.stick_press[n == 8], KEYCAP, false};
            if (n >= 11 && n <= 14) {
                static const char* arms[] = {"up", "down", "left", "right"};
                // Buttons 11 to 14 map to entries 0 to 3, so 13 gives "left". draw_dpad compares
                // these same words.
                return {Look::DPAD, arms[n - 11], HIGHLIGHT, false};
            }
            // A button the layout has no name for shows its bare number.
            return {Look::PILL, std::to_string(n), KEYCAP, false};
        case ParsedBinding::Kind::axis:
            if (n == 4 || n == 5) return {Look::TRIGGER, lay.trigger[n == 5], KEYCAP, false};
            if (n == 0 || n == 1) return {Look::STICK, "L", KEYCAP, true};
            if (n == 2 || n == 3) return {Look::STICK, "R", KEYCAP, true};
            break;
    }
    return {Look::KEY, "?", KEYCAP_EDGE, false};
}

// --- rows -------------------------------------------------------------------------------------

std::vector<ButtonGlyph::RowPiece> ButtonGlyph::parse_row(std::string_view text) {
    std::vector<RowPiece> out;
    // plain_from is the first byte not yet put out, and i the one being looked at. In "Press
    // {jump}" the brace is at 6 and j stops at 11, which gives the text "Press" and the
    // placeholder "jump"; both then move to 12, the end.
    size_t plain_from = 0, i = 0;
    while (i < text.size()) {
        if (text[i] != '{') {
            ++i;
            continue;
        }
        size_t j = i + 1;
        while (j < text.size() && ((text[j] >= 'a' && text[j] <= 'z') || text[j] == '_')) ++j;
        // Names hold only a to z and underscores, so "{}", "{Jump}" and an unclosed "{jump" stay
        // text. In "{{jump}" the first brace fails here, and the second still opens a placeholder.
        if (j == i + 1 || j >= text.size() || text[j] != '}') {
            ++i;  // not a placeholder: the brace stays in the text
            continue;
        }
        add_text_pieces(out, text.substr(plain_from, i - plain_from));
        out.push_back({true, std::string(text.substr(i + 1, j - i - 1))});
        i = plain_from = j + 1;
    }
    // Puts out what follows the last placeholder, or the whole text if there was none.
    add_text_pieces(out, text.substr(plain_from));
    return out;
}

std::unique_ptr<eng::HFlowContainer> ButtonGlyph::row(const std::string& text, float size, int font_size) {
    auto flow = std::make_unique<eng::HFlowContainer>();
    flow->alignment = eng::FlowContainer::ALIGNMENT_CENTER;
    flow->add_theme_constant_override("h_separation", ROW_GAP);
    flow->add_theme_constant_override("v_separation", ROW_GAP);
    flow->mouse_filter = MOUSE_FILTER_IGNORE;
    const Settings* s = Settings::instance();
    // Read once while the row is built, so the choice between one stick and four separate glyphs
    // is fixed for this container. Without Settings it is false and the four are made.
    const bool pad = s && s->last_device == "pad";
    for (const RowPiece& p : parse_row(text)) {
        if (!p.placeholder) {
            auto l = UIStyle::label(p.text, font_size, UIStyle::INK);
            l->add_theme_color_override("font_outline_color", Color(0, 0, 0, 0.9f));
            l->add_theme_constant_override("outline_size", ROW_OUTLINE);
            l->set_vertical_alignment(eng::VAlign::CENTER);
            l->size_flags_vertical = SIZE_SHRINK_CENTER;
            flow->add(std::move(l));
        } else if (p.text == MOVE && pad) {
            auto g = make("move_forward", size);
            g->code = MOVE;
            // make has already chosen a code and size for move_forward. This second call leaves
            // MOVE in place and sets the size that goes with it, 46 for a size of 40.
            g->choose_code();
            flow->add(std::move(g));
        } else if (p.text == MOVE) {
            for (const char* a : {"move_forward", "move_left", "move_back", "move_right"}) flow->add(make(a, size));
        } else {
            flow->add(make(p.text, size));
        }
    }
    return flow;
}

// --- tree -------------------------------------------------------------------------------------

void ButtonGlyph::_enter_tree() {
    eng::Control::_enter_tree();
    Settings* s = Settings::instance();
    if (!s) return;
    // A glyph that still has a live connection to this same Settings object must not connect
    // twice, or each signal would run choose_code twice. The id is compared too, because a
    // connection number has meaning only for the object that gave it out.
    if (_settings_id == s->get_instance_id() && s->device_changed.is_connected(_device_conn)) return;
    _settings_id = s->get_instance_id();
    // The device name passed in is ignored, since choose_code reads last_device from Settings
    // itself.
    _device_conn = s->device_changed.connect(this, [this](std::string) { choose_code(); });
}

void ButtonGlyph::_exit_tree() {
    // The glyph keeps an id and not a pointer, so Settings is looked up again here. If the id
    // leads to no Settings node, the cast gives null and there is nothing to disconnect.
    if (auto* s = dynamic_cast<Settings*>(eng::node_from_id(_settings_id))) s->device_changed.disconnect(_device_conn);
    _settings_id = 0;
    _device_conn = 0;
    eng::Control::_exit_tree();
}

// --- drawing ----------------------------------------------------------------------------------

void ButtonGlyph::_draw() {
    // Worked out on each draw and not stored, so another controller layout shows from the next
    // redraw on.
    const Look look = look_of(code, pad_kind());
    switch (look.kind) {
        case Look::KEY: draw_key(look); break;
        case Look::MOUSE: draw_mouse(std::atoi(look.text.c_str())); break;
        case Look::FACE: draw_face(look); break;
        case Look::PILL: draw_pill(look); break;
        case Look::STICK: draw_stick(look); break;
        case Look::DPAD: draw_dpad(look.text); break;
        case Look::TRIGGER: draw_trigger(look); break;
    }
}

// Centres text on a point by measuring it. draw_string takes the left end of the baseline, so the
// line's top is found first and the ascent added: with centre.y 30, height 20 and ascent 15, the
// baseline is 30 - 10 + 15 = 35. Without a font or text, nothing is drawn.
void ButtonGlyph::draw_text_centred(const std::string& text, Vec2 centre, float size, const Color& colour) {
    eng::Ref<eng::Font> f = UIStyle::HEAD();
    if (!f) f = get_theme_font();
    if (!f || text.empty()) return;
    int fs = std::max(1, int(std::lround(size)));
    float w = f->string_width(eng::utf8_decode(text), fs);
    float baseline = centre.y - f->get_height(fs) * 0.5f + f->get_ascent(fs);
    draw_string(f, {centre.x - w * 0.5f, baseline}, text, eng::HAlign::LEFT, -1.0f, fs, colour);
}

void ButtonGlyph::draw_key(const Look& look) {
    const Vec2 s = _size;
    const float radius = std::min(s.x, s.y) * 0.2f;
    draw_style_box(rounded(KEYCAP_EDGE, radius), {{0, 0}, s});
    // The face is inset by 3 at the left, right and top but by 6 at the bottom, so the edge colour
    // shows thicker below and the cap looks raised.
    const Rect2 face({3.0f, 3.0f}, {std::max(0.0f, s.x - 6.0f), std::max(0.0f, s.y - 9.0f)});
    draw_style_box(rounded(KEYCAP, radius - 2.0f), face);
    const float text_size = eng::utf8_decode(look.text).size() <= 2 ? 0.5f * px : 0.4f * px;
    draw_text_centred(look.text, face.position + face.size * 0.5f, text_size, KEYCAP_EDGE);
}

void ButtonGlyph::draw_mouse(int button) {
    const Vec2 s = _size;
    const float bw = 0.72f * s.y, bh = s.y;
    const Rect2 body({(s.x - bw) * 0.5f, 0.0f}, {bw, bh});
    draw_style_box(rounded(DARK2, bw * 0.5f, KEYCAP, 2), body);
    const float split = body.position.y + bh * 0.42f;
    const float cx = body.position.x + bw * 0.5f;
    const float inner_r = std::max(0.0f, bw * 0.5f - 2.0f);
    // Buttons 1 and 2 light the left or right half above the split, button 3 lights the wheel
    // further down, and other numbers light nothing. The highlight is inset by 2 to stay inside
    // the body's border.
    if (button == 1 || button == 2) {
        auto part = std::make_shared<eng::StyleBoxFlat>();
        part->set_bg_color(HIGHLIGHT);
        part->set_corner_radius(button == 1 ? eng::CORNER_TOP_LEFT : eng::CORNER_TOP_RIGHT, int(inner_r));
        const float x0 = button == 1 ? body.position.x + 2.0f : cx;
        draw_style_box(part, {{x0, body.position.y + 2.0f}, {bw * 0.5f - 2.0f, split - body.position.y - 2.0f}});
    }
    // The dividing lines come after the highlight so that they stay visible over its edges.
    draw_line({cx, body.position.y + 2.0f}, {cx, split}, KEYCAP, 2.0f);
    draw_line({body.position.x + 2.0f, split}, {body.position.x + bw - 2.0f, split}, KEYCAP, 2.0f);
    const Vec2 wheel(bw * 0.16f, bh * 0.2f);
    draw_style_box(rounded(button == 3 ? HIGHLIGHT : DARK, wheel.x * 0.5f, KEYCAP, 1),
                   {{cx - wheel.x * 0.5f, body.position.y + bh * 0.1f}, wheel});
}

void ButtonGlyph::draw_face(const Look& look) {
    const Vec2 c = _size * 0.5f;
    const float r = std::max(1.0f, std::min(_size.x, _size.y) * 0.5f - 1.0f);
    draw_circle(c, r, DARK2);
    // A smaller disc over a larger one leaves a ring 2 wide; draw_stick makes its rims the same
    // way.
    draw_circle(c, std::max(0.0f, r - 2.0f), DARK);
    const float k = 0.36f * px;  // the symbol's extent
    const float w = std::max(2.0f, 0.08f * px);
    if (look.text == "cross") {
        draw_line(c + Vec2(-k, -k) * 0.5f, c + Vec2(k, k) * 0.5f, look.colour, w);
        draw_line(c + Vec2(k, -k) * 0.5f, c + Vec2(-k, k) * 0.5f, look.colour, w);
    } else if (look.text == "circle") {
        draw_arc(c, k * 0.5f, 0.0f, 2.0f * std::numbers::pi_v<float>, 32, look.colour, w, true);
    } else if (look.text == "square") {
        const float h = k * 0.45f;
        // The first corner is repeated at the end to close the outline, as the triangle below does
        // too.
        draw_polyline({c + Vec2(-h, -h), c + Vec2(h, -h), c + Vec2(h, h), c + Vec2(-h, h), c + Vec2(-h, -h)}, look.colour,
                      w);
    } else if (look.text == "triangle") {
        const float h = k * 0.55f;
        const Vec2 top = c + Vec2(0, -h), left = c + Vec2(-h * 0.95f, h * 0.65f), right = c + Vec2(h * 0.95f, h * 0.65f);
        draw_polyline({top, right, left, top}, look.colour, w);
    } else {
        draw_text_centred(look.text, c, 0.5f * px, look.colour);
    }
}

void ButtonGlyph::draw_pill(const Look& look) {
    const Vec2 s = _size;
    const float h = s.y * 0.64f;
    const Rect2 pill({1.0f, (s.y - h) * 0.5f}, {std::max(0.0f, s.x - 2.0f), h});
    // A corner radius of half the height makes both ends full half circles.
    draw_style_box(rounded(DARK, h * 0.5f, DARK2, 2), pill);
    const float text_size = eng::utf8_decode(look.text).size() <= 2 ? 0.4f * px : 0.3f * px;
    draw_text_centred(look.text, pill.position + pill.size * 0.5f, text_size, look.colour);
}

void ButtonGlyph::draw_stick(const Look& look) {
    const Vec2 c = _size * 0.5f;
    const float r = std::max(1.0f, std::min(_size.x, _size.y) * 0.5f - 1.0f);
    draw_circle(c, r, WELL_RING);
    draw_circle(c, std::max(0.0f, r - 2.0f), WELL);
    const float cap = r * 0.6f;
    draw_circle(c, cap, DARK2);
    draw_circle(c, std::max(0.0f, cap - 2.0f), DARK);
    draw_text_centred(look.text, c, 0.36f * px, look.colour);
    if (!look.arrows) return;
    // Small highlight arrows in the ring between the cap and the well's rim, pointing out.
    const float at = (cap + r) * 0.5f, a = std::max(2.0f, (r - cap) * 0.45f);
    // side is d turned by a quarter, so one formula serves all four arrows. With r = 20 the cap is
    // 12, at is 16 and a is 3.6: the tip lies 18.16 from the centre and the base 14.56, both
    // between cap and rim.
    for (Vec2 d : {Vec2(0, -1), Vec2(0, 1), Vec2(-1, 0), Vec2(1, 0)}) {
        const Vec2 side(-d.y, d.x);
        const Vec2 tip = c + d * (at + a * 0.6f), base = c + d * (at - a * 0.4f);
        draw_colored_polygon({tip, base + side * a * 0.7f, base - side * a * 0.7f}, HIGHLIGHT);
    }
}

void ButtonGlyph::draw_dpad(const std::string& arm) {
    const Vec2 c = _size * 0.5f;
    const float ext = std::min(_size.x, _size.y) * 0.5f - 1.0f, half = ext * 0.34f;
    const Rect2 across({c.x - ext, c.y - half}, {2 * ext, 2 * half});
    const Rect2 down({c.x - half, c.y - ext}, {2 * half, 2 * ext});
    draw_style_box(rounded(DARK, 3.0f, DARK2, 2), across);
    draw_style_box(rounded(DARK, 3.0f, DARK2, 2), down);
    // Covers the borders where the two bars cross, so that they read as one plus shape.
    draw_rect({{c.x - half + 2, c.y - half + 2}, {2 * half - 4, 2 * half - 4}}, DARK);
    Rect2 lit;
    // Makes a lit arm reach just into the hub. With ext 20, half is 6.8 and len 12.2: "up" runs
    // from 18 above the centre to 5.8 above it, 1 past the hub's edge, and "down" mirrors that.
    const float len = ext - half - 1.0f;
    if (arm == "up") lit = {{c.x - half + 2, c.y - ext + 2}, {2 * half - 4, len}};
    else if (arm == "down") lit = {{c.x - half + 2, c.y + half - 1}, {2 * half - 4, len}};
    else if (arm == "left") lit = {{c.x - ext + 2, c.y - half + 2}, {len, 2 * half - 4}};
    else lit = {{c.x + half - 1, c.y - half + 2}, {len, 2 * half - 4}};
    draw_rect(lit, HIGHLIGHT);
}

void ButtonGlyph::draw_trigger(const Look& look) {
    const Vec2 s = _size;
    // A trapezoid, narrow at the top and wide at the bottom. The corners run in order around the
    // shape, so edge only needs the first one again to close.
    const std::vector<Vec2> shape = {{s.x * 0.22f, 2.0f}, {s.x * 0.78f, 2.0f}, {s.x - 2.0f, s.y - 2.0f}, {2.0f, s.y - 2.0f}};
    draw_colored_polygon(shape, DARK);
    std::vector<Vec2> edge = shape;
    edge.push_back(shape.front());
    draw_polyline(edge, DARK2, 2.0f);
    draw_text_centred(look.text, {s.x * 0.5f, s.y * 0.58f}, 0.36f * px, look.colour);
}
