// The weather's frame step. Everything it sets (light, sky, fog, clouds, switches) is
// recomputed each frame from a handful of numbers, so nothing drifts and nothing allocates
// beyond the group look-ups.
#include "greybox/greybox_weather.h"

#include "engine/audio/audio_stream_player.h"
#include "engine/render/camera_3d.h"
#include "engine/render/environment.h"
#include "engine/render/light_3d.h"
#include "engine/render/material.h"
#include "engine/render/mesh_instance_3d.h"
#include "engine/render/primitive_mesh.h"
#include "engine/render/shader_material.h"
#include "engine/render/texture.h"
#include "engine/physics/static_body3d.h"
#include "engine/scene/scene_tree.h"
#include "greybox/greybox_builder.h"
#include "objects/mover.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

using eng::Color;
using eng::Vec3;

namespace {

// Each frame _step turns the song position into a section and a calm flag, moves _storm towards
// that section's target, and derives particles, wind, light, sky, fog, clouds, mist and ghosts
// from it. setup comes first, once the kind, sun, environment and palette are in place, because it
// records the undimmed light levels and builds the emitters. Lightning and flares run on their own
// timers, and these are advanced before the light is computed so that a strike shows in the same
// frame. In a fog world the beat blocks and the fog's breathing share one clock, beat_len.
constexpr double PI = 3.14159265358979323846;

double clamp01(double v) { return std::clamp(v, 0.0, 1.0); }
// Does not clamp t, so callers keep it within 0 to 1 themselves.
double lerp(double a, double b, double t) { return a + (b - a) * t; }
Color blend(const Color& a, const Color& b, double t) { return a.lerp(b, float(t)); }
// Kinds whose storm darkens the world hard and whose clouds thicken most.
bool heavy(const std::string& kind) { return kind == "storm" || kind == "sand" || kind == "eclipse"; }

// The shader material a cloud layer is drawn with, if any.
eng::ShaderMaterial* cloud_material(eng::Node* n) {
    // An override wins over the mesh's own material. The pointer is borrowed for immediate use;
    // the node keeps the material alive.
    auto* g = dynamic_cast<eng::GeometryInstance3D*>(n);
    if (!g) return nullptr;
    if (auto sm = std::dynamic_pointer_cast<eng::ShaderMaterial>(g->material_override)) return sm.get();
    if (auto* mi = dynamic_cast<eng::MeshInstance3D*>(n))
        if (auto sm = std::dynamic_pointer_cast<eng::ShaderMaterial>(mi->get_active_material(0))) return sm.get();
    return nullptr;
}

}  // namespace

const std::map<std::string, Color> GreyboxWeather::DEFAULT_PALETTE = {
    {"clear_top", Color::html("3a5f9a")},     {"storm_top", Color::html("1b1f2b")},
    {"clear_horizon", Color::html("9fb3c8")}, {"storm_horizon", Color::html("3a3f4a")},
    {"fog_clear", Color::html("8d93a6")},     {"fog_storm", Color::html("3c414d")},
};

// Must stay above PARTICLES: statics in one file are initialised in the order they are written,
// and the table copies this look for "sunshower".
const GreyboxWeather::ParticleLook GreyboxWeather::WARM_RAIN = {
    2600, 1.1f, {35, 1, 35}, {0.12f, -1, 0.05f}, 4, 34, 42, {0, -12, 0}, {0.02f, 0.5f}, {1.0f, 0.92f, 0.7f, 0.4f}, true, 0.0f};

// "fog" and "flare" are absent because _make_particles leaves before the look-up for them. Any
// other kind not listed here gets WARM_RAIN.
const std::map<std::string, GreyboxWeather::ParticleLook> GreyboxWeather::PARTICLES = {
    {"storm", {5000, 1.1f, {35, 1, 35}, {0.12f, -1, 0.05f}, 4, 34, 42, {0, -12, 0}, {0.02f, 0.5f}, {0.75f, 0.82f, 0.95f, 0.32f}, true, 0.0f}},
    {"sunshower", WARM_RAIN},
    {"snow", {4000, 7.0f, {35, 1, 35}, {0.2f, -1, 0.1f}, 25, 2.5f, 4.0f, {0.4f, -0.6f, 0}, {0.09f, 0.09f}, {1, 1, 1, 0.85f}, false, 0.6f}},
    {"sand", {5000, 2.2f, {40, 10, 40}, {1, -0.05f, 0.25f}, 8, 16, 24, {0, -1, 0}, {0.35f, 0.03f}, {0.95f, 0.74f, 0.45f, 0.45f}, true, 0.0f}},
    {"eclipse", {2500, 6.0f, {35, 1, 35}, {0, -1, 0}, 30, 1.0f, 2.5f, {0, -0.4f, 0}, {0.12f, 0.12f}, {0.12f, 0.08f, 0.1f, 0.8f}, false, 0.0f}},
};

// A kind without an entry, such as "sunshower", has no mist at all.
const std::map<std::string, GreyboxWeather::MistLook> GreyboxWeather::MIST = {
    {"fog", {"mist", 12, 0.45f, 0.4f, 3.0f}},     {"sand", {"mist", 14, 0.65f, 0.6f, 3.0f}},
    {"snow", {"mist", 10, 0.5f, 0.5f, 3.0f}},     {"storm", {"mist", 10, 0.5f, 0.4f, 3.0f}},
    {"eclipse", {"mist", 12, 0.6f, 0.3f, 4.0f}},  {"flare", {"puffs", 14, 0.4f, 0.25f, -7.0f}},
};

// ---------------------------------------------------------------------------------------------
// The emitter

void GreyboxWeather::Emitter::_process(double delta) {
    // Nothing reads the falling particles but the renderer: a run that never draws leaves
    // the pool empty (the share it keeps still follows the storm in the weather's step).
    if (get_tree()->never_drawn) return;
    // The base step must run first: it creates the births that are thinned out below.
    eng::CPUParticles3D::_process(delta);
    // Births of this step are exactly the particles of age 0: keep only the share of them.
    const float r = eng::clampf(amount_ratio, 0.0f, 1.0f);
    if (r < 1.0f) {
        for (auto& p : _particles) {
            if (!p.alive || p.age != 0.0f) continue;
            // The share is carried from birth to birth and from frame to frame. At a ratio of 0.25
            // the sum reads 0.25, 0.5, 0.75, 1.0, so every fourth particle stays. Because it is a
            // running sum and not a dice roll, small ratios work even with one birth per frame.
            _ratio_acc += r;
            if (_ratio_acc >= 1.0f) _ratio_acc -= 1.0f;
            else p.alive = false;
        }
    }
    // A cheap sideways drift that varies over space and time, so snow does not fall in rails.
    if (turbulence > 0.0f && delta > 0.0) {
        // Follows the emitter's speed scale. The sine and cosine stay within 1, so turbulence is
        // the highest drift speed on each axis.
        const float dt = float(delta) * speed_scale;
        _noise_t += dt;
        for (auto& p : _particles) {
            if (!p.alive) continue;
            p.pos.x += turbulence * std::sin(p.pos.z * 0.35f + p.pos.y * 0.2f + _noise_t * 0.9f) * dt;
            p.pos.z += turbulence * std::cos(p.pos.x * 0.35f - p.pos.y * 0.2f + _noise_t * 0.7f) * dt;
        }
    }
}

// ---------------------------------------------------------------------------------------------
// Set-up

GreyboxWeather::GreyboxWeather() {
    set_name("Weather");
    // An empty cue sheet gives the clock and beat_len something to work with until setup loads the
    // real one.
    cues = CueSheet::from_json(eng::Json());
    beat_len = cues.beat_len();
}

GreyboxWeather::~GreyboxWeather() = default;

// Meant to run once, before the first step. The base energies are read from the live light and
// environment, which _step overwrites; a second call would take dimmed values as the base and add
// a second set of emitters.
void GreyboxWeather::setup(const std::string& cue_path) {
    cues = CueSheet::load(cue_path);
    still_at = cues.still_at;
    beat_len = cues.beat_len();
    if (auto* s = sun.get()) _base_sun = s->light_energy;
    if (env) _base_amb = env->ambient_light_energy;
    if (kind == "eclipse") _flash_col = Color::html(ECLIPSE_FLASH_COL);
    // A palette without one of the keys keeps the day sky's colour for it.
    for (const auto& [key, c] : DEFAULT_PALETTE) palette.try_emplace(key, c);
    // Every key exists after the fill above, so these look-ups cannot insert an empty colour.
    _clear_top = palette["clear_top"];
    _storm_top = palette["storm_top"];
    _clear_horizon = palette["clear_horizon"];
    _storm_horizon = palette["storm_horizon"];
    _fog_clear = palette["fog_clear"];
    _fog_storm = palette["fog_storm"];
    _make_particles();
    _make_mist();
}

void GreyboxWeather::_make_particles() {
    // These kinds have no falling particles; _particles is not set, and _step tests it.
    if (kind == "fog" || kind == "flare") return;
    auto it = PARTICLES.find(kind);
    const ParticleLook& look = it != PARTICLES.end() ? it->second : WARM_RAIN;
    auto p_owner = std::make_unique<Emitter>();
    Emitter* p = p_owner.get();
    p->set_name("Weather");
    p->amount = look.amount;
    p->lifetime = look.life;
    p->emission_shape = eng::CPUParticles3D::EMISSION_SHAPE_BOX;
    p->emission_box_extents = look.box;
    p->direction = look.direction;
    p->spread = look.spread;
    p->initial_velocity_min = look.speed_min;
    p->initial_velocity_max = look.speed_max;
    p->gravity = look.gravity;
    p->mesh = std::make_shared<eng::QuadMesh>(look.quad);
    p->color = look.color;
    p->turbulence = look.turbulence;
    p->visibility_aabb = eng::AABB(Vec3(-45.0f), Vec3(90.0f));
    // Starts with nothing falling; _step raises the share as the storm grows.
    p->amount_ratio = 0.0f;
    auto m = std::make_shared<eng::StandardMaterial3D>();
    m->shading_mode = eng::StandardMaterial3D::SHADING_MODE_UNSHADED;
    m->transparency = eng::StandardMaterial3D::TRANSPARENCY_ALPHA;
    m->vertex_color_use_as_albedo = true;
    m->cast_shadows = false;
    m->billboard_mode = look.upright ? eng::StandardMaterial3D::BILLBOARD_FIXED_Y : eng::StandardMaterial3D::BILLBOARD_PARTICLES;
    p->material_override = m;
    add(std::move(p_owner));
    // The tree owns the emitter from here on; this is a plain pointer for the frame step.
    _particles = p;
}

void GreyboxWeather::_make_mist() {
    auto it = MIST.find(kind);
    if (it == MIST.end()) return;
    const MistLook& look = it->second;
    auto tex = eng::ImageTexture::load(std::string("assets/art/fx/") + look.texture + ".png");
    // Without the texture the weather runs on without mist, as _step tests _mist first.
    if (!tex) return;
    auto m_owner = std::make_unique<eng::CPUParticles3D>();
    eng::CPUParticles3D* m = m_owner.get();
    m->set_name("Mist");
    m->amount = look.count;
    m->lifetime = 24.0f;
    // A full lifetime is simulated in advance, so the mist is already spread out on the first
    // frame instead of building up over 24 seconds.
    m->preprocess = 24.0f;
    // The emitter follows the hero, but sprites already born stay in their place in the world; in
    // local space the whole bank would move along with him.
    m->local_coords = false;
    m->cast_shadow = eng::GeometryInstance3D::SHADOW_CASTING_SETTING_OFF;
    m->emission_shape = eng::CPUParticles3D::EMISSION_SHAPE_BOX;
    m->emission_box_extents = Vec3(60, 3, 60);
    m->direction = Vec3(1, 0, 0.3f);
    m->spread = 25.0f;
    m->initial_velocity_min = 2.0f * look.speed;
    m->initial_velocity_max = 4.0f * look.speed;
    m->gravity = Vec3(0.0f);
    m->scale_amount_min = 14.0f;
    m->scale_amount_max = 30.0f;
    // One of the sheet's four sprites, picked at birth and kept.
    m->anim_offset_min = 0.0f;
    m->anim_offset_max = 1.0f;
    // Over the 24 seconds of life a sprite fades in for 6, stands for 12 and fades out for 6, so
    // none pops in or out.
    m->color_ramp = std::make_shared<eng::Gradient>(
        std::vector<float>{0.0f, 0.25f, 0.75f, 1.0f},
        std::vector<Color>{Color(1, 1, 1, 0), Color(1, 1, 1, 1), Color(1, 1, 1, 1), Color(1, 1, 1, 0)});
    m->visibility_aabb = eng::AABB(Vec3(-90, -30, -90), Vec3(180, 60, 180));
    auto mat = std::make_shared<eng::StandardMaterial3D>();
    mat->shading_mode = eng::StandardMaterial3D::SHADING_MODE_UNSHADED;
    mat->transparency = eng::StandardMaterial3D::TRANSPARENCY_ALPHA;
    mat->vertex_color_use_as_albedo = true;
    mat->albedo_texture = tex;
    mat->billboard_mode = eng::StandardMaterial3D::BILLBOARD_PARTICLES;
    mat->particles_anim_h_frames = 2;
    mat->particles_anim_v_frames = 2;
    mat->cast_shadows = false;
    mat->disable_receive_shadows = true;
    // Thins out close to the camera so the player is never inside a wall of mist.
    mat->distance_fade_mode = eng::StandardMaterial3D::DISTANCE_FADE_PIXEL_ALPHA;
    mat->distance_fade_min_distance = 3.0f;
    mat->distance_fade_max_distance = 14.0f;
    m->material_override = mat;
    m->set_meta("lift", double(look.lift));
    _mist_lift = look.lift;
    add(std::move(m_owner));
    _mist = m;
}

// ---------------------------------------------------------------------------------------------
// Reading

double GreyboxWeather::target_of(const std::string& part) {
    // The storm level each song section aims for, from 0 to 1. A part with another name gets 0.3,
    // and calm overrides the result in _step.
    if (part == "Intro") return 0.25;
    if (part == "Verse") return 0.45;
    if (part == "Hook") return 1.0;
    if (part == "Bridge" || part == "Outro") return 0.0;
    return 0.3;
}

// The share of sunlight left at full storm. In a heavy kind at half storm, the light is at 1 -
// 0.65 * 0.5 = 0.675 of its base.
double GreyboxWeather::_dim_to() const { return heavy(kind) ? 0.35 : 0.85; }

double GreyboxWeather::rain() const {
    // Rain begins only above a storm level of 0.25, so an Intro stays dry and a Verse at 0.45
    // gives about 0.27. A sunshower switches with the Hook instead of ramping.
    if (kind == "storm") return clamp01((_storm - 0.25) / 0.75);
    if (kind == "sunshower") return part == "Hook" ? 1.0 : 0.0;
    return 0.0;
}

std::string GreyboxWeather::overlay_line() const {
    // Drops the fraction and never shows a negative time; 125.7 seconds reads as 2:05.
    const int secs = std::max(0, int(song_time));
    char buf[256];
    std::snprintf(buf, sizeof buf, "Weather: %s  (song %d:%02d)", label.c_str(), secs / 60, secs % 60);
    return buf;
}

// Each getter is optional, and a null result is a normal case for the frame step.
eng::Camera3D* GreyboxWeather::_camera() const { return camera_getter ? camera_getter() : nullptr; }
eng::Node3D* GreyboxWeather::_hero() const { return player_getter ? player_getter() : nullptr; }
eng::AudioStreamPlayer* GreyboxWeather::_music() const { return music_getter ? music_getter() : music.get(); }

// Draws from a up to but not including b.
double GreyboxWeather::_rand(double a, double b) { return std::uniform_real_distribution<double>(a, b)(_rng); }

// ---------------------------------------------------------------------------------------------
// The frame step

void GreyboxWeather::_process(double dt) { _step(dt); }

// The order of the steps matters: the section decides the storm, the storm feeds nearly all the
// rest, and the timers run before the light reads them.
void GreyboxWeather::_step(double dt) {
    // 1. The song time: the music's position, else our own clock looping over the song.
    _clock += dt;
    eng::AudioStreamPlayer* m = _music();
    if (m && m->is_playing()) {
        song_time = m->get_playback_position();
    } else {
        // With a 200-second song, a start at 190 and 15 seconds on the clock, this gives 5. fmod
        // keeps the sign of its first operand, so a negative start is shifted into range below.
        song_time = std::fmod(start_at + _clock, cues.length);
        if (song_time < 0.0) song_time += cues.length;
    }

    // 2-4. Section, calm and storminess.
    const CueSection& sec = cues.section_at(song_time);
    part = sec.part;
    label = sec.label;
    // Only fog can be calm: when forced, or from still_at onwards. A still_at of 0 means that the
    // song has no such point.
    calm = kind == "fog" && (force_calm || (still_at > 0.0 && song_time >= still_at));
    // During the first SETTLE_TIME the level jumps straight to its target, so a map does not open
    // in the wrong weather. After that it moves by at most STORM_RATE per second, and min and max
    // stop it from overshooting.
    const double target = calm ? 0.0 : target_of(part);
    if (_clock < SETTLE_TIME) _storm = target;
    else if (_storm < target) _storm = std::min(target, _storm + STORM_RATE * dt);
    else _storm = std::max(target, _storm - STORM_RATE * dt);
    const double s = _storm;
    const bool hook = part == "Hook";

    // 5. Particles ride above the camera.
    eng::Camera3D* cam = _camera();
    if (_particles) {
        const bool steep = kind == "storm" || kind == "sunshower" || kind == "eclipse";
        // The steep kinds fall silent at a storm level of 0.25 or less. The others keep at least
        // 15 percent, so snow and sand never stop; at 0.45 the two formulas give about 0.27 and
        // 0.54.
        _particles->amount_ratio = float(steep ? clamp01((s - 0.25) / 0.75) : std::clamp(s * 1.2, 0.15, 1.0));
        if (cam) _particles->set_global_position(cam->get_global_position() + Vec3(0.0f, kind == "sand" ? 4.0f : 22.0f, 0.0f));
    }

    // 6. Wind.
    if (kind == "sand") wind_boost = hook ? 1.8 : 0.9;
    else wind_boost = hook ? 1.5 : 0.8;

    // 7. Lightning; outside its parts the countdown waits.
    const bool verse = part == "Verse";
    if ((kind == "storm" && hook) || (kind == "eclipse" && (hook || verse))) {
        // In an eclipse's Verse the countdown runs at 0.4 of normal speed, so 2 seconds on it take
        // 5 to pass.
        _countdown -= (kind == "eclipse" && verse) ? 0.4 * dt : dt;
        if (_countdown <= 0.0) {
            _strike();
            _countdown = _rand(2.0, 4.5);
        }
    }

    // 8-9.
    if (kind == "flare") _tick_flare(dt);
    _lit = std::max(0.0, _lit - dt);
    // A full flash is gone after about a sixth of a second. _lit is the longer timer, and
    // _tick_ghosts reads that one.
    _flash = std::max(0.0, _flash - 6.0 * dt);

    // 10. Light.
    const double dim = lerp(1.0, _dim_to(), s);
    double lift = 1.0;
    if (kind == "flare")
        if (eng::Node3D* hero = _hero()) lift = 1.0 + std::clamp(double(hero->get_global_position().y) / 120.0, 0.0, 0.3);
    double glow = 0.0;
    // The glow climbs to 0.35 through the warning and then jumps to 0.7 for the burst.
    if (flare_state == "warn") glow = 0.35 * clamp01(flare_t / FLARE_WARN);
    else if (flare_state == "burst") glow = 0.7;
    // The flash is added and not multiplied, so it is just as strong under a darkened sky.
    // Starting from the recorded base each frame keeps the dimming from piling up.
    if (auto* light = sun.get()) light->light_energy = float(_base_sun * dim * lift + 9.0 * _flash + 1.2 * glow);
    if (env) {
        // A sunshower leaves the ambient light at its base level; only its sun dims.
        const double sa = kind == "sunshower" ? 0.0 : s;
        env->ambient_light_energy = float(_base_amb * lerp(1.0, 0.55, sa) * lift + 2.5 * _flash + 0.25 * glow);
    }

    // 11. Sky and fog colour.
    static const Color glow_col = Color::html(GLOW_COL);
    // The flash covers the storm colour and the flare glow goes on last, at 0.28 at most. The
    // horizon takes neither.
    const Color top = blend(blend(blend(_clear_top, _storm_top, s), _flash_col, std::min(_flash, 1.0)), glow_col, clamp01(0.4 * glow));
    const Color horizon = blend(_clear_horizon, _storm_horizon, s);
    const Color haze = blend(_fog_clear, _fog_storm, s);
    if (sky_mat) {
        sky_mat->sky_top_color = top;
        sky_mat->sky_horizon_color = horizon;
        // One colour for both sides, so sky and ground meet without a visible edge.
        sky_mat->ground_horizon_color = horizon;
    }
    if (env) env->fog_light_color = haze;

    // 12. Clouds see last frame's fog density.
    _tick_clouds(haze);

    // 13. Mist around the hero (or the camera).
    if (_mist) {
        if (cam) {
            eng::Node3D* hero = _hero();
            const Vec3 at = hero ? hero->get_global_position() : cam->get_global_position();
            _mist->set_global_position(at + Vec3(0.0f, _mist_lift, 0.0f));
        }
        // Full thickness is reached at a storm level of about 0.69; a flare is always at full and
        // a calm at a quarter.
        double thick = clamp01(0.45 + 0.8 * s);
        if (kind == "flare") thick = 1.0;
        else if (calm) thick = 0.25;
        // Cannot throw for the kind setup saw, because _mist is only created for a kind with an
        // entry.
        const MistLook& look = MIST.at(kind);
        const float a = float(look.alpha * thick);
        const Color base = kind == "flare" ? Color(1.0f, 0.97f, 0.92f) : haze;
        // Both colours carry the same alpha, so the blend brightens the haze by 35 percent towards
        // white without changing how dense it looks.
        _mist->color = base.with_alpha(a).lerp(Color(1, 1, 1, a), 0.35f);
    }

    // 14. Fog density; a fog world's fog breathes once per swap.
    if (env) {
        double d = lerp(fog_range.x, fog_range.y, s);
        // The sine is zero at each multiple of beat_len, which is when _tick_beat swaps the
        // blocks, so the fog is thinnest at the swap. With a beat_len of 4 the factor is 0.65 at 4
        // seconds and 1 at 6.
        if (kind == "fog" && !calm && beat_len > 0.0) d *= 0.65 + 0.35 * std::fabs(std::sin(PI * song_time / beat_len));
        env->fog_density = float(d);
    }

    // 15-16.
    _tick_ghosts();
    if (kind == "fog") _tick_beat();
}

void GreyboxWeather::_strike() {
    const bool eclipse = kind == "eclipse";
    // While this timer runs, _tick_ghosts shows the ghosts, so it is also how long a strike lets
    // the player see them.
    _lit = eclipse ? ECLIPSE_LIT_TIME : LIT_TIME;
    _flash = 1.0;
    if (!eclipse) return;
    eng::Node3D* hero = _hero();
    if (!hero) return;
    const double a = _rand(0.0, 2.0 * PI);
    // At least 4 away on the ground plane, so the point sent out is near the hero but never on
    // him. Only an eclipse sends one.
    const double r = _rand(4.0, 14.0);
    struck.emit(hero->get_global_position() + Vec3(float(std::cos(a) * r), 0.0f, float(std::sin(a) * r)));
}

void GreyboxWeather::_tick_flare(double dt) {
    // Cycles from waiting (empty) to "warn" to "burst" and back, one change per step at most. Each
    // signal fires once, on entering its state, and the next wait depends on the section in which
    // the burst ends.
    if (flare_state.empty()) {
        flare_next -= dt;
        if (flare_next <= 0.0) {
            flare_state = "warn";
            flare_t = 0.0;
            flare_warning.emit();
        }
    } else if (flare_state == "warn") {
        flare_t += dt;
        if (flare_t > FLARE_WARN) {
            flare_state = "burst";
            flare_t = 0.0;
            flare_burst.emit();
        }
    } else if (flare_state == "burst") {
        flare_t += dt;
        if (flare_t > FLARE_BURST) {
            flare_state.clear();
            flare_next = part == "Hook" ? FLARE_NEXT_HOOK : FLARE_NEXT;
        }
    }
}

void GreyboxWeather::_tick_clouds(const Color& haze) {
    eng::SceneTree* tree = get_tree();
    // The layers' shader settings are read by nothing but the renderer.
    if (!tree || tree->never_drawn || !tree->has_group("cloud_layer")) return;
    const bool fog_on = env && env->fog_enabled;
    const double density = env ? env->fog_density : 0.0;
    const double storm = _storm * (heavy(kind) ? 0.85 : 0.35);
    const double flash = std::min(_flash, 1.0) * 0.8;
    for (eng::Node* n : tree->get_nodes_in_group("cloud_layer")) {
        eng::ShaderMaterial* mat = cloud_material(n);
        if (!mat) continue;
        const double k = n->has_meta("fog_k") ? n->get_meta("fog_k").as_number(CLOUD_FOG_K) : CLOUD_FOG_K;
        // v is how much of a layer still shows through the fog. At 0.5 the haze is 0.3 and the
        // opacity 0.9; at 0.1 the haze is at its 0.85 limit and the opacity down to 0.18. A cloud
        // thus takes on the fog's colour before it fades.
        const double v = fog_on ? std::exp(-density * k) : 1.0;
        mat->set_shader_parameter("storm", storm);
        mat->set_shader_parameter("flash", flash);
        mat->set_shader_parameter("flash_col", _flash_col);
        mat->set_shader_parameter("haze", haze);
        mat->set_shader_parameter("haze_amt", std::clamp(1.0 - 1.4 * v, 0.0, 0.85));
        mat->set_shader_parameter("opacity", clamp01(1.8 * v));
    }
}

void GreyboxWeather::_tick_ghosts() {
    if (!builder) return;
    if (kind == "storm" || kind == "eclipse") {
        // Near the end of an eclipse strike the ghosts blink, a warning that they are about to go.
        // Forced ghosts stay steady.
        const bool blink = kind == "eclipse" && _lit > 0.0 && _lit < BLINK_TIME && !force_ghosts;
        builder->set_ghosts(force_ghosts || _lit > 0.0, blink ? 1.0 : 0.0);
    } else if (kind == "snow" || kind == "sunshower") {
        builder->set_ghosts(force_ghosts || part == "Hook");
    } else {
        // The remaining kinds have no moment that reveals ghosts, so they are always on.
        builder->set_ghosts(true);
    }
}

void GreyboxWeather::_tick_beat() {
    int phase = 2;
    if (!calm && beat_len > 0.0) {
        // Counts whole beats and alternates by parity. With a beat_len of 4, second 3 is phase 0,
        // second 5 phase 1 and second 9 phase 0 again. Phase 2 stands for calm, or for no usable
        // beat.
        const double swaps = std::floor(song_time / beat_len);
        phase = std::fmod(swaps, 2.0) == 0.0 ? 0 : 1;
    }
    // The blocks are touched only when the phase changes. _beat starts without a value, so the
    // first step always applies one.
    if (!_beat || *_beat != phase) {
        _beat = phase;
        if (builder) {
            if (phase == 2) {
                // Calm: every beat block stands solid and opaque.
                for (const auto& [ref, ph] : builder->beats) {
                    if (eng::StaticBody3D* body = ref.get()) {
                        body->set_collision_layer(1u);
                        GreyboxBuilder::_set_fade(body, 0.0f);
                    }
                }
            } else {
                builder->set_beat(phase);
            }
        }
    }
    // Repeated on each step, outside the phase check, so a mover that joins the group later is
    // also frozen or released.
    if (builder) builder->set_calm(calm);
    if (eng::SceneTree* tree = get_tree(); tree && tree->has_group("freezable"))
        for (eng::Node* n : tree->get_nodes_in_group("freezable"))
            if (auto* mover = dynamic_cast<Mover*>(n)) mover->frozen = calm;
}
