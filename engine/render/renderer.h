// The OpenGL 3.3 core forward renderer. Create it once a context is current, then call
// render() every frame: sub-views first, then the window's world from its current camera,
// then the draw_2d hook on top. Headless runs never make one; nothing else needs GL.
#pragma once

#include "engine/render/image.h"
#include "engine/render/texture.h"

#include <functional>
#include <memory>
#include <string>

namespace eng {

class SceneTree;
class SubViewport;

struct RenderStats {
    int views = 0;           // sub-views and the window drawn this frame
    int objects = 0;         // drawable objects that passed culling
    int draw_calls = 0;      // instanced draws (colour passes)
    int instances = 0;       // instances submitted (colour passes)
    int shadow_draw_calls = 0;
    // Kept shadow maps of casters that stay put, drawn again this frame (the light turned,
    // the camera left the map's square, or such a caster moved or went).
    int shadow_cache_redraws = 0;
    int prepass_draw_calls = 0;  // depth prepass
    // Vertices fed to the pipeline (index count times instances): on a software rasteriser
    // the processor shades and bins each one, so these bound the frame more than the draws.
    long colour_vertices = 0;
    long shadow_vertices = 0;
    long prepass_vertices = 0;
    int lights = 0;          // omni and spot lights used
    int programs = 0;        // compiled programs so far
    int gpu_meshes = 0;      // shared vertex buffers alive
    // Milliseconds per pass, filled only while Renderer::pass_timing is on. Setup is the
    // culling and uploads before the shadow map; the prepass includes gathering the colour
    // passes' items; composite is glow and tone mapping; post the scaling to the window.
    enum Pass { PASS_SETUP, PASS_SHADOW, PASS_PREPASS, PASS_OPAQUE, PASS_SKY, PASS_TRANSPARENT, PASS_COMPOSITE, PASS_POST, PASS_OVERLAY, PASS_COUNT };
    static constexpr const char* PASS_NAMES[PASS_COUNT] = {"setup", "shadow", "prepass", "opaque", "sky", "transparent", "composite", "post", "overlay"};
    double pass_ms[PASS_COUNT] = {};
};

class Renderer {
public:
    Renderer();
    ~Renderer();
    Renderer(const Renderer&) = delete;
    Renderer& operator=(const Renderer&) = delete;

    // Needs a current GL 3.3+ core context; false (with a message) when it cannot work.
    bool init();
    // Frees every GL object; call with the context still current.
    void shutdown();
    bool is_ready() const;

    // Draws a frame into the default framebuffer (width x height pixels). Sets
    // Camera3D::set_main_viewport_size. Leaves the result for capture_frame().
    void render(SceneTree& tree, int width, int height);
    // Called after the 3D image of the window is composed, with the frame's framebuffer
    // bound and a width x height viewport (the 2D canvas).
    std::function<void(int width, int height)> draw_2d;

    // The last frame drawn (3D and 2D), rows top to bottom, alpha 255.
    Ref<Image> capture_frame();
    // A sub-view's last image; transparent where nothing was drawn when transparent_bg.
    Ref<Image> capture_viewport(const SubViewport& view);

    // The GL name for a texture, uploading it when new or changed (the canvas shares these
    // through its texture_resolver). 0 when it has no pixels.
    unsigned texture_id(Texture2D& tex);

    // The renderer made last and still alive (the 2D canvas asks it for textures).
    static Renderer* current();

    // --- settings, read every frame
    int shadow_map_size = 2048;
    bool shadows_enabled = true;
    bool glow_allowed = true;
    int msaa = 0;  // 0, 2, 4 or 8 samples for the window's 3D image
    // Lays down depth before the lit pass so each pixel is shaded once (fill-bound GPUs).
    bool depth_prepass = true;
    // TIME of shaders in seconds; negative: seconds since init().
    double shader_time = -1.0;
    // The window's 3D image is drawn at this fraction of its size, then scaled up to it;
    // sharpened (contrast-adaptive, 0 soft .. 1 sharpest) when upscale_sharpen.
    float render_scale = 1.0f;
    bool upscale_sharpen = false;
    float sharpness = 0.4f;
    // Screen-space anti-aliasing of the window's 3D image.
    bool fxaa = false;
    // Shadow edges filtered over four taps, else one.
    bool soft_shadows = true;
    // Factor on the screen size at which primitives switch to coarser detail (higher: sooner).
    float mesh_lod_threshold = 1.0f;
    // Objects that meet several lights find, pixel by pixel, those that reach the ground cell
    // under the pixel, instead of testing every light the object meets: the same picture, but
    // for a floor under more lamps than an object's slots, which each lamp now lights too.
    bool light_grid = true;
    // Compiled into every lit program after the renderer's own: a benchmark's switch, to
    // measure what a feature costs (frame_bench's A/B mode), empty otherwise.
    std::string extra_defines;
    // Geometry that stays put is merged per material and area (StaticBatch).
    bool static_batching = true;
    // Times each pass into stats.pass_ms, waiting for the GL after each: slows the frame.
    bool pass_timing = false;
    // True while an opaque screen hides the world: nothing 3D is drawn, but the world's
    // programs are compiled (the loading screen's hook).
    std::function<bool()> world_hidden;
    // True on the hidden frames just before the world shows: one of them draws the world's
    // first frame unseen (the loading screen's hook).
    std::function<bool()> world_due;

    // OpenGL is drawn by the processor (Mesa llvmpipe, softpipe, SwiftShader).
    bool software() const { return _software; }

    RenderStats stats;

    struct Impl;
    std::unique_ptr<Impl> _impl;
    bool _software = false;
};

}  // namespace eng
