// The world HUD: polling the controller, the shake, flash and pops, and the drawn records
// and icons.
#include "ui/game_hud.h"

#include "core/game.h"
#include "core/input_setup.h"
#include "core/ui_style.h"
#include "engine/ui/label.h"
#include "engine/ui/texture_rect.h"
#include "ui/screen_world.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <numbers>

namespace {

using eng::Color;
using eng::Vec2;

constexpr float PI = std::numbers::pi_v<float>;
constexpr Color VINYL = ui_rgb(0x141018);
constexpr Color LABELS[] = {ui_rgb(0xff4d6d), ui_rgb(0xffcf3a), ui_rgb(0x4cc9f0),
                            ui_rgb(0x8ff0a4), ui_rgb(0xb8c0ff), ui_rgb(0xff9ad5)};
constexpr Color CD_QUARTERS[] = {ui_rgb(0xff9ad5), ui_rgb(0xb8c0ff), ui_rgb(0x8ff0f0), ui_rgb(0xfff3a8)};

int count_of(const eng::Json& table, const char* key) {
    if (!table.is_object() || !table.contains(key) || !table[key].is_number()) return 0;
    return int(std::lround(table[key].get<double>()));
}

// A total of zero or less means there is nothing to count towards, so (3, 0) gives "3" while (3,
// 12) gives "3 / 12".
std::string counter_text(int n, int total) {
    char buf[64];
    if (total <= 0)
        std::snprintf(buf, sizeof buf, "%d", n);
    else
        std::snprintf(buf, sizeof buf, "%d / %d", n, total);
    return buf;
}

}  // namespace

GameHud::GameHud() : eng::Control("GameHud") {
    set_anchors_and_offsets_preset(PRESET_FULL_RECT);
    mouse_filter = MOUSE_FILTER_IGNORE;
    // Drawn back to front: the records and icons (this control), the flash, the counters.
    _flash = add<eng::ColorRect>(FLASH_COLOUR);
    _flash->set_name("Flash");
    _flash->set_anchors_and_offsets_preset(PRESET_FULL_RECT);
    _flash->mouse_filter = MOUSE_FILTER_IGNORE;
    auto counter = [this](const char* name, Vec2 at) {
        auto l_owner = UIStyle::label("", COUNTER_SIZE, UIStyle::INK);
        eng::Label* l = l_owner.get();
        l->set_name(name);
        add(std::move(l_owner));
        l->set_position(at);
        return l;
    };
    _cd_label = counter("CDs", {76, 88});
    _tape_label = counter("Tapes", {76, 136});
}

// The swing is 7 pixels when _shake equals SHAKE_TIME and shrinks in proportion: 3.5 at half the
// time, none at 0. The different rates for x and y keep the path from being a plain circle.
Vec2 GameHud::_shake_offset(int64_t ms) const {
    const float k = float(7.0 * _shake / SHAKE_TIME);
    return Vec2(std::sin(0.09f * float(ms)), std::cos(0.11f * float(ms))) * k;
}

// With DISC 46 and GAP 10 the centres sit 56 pixels apart, at x = 47, 103 and 159 before the shake
// is added. The icons and counters do not use this offset and stay still.
Vec2 GameHud::_record_centre(int i, int64_t ms) const {
    return Vec2(24.0f + DISC / 2.0f + (DISC + GAP) * float(i), 47.0f) + _shake_offset(ms);
}

// Only the last full record swells: at a pop of 0.3 its radius goes from 23 to 29.9. This method
// is const, so it reads with at(), which throws on a missing key; _pops must keep its "vol" entry.
float GameHud::_record_radius(int i) const {
    const float r = DISC / 2.0f;
    return i == _last_volume - 1 ? r * float(1.0 + _pops.at("vol")) : r;
}

void GameHud::_scale_counter(eng::Label* label, double pop) {
    // About the middle of the left edge, so the number grows to the right.
    label->set_pivot_offset({0.0f, label->get_size().y / 2.0f});
    // A pop of 0.5 draws the number at 1.45 times its size, and 0 brings it back to exactly 1.
    label->set_scale(Vec2(float(1.0 + 0.9 * pop)));
}

void GameHud::_process(double delta) {
    if (!main || !rules_volume) return;
    const std::optional<int> vol = rules_volume();
    // Without a Volume the whole frame is skipped, so a shake, flash or pop in progress holds its
    // value instead of running down.
    if (!vol) return;
    const int v = *vol;

    // -1 means no Volume has been read yet. The first reading is only stored, so entering a world
    // neither shakes nor pops.
    if (_last_volume >= 0) {
        if (v < _last_volume) {
            _shake = SHAKE_TIME;
            _flash->color.a = FLASH_START;
        } else if (v > _last_volume) {
            _pops["vol"] = POP_VOLUME;
        }
    }
    _last_volume = v;

    // Effects started above already lose this frame's delta here. The flash falls from 0.35 at 0.9
    // per second, so it is gone after about 0.39 seconds.
    _shake = std::max(_shake - delta, 0.0);
    _flash->set_color({_flash->color.r, _flash->color.g, _flash->color.b,
                       std::max(_flash->color.a - FLASH_FADE * float(delta), 0.0f)});

    const bool hub = main->world_map() == "hub";
    const int cd = count_of(main->world_counts(), "drop");
    int tape = count_of(main->world_counts(), "tape");
    // In the hub the tape number comes from the game's own tape_count() instead of the world's
    // counts, and it is shown without a total further down.
    if (hub) {
        Game* game = Game::instance();
        tape = game ? int(game->tape_count()) : 0;
    }
    // First values never pop: a world that starts with CDs counted stays still.
    if (_last_cd != -1 && cd != _last_cd) _pops["cd"] = POP_CD;
    // Unlike the Volume, a counter pops on any change, a drop included.
    if (_last_tape != -1 && tape != _last_tape) _pops["tape"] = POP_TAPE;
    _last_cd = cd;
    _last_tape = tape;

    _cd_label->set_text(counter_text(cd, count_of(main->world_totals(), "drop")));
    _tape_label->set_text(counter_text(tape, hub ? 0 : count_of(main->world_totals(), "tape")));

    // A pop value is both the seconds left and the extra size, so 0.3 shrinks evenly to nothing in
    // 0.3 seconds.
    for (auto& [key, left] : _pops) left = std::max(left - delta, 0.0);
    _scale_counter(_cd_label, _pops["cd"]);
    _scale_counter(_tape_label, _pops["tape"]);
    // The shake and the record's pop are only read while drawing, so they would not be seen to
    // move without a redraw each frame.
    queue_redraw();
}

void GameHud::_draw() {
    if (_last_volume < 0) return;  // no rules seen yet
    const int64_t ms = _clock ? _clock() : InputSetup::now_msec();
    // At Volume 2, records 0 and 1 are drawn full and record 2 cracked.
    for (int i = 0; i < MAX_VOLUME; ++i) _draw_record(i, _record_centre(i, ms), _record_radius(i), i < _last_volume);
    _draw_cd_icon({44, 112});
    _draw_tape_icon({44, 160});
}

// The discs, grooves and label are fractions of r, so they grow together in a pop; the outline
// margin and the stroke widths stay fixed.
void GameHud::_draw_record(int i, Vec2 c, float r, bool full) {
    draw_circle(c, r + 3.0f, UIStyle::OUTLINE);
    if (full) {
        draw_circle(c, r, VINYL);
        for (float g : {0.55f, 0.69f, 0.83f}) draw_arc(c, g * r, 0.0f, 2.0f * PI, 48, Color(1, 1, 1, 0.12f), 1.5f, true);
        draw_circle(c, 0.38f * r, LABELS[i % 6]);
        draw_arc(c, 0.8f * r, -2.4f, -1.6f, 12, Color(1, 1, 1, 0.45f), 2.5f, true);
        draw_circle(c, 0.08f * r, VINYL);
        return;
    }
    // A lost bar: a dull, cracked record.
    draw_circle(c, r, Color(0.25f, 0.22f, 0.30f, 0.55f));
    draw_circle(c, 0.38f * r, Color(0.40f, 0.38f, 0.45f, 0.60f));
    draw_polyline({c + r * Vec2(-0.7f, -0.5f), c + r * Vec2(-0.1f, -0.05f), c + r * Vec2(0.15f, 0.3f),
                   c + r * Vec2(0.75f, 0.45f)},
                  UIStyle::OUTLINE, 3.0f);
}

void GameHud::_draw_cd_icon(Vec2 c) {
    const float r = 18.0f;
    draw_circle(c, 21.0f, UIStyle::OUTLINE);
    // Each quarter is one thick arc: a stroke of 0.6r around radius 0.7r fills the band from 0.4r
    // to r.
    for (int k = 0; k < 4; ++k)
        draw_arc(c, 0.7f * r, float(k) * PI / 2.0f, float(k + 1) * PI / 2.0f, 12, CD_QUARTERS[k], 0.6f * r, true);
    draw_circle(c, 0.3f * r, ui_rgb(0xdfe6f0));
    draw_circle(c, 0.12f * r, UIStyle::OUTLINE);
}

void GameHud::_draw_tape_icon(Vec2 c) {
    const Vec2 half(22.0f, 14.0f);
    draw_rect({c - half - Vec2(3.0f), 2.0f * half + Vec2(6.0f)}, UIStyle::OUTLINE);
    draw_rect({c - half, 2.0f * half}, ui_rgb(0xffcf3a));
    draw_rect({c + Vec2(-16.0f, -9.0f), Vec2(32.0f, 11.0f)}, ui_rgb(0x2a1f12));
    draw_circle(c + Vec2(-8.0f, -3.5f), 3.5f, ui_rgb(0xf4eee2));
    draw_circle(c + Vec2(8.0f, -3.5f), 3.5f, ui_rgb(0xf4eee2));
}
