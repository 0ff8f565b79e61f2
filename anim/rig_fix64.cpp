/*
 * Builds a pair of shader-drawn eyelids on the head bone and finds a skin colour for them.
 * sample_lid_skin locates the body mesh, reads its texture near each eye and returns two colours,
 * which add_eyelids takes as its skins and puts into one material per lid. The caller gets the
 * materials back and animates the lids through their parameters. The compiled shader and the
 * sampled colours are kept in file-level caches until clear_caches empties them.
 */
#include "anim/rig_fix64.h"

#include "core/cache_registry.h"
#include "engine/render/image.h"
#include "engine/render/primitive_mesh.h"
#include "engine/render/skinned_mesh_instance_3d.h"
#include "engine/render/texture.h"

#include <cctype>
#include <cmath>
#include <cstdio>
#include <map>
#include <regex>

using eng::Color;
using eng::Vec3;

const std::array<Vec3, 2> RigFix64::EYE_CENTERS = {Vec3(0.1063f, 0.8326f, 0.1742f), Vec3(-0.1032f, 0.8337f, 0.172f)};
const Color RigFix64::SKIN(0.96f, 0.82f, 0.73f);
const Color RigFix64::LASH(0.353f, 0.208f, 0.125f);

// A lid is a shell around the eye: the upper lid covers what lies above an edge that drops
// from "open_edge" to "meet_edge" as the lid closes, a small lower lid rises to meet it, and
// between the two the eye shows through.
const char* const RigFix64::LID_SHADER = R"(
render_mode unshaded;
uniform vec3 skin = vec3(0.93, 0.64, 0.44);
uniform vec3 lash = vec3(0.1, 0.035, 0.014);
uniform float close_amount = 0.0;
uniform float open_edge = 1.08;
uniform float meet_edge = -0.3;
uniform float tilt = 0.0;
uniform float side = 1.0;
uniform float ramp_threshold = 0.05;
uniform float ramp_softness = 0.18;
uniform vec3 shadow_tint = vec3(0.64, 0.45, 0.48);
uniform float highlight_strength = 0.0;
uniform float highlight_size = 0.6;

#include "assets/shaders/inc/stylized_light"

void fragment() {
    vec3 p = LOCAL_POSITION;
    if (p.z < -0.03) discard;
    float r = tilt * side;
    p.xy = vec2(cos(r) * p.x - sin(r) * p.y, sin(r) * p.x + cos(r) * p.y);
    float elev = atan(p.y, p.z);
    float up = mix(open_edge, meet_edge, close_amount);
    float lo = close_amount < 0.35 ? -1.7 : mix(-1.7, meet_edge - 0.02, smoothstep(0.35, 1.0, close_amount));
    vec3 c;
    if (elev > up) {
        float band = mix(0.03, 0.09, smoothstep(0.55, 1.0, close_amount));
        band *= mix(1.0, 0.45, smoothstep(0.035, 0.075, abs(p.x)));
        float d = elev - up;
        c = mix(lash, skin, smoothstep(0.0, band, d));
        c *= 1.0 - 0.1 * (1.0 - smoothstep(0.06, 0.22, d - band)) * step(band, d);
    } else if (elev < lo) {
        c = skin * (0.9 + 0.1 * smoothstep(0.0, 0.25, lo - elev));
    } else {
        discard;
    }
    vec3 N = normalize(NORMAL);
    vec3 light = vec3(0.0);
    if (u_sun_dir.w > 0.5) {
        // Under the brow the lids skip the shadow map (this shader is not given one).
        light += stylized_light(N, u_sun_dir.xyz, VIEW, u_sun_color.rgb, c, ramp_threshold, ramp_softness, shadow_tint,
                                highlight_strength, highlight_size);
    }
#ifdef HAS_LIGHTS
    for (int k = 0; k < 8; ++k) {
        uint word = k < 4 ? v_extra.x : v_extra.y;
        uint idx = (word >> uint(8 * (k & 3))) & 255u;
        if (idx == 255u) break;
        vec3 d = l_pos_range[idx].xyz - WORLD_POSITION;
        float dist = length(d);
        if (dist >= l_pos_range[idx].w) continue;
        float nd = dist / l_pos_range[idx].w;
        nd *= nd;
        float att = max(1.0 - nd * nd, 0.0) / max(dist * dist, 1e-4);
        float wrap = clamp(0.6 * dot(N, d / max(dist, 1e-4)) + 0.4, 0.0, 1.0);
        light += c * wrap * l_color[idx].rgb * att;
    }
#endif
    ALBEDO = light + c * ambient_at(N);
    ROUGHNESS = 0.8;
}
)";

namespace {

// Without the shared light, a plain wrapped light keeps the lids drawn.
const char* const FALLBACK_LIGHT = R"(
vec3 stylized_light(vec3 N, vec3 L, vec3 V, vec3 light, vec3 albedo, float a, float b, vec3 tint, float s, float z) {
    return albedo * light * clamp(0.6 * dot(N, L) + 0.4, 0.0, 1.0);
}
)";

eng::Ref<eng::Shader> g_shader;
std::map<std::string, std::array<Color, 2>> g_skins;
// Hands clear_caches to the registry during static initialisation. It is declared after the two
// caches, so they are constructed before it and destroyed after it.
CacheRegistry::Entry g_registered("RigFix64", &RigFix64::clear_caches, CacheRegistry::RIG_FIX_64);

// Only the name is lowered, so key must be given in lower case: "Hero_Body" matches "body". The
// unsigned char cast keeps tolower defined for bytes above 127.
bool name_has(const std::string& name, const char* key) {
    std::string n = name;
    for (auto& c : n) c = (char)std::tolower((unsigned char)c);
    return n.find(key) != std::string::npos;
}

// Six hex digits and the terminator fit the 8 bytes because q clamps its input to 0..1. SKIN comes
// out as f5d1ba.
std::string hex6(const Color& c) {
    char b[8];
    auto q = [](float v) { return (int)std::lround(std::clamp(v, 0.0f, 1.0f) * 255); };
    std::snprintf(b, sizeof b, "%02x%02x%02x", q(c.r), q(c.g), q(c.b));
    return b;
}

}  // namespace

void RigFix64::clear_caches() {
    g_skins.clear();
    g_shader.reset();
}

eng::Ref<eng::Shader> RigFix64::lid_shader() {
    if (!g_shader) {
        eng::Ref<eng::Shader> inc = eng::Shader::load(LIGHT_INCLUDE);
        // Pastes the light code over the shader's include line, or the fallback if the include
        // can't be loaded. regex_replace treats the replacement as a format string, so the pasted
        // code must not contain a dollar sign.
        std::string code = std::regex_replace(std::string(LID_SHADER), std::regex("#include \"[^\"]*\""),
                                              inc ? inc->get_code() : std::string(FALLBACK_LIGHT));
        g_shader = std::make_shared<eng::Shader>(code);
    }
    return g_shader;
}

std::vector<eng::Ref<eng::ShaderMaterial>> RigFix64::add_eyelids(eng::Skeleton3D* skel, const std::vector<Color>& skins) {
    std::vector<eng::Ref<eng::ShaderMaterial>> out;
    int head = skel ? skel->find_bone("head") : -1;
    if (head < 0) return out;
    auto* socket = skel->add<eng::BoneAttachment3D>("EyelidSocket", "head");
    auto shell = std::make_shared<eng::SphereMesh>(LID_RADIUS, 40, 24);
    // The eye centres are in rig space and the lids hang from the head bone, so the inverse of the
    // head's rest transform brings the centres into its space.
    eng::Transform3D to_head = skel->get_bone_global_rest(head).affine_inverse();
    for (int i = 0; i < 2; ++i) {
        auto mat = std::make_shared<eng::ShaderMaterial>(lid_shader());
        mat->set_shader_parameter("skin", skins.size() == 2 ? skins[i] : SKIN);
        mat->set_shader_parameter("lash", LASH);
        mat->set_shader_parameter("open_edge", OPEN_EDGE);
        // The shader multiplies tilt by side, so one tilt value slants the two lids as mirror
        // images.
        mat->set_shader_parameter("side", i == 0 ? 1.0f : -1.0f);
        socket->add_with<eng::MeshInstance3D>([&](eng::MeshInstance3D* lid) {
            lid->set_name(i == 0 ? "Eyelid_L" : "Eyelid_R");
            lid->cast_shadow = eng::GeometryInstance3D::SHADOW_CASTING_SETTING_OFF;
            lid->material_override = mat;
            lid->set_position(to_head.xform(EYE_CENTERS[i]));
            // Lids start hidden, and nothing here shows them again.
            lid->set_visible(false);
        }, shell);
        out.push_back(mat);
    }
    return out;
}

// Skinned direct children come first, then each child's subtree in depth, and last n itself, which
// counts only if it is unskinned. A skinned body thus wins over an unskinned sibling whatever
// their order.
eng::MeshInstance3D* RigFix64::_find_body_mesh(eng::Node* n) {
    if (!n) return nullptr;
    for (eng::Node* c : n->get_children()) {
        if (auto* s = dynamic_cast<eng::SkinnedMeshInstance3D*>(c); s && name_has(s->get_name(), "body")) return s;
    }
    for (eng::Node* c : n->get_children())
        if (eng::MeshInstance3D* f = _find_body_mesh(c)) return f;
    if (auto* m = dynamic_cast<eng::MeshInstance3D*>(n); m && name_has(m->get_name(), "body") &&
                                                          !dynamic_cast<eng::SkinnedMeshInstance3D*>(n))
        return m;
    return nullptr;
}

std::vector<Color> RigFix64::sample_lid_skin(eng::Node* model) {
    std::vector<Color> out = {SKIN, SKIN};
    eng::MeshInstance3D* body = _find_body_mesh(model);
    if (!body || !body->mesh || body->mesh->get_surface_count() == 0) return out;
    // The body's path below the model (the rig file's name first) keys the cache.
    std::string key;
    // Names are prepended while climbing, giving for example "/Armature/Body". The key is empty
    // when the body is the model itself, and then the cache is skipped.
    for (eng::Node* n = body; n && n != model; n = n->get_parent()) key = "/" + n->get_name() + key;
    if (!key.empty()) {
        if (auto it = g_skins.find(key); it != g_skins.end()) return {it->second[0], it->second[1]};
    }
    eng::Ref<eng::Material> mat = body->get_active_material(0);
    eng::Ref<eng::Texture2D> tex;
    if (auto* sm = dynamic_cast<eng::ShaderMaterial*>(mat.get())) tex = sm->get_shader_parameter("albedo_texture").as_texture();
    else if (auto* st = dynamic_cast<eng::StandardMaterial3D*>(mat.get())) tex = st->albedo_texture;
    if (!tex) return out;
    eng::Ref<eng::Image> img = tex->get_image();
    if (!img || img->is_empty()) return out;
    const eng::SurfaceArrays& a = body->mesh->surface_get_arrays(0);
    // Vertices and texture coordinates are paired by index below, so their counts must agree. Like
    // the other early returns, this one caches nothing, and a later call tries again.
    if (a.vertices.empty() || a.vertices.size() != a.uvs.size()) return out;
    // Three sample points just above the eye, 0.07 to 0.075 up and slightly forward, in the units
    // of EYE_CENTERS. The mesh's vertices must be in that same rest space for the distances to
    // mean anything.
    const Vec3 offsets[3] = {{0, 0.075f, 0.012f}, {0.025f, 0.07f, 0.012f}, {-0.025f, 0.07f, 0.012f}};
    int w = img->get_width(), h = img->get_height();
    for (int eye = 0; eye < 2; ++eye) {
        float r = 0, g = 0, b = 0;
        int n = 0;
        for (const Vec3& off : offsets) {
            Vec3 p = EYE_CENTERS[eye] + off;
            int best = -1;
            float bd = 1e30f;
            for (size_t i = 0; i < a.vertices.size(); ++i) {
                float d = glm::length(a.vertices[i] - p);
                if (d < bd) bd = d, best = (int)i;
            }
            // Looks at every vertex for the nearest one and drops the sample if that is more than
            // 0.03 away, so a distant part of the body can't lend its colour.
            if (best < 0 || bd > 0.03f) continue;
            // A coordinate of 1.0 in a 1024-wide image gives 1024, which the clamp brings back to
            // the last pixel, 1023.
            int px = std::clamp((int)(a.uvs[best].x * w), 0, w - 1), py = std::clamp((int)(a.uvs[best].y * h), 0, h - 1);
            Color c = img->get_pixel(px, py);
            r += c.r, g += c.g, b += c.b;
            ++n;
        }
        // Averages the samples that were found; an eye with none keeps SKIN.
        if (n > 0) out[eye] = Color(r / n, g / n, b / n, 1);
    }
    // The result is cached even if an eye fell back to SKIN, so the vertex search and the log line
    // below happen once per key until the caches are cleared.
    if (!key.empty()) g_skins[key] = {out[0], out[1]};
    std::printf("[RigFix64] lid skin sampled %s %s\n", hex6(out[0]).c_str(), hex6(out[1]).c_str());
    std::fflush(stdout);
    return out;
}
