// A rain puddle of a weather world: stepping in while it rains shows and makes solid the
// hidden mirror platforms for a while (longer while the hero is on them) and reveals the
// pickups hidden in the mirror; a dry puddle only gives a hint now and then.
#pragma once

#include "engine/scene/node3d.h"
#include "engine/task/task.h"
#include "greybox/map_data.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace eng {
class Camera3D;
class MeshInstance3D;
class StandardMaterial3D;
}  // namespace eng

class ObjectWorld;

class MirrorPuddle : public eng::Node3D {
public:
    static constexpr double SHOW_SECS = 30.0;
    static constexpr double RADIUS = 2.4;
    // The platforms blink in their last seconds and hold this long while the hero is on them.
    static constexpr double BLINK_SECS = 3.0;
    static constexpr double HOLD_SECS = 4.0;
    static constexpr int64_t HINT_GAP_MS = 8000;
    static constexpr const char* HINT = "Just a puddle right now.\nCome back when it rains, and look down.";
    static constexpr const char* SHOWS = "Something shows in the puddle...";

    MirrorPuddle();
    const char* get_class() const override { return "MirrorPuddle"; }

    // A puddle for a "Mirror Puddle" weather marker, at its point and 3 cm up.
    static std::unique_ptr<MirrorPuddle> make(ObjectWorld* main, const MapEntry& marker);

    ObjectWorld* main = nullptr;
    MapEntry marker;
    std::string id;

    double _shown = 0.0;   // seconds the platforms still show; 0 = not showing
    bool _inside = false;  // the hero stood in the puddle on the previous tick
    std::optional<int64_t> _hint_at;  // program clock of the last dry hint
    double _t = 0.0;
    // Set when the look-down shot ran (tests read it).
    int _shots = 0;

    eng::MeshInstance3D* _water = nullptr;
    eng::MeshInstance3D* _rim = nullptr;
    std::shared_ptr<eng::StandardMaterial3D> _water_mat, _rim_mat;

    // The world's rain is above 0.15.
    bool raining() const;
    bool showing() const { return _shown > 0.0; }

    void _ready() override;
    void _physics_process(double dt) override;

    void _step_in(bool wet);
    // Platforms visible and solid (or neither); showing also reveals the mirror's pickups.
    void _show(bool on);
    void _blink(bool visible);
    bool _hero_on_platforms(const eng::Vec3& hero) const;

private:
    eng::Task _look_down();
    void _build();
    bool _built = false;
};
