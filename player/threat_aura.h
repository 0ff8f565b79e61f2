// Warns the player that something is after the hero: a red ring pulsing at his feet and a red
// glow at the screen's edges, strongest toward the nearest threat. One per world, for Player 1,
// run every frame; it changes nothing outside itself.
#pragma once

#include "engine/scene/math.h"
#include "engine/scene/node3d.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

namespace eng {
class CanvasLayer;
class CanvasMaterial;
class ColorRect;
class MeshInstance3D;
class StandardMaterial3D;
}  // namespace eng

class HeroWorld;

class ThreatAura : public eng::Node3D {
public:
    static constexpr int LAYER = 5;
    static constexpr double BOSS_RANGE = 40.0;  // m, straight-line
    static constexpr double RAY_DOWN = 40.0;    // m below the feet
    static constexpr float RAY_LIFT = 0.3f;
    static constexpr float LIFT_OFF_FLOOR = 0.05f;
    static constexpr double EASE = 3.0;       // strength per second
    static constexpr double TURN = 8.0;       // share of the way to the new direction per second
    static constexpr double MIN_OFFSET = 0.5; // m in the camera's ground plane
    static constexpr float RING_FLAT = 0.12f;
    static constexpr float RING_SHOWN = 0.01f;
    static constexpr double GLOW_SHOWN = 0.002;  // below it the glow moves no pixel half a step
    // The edge glow: a full-screen pass whose `a` is the strength and `dir` the threat's side.
    static const char* const EDGE_SHADER;

    // Builds the ring and the glow layer; both start invisible.
    ThreatAura();
    ~ThreatAura() override;
    const char* get_class() const override { return "ThreatAura"; }

    // The world controller: the hero, the builder's lists and the physics world come from it.
    // Written by the world controller before the node enters the world.
    HeroWorld* main = nullptr;

    void _process(double dt) override;

    // --- state (public: self-tests read `_dir`)
    double _k = 0.0;         // warning strength 0..1
    eng::Vec2 _dir{0.0f};    // smoothed screen direction of the nearest threat; x right, y down
    eng::MeshInstance3D* _ring = nullptr;
    std::shared_ptr<eng::StandardMaterial3D> _ring_mat;
    eng::CanvasLayer* _layer = nullptr;
    eng::ColorRect* _glow = nullptr;
    std::shared_ptr<eng::CanvasMaterial> _glow_mat;

    // Questions the aura asks the objects in the builder's lists; the world controller points
    // them at `Spirit.targeting()` and `Boss.alive`. Empty: no spirit targets, every boss stands.
    std::function<bool(eng::Node3D* spirit)> _targeting;
    std::function<bool(eng::Node3D* boss)> _alive;
    // The running time in milliseconds; empty uses the program's clock.
    std::function<int64_t()> _clock;

    void _update(double dt);
    // The position of the nearest threat to P, if any is on.
    std::optional<eng::Vec3> _nearest_threat(const eng::Vec3& p) const;
    // v = (d · R, -(d · F)) for the camera's flattened right and forward axes; nullopt when
    // the camera looks straight up or down and has no forward on the ground.
    static std::optional<eng::Vec2> screen_offset(const eng::Transform3D& camera, const eng::Vec3& d);
    // What the edge shader draws at p (-1..1, y down): the glow's opacity.
    static float edge_opacity(const eng::Vec2& p, const eng::Vec2& dir, float a);
    int64_t _now_ms() const;
};
