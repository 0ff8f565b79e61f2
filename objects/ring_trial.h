// A timed ring run a map's "trial" marker places: a start pad under an arch, golden rings in the
// world, and a clock. It only reports; the world rules decide what a start, finish or failure means.
#pragma once

#include "engine/scene/node3d.h"
#include "engine/scene/signal.h"
#include "greybox/map_data.h"

#include <memory>
#include <string>
#include <vector>

namespace eng {
class Area3D;
class Label3D;
class MeshInstance3D;
class StandardMaterial3D;
}  // namespace eng

class QZ5Player;

// One ring of a trial: its trigger area (centred on the ring), its own material, and whether
// it was passed in the present or last run.
struct TrialRing {
    eng::Area3D* node = nullptr;
    std::shared_ptr<eng::StandardMaterial3D> mat;
    bool passed = false;
};

class RingTrial : public eng::Node3D {
public:
    static constexpr double PAD_R = 1.5;
    static constexpr double RING_R = 1.8;  // trigger radius of a ring

    RingTrial();
    const char* get_class() const override { return "RingTrial"; }

    // Named "Trial_" and the id, at the marker's point, `limit` = `time` (30).
    static std::unique_ptr<RingTrial> make(const MapEntry& marker);

    MapEntry marker;
    double limit = 30.0;
    eng::WeakRef<QZ5Player> player;
    bool running = false;
    double time_left = 0.0;
    double elapsed = 0.0;
    std::vector<TrialRing> _rings;

    eng::Signal<RingTrial*> started;
    eng::Signal<RingTrial*, double> finished;  // secs = elapsed
    eng::Signal<RingTrial*> failed;

    // The best-time key: the marker's `key`, else its id and "-trial".
    std::string key() const;
    // Starts a run: clock full, every ring cleared.
    void begin();
    int passed_count() const;
    int ring_total() const { return int(_rings.size()); }

    // The info label's text and colour for the present state.
    std::string info_text() const;
    eng::Color info_color() const;

    eng::Area3D* _pad = nullptr;
    std::shared_ptr<eng::StandardMaterial3D> _pad_mat, _arch_mat, _beam_mat;
    eng::Label3D* _sign = nullptr;
    eng::Label3D* _info = nullptr;
    eng::MeshInstance3D* _beam = nullptr;

    void _ready() override;
    void _physics_process(double dt) override;
    void _process(double dt) override;

    void _build();
    void _on_pad(eng::Node3D* body);
    void _on_ring(size_t i, eng::Node3D* body);
    void _end(bool success);
};
