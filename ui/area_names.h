// The floating track names of a world: each Master Tape's track name hangs high above its
// marker, readable from afar, fading out as the hero comes near, with a check mark once the
// tape is owned. Decided once when the world loads; `main` is set before the node is added.
#pragma once

#include "engine/scene/math.h"
#include "engine/scene/node3d.h"

#include <string>
#include <vector>

namespace eng {
class Label3D;
}

class ScreenWorld;

class AreaNames : public eng::Node3D {
public:
    static constexpr float RAISE = 13.0f;       // metres above the marker
    static constexpr int FONT_SIZE = 120;
    static constexpr int OUTLINE_SIZE = 26;
    static constexpr float PIXEL_SIZE = 0.032f;
    static constexpr float NEAR = 16.0f;        // hidden within this distance...
    static constexpr float FADE = 30.0f;        // ...fully shown this much further out
    static constexpr float SHOWN_FROM = 0.02f;  // opacity below which a name is hidden
    static constexpr const char* CHECK = "\xE2\x9C\x93 ";  // "✓ "

    AreaNames();
    ~AreaNames() override;
    const char* get_class() const override { return "AreaNames"; }

    // The world controller: the map's markers, the missions and, every frame, the hero.
    ScreenWorld* main = nullptr;

    // Opacity of a name at distance d from the hero.
    static float opacity_at(float d);

    void _ready() override;
    void _process(double dt) override;

    // One label per named, visible tape marker, in marker order.
    std::vector<eng::Label3D*> _labels;
    // The tape id behind each label (the same order).
    std::vector<std::string> _tapes;

    void _build();
};
