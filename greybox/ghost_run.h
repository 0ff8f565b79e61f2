// The run clock of a world session, the recorder of the hero's path, the ghost files
// ghosts/<profile>/<tape id>.ghost and the translucent ghost that replays a best run.
// One node per session, made by the world controller right after the hero's camera.
#pragma once

#include "engine/render/label_3d.h"
#include "engine/render/material.h"
#include "engine/scene/node.h"
#include "engine/scene/node3d.h"

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

class QZ5Player;

class GhostRun : public eng::Node3D {
public:
    // Least time between two samples: at most 20 a second.
    static constexpr double RATE = 0.05;
    // Numbers per sample: t, x, y, z, yaw.
    static constexpr int STRIDE = 5;
    // Fewest whole samples a ghost file must hold to be raced.
    static constexpr size_t MIN_SAMPLES = 2;
    // How long the ghost stays after its last sample, seconds.
    static constexpr double LINGER = 2.0;

    // The hero whose path is recorded; set by the world controller before adding the node.
    eng::WeakRef<QZ5Player> player;
    // The run clock, seconds of unpaused physics time since start-up or the last restart().
    double clock = 0.0;

    std::vector<float> _rec;   // the recording, whole samples in time order
    double _next = 0.0;        // clock time of the next sample
    std::vector<float> _play;  // the run being replayed (whole samples); empty when none
    eng::WeakRef<eng::Node3D> _ghost;         // the ghost figure while a ghost is raced
    eng::WeakRef<eng::Label3D> _ghost_label;  // its floating text
    int _i = 0;                               // sample index the ghost last passed

    GhostRun();
    const char* get_class() const override { return "GhostRun"; }

    // The tape's ghost file of the active profile; nullopt when there is no profile service,
    // or the profile name or tape id may not become a file name.
    static std::optional<std::filesystem::path> path_for(const std::string& tape_id);
    // Whether that file exists (the pause menu lists only tapes that have one).
    static bool exists(const std::string& tape_id);
    // Writes the recording so far as the tape's ghost, replacing an older one atomically.
    // False when it could not be written; the caller carries on (the best time stands).
    bool save_for(const std::string& tape_id);
    // Stops any ghost, then races the tape's ghost; false (and nothing shown) when the tape
    // has no valid file.
    bool play(const std::string& tape_id);
    // Removes the ghost figure, if any, and forgets the replay.
    void stop_ghost();
    // Clock and next sample back to 0, recording emptied; a raced ghost replays from its start.
    void restart();

    // A tape id becomes one file name inside the profile's ghost folder: not empty, at most
    // 128 bytes, no path separators, control characters or "..", not starting with a dot.
    static bool is_valid_tape_id(std::string_view tape_id);
    // The recording held in a ghost file's bytes, cut to whole samples; nullopt unless it is
    // a typed float array of at least MIN_SAMPLES whole samples, every number finite.
    static std::optional<std::vector<float>> decode(std::string_view bytes);
    // The same, read from a file.
    static std::optional<std::vector<float>> load(const std::filesystem::path& path);
    // Whether a raced tape id belongs to the world being played: it begins with the map id in
    // upper case and a hyphen, or is the id of one of the world's missions that name a marker.
    static bool is_world_tape(const std::string& tape_id, const std::string& map_id,
                              const std::vector<std::string>& mission_ids);

    // Number of whole samples in the recording / the replay.
    size_t _rec_samples() const { return _rec.size() / STRIDE; }
    size_t _play_samples() const { return _play.size() / STRIDE; }

    void _physics_process(double dt) override;

    // Places the ghost for the clock now: advances _i, blends the two samples around the
    // clock, hides it LINGER seconds after the last one.
    void _pose();
    // Builds the figure named "Ghost" with the label for this tape and adds it as a child
    // placed in world coordinates.
    void _make_ghost(const std::string& tape_id);
    // The one material of the figure, made when first raced and kept for the session.
    eng::Ref<eng::StandardMaterial3D> _material;
};
