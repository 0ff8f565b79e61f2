// Custom 2D shaders: a GLSL fragment body of our own (assets/shaders/...), and the material
// that carries its parameters. The body declares its uniforms (with defaults, GLSL style)
// and a `void fragment()` that reads and writes these globals:
//   vec2 UV            0..1 across what is drawn (the control's rect for full-rect items)
//   vec2 SCREEN_UV     0..1 across the screen, y up as GL has it
//   vec4 COLOR         in: vertex colour times the texture sample; out: the result
//   vec2 SCREEN_PIXEL_SIZE, float TIME (seconds since the renderer started)
//   sampler2D TEXTURE (the item's texture; white when none), sampler2D SCREEN_TEXTURE
//   (a copy of everything drawn so far; only made when the body mentions it)
#pragma once

#include "engine/render/texture.h"

#include <map>
#include <string>
#include <variant>

namespace eng {

class CanvasShader : public Resource {
public:
    explicit CanvasShader(std::string fragment_body = {}) : code(std::move(fragment_body)) {}
    ~CanvasShader() override;
    // nullptr when the file is missing; callers then draw plainly.
    static Ref<CanvasShader> load(const std::string& path);

    void set_code(std::string body) {
        code = std::move(body);
        ++_version;
    }
    bool uses_screen_texture() const { return code.find("SCREEN_TEXTURE") != std::string::npos; }

    std::string code;
    uint64_t _version = 1;
    // Renderer-side state.
    unsigned _program = 0;
    uint64_t _program_version = 0;
    bool _failed = false;
};

using CanvasShaderParam = std::variant<float, int, Vec2, Vec3, Vec4, Color, Ref<Texture2D>>;

class CanvasMaterial : public Resource {
public:
    CanvasMaterial() = default;
    explicit CanvasMaterial(Ref<CanvasShader> s) : shader(std::move(s)) {}

    // Names the shader lacks are ignored when drawing.
    void set_shader_parameter(const std::string& name, CanvasShaderParam v) { params[name] = std::move(v); }
    const CanvasShaderParam* get_shader_parameter(const std::string& name) const {
        auto it = params.find(name);
        return it == params.end() ? nullptr : &it->second;
    }
    float get_float(const std::string& name, float def = 0.0f) const;

    Ref<CanvasShader> shader;
    std::map<std::string, CanvasShaderParam> params;
};

}  // namespace eng
