// The beat pulse: listens to the bass of the Music bus, detects the song's kicks and, for a
// moment after each, raises the glow of the kit's emissive materials, the world's omni
// lights and the environment's glow. Others animate with its `kick`.
#pragma once

#include "engine/render/material.h"
#include "engine/scene/node.h"

#include <memory>
#include <optional>
#include <vector>

namespace eng {
class AudioEffectSpectrumAnalyzer;
class OmniLight3D;
}  // namespace eng

class DressWorld;

class SongPulse : public eng::Node {
public:
    SongPulse() : eng::Node("SongPulse") {}
    const char* get_class() const override { return "SongPulse"; }

    static constexpr float BAND_LO = 35.0f, BAND_HI = 160.0f;
    static constexpr double KICK_DECAY = 4.5;   // per second
    static constexpr double REARM = 0.55;       // a hit counts only once kick fell below this
    static constexpr double HIT_RATIO = 1.5;    // e against the running average
    static constexpr double FLOOR = 0.0004;     // quieter than this is silence
    static constexpr double AVG_RATE = 1.5;     // per second
    static constexpr double SCAN_DELAY = 0.5;   // seconds until the collection

    // Set by the creator before the node is added: where the lights and environment are.
    DressWorld* main = nullptr;
    // A run that never draws has nothing that shows the pulse: it listens only when the
    // creator says something reads the beat there (a report of what the pulse heard). Not
    // listening, the kick stays 0 and the null sink does not even decode the song.
    bool heard_headless = false;
    bool _heard = true;

    double kick = 0.0;
    double peak = 0.0;
    int kicks = 0;
    double _avg = 0.02;

    struct PulsedMaterial {
        std::weak_ptr<eng::StandardMaterial3D> mat;
        float base = 0.0f;
    };
    struct PulsedLight {
        eng::WeakRef<eng::OmniLight3D> light;
        float base = 0.0f;
    };
    std::vector<PulsedMaterial> _mats;
    std::vector<PulsedLight> _lights;
    std::optional<float> _glow0;
    double _scan_t = SCAN_DELAY;
    bool _collected = false;

    void _ready() override;
    void _exit_tree() override;
    void _process(double dt) override;

    // The first analyser on the Music bus, or null (no server, no bus or none on it).
    static std::shared_ptr<eng::AudioEffectSpectrumAnalyzer> _analyser();
    // One frame of beat detection and pulsing for a measured bass energy e.
    void _beat(double e, double dt);
    void _collect();
};
