// The credits roll: its opening fade, one tween per logo (fade in, hold, fade out with the
// zoom across all three), the skip and next presses, and the closing fade.
#include "ui/credits_roll.h"

#include "core/button_glyph.h"
#include "engine/input/input.h"
#include "engine/render/texture.h"
#include "engine/scene/scene_tree.h"
#include "engine/ui/ui_root.h"

using eng::Control;
using eng::Tween;

namespace {

void place(Control* c, float left, float top, float right, float bottom) {
    c->set_anchor(eng::SIDE_LEFT, left);
    c->set_anchor(eng::SIDE_TOP, top);
    c->set_anchor(eng::SIDE_RIGHT, right);
    c->set_anchor(eng::SIDE_BOTTOM, bottom);
    for (eng::Side s : {eng::SIDE_LEFT, eng::SIDE_TOP, eng::SIDE_RIGHT, eng::SIDE_BOTTOM}) c->set_offset(s, 0.0f);
}

void set_alpha(Control* c, float a) {
    if (c) c->modulate.a = a;
}

}  // namespace

CreditsRoll::CreditsRoll() : eng::CanvasLayer(LAYER, "CreditsRoll") {
    set_process_mode(PROCESS_MODE_ALWAYS);

    _bg = add<eng::ColorRect>(eng::Color(0, 0, 0, 1));
    _bg->set_name("Black");
    _bg->set_anchors_and_offsets_preset(Control::PRESET_FULL_RECT);
    _bg->modulate.a = 0.0f;

    auto picture_owner = std::make_unique<eng::TextureRect>();
    _picture = picture_owner.get();
    _picture->set_name("Logo");
    _picture->mouse_filter = Control::MOUSE_FILTER_IGNORE;
    _picture->set_expand_mode(eng::TextureRect::EXPAND_IGNORE_SIZE);
    _picture->set_stretch_mode(eng::TextureRect::STRETCH_KEEP_ASPECT_CENTERED);
    place(_picture, 0.25f, 0.2f, 0.75f, 0.8f);
    _picture->modulate.a = 0.0f;
    add(std::move(picture_owner));

    auto row = ButtonGlyph::row(HINT, HINT_GLYPH, HINT_TEXT);
    row->set_name("Hint");
    row->mouse_filter = Control::MOUSE_FILTER_IGNORE;
    place(row.get(), 0.55f, 0.88f, 0.97f, 0.97f);
    row->modulate.a = 0.0f;
    _hint = add(std::move(row));
}

std::shared_ptr<Tween> CreditsRoll::_tween() {
    auto tw = eng::create_tween(this);
    tw->set_pause_mode(Tween::TWEEN_PAUSE_PROCESS);
    return tw;
}

void CreditsRoll::_ready() {
    // Whatever had the focus below (the title's Credits button) must not take the presses
    // that are meant for the roll.
    if (eng::SceneTree* tree = get_tree()) eng::UiRoot::of(*tree).set_focus(nullptr);
    _opening = _tween();
    _opening->set_parallel(true);
    _opening->tween_method([this](const double& a) { set_alpha(_bg, float(a)); }, 0.0, 1.0, OPENING);
    _opening->tween_method([this](const double& a) { set_alpha(_hint.get(), float(a)); }, 0.0,
                           double(HINT_OPACITY), OPENING);
    _opening->chain().tween_callback([this] {
        if (_index < 0) _next_logo();  // unless a press already cut to the first logo
    });
}

void CreditsRoll::_next_logo() {
    if (_done) return;
    ++_index;
    if (_index >= int(LOGOS.size())) {
        _finish();
        return;
    }
    if (_anim) _anim->kill();
    // A picture that will not load leaves the box empty for its time; the roll runs on.
    _picture->set_texture(eng::ImageTexture::load(LOGOS[size_t(_index)]));
    _picture->modulate.a = 0.0f;
    _picture->scale = {1.0f, 1.0f};
    _picture->pivot_offset = _picture->get_size() * 0.5f;

    // One parallel step: the fades and the zoom side by side, the next logo at the end.
    _anim = _tween();
    _anim->set_parallel(true);
    _anim->tween_method([this](const double& a) { _picture->modulate.a = float(a); }, 0.0, 1.0, FADE);
    _anim->tween_method([this](const double& s) { _picture->scale = {float(s), float(s)}; }, 1.0, double(ZOOM),
                        FADE + HOLD + FADE);
    _anim->tween_method([this](const double& a) { _picture->modulate.a = float(a); }, 1.0, 0.0, FADE)
        .set_delay(FADE + HOLD);
    _anim->tween_callback([this] { _next_logo(); }).delay = FADE + HOLD + FADE;
}

void CreditsRoll::_finish() {
    if (_done) return;
    _done = true;
    if (_anim) _anim->kill();
    if (_opening) _opening->kill();
    _closing = _tween();
    _closing->set_parallel(true);
    _closing->tween_property<float>([this] { return _picture->modulate.a; },
                                    [this](const float& a) { _picture->modulate.a = a; }, 0.0f, CLOSE_FRONT);
    _closing->tween_property<float>([this] { return _hint ? _hint->modulate.a : 0.0f; },
                                    [this](const float& a) { set_alpha(_hint.get(), a); }, 0.0f, CLOSE_FRONT);
    _closing->chain().tween_property<float>([this] { return _bg->modulate.a; },
                                            [this](const float& a) { _bg->modulate.a = a; }, 0.0f, CLOSE_BACK);
    _closing->chain().tween_callback([this] {
        finished.emit();
        queue_free();
    });
}

void CreditsRoll::_process(double /*delta*/) {
    // The zoom is about the picture's centre, and its size is known only after layout.
    _picture->pivot_offset = _picture->get_size() * 0.5f;
}

void CreditsRoll::_unhandled_input(const eng::InputEvent& event) {
    if (_done) return;
    const eng::InputMap& map = eng::Input::singleton().map();
    const bool skip = map.event_is_action_pressed(event, "pause") || map.event_is_action_pressed(event, eng::kUiCancel);
    const bool next = !skip && (map.event_is_action_pressed(event, "jump") ||
                                map.event_is_action_pressed(event, eng::kUiAccept));
    if (!skip && !next) return;
    if (eng::SceneTree* tree = get_tree()) tree->set_input_as_handled();
    if (skip) _finish();
    else _next_logo();
}
