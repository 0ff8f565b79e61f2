// Shader files, parameter conversion and storage for ShaderMaterial.
#include "engine/render/shader_material.h"

#include "engine/io/files.h"
#include "engine/io/json.h"
#include "engine/io/paths.h"

#include <unordered_map>

namespace eng {

namespace {
// Built on the first call, so it does not depend on the order in which globals of different files
// are set up. Each entry shares ownership of its shader, which keeps it alive until clear_cache().
std::unordered_map<std::string, Ref<Shader>>& shader_cache() {
    static std::unordered_map<std::string, Ref<Shader>> c;
    return c;
}

// Only relative paths are looked up through data_path(); an absolute one is read as given. Empty
// when the lookup finds nothing.
std::optional<std::string> read_data(const std::string& rel) {
    fs::path p(rel);
    if (p.is_relative()) {
        auto dp = data_path(rel);
        if (!dp) return std::nullopt;
        p = *dp;
    }
    return read_file(p);
}
}  // namespace

// The cache is keyed by the path as asked for, before any mapping, so two spellings of one file
// give two Shader objects. A failed load is not remembered: the next call looks on disk again.
Ref<Shader> Shader::load(const std::string& path) {
    auto& cache = shader_cache();
    if (auto it = cache.find(path); it != cache.end()) return it->second;
    std::string rel = path;
    // "scripts/" is 8 characters long, so "scripts/greybox/grid" becomes
    // "assets/shaders/greybox/grid" and is tried next with ".glsl" added.
    if (rel.rfind("scripts/", 0) == 0) rel = "assets/shaders/" + rel.substr(8);
    for (const std::string& cand : {rel, rel + ".glsl"}) {
        if (auto text = read_data(cand)) {
            auto s = std::make_shared<Shader>(std::move(*text));
            s->path = cand;
            s->resource_name = path;
            cache.emplace(path, s);
            return s;
        }
    }
    return nullptr;
}

// Materials that hold a shader keep it; only later load() calls read the file again and get a new
// object.
void Shader::clear_cache() { shader_cache().clear(); }

// Whole numbers become floats too. Null, objects and arrays of other lengths give nil.
ShaderParam ShaderParam::from_json(const Json& j) {
    if (j.is_boolean()) return ShaderParam(j.get<bool>());
    if (j.is_number()) return ShaderParam(float(j.get<double>()));
    if (j.is_string()) {
        std::string s = j.get<std::string>();
        return ShaderParam(Color::html(s.c_str()));
    }
    if (j.is_array() && j.size() >= 2 && j.size() <= 4) {
        float f[4] = {0, 0, 0, 1};
        for (size_t i = 0; i < j.size(); ++i) {
            // One element that is no number drops the whole array, not just that component.
            if (!j[i].is_number()) return {};
            f[i] = float(j[i].get<double>());
        }
        if (j.size() == 2) return ShaderParam(Vec2(f[0], f[1]));
        if (j.size() == 3) return ShaderParam(Vec3(f[0], f[1], f[2]));
        return ShaderParam(Vec4(f[0], f[1], f[2], f[3]));
    }
    return {};
}

ShaderParam ShaderParam::from_variant(const Variant& var) {
    const auto& s = var.storage();
    if (auto b = std::get_if<bool>(&s)) return ShaderParam(*b);
    if (auto d = std::get_if<double>(&s)) return ShaderParam(float(*d));
    if (auto v = std::get_if<Vec3>(&s)) return ShaderParam(*v);
    if (auto c = std::get_if<Color>(&s)) return ShaderParam(*c);
    if (auto str = std::get_if<std::string>(&s)) return ShaderParam(Color::html(str->c_str()));
    if (auto j = std::get_if<JsonValue>(&s); j && j->json) return from_json(*j->json);
    // A resource of another type fails the cast and gives an empty texture reference, for which
    // is_nil() is false.
    if (auto r = std::get_if<std::shared_ptr<Resource>>(&s)) return ShaderParam(std::dynamic_pointer_cast<Texture2D>(*r));
    return {};
}

// as_int() and as_bool() go through here, so a true parameter reads as 1 in all three. Vectors,
// colours and textures give the default.
float ShaderParam::as_float(float def) const {
    if (auto b = std::get_if<bool>(&v)) return *b ? 1.0f : 0.0f;
    if (auto i = std::get_if<int>(&v)) return float(*i);
    if (auto f = std::get_if<float>(&v)) return *f;
    return def;
}

// A single number fills all four components: 0.5 gives (0.5, 0.5, 0.5, 0.5). Shorter vectors are
// padded with zeros, so a Vec3 gets w 0 here.
Vec4 ShaderParam::as_vec4(const Vec4& def) const {
    if (auto x = std::get_if<Vec2>(&v)) return Vec4(*x, 0, 0);
    if (auto x = std::get_if<Vec3>(&v)) return Vec4(*x, 0);
    if (auto x = std::get_if<Vec4>(&v)) return *x;
    if (auto c = std::get_if<Color>(&v)) return c->vec4();
    if (std::holds_alternative<float>(v) || std::holds_alternative<int>(v) || std::holds_alternative<bool>(v)) return Vec4(as_float());
    return def;
}

// A Vec3 counts as opaque, with alpha 1, unlike the zero w of as_vec4(). Plain numbers are not
// spread into a grey; they give the default.
Color ShaderParam::as_color(const Color& def) const {
    if (auto c = std::get_if<Color>(&v)) return *c;
    if (auto x = std::get_if<Vec4>(&v)) return {x->x, x->y, x->z, x->w};
    if (auto x = std::get_if<Vec3>(&v)) return {x->x, x->y, x->z, 1};
    return def;
}

Ref<Texture2D> ShaderParam::as_texture() const {
    if (auto t = std::get_if<Ref<Texture2D>>(&v)) return *t;
    return nullptr;
}

// Replaces in place, so each name occurs once and the list keeps the order in which names were
// first set.
void ShaderMaterial::set_shader_parameter(const std::string& name, const ShaderParam& value) {
    for (auto& kv : _params)
        if (kv.first == name) {
            kv.second = value;
            return;
        }
    _params.emplace_back(name, value);
}

// The reference points into the parameter list: setting a new name may move the list, so copy the
// value if it must outlast that.
const ShaderParam& ShaderMaterial::get_shader_parameter(const std::string& name) const {
    static const ShaderParam nil;
    for (auto& kv : _params)
        if (kv.first == name) return kv.second;
    return nil;
}

// Tells a parameter that was set to nil from one never set, which get_shader_parameter() cannot.
bool ShaderMaterial::has_shader_parameter(const std::string& name) const {
    for (auto& kv : _params)
        if (kv.first == name) return true;
    return false;
}

}  // namespace eng
