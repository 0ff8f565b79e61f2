// The shade marks of a solar-flare world: a pale pool on the floor under every awning, roof,
// shelter or canopy, pulsing with a "SHADE" sign while a flare warns or bursts. It only
// marks the cover; whether the hero is covered is the rules' own test.
#pragma once

#include "engine/scene/node3d.h"
#include "engine/task/task.h"

#include <array>
#include <memory>
#include <string>
#include <vector>

namespace eng {
class Label3D;
class MeshInstance3D;
class StandardMaterial3D;
}  // namespace eng

class ObjectWorld;

class FlareShade : public eng::Node3D {
public:
    // Looked for inside a block's lower-cased name ("cab" also finds a cabin).
    static constexpr std::array<const char*, 6> WORDS = {"awning", "cab", "shelter", "roof", "cabana", "canopy"};
    static constexpr float POOL_ALPHA = 0.35f;
    // How far below a shade block a floor is looked for.
    static constexpr float FLOOR_REACH = 12.0f;

    FlareShade();
    const char* get_class() const override { return "FlareShade"; }

    // Set before the object enters the scene.
    ObjectWorld* main = nullptr;

    struct Pool {
        eng::MeshInstance3D* mesh = nullptr;
        std::shared_ptr<eng::StandardMaterial3D> mat;
        eng::Label3D* label = nullptr;
    };
    std::vector<Pool> _pools;
    bool _made = false;

    // Whether a block name names cover.
    static bool is_shade_name(const std::string& name);
    // Lays the pools now (start-up waits two physics ticks first, so the grey box is solid).
    void _make_pools();
    // True while a flare warns or bursts.
    bool _warning() const;

    void _ready() override;
    void _process(double dt) override;

private:
    eng::Task _lay_later();
};
