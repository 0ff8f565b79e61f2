// A platform of one of the five moving kinds: a kinematic box that slides back and forth, turns,
// or falls / blinks away when the hero stands on it (crumbling ones when set off) and comes back.
#pragma once

#include "engine/physics/animatable_body3d.h"
#include "greybox/map_data.h"

#include <cstdint>
#include <random>
#include <string>

namespace eng {
class BoxShape3D;
class MeshInstance3D;
class StandardMaterial3D;
}  // namespace eng

class QZ5Player;

class Mover : public eng::AnimatableBody3D {
public:
    Mover();
    const char* get_class() const override { return "Mover"; }

    // The box colour of each kind; any other kind is white.
    static eng::Color color_of(const std::string& kind);

    // A platform from a block of a moving kind: box (rect width, h 0.5, rect depth) centred at
    // (rect centre x, y + h / 2, rect centre z), turned by `yaw` degrees; named after `name`
    // ("Mover"); metadata "block"; group "freezable" with `freeze`, "crumble" for that kind.
    static std::unique_ptr<Mover> make(const MapEntry& block);

    // Sets off a crumbling platform that is at rest; anything else ignores it.
    void trigger();
    // The hero in `player` is on the floor and his last move touched this platform.
    bool stood_on() const;
    // Whether the collider is (or is about to be) switched on.
    bool is_solid() const { return _solid; }

    std::string kind = "moving";
    eng::Vec3 size{4.0f, 0.5f, 4.0f};
    eng::Vec3 to{0.0f};
    double speed = 3.0;
    double deg = 30.0;
    double phase = 0.0;
    eng::WeakRef<QZ5Player> player;
    bool frozen = false;
    MapEntry block;

    eng::Vec3 _home{0.0f};
    double _t = 0.0;
    std::string _phase = "idle";
    double _phase_t = 0.0;
    eng::MeshInstance3D* _mesh = nullptr;
    eng::MeshInstance3D* _stripe = nullptr;
    std::shared_ptr<eng::StandardMaterial3D> _mat;
    std::shared_ptr<eng::BoxShape3D> _shape;
    bool _solid = true;
    uint32_t _layer = 1;  // the layer the collider returns to
    std::minstd_rand _rng;

    void _ready() override;
    void _physics_process(double dt) override;

    // Collider, box look and (turning platforms) the stripe, unless already made.
    void _build();
    // The sliding kind's place for the clock: eased back and forth along `to`.
    void _slide();
    void _go(const std::string& state);
    // Switches the collider and the look at the end of this step, so every body ticking after
    // this one still meets the platform as it was.
    void _set_solid(bool on);
    void _apply_solid(bool on);
    eng::Node3D* _look() const;
    eng::Vec3 _jitter(float r);
};
