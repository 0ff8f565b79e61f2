// Materials are plain parameter holders read by the renderer every frame, so one shared
// material changed at run time changes everywhere it is used. Colours are given as the game
// writes them (sRGB, components may exceed 1); the renderer converts them to linear.
#pragma once

#include "engine/render/texture.h"
#include "engine/scene/math.h"
#include "engine/scene/resource.h"

#include <tuple>

namespace eng {

class Material : public Resource {
public:
    Material() = default;
    Material(const Material& o) : Resource(), render_priority(o.render_priority), next_pass(o.next_pass) { resource_name = o.resource_name; }
    Material& operator=(const Material&) = delete;

    // Among transparent objects, higher priorities draw later (on top).
    int render_priority = 0;
    // Drawn again over the same geometry with this material (outlines and overlays).
    Ref<Material> next_pass;

    // A separate copy the caller may change without touching other holders.
    virtual Ref<Material> duplicate() const = 0;
};

class StandardMaterial3D : public Material {
public:
    enum Transparency { TRANSPARENCY_DISABLED, TRANSPARENCY_ALPHA, TRANSPARENCY_ALPHA_SCISSOR, TRANSPARENCY_ALPHA_HASH, TRANSPARENCY_ALPHA_DEPTH_PRE_PASS };
    enum BlendMode { BLEND_MODE_MIX, BLEND_MODE_ADD, BLEND_MODE_SUB, BLEND_MODE_MUL };
    enum ShadingMode { SHADING_MODE_UNSHADED, SHADING_MODE_PER_PIXEL, SHADING_MODE_PER_VERTEX };
    enum CullMode { CULL_BACK, CULL_FRONT, CULL_DISABLED };
    enum DepthDrawMode { DEPTH_DRAW_OPAQUE_ONLY, DEPTH_DRAW_ALWAYS, DEPTH_DRAW_DISABLED };
    enum DiffuseMode { DIFFUSE_BURLEY, DIFFUSE_LAMBERT, DIFFUSE_LAMBERT_WRAP, DIFFUSE_TOON };
    enum SpecularMode { SPECULAR_SCHLICK_GGX, SPECULAR_TOON, SPECULAR_DISABLED };
    enum BillboardMode { BILLBOARD_DISABLED, BILLBOARD_ENABLED, BILLBOARD_FIXED_Y, BILLBOARD_PARTICLES };
    enum DistanceFadeMode { DISTANCE_FADE_DISABLED, DISTANCE_FADE_PIXEL_ALPHA, DISTANCE_FADE_PIXEL_DITHER, DISTANCE_FADE_OBJECT_DITHER };

    StandardMaterial3D() = default;
    explicit StandardMaterial3D(const Color& albedo) : albedo_color(albedo) {}
    Ref<Material> duplicate() const override { return std::make_shared<StandardMaterial3D>(*this); }

    // --- surface
    Color albedo_color{1, 1, 1, 1};
    Ref<Texture2D> albedo_texture;
    bool vertex_color_use_as_albedo = false;
    float metallic = 0.0f;
    float metallic_specular = 0.5f;
    float roughness = 1.0f;
    Ref<Texture2D> roughness_texture;  // red channel scales roughness
    Ref<Texture2D> metallic_texture;   // red channel scales metallic
    bool normal_enabled = false;
    Ref<Texture2D> normal_texture;
    float normal_scale = 1.0f;

    // --- emission (energy above 1 gives HDR glow)
    bool emission_enabled = false;
    Color emission{0, 0, 0, 1};
    float emission_energy_multiplier = 1.0f;
    Ref<Texture2D> emission_texture;

    // --- rim light: a sheen at grazing angles, tinted toward the albedo by rim_tint
    bool rim_enabled = false;
    float rim = 1.0f;
    float rim_tint = 0.5f;

    // --- shading
    ShadingMode shading_mode = SHADING_MODE_PER_PIXEL;
    DiffuseMode diffuse_mode = DIFFUSE_BURLEY;
    SpecularMode specular_mode = SPECULAR_SCHLICK_GGX;
    bool disable_ambient_light = false;
    bool disable_receive_shadows = false;
    bool disable_fog = false;
    // False keeps the geometry out of the shadow map whatever the instance says.
    bool cast_shadows = true;

    // --- transparency and depth
    Transparency transparency = TRANSPARENCY_DISABLED;
    float alpha_scissor_threshold = 0.5f;
    BlendMode blend_mode = BLEND_MODE_MIX;
    CullMode cull_mode = CULL_BACK;
    DepthDrawMode depth_draw_mode = DEPTH_DRAW_OPAQUE_ONLY;
    bool no_depth_test = false;

    // --- UVs: scale and offset of UV1; with triplanar the scale is texture repeats per unit
    // of object (or world) space.
    Vec3 uv1_scale{1.0f};
    Vec3 uv1_offset{0.0f};
    bool uv1_triplanar = false;
    bool uv1_world_triplanar = false;
    float uv1_triplanar_sharpness = 1.0f;

    // --- billboards and sprite sheets (particles pick their frame)
    BillboardMode billboard_mode = BILLBOARD_DISABLED;
    bool billboard_keep_scale = false;
    int particles_anim_h_frames = 1;
    int particles_anim_v_frames = 1;

    // --- fading out with distance from the camera
    DistanceFadeMode distance_fade_mode = DISTANCE_FADE_DISABLED;
    float distance_fade_min_distance = 0.0f;  // fully faded here
    float distance_fade_max_distance = 10.0f;  // fully shown from here

    // Every value the same (render priority and next pass too): the two draw alike. A field
    // added to the class belongs here as well.
    bool same_values(const StandardMaterial3D& o) const {
        auto surface = [](const StandardMaterial3D& m) {
            return std::tie(m.albedo_color, m.albedo_texture, m.vertex_color_use_as_albedo, m.metallic, m.metallic_specular, m.roughness,
                            m.roughness_texture, m.metallic_texture, m.normal_enabled, m.normal_texture, m.normal_scale, m.emission_enabled,
                            m.emission, m.emission_energy_multiplier, m.emission_texture, m.rim_enabled, m.rim, m.rim_tint);
        };
        auto rest = [](const StandardMaterial3D& m) {
            return std::tie(m.shading_mode, m.diffuse_mode, m.specular_mode, m.disable_ambient_light, m.disable_receive_shadows, m.disable_fog,
                            m.cast_shadows, m.transparency, m.alpha_scissor_threshold, m.blend_mode, m.cull_mode, m.depth_draw_mode,
                            m.no_depth_test, m.uv1_scale, m.uv1_offset, m.uv1_triplanar, m.uv1_world_triplanar, m.uv1_triplanar_sharpness,
                            m.billboard_mode, m.billboard_keep_scale, m.particles_anim_h_frames, m.particles_anim_v_frames,
                            m.distance_fade_mode, m.distance_fade_min_distance, m.distance_fade_max_distance, m.render_priority, m.next_pass);
        };
        return surface(*this) == surface(o) && rest(*this) == rest(o);
    }

    bool is_transparent() const {
        return transparency == TRANSPARENCY_ALPHA || transparency == TRANSPARENCY_ALPHA_DEPTH_PRE_PASS || blend_mode != BLEND_MODE_MIX ||
               distance_fade_mode == DISTANCE_FADE_PIXEL_ALPHA;
    }
};

}  // namespace eng
