// The hero's movement sounds: one sound as he enters a move, footsteps while running, landings
// by impact and fall height, the Bass Drop's impact, all chosen by the surface underfoot.
// One per hero, ticked right after its hero; every sound is flat and played by key.
#pragma once

#include "engine/scene/node.h"

#include <array>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

class QZ5Player;

class PlayerSounds : public eng::Node {
public:
    // One row of the sounds played on entering a state name.
    struct EntrySound {
        const char* state;
        const char* key;
        float db;
        float pitch;
    };
    static const std::array<EntrySound, 24> ENTRY_SOUNDS;
    // The surfaces and their words, in the order they are tried ("carpet" goes before the
    // metal words, which would otherwise take it for "car").
    static const std::array<std::pair<const char*, const char*>, 32> SURFACE_WORDS;
    static constexpr const char* NO_SURFACE = "stone";
    static constexpr const char* WADE = "wade";

    // Footsteps.
    static constexpr double STEP_MIN_SPEED = 0.6;  // m/s; at or below it the step time holds
    static constexpr double STEP_TIME = 0.3;       // step time between two steps
    static constexpr double STEP_FIRST = 0.05;     // step time before the first step of a run
    static constexpr float STEP_DB_A = -8.0f, STEP_DB_B = -9.5f;
    // Landings.
    static constexpr double HEAVY_IMPACT = 16.0;  // m/s
    static constexpr double HEAVY_FALL = 6.0;     // m below the highest point
    static constexpr double LAND_IMPACT = 3.0;    // m/s
    static constexpr float LAND_SURFACE_DB = -6.0f, LAND_SURFACE_PITCH = 0.9f;
    // Wading: the basin's water is shallow; the two upper bowls have fixed sizes.
    static constexpr double BASIN_WATER_TOP = 0.5;
    static constexpr double MID_BOWL_R = 6.9, MID_BOWL_LO = 3.3, MID_BOWL_HI = 3.95;
    static constexpr double TOP_BOWL_R = 3.6, TOP_BOWL_LO = 6.9, TOP_BOWL_HI = 7.4;

    // The hub fountain's basin, as the world controller's fountain gives it.
    struct Basin {
        double r_basin = 15.0;
        double rim_w = 1.2;
    };

    PlayerSounds();
    ~PlayerSounds() override;
    const char* get_class() const override { return "PlayerSounds"; }

    // The hero listened to: set by the maker before the node enters the tree.
    eng::WeakRef<QZ5Player> player;

    void _ready() override;
    void _physics_process(double dt) override;

    // --- state (public for tests and self-tests)
    std::string _last;        // the state name heard last tick
    double _step_t = 0.0;     // step time until the next footstep
    bool _step_side = false;  // which foot stepped last
    double _air_from = 0.0;   // highest feet height since the hero left the ground states
    bool _connected = false;

    // The fountain of the world the hero stands in, when it has one; set by the world
    // controller (the fountain is its own). Empty or nullopt: nowhere to wade.
    std::function<std::optional<Basin>()> _fountain;
    // Where sounds go; empty plays them through the sound service (tests listen here).
    std::function<void(const std::string& key, float db, float pitch)> _play;

    // Listens to the hero's `landed` and `bass_drop`, once.
    void _connect();
    void _tick(double dt);
    void _on_landed(double impact);
    void _on_bass_drop();
    // "grass", "wood", "metal", "carpet", "stone" or "wade".
    std::string _surface() const;
    // The surface a floor's text names: the first word (in table order) it contains.
    static std::string surface_of(std::string_view text);
    // The text a floor body is known by: its name in lower case, a blank and its area's kind.
    static std::string floor_text(const eng::Node* floor);
    // Is a point of the feet in the fountain's water?
    static bool in_water(const Basin& b, double x, double y, double z);
    static const EntrySound* entry_sound(std::string_view state);
    std::string _step_key() const;

    void _sound(const std::string& key, float db, float pitch = 1.0f);
};
