// The GL 3.3 back end of the 2D canvas: batches recorded draw lists into as few draws as
// textures, clips and shader materials allow, drawn over whatever the frame holds (the 3D
// image), in window pixels. Nothing here runs headless: no context, no renderer.
#pragma once

#include "engine/render/canvas_draw_list.h"
#include "engine/render/canvas_shader.h"

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

namespace eng {

class CanvasRenderer {
public:
    CanvasRenderer() = default;
    ~CanvasRenderer();
    CanvasRenderer(const CanvasRenderer&) = delete;
    CanvasRenderer& operator=(const CanvasRenderer&) = delete;

    // Needs a current GL 3.3 core context. False (and a message) when the built-in shader fails.
    bool init();
    bool is_ready() const { return _program != 0; }
    // Frees the GL objects; call with the context still current.
    void shutdown();

    // A pass over the bound framebuffer of w x h pixels. time feeds TIME of custom shaders.
    void begin(int w, int h, double time = 0.0);
    // Draws a list under a transform (local -> window pixels), with a colour multiplied into
    // every vertex and an optional shader material.
    void draw(const CanvasDrawList& list, const Transform2D& xf, const Color& modulate = {},
              const CanvasMaterial* material = nullptr);
    // Clip rectangles in window pixels, intersected with the enclosing one.
    void push_clip(const Rect2& r);
    void pop_clip();
    void end();

    // How pictures become GL names. Unset, the canvas keeps its own upload of each picture
    // (refreshed when its content version changes); the 3D renderer may set one so both
    // share a single upload. Sub-view targets are used as they are and drawn flipped.
    std::function<unsigned(Texture2D&)> texture_resolver;

    // Counted per pass, for tests and the debug line.
    int draw_calls = 0;
    int screen_copies = 0;

private:
    struct Batch {
        unsigned texture = 0;
        bool flip_y = false;
        const CanvasMaterial* material = nullptr;
    };
    void flush();
    unsigned program_for(CanvasShader& s);
    int uniform(unsigned program, const char* name);
    void apply_scissor();
    unsigned resolve(const Ref<Texture2D>& t);
    struct Upload {
        std::weak_ptr<Texture2D> tex;
        unsigned gl = 0;
        uint64_t version = 0;
    };
    std::unordered_map<const Texture2D*, Upload> _uploads;

    unsigned _program = 0, _vao = 0, _vbo = 0, _ibo = 0, _white = 0;
    unsigned _screen_tex = 0;
    int _screen_w = 0, _screen_h = 0;
    int _w = 0, _h = 0;
    double _time = 0.0;
    bool _in_pass = false;
    bool _srgb_was_on = false;
    Batch _batch;
    std::vector<CanvasVertex> _verts;
    std::vector<uint32_t> _idx;
    std::vector<Rect2> _clips;
    std::unordered_map<unsigned, std::map<std::string, int>> _uniforms;
};

}  // namespace eng
