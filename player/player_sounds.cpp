// The movement sounds: state entries polled once per tick, footsteps on a step clock that runs
// faster with speed, landings from the hero's `landed` signal and the floor's words.
#include "player/player_sounds.h"

#include "core/sfx.h"
#include "engine/io/json.h"
#include "engine/physics/collision_object3d.h"
#include "player/qz5_player.h"

#include <algorithm>
#include <cctype>
#include <cmath>

// Turns what the hero does into sound keys, two ways: `_tick` polls state, speed and height, while
// the signals wired by `_connect` report landings and bass drops. Everything audible leaves
// through `_sound`. Footsteps and landings both ask `_surface` what lies underfoot, water first
// and then words in the floor's name. `_tick` also records the highest point of a jump, which
// `_on_landed` needs to measure the fall, so the height must be updated at the end of each tick.
const std::array<PlayerSounds::EntrySound, 24> PlayerSounds::ENTRY_SOUNDS = {{
    {"jump", "jump", -4.0f, 1.0f},
    {"double jump", "jump", -3.0f, 1.12f},
    {"triple jump", "jump", -2.0f, 1.25f},
    {"long jump", "long_jump", -3.0f, 1.0f},
    {"backflip", "backflip", -3.0f, 1.0f},
    {"side flip", "side_flip", -3.0f, 1.0f},
    {"wall kick", "wall_kick", -3.0f, 1.0f},
    {"pole jump", "jump", -4.0f, 1.08f},
    {"rollout", "jump", -4.0f, 1.08f},
    {"bounce", "bounce_drum", -3.0f, 1.0f},
    {"dive", "dive", -3.0f, 1.0f},
    {"jump kick", "jump_kick", -3.0f, 1.0f},
    {"punch", "punch", -3.0f, 1.0f},
    {"skid", "skid", -6.0f, 1.0f},
    {"crouch", "crouch", -10.0f, 1.0f},
    {"belly slide", "slide", -6.0f, 1.0f},
    {"bass drop spin", "slam_spin", -3.0f, 1.0f},
    {"ledge hang", "ledge_grab", -4.0f, 1.0f},
    {"ledge climb", "ledge_climb", -4.0f, 1.0f},
    {"pole", "pole_grab", -4.0f, 1.0f},
    {"wall cling", "ledge_grab", -8.0f, 0.9f},
    {"hurt", "hurt", -2.0f, 1.0f},
    {"knocked back", "hurt", -2.0f, 1.0f},
    {"crate dig", "dig_out", -6.0f, 1.0f},
}};

// Rows are {surface, word} and the first word found anywhere in the text wins, so order matters.
// "carpet" must stay ahead of "car", or carpets would ring as metal; a "backyard deck" counts as
// grass because "yard" comes before "deck".
const std::array<std::pair<const char*, const char*>, 32> PlayerSounds::SURFACE_WORDS = {{
    {"grass", "grass"},  {"grass", "yard"},   {"grass", "lawn"},     {"grass", "field"},
    {"grass", "hill"},   {"grass", "park"},   {"grass", "garden"},   {"grass", "ground"},
    {"wood", "wood"},    {"wood", "deck"},    {"wood", "floor"},     {"wood", "stage"},
    {"wood", "porch"},   {"wood", "plank"},   {"wood", "crate"},     {"wood", "shed"},
    {"wood", "tree"},    {"carpet", "carpet"}, {"metal", "metal"},   {"metal", "rail"},
    {"metal", "truck"},  {"metal", "car"},    {"metal", "pole"},     {"metal", "pipe"},
    {"metal", "tower"},  {"metal", "gantry"}, {"metal", "scaffold"}, {"metal", "container"},
    {"metal", "roof"},   {"carpet", "couch"}, {"carpet", "rug"},     {"carpet", "bed"},
}};

PlayerSounds::PlayerSounds() : eng::Node("PlayerSounds") {}

PlayerSounds::~PlayerSounds() = default;

void PlayerSounds::_ready() { _connect(); }

// Runs from `_ready` and again on every tick. The flag is set only once a hero exists, so a late
// hero still gets wired, and it stops a second connection that would play each landing twice.
void PlayerSounds::_connect() {
    QZ5Player* p = player.get();
    if (!p || _connected) return;
    _connected = true;
    p->landed.connect(this, [this](double impact) { _on_landed(impact); });
    p->bass_drop.connect(this, [this](eng::Vec3, double) { _on_bass_drop(); });
}

void PlayerSounds::_physics_process(double dt) { _tick(dt); }

// Null means the state has no entry sound, as with "run". The pointer refers to the static table
// and stays valid.
const PlayerSounds::EntrySound* PlayerSounds::entry_sound(std::string_view state) {
    for (const EntrySound& e : ENTRY_SOUNDS)
        if (state == e.state) return &e;
    return nullptr;
}

// A `_play` hook, when set, replaces the sound service entirely; with neither present the call
// does nothing.
void PlayerSounds::_sound(const std::string& key, float db, float pitch) {
    if (_play) {
        _play(key, db, pitch);
        return;
    }
    if (Sfx* sfx = Sfx::instance()) sfx->play(key, std::nullopt, db, pitch);
}

void PlayerSounds::_tick(double dt) {
    QZ5Player* p = player.get();
    if (!p) return;
    _connect();  // a hero given after start-up is heard too
    // Polled, not signalled: a change that ends on the same name (punch combo, bounce into
    // bounce) plays nothing more.
    const std::string s = p->state_name();
    if (s != _last) {
        if (const EntrySound* e = entry_sound(s)) _sound(e->key, e->db, e->pitch);
        _last = s;
    }

    if (s == "run" && p->is_on_floor()) {
        const double v = p->speed();
        if (v > STEP_MIN_SPEED) {
            // The clock runs at a rate of v / 6, held between 0.6 and 1.8: speed 6 counts real
            // time, 9 runs 1.5 times as fast, and 12 is capped at 1.8. At or below STEP_MIN_SPEED
            // the clock pauses without resetting.
            _step_t -= dt * std::clamp(v / 6.0, 0.6, 1.8);
            if (_step_t <= 0.0) {
                // Set afresh rather than added to, so a long tick gives one step at most and no
                // burst afterwards.
                _step_t = STEP_TIME;
                _step_side = !_step_side;
                _sound(_step_key(), _step_side ? STEP_DB_A : STEP_DB_B, 1.0f);
            }
        }
    } else {
        // Leaving the run, or the floor, rearms the clock, so the next run begins with the
        // STEP_FIRST delay and not with leftover time.
        _step_t = STEP_FIRST;
    }

    const double feet = p->get_global_position().y;
    // On the ground this follows the feet, so walking downhill never counts as a fall; in the air
    // it only rises. Leaving at height 2, peaking at 5 and landing at 1 gives a fall of 4.
    _air_from = p->is_grounded_state() ? feet : std::max(_air_from, feet);
}

void PlayerSounds::_on_landed(double impact) {
    QZ5Player* p = player.get();
    if (!p) return;
    // `_air_from` still holds the highest point up to the tick before this landing.
    const double fall = _air_from - p->get_global_position().y;
    // Either a hard impact or a long fall is enough for the heavy thump, and the two thumps
    // exclude each other. The surface sound below plays on every landing, even one too soft for a
    // thump.
    if (impact > HEAVY_IMPACT || fall > HEAVY_FALL)
        _sound("land_heavy", -3.0f);
    else if (impact > LAND_IMPACT)
        _sound("land", -6.0f);
    const std::string surface = _surface();
    _sound(surface == WADE ? "wade_land" : "footstep_" + surface, LAND_SURFACE_DB, LAND_SURFACE_PITCH);
}

void PlayerSounds::_on_bass_drop() { _sound("slam_impact", 0.0f); }

std::string PlayerSounds::_step_key() const {
    const std::string surface = _surface();
    return surface == WADE ? "wade_step" : "footstep_" + surface;
}

// Tests three stacked water zones by distance from the centre axis. The basin's rim is left out:
// with r_basin 5 and rim_w 0.5, water ends at 4.5, so a hero on the rim is not wading. Each bowl
// has a height band too, so standing under or above it does not count.
bool PlayerSounds::in_water(const Basin& b, double x, double y, double z) {
    // The fountain stands at the world origin.
    const double r = std::hypot(x, z);
    if (r < b.r_basin - b.rim_w && y < BASIN_WATER_TOP) return true;
    if (r < MID_BOWL_R && y > MID_BOWL_LO && y < MID_BOWL_HI) return true;
    return r < TOP_BOWL_R && y > TOP_BOWL_LO && y < TOP_BOWL_HI;
}

std::string PlayerSounds::_surface() const {
    QZ5Player* p = player.get();
    if (!p) return NO_SURFACE;
    // Water is tested before the floor, because the body under a wading hero would otherwise name
    // a dry surface. An empty result from `_fountain` falls through to the floor.
    if (_fountain)
        if (std::optional<Basin> b = _fountain()) {
            const eng::Vec3 f = p->get_global_position();
            if (in_water(*b, f.x, f.y, f.z)) return WADE;
        }
    return surface_of(floor_text(p->floor_body()));
}

std::string PlayerSounds::floor_text(const eng::Node* floor) {
    if (!floor) return {};
    std::string text = floor->get_name();
    // The words in the table are lower case, so the name is lowered to match. The cast to unsigned
    // char matters, since `tolower` is undefined for negative values.
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return (char)std::tolower(c); });
    const eng::Variant& area = floor->get_meta("area");
    if (!area.is_nil()) {
        const eng::Json& a = area.as_json();
        // The kind is appended after the lowering, so it matches only when already lower case. A
        // floor "Stage" of kind "yard" becomes "stage yard" and sounds like grass, whose rows come
        // first.
        if (a.is_object() && a.contains("kind") && a["kind"].is_string()) text += " " + a["kind"].get<std::string>();
    }
    return text;
}

// Empty text, as from a missing floor, matches no word and gives NO_SURFACE.
std::string PlayerSounds::surface_of(std::string_view text) {
    for (const auto& [surface, word] : SURFACE_WORDS)
        if (text.find(word) != std::string_view::npos) return surface;
    return NO_SURFACE;
}
