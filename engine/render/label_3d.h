// Text in the world: glyphs of a Font (the shared atlases) on quads, with an outline drawn
// behind, billboard modes, pixel size, no-depth-test, fixed on-screen size and multi-line
// wrapping. Drawn unshaded; modulate may exceed 1 to glow.
#pragma once

#include "engine/render/material.h"
#include "engine/render/visual_instance_3d.h"

#include <string>

namespace eng {

class Font;
struct Label3DCache;

class Label3D : public GeometryInstance3D {
public:
    enum HorizontalAlignment { HORIZONTAL_ALIGNMENT_LEFT, HORIZONTAL_ALIGNMENT_CENTER, HORIZONTAL_ALIGNMENT_RIGHT };
    enum VerticalAlignment { VERTICAL_ALIGNMENT_TOP, VERTICAL_ALIGNMENT_CENTER, VERTICAL_ALIGNMENT_BOTTOM };
    enum AutowrapMode { AUTOWRAP_OFF, AUTOWRAP_ARBITRARY, AUTOWRAP_WORD, AUTOWRAP_WORD_SMART };

    Label3D() { cast_shadow = SHADOW_CASTING_SETTING_OFF; }
    explicit Label3D(std::string t) : Label3D() { text = std::move(t); }
    const char* get_class() const override { return "Label3D"; }

    std::string text;  // UTF-8; "\n" breaks lines
    Ref<Font> font;    // null: the default font
    int font_size = 32;
    float pixel_size = 0.005f;  // metres per font pixel
    Color modulate{1, 1, 1, 1};
    Color outline_modulate{0, 0, 0, 1};
    int outline_size = 12;      // pixels
    StandardMaterial3D::BillboardMode billboard = StandardMaterial3D::BILLBOARD_DISABLED;
    bool no_depth_test = false;
    // Keeps the same size on screen whatever the distance (pixel_size is then the size
    // seen at 1 m).
    bool fixed_size = false;
    bool double_sided = true;
    bool shaded = false;
    HorizontalAlignment horizontal_alignment = HORIZONTAL_ALIGNMENT_CENTER;
    VerticalAlignment vertical_alignment = VERTICAL_ALIGNMENT_CENTER;
    AutowrapMode autowrap_mode = AUTOWRAP_OFF;
    float width = 500.0f;  // wrap width in font pixels
    float line_spacing = 0.0f;
    Vec2 offset{0.0f};     // font pixels
    int render_priority = 0;
    int outline_render_priority = -1;
    float alpha_scissor_threshold = 0.5f;

    void set_text(std::string t) { text = std::move(t); }
    // Bounds of the text in the node's space, from the font's layout (before billboarding).
    AABB get_aabb() const override;

    std::shared_ptr<Label3DCache> _cache;  // glyph mesh and materials, rebuilt on change
};

}  // namespace eng
