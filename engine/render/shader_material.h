// Materials drawn by our own GLSL: a Shader from a file under assets/shaders/ (a name under
// scripts/ maps there) or from text, plus named parameters. Unknown parameter names are
// ignored; a missing or broken shader draws as a plain material tinted by "base_color"
// (or "albedo") when set.
//
// Shader text: GLSL 3.30 without #version. It may declare uniforms and helpers and define
//   void vertex()   { VERTEX, NORMAL (object space), UV, COLOR may be changed }
//   void fragment() { set ALBEDO, ALPHA, EMISSION, ROUGHNESS, METALLIC, SPECULAR, RIM, NORMAL (world) }
// Inputs: UV, UV2, COLOR (vertex colour x instance colour), WORLD_POSITION, LOCAL_POSITION,
// NORMAL, VIEW (toward the camera), CAMERA_POSITION, TIME, SCREEN_UV, FRAGCOORD,
// MODEL_MATRIX, VIEW_MATRIX, PROJECTION_MATRIX, INSTANCE_CUSTOM. Writing ALPHA anywhere makes
// the material transparent. A line "render_mode a, b;" takes: unshaded, cull_disabled,
// cull_front, blend_add, blend_mul, blend_mix, depth_draw_never, depth_test_disabled,
// fog_disabled, shadows_disabled, ambient_light_disabled, world_vertex_coords.
// Colour parameters are converted to linear like every engine colour; vec parameters are not.
#pragma once

#include "engine/render/material.h"
#include "engine/scene/variant.h"

#include <string>
#include <variant>
#include <vector>

namespace eng {

class Shader : public Resource {
public:
    Shader() = default;
    explicit Shader(std::string text) : code(std::move(text)) {}
    // Game data path ("assets/shaders/greybox/grid" or "scripts/greybox/grid"), tried as
    // given and with ".glsl"; loaded once per path. Null when no such file exists.
    static Ref<Shader> load(const std::string& path);
    static void clear_cache();

    void set_code(std::string text) {
        code = std::move(text);
        ++_version;
    }
    const std::string& get_code() const { return code; }
    std::string path;  // where it came from, if a file
    std::string code;
    uint64_t _version = 1;
};

// A parameter value; converts from the types the game passes.
struct ShaderParam {
    using Value = std::variant<std::monostate, bool, int, float, Vec2, Vec3, Vec4, Color, Ref<Texture2D>>;
    Value v;

    ShaderParam() = default;
    ShaderParam(bool b) : v(b) {}
    ShaderParam(int i) : v(i) {}
    ShaderParam(float f) : v(f) {}
    ShaderParam(double d) : v(float(d)) {}
    ShaderParam(const Vec2& x) : v(x) {}
    ShaderParam(const Vec3& x) : v(x) {}
    ShaderParam(const Vec4& x) : v(x) {}
    ShaderParam(const Color& c) : v(c) {}
    template <class T, class = std::enable_if_t<std::is_base_of_v<Texture2D, T>>>
    ShaderParam(Ref<T> t) : v(Ref<Texture2D>(std::move(t))) {}
    ShaderParam(std::nullptr_t) : v(Ref<Texture2D>()) {}

    // Numbers, truth values, Vec3, colours, textures; JSON numbers, booleans, arrays of
    // 2-4 numbers and colour texts ("ff8800").
    static ShaderParam from_variant(const Variant& var);
    static ShaderParam from_json(const Json& j);

    bool is_nil() const { return std::holds_alternative<std::monostate>(v); }
    float as_float(float def = 0.0f) const;
    int as_int(int def = 0) const { return (int)as_float(float(def)); }
    bool as_bool(bool def = false) const { return as_float(def ? 1.0f : 0.0f) != 0.0f; }
    Vec4 as_vec4(const Vec4& def = Vec4(0.0f)) const;
    Vec2 as_vec2() const { return Vec2(as_vec4()); }
    Vec3 as_vec3() const { return Vec3(as_vec4()); }
    Color as_color(const Color& def = {}) const;
    Ref<Texture2D> as_texture() const;
    bool operator==(const ShaderParam&) const = default;
};

class ShaderMaterial : public Material {
public:
    ShaderMaterial() = default;
    explicit ShaderMaterial(Ref<Shader> s) : shader(std::move(s)) {}
    Ref<Material> duplicate() const override { return std::make_shared<ShaderMaterial>(*this); }

    Ref<Shader> shader;

    void set_shader_parameter(const std::string& name, const ShaderParam& value);
    // Nil when never set.
    const ShaderParam& get_shader_parameter(const std::string& name) const;
    bool has_shader_parameter(const std::string& name) const;
    const std::vector<std::pair<std::string, ShaderParam>>& get_shader_parameters() const { return _params; }

private:
    std::vector<std::pair<std::string, ShaderParam>> _params;
};

}  // namespace eng
