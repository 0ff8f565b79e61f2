// The prologue's stage and screen: the props built into the house (punching bag, table and
// tape case, the frozen figure of The Dodezavov, the beacon), the tutorial HUD on layer 8
// (era line, goal rows of drawn prompts, check marks, skip hint, fade and card), the scene in
// which The Dodezavov lifts the case, the scatter of the songs and the hand-over to the hub.
// Sections: [props] [hud] [goal] [cards] [scene] [future] [scatter] [finish] [camera].
#include "story/prologue.h"

#include "core/button_glyph.h"
#include "core/game.h"
#include "core/settings.h"
#include "core/sfx.h"
#include "core/transition.h"
#include "core/ui_style.h"
#include "core/world_handover.h"
#include "dress/dress_kit.h"
#include "engine/render/camera_3d.h"
#include "engine/render/light_3d.h"
#include "engine/render/material.h"
#include "engine/render/mesh_instance_3d.h"
#include "engine/render/primitive_mesh.h"
#include "engine/render/visual_instance_3d.h"
#include "engine/scene/node3d.h"
#include "engine/scene/scene_tree.h"
#include "engine/task/tween.h"
#include "engine/ui/box_container.h"
#include "engine/ui/canvas_layer.h"
#include "engine/ui/flow_container.h"
#include "engine/ui/label.h"
#include "engine/ui/texture_rect.h"
#include "greybox/map_data.h"
#include "objects/boss.h"
#include "player/qz5_camera.h"
#include "player/qz5_player.h"
#include "selftest/self_test_lines.h"
#include "story/moments.h"
#include "story/story_world.h"
#include "ui/pause_menu.h"

#include <cmath>
#include <numbers>

using eng::Color;
using eng::Tween;
using eng::Vec2;
using eng::Vec3;
using K = DressKit;

namespace {

constexpr float PI = std::numbers::pi_v<float>;
const char* const SEP = "  \xC2\xB7  ";  // "  ·  "
// The songs' colours, in the order they fly out.
const Color SONG_COLOURS[7] = {UIStyle::rgb(0xff4d6d), UIStyle::rgb(0x4cc9f0), UIStyle::rgb(0xb8c0ff),
                               UIStyle::rgb(0xffb703), UIStyle::rgb(0xe9c46a), UIStyle::rgb(0xffd84a),
                               UIStyle::rgb(0xff2040)};

// Unshaded, so the colour shows at full strength whatever the room's light. Culling is off, so a
// see-through shape also shows its far inside wall. The alpha of c sets how faint it is.
eng::Ref<eng::StandardMaterial3D> glow_mat(const Color& c) {
    auto m = std::make_shared<eng::StandardMaterial3D>(c);
    m->shading_mode = eng::StandardMaterial3D::SHADING_MODE_UNSHADED;
    m->transparency = eng::StandardMaterial3D::TRANSPARENCY_ALPHA;
    m->cull_mode = eng::StandardMaterial3D::CULL_DISABLED;
    m->cast_shadows = false;
    return m;
}

std::unique_ptr<eng::Label> hud_label(const std::string& name, int size, const Color& colour) {
    auto l = UIStyle::label("", size, colour);
    l->set_name(name);
    l->set_horizontal_alignment(eng::HAlign::CENTER);
    l->set_mouse_filter(eng::Control::MOUSE_FILTER_IGNORE);
    return l;
}

}  // namespace

// ---------------------------------------------------------------- [props]

eng::Node* Prologue::_stage() const {
    // The props and the HUD go under this node, not under the Prologue, so they don't go away when
    // it does; _finish has to free the HUD and the beacon itself. Without a world root in the tree
    // the Prologue's own parent is used, which can be null, so the builders test for that.
    if (main && main->world_root()->is_inside_tree()) return main->world_root();
    return get_parent();
}

// With no stage this returns early and the prop pointers stay unset, which is why the methods that
// use them test for null first.
void Prologue::_build_props() {
    eng::Node* stage = _stage();
    if (!stage) return;
    // The punching bag hangs from the basement ceiling and swings about its own point.
    _bag = stage->add<eng::Node3D>("PunchingBag");
    // The node's origin is the pivot, 3.5 above BAG_AT. Every part sits at a negative local y, so
    // turning this node swings them all together from the top.
    _bag->set_global_position(BAG_AT + Vec3(0.0f, 3.5f, 0.0f));
    K::part(_bag, K::cyl(0.02, 0.02, 1.1, 6), K::std(UIStyle::rgb(0x9a96ac), 0.4, 0.8), Vec3(0, -0.55f, 0));
    K::part(_bag, K::cyl(0.36, 0.36, 1.4, 20), K::std(UIStyle::rgb(0xb3202d), 0.6), Vec3(0, -1.85f, 0));
    for (float y : {-1.25f, -2.45f})
        K::part(_bag, K::cyl(0.37, 0.37, 0.12, 15), K::std(UIStyle::rgb(0x15131a), 0.5), Vec3(0, y, 0));

    // The living-room table with the tape case on it.
    auto* table = stage->add<eng::Node3D>("LivingRoomTable");
    // The table node is never moved, so these offsets are measured from the stage's own origin.
    // The legs are 0.5 high and centred at 0.25, so they run from the floor to 0.5, inside the
    // top, which spans 0.45 to 0.55.
    K::part(table, K::box({1.8f, 0.1f, 1.0f}), K::std(UIStyle::rgb(0x6b4423), 0.6), Vec3(0, 0.5f, 2.0f));
    for (float sx : {-0.8f, 0.8f})
        for (float sz : {-0.4f, 0.4f})
            K::part(table, K::box({0.08f, 0.5f, 0.08f}), K::std(UIStyle::rgb(0x4a2c12), 0.6),
                    Vec3(sx, 0.25f, 2.0f + sz));

    // The case glows later, so every material on it is its own: no other cassette changes.
    _case = stage->add<eng::Node3D>("TapeCase");
    _case->set_global_position(CASE_AT);
    auto body = std::make_shared<eng::StandardMaterial3D>(UIStyle::rgb(0x1d1236));
    K::part(_case, K::box({0.9f, 0.22f, 0.6f}), body, Vec3(0.0f));
    const Color labels[3] = {UIStyle::rgb(0xffcf3a), UIStyle::rgb(0xff6fae), UIStyle::rgb(0x4cc9f0)};
    // The three cassettes sit side by side at x -0.25, 0 and 0.25. Each is tipped back 0.3 radians
    // short of a quarter turn, so it leans a little instead of lying flat.
    for (int i = 0; i < 3; ++i) {
        eng::Node3D* c = _case->add(Moments::_cassette(labels[i]));
        c->set_position(Vec3(-0.25f + 0.25f * i, 0.14f, 0.0f));
        c->set_rotation(Vec3(-PI / 2.0f + 0.3f, 0.0f, 0.0f));
        c->set_scale(Vec3(0.8f));
    }
    // This must run after the body and the cassettes are added, since it visits only descendants
    // that exist by now. The copies land in _case_mats, the list _case_glow switches; a mesh
    // without a standard override material is passed over and will not glow.
    _case->for_each_descendant([this](eng::Node* n) {
        auto* mi = dynamic_cast<eng::MeshInstance3D*>(n);
        if (!mi) return;
        auto* own = dynamic_cast<eng::StandardMaterial3D*>(mi->material_override.get());
        if (!own) return;
        auto copy = std::make_shared<eng::StandardMaterial3D>(*own);
        mi->material_override = copy;
        _case_mats.push_back(copy);
    });

    // The Dodezavov stands frozen, facing the case; no strike or slam reaches him.
    _middleman = stage->add<eng::Node3D>("TheDodezavov");
    _middleman->set_global_position(MIDDLEMAN_AT);
    const Vec3 d = CASE_AT - MIDDLEMAN_AT;
    // The figure inside is turned by PI as well, so the two half turns cancel and its local -Z
    // points along d, towards the case. With d = (0, 0, -1) the angle is 0 + PI, and the inner PI
    // makes a full turn. Changing one of the two alone would turn his back to the case.
    _middleman->set_rotation(Vec3(0.0f, std::atan2(-d.x, -d.z) + PI, 0.0f));
    auto marker = std::make_shared<eng::Json>(eng::Json{{"boss", "middleman"}, {"level", 1}, {"pos", {0, 0}}, {"y", 0}});
    if (Boss* figure = _middleman->add(Boss::make(marker))) {
        figure->set_position(Vec3(0.0f));
        figure->set_rotation(Vec3(0.0f, PI, 0.0f));
        figure->remove_from_group("hittable");
        figure->remove_from_group("slammable");
        // Both callbacks are switched off, so the boss's own per-frame code doesn't drive him;
        // _middleman_scene and _launch_songs only scale the parent node.
        figure->set_process(false);
        figure->set_physics_process(false);
    }
    // He stays hidden until _middleman_scene grows him out of the floor; the "mm-shot" argument
    // shows him from the start.
    if (!(main && main->has_arg("mm-shot"))) _middleman->hide();

    // The beacon: a faint column, a bobbing arrow, a ring on the floor and a light.
    _beacon = stage->add<eng::Node3D>("Beacon");
    auto column = glow_mat(Color(1.0f, 0.85f, 0.35f, 0.08f));
    auto* col = K::part(_beacon, K::cyl(0.9, 0.9, 6.0, 24), column, Vec3(0, 3.0f, 0));
    col->cast_shadow = eng::GeometryInstance3D::SHADOW_CASTING_SETTING_OFF;
    // The arrow has its own node so that _process can bob and spin it without moving the column,
    // the ring or the light.
    _arrow = _beacon->add<eng::Node3D>("Arrow");
    _arrow->set_position(Vec3(0, 3.0f, 0));
    K::part(_arrow, K::cyl(0.35, 0.0, 0.6, 12), K::std(UIStyle::rgb(0xffcf3a), 0.3, 0.0, 2.5), Vec3(0.0f));
    auto ring_mesh = std::make_shared<eng::TorusMesh>(0.95f, 1.05f);
    auto* ring = K::part(_beacon, ring_mesh, K::std(UIStyle::rgb(0xffcf3a), 0.3, 0.0, 2.0), Vec3(0, 0.05f, 0));
    ring->cast_shadow = eng::GeometryInstance3D::SHADOW_CASTING_SETTING_OFF;
    auto* light = _beacon->add_with<eng::OmniLight3D>([&](eng::OmniLight3D* light) {
        light->set_name("BeaconLight");
        light->light_color = UIStyle::rgb(0xffcf3a);
        light->light_energy = 1.2f;
        light->omni_range = 5.0f;
    });
    light->set_position(Vec3(0, 1.0f, 0));
    _beacon->hide();
}

// The point is where the beacon meets the floor: the ring lies just above it and the column is
// centred 3.0 higher. A second call moves the same beacon, so there is only one target at a time.
void Prologue::_beacon_to(Vec3 point) {
    if (!_beacon) return;
    _beacon->set_global_position(point);
    _beacon->show();
}

void Prologue::_hide_beacon() {
    if (_beacon) _beacon->hide();
}

void Prologue::_process(double dt) {
    // The clock counts milliseconds, so 0.004 per millisecond is 4 radians a second, or one bob in
    // about 1.57 seconds. At 393 ms the sine is near 1 and the arrow stands at 3.25; its lowest
    // point is 2.75.
    _clock_ms += dt * 1000.0;
    if (_arrow) {
        _arrow->set_position(Vec3(0.0f, 3.0f + 0.25f * std::sin(0.004 * _clock_ms), 0.0f));
        _arrow->rotate_y(0.03f);
    }
    // Tweens such as the one in _rise_over_scatter move only the camera's position, so it is aimed
    // again at the stored point each frame. Without this the view would slide off its target as
    // the camera climbs.
    if (_shot) _shot->look_at(_shot_look, Vec3(0, 1, 0));
}

// ---------------------------------------------------------------- [hud]

void Prologue::_outline(eng::Label* l) {
    l->add_theme_constant_override("outline_size", 10);
    l->add_theme_color_override("font_outline_color", Color(0, 0, 0, 0.9f));
}

void Prologue::_build_hud() {
    eng::Node* stage = _stage();
    if (!stage) return;
    _hud = stage->add<eng::CanvasLayer>(HUD_LAYER, "TutorialHud");

    // The root covers the whole screen, so it has to ignore the mouse or it would take clicks
    // meant for what lies below; the controls under it are set the same way.
    auto* root = _hud->add_with<eng::Control>([&](eng::Control* root) {
        root->set_mouse_filter(eng::Control::MOUSE_FILTER_IGNORE);
        root->set_theme(UIStyle::theme());
    }, "Root");
    root->set_anchors_and_offsets_preset(eng::Control::PRESET_FULL_RECT);

    _column = root->add_with<eng::VBoxContainer>([&](eng::VBoxContainer* _column) {
        _column->set_name("Top");
        _column->set_mouse_filter(eng::Control::MOUSE_FILTER_IGNORE);
        _column->set_alignment(eng::BoxContainer::ALIGNMENT_CENTER);
    });
    _column->set_anchor(eng::SIDE_LEFT, 0.5f);
    _column->set_anchor(eng::SIDE_RIGHT, 0.5f);
    // Offsets of 560 either side of the centre anchor make the column 1120 wide, the same as the
    // minimum width _build_keys gives each row and twice the pivot it scales about. Change these
    // numbers together.
    _column->set_offset(eng::SIDE_LEFT, -560.0f);
    _column->set_offset(eng::SIDE_RIGHT, 560.0f);
    _column->set_offset(eng::SIDE_TOP, 150.0f);
    _column->set_offset(eng::SIDE_BOTTOM, 150.0f);

    auto era_owner = hud_label("Era", 24, UIStyle::GOLD);
    // The raw pointer is taken before the move, because the unique_ptr is empty once the column
    // owns the label. The checks, the hint and the card follow the same order.
    _era = era_owner.get();
    _outline(_era);
    _column->add(std::move(era_owner));
    _rows = _column->add_with<eng::VBoxContainer>([&](eng::VBoxContainer* _rows) {
        _rows->set_name("Goal");
        _rows->set_mouse_filter(eng::Control::MOUSE_FILTER_IGNORE);
        _rows->add_theme_constant_override("separation", 6);
    });
    auto checks_owner = hud_label("Checks", 28, UIStyle::rgb(0x8ff0a4));
    _checks = checks_owner.get();
    _outline(_checks);
    _column->add(std::move(checks_owner));

    auto hint_owner = UIStyle::label("", 22, UIStyle::SOFT);
    _hint = hint_owner.get();
    _hint->set_name("SkipHint");
    _hint->set_mouse_filter(eng::Control::MOUSE_FILTER_IGNORE);
    _hint->set_horizontal_alignment(eng::HAlign::RIGHT);
    _hint->set_custom_minimum_size(Vec2(500.0f, 0.0f));
    _outline(_hint);
    root->add(std::move(hint_owner));
    _hint->set_anchors_preset(eng::Control::PRESET_BOTTOM_RIGHT);
    // From -520 to -20 is 500 wide, matching the minimum size above. With right alignment the hint
    // ends 20 short of the screen edge however long it is.
    _hint->set_offset(eng::SIDE_LEFT, -520.0f);
    _hint->set_offset(eng::SIDE_RIGHT, -20.0f);
    _hint->set_offset(eng::SIDE_TOP, -60.0f);
    _hint->set_offset(eng::SIDE_BOTTOM, -30.0f);

    // The fade is added after the column and the hint but before the card, so the black covers the
    // goal while the card's text stays readable on top. Its colour is opaque black throughout;
    // only modulate.a changes, and it starts at 0.
    _fade = root->add_with<eng::ColorRect>([&](eng::ColorRect* _fade) {
        _fade->set_name("Fade");
        _fade->set_mouse_filter(eng::Control::MOUSE_FILTER_IGNORE);
        _fade->modulate.a = 0.0f;
    }, Color(0, 0, 0, 1));
    _fade->set_anchors_and_offsets_preset(eng::Control::PRESET_FULL_RECT);

    auto card_owner = UIStyle::label("", 72, UIStyle::INK);
    _card = card_owner.get();
    _card->set_name("Card");
    UIStyle::head(_card, 72);
    _card->set_mouse_filter(eng::Control::MOUSE_FILTER_IGNORE);
    _card->set_horizontal_alignment(eng::HAlign::CENTER);
    _card->set_vertical_alignment(eng::VAlign::CENTER);
    _card->modulate.a = 0.0f;
    root->add(std::move(card_owner));
    _card->set_anchors_and_offsets_preset(eng::Control::PRESET_FULL_RECT);

    // Drawn prompts depend on the input device, so a change of device rebuilds the rows of the
    // current goal, without the pop or its sound. An empty _goal_text means no goal is up. After
    // _finish, _rows is null and _build_keys returns at once.
    if (Settings* s = Settings::instance())
        s->device_changed.connect(this, [this](std::string) {
            if (!_goal_text.empty()) _build_keys(_goal_text, false);
        });
}

void Prologue::_set_era(const std::string& text) {
    if (_era) _era->set_text(text);
}

void Prologue::_set_hint(const std::string& text) {
    if (_hint) _hint->set_text(text);
}

// ---------------------------------------------------------------- [goal]

bool Prologue::_big_text(const std::string& t) {
    // Goals that begin with one of these words are drawn smaller: 44 and 30 in place of 54 and 34.
    // rfind with position 0 tests only the start of the text. The space in "To " and "Up "
    // matters: "To the door" is small, but "Together" stays big.
    for (const char* p : {"Walk", "To ", "Over", "Up ", "Mom"})
        if (t.rfind(p, 0) == 0) return false;
    return true;
}

void Prologue::_build_keys(const std::string& text, bool pop) {
    if (!_rows) return;
    // The loop runs over a copy because remove_child changes the list being read. Removing at once
    // keeps the old rows from sharing the container with the new ones, as queue_free deletes them
    // only later.
    for (eng::Node* c : std::vector<eng::Node*>(_rows->get_children())) {
        _rows->remove_child(c);
        c->queue_free();
    }
    if (text.empty()) return;
    const bool big = _big_text(text);
    size_t at = 0;
    // Each part between separators becomes its own row. SEP is 6 bytes long, the dot taking two,
    // so for "A", SEP, "B" the first cut is at 1, the next part starts at 7, and the search then
    // finds nothing and ends the loop after "B". Text without a separator gives one row.
    while (true) {
        size_t cut = text.find(SEP, at);
        std::string part = text.substr(at, cut == std::string::npos ? std::string::npos : cut - at);
        auto row = ButtonGlyph::row(part, big ? 54.0f : 44.0f, big ? 34 : 30);
        row->set_mouse_filter(eng::Control::MOUSE_FILTER_IGNORE);
        row->set_custom_minimum_size(Vec2(1120.0f, 0.0f));
        _rows->add(std::move(row));
        if (cut == std::string::npos) break;
        at = cut + std::string(SEP).size();
    }
    if (!pop) return;
    eng::VBoxContainer* rows = _rows;
    rows->pivot_offset = Vec2(560.0f, 30.0f);
    // The small, clear starting state is set by hand before the tween first runs, so the new rows
    // don't flash at full size. The alpha is done after 0.2 seconds while the scale still
    // overshoots and settles until 0.35.
    rows->scale = Vec2(0.6f);
    rows->modulate.a = 0.0f;
    auto tw = eng::create_tween(rows);
    tw->set_parallel(true);
    tw->tween_property<Vec2>([rows](const Vec2& s) { rows->scale = s; }, Vec2(0.6f), Vec2(1.0f), 0.35)
        .set_trans(Tween::TRANS_BACK)
        .set_ease(Tween::EASE_OUT);
    tw->tween_property<double>([rows](const double& a) { rows->modulate.a = float(a); }, 0.0, 1.0, 0.2);
    if (Sfx* sfx = Sfx::instance()) sfx->play("pop", std::nullopt, -8.0f);
}

void Prologue::_show_goal(const std::string& text, const std::vector<std::vector<std::string>>& need) {
    // The text is kept so that a change of input device can rebuild the same rows later.
    _goal_text = text;
    _goal_need = need;
    if (_checks) _checks->set_text("");
    _build_keys(text, true);
    _show_checks(need);
}

// Each group in need is a set of alternatives: one name that _has accepts meets the whole group,
// and the group is shown under its first name. With {{a, b}, {c}} and only b done, the line has a
// check mark before a and an open circle before c. A single group shows just the mark, or nothing
// until it is met. An empty group is never met.
std::string Prologue::_check_text(const std::vector<std::vector<std::string>>& need) const {
    auto met = [this](const std::vector<std::string>& g) {
        for (const std::string& n : g)
            if (_has(n)) return true;
        return false;
    };
    if (need.empty()) return "";
    if (need.size() == 1) return met(need[0]) ? "\xE2\x9C\x93" : "";
    std::string out;
    for (const auto& g : need) {
        if (!out.empty()) out += "    ";
        out += (met(g) ? "\xE2\x9C\x93 " : "\xE2\x97\x8B ") + (g.empty() ? std::string() : g[0]);
    }
    return out;
}

void Prologue::_show_checks(const std::vector<std::vector<std::string>>& need) {
    if (_checks) _checks->set_text(_check_text(need));
}

void Prologue::_hide_goal() {
    // The stored text is cleared as well as the rows, otherwise the next change of device would
    // bring the old goal back.
    _goal_text.clear();
    _goal_need.clear();
    _build_keys("", false);
    if (_checks) _checks->set_text("");
}

void Prologue::_ding() {
    if (!_checks) return;
    eng::Label* l = _checks;
    // This overwrites the check line, and the praise stays until _show_goal, _show_checks or
    // _hide_goal writes there again.
    l->set_text("\xE2\x9C\x93  Nice.");
    l->pivot_offset = l->get_size() * 0.5f;
    l->scale = Vec2(1.2f);
    auto tw = eng::create_tween(l);
    tw->tween_property<Vec2>([l](const Vec2& s) { l->scale = s; }, Vec2(1.2f), Vec2(1.0f), 0.3)
        .set_trans(Tween::TRANS_BACK)
        .set_ease(Tween::EASE_OUT);
}

// ---------------------------------------------------------------- [cards]

eng::Task Prologue::_card_in(std::vector<std::string> lines) {
    if (!_fade || !_card) co_return;
    std::string text;
    for (const std::string& l : lines) {
        if (!text.empty()) text += '\n';
        text += l;
    }
    _card->set_text(text);
    eng::ColorRect* fade = _fade;
    eng::Label* card = _card;
    auto tw = eng::create_tween(this);
    // The fade starts from its present alpha, so a second card over a black screen doesn't flash
    // the world between them.
    tw->tween_property<double>([fade](const double& a) { fade->modulate.a = float(a); }, fade->modulate.a, 1.0,
                               _card_secs(0.6));
    tw->tween_property<double>([card](const double& a) { card->modulate.a = float(a); }, 0.0, 1.0, _card_secs(0.6));
    tw->tween_interval(_card_secs(1.6));
    co_await eng::wait_for(tw);
}

// The reverse order of _card_in: the text goes first, then the black lifts. The fade is taken to
// be fully black, so this belongs after a _card_in.
eng::Task Prologue::_card_out() {
    if (!_fade || !_card) co_return;
    eng::ColorRect* fade = _fade;
    eng::Label* card = _card;
    auto tw = eng::create_tween(this);
    tw->tween_property<double>([card](const double& a) { card->modulate.a = float(a); }, card->modulate.a, 0.0,
                               _card_secs(0.5));
    tw->tween_property<double>([fade](const double& a) { fade->modulate.a = float(a); }, 1.0, 0.0, _card_secs(0.7));
    co_await eng::wait_for(tw);
}

// ---------------------------------------------------------------- [scene]

eng::Task Prologue::_middleman_scene() {
    _hide_beacon();
    if (_middleman) {
        eng::Node3D* mm = _middleman;
        mm->show();
        // He rises from a height of 0.01, not 0, because a zero scale flattens the transform into
        // one that can't be inverted.
        mm->set_scale(Vec3(1.0f, 0.01f, 1.0f));
        auto tw = eng::create_tween(mm);
        tw->tween_property<Vec3>([mm](const Vec3& s) { mm->set_scale(s); }, Vec3(1.0f, 0.01f, 1.0f), Vec3(1.0f), 0.6)
            .set_trans(Tween::TRANS_BACK)
            .set_ease(Tween::EASE_OUT);
        co_await eng::wait_for(tw);
    }
    co_await _talk(std::string("middleman"));
    if (_case) {
        eng::Node3D* c = _case;
        auto tw = eng::create_tween(c);
        // The tween drives only the height; x and z are written back to CASE_AT on each step, so
        // the case rises straight up. The lift is awaited, so the "grab" talk starts with the case
        // already at +0.6.
        auto set_y = [c](const double& y) { c->set_global_position(Vec3(CASE_AT.x, float(y), CASE_AT.z)); };
        tw->tween_property<double>(set_y, CASE_AT.y, CASE_AT.y + 0.6, 1.0).set_trans(Tween::TRANS_SINE);
        _case_glow(true);
        co_await eng::wait_for(tw);
    }
    co_await _talk(std::string("grab"));
    if (_case) {
        eng::Node3D* c = _case;
        auto set_y = [c](const double& y) { c->set_global_position(Vec3(CASE_AT.x, float(y), CASE_AT.z)); };
        // The bob is kept in _bob so that _scatter can kill it. It begins at +0.6, where the lift
        // ended, goes to +0.45, up to +0.7 and back to +0.6 in 1.4 seconds, so neither the start
        // nor a repeat makes the case jump.
        _bob = eng::create_tween(c);
        _bob->set_loops(0);
        _bob->tween_property<double>(set_y, CASE_AT.y + 0.6, CASE_AT.y + 0.45, 0.35).set_trans(Tween::TRANS_SINE);
        _bob->tween_property<double>(set_y, CASE_AT.y + 0.45, CASE_AT.y + 0.7, 0.7).set_trans(Tween::TRANS_SINE);
        _bob->tween_property<double>(set_y, CASE_AT.y + 0.7, CASE_AT.y + 0.6, 0.35).set_trans(Tween::TRANS_SINE);
    }
    // The beacon comes last, once the talk is over, and stands on the floor beneath the floating
    // case.
    _beacon_to(Vec3(CASE_AT.x, 0.0f, CASE_AT.z));
}

void Prologue::_case_glow(bool on) {
    for (const auto& m : _case_mats) {
        // The colour and strength are written either way; only emission_enabled decides whether
        // the case glows. Since the materials are the copies made in _build_props, nothing else
        // lights up.
        m->emission_enabled = on;
        m->emission = UIStyle::rgb(0xff2040);
        m->emission_energy_multiplier = 1.4f;
    }
}

// ---------------------------------------------------------------- [future]

std::vector<Vec3> Prologue::_bubble_spots() const {
    // Both _hide_the_future and _launch_songs use this list, so the songs fly to the very places
    // that were hidden. A portal marker gives only x and z; the height is fixed at 21.6.
    std::vector<Vec3> out;
    if (main)
        for (const MapEntry& m : main->world_data().markers)
            if (MapData::text(*m, "type", "") == "portal" && m->contains("pos")) {
                Vec3 p = MapData::pos_of(*m);
                out.emplace_back(p.x, 21.6f, p.z);
            }
    if (!out.empty()) return out;
    // Without portal markers, seven spots are spread evenly on a circle of radius 18, the first at
    // (0, 21.6, 18).
    for (int i = 0; i < 7; ++i) {
        const double a = 2.0 * std::numbers::pi * i / 7.0;
        out.emplace_back(float(18.0 * std::sin(a)), 21.6f, float(18.0 * std::cos(a)));
    }
    return out;
}

void Prologue::_hide_the_future(bool hide) {
    if (!hide) {
        // Nodes freed in the meantime give null here and are skipped. Clearing the list makes a
        // second call harmless.
        for (auto& w : _hidden)
            if (auto* n = w.get()) n->show();
        _hidden.clear();
        return;
    }
    if (!main) return;
    const std::vector<Vec3> spots = _bubble_spots();
    eng::Node* root = main->world_root();
    std::vector<eng::Node*> stack = {root};
    // The walk uses its own stack in place of recursion. A visible node within 4.5 of a spot is
    // hidden and its children are not visited, since they vanish with it; a node farther off, such
    // as a group placed at the origin, is searched further. The root and cameras are never hidden.
    // Only nodes that were showing are recorded, so the undo doesn't reveal what was already
    // hidden.
    while (!stack.empty()) {
        eng::Node* n = stack.back();
        stack.pop_back();
        auto* n3 = dynamic_cast<eng::Node3D*>(n);
        if (n3 && n != root && !dynamic_cast<eng::Camera3D*>(n) &&
            (dynamic_cast<eng::VisualInstance3D*>(n) || n->get_child_count() > 0) && n3->is_visible()) {
            const Vec3 p = n3->get_global_position();
            bool near = false;
            for (const Vec3& s : spots) near = near || glm::length(p - s) <= 4.5f;
            if (near) {
                n3->hide();
                _hidden.emplace_back(n3);
                continue;
            }
        }
        for (eng::Node* c : n->get_children()) stack.push_back(c);
    }
}

// ---------------------------------------------------------------- [scatter]

std::string Prologue::_today() const { return _string("today", "Today."); }

// Starts the whole flight and returns at once, while the tweens run on. The return value is the
// saturation from before the drain, which _scatter needs to put the colour back.
double Prologue::_launch_songs() {
    std::string msg;
    for (const std::string& l : _list("scatter", {})) {
        if (!msg.empty()) msg += '\n';
        msg += l;
    }
    if (main) main->say(msg, 3.8);

    // Read before the case is hidden below, so the songs leave from the height the case floats at,
    // not from the table.
    const Vec3 from = _case ? _case->get_global_position() : CASE_AT;
    const std::vector<Vec3> spots = _bubble_spots();
    for (size_t i = 0; i < spots.size() && main; ++i) {
        auto* s = main->world_root()->add_with<eng::MeshInstance3D>([&](eng::MeshInstance3D* s) {
            s->set_name("Song");
            s->material_override = K::std(SONG_COLOURS[i % 7], 0.2, 0.0, 3.0);
        }, K::sphere(0.45, 16));
        s->set_global_position(from);
        _spheres.emplace_back(s);
        const Vec3 spot = spots[i];
        // The flight bends at a point 30 per cent of the way across. Its height is 14 plus the
        // index, so the first song turns at 14 and the seventh at 20, which keeps their paths
        // apart.
        const Vec3 mid(from.x + (spot.x - from.x) * 0.3f, 14.0f + float(i), from.z + (spot.z - from.z) * 0.3f);
        auto tw = eng::create_tween(s);
        auto pos = [s](const Vec3& p) { s->set_global_position(p); };
        // Songs leave 0.18 seconds apart and fly for 1.3 + 1.6. The seventh starts at 1.08 and
        // lands at 3.98, just inside the 0.6 + 3.6 that _scatter waits in normal play; longer
        // flights need a longer wait there.
        tw->tween_interval(0.18 * double(i));
        tw->tween_property<Vec3>(pos, from, mid, 1.3).set_trans(Tween::TRANS_SINE).set_ease(Tween::EASE_OUT);
        tw->tween_property<Vec3>(pos, mid, spot, 1.6).set_trans(Tween::TRANS_SINE).set_ease(Tween::EASE_IN_OUT);
        // Joined to the second leg by parallel(), so a song swells to 3.5 times its size while it
        // nears its spot, not after it lands.
        tw->parallel()
            .tween_property<Vec3>([s](const Vec3& v) { s->set_scale(v); }, Vec3(1.0f), Vec3(3.5f), 1.6)
            .set_trans(Tween::TRANS_SINE)
            .set_ease(Tween::EASE_IN_OUT);
    }
    if (_case) _case->hide();
    // The world drains to nearly grey while the songs leave it.
    const double base = main ? main->base_saturation() : 1.0;
    if (StoryWorld* w = main) {
        auto tw = eng::create_tween(this);
        tw->tween_property<double>([w](const double& v) { w->set_base_saturation(v); }, base, 0.15, 2.5);
    }
    if (_middleman) {
        eng::Node3D* mm = _middleman;
        auto tw = eng::create_tween(mm);
        tw->tween_interval(1.0);
        tw->tween_property<Vec3>([mm](const Vec3& v) { mm->set_scale(v); }, Vec3(1.0f), Vec3(1.0f, 0.01f, 1.0f), 2.5);
    }
    return base;
}

void Prologue::_rise_over_scatter() {
    // The climb takes 3.6 seconds, the same as the wait that follows it in _scatter. The look
    // point is fixed by _shot_cam and held by _process.
    eng::Camera3D* cam = _shot_cam(Vec3(0.0f, 26.0f, 44.0f), Vec3(0.0f, 15.0f, -2.0f));
    auto tw = eng::create_tween(cam);
    tw->tween_property<Vec3>([cam](const Vec3& p) { cam->set_global_position(p); }, Vec3(0.0f, 26.0f, 44.0f),
                             Vec3(0.0f, 40.0f, 50.0f), 3.6)
        .set_trans(Tween::TRANS_SINE);
}

void Prologue::_clear_scatter() {
    for (auto& w : _spheres)
        if (auto* s = w.get()) s->queue_free();
    _spheres.clear();
    if (_middleman) _middleman->hide();
    _hide_the_future(false);
}

eng::Task Prologue::_scatter() {
    _hide_goal();
    _hide_beacon();
    // The bob would otherwise go on setting the case's position during the scatter.
    if (_bob) _bob->kill();
    _bob.reset();
    if (player) player->input_locked = true;
    std::vector<std::string> today{_today()};
    // Skipping leaves out the flight and the drained colour but still shows the card, and both
    // ways end in _clear_scatter, so what was hidden at the bubble spots always returns.
    if (_skip_all) {
        co_await _card_in(today);
    } else {
        const double base = _launch_songs();
        co_await eng::seconds(bot ? 0.1 : 0.6);
        _rise_over_scatter();
        co_await eng::seconds(bot ? 0.9 : 3.6);
        if (bot) {
            for (int i = 0; i < 40; ++i) co_await eng::next_tick();
            co_await _bot_shot(std::string("scatter"));
        }
        co_await _card_in(today);
        // The camera change, the colour's return and the clearing below all happen after _card_in
        // has finished, hidden behind the black screen.
        _end_shot();
        if (main) main->set_base_saturation(base);
    }
    _clear_scatter();
}

// ---------------------------------------------------------------- [finish]

void Prologue::_finish() {
    // The guard makes a second call do nothing, so the save, the hand-over and the scene reload
    // happen once.
    if (_finished) return;
    _finished = true;
    _end_shot();
    if (Game* g = Game::instance()) {
        // The flag is set and the step erased before the save, so the stored game never holds a
        // finished prologue with a step left in it. Erasing by key needs an object, hence the
        // test.
        g->set_flag("prologue_done");
        if (g->data.is_object()) g->data.erase("prologue_step");
        g->save();
    }
    if (main && main->pause()) main->pause()->prologue_active = false;
    if (_hud) _hud->queue_free();
    // The labels, rows and fade are children of the HUD and go with it, so every pointer is
    // cleared together. Later calls such as _set_era or _show_checks then find null and do
    // nothing.
    _hud = nullptr;
    _column = nullptr;
    _era = _checks = _hint = _card = nullptr;
    _rows = nullptr;
    _fade = nullptr;
    if (_beacon) _beacon->queue_free();
    _beacon = nullptr;
    _arrow = nullptr;
    const Vec3 p = player ? player->get_global_position() : Vec3(0.0f);
    SelfTestLines::print(SelfTestLines::format("PROLOGUE DONE skipped=%s at=(%.1f, %.1f, %.1f)", SelfTestLines::yes(_skip_all), p.x,
                                     p.y, p.z));
    if (main) main->prologue_over(this);
    // A bot run stops here with its summary: no loading screen, no reload, and the world stays as
    // it is.
    if (bot) {
        _bot_summary();
        return;
    }
    // These are static, so they outlive the scene; they must be set before the reload for the next
    // scene to find them.
    WorldHandover::prologue_outro = true;
    WorldHandover::next_map = "hub";
    if (Transition* t = Transition::instance()) t->loading("Zoz Odu Ziduz", "Today.");
    if (eng::SceneTree* tree = get_tree()) tree->reload_current_scene();
    queue_free();
}

// ---------------------------------------------------------------- [camera]

eng::Camera3D* Prologue::_shot_cam(Vec3 position, Vec3 look) {
    // Any earlier shot ends first, so _shot never refers to more than one live camera. The new one
    // joins the tree before it gets its global position and aim.
    _end_shot();
    auto* c = new eng::Camera3D();
    c->set_name("PrologueShot");
    c->far = 4000.0f;
    c->fov = 55.0f;
    if (main) main->world_root()->add_child(c);
    c->set_global_position(position);
    c->look_at(look, Vec3(0, 1, 0));
    _shot_look = look;
    c->make_current();
    _shot = c;
    return c;
}

void Prologue::_end_shot() {
    if (!_shot) return;
    _shot->queue_free();
    // Cleared straight away so that _process stops aiming a camera already queued for deletion.
    // The view then goes back to the hero's camera when there is one.
    _shot = nullptr;
    if (main && main->hero_cam() && main->hero_cam()->cam) main->hero_cam()->cam->make_current();
}
