// The speech balloon: one drawn box with a tail, a name, the typed line and the prompt hint,
// placed every frame over the speaker's head (or at the foot of the screen).
#include "ui/speech_bubbles.h"

#include "core/settings.h"
#include "core/ui_style.h"
#include "engine/input/input.h"
#include "engine/input/input_map.h"
#include "engine/render/camera_3d.h"
#include "engine/render/render_scene.h"
#include "engine/scene/node3d.h"
#include "engine/ui/box_container.h"
#include "engine/ui/label.h"

#include <algorithm>
#include <cmath>

using eng::Color;
using eng::Vec2;
using eng::Vec3;

namespace {

// Both colours do double duty: FILL also paints the inner tail and BORDER the outer tail and the
// spoken text, so changing one here keeps box and tail matched.
const Color FILL = UIStyle::rgb(0xfffdf6);
const Color BORDER = UIStyle::rgb(0x16141b);

// Counts the bytes that are not UTF-8 continuation bytes (10xxxxxx), so the three-byte "▸" counts
// as one character.
int utf8_length(const std::string& s) {
    int n = 0;
    for (unsigned char c : s)
        if ((c & 0xC0) != 0x80) ++n;
    return n;
}

// A string is taken as it stands because writing it as JSON would put quotes around it; a number 3
// becomes "3".
std::string as_text(const eng::Json& v) {
    if (v.is_string()) return v.get<std::string>();
    return eng::stringify_json(v);
}

}  // namespace

const std::vector<std::string> SpeechBubbles::ADVANCE_ACTIONS = {"interact", "jump", "attack", eng::kUiAccept};

// ------------------------------------------------------------------ the balloon

SpeechBubbles::Bubble::Bubble() : eng::Control("Bubble") {
    mouse_filter = MOUSE_FILTER_IGNORE;
    style = std::make_shared<eng::StyleBoxFlat>();
    style->bg_color = FILL;
    style->border_color = BORDER;
    style->set_border_width_all(4);
    style->set_corner_radius_all(26);
    style->shadow_color = Color(0.0f, 0.0f, 0.0f, 0.35f);
    style->shadow_size = 8;
    style->shadow_offset = Vec2(4.0f, 6.0f);
}

void SpeechBubbles::Bubble::_draw() {
    const Vec2 sz = get_size();
    const float w = sz.x, h = sz.y;
    if (!has_tip) {
        draw_style_box(style, {{0, 0}, sz});
        return;
    }
    // The tip is given in the layer's coordinates, while drawing happens relative to the balloon's
    // own corner.
    const Vec2 t = tip - get_position();
    // Keeps the tail's base 40 px clear of the rounded ends: at width 560 its centre stays within
    // 40 to 520. The inner max keeps the clamp's upper bound from falling below the lower one on a
    // narrow box.
    const float bx = std::clamp(t.x, 40.0f, std::max(40.0f, w - 40.0f));
    draw_colored_polygon({{bx - 22.0f, h - 6.0f}, {bx + 22.0f, h - 6.0f}, t}, BORDER);
    // The box covers the dark triangle's base; the light one merges the tail into the fill.
    draw_style_box(style, {{0, 0}, sz});
    // The light tail ends 9 px short of the dark one, which leaves a dark rim around it. A tip
    // lying on the base has no direction to normalise, so it is used unchanged.
    Vec2 to_base = Vec2(bx, h) - t;
    Vec2 inner = glm::length(to_base) > 1e-3f ? t + glm::normalize(to_base) * 9.0f : t;
    draw_colored_polygon({{bx - 15.0f, h - 8.0f}, {bx + 15.0f, h - 8.0f}, inner}, FILL);
}

// ------------------------------------------------------------------ the layer

SpeechBubbles::SpeechBubbles() : eng::CanvasLayer(LAYER, "SpeechBubbles") {
    _bubble = add<Bubble>();
    // The lambda's parameter hides the member of the same name; the member itself is assigned
    // after add_with returns.
    _box = _bubble->add_with<eng::VBoxContainer>([&](eng::VBoxContainer* _box) {
        _box->set_name("Content");
        _box->set_mouse_filter(eng::Control::MOUSE_FILTER_IGNORE);
        _box->add_theme_constant_override("separation", 6);
        _box->set_position({26.0f, 16.0f});
    });

    // 26 px of margin on each side, matching the content's x position: 560 - 52 = 508.
    const float inner = WIDTH - 52.0f;
    auto name_owner = UIStyle::label("", 22, UIStyle::rgb(0xb3202d));
    // The plain pointer is taken before the move, since the box owns the label afterwards and
    // name_owner is empty.
    _name = name_owner.get();
    _name->set_name("Name");
    _box->add(std::move(name_owner));
    auto text_owner = UIStyle::label("", 27, BORDER);
    _text = text_owner.get();
    _text->set_name("Line");
    _text->set_autowrap_mode(eng::TextWrap::WORD_SMART);
    _text->set_custom_minimum_size({inner, 0.0f});
    _box->add(std::move(text_owner));
    auto hint_owner = UIStyle::label("", 18, UIStyle::rgb(0x6d6578));
    _hint = hint_owner.get();
    _hint->set_name("Hint");
    _hint->set_horizontal_alignment(eng::HAlign::RIGHT);
    _hint->set_custom_minimum_size({inner, 0.0f});
    _box->add(std::move(hint_owner));

    _bubble->set_size({WIDTH, 0.0f});
    _bubble->hide();
}

SpeechBubbles::~SpeechBubbles() = default;

bool SpeechBubbles::is_open() const { return _bubble && _bubble->is_visible(); }

void SpeechBubbles::say(eng::Node3D* speaker, const std::string& id, const std::string& who,
                        const std::vector<std::string>& lines) {
    if (lines.empty()) return;
    _speaker = speaker;
    _id = id;
    _who = who;
    _lines = lines;
    _index = 0;
    _shown = 0.0;
    // Presses are ignored for the first 0.25 s, so the one that started the talk does not also
    // complete its first line.
    _cool = FIRST_PRESS_AFTER;
    _bubble->show();
    _set_line();
}

std::vector<std::string> SpeechBubbles::lines_of(const eng::Json& lines) {
    std::vector<std::string> texts;
    if (lines.is_array())
        for (const auto& l : lines) texts.push_back(as_text(l));
    else if (!lines.is_null())
        texts.push_back(as_text(lines));
    return texts;
}

// Shared by the typing clock and _typing, so both agree on when a line is complete. An empty line
// has length 0 and counts as typed at once.
int SpeechBubbles::_line_length() const {
    if (_text->text.empty()) return 0;
    const int shaped = _text->get_total_character_count();
    // Without a font nothing is shaped; count the characters themselves.
    return shaped > 0 ? shaped : utf8_length(_text->text);
}

void SpeechBubbles::_set_line() {
    _name->set_text(_who);
    _text->set_text(_index >= 0 && _index < int(_lines.size()) ? _lines[_index] : std::string());
    _text->set_visible_characters(0);
    _shown = 0.0;
    _hint->set_text("");
    _bubble->set_size({WIDTH, 0.0f});
    // Its height follows once the new line has been laid out (next frame, in _fit).
}

void SpeechBubbles::_fit() {
    // 34 px is the 16 px above the content plus 18 px below it. The half-pixel tolerance avoids
    // resizing the box for rounding noise.
    const float want = _box->get_combined_minimum_size().y + 34.0f;
    if (std::fabs(_bubble->get_size().y - want) > 0.5f) _bubble->set_size({WIDTH, want});
}

std::string SpeechBubbles::_hint_text() const {
    if (_typing()) return "";
    Settings* s = Settings::instance();
    const std::string key = s ? s->prompt("interact") : "unbound";
    return key + "  " + (_last_line() ? "close" : "next \xE2\x96\xB8");  // "next ▸"
}

bool SpeechBubbles::_pressed() const {
    const eng::Input& in = eng::Input::singleton();
    for (const auto& a : ADVANCE_ACTIONS)
        if (in.is_action_just_pressed(a)) return true;
    return false;
}

// Must run after _fit in the same frame, because the balloon is placed by its bottom edge and
// needs the current height.
void SpeechBubbles::_place() {
    const eng::Rect2 view = _bubble->get_viewport_rect();
    const float vw = view.size.x, vh = view.size.y;
    const float h = _bubble->get_size().y;

    Vec3 head(0.0f, HEAD, 0.0f);
    if (eng::Node3D* sp = _speaker.get()) head += sp->get_global_position();

    eng::Camera3D* cam = nullptr;
    if (is_inside_tree())
        if (auto* scene = get_tree()->get_world_3d()->find_ext<eng::RenderScene>())
            cam = scene->get_current_camera(nullptr);

    if (cam && !cam->is_position_behind(head)) {
        // The camera projects to window pixels; the balloon lives in design pixels.
        const Vec2 px = cam->unproject_position(head);
        const Vec2 vp = cam->get_viewport_size();
        // Example: with a 1920 px wide design view in a 1280 px window, pixel 640 becomes 960. A
        // viewport without size skips the scaling and its division by zero.
        const Vec2 p = vp.x > 0 && vp.y > 0 ? px * (view.size / vp) : px;
        // Unclamped, the tip sits 196 px in from the balloon's left edge and 70 px below its
        // bottom.
        float x = p.x - 0.35f * WIDTH;
        float y = p.y - h - 70.0f;
        x = std::clamp(x, 20.0f, std::max(20.0f, vw - WIDTH - 20.0f));
        y = std::clamp(y, 20.0f, std::max(20.0f, vh - h - 140.0f));
        _bubble->set_position({x, y});
        _bubble->tip = p;
        // Clamping at the top of the screen can push the balloon down over the speaker; the tail
        // is dropped unless the tip is more than 10 px below the box.
        _bubble->has_tip = p.y > y + h + 10.0f;
    } else {
        _bubble->set_position({(vw - WIDTH) / 2.0f, vh - h - 150.0f});
        _bubble->has_tip = false;
    }
    _bubble->queue_redraw();
}

void SpeechBubbles::_process(double dt) {
    if (!is_open()) return;
    _cool -= dt;
    const int length = _line_length();
    // Capped at the length so that _typing turns false exactly when the last character shows; 96
    // characters take 2 s.
    _shown = std::min(_shown + CPS * dt, double(length));
    _text->set_visible_characters(int(std::floor(_shown)));
    _hint->set_text(_hint_text());
    _fit();
    _place();

    // A press during the cooldown is lost rather than stored, as only this frame's presses are
    // looked at.
    if (_cool > 0.0 || !_pressed()) return;
    _cool = PRESS_GAP;
    // The first press on an unfinished line completes it; another is needed to move on.
    if (_typing()) {
        _shown = double(length);
        _text->set_visible_characters(length);
        _hint->set_text(_hint_text());
    } else if (_last_line()) {
        // Hidden before the signal goes out, so a listener that calls say() from it gets a new
        // balloon that stays open.
        _bubble->hide();
        finished.emit(_id);
    } else {
        ++_index;
        _set_line();
    }
}
