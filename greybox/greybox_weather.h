// The song-driven weather of a world: the cue sheet's sections set how stormy it is, and from
// that it drives the falling particles, the mist, sun, sky, fog and cloud layers, plus each
// kind's own events (lightning, the solar flare, beat and calm platforms, Ghost Steps).
#pragma once

#include "engine/render/cpu_particles_3d.h"
#include "engine/scene/node3d.h"
#include "engine/scene/signal.h"
#include "greybox/cue_sheet.h"

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <random>
#include <string>

namespace eng {
class AudioStreamPlayer;
class Camera3D;
class DirectionalLight3D;
class Environment;
class ProceduralSkyMaterial;
}  // namespace eng

class GreyboxBuilder;

class GreyboxWeather : public eng::Node3D {
public:
    // Seconds the Ghost Steps stay after a storm's strike; an eclipse's stay longer.
    static constexpr double LIT_TIME = 2.5;
    static constexpr double ECLIPSE_LIT_TIME = 6.0;
    // The last part of an eclipse's lit time, in which red steps blink.
    static constexpr double BLINK_TIME = 1.3;
    static constexpr double FLARE_FIRST = 9.0;
    static constexpr double FLARE_WARN = 1.8;
    static constexpr double FLARE_BURST = 0.5;
    static constexpr double FLARE_NEXT_HOOK = 7.0;
    static constexpr double FLARE_NEXT = 14.0;
    // How fast the storminess follows its target, per second.
    static constexpr double STORM_RATE = 0.25;
    // For this long after creation the storminess takes its target at once.
    static constexpr double SETTLE_TIME = 0.5;
    static constexpr float CLOUD_FOG_K = 450.0f;
    static constexpr const char* FLASH_COL = "e8f0ff";
    static constexpr const char* ECLIPSE_FLASH_COL = "ff3048";
    static constexpr const char* GLOW_COL = "ffe0a0";

    // The six keys every palette needs, and the undressed day sky they default to.
    static const std::map<std::string, eng::Color> DEFAULT_PALETTE;

    // One falling-particle look.
    struct ParticleLook {
        int amount;
        float life;
        eng::Vec3 box;
        eng::Vec3 direction;
        float spread;
        float speed_min, speed_max;
        eng::Vec3 gravity;
        eng::Vec2 quad;
        eng::Color color;
        bool upright;      // turns about the vertical only (rain, sand)
        float turbulence;  // noise strength; 0 none
    };
    // "fog" and "flare" have none; any kind not listed falls as warm rain.
    static const std::map<std::string, ParticleLook> PARTICLES;
    static const ParticleLook WARM_RAIN;

    struct MistLook {
        const char* texture;
        int count;
        float alpha;
        float speed;
        float lift;
    };
    static const std::map<std::string, MistLook> MIST;

    // The falling particles: a CPU emitter whose emitting share (the part of its amount alive
    // at once) follows the storminess, so its pool never changes size.
    class Emitter : public eng::CPUParticles3D {
    public:
        float amount_ratio = 0.0f;
        float turbulence = 0.0f;  // noise strength of a sideways drift
        float _ratio_acc = 0.0f;
        float _noise_t = 0.0f;
        void _process(double delta) override;
    };

    GreyboxWeather();
    ~GreyboxWeather() override;
    const char* get_class() const override { return "GreyboxWeather"; }

    // --- set by the world controller before the weather is added and set up
    std::string kind = "storm";
    GreyboxBuilder* builder = nullptr;
    // The song. The getter wins when set, so a player replaced later is still the one read.
    eng::WeakRef<eng::AudioStreamPlayer> music;
    std::function<eng::AudioStreamPlayer*()> music_getter;
    eng::WeakRef<eng::DirectionalLight3D> sun;
    std::shared_ptr<eng::Environment> env;
    std::shared_ptr<eng::ProceduralSkyMaterial> sky_mat;
    std::function<eng::Camera3D*()> camera_getter;
    std::function<eng::Node3D*()> player_getter;
    bool force_ghosts = false;
    double start_at = 0.0;
    // Keys missing here are taken from DEFAULT_PALETTE at setup.
    std::map<std::string, eng::Color> palette = DEFAULT_PALETTE;
    eng::Vec2 fog_range{0.0009f, 0.004f};  // fog density when clear, at full storm

    // --- read from outside
    std::string part;   // "" before the first frame
    std::string label;
    double song_time = 0.0;
    bool calm = false;
    double still_at = -1.0;
    double beat_len = 1.0;
    std::string flare_state;  // "", "warn" or "burst"
    double flare_t = 0.0;
    double flare_next = FLARE_FIRST;
    double wind_boost = 0.8;
    bool force_calm = false;  // a self-test's: calm at once in a fog world
    CueSheet cues;

    // At each eclipse strike, where it hit.
    eng::Signal<eng::Vec3> struck;
    eng::Signal<> flare_warning;
    eng::Signal<> flare_burst;

    // Reads the cue sheet (a path under the game data folder) and makes the particles and the
    // mist. Called once, right after the weather is added to the world.
    void setup(const std::string& cue_path);
    // The rain now, 0 to 1 (the mirror puddles are wet above 0.15).
    double rain() const;
    // "Weather: <label>  (song m:ss)", the debug overlay's line.
    std::string overlay_line() const;
    // A lightning strike: lights the sky and the Ghost Steps; an eclipse's strikes the ground.
    void _strike();

    // --- internals (public for the self-tests)
    double _clock = 0.0;      // seconds since creation
    double _storm = 0.0;      // the storminess, 0 to 1
    double _countdown = 1.0;  // to the next strike
    double _lit = 0.0;
    double _flash = 0.0;
    eng::Color _flash_col = eng::Color::html(FLASH_COL);
    double _base_sun = 1.0;
    double _base_amb = 1.0;
    std::optional<int> _beat;  // the beat phase in force: 0, 1, or 2 for calm
    Emitter* _particles = nullptr;
    eng::CPUParticles3D* _mist = nullptr;
    float _mist_lift = 0.0f;
    // The palette with every key present, fixed at setup.
    eng::Color _clear_top, _storm_top, _clear_horizon, _storm_horizon, _fog_clear, _fog_storm;
    std::mt19937 _rng{std::random_device{}()};

    void _process(double dt) override;
    // The frame step, in its order; _process runs it.
    void _step(double dt);
    // Storminess the part asks for.
    static double target_of(const std::string& part);
    // How far the light goes down at full storm.
    double _dim_to() const;
    eng::Camera3D* _camera() const;
    eng::Node3D* _hero() const;
    eng::AudioStreamPlayer* _music() const;
    double _rand(double a, double b);
    void _make_particles();
    void _make_mist();
    void _tick_flare(double dt);
    void _tick_clouds(const eng::Color& haze);
    void _tick_ghosts();
    void _tick_beat();
};
