// A picture projected straight down onto the lit surfaces inside a box (baked shade, painted
// light pools). It tints the albedo and adds emission; at most 4 are drawn per view.
#pragma once

#include "engine/render/texture.h"
#include "engine/render/visual_instance_3d.h"

namespace eng {

class Decal : public VisualInstance3D {
public:
    const char* get_class() const override { return "Decal"; }

    Vec3 size{2.0f, 2.0f, 2.0f};  // full extents; the picture spans x (u) and z (v)
    Ref<Texture2D> texture_albedo;
    Ref<Texture2D> texture_emission;
    Ref<Texture2D> texture_orm;  // accepted; not drawn
    Color modulate{1, 1, 1, 1};
    float albedo_mix = 1.0f;
    float emission_energy = 1.0f;
    // Surfaces facing away from straight up fade out (0 = no fade by normal).
    float normal_fade = 0.0f;
    float upper_fade = 0.3f;
    float lower_fade = 0.3f;
    uint32_t cull_mask = 0xFFFFF;  // render layers it paints

    AABB get_aabb() const override { return {-size * 0.5f, size}; }

protected:
    void _render_enter(RenderScene& s) override;
    void _render_exit(RenderScene& s) override;
};

}  // namespace eng
