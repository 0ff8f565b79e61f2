// The world rules' frame of construction and the hero's health: the Volume meter, the MUTED
// sequence and the respawn at the lit Cue Point, the mute of colour and music, the flash.
// Surfaces and air live in world_rules_surfaces.cpp, object wiring in world_rules_wiring.cpp.
#include "greybox/world_rules.h"

#include "core/playtest_log.h"
#include "core/sfx.h"
#include "engine/audio/audio_effect.h"
#include "engine/audio/audio_server.h"
#include "engine/render/environment.h"
#include "engine/ui/canvas_layer.h"
#include "engine/ui/texture_rect.h"
#include "greybox/greybox_builder.h"
#include "greybox/greybox_weather.h"
#include "greybox/world_structure.h"
#include "objects/wind_lane.h"
#include "objects/cue_point.h"
#include "objects/spirit.h"
#include "player/qz5_camera.h"
#include "player/qz5_player.h"
#include "story/moments.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>

using eng::Vec3;

namespace {

// The stand-in spirits have no mute query yet; the real ones answer it themselves.
template <class S>
double mute_of(S* s, const Vec3& p) {
    if constexpr (requires { s->mute_amount(p); }) {
        return double(s->mute_amount(p));
    } else {
        if (!s->alive || s->kind != "wraith" || s->mute_radius <= 0.0) return 0.0;
        Vec3 d = s->get_global_position() - p;
        double flat = std::hypot(double(d.x), double(d.z));
        // Full strength inside 60% of the radius, then a straight fall to 0 at the rim. With a
        // radius of 10, a point 8 away on the ground gives (10 - 8) / 4 = 0.5, and one 6 or nearer
        // is clamped to 1. Height plays no part.
        return std::clamp((s->mute_radius - flat) / (0.4 * s->mute_radius), 0.0, 1.0);
    }
}

}  // namespace

WorldRules::WorldRules() : eng::Node("WorldRules") {}

WorldRules::~WorldRules() {
    // Deleted with a controller that is already half gone: touch only what we hold.
    if (_lowpass) _lowpass->set_cutoff(OPEN_HZ);
}

// ============================================================ construction

void WorldRules::setup(GreyboxMain* m) {
    main = m;
    player = m ? m->player : nullptr;
    // Without a controller nothing is hooked or built; the later steps test their pointers, so
    // such an instance stays idle.
    if (!main) return;
    main->_rules_seam = this;
    // Both hooks capture this as a raw pointer, so they must not outlive these rules; _unhook
    // clears them when the node leaves the tree.
    main->_heal = [this](int n) { heal(n); };
    main->_drops_changed = [this](int n) { drops_changed(n); };
    _wire_objects();
    _count_sets();
    if (main->builder && player) {
        // Silent, because the hero did not touch this post: it only gives _respawn a place to use
        // before the first real Cue Point.
        if (CuePoint* c = _nearest_cue(player->get_global_position())) _on_cue(c, true);
    }
    _make_flash();
    _ensure_lowpass();
    _read_sky_lines();
}

void WorldRules::_exit_tree() {
    // Audio buses outlive the world: a world left while muffled must not keep the music dull.
    if (_lowpass) _lowpass->set_cutoff(OPEN_HZ);
    _unhook();
}

void WorldRules::_unhook() {
    // Lets go only while the seam still points here. If another instance has already taken it
    // over, its seam and hooks must stay.
    if (!main || main->_rules_seam != this) return;
    main->_rules_seam = nullptr;
    main->_heal = nullptr;
    main->_drops_changed = nullptr;
}

// ============================================================ helpers

void WorldRules::_say(const std::string& text, double secs) {
    if (main) main->say(text, secs);
}

void WorldRules::_log(const std::string& kind, const std::string& detail) {
    if (main && main->plog) main->plog->event(kind, detail);
}

void WorldRules::_play(const std::string& key, std::optional<Vec3> at, float db) {
    // Noted before the lookup, so the key is recorded even when there is no Sfx instance to play
    // it.
    _last_sound = key;
    if (Sfx* s = Sfx::instance()) s->play(key, at, db);
}

void WorldRules::_drops(Vec3 at, int n) {
    if (n <= 0) return;
    // A callback set on these rules wins over the controller; a count of zero or less has already
    // returned.
    if (spawn_drops)
        spawn_drops(at, n);
    else if (main)
        main->spawn_drops(at, n);
}

MapEntry WorldRules::_mission() const {
    if (!main || GreyboxMain::mission.empty()) return nullptr;
    return WorldStructure::mission_of(main->data, GreyboxMain::mission);
}

// ============================================================ Volume

void WorldRules::_lose(int n) {
    // The one place where Volume goes down, shared by hits and falls. It stops at 0, and listeners
    // hear the new value before the MUTED sequence starts.
    volume = std::max(volume - n, 0);
    volume_changed.emit(volume);
    // The muted() test keeps a further loss at 0 from starting the sequence again and pushing the
    // respawn back.
    if (volume == 0 && !muted()) {
        // Zero or more means muted, so this starts the clock. _tick_mute runs it, and when the
        // hold is over it refills Volume, unlocks the input locked here and respawns the hero.
        _muted_t = 0.0;
        if (player) player->input_locked = true;
        _say("Back to the last Cue Point.", 2.0);
        if (main && main->moments) main->moments->banner("MUTED", eng::Color::html("ff4d6d"), 1.2, 120);
        _play("death", std::nullopt, -2.0f);
    } else if (volume == 1) {
        _play("low_health", std::nullopt, -4.0f);
    }
}

void WorldRules::hurt(Vec3 from, const std::string& what) {
    if (test_safe || muted() || !player) return;
    // The hero may refuse the hit; then no Volume is lost and nothing is logged.
    if (!player->hurt(from)) return;
    _log("hit", what);
    _lose(1);
}

// A fall costs one Volume without asking player->hurt, and test_safe does not hold it off.
void WorldRules::fell() {
    if (muted()) return;
    _log("fell");
    _lose(1);
    // If that was the last Volume, the MUTED sequence does the respawn after its hold; moving him
    // here as well would cut it short.
    if (!muted()) _respawn();
}

void WorldRules::heal(int n) {
    // At full Volume this leaves before the signal and the sound, so a wasted heal is silent.
    // While muted only the end of the sequence may refill the meter.
    if (volume >= MAX_VOLUME || muted() || n <= 0) return;
    volume = std::min(volume + n, MAX_VOLUME);
    volume_changed.emit(volume);
    _play("heal", std::nullopt, -6.0f);
}

void WorldRules::_respawn() {
    if (!player) return;
    if (cue) {
        // Half a turn is added to the post's facing, so he starts out looking the opposite way to
        // it.
        player->teleport(cue->respawn_point(), cue->facing + std::numbers::pi);
    } else {
        // With no Cue Point yet, he goes back to his own spawn and keeps the way he faces.
        player->teleport(player->spawn, player->facing);
    }
    // Must follow the teleport, since the camera has to snap to the new place and not the old one.
    if (main && main->cam) main->cam->snap();
}

void WorldRules::_on_cue(CuePoint* c, bool silent) {
    if (!c) return;
    if (main && main->builder)
        for (const auto& ref : main->builder->cues)
            if (CuePoint* p = ref.get()) p->set_lit(p == c);
    // Lights the post even when there is no builder or its list does not hold this one; the loop
    // above has put out the others.
    c->set_lit(true);
    cue = c;
    // Keeps the hero's own spawn in step with the lit post.
    if (player) player->spawn = c->respawn_point();
    if (silent) return;
    _say("Cue Point set", 1.5);
    _play("checkpoint", c->get_global_position(), 0.0f);
    _log("cue", c->get_name());
}

// Returns null when there is no builder or no living post, and setup then leaves cue unset.
CuePoint* WorldRules::_nearest_cue(Vec3 p) const {
    if (!main || !main->builder) return nullptr;
    CuePoint* best = nullptr;
    float best_d = std::numeric_limits<float>::infinity();
    for (const auto& ref : main->builder->cues) {
        CuePoint* c = ref.get();
        if (!c) continue;
        float d = glm::distance(c->get_global_position(), p);
        // Strictly nearer: on a tie the earlier post keeps it.
        if (d < best_d) {
            best = c;
            best_d = d;
        }
    }
    return best;
}

// ============================================================ mute and flash

void WorldRules::_tick_mute(double dt) {
    if (muted()) {
        _muted_t += dt;
        mute = 1.0;
        if (_muted_t > MUTED_HOLD) {
            // The clock is cleared first, so muted() is already false when the volume_changed
            // listeners run and when the hero is moved.
            _muted_t = -1.0;
            volume = MAX_VOLUME;
            volume_changed.emit(volume);
            if (player) player->input_locked = false;
            _respawn();
        }
    } else {
        // The strongest spirit counts, not the sum: two at 0.5 still mute by 0.5.
        double target = 0.0;
        if (main && main->builder && player) {
            Vec3 at = player->get_global_position();
            for (const auto& ref : main->builder->spirits)
                if (Spirit* s = ref.get()) target = std::max(target, mute_of(s, at));
        }
        // At most 2 per second either way, so a full change takes half a second. After a respawn
        // mute is still 1.0, and colour and music come back over that time.
        double step = 2.0 * dt;
        mute += std::clamp(target - mute, -step, step);
    }
    if (main && main->env) {
        main->env->adjustment_enabled = true;
        // Full mute leaves 15% of the base saturation, half mute 57.5%. It is worked out from
        // base_saturation each time, so the loss never adds up.
        main->env->adjustment_saturation = float(base_saturation * (1.0 - 0.85 * mute));
    }
    // A straight line in hertz from open to muffled: half mute gives 10225 Hz.
    if (_lowpass) _lowpass->set_cutoff(float(OPEN_HZ + (MUFFLED_HZ - OPEN_HZ) * mute));
}

void WorldRules::_make_flash() {
    // A second call keeps the overlay that is already there.
    if (_flash || !main) return;
    auto flash_layer_owner = std::make_unique<eng::CanvasLayer>(FLASH_LAYER, "FlashLayer");
    _flash_layer = flash_layer_owner.get();
    _flash = _flash_layer->add<eng::ColorRect>(eng::Color(1.0f, 1.0f, 1.0f, 0.0f));
    _flash->set_name("Flash");
    _flash->set_anchors_preset(eng::Control::PRESET_FULL_RECT);
    // The overlay covers the whole screen even when fully clear, so it must let mouse input
    // through.
    _flash->set_mouse_filter(eng::Control::MOUSE_FILTER_IGNORE);
    // The controller owns the layer from here on; _flash_layer and _flash are plain pointers into
    // it.
    main->add(std::move(flash_layer_owner));
}

void WorldRules::_tick_flash(double dt) {
    if (!_flash) return;
    eng::Color c = _flash->color;
    // Fades 2.5 of alpha per second, so a camera flash of 0.85 is gone in 0.34 s.
    c.a = float(std::max(double(c.a) - 2.5 * dt, 0.0));
    _flash->set_color(c);
}

void WorldRules::camera_flash() {
    if (!_flash) return;
    eng::Color c = _flash->color;
    c.a = 0.85f;
    _flash->set_color(c);
}

void WorldRules::set_flash(const eng::Color& c) {
    if (_flash) _flash->set_color(c);
}

void WorldRules::_ensure_lowpass() {
    eng::AudioServer* audio = eng::AudioServer::get();
    if (!audio) return;
    int bus = audio->get_bus_index("Music");
    if (bus < 0) return;
    // The bus keeps its effects between worlds, so a filter found there is used again; adding one
    // per load would stack them.
    _lowpass = audio->find_bus_effect<eng::AudioEffectLowPassFilter>(bus);
    if (_lowpass) return;
    _lowpass = std::make_shared<eng::AudioEffectLowPassFilter>();
    _lowpass->set_cutoff(OPEN_HZ);
    audio->add_bus_effect(bus, _lowpass);
}

void WorldRules::add_wind(WindLane* lane) {
    if (lane) _winds.emplace_back(lane);
}

// ============================================================ the frame step

void WorldRules::tick(double dt) {
    _caught_cool = std::max(_caught_cool - dt, 0.0);
    _tick_resets(dt);
    _tick_mute(dt);
    if (player) {
        // Without weather the lanes blow at their plain strength.
        double boost = main && main->weather ? main->weather->wind_boost : 1.0;
        Vec3 wind(0.0f);
        for (auto& w : _winds)
            if (WindLane* lane = w.get()) {
                lane->boost = boost;
                wind += lane->wind_at(player->get_global_position());
            }
        // Replaced each frame, not added to, so the push stops as soon as no lane reaches him.
        player->wind = wind;
    }
    _tick_dive_hits();
    check_slide_hits();
    _tick_dig(dt);
    _tick_powers(dt);
    _tick_guide(dt);
    _tick_sky();
    _tick_trials();
    // Runs last, so a flash set earlier in this tick has already lost one step of its fade.
    _tick_flash(dt);
}
