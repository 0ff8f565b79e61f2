// The Bass Drop floor switch a map's "switch" marker places: a low solid disc that a Bass
// Drop close enough presses for good, optionally raising a coloured beam into the sky.
#pragma once

#include "engine/physics/static_body3d.h"
#include "engine/scene/signal.h"
#include "objects/hit_protocol.h"
#include "greybox/map_data.h"

#include <memory>
#include <optional>
#include <string>

namespace eng {
class MeshInstance3D;
class OmniLight3D;
class StandardMaterial3D;
}  // namespace eng

class BassSwitch : public eng::StaticBody3D, public Slammable {
public:
    // A landing this much farther (flat) than the slam radius still presses it.
    static constexpr double REACH = 1.2;
    static constexpr float CAP_UP = 0.55f, CAP_DOWN = 0.42f;
    static constexpr const char* CAP_COL = "e63946";
    static constexpr const char* CAP_GLOW = "7a0010";
    static constexpr const char* PRESSED_COL = "5fe08a";
    static constexpr const char* PRESSED_GLOW = "1e7a3a";
    static constexpr double BEAM_ALPHA = 0.35, BEAM_FADE = 0.5;

    BassSwitch();
    const char* get_class() const override { return "BassSwitch"; }

    // Named "Switch_" and the id, at the marker's point.
    static std::unique_ptr<BassSwitch> make(const MapEntry& marker);

    MapEntry marker;
    bool is_pressed = false;

    eng::Signal<BassSwitch*> pressed;

    // A Bass Drop landing at `pos` with slam radius `radius`: true when it pressed the switch.
    bool on_slam(const eng::Vec3& pos, double radius) override;

    // A `beam` value as a colour: "#rrggbb", "rrggbb" (or with alpha) or a colour name; any
    // other text gives white, as a malformed code does.
    static eng::Color beam_colour(const std::string& text);

    eng::MeshInstance3D* _cap = nullptr;
    std::shared_ptr<eng::StandardMaterial3D> _cap_mat;
    eng::MeshInstance3D* _beam = nullptr;
    std::shared_ptr<eng::StandardMaterial3D> _beam_mat;
    eng::OmniLight3D* _beam_light = nullptr;

    void _ready() override;

private:
    void _build();
    void _light_beam(const eng::Color& c);
    bool _built = false;
};
