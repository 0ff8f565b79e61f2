// Base of everything the renderer draws or uses from the scene: it joins its world's
// RenderScene when it enters the tree and leaves on exit (no GL involved, so headless runs
// build the same nodes). GeometryInstance3D adds what every drawn object shares.
#pragma once

#include "engine/render/aabb.h"
#include "engine/scene/node3d.h"

#include <cstdint>

namespace eng {

class Material;
class RenderScene;

class VisualInstance3D : public Node3D {
public:
    VisualInstance3D();
    ~VisualInstance3D() override;
    const char* get_class() const override { return "VisualInstance3D"; }

    // Render layers (bit 0 is layer 1); cameras draw what their cull mask shares.
    uint32_t layers = 1;
    void set_layer_mask_value(int layer, bool on);  // layer 1..32
    bool get_layer_mask_value(int layer) const { return layer >= 1 && layer <= 32 && (layers >> (layer - 1)) & 1u; }

    // Bounds in the node's own space.
    virtual AABB get_aabb() const { return {}; }

    RenderScene* _scene = nullptr;  // the scene this node is listed in, while in the tree

protected:
    virtual void _render_enter(RenderScene& s) = 0;
    virtual void _render_exit(RenderScene& s) = 0;

private:
    void _join();
    void _leave();
    int _conn_enter = 0, _conn_exit = 0;
};

class GeometryInstance3D : public VisualInstance3D {
public:
    enum ShadowCastingSetting { SHADOW_CASTING_SETTING_OFF, SHADOW_CASTING_SETTING_ON, SHADOW_CASTING_SETTING_DOUBLE_SIDED, SHADOW_CASTING_SETTING_SHADOWS_ONLY };
    const char* get_class() const override { return "GeometryInstance3D"; }

    // Overrides every surface's material.
    Ref<Material> material_override;
    // Drawn over every surface as an extra pass.
    Ref<Material> material_overlay;
    // 0 opaque .. 1 invisible, over whatever the material does; above 0 the object is drawn
    // with the transparent ones.
    float transparency = 0.0f;
    ShadowCastingSetting cast_shadow = SHADOW_CASTING_SETTING_ON;
    // Drawn while the camera is within [begin, end] of the object's bounds; 0 = no limit.
    float visibility_range_begin = 0.0f;
    float visibility_range_end = 0.0f;
    float extra_cull_margin = 0.0f;
    // Moves the object's depth for transparent sorting (positive draws it later).
    float sorting_offset = 0.0f;

protected:
    void _render_enter(RenderScene& s) override;
    void _render_exit(RenderScene& s) override;
};

}  // namespace eng
