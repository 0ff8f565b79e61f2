// The gold ring that marks, while the hero is airborne, the spot below him where he will come
// down: larger and fainter the higher he is. One per hero, ticked right after its hero.
#pragma once

#include "engine/scene/node.h"
#include "engine/scene/node3d.h"

#include <memory>

namespace eng {
class MeshInstance3D;
class StandardMaterial3D;
}  // namespace eng

class QZ5Player;

class LandingRing : public eng::Node3D {
public:
    // The reach of the ray below the feet.
    static constexpr double MAX_DROP = 60.0;
    // The ray starts this far above the feet, so a hero standing on a floor still finds it.
    static constexpr float RAY_LIFT = 0.3f;
    // Below this drop (feet less than 0.3 m up) the ring would sit under the shoes.
    static constexpr double MIN_DROP = 0.6;
    // Height over which the ring grows and fades to its far look.
    static constexpr double FULL_DROP = 12.0;
    static constexpr float LIFT_OFF_FLOOR = 0.04f;
    static constexpr float RING_FLAT = 0.25f;

    // Builds the ring and the spot; the node is hidden until its first tick finds a floor.
    LandingRing();
    ~LandingRing() override;
    const char* get_class() const override { return "LandingRing"; }

    // The hero watched: set by the maker before the node enters the tree.
    eng::WeakRef<QZ5Player> player;

    void _physics_process(double dt) override;

    // --- parts (public for tests and self-tests)
    eng::MeshInstance3D* _ring = nullptr;
    eng::MeshInstance3D* _spot = nullptr;
    std::shared_ptr<eng::StandardMaterial3D> _ring_mat, _spot_mat;

    // One tick's placement; the physics callback only forwards to it.
    void _update();
    // Whether the hero's state can show the ring at all.
    static bool _state_shows(const QZ5Player& p);
};
