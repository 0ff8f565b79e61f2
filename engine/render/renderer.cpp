// The forward renderer. Map of this file:
//   [helpers]    colour conversion, frustum planes, GL resource caches (meshes, textures)
//   [materials]  resolving a surface's material to a program, its GL state and uniforms
//   [gather]     walking a RenderScene into draw items with per-instance data and lights
//   [passes]     shadow map, opaque, sky, transparent, glow, composite
//   [frame]      render(): sub-views, the window, draw_2d, captures
#include "engine/render/renderer.h"

#include "engine/render/camera_3d.h"
#include "engine/render/cpu_particles_3d.h"
#include "engine/render/decal.h"
#include "engine/render/environment.h"
#include "engine/render/gl_program.h"
#include "engine/render/gl_shaders.h"
#include "engine/render/label_3d.h"
#include "engine/render/light_3d.h"
#include "engine/render/material.h"
#include "engine/render/mesh_instance_3d.h"
#include "engine/render/multi_mesh.h"
#include "engine/render/primitive_mesh.h"
#include "engine/render/render_scene.h"
#include "engine/render/shader_material.h"
#include "engine/render/shadow_casters.h"
#include "engine/render/skinned_mesh_instance_3d.h"
#include "engine/render/static_batch.h"
#include "engine/render/sub_viewport.h"
#include "engine/render/vertex_weld.h"
#include "engine/scene/scene_tree.h"

#include <epoxy/gl.h>

#include <algorithm>
#include <bit>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>
#include <typeinfo>
#include <regex>
#include <set>
#include <tuple>
#include <unordered_map>

namespace eng {

using namespace gl3d;

// Label3D builds its glyph mesh through this (label_3d.cpp).
void label3d_prepare(Label3D& label, const Camera3D* cam, Vec2 viewport, Transform3D& out_xf, Ref<Mesh>& out_mesh);

namespace {

// ============================================================ [helpers]

float srgb_to_linear(float c) {
    if (c <= 0.04045f) return c / 12.92f;
    return std::pow((c + 0.055f) / 1.055f, 2.4f);
}
Vec3 lin(const Color& c) { return {srgb_to_linear(c.r), srgb_to_linear(c.g), srgb_to_linear(c.b)}; }

// A decal's fade by normal, x^e, as the cubic x (a + x (b + x c)) that meets it at 0 and 1 and
// fits it best between, when one fits within 1 % (w 0); w 1 asks the shader for pow.
Vec4 decal_fade_curve(float e) {
    // f = x^3 + a (x - x^3) + b (x^2 - x^3), least squares over [0, 1].
    constexpr int N = 64;
    double paa = 0, pab = 0, pbb = 0, pag = 0, pbg = 0;
    for (int k = 0; k <= N; ++k) {
        double x = double(k) / N, u = x - x * x * x, v = x * x - x * x * x, g = std::pow(x, double(e)) - x * x * x;
        paa += u * u, pab += u * v, pbb += v * v, pag += u * g, pbg += v * g;
    }
    const double det = paa * pbb - pab * pab;
    const double a = (pag * pbb - pbg * pab) / det, b = (paa * pbg - pab * pag) / det;
    double worst = 0;
    for (int k = 0; k <= N; ++k) {
        double x = double(k) / N;
        worst = std::max(worst, std::abs(x * (a + x * (b + x * (1 - a - b))) - std::pow(x, double(e))));
    }
    return {float(a), float(b), float(1 - a - b), worst < 0.01 ? 0.0f : 1.0f};
}
Vec4 lin4(const Color& c) { return Vec4(lin(c), c.a); }

struct Frustum {
    Vec4 planes[6];
    void from(const Mat4& m) {
        Mat4 t = glm::transpose(m);
        planes[0] = t[3] + t[0];
        planes[1] = t[3] - t[0];
        planes[2] = t[3] + t[1];
        planes[3] = t[3] - t[1];
        planes[4] = t[3] + t[2];
        planes[5] = t[3] - t[2];
        for (auto& p : planes) p /= glm::length(Vec3(p));
    }
    bool sees(const AABB& b) const {
        Vec3 c = b.get_center(), h = b.size * 0.5f;
        for (auto& p : planes) {
            float r = h.x * std::fabs(p.x) + h.y * std::fabs(p.y) + h.z * std::fabs(p.z);
            if (glm::dot(Vec3(p), c) + p.w < -r) return false;
        }
        return true;
    }
    bool sees_sphere(const Vec3& c, float r) const {
        for (auto& p : planes)
            if (glm::dot(Vec3(p), c) + p.w < -r) return false;
        return true;
    }
};

// std140 layout of the Frame block.
struct FrameUBO {
    Mat4 view, proj, view_proj, inv_view_proj, shadow_mat;
    Vec4 cam_pos, viewport, sun_dir, sun_color, shadow_params;
    Vec4 sky_top, sky_horizon, ground_bottom, ground_horizon, sun_disc, sun_disc_color, sky_misc;
    Vec4 amb_up, amb_side, amb_down, refl, fog_color, fog_params;
};

// The light grid: square cells over the ground the lights reach, each listing the lights
// whose range reaches its column (8 bytes, 255 for none; 254 in the first: more than fit, or
// one that leaves out some layers, so objects there keep their own lights).
constexpr int LIGHT_GRID = 64;

struct LightsUBO {
    Vec4 pos_range[MAX_LIGHTS];
    Vec4 color[MAX_LIGHTS];
    Vec4 dir[MAX_LIGHTS];
    Vec4 params[MAX_LIGHTS];
    Vec4 grid;  // x, z of the first cell's corner, 1 / cell size, cells a side (0: no grid)
    uint32_t cells[LIGHT_GRID * LIGHT_GRID * 2];
};

struct InstanceData {
    float m[12];  // rows of the 3x4 affine transform
    float color[4];
    float custom[4];
    uint32_t extra[4];  // light indices (2 words of bytes), layers, 1 to read the light grid
};
static_assert(sizeof(InstanceData) == 96);

void set_xform(InstanceData& d, const Transform3D& t) {
    for (int r = 0; r < 3; ++r) {
        d.m[r * 4 + 0] = t.basis[0][r];
        d.m[r * 4 + 1] = t.basis[1][r];
        d.m[r * 4 + 2] = t.basis[2][r];
        d.m[r * 4 + 3] = t.origin[r];
    }
}

struct GpuSurface {
    GLuint vao = 0, vbo = 0, ibo = 0, skin_vbo = 0;
    GLsizei count = 0;
    GLenum prim = GL_TRIANGLES;
    bool indexed = false;
    ~GpuSurface() {
        if (vao) glDeleteVertexArrays(1, &vao);
        if (vbo) glDeleteBuffers(1, &vbo);
        if (ibo) glDeleteBuffers(1, &ibo);
        if (skin_vbo) glDeleteBuffers(1, &skin_vbo);
    }
};

struct MeshEntry {
    std::weak_ptr<Resource> owner;
    uint64_t version = 0;
    std::vector<std::shared_ptr<GpuSurface>> surfaces;
};

struct TexEntry {
    std::weak_ptr<Resource> owner;
    GLuint id = 0;
    uint64_t version = ~0ull;
};

GLenum gl_prim(SurfaceArrays::PrimitiveType p) {
    switch (p) {
        case SurfaceArrays::PRIMITIVE_LINES: return GL_LINES;
        case SurfaceArrays::PRIMITIVE_POINTS: return GL_POINTS;
        case SurfaceArrays::PRIMITIVE_LINE_STRIP: return GL_LINE_STRIP;
        case SurfaceArrays::PRIMITIVE_TRIANGLE_STRIP: return GL_TRIANGLE_STRIP;
        default: return GL_TRIANGLES;
    }
}

// ============================================================ [materials]

// What a shader material's text asks for, parsed once per shader version.
struct UserShaderInfo {
    uint64_t version = 0;
    std::string shared, vertex_body, fragment_body;
    bool unshaded = false, cull_disabled = false, cull_front = false, blend_add = false, blend_mul = false;
    bool depth_draw_never = false, depth_test_disabled = false, fog_disabled = false, shadows_disabled = false;
    bool ambient_disabled = false, world_vertex = false, writes_alpha = false;
    bool discards = false;  // its fragment code (or a function of it) may discard
    // The vertex code reads TIME, so its shadow moves; unless all of it sits under
    // "if (<guard> > 0.0)" and the material's guard (or its default, guard_default) is not above 0.
    bool vertex_time = false;
    std::string guard;
    float guard_default = 0.0f;
};

// Cuts "void name() { ... }" out of src; returns the braced body or "".
std::string cut_function(std::string& src, const char* name) {
    std::regex re(std::string("void\\s+") + name + "\\s*\\(\\s*(void)?\\s*\\)\\s*\\{");
    std::smatch m;
    if (!std::regex_search(src, m, re)) return {};
    size_t start = m.position(0), open = start + m.length(0) - 1;
    int depth = 0;
    for (size_t i = open; i < src.size(); ++i) {
        if (src[i] == '{') ++depth;
        else if (src[i] == '}' && --depth == 0) {
            std::string body = src.substr(open, i - open + 1);
            src.erase(start, i - start + 1);
            return body;
        }
    }
    return {};
}

void parse_user_shader(const Shader& sh, UserShaderInfo& info) {
    info = UserShaderInfo{};
    info.version = sh._version;
    std::string src = sh.code;
    // Strip a #version line: the renderer supplies its own.
    src = std::regex_replace(src, std::regex("#version[^\\n]*"), "");
    std::smatch m;
    std::regex rm("render_mode\\s+([^;]*);");
    if (std::regex_search(src, m, rm)) {
        std::string modes = m[1];
        auto has = [&](const char* w) { return std::regex_search(modes, std::regex(std::string("\\b") + w + "\\b")); };
        info.unshaded = has("unshaded");
        info.cull_disabled = has("cull_disabled");
        info.cull_front = has("cull_front");
        info.blend_add = has("blend_add");
        info.blend_mul = has("blend_mul");
        info.depth_draw_never = has("depth_draw_never");
        info.depth_test_disabled = has("depth_test_disabled");
        info.fog_disabled = has("fog_disabled");
        info.shadows_disabled = has("shadows_disabled");
        info.ambient_disabled = has("ambient_light_disabled");
        info.world_vertex = has("world_vertex_coords");
        src.erase(m.position(0), m.length(0));
    }
    // Godot-style "shader_type spatial;" lines are accepted and ignored.
    src = std::regex_replace(src, std::regex("shader_type\\s+\\w+\\s*;"), "");
    info.vertex_body = cut_function(src, "vertex");
    info.fragment_body = cut_function(src, "fragment");
    info.writes_alpha = std::regex_search(info.fragment_body, std::regex("\\bALPHA\\s*([-+*/]?=)(?!=)"));
    info.discards = std::regex_search(info.fragment_body + src, std::regex("\\bdiscard\\b"));
    info.vertex_time = std::regex_search(info.vertex_body, std::regex("\\bTIME\\b"));
    std::smatch g;
    if (info.vertex_time &&
        std::regex_match(info.vertex_body, g, std::regex("\\{\\s*if\\s*\\(\\s*(\\w+)\\s*>\\s*0(\\.0*)?\\s*\\)\\s*\\{[^{}]*\\}\\s*\\}"))) {
        info.guard = g[1];
        std::smatch d;
        if (std::regex_search(src, d, std::regex("uniform\\s+float\\s+" + info.guard + "\\s*=\\s*([-+0-9.eE]+)")))
            info.guard_default = std::strtof(d[1].str().c_str(), nullptr);
    }
    info.shared = src;
}

enum BlendKind { BLEND_NONE, BLEND_MIX, BLEND_ADD, BLEND_SUB, BLEND_MUL };

struct MatState {
    int cull = 0;  // 0 back, 1 front, 2 none
    BlendKind blend = BLEND_NONE;
    bool depth_write = true, depth_test = true;
    bool transparent = false;
    bool casts = true;
    bool operator==(const MatState&) const = default;
};

struct DrawItem {
    GpuSurface* surf = nullptr;
    const Material* mat = nullptr;  // StandardMaterial3D or ShaderMaterial (with a program)
    Program* prog = nullptr;
    MatState state;
    int priority = 0;
    float depth = 0.0f;
    uint32_t first = 0, count = 0;  // into the gathered instances
    int bone_first = -1, bone_count = 0;  // skinned: its matrices in the pass's bone_data
    bool depth_merged = false;  // from a static cell whose depth cell draws it in the prepass
};

}  // namespace

// ============================================================ Impl

struct Renderer::Impl {
    bool ready = false;
    bool base_instance = false;  // the GL draws instances from an offset (4.2 or ARB_base_instance)
    std::chrono::steady_clock::time_point t0;
    uint64_t frame = 0;

    GLuint frame_ubo = 0, shadow_ubo = 0, lights_ubo = 0, inst_vbo = 0, empty_vao = 0;
    GLuint white_tex = 0, normal_tex = 0;
    GLuint shadow_fbo = 0, shadow_tex = 0;
    // The decals' pictures, resampled into the layers of one array texture.
    static constexpr int DECAL_SIZE = 512, DECAL_LEVELS = 10;
    GLuint decal_array = 0, decal_fbo[2] = {};
    std::vector<std::pair<const Texture2D*, uint64_t>> decal_key;
    int shadow_size = 0;
    Program sky_prog, bright_prog, blur_prog, down_blur_prog, glow_sum_prog;
    // The window's last pass (upscale, sharpen, FXAA), by its defines.
    std::unordered_map<std::string, Program> post_progs, comp_progs;
    struct Final {
        int w = 0, h = 0;
        GLuint fbo = 0, tex = 0;
    } final_target;
    // Defines of the frame in the lit programs (features this frame uses at all).
    std::string frame_defines;
    // Static geometry merged per material and cell, per scene.
    std::unordered_map<const RenderScene*, std::unique_ptr<StaticBatch>> batches;
    StaticBatch* cur_batch = nullptr;
    // Which casters stay put, per scene, for the kept shadow maps.
    std::unordered_map<const RenderScene*, std::unique_ptr<ShadowCasters>> casters;
    ShadowCasters* cur_casters = nullptr;
    int warmed_objects = -1, rehearsed_objects = -1;
    GLuint out_fbo = 0;  // where the window's last frame was composed
    int out_w = 0, out_h = 0;
    bool no_cull = false;  // the warm-up draw under a loading screen sees everything
    // Pass timing: each lap waits for the GL and books the time since the last lap.
    bool timing = false;
    std::chrono::steady_clock::time_point lap_t0;
    void lap_start() {
        if (!timing) return;
        glFinish();
        lap_t0 = std::chrono::steady_clock::now();
    }
    void lap(RenderStats::Pass pass) {
        if (!timing || !stats) return;
        glFinish();
        auto now = std::chrono::steady_clock::now();
        stats->pass_ms[pass] += std::chrono::duration<double, std::milli>(now - lap_t0).count();
        lap_t0 = now;
    }
    // What the warm-ups drew already: program, material, state.
    std::set<std::tuple<const Program*, const Material*, int>> warmed_kinds;
    // What the view under a loading screen draws, by program and state: collected without
    // drawing (while `collecting` points here) and left out of the warm-up, which then skips the
    // full-screen passes too, so that the rehearsal of the first frame compiles them last.
    std::set<std::pair<const Program*, int>> view_kinds;
    std::set<std::pair<const Program*, int>>* collecting = nullptr;
    bool rehearsal_follows = false;
    bool rehearsing = false;  // drawing the first view unseen, before it shows

    std::unordered_map<std::string, std::unique_ptr<Program>> programs;
    std::unordered_map<const Shader*, std::pair<std::weak_ptr<Resource>, UserShaderInfo>> shader_info;
    std::unordered_map<const Mesh*, MeshEntry> meshes;
    std::unordered_map<std::string, std::weak_ptr<GpuSurface>> shared_surfaces;
    std::unordered_map<const Texture2D*, TexEntry> textures;
    std::unordered_map<const ShaderMaterial*, std::pair<std::weak_ptr<Resource>, std::shared_ptr<StandardMaterial3D>>> fallbacks;
    StandardMaterial3D default_material;
    StandardMaterial3D particle_material;
    Ref<QuadMesh> particle_quad;

    struct Target {
        int w = 0, h = 0, samples = 0;
        GLuint hdr_fbo = 0, hdr_tex = 0, depth_rb = 0;
        GLuint ms_fbo = 0, ms_color = 0, ms_depth = 0;
        GLuint out_fbo = 0, out_tex = 0;
        bool own_out = true;
        GLuint glow_fbo[6] = {}, glow_tex[6] = {};
        int glow_w[3] = {}, glow_h[3] = {};
        void release() {
            if (hdr_fbo) glDeleteFramebuffers(1, &hdr_fbo);
            if (hdr_tex) glDeleteTextures(1, &hdr_tex);
            if (depth_rb) glDeleteRenderbuffers(1, &depth_rb);
            if (ms_fbo) glDeleteFramebuffers(1, &ms_fbo);
            if (ms_color) glDeleteRenderbuffers(1, &ms_color);
            if (ms_depth) glDeleteRenderbuffers(1, &ms_depth);
            if (out_fbo) glDeleteFramebuffers(1, &out_fbo);
            if (out_tex && own_out) glDeleteTextures(1, &out_tex);
            glDeleteFramebuffers(6, glow_fbo);
            glDeleteTextures(6, glow_tex);
            *this = Target{};
        }
    };
    Target main_target;
    Target warm_target;  // the tiny warm-up image under a loading screen
    std::unordered_map<const SubViewport*, Target> view_targets;

    // A view's shadow map, kept between frames. `kept` holds the casters that stay put, drawn
    // only when they or the light's square changed; `live` is what the frame samples: `kept`
    // plus the moving casters, whose texels are copied back from `kept` on the next frame
    // before they are drawn again.
    struct ShadowCache {
        GLuint fbo[2] = {}, tex[2] = {};  // kept, live
        int size = 0;
        bool valid = false;
        const RenderScene* scene = nullptr;
        Vec3 dir{0.0f};
        glm::ivec3 cell{0};
        float radius = 0.0f;
        uint64_t casters_version = 0, batch_version = 0;
        Mat4 view{1.0f}, proj{1.0f};
        std::vector<glm::ivec4> drawn;  // texel rects of `live` the moving casters covered
        uint64_t used = 0;
        void release() {
            for (GLuint& f : fbo)
                if (f) glDeleteFramebuffers(1, &f);
            for (GLuint& t : tex)
                if (t) glDeleteTextures(1, &t);
            *this = ShadowCache{};
        }
    };
    std::unordered_map<const Target*, ShadowCache> shadow_caches;
    // What the shadow gathers take: everything (the warm-up), the casters that stay put, or the others.
    enum ShadowSelect { SHADOW_ALL, SHADOW_SETTLED, SHADOW_MOVING };
    ShadowSelect shadow_select = SHADOW_ALL;
    Mat4 shadow_lvp{1.0f};
    Vec3 shadow_dir{0.0f, -1.0f, 0.0f};
    float shadow_texel = 0.0f, shadow_reach = 0.0f;
    int shadow_size_now = 0;
    std::vector<glm::ivec4> shadow_rects;  // where this frame's moving casters land
    // Things this small in the shadow map (radius, texels) cast a prism of their bounds.
    static constexpr float BLOT_TEXELS = 8.0f;
    Ref<Mesh> blot_prism = [] {
        auto m = std::make_shared<CylinderMesh>(0.5f, 0.5f, 1.0f, 8);
        m->rings = 0;
        return m;
    }();
    GLuint shadow_sampled = 0;              // the map the lit passes read this frame

    // Per-frame scratch.
    std::vector<InstanceData> instances, sorted_instances;
    std::vector<DrawItem> opaque, transparent, shadow_items, prepass_items;
    std::vector<Mat4> bone_data;  // bone matrices of the skinned objects of the current pass
    std::vector<Transform3D> inst_xf;  // a multi-mesh's instances in the world, and their detail (-1 unseen)
    std::vector<int8_t> inst_level;
    struct FrameLight {
        const Light3D* node;
        Vec3 pos;
        float range;
        uint32_t mask;
    };
    std::vector<FrameLight> frame_lights;
    // A decal's uniforms, worked out once a frame and given to every lit program.
    struct FrameDecal {
        Mat4 inv;     // world to its unit box
        Vec4 curve;   // the normal fade as a cubic; w 1 when it needs pow
        Vec4 mod;     // linear modulate rgb, albedo mix
        Vec4 par;     // emission energy, normal fade
        Vec4 fade;    // upper fade, lower fade
        uint32_t mask;
    };
    std::vector<FrameDecal> frame_decals;  // in the order of the decal uniforms
    LightsUBO lights_data{};
    FrameUBO fdata{};
    RenderStats* stats = nullptr;
    float time = 0.0f;
    // QZ5_VERT_TRACE=<file>: the last frame's vertices per source (node name, mesh) and pass.
    const char* trace_path = std::getenv("QZ5_VERT_TRACE");
    std::unordered_map<const GpuSurface*, std::string> trace_label;
    std::map<std::string, std::array<long, 4>> trace_tally;  // colour, prepass, shadow, instances
    void trace_name(const GpuSurface* s, const Node& n, const Mesh& mesh, int level) {
        if (!trace_path || trace_label.count(s)) return;
        auto strip = [](std::string t) {
            std::erase_if(t, [](char c) { return c >= '0' && c <= '9'; });
            return t;
        };
        std::string l = n.get_parent() ? strip(n.get_parent()->get_name()) + "/" : "";
        l += strip(n.get_name()) + " " + typeid(mesh).name() + " lod" + std::to_string(level);
        trace_label[s] = l;
    }
    void trace_feed(const GpuSurface* s, long fed, long inst, int pass) {
        if (!trace_path) return;
        auto it = trace_label.find(s);
        auto& t = trace_tally[it == trace_label.end() ? "?" : it->second];
        t[pass] += fed;
        if (pass == 0) t[3] += inst;
    }
    void trace_write(uint64_t) {
        if (!trace_path || trace_tally.empty()) return;
        std::vector<std::pair<std::string, std::array<long, 4>>> rows(trace_tally.begin(), trace_tally.end());
        std::sort(rows.begin(), rows.end(), [](auto& a, auto& b) { return a.second[0] + a.second[1] > b.second[0] + b.second[1]; });
        if (FILE* f = std::fopen(trace_path, "a")) {
            std::fprintf(f, "frame %llu\n%10s %10s %10s %7s  source\n", (unsigned long long)frame, "colour", "prepass", "shadow", "inst");
            for (auto& [k, v] : rows) std::fprintf(f, "%10ld %10ld %10ld %7ld  %s\n", v[0], v[1], v[2], v[3], k.c_str());
            std::fclose(f);
        }
        trace_tally.clear();
    }

    // ---- resources
    GLuint texture(Texture2D* t) {
        if (!t) return 0;
        if (unsigned id = t->_gpu_id()) return id;
        TexEntry& e = textures[t];
        if (e.owner.lock().get() != t) {  // new, or a new texture at a freed one's address
            if (e.id) glDeleteTextures(1, &e.id);
            e = TexEntry{};
            e.owner = t->weak_from_this();
        }
        uint64_t v = t->_content_version();
        if (e.id && e.version == v) return e.id;
        Ref<Image> img = t->get_image();
        if (!img || img->is_empty()) return e.id;
        if (!e.id) glGenTextures(1, &e.id);
        glBindTexture(GL_TEXTURE_2D, e.id);
        glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
        if (img->get_format() == Image::FORMAT_RGBAF)
            glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA16F, img->get_width(), img->get_height(), 0, GL_RGBA, GL_FLOAT, img->_dataf.data());
        else
            glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, img->get_width(), img->get_height(), 0, GL_RGBA, GL_UNSIGNED_BYTE, img->_data8.data());
        bool mips = img->has_mipmaps() && t->filter;
        if (mips) glGenerateMipmap(GL_TEXTURE_2D);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, t->filter ? (mips ? GL_LINEAR_MIPMAP_LINEAR : GL_LINEAR) : GL_NEAREST);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, t->filter ? GL_LINEAR : GL_NEAREST);
        GLint wrap = t->repeat ? GL_REPEAT : GL_CLAMP_TO_EDGE;
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, wrap);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, wrap);
        e.version = v;
        return e.id;
    }

    std::shared_ptr<GpuSurface> upload_surface(const SurfaceArrays& a) {
        auto g = std::make_shared<GpuSurface>();
        size_t n = a.vertices.size();
        if (n == 0) return g;
        // Interleaved: pos 3, normal 3, tangent 4, uv 2, color 4 = 16 floats, then bones 4 and
        // weights 4 for a skin, split off into their own buffer below.
        const bool skin = !a.bones.empty() && a.bones.size() == n && a.weights.size() == n;
        const size_t stride = skin ? 24 : 16;
        std::vector<float> buf(n * stride);
        for (size_t i = 0; i < n; ++i) {
            float* v = &buf[i * stride];
            Vec3 p = a.vertices[i];
            Vec3 nn = i < a.normals.size() ? a.normals[i] : Vec3(0, 1, 0);
            Vec4 t = i < a.tangents.size() ? a.tangents[i] : Vec4(1, 0, 0, 1);
            Vec2 uv = i < a.uvs.size() ? a.uvs[i] : Vec2(0);
            // Linear here once, not in the vertex shader at every draw.
            Vec4 c = i < a.colors.size() ? lin4(a.colors[i]) : Vec4(1.0f);
            float vals[16] = {p.x, p.y, p.z, nn.x, nn.y, nn.z, t.x, t.y, t.z, t.w, uv.x, uv.y, c.x, c.y, c.z, c.w};
            std::memcpy(v, vals, sizeof vals);
            if (skin) {
                std::memcpy(v + 16, &a.bones[i], 16);
                std::memcpy(v + 20, &a.weights[i], 16);
            }
        }
        std::vector<uint32_t> indices = a.indices;
        if (a.primitive == SurfaceArrays::PRIMITIVE_TRIANGLES) {
            std::vector<uint32_t> welded = weld_vertices(buf, stride, a.indices);
            if (!a.indices.empty() || buf.size() < n * stride) indices.swap(welded);
            n = buf.size() / stride;
        }
        std::vector<Vec4> sk;
        if (skin) {
            sk.resize(n * 2);
            for (size_t i = 0; i < n; ++i) {
                const float* b = &buf[i * stride + 16];
                sk[i * 2] = Vec4(b[0], b[1], b[2], b[3]);
                sk[i * 2 + 1] = Vec4(b[4], b[5], b[6], b[7]);
            }
            for (size_t i = 1; i < n; ++i) std::memmove(&buf[i * 16], &buf[i * stride], 64);
            buf.resize(n * 16);
        }
        glGenVertexArrays(1, &g->vao);
        glBindVertexArray(g->vao);
        glGenBuffers(1, &g->vbo);
        glBindBuffer(GL_ARRAY_BUFFER, g->vbo);
        glBufferData(GL_ARRAY_BUFFER, buf.size() * 4, buf.data(), GL_STATIC_DRAW);
        const GLsizei vstride = 16 * 4;
        glEnableVertexAttribArray(A_POS);
        glVertexAttribPointer(A_POS, 3, GL_FLOAT, GL_FALSE, vstride, (void*)0);
        glEnableVertexAttribArray(A_NORMAL);
        glVertexAttribPointer(A_NORMAL, 3, GL_FLOAT, GL_FALSE, vstride, (void*)12);
        glEnableVertexAttribArray(A_TANGENT);
        glVertexAttribPointer(A_TANGENT, 4, GL_FLOAT, GL_FALSE, vstride, (void*)24);
        glEnableVertexAttribArray(A_UV);
        glVertexAttribPointer(A_UV, 2, GL_FLOAT, GL_FALSE, vstride, (void*)40);
        glEnableVertexAttribArray(A_COLOR);
        glVertexAttribPointer(A_COLOR, 4, GL_FLOAT, GL_FALSE, vstride, (void*)48);
        glDisableVertexAttribArray(A_UV2);
        if (skin) {
            glGenBuffers(1, &g->skin_vbo);
            glBindBuffer(GL_ARRAY_BUFFER, g->skin_vbo);
            glBufferData(GL_ARRAY_BUFFER, sk.size() * sizeof(Vec4), sk.data(), GL_STATIC_DRAW);
            glEnableVertexAttribArray(A_BONES);
            glVertexAttribPointer(A_BONES, 4, GL_FLOAT, GL_FALSE, 32, (void*)0);
            glEnableVertexAttribArray(A_WEIGHTS);
            glVertexAttribPointer(A_WEIGHTS, 4, GL_FLOAT, GL_FALSE, 32, (void*)16);
        }
        if (!indices.empty()) {
            glGenBuffers(1, &g->ibo);
            glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, g->ibo);
            glBufferData(GL_ELEMENT_ARRAY_BUFFER, indices.size() * 4, indices.data(), GL_STATIC_DRAW);
            g->indexed = true;
            g->count = (GLsizei)indices.size();
        } else {
            g->count = (GLsizei)n;
        }
        for (int k = I_M0; k <= I_EXTRA; ++k) {
            glEnableVertexAttribArray(k);
            glVertexAttribDivisor(k, 1);
        }
        glBindVertexArray(0);
        g->prim = gl_prim(a.primitive);
        return g;
    }

    // The GPU surfaces of a mesh; identical primitives share theirs.
    const std::vector<std::shared_ptr<GpuSurface>>& mesh_surfaces(const Ref<Mesh>& mesh) {
        MeshEntry& e = meshes[mesh.get()];
        uint64_t v = mesh->_geometry_version();
        if (e.owner.lock().get() == mesh.get() && e.version == v) return e.surfaces;
        e.owner = mesh->weak_from_this();
        e.version = v;
        e.surfaces.clear();
        const std::string& key = mesh->_geometry_key();
        int n = mesh->get_surface_count();
        for (int i = 0; i < n; ++i) {
            if (!key.empty()) {
                std::string k = key + "#" + std::to_string(i);
                if (auto s = shared_surfaces[k].lock()) {
                    e.surfaces.push_back(s);
                    continue;
                }
                auto s = upload_surface(mesh->surface_get_arrays(i));
                shared_surfaces[k] = s;
                e.surfaces.push_back(s);
            } else {
                e.surfaces.push_back(upload_surface(mesh->surface_get_arrays(i)));
            }
        }
        return e.surfaces;
    }

    void sweep() {
        warmed_kinds.clear();  // freed programs and materials may come back at the same addresses
        for (auto it = meshes.begin(); it != meshes.end();)
            it = it->second.owner.expired() ? meshes.erase(it) : std::next(it);
        for (auto it = shared_surfaces.begin(); it != shared_surfaces.end();)
            it = it->second.expired() ? shared_surfaces.erase(it) : std::next(it);
        for (auto it = textures.begin(); it != textures.end();) {
            if (it->second.owner.expired()) {
                if (it->second.id) glDeleteTextures(1, &it->second.id);
                it = textures.erase(it);
            } else ++it;
        }
        for (auto it = shader_info.begin(); it != shader_info.end();)
            it = it->second.first.expired() ? shader_info.erase(it) : std::next(it);
        for (auto it = fallbacks.begin(); it != fallbacks.end();)
            it = it->second.first.expired() ? fallbacks.erase(it) : std::next(it);
        for (auto it = shadow_caches.begin(); it != shadow_caches.end();) {
            if (frame - it->second.used > 120) {
                it->second.release();
                it = shadow_caches.erase(it);
            } else ++it;
        }
        for (auto it = view_targets.begin(); it != view_targets.end();) {
            auto& all = SubViewport::all();
            if (std::find(all.begin(), all.end(), it->first) == all.end()) {
                GLuint target_tex = it->second.out_tex;  // made by render() for the view
                it->second.release();
                if (target_tex) glDeleteTextures(1, &target_tex);
                it = view_targets.erase(it);
            } else ++it;
        }
    }

    Program* get_program(const std::string& key, const std::function<ProgramSource()>& make) {
        auto it = programs.find(key);
        if (it != programs.end()) return it->second->ok ? it->second.get() : nullptr;
        ProgramSource src = make();
        auto p = std::make_unique<Program>(build_program(src.vertex, src.fragment, key.c_str()));
        Program* raw = p->ok ? p.get() : nullptr;
        programs.emplace(key, std::move(p));
        if (stats) stats->programs = (int)programs.size();
        return raw;
    }

    Program* standard_prog(const StandardMaterial3D& m, Pass pass, bool skinned = false) {
        std::string d = skinned ? "#define SKINNED 1\n" : "";
        auto has_img = [](const Ref<Texture2D>& t) { return t != nullptr; };
        if (has_img(m.albedo_texture)) d += "#define ALBEDO_TEX 1\n";
        if (pass == PASS_COLOR) {
            if (m.normal_enabled && has_img(m.normal_texture) && m.shading_mode != StandardMaterial3D::SHADING_MODE_UNSHADED) d += "#define NORMAL_TEX 1\n";
            if (has_img(m.roughness_texture)) d += "#define ROUGH_TEX 1\n";
            if (has_img(m.metallic_texture)) d += "#define METAL_TEX 1\n";
            if (m.emission_enabled && has_img(m.emission_texture)) d += "#define EMISSION_TEX 1\n";
            if (m.shading_mode == StandardMaterial3D::SHADING_MODE_UNSHADED) d += "#define UNSHADED 1\n";
            d += material_defines(m);
        }
        if (m.uv1_triplanar) d += m.uv1_world_triplanar ? "#define TRIPLANAR 2\n" : "#define TRIPLANAR 1\n";
        if (pass == PASS_COLOR) d += frame_defines;
        std::string key = "std|" + std::to_string(int(pass)) + "|" + d;
        return get_program(key, [&] { return standard_program(d, pass); });
    }

    // The material's switches, compiled into its program rather than tested per pixel.
    static std::string material_defines(const StandardMaterial3D& m) {
        using SM = StandardMaterial3D;
        std::string d;
        const bool lit = m.shading_mode != SM::SHADING_MODE_UNSHADED;
        if (lit && m.diffuse_mode == SM::DIFFUSE_TOON) d += "#define TOON_DIFFUSE 1\n";
        if (lit && m.rim_enabled) d += "#define RIM_LIGHT 1\n";
        if (lit && m.specular_mode == SM::SPECULAR_DISABLED) d += "#define NO_SPECULAR 1\n";
        if (lit && m.specular_mode == SM::SPECULAR_TOON) d += "#define TOON_SPECULAR 1\n";
        if (lit && m.disable_ambient_light) d += "#define NO_AMBIENT 1\n";
        if (lit && m.disable_receive_shadows) d += "#define NO_SHADOW_RECEIVE 1\n";
        if (m.disable_fog) d += "#define NO_FOG 1\n";
        if (m.blend_mode == SM::BLEND_MODE_ADD) d += "#define ADDITIVE 1\n";
        if (m.transparency == SM::TRANSPARENCY_ALPHA_SCISSOR || m.transparency == SM::TRANSPARENCY_ALPHA_HASH) d += "#define ALPHA_SCISSOR 1\n";
        if (m.distance_fade_mode == SM::DISTANCE_FADE_PIXEL_ALPHA) d += "#define DIST_FADE 1\n";
        else if (m.distance_fade_mode != SM::DISTANCE_FADE_DISABLED) d += "#define DIST_FADE 2\n";
        return d;
    }

    static std::string user_defines(const UserShaderInfo& info) {
        std::string d;
        if (info.fog_disabled) d += "#define NO_FOG 1\n";
        if (info.ambient_disabled) d += "#define NO_AMBIENT 1\n";
        if (info.shadows_disabled) d += "#define NO_SHADOW_RECEIVE 1\n";
        if (info.blend_add) d += "#define ADDITIVE 1\n";
        return d;
    }

    const UserShaderInfo* user_info(const Shader* sh) {
        auto& slot = shader_info[sh];
        if (slot.first.lock().get() != sh || slot.second.version != sh->_version) {
            slot.first = const_cast<Shader*>(sh)->weak_from_this();
            parse_user_shader(*sh, slot.second);
        }
        return &slot.second;
    }

    Program* user_prog(const Shader* sh, const UserShaderInfo& info, Pass pass, bool skinned = false) {
        char buf[96];
        std::snprintf(buf, sizeof buf, "user|%p|%llu|%d%s|", (const void*)sh, (unsigned long long)sh->_version, int(pass), skinned ? "|sk" : "");
        std::string key = buf;
        if (pass == PASS_COLOR) key += frame_defines;
        std::string label = std::string(buf) + " " + (sh->path.empty() ? sh->resource_name : sh->path);
        auto it = programs.find(key);
        if (it != programs.end()) return it->second->ok ? it->second.get() : nullptr;
        std::string d = info.unshaded && pass == PASS_COLOR ? "#define UNSHADED 1\n" : "";
        if (skinned) d += "#define SKINNED 1\n";
        if (pass == PASS_COLOR) d += user_defines(info) + frame_defines;
        ProgramSource src = user_program(d, info.shared, info.vertex_body, info.fragment_body, pass);
        auto p = std::make_unique<Program>(build_program(src.vertex, src.fragment, label.c_str()));
        Program* raw = p->ok ? p.get() : nullptr;
        programs.emplace(key, std::move(p));
        if (stats) stats->programs = (int)programs.size();
        return raw;
    }

    // A shader material that cannot draw is shown as a plain material of its base colour.
    const StandardMaterial3D* fallback_for(const ShaderMaterial& sm) {
        auto& slot = fallbacks[&sm];
        if (slot.first.lock().get() != &sm || !slot.second) {
            slot.first = const_cast<ShaderMaterial&>(sm).weak_from_this();
            slot.second = std::make_shared<StandardMaterial3D>();
        }
        StandardMaterial3D& f = *slot.second;
        f.albedo_color = Color(0.8f, 0.8f, 0.8f, 1.0f);
        for (const char* name : {"base_color", "albedo", "color", "albedo_color", "color_a"}) {
            const ShaderParam& p = sm.get_shader_parameter(name);
            if (std::holds_alternative<Color>(p.v) || std::holds_alternative<Vec4>(p.v) || std::holds_alternative<Vec3>(p.v)) {
                f.albedo_color = p.as_color();
                f.albedo_color.a = 1.0f;
                break;
            }
        }
        f.render_priority = sm.render_priority;
        return &f;
    }

    // Resolves a material for drawing: program, state; false to skip.
    bool resolve(const Material* m, Pass pass, const Material*& out_mat, Program*& out_prog, MatState& st, bool skinned = false) {
        if (!m) m = &default_material;
        if (auto sm = dynamic_cast<const ShaderMaterial*>(m)) {
            if (sm->shader && !sm->shader->code.empty()) {
                const UserShaderInfo* info = user_info(sm->shader.get());
                if (Program* p = user_prog(sm->shader.get(), *info, pass, skinned)) {
                    out_mat = sm;
                    out_prog = p;
                    st.cull = info->cull_disabled ? 2 : info->cull_front ? 1 : 0;
                    st.transparent = info->writes_alpha || info->blend_add || info->blend_mul || info->depth_test_disabled;
                    st.blend = info->blend_add ? BLEND_ADD : info->blend_mul ? BLEND_MUL : st.transparent ? BLEND_MIX : BLEND_NONE;
                    st.depth_write = !st.transparent && !info->depth_draw_never;
                    st.depth_test = !info->depth_test_disabled;
                    st.casts = !st.transparent;
                    return true;
                }
            }
            m = fallback_for(*sm);
        }
        auto std_m = dynamic_cast<const StandardMaterial3D*>(m);
        if (!std_m) std_m = &default_material;
        Program* p = standard_prog(*std_m, pass, skinned);
        if (!p) return false;
        out_mat = std_m;
        out_prog = p;
        st.cull = std_m->cull_mode == StandardMaterial3D::CULL_DISABLED ? 2 : std_m->cull_mode == StandardMaterial3D::CULL_FRONT ? 1 : 0;
        st.transparent = std_m->is_transparent() || std_m->no_depth_test;
        switch (std_m->blend_mode) {
            case StandardMaterial3D::BLEND_MODE_ADD: st.blend = BLEND_ADD; break;
            case StandardMaterial3D::BLEND_MODE_SUB: st.blend = BLEND_SUB; break;
            case StandardMaterial3D::BLEND_MODE_MUL: st.blend = BLEND_MUL; break;
            default: st.blend = st.transparent ? BLEND_MIX : BLEND_NONE;
        }
        st.depth_write = (!st.transparent && std_m->depth_draw_mode != StandardMaterial3D::DEPTH_DRAW_DISABLED) ||
                         std_m->depth_draw_mode == StandardMaterial3D::DEPTH_DRAW_ALWAYS;
        st.depth_test = !std_m->no_depth_test;
        st.casts = std_m->cast_shadows && (!st.transparent || std_m->transparency == StandardMaterial3D::TRANSPARENCY_ALPHA_DEPTH_PRE_PASS);
        return true;
    }

    // Whether a material's depth is that of the plain program: it neither moves its vertices
    // nor cuts pixels away. A shader material's alpha never cuts its shadow (its scissor is
    // off), only a discard of its own does.
    bool depth_is_plain(const Material* m) {
        if (auto sm = dynamic_cast<const StandardMaterial3D*>(m))
            return sm->transparency != StandardMaterial3D::TRANSPARENCY_ALPHA_SCISSOR &&
                   sm->transparency != StandardMaterial3D::TRANSPARENCY_ALPHA_HASH &&
                   sm->billboard_mode == StandardMaterial3D::BILLBOARD_DISABLED;
        auto sh = dynamic_cast<const ShaderMaterial*>(m);
        if (!sh || !sh->shader) return false;
        const UserShaderInfo* info = user_info(sh->shader.get());
        return info->vertex_body.empty() && !info->world_vertex && !info->discards;
    }

    // Whether a material draws the same from vertices moved into world space: opaque, no
    // vertex code, nothing in object space.
    bool batchable(const Material* m) {
        if (m->next_pass) return false;
        const Material* rm = nullptr;
        Program* rp = nullptr;
        MatState st;
        if (!resolve(m, PASS_COLOR, rm, rp, st) || st.transparent || st.blend != BLEND_NONE) return false;
        if (auto sm = dynamic_cast<const ShaderMaterial*>(rm)) {
            const UserShaderInfo* info = user_info(sm->shader.get());
            auto uses = [&](const char* w) {
                return info->shared.find(w) != std::string::npos || info->fragment_body.find(w) != std::string::npos;
            };
            return info->vertex_body.empty() && !info->world_vertex && !uses("MODEL_MATRIX") && !uses("NODE_POSITION");
        }
        auto sm = dynamic_cast<const StandardMaterial3D*>(rm);
        return sm && sm->billboard_mode == StandardMaterial3D::BILLBOARD_DISABLED && !(sm->uv1_triplanar && !sm->uv1_world_triplanar);
    }

    StaticBatch& batch_for(const RenderScene& scene) {
        auto& b = batches[&scene];
        if (!b) {
            b = std::make_unique<StaticBatch>();
            b->batchable = [this](const Material* m) { return batchable(m); };
        }
        return *b;
    }

    ShadowCasters& casters_for(const RenderScene& scene) {
        auto& c = casters[&scene];
        if (!c) {
            c = std::make_unique<ShadowCasters>();
            c->still_look = [this](const Material* m) { return still_look(m); };
        }
        return *c;
    }

    // Whether a material's shadow stays the same while its node stays put.
    bool still_look(const Material* m) {
        if (auto sm = dynamic_cast<const StandardMaterial3D*>(m)) return sm->billboard_mode == StandardMaterial3D::BILLBOARD_DISABLED;
        if (auto sh = dynamic_cast<const ShaderMaterial*>(m)) {
            const UserShaderInfo* info = sh->shader ? user_info(sh->shader.get()) : nullptr;
            if (!info) return false;
            if (!info->vertex_time) return true;
            if (info->guard.empty()) return false;
            const ShaderParam& p = sh->get_shader_parameter(info->guard);
            return (p.is_nil() ? info->guard_default : p.as_float()) <= 0.0f;
        }
        return false;
    }

    void bind_tex(int unit, GLuint id, GLuint fallback) {
        glActiveTexture(GL_TEXTURE0 + unit);
        glBindTexture(GL_TEXTURE_2D, id ? id : fallback);
    }

    void apply_material(const Material* m, Program* p, bool opaque_pass) {
        glUniform1i(p->loc("u_opaque_pass"), opaque_pass ? 1 : 0);
        if (auto sm = dynamic_cast<const ShaderMaterial*>(m)) {
            const UserShaderInfo* info = user_info(sm->shader.get());
            glUniform1f(p->loc("u_alpha_scissor"), -1.0f);
            glUniform1i(p->loc("u_billboard"), 0);
            glUniform1i(p->loc("u_world_vertex"), info->world_vertex ? 1 : 0);
            for (auto& u : p->user) {
                const ShaderParam& v = sm->get_shader_parameter(u.name);
                if (u.unit >= 0) {
                    Ref<Texture2D> t = v.as_texture();
                    bind_tex(u.unit, t ? texture(t.get()) : 0, white_tex);
                    continue;
                }
                bool set = !v.is_nil();
                Vec4 vec = v.as_vec4();
                if (auto c = std::get_if<Color>(&v.v)) vec = lin4(*c);
                else if (std::holds_alternative<Vec3>(v.v)) vec.w = 1.0f;
                switch (u.type) {
                    case GL_FLOAT: set ? glUniform1f(u.location, v.as_float()) : glUniform1fv(u.location, 1, u.defaults); break;
                    case GL_FLOAT_VEC2: set ? glUniform2f(u.location, vec.x, vec.y) : glUniform2fv(u.location, 1, u.defaults); break;
                    case GL_FLOAT_VEC3: set ? glUniform3f(u.location, vec.x, vec.y, vec.z) : glUniform3fv(u.location, 1, u.defaults); break;
                    case GL_FLOAT_VEC4: set ? glUniform4f(u.location, vec.x, vec.y, vec.z, vec.w) : glUniform4fv(u.location, 1, u.defaults); break;
                    case GL_INT:
                    case GL_BOOL: glUniform1i(u.location, set ? (int)std::lround(v.as_float()) : u.idefaults[0]); break;
                    case GL_UNSIGNED_INT: glUniform1ui(u.location, set ? (GLuint)std::max(0L, std::lround(v.as_float())) : (GLuint)u.idefaults[0]); break;
                    case GL_FLOAT_MAT4: if (!set) glUniformMatrix4fv(u.location, 1, GL_FALSE, u.defaults); break;
                    default: break;
                }
            }
            return;
        }
        auto& s = *static_cast<const StandardMaterial3D*>(m);
        Vec4 alb = lin4(s.albedo_color);
        glUniform4f(p->loc("u_albedo"), alb.x, alb.y, alb.z, alb.w);
        glUniform1i(p->loc("u_use_vertex_color"), s.vertex_color_use_as_albedo ? 1 : 0);
        glUniform3f(p->loc("u_uv1_scale"), s.uv1_scale.x, s.uv1_scale.y, s.uv1_scale.z);
        glUniform3f(p->loc("u_uv1_offset"), s.uv1_offset.x, s.uv1_offset.y, s.uv1_offset.z);
        glUniform1f(p->loc("u_triplanar_sharpness"), std::max(s.uv1_triplanar_sharpness, 0.01f));
        glUniform1f(p->loc("u_metallic"), s.metallic);
        glUniform1f(p->loc("u_roughness"), s.roughness);
        glUniform1f(p->loc("u_specular"), s.metallic_specular);
        Vec3 em = s.emission_enabled ? lin(s.emission) * s.emission_energy_multiplier : Vec3(0.0f);
        glUniform3f(p->loc("u_emission"), em.x, em.y, em.z);
        glUniform2f(p->loc("u_rim"), s.rim, s.rim_tint);
        glUniform1f(p->loc("u_normal_scale"), s.normal_scale);
        bool scissor = s.transparency == StandardMaterial3D::TRANSPARENCY_ALPHA_SCISSOR || s.transparency == StandardMaterial3D::TRANSPARENCY_ALPHA_HASH;
        glUniform1f(p->loc("u_alpha_scissor"), scissor ? s.alpha_scissor_threshold : -1.0f);
        glUniform3f(p->loc("u_dist_fade"), s.distance_fade_mode == StandardMaterial3D::DISTANCE_FADE_DISABLED ? 0.0f
                                           : s.distance_fade_mode == StandardMaterial3D::DISTANCE_FADE_PIXEL_ALPHA ? 1.0f : 2.0f,
                    s.distance_fade_min_distance, s.distance_fade_max_distance);
        glUniform1i(p->loc("u_billboard"), int(s.billboard_mode));
        glUniform2i(p->loc("u_anim_frames"), std::max(s.particles_anim_h_frames, 1), std::max(s.particles_anim_v_frames, 1));
        glUniform1i(p->loc("u_world_vertex"), 0);
        auto tex = [&](const Ref<Texture2D>& t) -> GLuint { return t ? texture(t.get()) : 0; };
        bind_tex(U_ALBEDO, tex(s.albedo_texture), white_tex);
        bind_tex(U_NORMAL, tex(s.normal_texture), normal_tex);
        bind_tex(U_ROUGH, tex(s.roughness_texture), white_tex);
        bind_tex(U_METAL, tex(s.metallic_texture), white_tex);
        bind_tex(U_EMISSION, tex(s.emission_texture), white_tex);
    }

    void apply_state(const MatState& st, bool shadow) {
        if (shadow || st.cull == 2) glDisable(GL_CULL_FACE);
        else {
            glEnable(GL_CULL_FACE);
            glCullFace(st.cull == 1 ? GL_FRONT : GL_BACK);
        }
        if (shadow) {
            glDisable(GL_BLEND);
            glEnable(GL_DEPTH_TEST);
            glDepthMask(GL_TRUE);
            return;
        }
        switch (st.blend) {
            case BLEND_NONE: glDisable(GL_BLEND); break;
            case BLEND_MIX:
                glEnable(GL_BLEND);
                glBlendEquation(GL_FUNC_ADD);
                glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
                break;
            case BLEND_ADD:
                glEnable(GL_BLEND);
                glBlendEquation(GL_FUNC_ADD);
                glBlendFuncSeparate(GL_ONE, GL_ONE, GL_ZERO, GL_ONE);
                break;
            case BLEND_SUB:
                glEnable(GL_BLEND);
                glBlendEquationSeparate(GL_FUNC_REVERSE_SUBTRACT, GL_FUNC_ADD);
                glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE, GL_ZERO, GL_ONE);
                break;
            case BLEND_MUL:
                glEnable(GL_BLEND);
                glBlendEquation(GL_FUNC_ADD);
                glBlendFuncSeparate(GL_DST_COLOR, GL_ZERO, GL_ZERO, GL_ONE);
                break;
        }
        if (st.depth_test) glEnable(GL_DEPTH_TEST);
        else glDisable(GL_DEPTH_TEST);
        glDepthMask(st.depth_write ? GL_TRUE : GL_FALSE);
    }

    // ============================================================ [gather]

    struct View {
        const Camera3D* cam;
        Vec3 cam_pos, cam_fwd;
        Mat4 view, proj, vp;
        Frustum frustum;
        uint32_t cull_mask;
        Vec2 size;
    };

    // Fills an object's light slots, nearest first; true when the object reads the light grid
    // instead. A cell lists every light that reaches it, so that is the same picture where all
    // the lights the object meets fit in its slots, and a big floor under more lamps than that
    // is lit by each where it reaches, not by the nearest few alone.
    bool pick_lights(const AABB& world_box, uint32_t layers, uint32_t out[2]) {
        out[0] = out[1] = 0xFFFFFFFFu;
        int met = 0;
        struct Cand {
            float d2;
            int idx;
        };
        Cand best[LIGHTS_PER_OBJECT];
        int n = 0;
        for (int i = 0; i < (int)frame_lights.size(); ++i) {
            const FrameLight& l = frame_lights[i];
            if (!(l.mask & layers)) continue;
            float d2 = world_box.distance_squared_to(l.pos);
            if (d2 >= l.range * l.range) continue;
            ++met;
            if (n < LIGHTS_PER_OBJECT) {
                best[n++] = {d2, i};
            } else {
                int worst = 0;
                for (int k = 1; k < n; ++k)
                    if (best[k].d2 > best[worst].d2) worst = k;
                if (d2 < best[worst].d2) best[worst] = {d2, i};
            }
        }
        for (int i = 1; i < n; ++i)  // nearest first
            for (int j = i; j > 0 && best[j].d2 < best[j - 1].d2; --j) std::swap(best[j], best[j - 1]);
        for (int k = 0; k < n; ++k) set_slot(out, k, best[k].idx);
        // With one or two lights the object's own slots are as short as a cell's list; no grid
        // is laid (grid.w 0) when it is off or no light shows.
        return lights_data.grid.w > 0.0f && met >= 3;
    }

    // Light slot k of two words of bytes.
    static void set_slot(uint32_t words[2], int k, int idx) {
        uint32_t& w = words[k / 4];
        const int sh = 8 * (k % 4);
        w = (w & ~(0xFFu << sh)) | (uint32_t(idx) << sh);
    }

    // Which lights reach each cell of the grid over the lights' ground.
    void build_light_grid(bool on) {
        LightsUBO& u = lights_data;
        std::fill(std::begin(u.cells), std::end(u.cells), 0xFFFFFFFFu);
        u.grid = Vec4(0.0f);
        if (!on || frame_lights.empty()) return;
        Vec2 lo(std::numeric_limits<float>::max()), hi(-std::numeric_limits<float>::max());
        for (const FrameLight& l : frame_lights) {
            lo = glm::min(lo, Vec2(l.pos.x, l.pos.z) - l.range);
            hi = glm::max(hi, Vec2(l.pos.x, l.pos.z) + l.range);
        }
        const float cell = std::max(std::max(hi.x - lo.x, hi.y - lo.y) / LIGHT_GRID, 0.25f);
        u.grid = Vec4(lo.x, lo.y, 1.0f / cell, float(LIGHT_GRID));
        std::array<uint8_t, LIGHT_GRID * LIGHT_GRID> n{};
        for (int i = 0; i < (int)frame_lights.size(); ++i) {
            const FrameLight& l = frame_lights[i];
            const bool every_layer = l.mask == 0xFFFFFFFFu;
            const int x0 = std::clamp(int((l.pos.x - l.range - lo.x) / cell), 0, LIGHT_GRID - 1);
            const int x1 = std::clamp(int((l.pos.x + l.range - lo.x) / cell), 0, LIGHT_GRID - 1);
            const int z0 = std::clamp(int((l.pos.z - l.range - lo.y) / cell), 0, LIGHT_GRID - 1);
            const int z1 = std::clamp(int((l.pos.z + l.range - lo.y) / cell), 0, LIGHT_GRID - 1);
            for (int z = z0; z <= z1; ++z)
                for (int x = x0; x <= x1; ++x) {
                    const float cx = lo.x + x * cell, cz = lo.y + z * cell;
                    const float dx = std::max({cx - l.pos.x, 0.0f, l.pos.x - (cx + cell)});
                    const float dz = std::max({cz - l.pos.z, 0.0f, l.pos.z - (cz + cell)});
                    if (dx * dx + dz * dz >= l.range * l.range) continue;
                    const int c = z * LIGHT_GRID + x;
                    uint8_t& k = n[c];
                    if (k > LIGHTS_PER_OBJECT) continue;  // already full
                    if (!every_layer || k == LIGHTS_PER_OBJECT) {
                        u.cells[2 * c] = 0xFFFFFFFEu;
                        k = LIGHTS_PER_OBJECT + 1;
                        continue;
                    }
                    set_slot(&u.cells[2 * c], k++, i);
                }
        }
    }

    void add_surface_items(const GeometryInstance3D& node, GpuSurface* surf, const Material* m, uint32_t first, uint32_t count,
                           float depth, bool colour_pass, bool casts_node, bool force_transparent, int bone_first = -1, int bone_count = 0) {
        (void)node;
        add_items(surf, m, first, count, depth, colour_pass, casts_node, force_transparent, bone_first, bone_count);
    }

    // Materials equal in every value draw alike, so for a view they all stand for the first
    // one met and their objects batch: each spirit and trial ring owns a material that matches
    // its neighbours' until it fades or changes colour.
    std::unordered_map<uint64_t, std::vector<const StandardMaterial3D*>> same_looks;
    const Material* shared_look(const Material* m) {
        auto* s = dynamic_cast<const StandardMaterial3D*>(m);
        if (!s) return m;
        auto bits = [](float f) { return uint64_t(std::bit_cast<uint32_t>(f)); };
        const Color& a = s->albedo_color;
        uint64_t h = bits(a.r) ^ bits(a.g) << 7 ^ bits(a.b) << 14 ^ bits(a.a) << 21 ^ bits(s->roughness) << 28 ^ bits(s->emission.r) << 35 ^
                     uint64_t(uintptr_t(s->albedo_texture.get())) ^ uint64_t(uintptr_t(s->next_pass.get())) << 3;
        auto& bucket = same_looks[h];
        for (const StandardMaterial3D* c : bucket)
            if (c == s || c->same_values(*s)) return c;
        bucket.push_back(s);
        return s;
    }

    void add_items(GpuSurface* surf, const Material* m, uint32_t first, uint32_t count, float depth, bool colour_pass,
                   bool casts_node, bool force_transparent, int bone_first = -1, int bone_count = 0) {
        const bool sk = bone_first >= 0;
        // The material, then its next passes (a short chain at most).
        const Material* mm = colour_pass ? shared_look(m) : m;
        for (int pass_n = 0; pass_n < 4; ++pass_n) {
            DrawItem it;
            it.surf = surf;
            it.first = first;
            it.count = count;
            it.depth = depth;
            it.bone_first = bone_first;
            it.bone_count = bone_count;
            if (colour_pass) {
                if (!resolve(mm, PASS_COLOR, it.mat, it.prog, it.state, sk)) return;
                if (force_transparent && !it.state.transparent) {
                    it.state.transparent = true;
                    it.state.blend = BLEND_MIX;
                    it.state.depth_write = false;
                }
                it.priority = it.mat->render_priority;
                (it.state.transparent ? transparent : opaque).push_back(it);
            } else {
                MatState st;
                const Material* rm = nullptr;
                Program* rp = nullptr;
                if (!resolve(mm, PASS_COLOR, rm, rp, st) || !st.casts || !casts_node) return;
                // Plain materials share one depth program and batch across materials.
                bool plain = depth_is_plain(rm);
                if (plain) {
                    it.mat = &default_material;
                    it.prog = standard_prog(default_material, PASS_SHADOW, sk);
                } else if (!resolve(mm, PASS_SHADOW, it.mat, it.prog, it.state, sk)) {
                    return;
                }
                it.state = st;
                if (it.prog) shadow_items.push_back(it);
                return;  // next passes cast no extra shadow
            }
            if (!mm || !mm->next_pass) return;
            mm = shared_look(mm->next_pass.get());
        }
    }

    // The level of detail for an object of this box: its radius on screen in pixels, divided
    // by the threshold, picks it (0 full detail, up to Mesh::LOD_LEVELS).
    float lod_threshold = 1.0f;
    int lod_level(const AABB& world, const View& v, const Vec3& origin) const {
        float radius = glm::length(world.size) * 0.5f;
        float scale = v.proj[1][1] * v.size.y * 0.5f;
        float px = radius * scale;
        if (v.proj[3][3] == 0.0f) px /= std::max(glm::length(world.get_center() - origin) - radius, 0.1f);
        px /= std::max(lod_threshold, 0.01f);
        return Mesh::lod_for_pixels(px);
    }

    // The copy of a merged cell for a view: the cell's members are no nearer than its box.
    int cell_detail(const AABB& box, const View& v, const Vec3& origin) const {
        float k = v.proj[1][1] * v.size.y * 0.5f / std::max(lod_threshold, 0.01f);
        if (v.proj[3][3] == 0.0f) {
            const Vec3 out = glm::max(glm::max(box.position - origin, origin - (box.position + box.size)), Vec3(0.0f));
            k /= std::max(glm::length(out), 0.1f);
        }
        return StaticBatch::detail_for(k);
    }

    // A skinned mesh lies where its bones carry it: each skin slot's box moved by its bone (a
    // blend of whole weights stays within their union), not its rest box, which the pose
    // moves and the rig's scale may shrink.
    AABB posed_box(const SkinnedMeshInstance3D& skm, const Mesh& mesh, const Transform3D& xf, const AABB& rest) const {
        const std::vector<Mesh::SlotBox>& boxes = mesh._skin_boxes();
        const std::vector<Mat4>& bones = skm.bone_matrices();
        if (boxes.empty() || boxes.size() > bones.size()) return rest;
        AABB out = rest;
        bool any = false;
        for (size_t k = 0; k < boxes.size(); ++k) {
            if (!boxes[k].used) continue;
            const Mat4& m = bones[k];
            const AABB b = boxes[k].box.transformed(xf * Transform3D(Mat3(m), Vec3(m[3])));
            out = any ? out.merge(b) : b;
            any = true;
        }
        return out;
    }

    // In the shadow map by the object's radius in texels, as on screen by pixels: the kept map
    // outlives the camera's place, so the distance to it cannot choose.
    int shadow_lod(const AABB& world) const {
        if (shadow_texel <= 0.0f) return 0;
        float px = glm::length(world.size) * 0.5f / shadow_texel / std::max(lod_threshold, 0.01f);
        return std::min(Mesh::lod_for_pixels(px), 3);
    }

    // Whether every surface of a plain mesh node casts a shadow as a solid of its shape would:
    // opaque, no vertex code, nothing cut away.
    bool solid_caster(const MeshInstance3D& mi, const Ref<Mesh>& mesh) {
        if (dynamic_cast<const SkinnedMeshInstance3D*>(&mi)) return false;
        for (int s = 0, n = mesh->get_surface_count(); s < n; ++s) {
            Ref<Material> m = mi.get_active_material(s);
            if (auto sm = dynamic_cast<const ShaderMaterial*>(m.get()); sm && sm->shader && !sm->shader->code.empty()) {
                const UserShaderInfo* info = user_info(sm->shader.get());
                if (!info || !info->vertex_body.empty() || info->world_vertex || info->writes_alpha || info->blend_add || info->blend_mul ||
                    info->depth_test_disabled || info->fragment_body.find("discard") != std::string::npos)
                    return false;
            } else if (!sm && !StaticBatch::depth_plain(m.get())) {
                return false;
            } else if (sm && !StaticBatch::depth_plain(fallback_for(*sm))) {
                return false;
            }
        }
        return true;
    }

    // The texels of the shadow map a box covers, with a margin, clamped to the map.
    glm::ivec4 texel_rect(const AABB& b) const {
        Vec2 lo(1e30f), hi(-1e30f);
        for (int i = 0; i < 8; ++i) {
            Vec3 c = b.position + b.size * Vec3(i & 1, (i >> 1) & 1, (i >> 2) & 1);
            Vec4 p = shadow_lvp * Vec4(c, 1.0f);
            Vec2 t = (Vec2(p) * 0.5f + 0.5f) * float(shadow_size_now);
            lo = glm::min(lo, t);
            hi = glm::max(hi, t);
        }
        const float n = float(shadow_size_now);
        auto cl = [&](float x) { return int(std::clamp(x, 0.0f, n)); };
        return {cl(std::floor(lo.x) - 2), cl(std::floor(lo.y) - 2), cl(std::ceil(hi.x) + 2), cl(std::ceil(hi.y) + 2)};
    }

    void gather(RenderScene& scene, const View& v, bool colour_pass, const Frustum& cull, const Vec3& lod_origin) {
        bone_data.clear();
        for (GeometryInstance3D* g : scene.geometry) {
            if (cur_batch && cur_batch->batched(g)) continue;  // drawn with its cell below
            if (!g->is_visible_in_tree()) continue;
            if (!(g->layers & v.cull_mask) && colour_pass) continue;
            if (colour_pass && g->cast_shadow == GeometryInstance3D::SHADOW_CASTING_SETTING_SHADOWS_ONLY) continue;
            bool casts = g->cast_shadow != GeometryInstance3D::SHADOW_CASTING_SETTING_OFF;
            if (!colour_pass && !casts) continue;
            if (!colour_pass && shadow_select != SHADOW_ALL && (shadow_select == SHADOW_SETTLED) != (cur_casters && cur_casters->settled(g)))
                continue;

            Transform3D xf = g->get_global_transform();
            Ref<Mesh> mesh;
            const MultiMesh* mm = nullptr;
            auto* mi = dynamic_cast<MeshInstance3D*>(g);
            auto* mmi = mi ? nullptr : dynamic_cast<MultiMeshInstance3D*>(g);
            auto* parts = (mi || mmi) ? nullptr : dynamic_cast<CPUParticles3D*>(g);
            auto* label = (mi || mmi || parts) ? nullptr : dynamic_cast<Label3D*>(g);
            if (mi) mesh = mi->mesh;
            else if (mmi && mmi->multimesh) {
                mm = mmi->multimesh.get();
                mesh = mm->mesh;
            } else if (parts) {
                mesh = parts->mesh ? parts->mesh : std::static_pointer_cast<Mesh>(particle_quad);
            } else if (label) {
                if (!colour_pass) continue;
                label3d_prepare(*label, v.cam, v.size, xf, mesh);
            }
            if (!mesh) continue;

            AABB local = parts ? parts->visibility_aabb : (mm ? mm->get_aabb() : mesh->get_aabb());
            AABB world = parts && !parts->local_coords ? AABB(local.position + xf.origin, local.size) : local.transformed(xf);
            const auto* skinned = mi ? dynamic_cast<const SkinnedMeshInstance3D*>(mi) : nullptr;
            if (skinned) world = posed_box(*skinned, *mesh, xf, world);
            // The margin widens the culling only: the detail goes by the object's own size.
            const AABB sized = world;
            if (g->extra_cull_margin > 0) world = world.grow(g->extra_cull_margin);
            if (!no_cull && !cull.sees(world)) continue;
            // Small things cast shadows only near the camera, where one can see them.
            if (!colour_pass && glm::length(world.size) < ShadowCasters::SMALL &&
                glm::length(world.get_center() - v.cam_pos) > ShadowCasters::SMALL_RANGE)
                continue;
            // A moving caster counts only when its shadow can fall into the view. Shadows show
            // within the shadow distance of the camera, so they fall no farther from the caster
            // than that plus the caster's own distance.
            if (!colour_pass && shadow_select == SHADOW_MOVING && !no_cull) {
                const float reach = shadow_reach + glm::length(world.get_center() - v.cam_pos) + glm::length(world.size);
                if (!v.frustum.sees(world.merge(AABB(world.position + shadow_dir * reach, world.size)))) continue;
            }
            if (!mm && (g->visibility_range_end > 0 || g->visibility_range_begin > 0)) {
                float d = glm::length(world.get_center() - lod_origin);
                if (g->visibility_range_end > 0 && d > g->visibility_range_end) continue;
                if (d < g->visibility_range_begin) continue;
            }
            if (colour_pass && stats) ++stats->objects;
            // Coarser primitives where they are small on screen.
            if (mi) {
                if (int level = colour_pass ? lod_level(sized, v, lod_origin) : shadow_lod(sized); level > 0) {
                    for (int l = level; l > 0; --l)
                        if (Ref<Mesh> coarse = mesh->_lod(l)) {
                            mesh = coarse;
                            break;
                        }
                }
            }

            uint32_t lights[2] = {0xFFFFFFFFu, 0xFFFFFFFFu};
            const bool by_grid = colour_pass && pick_lights(world, g->layers, lights);
            float alpha = 1.0f - clampf(g->transparency, 0.0f, 1.0f);
            if (alpha <= 0.0f) continue;
            // A rig's box is its posed one already (posed_box).
            if (!colour_pass && shadow_select == SHADOW_MOVING) shadow_rects.push_back(texel_rect(world));
            bool force_tr = alpha < 1.0f;
            float depth = glm::dot(world.get_center() - v.cam_pos, v.cam_fwd) - g->sorting_offset;

            auto base = [&](InstanceData& d) {
                d.color[0] = d.color[1] = d.color[2] = 1.0f;
                d.color[3] = alpha;
                d.custom[0] = d.custom[1] = d.custom[2] = d.custom[3] = 0.0f;
                d.extra[0] = lights[0];
                d.extra[1] = lights[1];
                d.extra[2] = g->layers;
                d.extra[3] = by_grid;
            };
            // A small thing whose shadow spans a few texels casts an eight-sided prism filling
            // its bounds, standing on their thinnest side: a blot of the same size and much
            // the same outline for a handful of vertices (a CD's disc has more than a thousand).
            if (!colour_pass && mi && glm::length(world.size) < ShadowCasters::SMALL && shadow_texel > 0.0f &&
                glm::length(world.size) * 0.5f <= BLOT_TEXELS * shadow_texel && solid_caster(*mi, mesh)) {
                const Vec3 e = local.size;
                const int k = e.x < e.y && e.x < e.z ? 0 : e.z < e.y ? 2 : 1;  // the prism's axis
                Mat3 basis(0.0f);
                for (int i = 0; i < 3; ++i) basis[i][(k + 2 + i) % 3] = e[(k + 2 + i) % 3];  // turned, not mirrored
                InstanceData d;
                base(d);
                set_xform(d, xf * Transform3D(basis, local.get_center()));
                const uint32_t at = (uint32_t)instances.size();
                instances.push_back(d);
                for (const auto& surf : mesh_surfaces(blot_prism))
                    if (surf->count) add_items(surf.get(), nullptr, at, 1, depth, false, casts, false);
                continue;
            }
            uint32_t first = (uint32_t)instances.size(), count = 0;
            Ref<Material> tinted;
            // Instanced runs of one mesh detail each: a scatter over the whole map has near and
            // far instances, so each one is culled, ended and given its detail on its own.
            struct Run {
                Ref<Mesh> mesh;
                uint32_t first, count;
            };
            std::array<Run, Mesh::LOD_LEVELS + 1> runs{};
            if (mm) {
                int n = mm->visible_instance_count < 0 ? mm->get_instance_count() : std::min(mm->visible_instance_count, mm->get_instance_count());
                const AABB mesh_box = mesh->get_aabb();
                const bool ranged = g->visibility_range_end > 0 || g->visibility_range_begin > 0;
                inst_xf.resize(size_t(n));
                inst_level.resize(size_t(n));
                std::array<uint32_t, Mesh::LOD_LEVELS + 1> per_level{};
                for (int i = 0; i < n; ++i) {
                    inst_xf[i] = xf * mm->_transforms[i];
                    int8_t& lv = inst_level[i];
                    lv = 0;
                    if (no_cull) continue;
                    const AABB box = mesh_box.transformed(inst_xf[i]);
                    if (!cull.sees(box)) {
                        lv = -1;
                        continue;
                    }
                    if (ranged) {
                        float d = glm::length(box.get_center() - lod_origin);
                        if ((g->visibility_range_end > 0 && d > g->visibility_range_end) || d < g->visibility_range_begin) {
                            lv = -1;
                            continue;
                        }
                    }
                    lv = int8_t(colour_pass ? lod_level(box, v, lod_origin) : shadow_lod(box));
                    ++per_level[size_t(lv)];
                }
                if (no_cull) per_level[0] = uint32_t(n);
                uint32_t at = first;
                for (int l = 0; l <= Mesh::LOD_LEVELS; ++l) {
                    runs[l].first = at;
                    at += per_level[l];
                    runs[l].mesh = mesh;
                    for (int k = l; k > 0 && per_level[l]; --k)
                        if (Ref<Mesh> coarse = mesh->_lod(k)) {
                            runs[l].mesh = coarse;
                            break;
                        }
                }
                instances.resize(at);
                for (int i = 0; i < n; ++i) {
                    if (inst_level[i] < 0) continue;
                    Run& run = runs[size_t(inst_level[i])];
                    InstanceData& d = instances[run.first + run.count++];
                    base(d);
                    set_xform(d, inst_xf[i]);
                    if (i < (int)mm->_colors.size()) {
                        Vec4 c = lin4(mm->_colors[i]);
                        d.color[0] = c.x, d.color[1] = c.y, d.color[2] = c.z, d.color[3] = c.w * alpha;
                    }
                    if (i < (int)mm->_custom.size()) {
                        const Color& c = mm->_custom[i];
                        d.custom[0] = c.r, d.custom[1] = c.g, d.custom[2] = c.b, d.custom[3] = c.a;
                    }
                }
                count = at - first;
                if (count == 0) continue;
            } else if (parts) {
                for (auto& p : parts->_particles) {
                    if (!p.alive) continue;
                    InstanceData d;
                    base(d);
                    float life_t = p.life > 0 ? clampf(p.age / p.life, 0.0f, 1.0f) : 0.0f;
                    float sc = p.scale;
                    if (parts->scale_curve) sc *= parts->scale_curve->sample(life_t).r;
                    Transform3D t(Mat3(sc), p.pos);
                    if (parts->local_coords) t = xf * t;
                    set_xform(d, t);
                    Color c = parts->color * p.tint;
                    if (parts->color_ramp) c = c * parts->color_ramp->sample(life_t);
                    Vec4 lc = lin4(c);
                    d.color[0] = lc.x, d.color[1] = lc.y, d.color[2] = lc.z, d.color[3] = lc.w * alpha;
                    d.custom[0] = p.angle;
                    d.custom[1] = life_t;
                    d.custom[2] = p.anim - std::floor(p.anim);
                    instances.push_back(d);
                    ++count;
                }
                // Unseen draws give an emitter that has not begun one bead, so the code its
                // particles need is ready on the frame they first show.
                if (count == 0 && (no_cull || collecting || rehearsing)) {
                    InstanceData d;
                    base(d);
                    set_xform(d, xf);
                    instances.push_back(d);
                    count = 1;
                }
                if (count == 0) continue;
            } else {
                InstanceData d;
                base(d);
                set_xform(d, xf);
                // One colour of a shared look: the colour rides on the instance, so every
                // node of that mesh and look draws in one instanced call.
                if (mi && cur_batch && !g->material_overlay && mesh->get_surface_count() == 1) {
                    Ref<Material> own = mi->get_active_material(0);
                    if (const Ref<Material>& look = cur_batch->look_for(own.get())) {
                        Vec3 c = lin(static_cast<const StandardMaterial3D*>(own.get())->albedo_color);
                        d.color[0] = c.x, d.color[1] = c.y, d.color[2] = c.z;
                        tinted = look;
                    }
                }
                instances.push_back(d);
                count = 1;
            }

            int bone_first = -1, bone_count = 0;
            if (const SkinnedMeshInstance3D* skm = skinned) {
                const std::vector<Mat4>& bm = skm->bone_matrices();
                if (!bm.empty() && (int)bm.size() <= MAX_BONES) {
                    bone_first = (int)bone_data.size();
                    bone_count = (int)bm.size();
                    bone_data.insert(bone_data.end(), bm.begin(), bm.end());
                }
            }
            if (!mm) runs[0] = {mesh, first, count};
            for (int l = 0; l <= Mesh::LOD_LEVELS; ++l) {
                const Run& run = runs[size_t(l)];
                if (!run.count) continue;
                const auto& surfs = mesh_surfaces(run.mesh);
                for (int s = 0; s < (int)surfs.size(); ++s) {
                    if (!surfs[s]->count) continue;
                    trace_name(surfs[s].get(), *g, *run.mesh, mm ? l : mesh == (mi ? mi->mesh : mesh) ? 0 : 1);
                    const Material* mat = nullptr;
                    Ref<Material> keep;
                    if (tinted) keep = tinted;
                    else if (mi) keep = mi->get_active_material(s);
                    else if (g->material_override) keep = g->material_override;
                    else keep = run.mesh->surface_get_material(s);
                    if (parts && !keep) mat = &particle_material;
                    else mat = keep.get();
                    int bf = surfs[s]->skin_vbo ? bone_first : -1;
                    add_surface_items(*g, surfs[s].get(), mat, run.first, run.count, depth, colour_pass, casts, force_tr, bf, bone_count);
                    if (g->material_overlay && colour_pass)
                        add_surface_items(*g, surfs[s].get(), g->material_overlay.get(), run.first, run.count, depth - 0.001f, true, false, false, bf,
                                          bone_count);
                }
            }
        }
        if (cur_batch && (colour_pass || shadow_select != SHADOW_MOVING)) gather_cells(v, colour_pass, cull, lod_origin);
    }

    // The merged static cells, as objects of their own with an identity transform.
    void gather_cells(const View& v, bool colour_pass, const Frustum& cull, const Vec3& lod_origin) {
        for (StaticBatch::Cell* c : cur_batch->cells()) {
            if (colour_pass && (c->shadows_only || !(c->layers & v.cull_mask))) continue;
            if (!colour_pass && (!c->casts || c->depth_merged)) continue;
            if (!no_cull && !cull.sees(c->box)) continue;
            if (colour_pass && stats) ++stats->objects;
            InstanceData d;
            set_xform(d, Transform3D());
            d.color[0] = d.color[1] = d.color[2] = d.color[3] = 1.0f;
            d.custom[0] = d.custom[1] = d.custom[2] = d.custom[3] = 0.0f;
            uint32_t lights[2] = {0xFFFFFFFFu, 0xFFFFFFFFu};
            const bool by_grid = colour_pass && pick_lights(c->box, c->layers, lights);
            d.extra[0] = lights[0];
            d.extra[1] = lights[1];
            d.extra[2] = c->layers;
            d.extra[3] = by_grid;
            uint32_t first = (uint32_t)instances.size();
            instances.push_back(d);
            float depth = glm::dot(c->box.get_center() - v.cam_pos, v.cam_fwd);
            const size_t before = opaque.size();
            const int detail = colour_pass ? cell_detail(c->lod_box, v, lod_origin) : 0;
            const auto& surfs = mesh_surfaces(cur_batch->mesh_at(*c, detail));
            for (const auto& surf : surfs)
                if (trace_path && !trace_label.count(surf.get())) trace_label[surf.get()] = "static cell d" + std::to_string(detail);
            for (const auto& surf : surfs)
                if (surf->count) add_items(surf.get(), c->material.get(), first, 1, depth, colour_pass, c->casts, false);
            if (colour_pass && c->depth_merged)
                for (size_t i = before; i < opaque.size(); ++i) opaque[i].depth_merged = true;
        }
        if (!colour_pass) gather_depth_cells(cull, shadow_items, nullptr);
    }

    // The depth cells, one draw each whatever looks they hold: into the shadow items, or with
    // a view's mask into the prepass items with the depth program.
    void gather_depth_cells(const Frustum& cull, std::vector<DrawItem>& out, const View* view, Program* prog = nullptr) {
        for (StaticBatch::DepthCell* c : cur_batch->depth_cells()) {
            if (view ? (c->shadows_only || !(c->layers & view->cull_mask)) : !c->casts) continue;
            if (!no_cull && !cull.sees(c->box)) continue;
            const int detail = view ? cell_detail(c->box, *view, view->cam_pos) : 0;
            InstanceData d;
            set_xform(d, Transform3D());
            d.color[0] = d.color[1] = d.color[2] = d.color[3] = 1.0f;
            d.custom[0] = d.custom[1] = d.custom[2] = d.custom[3] = 0.0f;
            d.extra[0] = d.extra[1] = 0xFFFFFFFFu;
            d.extra[2] = c->layers;
            d.extra[3] = 0;
            const uint32_t first = (uint32_t)instances.size();
            instances.push_back(d);
            for (const auto& surf : mesh_surfaces(cur_batch->mesh_at(*c, detail))) {
                if (!surf->count) continue;
                if (trace_path && !trace_label.count(surf.get())) trace_label[surf.get()] = "depth cell d" + std::to_string(detail);
                if (!view) {
                    add_items(surf.get(), c->material.get(), first, 1, 0.0f, false, true, false);
                    continue;
                }
                DrawItem it;
                it.surf = surf.get();
                it.mat = &default_material;
                it.prog = prog;
                it.first = first;
                it.count = 1;
                out.push_back(it);
            }
        }
    }

    // ============================================================ [passes]

    // Merges runs of items with the same surface, material and state into instanced draws,
    // copying their instances into draw order.
    void draw_items(std::vector<DrawItem>& items, bool shadow, bool prepass = false, bool flush_half = false) {
        if (items.empty()) return;
        sorted_instances.clear();
        struct Batch {
            DrawItem item;
            uint32_t first, count;
        };
        std::vector<Batch> batches;
        for (auto& it : items) {
            bool merge = !batches.empty();
            if (merge) {
                const DrawItem& b = batches.back().item;
                merge = b.surf == it.surf && b.mat == it.mat && b.prog == it.prog && b.state == it.state && b.priority == it.priority &&
                        b.bone_first == it.bone_first;
            }
            if (!merge) batches.push_back({it, (uint32_t)sorted_instances.size(), 0});
            sorted_instances.insert(sorted_instances.end(), instances.begin() + it.first, instances.begin() + it.first + it.count);
            batches.back().count += it.count;
        }
        glBindBuffer(GL_ARRAY_BUFFER, inst_vbo);
        glBufferData(GL_ARRAY_BUFFER, sorted_instances.size() * sizeof(InstanceData), sorted_instances.data(), GL_STREAM_DRAW);
        Program* cur_prog = nullptr;
        const Material* cur_mat = nullptr;
        for (auto& b : batches) {
            GLsizei instances_drawn = (GLsizei)b.count;
            if (no_cull || collecting) {
                const MatState& ms = b.item.state;
                const int bits = ms.cull | int(ms.blend) << 2 | int(ms.depth_write) << 5 | int(ms.depth_test) << 6 |
                                 int(shadow) << 7 | int(prepass) << 8 | int(b.item.surf->prim) << 9;
                if (collecting) {
                    collecting->insert({b.item.prog, bits});
                    continue;
                }
                if (rehearsal_follows && view_kinds.count({b.item.prog, bits})) continue;
                // The warm-up only needs each program in each state once; a second draw of the
                // same kind compiles nothing and costs vertex work on the processor.
                if (!warmed_kinds.insert({b.item.prog, b.item.mat, bits}).second) continue;
                instances_drawn = 1;
            }
            if (b.item.prog != cur_prog) {
                cur_prog = b.item.prog;
                glUseProgram(cur_prog->id);
                cur_mat = nullptr;
            }
            if (b.item.mat != cur_mat) {
                cur_mat = b.item.mat;
                apply_material(cur_mat, cur_prog, !b.item.state.transparent);
            }
            apply_state(b.item.state, shadow);
            if (!shadow) share_instances(cur_prog, b.first, b.count);
            if (b.item.bone_first >= 0)
                glUniformMatrix4fv(cur_prog->loc("u_bones"), b.item.bone_count, GL_FALSE, &bone_data[b.item.bone_first][0][0]);
            GpuSurface* s = b.item.surf;
            glBindVertexArray(s->vao);
            glBindBuffer(GL_ARRAY_BUFFER, inst_vbo);
            // With base-instance draws the attributes keep one place in the buffer: llvmpipe
            // builds new vertex code whenever they move, as they do when a batch's start changes.
            size_t off = base_instance ? 0 : size_t(b.first) * sizeof(InstanceData);
            const GLsizei st = sizeof(InstanceData);
            glVertexAttribPointer(I_M0, 4, GL_FLOAT, GL_FALSE, st, (void*)(off + 0));
            glVertexAttribPointer(I_M1, 4, GL_FLOAT, GL_FALSE, st, (void*)(off + 16));
            glVertexAttribPointer(I_M2, 4, GL_FLOAT, GL_FALSE, st, (void*)(off + 32));
            glVertexAttribPointer(I_COLOR, 4, GL_FLOAT, GL_FALSE, st, (void*)(off + 48));
            glVertexAttribPointer(I_CUSTOM, 4, GL_FLOAT, GL_FALSE, st, (void*)(off + 64));
            glVertexAttribIPointer(I_EXTRA, 4, GL_UNSIGNED_INT, st, (void*)(off + 80));
            if (base_instance && s->indexed)
                glDrawElementsInstancedBaseInstance(s->prim, s->count, GL_UNSIGNED_INT, nullptr, instances_drawn, b.first);
            else if (base_instance)
                glDrawArraysInstancedBaseInstance(s->prim, 0, s->count, instances_drawn, b.first);
            else if (s->indexed)
                glDrawElementsInstanced(s->prim, s->count, GL_UNSIGNED_INT, nullptr, instances_drawn);
            else
                glDrawArraysInstanced(s->prim, 0, s->count, instances_drawn);
            if (flush_half && &b == &batches[batches.size() / 2]) glFlush();
            const long fed = long(s->count) * instances_drawn;
            trace_feed(s, fed, b.count, prepass ? 1 : shadow ? 2 : 0);
            if (stats && prepass) {
                ++stats->prepass_draw_calls;
                stats->prepass_vertices += fed;
            }
            if (stats && !prepass) {
                if (shadow) {
                    ++stats->shadow_draw_calls;
                    stats->shadow_vertices += fed;
                } else {
                    ++stats->draw_calls;
                    stats->instances += (int)b.count;
                    stats->colour_vertices += fed;
                }
            }
        }
        glBindVertexArray(0);
    }

    // What a draw's instances have in common, given to the lit program as uniforms, so it
    // loops over only the light slots that reach them.
    void share_instances(Program* p, uint32_t first, uint32_t count) {
        uint32_t filled[2] = {0, 0};
        bool by_grid = false;
        for (uint32_t i = first; i < first + count; ++i) {
            const InstanceData& d = sorted_instances[i];
            filled[0] |= ~d.extra[0];
            filled[1] |= ~d.extra[1];
            by_grid = by_grid || d.extra[3];
        }
        // pick_lights fills the slots from the first: the last slot any instance fills bounds
        // the loop; a cell's list may be longer than an object's and ends itself.
        int used = by_grid ? LIGHTS_PER_OBJECT : 0;
        for (int k = 0; k < LIGHTS_PER_OBJECT; ++k)
            if ((filled[k / 4] >> (8 * (k % 4))) & 0xFFu) used = std::max(used, k + 1);
        glUniform1i(p->loc("u_lights_unused"), LIGHTS_PER_OBJECT - used);
    }

    void ensure_target(Target& t, int w, int h, int samples, GLuint out_tex) {
        bool want_own = out_tex == 0;
        if (t.w == w && t.h == h && t.samples == samples && (want_own ? t.own_out : t.out_tex == out_tex) && t.hdr_fbo) return;
        t.release();
        t.w = w;
        t.h = h;
        t.samples = samples;
        auto color_tex = [](GLuint& tex, int tw, int th, GLenum fmt, GLenum type) {
            glGenTextures(1, &tex);
            glBindTexture(GL_TEXTURE_2D, tex);
            glTexImage2D(GL_TEXTURE_2D, 0, fmt, tw, th, 0, GL_RGBA, type, nullptr);
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
        };
        color_tex(t.hdr_tex, w, h, GL_RGBA16F, GL_HALF_FLOAT);
        glGenRenderbuffers(1, &t.depth_rb);
        glBindRenderbuffer(GL_RENDERBUFFER, t.depth_rb);
        glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH_COMPONENT24, w, h);
        glGenFramebuffers(1, &t.hdr_fbo);
        glBindFramebuffer(GL_FRAMEBUFFER, t.hdr_fbo);
        glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, t.hdr_tex, 0);
        glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, t.depth_rb);
        if (samples > 1) {
            glGenRenderbuffers(1, &t.ms_color);
            glBindRenderbuffer(GL_RENDERBUFFER, t.ms_color);
            glRenderbufferStorageMultisample(GL_RENDERBUFFER, samples, GL_RGBA16F, w, h);
            glGenRenderbuffers(1, &t.ms_depth);
            glBindRenderbuffer(GL_RENDERBUFFER, t.ms_depth);
            glRenderbufferStorageMultisample(GL_RENDERBUFFER, samples, GL_DEPTH_COMPONENT24, w, h);
            glGenFramebuffers(1, &t.ms_fbo);
            glBindFramebuffer(GL_FRAMEBUFFER, t.ms_fbo);
            glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, t.ms_color);
            glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, t.ms_depth);
        }
        if (want_own) {
            color_tex(t.out_tex, w, h, GL_RGBA8, GL_UNSIGNED_BYTE);
            t.own_out = true;
        } else {
            t.out_tex = out_tex;
            t.own_out = false;
        }
        glGenFramebuffers(1, &t.out_fbo);
        glBindFramebuffer(GL_FRAMEBUFFER, t.out_fbo);
        glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, t.out_tex, 0);
        // Glow levels at 1/4, 1/8 and 1/16, each with a scratch texture for the blur.
        for (int l = 0; l < 3; ++l) {
            int gw = std::max(w >> (l + 2), 1), gh = std::max(h >> (l + 2), 1);
            t.glow_w[l] = gw;
            t.glow_h[l] = gh;
            for (int k = 0; k < 2; ++k) {
                GLuint& tex = t.glow_tex[l * 2 + k];
                color_tex(tex, gw, gh, GL_RGBA16F, GL_HALF_FLOAT);
                glGenFramebuffers(1, &t.glow_fbo[l * 2 + k]);
                glBindFramebuffer(GL_FRAMEBUFFER, t.glow_fbo[l * 2 + k]);
                glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, tex, 0);
            }
        }
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
    }

    // Ambient light seen by normals up, sideways and down (linear), from the sky or a colour.
    void ambient_terms(const Environment* env, const ProceduralSkyMaterial* sky, Vec3 out[3]) {
        out[0] = out[1] = out[2] = Vec3(0.0f);
        if (!env) {
            out[0] = out[1] = out[2] = Vec3(0.25f);
            return;
        }
        auto src = env->ambient_light_source;
        bool bg_sky = env->background_mode == Environment::BG_SKY && sky;
        if (src == Environment::AMBIENT_SOURCE_DISABLED) return;
        Vec3 col = lin(env->ambient_light_color);
        if (src == Environment::AMBIENT_SOURCE_BG && !bg_sky) {
            Vec3 bg = env->background_mode == Environment::BG_COLOR ? lin(env->background_color) * env->background_energy_multiplier : Vec3(0.0f);
            out[0] = out[1] = out[2] = bg * env->ambient_light_energy;
            return;
        }
        if (src == Environment::AMBIENT_SOURCE_COLOR || !sky) {
            out[0] = out[1] = out[2] = col * env->ambient_light_energy;
            return;
        }
        // Cosine-weighted average of the sky over the hemisphere around each normal.
        const Vec3 normals[3] = {{0, 1, 0}, {1, 0, 0}, {0, -1, 0}};
        for (int k = 0; k < 3; ++k) {
            Vec3 acc(0.0f);
            float wsum = 0.0f;
            for (int i = 0; i < 12; ++i)
                for (int j = 0; j < 24; ++j) {
                    float th = 3.14159265f * (i + 0.5f) / 12, ph = 6.2831853f * (j + 0.5f) / 24;
                    Vec3 d(std::sin(th) * std::cos(ph), std::cos(th), std::sin(th) * std::sin(ph));
                    float w = glm::dot(d, normals[k]);
                    if (w <= 0) continue;
                    w *= std::sin(th);
                    acc += lin(sky->sample(d)) * w;
                    wsum += w;
                }
            Vec3 s = wsum > 0 ? acc / wsum : Vec3(0.0f);
            float f = clampf(env->ambient_light_sky_contribution, 0.0f, 1.0f);
            out[k] = (s * f + col * (1.0f - f)) * env->ambient_light_energy;
        }
    }

    void fullscreen(Program& p) {
        if (collecting || (no_cull && rehearsal_follows)) return;
        glUseProgram(p.id);
        glBindVertexArray(empty_vao);
        glDrawArrays(GL_TRIANGLES, 0, 3);
    }

    // Made at start-up, white, so the lit programs always sample an array of one kind.
    void make_decal_array() {
        if (decal_array) return;
        glGenTextures(1, &decal_array);
        glBindTexture(GL_TEXTURE_2D_ARRAY, decal_array);
        for (int l = 0; l < DECAL_LEVELS; ++l)
            glTexImage3D(GL_TEXTURE_2D_ARRAY, l, GL_RGBA8, std::max(DECAL_SIZE >> l, 1), std::max(DECAL_SIZE >> l, 1), 2 * MAX_DECALS, 0,
                         GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
        glTexParameteri(GL_TEXTURE_2D_ARRAY, GL_TEXTURE_MIN_FILTER, GL_LINEAR_MIPMAP_LINEAR);
        glTexParameteri(GL_TEXTURE_2D_ARRAY, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D_ARRAY, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
        glTexParameteri(GL_TEXTURE_2D_ARRAY, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
        glGenFramebuffers(2, decal_fbo);
        std::vector<std::pair<GLuint, Vec2>> white(2 * MAX_DECALS, {white_tex, Vec2(1.0f)});
        fill_decal_layers(white);
    }

    // Resamples each source (GL texture, size) into its layer, then remakes the mipmaps.
    void fill_decal_layers(const std::vector<std::pair<GLuint, Vec2>>& src) {
        glBindFramebuffer(GL_READ_FRAMEBUFFER, decal_fbo[0]);
        glBindFramebuffer(GL_DRAW_FRAMEBUFFER, decal_fbo[1]);
        glDisable(GL_SCISSOR_TEST);
        for (int layer = 0; layer < (int)src.size(); ++layer) {
            auto [id, size] = src[layer];
            if (!id || size.x < 1 || size.y < 1) continue;
            glFramebufferTextureLayer(GL_DRAW_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, decal_array, 0, layer);
            glFramebufferTexture2D(GL_READ_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, id, 0);
            glBlitFramebuffer(0, 0, int(size.x), int(size.y), 0, 0, DECAL_SIZE, DECAL_SIZE, GL_COLOR_BUFFER_BIT, GL_LINEAR);
        }
        glFramebufferTexture2D(GL_READ_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, 0, 0);
        glFramebufferTextureLayer(GL_DRAW_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, 0, 0, 0);
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        glBindTexture(GL_TEXTURE_2D_ARRAY, decal_array);
        glGenerateMipmap(GL_TEXTURE_2D_ARRAY);
    }

    // Copies the decals' pictures into the layers of the decal array, when the set changed.
    void update_decal_layers(const std::vector<const Decal*>& decals) {
        std::vector<std::pair<const Texture2D*, uint64_t>> key(2 * MAX_DECALS, {nullptr, 0});
        for (int i = 0; i < (int)decals.size(); ++i)
            for (int k = 0; k < 2; ++k) {
                Texture2D* t = (k ? decals[i]->texture_emission : decals[i]->texture_albedo).get();
                if (t) key[k * MAX_DECALS + i] = {t, t->_content_version()};
            }
        if (key == decal_key) return;
        decal_key = key;
        std::vector<std::pair<GLuint, Vec2>> src(key.size(), {0, Vec2(0.0f)});
        for (size_t layer = 0; layer < key.size(); ++layer)
            if (auto* t = const_cast<Texture2D*>(key[layer].first))
                src[layer] = {texture(t), Vec2(float(t->get_width()), float(t->get_height()))};
        fill_decal_layers(src);
    }

    // Draws one world from one camera into a target.
    void draw_view(RenderScene* scene, const Camera3D* cam, Target& t, bool transparent_bg, const Renderer& r) {
        glBindFramebuffer(GL_FRAMEBUFFER, t.samples > 1 ? t.ms_fbo : t.hdr_fbo);
        glViewport(0, 0, t.w, t.h);
        glDisable(GL_SCISSOR_TEST);
        glDepthMask(GL_TRUE);
        glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);

        Environment* env = nullptr;
        if (cam && cam->environment) env = cam->environment.get();
        else if (scene) env = scene->get_environment();
        const ProceduralSkyMaterial* sky = env && env->sky ? env->sky->sky_material.get() : nullptr;

        if (!scene || !cam) {
            glClearColor(0, 0, 0, transparent_bg ? 0.0f : 1.0f);
            glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
            composite(t, nullptr, transparent_bg, false);
            return;
        }
        if (stats) ++stats->views;

        View v;
        v.cam = cam;
        v.size = {float(t.w), float(t.h)};
        Transform3D ct = cam->get_global_transform();
        v.cam_pos = ct.origin;
        v.cam_fwd = -glm::normalize(ct.basis[2]);
        v.view = cam->get_view_matrix();
        v.proj = cam->get_camera_projection(float(t.w) / float(t.h));
        v.vp = v.proj * v.view;
        v.frustum.from(v.vp);
        v.cull_mask = cam->cull_mask;

        // ---- lights of this view
        frame_lights.clear();
        const DirectionalLight3D* sun = nullptr;
        for (Light3D* l : scene->lights) {
            if (!l->is_visible_in_tree() || l->light_energy == 0.0f) continue;
            if (auto d = dynamic_cast<DirectionalLight3D*>(l)) {
                if (!sun || (d->shadow_enabled && !sun->shadow_enabled)) sun = d;
                continue;
            }
            Vec3 pos = l->get_global_position();
            float range = 0;
            if (auto o = dynamic_cast<OmniLight3D*>(l)) range = o->omni_range;
            else if (auto s = dynamic_cast<SpotLight3D*>(l)) range = s->spot_range;
            if (range <= 0) continue;
            if (l->distance_fade_enabled && glm::length(pos - v.cam_pos) > l->distance_fade_begin + l->distance_fade_length) continue;
            if (!v.frustum.sees_sphere(pos, range)) continue;
            frame_lights.push_back({l, pos, range, l->light_cull_mask});
        }
        if ((int)frame_lights.size() > MAX_LIGHTS) {
            std::partial_sort(frame_lights.begin(), frame_lights.begin() + MAX_LIGHTS, frame_lights.end(), [&](const FrameLight& a, const FrameLight& b) {
                return glm::length(a.pos - v.cam_pos) < glm::length(b.pos - v.cam_pos);
            });
            frame_lights.resize(MAX_LIGHTS);
        }
        for (size_t i = 0; i < frame_lights.size(); ++i) {
            const FrameLight& fl = frame_lights[i];
            const Light3D* l = fl.node;
            float fade = 1.0f;
            if (l->distance_fade_enabled) {
                float d = glm::length(fl.pos - v.cam_pos);
                fade = 1.0f - clampf((d - l->distance_fade_begin) / std::max(l->distance_fade_length, 1e-3f), 0.0f, 1.0f);
            }
            Vec3 c = lin(l->light_color) * l->light_energy * fade * (l->light_negative ? -1.0f : 1.0f);
            lights_data.pos_range[i] = Vec4(fl.pos, fl.range);
            lights_data.color[i] = Vec4(c, l->light_specular);
            if (auto s = dynamic_cast<const SpotLight3D*>(l)) {
                Vec3 axis = -glm::normalize(s->get_global_transform().basis[2]);
                lights_data.dir[i] = Vec4(axis, std::cos(deg_to_rad(clampf(s->spot_angle, 0.1f, 89.9f))));
                lights_data.params[i] = Vec4(s->spot_attenuation, s->spot_angle_attenuation, 0, 0);
            } else {
                lights_data.dir[i] = Vec4(0, 0, 0, -2.0f);
                lights_data.params[i] = Vec4(static_cast<const OmniLight3D*>(l)->omni_attenuation, 0, 0, 0);
            }
        }
        if (stats) stats->lights += (int)frame_lights.size();
        build_light_grid(r.light_grid);
        glBindBuffer(GL_UNIFORM_BUFFER, lights_ubo);
        glBufferSubData(GL_UNIFORM_BUFFER, 0, sizeof(LightsUBO), &lights_data);

        // ---- frame block
        FrameUBO& f = fdata;
        f = FrameUBO{};
        f.view = v.view;
        f.proj = v.proj;
        f.view_proj = v.vp;
        f.inv_view_proj = glm::inverse(v.vp);
        f.cam_pos = Vec4(v.cam_pos, time);
        f.viewport = Vec4(t.w, t.h, 1.0f / t.w, 1.0f / t.h);
        Vec3 to_sun(0, 1, 0);
        if (sun) {
            to_sun = -sun->get_direction();
            f.sun_dir = Vec4(to_sun, 1.0f);
            f.sun_color = Vec4(lin(sun->light_color) * sun->light_energy * (sun->light_negative ? -1.0f : 1.0f), sun->light_specular);
        }
        if (sky) {
            f.sky_top = Vec4(lin(sky->sky_top_color), sky->sky_curve);
            f.sky_horizon = Vec4(lin(sky->sky_horizon_color), sky->sky_energy_multiplier);
            f.ground_bottom = Vec4(lin(sky->ground_bottom_color), sky->ground_curve);
            f.ground_horizon = Vec4(lin(sky->ground_horizon_color), sky->ground_energy_multiplier);
            f.sky_misc = Vec4(sky->sun_curve, env && env->background_mode == Environment::BG_SKY ? 1.0f : 0.0f,
                              sun && sun->sky_mode_light_and_sky ? 1.0f : 0.0f, 0.0f);
            float disc = deg_to_rad(sky->sun_disc_size * 0.5f);
            f.sun_disc = Vec4(to_sun, disc);
            f.sun_disc_color = Vec4(sun ? Vec3(f.sun_color) * 1.5f + Vec3(0.5f) * sun->light_energy : Vec3(0.0f), deg_to_rad(sky->sun_angle_max));
        } else {
            // Without a sky material the reflections see a neutral grey.
            f.sky_top = f.sky_horizon = f.ground_bottom = f.ground_horizon = Vec4(0.2f, 0.2f, 0.2f, 1.0f);
            f.sky_horizon.w = f.ground_horizon.w = 1.0f;
            f.sky_top.w = f.ground_bottom.w = 0.15f;
        }
        Vec3 amb[3];
        ambient_terms(env, sky, amb);
        f.amb_up = Vec4(amb[0], 0);
        f.amb_side = Vec4(amb[1], 0);
        f.amb_down = Vec4(amb[2], 0);
        bool refl_on = !env || env->reflected_light_source != Environment::REFLECTION_SOURCE_DISABLED;
        f.refl = Vec4(refl_on ? (sky ? 1.0f : 0.5f) * (env ? std::max(env->ambient_light_energy, 0.3f) : 1.0f) : 0.0f, 0, 0, 0);
        if (env && env->fog_enabled && env->fog_density > 0) {
            f.fog_color = Vec4(lin(env->fog_light_color) * env->fog_light_energy, env->fog_density);
            f.fog_params = Vec4(env->fog_sky_affect, env->fog_sun_scatter, 0, 0);
        }

        // ---- decals
        // The world's decals in the order of their uniforms, each with its forms compiled in,
        // those out of sight too: the programs stay the same as they come and go. A world with
        // more than the programs hold keeps those in sight.
        std::vector<const Decal*> decals;
        frame_decals.clear();
        std::string decal_defines;
        auto shows = [](const Decal* d) { return d->is_visible_in_tree() && (d->texture_albedo || d->texture_emission); };
        const bool crowded = std::count_if(scene->decals.begin(), scene->decals.end(), shows) > MAX_DECALS;
        for (Decal* d : scene->decals) {
            if (!shows(d)) continue;
            const Transform3D dx = d->get_global_transform();
            if (crowded && !v.frustum.sees(d->get_aabb().transformed(dx))) continue;
            const Mat3& bs = dx.basis;
            const bool turned = bs[0][1] != 0 || bs[0][2] != 0 || bs[1][0] != 0 || bs[1][2] != 0 || bs[2][0] != 0 || bs[2][1] != 0;
            const Vec3 ds = glm::max(d->size, Vec3(1e-4f));
            const Transform3D unit(Mat3(Vec3(ds.x, 0, 0), Vec3(0, ds.y, 0), Vec3(0, 0, ds.z)), Vec3(0.0f));
            const Vec3 mc = lin(d->modulate);
            const FrameDecal fd{glm::inverse((dx * unit).mat4()), decal_fade_curve(d->normal_fade * 4.0f), Vec4(mc, d->albedo_mix * d->modulate.a),
                                Vec4(d->emission_energy, d->normal_fade, 0, 0), Vec4(d->upper_fade, d->lower_fade, 0, 0), d->cull_mask};
            const std::string n = "#define DECAL" + std::to_string(decals.size());
            decal_defines += n + " 1\n";
            if (turned) decal_defines += n + "_TURNED 1\n";
            if (d->texture_albedo) decal_defines += n + "_ALBEDO 1\n";
            if (d->texture_emission) decal_defines += n + "_EMISSION 1\n";
            if (d->normal_fade > 0) decal_defines += n + (fd.curve.w > 0.5f ? "_NFADE 2\n" : "_NFADE 1\n");
            if (d->upper_fade > 0) decal_defines += n + "_UFADE 1\n";
            if (d->lower_fade > 0) decal_defines += n + "_LFADE 1\n";
            decals.push_back(d);
            frame_decals.push_back(fd);
            if ((int)decals.size() == MAX_DECALS) break;
        }
        // Before anything draws: a picture uploaded between draws makes the rasteriser build
        // every program's code again on the next frame.
        update_decal_layers(decals);

        // Features the world has, compiled into the lit programs instead of tested per pixel.
        // Whether any is in sight this frame is left to the programs' own loops: a program set
        // keyed by what the camera sees would compile anew whenever a lamp came into view.
        frame_defines.clear();
        // Spot cones and decays other than 0, 1 and 2 cost pow per light and pixel even where
        // no light needs them, so they come in only with a world that has them.
        bool points = false, spots = false, odd_decay = false, spot_pow = false;
        for (const Light3D* l : scene->lights) {
            float decay;
            if (auto* sp = dynamic_cast<const SpotLight3D*>(l)) {
                spots = true;
                spot_pow = spot_pow || sp->spot_angle_attenuation != 1.0f;
                decay = sp->spot_attenuation;
            } else if (auto* o = dynamic_cast<const OmniLight3D*>(l)) {
                decay = o->omni_attenuation;
            } else {
                continue;
            }
            points = true;
            odd_decay = odd_decay || (decay != 0.0f && decay != 1.0f && decay != 2.0f);
        }
        if (points) frame_defines += "#define HAS_LIGHTS 1\n";
        if (odd_decay) frame_defines += "#define LIGHT_DECAY_POW 1\n";
        if (spots) frame_defines += spot_pow ? "#define HAS_SPOTS 1\n#define SPOT_POW 1\n" : "#define HAS_SPOTS 1\n";
        if (!decals.empty()) frame_defines += "#define HAS_DECALS 1\n" + decal_defines;
        if (r.soft_shadows) frame_defines += "#define SHADOW_SOFT 1\n";
        if (!r.extra_defines.empty()) frame_defines += r.extra_defines + "\n";
        lod_threshold = r.mesh_lod_threshold;
        cur_batch = r.static_batching ? &batch_for(*scene) : nullptr;
        if (cur_batch) cur_batch->update(*scene, frame);

        // ---- shadow map
        bool shadows = sun && sun->shadow_enabled && r.shadows_enabled;
        GLuint shadow_map = 0;
        lap(RenderStats::PASS_SETUP);
        if (shadows) {
            cur_casters = &casters_for(*scene);
            cur_casters->update(*scene, cur_batch, frame);
            shadow_map = shadow_pass(*scene, v, *sun, r, t);
            cur_casters = nullptr;
        }
        lap(RenderStats::PASS_SHADOW);
        glBindBuffer(GL_UNIFORM_BUFFER, frame_ubo);
        glBufferSubData(GL_UNIFORM_BUFFER, 0, sizeof(FrameUBO), &f);
        glBindBufferBase(GL_UNIFORM_BUFFER, 0, frame_ubo);
        glBindBufferBase(GL_UNIFORM_BUFFER, 1, lights_ubo);

        // ---- colour passes
        glBindFramebuffer(GL_FRAMEBUFFER, t.samples > 1 ? t.ms_fbo : t.hdr_fbo);
        glViewport(0, 0, t.w, t.h);
        Vec3 bg(0.0f);
        if (env && env->background_mode == Environment::BG_COLOR) bg = lin(env->background_color) * env->background_energy_multiplier;
        else if (!env || env->background_mode == Environment::BG_CLEAR_COLOR) bg = lin(Color(0.3f, 0.3f, 0.3f));
        glClearColor(bg.x, bg.y, bg.z, transparent_bg ? 0.0f : 1.0f);
        if (transparent_bg) glClearColor(0, 0, 0, 0);
        glDepthMask(GL_TRUE);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        glEnable(GL_DEPTH_TEST);
        glDepthFunc(GL_LEQUAL);

        // Decal and shadow textures stay bound through the passes.
        glActiveTexture(GL_TEXTURE0 + U_SHADOW);
        glBindTexture(GL_TEXTURE_2D, shadow_map);
        glActiveTexture(GL_TEXTURE0 + U_DECAL0);
        glBindTexture(GL_TEXTURE_2D_ARRAY, decal_array);

        instances.clear();
        opaque.clear();
        transparent.clear();
        same_looks.clear();
        gather(*scene, v, true, v.frustum, v.cam_pos);
        std::sort(opaque.begin(), opaque.end(), [](const DrawItem& a, const DrawItem& b) {
            if (a.prog != b.prog) return a.prog < b.prog;
            if (a.mat != b.mat) return a.mat < b.mat;
            if (a.surf != b.surf) return a.surf < b.surf;
            return a.depth < b.depth;
        });
        std::stable_sort(transparent.begin(), transparent.end(), [](const DrawItem& a, const DrawItem& b) {
            if (a.priority != b.priority) return a.priority < b.priority;
            return a.depth > b.depth;
        });

        auto set_decal_uniforms = [&](Program* p) {
            for (int i = 0; i < (int)frame_decals.size(); ++i) {
                const FrameDecal& d = frame_decals[i];
                const Mat4& inv = d.inv;
                std::string n = std::to_string(i);
                glUniformMatrix4fv(p->loc(("u_decal_inv[" + n + "]").c_str()), 1, GL_FALSE, &inv[0][0]);
                // Unturned, the matrix is a scale and an offset: three multiply-adds a pixel.
                glUniform4f(p->loc(("u_decal_scale[" + n + "]").c_str()), inv[0][0], inv[1][1], inv[2][2], 0.0f);
                glUniform4f(p->loc(("u_decal_offset[" + n + "]").c_str()), inv[3][0], inv[3][1], inv[3][2], 0.0f);
                glUniform4fv(p->loc(("u_decal_curve[" + n + "]").c_str()), 1, &d.curve[0]);
                glUniform4fv(p->loc(("u_decal_mod[" + n + "]").c_str()), 1, &d.mod[0]);
                glUniform4fv(p->loc(("u_decal_par[" + n + "]").c_str()), 1, &d.par[0]);
                glUniform1ui(p->loc(("u_decal_mask[" + n + "]").c_str()), d.mask);
                glUniform4fv(p->loc(("u_decal_fade[" + n + "]").c_str()), 1, &d.fade[0]);
            }
        };
        if (!decals.empty()) {
            std::vector<Program*> seen;
            for (auto* list : {&opaque, &transparent})
                for (auto& it : *list)
                    if (std::find(seen.begin(), seen.end(), it.prog) == seen.end()) {
                        seen.push_back(it.prog);
                        glUseProgram(it.prog->id);
                        set_decal_uniforms(it.prog);
                    }
        }

        if (r.depth_prepass) {
            // Depth first with the cheapest program, so the lit pass shades each pixel once.
            prepass_items.clear();
            Program* dp = standard_prog(default_material, PASS_SHADOW);
            Program* dp_skinned = standard_prog(default_material, PASS_SHADOW, true);
            for (const DrawItem& it : opaque) {
                if (it.depth_merged) continue;  // drawn with its depth cell below
                auto sm = dynamic_cast<const StandardMaterial3D*>(it.mat);
                if (!sm || !dp || sm->transparency == StandardMaterial3D::TRANSPARENCY_ALPHA_SCISSOR ||
                    sm->transparency == StandardMaterial3D::TRANSPARENCY_ALPHA_HASH || sm->billboard_mode != StandardMaterial3D::BILLBOARD_DISABLED ||
                    !it.state.depth_write)
                    continue;
                DrawItem d = it;
                d.mat = &default_material;
                d.prog = it.bone_first >= 0 ? dp_skinned : dp;
                if (!d.prog) continue;
                prepass_items.push_back(d);
            }
            if (cur_batch && dp) gather_depth_cells(v.frustum, prepass_items, &v, dp);
            std::stable_sort(prepass_items.begin(), prepass_items.end(), [](const DrawItem& a, const DrawItem& b) { return a.surf < b.surf; });
            glColorMask(GL_FALSE, GL_FALSE, GL_FALSE, GL_FALSE);
            draw_items(prepass_items, true, true);
            glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
        }
        lap(RenderStats::PASS_PREPASS);
        // A software rasteriser sorts a pass's triangles into tiles on this thread and starts
        // its own threads on them only once flushed: flushed halfway and at the end, the
        // opaque pass is rasterised in part while the rest is still being sorted.
        draw_items(opaque, false, false, r.software());
        if (r.software()) glFlush();
        lap(RenderStats::PASS_OPAQUE);
        // Sky behind everything opaque.
        if (!transparent_bg && env && env->background_mode == Environment::BG_SKY && sky) {
            glDisable(GL_BLEND);
            glDisable(GL_CULL_FACE);
            glEnable(GL_DEPTH_TEST);
            glDepthMask(GL_FALSE);
            glUseProgram(sky_prog.id);
            glUniform4f(sky_prog.loc("u_bg"), bg.x, bg.y, bg.z, 1.0f);
            fullscreen(sky_prog);
        }
        lap(RenderStats::PASS_SKY);
        draw_items(transparent, false);
        glDepthMask(GL_TRUE);
        glDisable(GL_BLEND);
        lap(RenderStats::PASS_TRANSPARENT);

        if (t.samples > 1) {
            glBindFramebuffer(GL_READ_FRAMEBUFFER, t.ms_fbo);
            glBindFramebuffer(GL_DRAW_FRAMEBUFFER, t.hdr_fbo);
            glBlitFramebuffer(0, 0, t.w, t.h, 0, 0, t.w, t.h, GL_COLOR_BUFFER_BIT, GL_NEAREST);
        }
        composite(t, env, transparent_bg, r.glow_allowed);
        lap(RenderStats::PASS_COMPOSITE);
        cur_batch = nullptr;
    }

    // A depth texture for shadow maps and a framebuffer that draws into it.
    static void make_shadow_target(int size, GLuint& fbo, GLuint& tex) {
        if (tex) glDeleteTextures(1, &tex);
        if (!fbo) glGenFramebuffers(1, &fbo);
        glGenTextures(1, &tex);
        glBindTexture(GL_TEXTURE_2D, tex);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_DEPTH_COMPONENT24, size, size, 0, GL_DEPTH_COMPONENT, GL_FLOAT, nullptr);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_COMPARE_MODE, GL_COMPARE_REF_TO_TEXTURE);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_COMPARE_FUNC, GL_LEQUAL);
        glBindFramebuffer(GL_FRAMEBUFFER, fbo);
        glFramebufferTexture2D(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_TEXTURE_2D, tex, 0);
        glDrawBuffer(GL_NONE);
        glReadBuffer(GL_NONE);
    }

    // Gathers the casters of the current selection and draws them into the bound map.
    void draw_casters(RenderScene& scene, const View& v, const Frustum& lf, ShadowSelect select) {
        shadow_select = select;
        instances.clear();
        shadow_items.clear();
        gather(scene, v, false, lf, v.cam_pos);
        shadow_select = SHADOW_ALL;
        std::sort(shadow_items.begin(), shadow_items.end(), [](const DrawItem& a, const DrawItem& b) {
            if (a.prog != b.prog) return a.prog < b.prog;
            if (a.mat != b.mat) return a.mat < b.mat;
            return a.surf < b.surf;
        });
        draw_items(shadow_items, true);
    }

    void begin_shadow_draw(GLuint fbo, int viewport, bool clear) {
        glBindFramebuffer(GL_FRAMEBUFFER, fbo);
        glViewport(0, 0, viewport, viewport);
        glDisable(GL_SCISSOR_TEST);
        glDepthMask(GL_TRUE);
        if (clear) glClear(GL_DEPTH_BUFFER_BIT);
        glEnable(GL_DEPTH_TEST);
        glDepthFunc(GL_LEQUAL);
        glEnable(GL_POLYGON_OFFSET_FILL);
        glPolygonOffset(1.5f, 3.0f);
        glColorMask(GL_FALSE, GL_FALSE, GL_FALSE, GL_FALSE);
    }

    // Copies texel rects of one shadow map into another (depth, one to one).
    static void copy_depth(GLuint from, GLuint to, const std::vector<glm::ivec4>& rects) {
        glBindFramebuffer(GL_READ_FRAMEBUFFER, from);
        glBindFramebuffer(GL_DRAW_FRAMEBUFFER, to);
        glDisable(GL_SCISSOR_TEST);
        glDepthMask(GL_TRUE);
        for (const glm::ivec4& q : rects)
            if (q.z > q.x && q.w > q.y) glBlitFramebuffer(q.x, q.y, q.z, q.w, q.x, q.y, q.z, q.w, GL_DEPTH_BUFFER_BIT, GL_NEAREST);
    }

    // The sun's shadow map for one view (the target keys its kept map). Returns the texture
    // the lit passes sample.
    GLuint shadow_pass(RenderScene& scene, const View& v, const DirectionalLight3D& sun, const Renderer& r, const Target& target) {
        const int size = std::clamp(r.shadow_map_size, 256, 8192);
        const float maxd = std::max(sun.directional_shadow_max_distance, 1.0f);
        const Vec3 dir = sun.get_direction();
        const Vec3 up = std::fabs(dir.y) > 0.99f ? Vec3(0, 0, 1) : Vec3(0, 1, 0);
        // The map covers a square around the camera holding every point within the shadow
        // distance, whichever way the camera looks, as finely as a slice of the view needed
        // before. Its centre moves in whole-texel steps, so the texels of the next map line up
        // with those of the last, and only once the camera strays too far from it: a camera
        // walking about keeps one map for long, and one hovering at a step's edge no flicker.
        const float radius = maxd * (4.0f / 3.0f);
        const float texel = 2.0f * radius / float(size);
        const float step = float(size / 8) * texel;
        const float slack = radius - maxd - 2.0f * texel;  // how far the camera may stray
        const Mat4 rot = glm::lookAt(Vec3(0.0f), dir, up);
        const Vec3 cam_ls = Vec3(rot * Vec4(v.cam_pos, 1.0f));
        ShadowCache& c = shadow_caches[&target];
        glm::ivec3 cell(glm::round(cam_ls / step));
        if (c.valid && c.size == size && c.radius == radius) {
            const Vec3 off = glm::abs(cam_ls - Vec3(c.cell) * step);
            if (std::max({off.x, off.y, off.z}) <= slack) cell = c.cell;
        }
        const Vec3 centre = Vec3(glm::inverse(rot) * Vec4(Vec3(cell) * step, 1.0f));
        const float back = 400.0f;  // casters toward the sun beyond the square
        shadow_dir = dir;
        shadow_reach = maxd;
        shadow_texel = texel;
        shadow_size_now = size;

        c.used = frame;
        const uint64_t batch_version = cur_batch ? cur_batch->version() : 0;
        const uint64_t casters_version = cur_casters ? cur_casters->version() : 0;
        const bool redraw = !c.valid || c.size != size || c.scene != &scene || c.cell != cell || c.radius != radius ||
                            glm::dot(c.dir, dir) < 1.0f - 1e-7f || c.casters_version != casters_version || c.batch_version != batch_version;
        // The warm-up leaves the kept map as it is; a kept map is drawn and read with one view.
        Mat4 lview = glm::lookAt(centre - dir * (radius + back), centre, up);
        Mat4 lproj = glm::ortho(-radius, radius, -radius, radius, 0.1f, 2.0f * radius + back + 0.1f);
        const bool spare = no_cull || collecting;  // draws nothing into the kept maps
        if (!spare && redraw) {
            c.view = lview;
            c.proj = lproj;
        } else if (!spare) {
            lview = c.view;
            lproj = c.proj;
        }
        const Mat4 lvp = lproj * lview;
        shadow_lvp = lvp;

        FrameUBO sf = fdata;
        sf.view = lview;
        sf.proj = lproj;
        sf.view_proj = lvp;
        sf.cam_pos = Vec4(centre - dir * (radius + back), time);
        glBindBuffer(GL_UNIFORM_BUFFER, shadow_ubo);
        glBufferSubData(GL_UNIFORM_BUFFER, 0, sizeof(FrameUBO), &sf);
        glBindBufferBase(GL_UNIFORM_BUFFER, 0, shadow_ubo);
        // Unbind the shadow maps from their unit while they are targets.
        glActiveTexture(GL_TEXTURE0 + U_SHADOW);
        glBindTexture(GL_TEXTURE_2D, 0);
        Frustum lf;
        lf.from(lvp);

        GLuint sampled = 0;
        if (spare) {
            // The warm-up compiles every caster's program; a corner of a spare map is enough.
            if (!shadow_tex || shadow_size != 64) {
                make_shadow_target(64, shadow_fbo, shadow_tex);
                shadow_size = 64;
            }
            begin_shadow_draw(shadow_fbo, 64, true);
            draw_casters(scene, v, lf, SHADOW_ALL);
            sampled = shadow_tex;
        } else {
            if (c.size != size) {
                for (int i = 0; i < 2; ++i) make_shadow_target(size, c.fbo[i], c.tex[i]);
                c.size = size;
            }
            if (redraw) {
                begin_shadow_draw(c.fbo[0], size, true);
                draw_casters(scene, v, lf, SHADOW_SETTLED);
                c.valid = true;
                c.scene = &scene;
                c.cell = cell;
                c.radius = radius;
                c.dir = dir;
                c.casters_version = casters_version;
                c.batch_version = batch_version;
                c.drawn.assign(1, glm::ivec4(0, 0, size, size));
                if (stats) ++stats->shadow_cache_redraws;
            }
            // Back to the kept casters where the moving ones were, then the moving ones.
            copy_depth(c.fbo[0], c.fbo[1], c.drawn);
            shadow_rects.clear();
            begin_shadow_draw(c.fbo[1], size, false);
            draw_casters(scene, v, lf, SHADOW_MOVING);
            // Many small rects cost more to copy one by one than their union.
            if (shadow_rects.size() > 16) {
                glm::ivec4 u = shadow_rects[0];
                for (const glm::ivec4& q : shadow_rects)
                    u = {std::min(u.x, q.x), std::min(u.y, q.y), std::max(u.z, q.z), std::max(u.w, q.w)};
                shadow_rects.assign(1, u);
            }
            c.drawn = shadow_rects;
            sampled = c.tex[1];
        }
        glDisable(GL_POLYGON_OFFSET_FILL);
        glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);

        fdata.shadow_mat = lvp;
        fdata.shadow_params = Vec4(1.0f, texel * (0.5f + 10.0f * sun.shadow_bias), clampf(sun.shadow_opacity, 0.0f, 1.0f), maxd);
        return sampled;
    }

    Program* post_program(bool sharpen, bool fxaa) {
        std::string d = std::string("#version 330 core\n") + (sharpen ? "#define SHARPEN 1\n" : "") + (fxaa ? "#define FXAA 1\n" : "");
        auto it = post_progs.find(d);
        if (it == post_progs.end()) {
            it = post_progs.emplace(d, build_program(FULLSCREEN_VS, (d + UPSCALE_FS).c_str(), "post")).first;
            if (it->second.ok) {
                glUseProgram(it->second.id);
                glUniform1i(it->second.loc("u_src"), 0);
            }
        }
        return it->second.ok ? &it->second : nullptr;
    }

    // HDR to display, one program per feature set: the glow fetches and the tone curve that
    // an environment does not use are not paid per pixel.
    Program* composite_program(bool glow, int tonemap, bool adjust, bool transparent) {
        std::string d = "#version 330 core\n#define TONEMAP " + std::to_string(tonemap) + "\n";
        if (glow) d += "#define GLOW 1\n";
        if (adjust) d += "#define ADJUST 1\n";
        if (transparent) d += "#define TRANSPARENT 1\n";
        auto it = comp_progs.find(d);
        if (it == comp_progs.end()) {
            it = comp_progs.emplace(d, build_program(FULLSCREEN_VS, d + COMPOSITE_FS, "composite")).first;
            Program& p = it->second;
            if (p.ok) {
                glUseProgram(p.id);
                glUniform1i(p.loc("u_hdr"), 0);
                glUniform1i(p.loc("u_glow"), 1);
            }
        }
        return it->second.ok ? &it->second : nullptr;
    }

    void ensure_final(int w, int h) {
        Final& f = final_target;
        if (f.fbo && f.w == w && f.h == h) return;
        if (f.tex) glDeleteTextures(1, &f.tex);
        if (!f.fbo) glGenFramebuffers(1, &f.fbo);
        glGenTextures(1, &f.tex);
        glBindTexture(GL_TEXTURE_2D, f.tex);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, w, h, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
        glBindFramebuffer(GL_FRAMEBUFFER, f.fbo);
        glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, f.tex, 0);
        f.w = w;
        f.h = h;
    }

    // The window's 3D image to full size: scaled up (sharpened when asked) and anti-aliased.
    void post_pass(const Target& src, int w, int h, bool sharpen, float sharpness, bool fxaa) {
        ensure_final(w, h);
        Program* p = post_program(sharpen, fxaa);
        glBindFramebuffer(GL_FRAMEBUFFER, final_target.fbo);
        glViewport(0, 0, w, h);
        glDisable(GL_DEPTH_TEST);
        glDisable(GL_CULL_FACE);
        glDisable(GL_BLEND);
        if (!p) return;
        glUseProgram(p->id);
        glActiveTexture(GL_TEXTURE0);
        glBindTexture(GL_TEXTURE_2D, src.out_tex);
        glUniform2f(p->loc("u_texel"), 1.0f / src.w, 1.0f / src.h);
        glUniform1f(p->loc("u_sharp"), sharpness);
        fullscreen(*p);
    }

    void composite(Target& t, const Environment* env, bool transparent_bg, bool glow_allowed) {
        glDisable(GL_DEPTH_TEST);
        glDisable(GL_CULL_FACE);
        glDisable(GL_BLEND);
        glDepthMask(GL_FALSE);
        bool glow = false;
        if (env && env->glow_enabled && glow_allowed && env->glow_intensity > 0) {
            glow = true;
            glActiveTexture(GL_TEXTURE0);
            // The bright part into level 0's scratch texture, blurred into its own; each
            // further level halves and blurs the one before in a single pass.
            glViewport(0, 0, t.glow_w[0], t.glow_h[0]);
            glBindFramebuffer(GL_FRAMEBUFFER, t.glow_fbo[1]);
            glUseProgram(bright_prog.id);
            glBindTexture(GL_TEXTURE_2D, t.hdr_tex);
            glUniform4f(bright_prog.loc("u_glow"), env->glow_hdr_threshold, env->glow_hdr_scale * 0.5f, env->glow_bloom, env->glow_hdr_luminance_cap);
            glUniform2f(bright_prog.loc("u_texel"), 1.0f / t.w, 1.0f / t.h);
            fullscreen(bright_prog);
            for (int l = 0; l < 3; ++l) {
                const int gw = t.glow_w[l], gh = t.glow_h[l];
                Program& p = l == 0 ? blur_prog : down_blur_prog;
                glViewport(0, 0, gw, gh);
                glBindFramebuffer(GL_FRAMEBUFFER, t.glow_fbo[l * 2]);
                glUseProgram(p.id);
                glBindTexture(GL_TEXTURE_2D, l == 0 ? t.glow_tex[1] : t.glow_tex[(l - 1) * 2]);
                glUniform2f(p.loc("u_texel"), 1.0f / gw, 1.0f / gh);
                fullscreen(p);
            }
            // The sum into the first level's scratch texture.
            glBindFramebuffer(GL_FRAMEBUFFER, t.glow_fbo[1]);
            glViewport(0, 0, t.glow_w[0], t.glow_h[0]);
            glUseProgram(glow_sum_prog.id);
            for (int l = 0; l < 3; ++l) {
                glActiveTexture(GL_TEXTURE0 + l);
                glBindTexture(GL_TEXTURE_2D, t.glow_tex[l * 2]);
            }
            fullscreen(glow_sum_prog);
            glActiveTexture(GL_TEXTURE0);
        }
        int tm = 0;
        if (env) {
            switch (env->tonemap_mode) {
                case Environment::TONE_MAPPER_REINHARDT: tm = 1; break;
                case Environment::TONE_MAPPER_FILMIC: tm = 2; break;
                case Environment::TONE_MAPPER_ACES: tm = 3; break;
                default: tm = 0;
            }
        }
        const bool adjust = env && env->adjustment_enabled;
        Program* cp = composite_program(glow, tm, adjust, transparent_bg);
        glBindFramebuffer(GL_FRAMEBUFFER, t.out_fbo);
        glViewport(0, 0, t.w, t.h);
        if (!cp) {
            glDepthMask(GL_TRUE);
            return;
        }
        Program& comp_prog = *cp;
        glUseProgram(comp_prog.id);
        glActiveTexture(GL_TEXTURE0);
        glBindTexture(GL_TEXTURE_2D, t.hdr_tex);
        glActiveTexture(GL_TEXTURE1);
        glBindTexture(GL_TEXTURE_2D, t.glow_tex[1]);
        glActiveTexture(GL_TEXTURE0);
        glUniform1f(comp_prog.loc("u_glow_intensity"), env ? env->glow_intensity * env->glow_strength / 3.0f * 1.5f : 0.0f);
        glUniform1f(comp_prog.loc("u_exposure"), env ? env->tonemap_exposure : 1.0f);
        glUniform1f(comp_prog.loc("u_white"), env ? env->tonemap_white : 1.0f);
        if (adjust) glUniform3f(comp_prog.loc("u_adjust"), env->adjustment_brightness, env->adjustment_contrast, env->adjustment_saturation);
        fullscreen(comp_prog);
        glDepthMask(GL_TRUE);
    }
};

// ============================================================ [frame]

namespace {

bool power_of_two(int n) { return n > 0 && (n & (n - 1)) == 0; }

// A small side for the warm-up's image that is a power of two exactly where the real image
// and its glow levels are: the software rasteriser compiles a program anew for a texture of
// the other kind, so a warm-up drawn at another shape would leave the first frame to compile.
int warm_size(int real) {
    auto same = [&](int m) {
        for (int l = 0; l < 5; ++l)
            if (power_of_two(std::max(m >> l, 1)) != power_of_two(std::max(real >> l, 1))) return false;
        return true;
    };
    for (int m = 8; m < 1024; ++m)
        if (same(m)) return m;
    return real;
}
Renderer* g_current = nullptr;
}

Renderer::Renderer() : _impl(std::make_unique<Impl>()) { g_current = this; }

Renderer::~Renderer() {
    if (g_current == this) g_current = nullptr;
}

Renderer* Renderer::current() { return g_current; }

bool Renderer::is_ready() const { return _impl->ready; }

bool Renderer::init() {
    Impl& m = *_impl;
    if (m.ready) return true;
    int ver = epoxy_gl_version();
    if (ver < 33) {
        std::fprintf(stderr, "[Renderer] OpenGL 3.3 is needed, the context has %d.%d\n", ver / 10, ver % 10);
        return false;
    }
    m.t0 = std::chrono::steady_clock::now();
    m.base_instance = ver >= 42 || epoxy_has_gl_extension("GL_ARB_base_instance");
    if (const char* name = (const char*)glGetString(GL_RENDERER)) {
        std::string n = name;
        _software = n.find("llvmpipe") != std::string::npos || n.find("softpipe") != std::string::npos ||
                    n.find("swrast") != std::string::npos || n.find("SwiftShader") != std::string::npos;
    }
    // A processor shades pixels on all its cores but feeds vertices on this thread: drawing
    // the opaque scene twice costs it more than the overdraw it saves.
    if (_software) depth_prepass = false;
    m.sky_prog = build_program(SKY_VS, SKY_FS, "sky");
    m.bright_prog = build_program(FULLSCREEN_VS, BRIGHT_FS, "glow");
    m.blur_prog = build_program(FULLSCREEN_VS, std::string("#version 330 core\n") + BLUR_FS, "blur");
    m.down_blur_prog = build_program(FULLSCREEN_VS, std::string("#version 330 core\n#define DOWN 1\n") + BLUR_FS, "blur");
    m.glow_sum_prog = build_program(FULLSCREEN_VS, GLOW_SUM_FS, "glow");
    if (!m.sky_prog.ok || !m.bright_prog.ok || !m.blur_prog.ok || !m.down_blur_prog.ok || !m.glow_sum_prog.ok ||
        !m.composite_program(true, 3, true, true))
        return false;
    for (Program* p : {&m.bright_prog, &m.blur_prog, &m.down_blur_prog}) {
        glUseProgram(p->id);
        glUniform1i(p->loc("u_src"), 0);
    }
    glUseProgram(m.glow_sum_prog.id);
    for (int l = 0; l < 3; ++l) glUniform1i(m.glow_sum_prog.loc(("u_glow" + std::to_string(l)).c_str()), l);
    glUseProgram(0);

    glGenBuffers(1, &m.frame_ubo);
    glBindBuffer(GL_UNIFORM_BUFFER, m.frame_ubo);
    glBufferData(GL_UNIFORM_BUFFER, sizeof(FrameUBO), nullptr, GL_DYNAMIC_DRAW);
    glGenBuffers(1, &m.shadow_ubo);
    glBindBuffer(GL_UNIFORM_BUFFER, m.shadow_ubo);
    glBufferData(GL_UNIFORM_BUFFER, sizeof(FrameUBO), nullptr, GL_DYNAMIC_DRAW);
    glGenBuffers(1, &m.lights_ubo);
    glBindBuffer(GL_UNIFORM_BUFFER, m.lights_ubo);
    glBufferData(GL_UNIFORM_BUFFER, sizeof(LightsUBO), nullptr, GL_DYNAMIC_DRAW);
    glGenBuffers(1, &m.inst_vbo);
    glGenVertexArrays(1, &m.empty_vao);
    // Stand-ins for unset textures, of the kind most pictures are (mipmapped, filtered,
    // repeating): the software rasteriser builds a program's code per kind of texture it
    // samples, so a look with and one without its picture then share it.
    auto tex1 = [](GLuint& id, const uint8_t px[4]) {
        glGenTextures(1, &id);
        glBindTexture(GL_TEXTURE_2D, id);
        const uint8_t quad[16] = {px[0], px[1], px[2], px[3], px[0], px[1], px[2], px[3], px[0], px[1], px[2], px[3], px[0], px[1], px[2], px[3]};
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 2, 2, 0, GL_RGBA, GL_UNSIGNED_BYTE, quad);
        glTexImage2D(GL_TEXTURE_2D, 1, GL_RGBA8, 1, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, px);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 1);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR_MIPMAP_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    };
    const uint8_t white[4] = {255, 255, 255, 255}, flat[4] = {128, 128, 255, 255};
    tex1(m.white_tex, white);
    tex1(m.normal_tex, flat);
    m.make_decal_array();
    // Generic attribute values for arrays a mesh lacks are fixed by the upload; the UV2
    // array is never given.
    glVertexAttrib2f(A_UV2, 0.0f, 0.0f);

    m.particle_material.shading_mode = StandardMaterial3D::SHADING_MODE_UNSHADED;
    m.particle_material.billboard_mode = StandardMaterial3D::BILLBOARD_PARTICLES;
    m.particle_material.vertex_color_use_as_albedo = true;
    m.particle_material.transparency = StandardMaterial3D::TRANSPARENCY_ALPHA;
    m.particle_quad = std::make_shared<QuadMesh>();
    m.stats = &stats;
    m.ready = true;
    return true;
}

void Renderer::shutdown() {
    Impl& m = *_impl;
    if (!m.ready) return;
    m.main_target.release();
    m.warm_target.release();
    for (auto& [vp, t] : m.view_targets) t.release();
    m.view_targets.clear();
    for (auto& [k, e] : m.textures)
        if (e.id) glDeleteTextures(1, &e.id);
    m.textures.clear();
    m.meshes.clear();
    m.shared_surfaces.clear();
    for (auto& [k, p] : m.programs)
        if (p->id) glDeleteProgram(p->id);
    m.programs.clear();
    for (Program* p : {&m.sky_prog, &m.bright_prog, &m.blur_prog, &m.down_blur_prog, &m.glow_sum_prog})
        if (p->id) glDeleteProgram(p->id);
    GLuint bufs[] = {m.frame_ubo, m.shadow_ubo, m.lights_ubo, m.inst_vbo};
    glDeleteBuffers(4, bufs);
    glDeleteVertexArrays(1, &m.empty_vao);
    glDeleteTextures(1, &m.white_tex);
    glDeleteTextures(1, &m.normal_tex);
    if (m.shadow_tex) glDeleteTextures(1, &m.shadow_tex);
    if (m.shadow_fbo) glDeleteFramebuffers(1, &m.shadow_fbo);
    for (auto& [k, c] : m.shadow_caches) c.release();
    if (m.decal_array) glDeleteTextures(1, &m.decal_array);
    if (m.decal_fbo[0]) glDeleteFramebuffers(2, m.decal_fbo);
    for (auto* progs : {&m.post_progs, &m.comp_progs})
        for (auto& [k, p] : *progs)
            if (p.id) glDeleteProgram(p.id);
    if (m.final_target.tex) glDeleteTextures(1, &m.final_target.tex);
    if (m.final_target.fbo) glDeleteFramebuffers(1, &m.final_target.fbo);
    for (SubViewport* vp : SubViewport::all()) vp->get_texture()->_gl_id = 0;
    _impl = std::make_unique<Impl>();
}

unsigned Renderer::texture_id(Texture2D& tex) {
    if (!_impl->ready) return 0;
    return _impl->texture(&tex);
}

void Renderer::render(SceneTree& tree, int width, int height) {
    Impl& m = *_impl;
    if (!m.ready || width <= 0 || height <= 0) return;
    stats = RenderStats{};
    stats.programs = (int)m.programs.size();
    m.timing = pass_timing;
    m.lap_start();
    m.time = shader_time >= 0 ? float(shader_time)
                              : std::chrono::duration<float>(std::chrono::steady_clock::now() - m.t0).count();
    Camera3D::set_main_viewport_size(width, height);
    if (++m.frame % 120 == 0) m.sweep();

    // Sub-views first, so the window's 2D pass can show them.
    for (SubViewport* vp : SubViewport::all()) {
        if (vp->get_tree() != &tree) continue;
        if (vp->render_target_update_mode == SubViewport::UPDATE_DISABLED) continue;
        if (vp->render_target_update_mode == SubViewport::UPDATE_ONCE && vp->get_texture()->_frames > 0) continue;
        int w = std::max(vp->width, 1), h = std::max(vp->height, 1);
        auto tex = vp->get_texture();
        if (!tex->_gl_id || tex->_width != w || tex->_height != h) {
            if (tex->_gl_id) {
                GLuint old = tex->_gl_id;
                m.view_targets[vp].release();
                glDeleteTextures(1, &old);
            }
            GLuint id;
            glGenTextures(1, &id);
            glBindTexture(GL_TEXTURE_2D, id);
            glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, w, h, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
            tex->_gl_id = id;
            tex->_width = w;
            tex->_height = h;
        }
        static const int ms[] = {0, 2, 4, 8};
        Impl::Target& t = m.view_targets[vp];
        m.ensure_target(t, w, h, ms[std::clamp(int(vp->msaa_3d), 0, 3)], tex->_gl_id);
        World3D* world = vp->get_view_world_3d();
        RenderScene* scene = world ? world->find_ext<RenderScene>() : nullptr;
        Camera3D* cam = scene ? scene->get_current_camera(vp) : nullptr;
        m.draw_view(scene, cam, t, vp->transparent_bg, *this);
        ++tex->_frames;
    }

    // The window: its 3D image at the render scale, then scaled up and anti-aliased.
    const float scale = std::clamp(render_scale, 0.25f, 1.0f);
    const bool scaled = scale < 0.999f;
    const bool post = scaled || fxaa;
    const int w3 = scaled ? std::max(1, int(std::lround(width * scale))) : width;
    const int h3 = scaled ? std::max(1, int(std::lround(height * scale))) : height;
    RenderScene* scene = tree.get_world_3d()->find_ext<RenderScene>();
    Camera3D* cam = scene ? scene->get_current_camera(nullptr) : nullptr;
    const bool hidden = world_hidden && world_hidden();
    GLuint out_fbo = 0;
    if (hidden) {
        // Under an opaque screen nothing 3D shows: draw everything once into a tiny target so
        // every program and state the world needs is compiled now, not at its first frame.
        // With a hook that says when the world shows next, what its first view draws is left
        // out of that and drawn, unseen, as that first frame at the end: the software
        // rasteriser drops its oldest code once it holds too much, so the first frame's
        // code is compiled last and is what it keeps.
        const int objects = scene && cam ? (int)scene->geometry.size() : -1;
        const bool due = objects >= 0 && world_due && world_due() && m.rehearsed_objects != objects;
        if (objects >= 0 && (m.warmed_objects != objects || due)) {
            RenderStats* keep = m.stats;
            m.stats = nullptr;  // not a frame anyone sees
            const int samples = msaa > 1 ? std::min(msaa, 8) : 0;
            m.rehearsal_follows = bool(world_due);
            if (m.rehearsal_follows) {
                m.ensure_target(m.main_target, w3, h3, samples, 0);
                m.view_kinds.clear();
                m.collecting = &m.view_kinds;
                m.draw_view(scene, cam, m.main_target, false, *this);
                m.collecting = nullptr;
            }
            if (m.warmed_objects != objects) {
                m.warmed_objects = objects;
                Impl::Target& tiny = m.warm_target;
                const int tw = warm_size(w3), th = warm_size(h3);
                m.ensure_target(tiny, tw, th, samples, 0);
                m.no_cull = true;
                m.draw_view(scene, cam, tiny, false, *this);
                if (post && !m.rehearsal_follows) m.post_pass(tiny, tw, th, scaled && upscale_sharpen, sharpness, fxaa);
                m.no_cull = false;
            }
            if (due) {
                // Three times: llvmpipe builds part of each draw's code once more on the third
                // frame that draws it (measured), then keeps it.
                m.rehearsed_objects = objects;
                m.rehearsing = true;
                for (int k = 0; k < 3; ++k) {
                    m.draw_view(scene, cam, m.main_target, false, *this);
                    if (post) m.post_pass(m.main_target, width, height, scaled && upscale_sharpen, sharpness, fxaa);
                }
                m.rehearsing = false;
            }
            m.stats = keep;
        }
        // Otherwise a black image for the screen to cover: no world pass, no full-size post.
        m.ensure_final(width, height);
        out_fbo = m.final_target.fbo;
        glBindFramebuffer(GL_FRAMEBUFFER, out_fbo);
        glViewport(0, 0, width, height);
        glDisable(GL_SCISSOR_TEST);
        glClearColor(0, 0, 0, 1);
        glClear(GL_COLOR_BUFFER_BIT);
    } else {
        m.warmed_objects = m.rehearsed_objects = -1;  // the next loading screen warms its world again
        m.ensure_target(m.main_target, w3, h3, msaa > 1 ? std::min(msaa, 8) : 0, 0);
        m.draw_view(scene, cam, m.main_target, false, *this);
        out_fbo = m.main_target.out_fbo;
        if (post) {
            m.post_pass(m.main_target, width, height, scaled && upscale_sharpen, sharpness, fxaa);
            out_fbo = m.final_target.fbo;
        }
        m.lap(RenderStats::PASS_POST);
    }
    m.out_fbo = out_fbo;
    m.out_w = width;
    m.out_h = height;

    glBindFramebuffer(GL_FRAMEBUFFER, out_fbo);
    glViewport(0, 0, width, height);
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_CULL_FACE);
    glDisable(GL_BLEND);
    glBindVertexArray(0);
    glUseProgram(0);
    glActiveTexture(GL_TEXTURE0);
    if (draw_2d) {
        draw_2d(width, height);
        m.lap(RenderStats::PASS_OVERLAY);
        glBindFramebuffer(GL_FRAMEBUFFER, out_fbo);
    }
    glBindFramebuffer(GL_READ_FRAMEBUFFER, out_fbo);
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
    glBlitFramebuffer(0, 0, width, height, 0, 0, width, height, GL_COLOR_BUFFER_BIT, GL_NEAREST);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    stats.gpu_meshes = (int)m.shared_surfaces.size();
    if (!hidden) m.trace_write(m.frame);
}

static Ref<Image> read_fbo(GLuint fbo, int w, int h, bool force_opaque) {
    if (!fbo || w <= 0 || h <= 0) return nullptr;
    auto img = std::make_shared<Image>(w, h);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, fbo);
    glReadBuffer(GL_COLOR_ATTACHMENT0);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, w, h, GL_RGBA, GL_UNSIGNED_BYTE, img->_data8.data());
    glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
    if (force_opaque)
        for (size_t i = 3; i < img->_data8.size(); i += 4) img->_data8[i] = 255;
    img->flip_y();  // GL rows start at the bottom
    return img;
}

Ref<Image> Renderer::capture_frame() {
    return read_fbo(_impl->out_fbo, _impl->out_w, _impl->out_h, true);
}

Ref<Image> Renderer::capture_viewport(const SubViewport& view) {
    auto it = _impl->view_targets.find(&view);
    if (it == _impl->view_targets.end()) return nullptr;
    return read_fbo(it->second.out_fbo, it->second.w, it->second.h, false);
}

}  // namespace eng
