// The sound-effects service: every short sound of the game is played by key ("jump",
// "checkpoint") from two fixed pools of players, so no caller knows files, players or buses.
// One node for the whole run, under the tree root; it keeps running while the game is paused.
#pragma once

#include "engine/audio/audio_stream.h"
#include "engine/audio/audio_stream_player.h"
#include "engine/audio/audio_stream_player_3d.h"
#include "engine/scene/math.h"
#include "engine/scene/node.h"
#include "engine/scene/scene_tree.h"
#include "engine/task/tween.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

class Sfx : public eng::Node {
public:
    static constexpr int FLAT_PLAYERS = 16;
    static constexpr int POSITIONAL_PLAYERS = 12;
    static constexpr float UNIT_SIZE = 8.0f;
    static constexpr float MAX_DISTANCE = 60.0f;
    static constexpr float LOOP_SILENT_DB = -60.0f;
    static constexpr double LOOP_FADE_IN = 1.5;
    static constexpr double LOOP_FADE_OUT = 0.8;
    // A key that never played counts as played this long before the clock's zero.
    static constexpr int64_t NEVER_PLAYED_MS = -100000;
    static inline const std::string BUS = "SFX";
    // Relative to the game data folder.
    static inline const std::string FOLDER = "assets/sfx";

    // One sound file of a key: its path until first chosen, then the loaded sound.
    struct Take {
        std::string path;
        eng::Ref<eng::AudioStream> stream;
    };

    // Indexes `folder` (default: the sound folder of the game data) and makes the pools.
    explicit Sfx(std::optional<std::filesystem::path> folder = std::nullopt);
    ~Sfx() override;
    const char* get_class() const override { return "Sfx"; }

    // The live service, nullptr when none.
    static Sfx* instance();
    // Start-up: makes the service and adds it under the tree's root.
    static Sfx* install(eng::SceneTree& tree);

    // One random take of the key, positional at `at` when given, flat otherwise; dropped
    // when min_gap_ms > 0 and the key played less than that many milliseconds ago.
    void play(const std::string& key, std::optional<eng::Vec3> at = std::nullopt, float db = 0.0f,
              float pitch = 1.0f, int64_t min_gap_ms = 0);
    // Starts (fading in from silence) or stops (fading out) the looping sound of a key.
    void loop(const std::string& key, bool on = true, float db = -14.0f);
    void stop_loops();
    bool has(const std::string& key) const;

    // --- the index
    // A listed file name as a take's file name: a trailing ".import" or ".remap" dropped;
    // nullopt unless it then ends in ".ogg" or ".wav".
    static std::optional<std::string> clean_name(std::string_view listed);
    // The key of a take's file name: less its extension and one take suffix (_1, _r2).
    static std::string key_of(std::string_view file_name);
    // The sound folder's names, in listing order; empty when it is missing.
    static std::vector<std::string> list_folder(const std::filesystem::path& folder);

    // The game's clock in milliseconds (eng::clock: simulated in lockstep runs).
    static int64_t now_msec();

    std::map<std::string, std::vector<Take>> _takes;
    std::map<std::string, int64_t> _cool;
    std::map<std::string, eng::WeakRef<eng::AudioStreamPlayer>> _loops;
    std::vector<eng::AudioStreamPlayer*> _flat;
    std::vector<eng::AudioStreamPlayer3D*> _positional;
    // The fade-in of each running loop, cut short when the loop stops.
    std::map<std::string, std::weak_ptr<eng::Tween>> _fade_in;
    // Clock for the minimum gaps; empty uses now_msec (tests set their own).
    std::function<int64_t()> _clock;

    // A take of the key chosen at random and loaded on first use; null when the key has none
    // (a file that will not load is dropped from the index).
    eng::Ref<eng::AudioStream> _pick(const std::string& key);

private:
    void _index(const std::filesystem::path& folder);
    void _make_pools();
    template <class P>
    P* _free_player(const std::vector<P*>& pool);
    int64_t _now() const { return _clock ? _clock() : now_msec(); }
};
