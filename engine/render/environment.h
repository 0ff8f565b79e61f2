// The look of a world: background (procedural sky or colour), ambient light, exponential
// fog, glow, tone mapping and colour adjustment. WorldEnvironment puts one in a world.
#pragma once

#include "engine/scene/math.h"
#include "engine/scene/node.h"
#include "engine/scene/resource.h"

namespace eng {

class RenderScene;

// A gradient sky: ground bottom -> ground horizon below the horizon, horizon -> top above
// it, with curves for how fast each turns, and a sun disc for each directional light.
class ProceduralSkyMaterial : public Resource {
public:
    Color sky_top_color = Color::html("385b8c");
    Color sky_horizon_color = Color::html("a5aab6");
    float sky_curve = 0.15f;
    float sky_energy_multiplier = 1.0f;
    Color ground_bottom_color = Color::html("2a3139");
    Color ground_horizon_color = Color::html("a5aab6");
    float ground_curve = 0.02f;
    float ground_energy_multiplier = 1.0f;
    float sun_angle_max = 30.0f;  // degrees where the sun's glow ends
    float sun_curve = 0.15f;
    float sun_disc_size = 1.2f;   // degrees of the bright disc

    // The sky colour (sRGB, as the fields) seen along a direction, without the sun.
    Color sample(const Vec3& dir) const;
};

class Sky : public Resource {
public:
    Sky() = default;
    explicit Sky(Ref<ProceduralSkyMaterial> m) : sky_material(std::move(m)) {}
    Ref<ProceduralSkyMaterial> sky_material;
};

class Environment : public Resource {
public:
    enum BGMode { BG_CLEAR_COLOR, BG_COLOR, BG_SKY };
    enum AmbientSource { AMBIENT_SOURCE_BG, AMBIENT_SOURCE_DISABLED, AMBIENT_SOURCE_COLOR, AMBIENT_SOURCE_SKY };
    enum ReflectionSource { REFLECTION_SOURCE_BG, REFLECTION_SOURCE_DISABLED, REFLECTION_SOURCE_SKY };
    enum ToneMapper { TONE_MAPPER_LINEAR, TONE_MAPPER_REINHARDT, TONE_MAPPER_FILMIC, TONE_MAPPER_ACES };

    BGMode background_mode = BG_CLEAR_COLOR;
    Color background_color{0.3f, 0.3f, 0.3f, 1.0f};
    float background_energy_multiplier = 1.0f;
    Ref<Sky> sky;

    AmbientSource ambient_light_source = AMBIENT_SOURCE_BG;
    Color ambient_light_color{0, 0, 0, 1};
    float ambient_light_energy = 1.0f;
    float ambient_light_sky_contribution = 1.0f;  // sky vs ambient_light_color
    ReflectionSource reflected_light_source = REFLECTION_SOURCE_BG;

    ToneMapper tonemap_mode = TONE_MAPPER_LINEAR;
    float tonemap_exposure = 1.0f;
    float tonemap_white = 1.0f;

    bool fog_enabled = false;
    Color fog_light_color = Color::html("8ba3c8");
    float fog_light_energy = 1.0f;
    float fog_sun_scatter = 0.0f;
    float fog_density = 0.01f;
    float fog_sky_affect = 1.0f;  // 0 leaves the sky clear
    float fog_height = 0.0f;
    float fog_height_density = 0.0f;

    bool glow_enabled = false;
    float glow_intensity = 0.8f;
    float glow_strength = 1.0f;
    float glow_bloom = 0.0f;
    float glow_hdr_threshold = 1.0f;
    float glow_hdr_scale = 2.0f;
    float glow_hdr_luminance_cap = 12.0f;

    bool adjustment_enabled = false;
    float adjustment_brightness = 1.0f;
    float adjustment_contrast = 1.0f;
    float adjustment_saturation = 1.0f;

    // Accepted and not drawn (the graphics tiers switch them).
    bool ssao_enabled = false;
    bool ssr_enabled = false;
    bool sdfgi_enabled = false;
};

class WorldEnvironment : public Node {
public:
    WorldEnvironment();
    explicit WorldEnvironment(Ref<Environment> e) : WorldEnvironment() { environment = std::move(e); }
    ~WorldEnvironment() override;
    const char* get_class() const override { return "WorldEnvironment"; }
    Ref<Environment> environment;
    RenderScene* _scene = nullptr;

private:
    int _conn_enter = 0, _conn_exit = 0;
};

}  // namespace eng
