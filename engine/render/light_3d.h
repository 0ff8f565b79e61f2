// Lights. Omni and spot lights reach a range and fade out with distance from the camera when
// asked; each object is lit by its 8 nearest. The first directional light with shadows casts
// the one shadow map.
#pragma once

#include "engine/render/visual_instance_3d.h"

namespace eng {

class Light3D : public VisualInstance3D {
public:
    const char* get_class() const override { return "Light3D"; }

    Color light_color{1, 1, 1, 1};
    float light_energy = 1.0f;
    float light_indirect_energy = 1.0f;
    float light_specular = 0.5f;
    bool light_negative = false;
    uint32_t light_cull_mask = 0xFFFFFFFF;  // render layers this light reaches
    bool shadow_enabled = false;
    float shadow_bias = 0.1f;
    float shadow_opacity = 1.0f;
    // Fades the light out between begin and begin + length metres from the camera.
    bool distance_fade_enabled = false;
    float distance_fade_begin = 40.0f;
    float distance_fade_length = 10.0f;
    float distance_fade_shadow = 50.0f;

    void set_color(const Color& c) { light_color = c; }
    void set_energy(float e) { light_energy = e; }

protected:
    void _render_enter(RenderScene& s) override;
    void _render_exit(RenderScene& s) override;
};

// Shines along its -z axis.
class DirectionalLight3D : public Light3D {
public:
    const char* get_class() const override { return "DirectionalLight3D"; }
    float directional_shadow_max_distance = 100.0f;
    // Whether the procedural sky draws this light's sun disc.
    bool sky_mode_light_and_sky = true;
    Vec3 get_direction() const;
};

class OmniLight3D : public Light3D {
public:
    const char* get_class() const override { return "OmniLight3D"; }
    float omni_range = 5.0f;
    float omni_attenuation = 1.0f;
    AABB get_aabb() const override { return {Vec3(-omni_range), Vec3(2 * omni_range)}; }
};

// A cone along -z; spot_angle is the half angle in degrees.
class SpotLight3D : public Light3D {
public:
    const char* get_class() const override { return "SpotLight3D"; }
    float spot_range = 5.0f;
    float spot_attenuation = 1.0f;
    float spot_angle = 45.0f;
    float spot_angle_attenuation = 1.0f;
    AABB get_aabb() const override { return {Vec3(-spot_range), Vec3(2 * spot_range)}; }
};

}  // namespace eng
