// The per-session playtest record: where the hero went, one sample a second, and what
// happened where, kept as playtests/<date-time>_<map id>.json for study outside the game.
// One log per world load, a child of the world controller.
#pragma once

#include "engine/io/json.h"
#include "engine/scene/node.h"
#include "engine/scene/node3d.h"

#include <ctime>
#include <filesystem>
#include <functional>
#include <string>

class PlaytestLog : public eng::Node {
public:
    static constexpr double SAMPLE = 1.0;
    static constexpr double SAVE_EVERY = 20.0;
    // A session with fewer path samples leaves no file.
    static constexpr size_t MIN_SAMPLES = 5;

    using PositionFn = std::function<eng::Vec3()>;

    // The hero followed (Player 1); empty until start.
    eng::WeakRef<eng::Node3D> player;
    std::string map_id;

    PlaytestLog() : eng::Node("PlaytestLog") {}
    const char* get_class() const override { return "PlaytestLog"; }

    // Begins the record for this world load: fixes the file name from the local date and
    // time (a distinct one when another log took it in the same second), makes `playtests`.
    // The hero's global position is sampled; a second start is ignored. An invalid map id
    // logs in memory but never writes.
    void start(eng::Node3D* hero, const std::string& map);
    // The same with any position source (tests, tools).
    void start(PositionFn position, const std::string& map);
    bool is_started() const { return _started; }

    // Appends [t, kind, x, y, z, detail] at the hero's position now; ignored before start.
    void event(const std::string& kind, const std::string& detail = "");
    // Writes the whole record; false when not started, under MIN_SAMPLES or the write failed.
    bool save();

    void _physics_process(double delta) override;
    void _exit_tree() override;

    double _clock = 0.0;
    double _next_sample = 0.0;
    double _next_save = SAVE_EVERY;
    bool _started = false;
    std::filesystem::path _path;  // empty: nothing is written
    eng::Json _record;
    PositionFn _position;
    eng::Vec3 _last_pos{0.0f};

    // The wall clock used for the file name and `started` (tests pin it).
    std::function<std::time_t()> _now = [] { return std::time(nullptr); };

private:
    void _begin(const std::string& map);
    eng::Vec3 _hero_pos();
};
