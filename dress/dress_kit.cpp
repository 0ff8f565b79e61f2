// The dressing kit's shared cache, material factories, texture lookups, primitives and CD
// pieces. Everything here may run headless: it only builds CPU-side resources.
#include "dress/dress_kit.h"

#include "core/cache_registry.h"
#include "engine/render/image.h"
#include "engine/render/mesh_instance_3d.h"
#include "engine/scene/node3d.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

using namespace eng;

namespace {

// Game close empties the kit before the GL context goes.
CacheRegistry::Entry g_registered("DressKit", &DressKit::clear_caches, CacheRegistry::DRESS_KIT);

// Divides evenly into the coarser copies drop_mesh() makes: 24, 12 and 8 segments.
constexpr int CD_SEGMENTS = 40;

Ref<Shader> shader_of(const char* path) { return Shader::load(path); }

// C++ keeps the sign of the left side in %, so -1 % 7 is -1; adding 7 and taking the remainder
// again gives 6. The result lies in 0 to 6 for negative numbers too and can index DROP_COLORS
// directly.
int wrap7(int i) { return ((i % 7) + 7) % 7; }

}  // namespace

const std::array<Color, 7> DressKit::CAR_COLORS = {
    Color::html("3a86ff"), Color::html("ffd84a"), Color::html("e63946"), Color::html("f4f1ea"),
    Color::html("5fe08a"), Color::html("9b5de5"), Color::html("ff8c42"),
};

const std::array<Color, 7> DressKit::DROP_COLORS = {
    Color::html("ff4d6d"), Color::html("ffb703"), Color::html("ffe14d"), Color::html("5fe08a"),
    Color::html("4cc9f0"), Color::html("9b5de5"), Color::html("ff6fae"),
};

// --- cache

Ref<Resource> DressKit::Cache::get(const std::string& key) const {
    // The index holds positions rather than pointers, so it stays right when the entry list grows
    // and moves its storage.
    auto it = index.find(key);
    return it == index.end() ? nullptr : entries[it->second].res;
}

// Emission is read at this moment, so a material must have its glow set before it is stored. One
// that is switched to glowing later stays marked as not emissive.
void DressKit::Cache::put(const std::string& key, Ref<Resource> res) {
    CacheEntry e{key, std::move(res)};
    if (auto m = std::dynamic_pointer_cast<StandardMaterial3D>(e.res); m && m->emission_enabled) {
        e.emissive = true;
        e.base_emission = m->emission_energy_multiplier;
    }
    auto it = index.find(key);
    if (it != index.end()) {
        // A known key keeps its place in the order, and its base emission is taken afresh from the
        // new resource.
        entries[it->second] = std::move(e);
        return;
    }
    // The size before the push is the position the new entry is about to get, so these two lines
    // must stay in this order.
    index.emplace(key, entries.size());
    entries.push_back(std::move(e));
}

// Searches by identity, one entry after another. The returned pointer lasts until the cache is
// cleared or a new key is stored, since the list may then move.
const DressKit::CacheEntry* DressKit::Cache::find(const Resource* res) const {
    for (const CacheEntry& e : entries)
        if (e.res.get() == res) return &e;
    return nullptr;
}

std::string DressKit::_color_key(const Color& c) {
    // Each channel is clamped and rounded to a byte, so 0.5 becomes 127.5, then 128, written as
    // 80. Colours that round to the same four bytes share a key.
    auto byte = [](float v) { return (int)std::lround(std::clamp(v, 0.0f, 1.0f) * 255.0f); };
    char buf[16];
    std::snprintf(buf, sizeof buf, "%02x%02x%02x%02x", byte(c.r), byte(c.g), byte(c.b), byte(c.a));
    return buf;
}

std::string DressKit::_num_key(double v) {
    char buf[64];
    // Two decimals decide what counts as the same value: roughness 0.701 and 0.7 both give 0.70,
    // and std() then returns one material for both.
    std::snprintf(buf, sizeof buf, "%.2f", v);
    std::string s = buf;
    if (s == "-0.00") s = "0.00";  // -0.001 and 0 are one material
    return s;
}

void DressKit::clear_caches() {
    // Drops the cache's own references; a resource still held by a node lives on, but the next
    // request for its key builds a new one.
    _cache.clear();
    // The chain-link material is held outside the cache, so it needs its own reset.
    _chain.reset();
}

// --- materials

Ref<StandardMaterial3D> DressKit::std(const Color& c, double rough, double metal, double emit) {
    // All four arguments go into the key. Opaque white with roughness 0.8 and the other defaults
    // gives stdffffffff0.800.000.00.
    std::string key = "std" + _color_key(c) + _num_key(rough) + _num_key(metal) + _num_key(emit);
    // A hit returns the shared object itself, so changing it changes the look of each part that
    // uses it.
    if (auto m = _cache.get_as<StandardMaterial3D>(key)) return m;
    auto m = std::make_shared<StandardMaterial3D>(c);
    m->roughness = float(rough);
    m->metallic = float(metal);
    // With emit at 0 or below emission stays off, and put() then records the entry as not
    // emissive.
    if (emit > 0.0) {
        m->emission_enabled = true;
        m->emission = c.with_alpha(1.0f);
        m->emission_energy_multiplier = float(emit);
    }
    // Must come after the emission fields, as put() copies the energy from them.
    _cache.put(key, m);
    return m;
}

Ref<StandardMaterial3D> DressKit::painted(const std::string& name, const Color& c, double tile, double rough) {
    std::string key = "painted" + name + _color_key(c) + _num_key(tile);
    if (auto m = _cache.get_as<StandardMaterial3D>(key)) return m;
    auto m = std::make_shared<StandardMaterial3D>(c);
    m->albedo_texture = t64(name);
    m->roughness = float(rough);
    // World triplanar mapping takes the picture from the position in the world, so the mesh's own
    // UVs do not matter and neighbouring parts line up. The scale is the inverse of the tile: 2
    // gives 0.5, one repeat every 2 units.
    m->uv1_triplanar = true;
    m->uv1_world_triplanar = true;
    // A tile of 0 would give an infinite repeat; the smallest key step stands in for it.
    m->uv1_scale = Vec3(float(1.0 / std::max(tile, 0.01)));
    _cache.put(key, m);
    return m;
}

Ref<ShaderMaterial> DressKit::wall(const WallStyle& style) {
    auto m = std::make_shared<ShaderMaterial>(shader_of(WALL));
    // A working copy: names are struck out as their textures are found, and whatever remains is
    // handed to the shader by the loop at the end.
    WallStyle rest = style;
    // A texture name is used up only when its picture exists; otherwise the wall keeps its
    // procedural look and the name goes on with the other keys.
    auto take_texture = [&](const char* key, const char* flag, const char* param) {
        auto it = rest.find(key);
        if (it == rest.end()) return;
        if (auto t = t64(it->second.as_string())) {
            m->set_shader_parameter(flag, true);
            m->set_shader_parameter(param, t);
            // Needed above all for roof_tex, whose style key and shader parameter share one name:
            // if the entry stayed, the last loop would replace the texture just set with an empty
            // value.
            rest.erase(it);
        }
    };
    take_texture("tex", "use_tex", "wall_tex");
    take_texture("roof_tex", "use_roof_tex", "roof_tex");
    m->set_shader_parameter("brick_normal", tex("brick", "normal"));
    m->set_shader_parameter("brick_rough", tex("brick", "rough"));
    m->set_shader_parameter("plain_normal", tex("concrete", "normal"));
    // Runs last, so a style entry named like a parameter set above takes its place.
    for (const auto& [key, value] : rest) {
        // Texts left here are texture names without a picture: passed on, but as nothing,
        // so a sampler of that name keeps its default.
        if (value.is<std::string>()) m->set_shader_parameter(key, ShaderParam());
        else m->set_shader_parameter(key, ShaderParam::from_variant(value));
    }
    return m;
}

Ref<ShaderMaterial> DressKit::ground(int kind, const Color& a, const Color& b, double wet) {
    std::string key = "ground" + std::to_string(kind) + _color_key(a) + _color_key(b);
    if (auto m = _cache.get_as<ShaderMaterial>(key)) return m;
    auto m = std::make_shared<ShaderMaterial>(shader_of(GROUND));
    m->set_shader_parameter("kind", kind);
    m->set_shader_parameter("color_a", a);
    m->set_shader_parameter("color_b", b);
    m->set_shader_parameter("wet", float(wet));
    // Kinds 1, 2 and 4 take the grass detail, kind 0 asphalt, and any other number concrete with a
    // tile of 3.
    bool grassy = kind == 1 || kind == 2 || kind == 4;
    const char* detail = kind == 0 ? "asphalt" : grassy ? "grass" : "concrete";
    m->set_shader_parameter("detail_normal", tex(detail, "normal"));
    m->set_shader_parameter("detail_rough", tex(detail, "rough"));
    m->set_shader_parameter("tile", kind == 0 ? 4.0f : grassy ? 2.5f : 3.0f);
    // The grass picture is optional. Without it these parameters are not set, and the shader works
    // from its defaults and the two colours.
    if (grassy) {
        if (auto g = t64("grass")) {
            m->set_shader_parameter("use_tex", true);
            m->set_shader_parameter("albedo_tex", g);
            m->set_shader_parameter("tex_tile", 5.0f);
            m->set_shader_parameter("tint_color", b);
            m->set_shader_parameter("tint", kind == 4 ? 0.5f : 0.38f);
        }
    }
    _cache.put(key, m);
    return m;
}

Ref<ShaderMaterial> DressKit::foliage(const Color& a, const Color& b) {
    std::string key = "fol" + _color_key(a) + _color_key(b);
    if (auto m = _cache.get_as<ShaderMaterial>(key)) return m;
    auto m = std::make_shared<ShaderMaterial>(shader_of(FOLIAGE));
    m->set_shader_parameter("color_a", a);
    m->set_shader_parameter("color_b", b);
    // As with the grass, a missing leaf picture leaves use_tex unset and the material is still
    // built and cached.
    if (auto leaf = t64("leaf_canopy")) {
        m->set_shader_parameter("use_tex", true);
        m->set_shader_parameter("leaf_tex", leaf);
    }
    _cache.put(key, m);
    return m;
}

Ref<StandardMaterial3D> DressKit::chain_link() {
    // Kept in its own slot instead of the cache, so a walk over the cache entries does not meet
    // it.
    if (_chain) return _chain;
    auto img = Image::create(64, 64);
    // The gaps start fully transparent; the alpha scissor below is what turns them into holes.
    img->fill(Color(0, 0, 0, 0));
    const Color wire = Color::html("c7ccdb");
    // Two three-pixel diagonals crossing once per tile join into diamonds when it repeats.
    for (int x = 0; x < 64; ++x)
        for (int w = 0; w < 3; ++w) {
            // The remainder carries a stroke across the tile's edge: x 63 with w 2 gives row 65,
            // which wraps to 1, so the wire runs on unbroken into the next repeat. Neither sum
            // goes below 0.
            img->set_pixel(x, (x + w) % 64, wire);
            img->set_pixel(x, (63 - x + w) % 64, wire);
        }
    // Mipmaps are averaged from the pixels, so this has to follow the drawing and precede the
    // texture.
    img->generate_mipmaps();
    auto m = std::make_shared<StandardMaterial3D>();
    m->albedo_texture = ImageTexture::create_from_image(img);
    // Scissoring draws or drops each pixel whole, so the fence needs no depth sorting. Smaller mip
    // levels blend wire with gap, and the threshold decides how much of that blend still counts as
    // wire.
    m->transparency = StandardMaterial3D::TRANSPARENCY_ALPHA_SCISSOR;
    m->alpha_scissor_threshold = 0.4f;
    // Both sides are drawn, as a fence is seen from either.
    m->cull_mode = StandardMaterial3D::CULL_DISABLED;
    m->metallic = 0.8f;
    m->roughness = 0.35f;
    m->uv1_triplanar = true;
    // Mapped in the object's own space, unlike painted(), so the mesh pattern moves along with a
    // fence that moves. A scale of 0.9 repeats it about every 1.11 units.
    m->uv1_world_triplanar = false;
    m->uv1_scale = Vec3(0.9f);
    _chain = m;
    return m;
}

// --- textures

Ref<Texture2D> DressKit::tex(const std::string& name, const std::string& layer) {
    // For example, brick and normal give assets/textures/cc0/brick_normal.jpg.
    std::string path = "assets/textures/cc0/" + name + "_" + layer + ".jpg";
    if (!ImageTexture::exists(path)) return nullptr;
    return ImageTexture::load(path);
}

Ref<Texture2D> DressKit::t64(const std::string& name) {
    // Lets callers pass an empty name for no picture, without a lookup of a file called just
    // .webp.
    if (name.empty()) return nullptr;
    std::string path = "assets/textures/t64/" + name + ".webp";
    if (!ImageTexture::exists(path)) return nullptr;
    return ImageTexture::load(path);
}

// --- meshes and nodes

MeshInstance3D* DressKit::part(Node3D* parent, Ref<Mesh> mesh, Ref<Material> mat, const Vec3& at, const Vec3& rot,
                               const Vec3& sc) {
    auto mi = std::make_unique<MeshInstance3D>(std::move(mesh));
    // The material is set on the node and not on the mesh, so one shared mesh can appear in many
    // materials.
    mi->material_override = std::move(mat);
    mi->set_position(at);
    mi->set_rotation(rot);
    mi->set_scale(sc);
    // The parent takes ownership; the returned pointer is for further settings, as BirdFlock does
    // to turn shadows off.
    return parent->add(std::move(mi));
}

Ref<BoxMesh> DressKit::box(const Vec3& size) { return std::make_shared<BoxMesh>(size); }

Ref<CylinderMesh> DressKit::cyl(double r_top, double r_bot, double h, int seg) {
    return std::make_shared<CylinderMesh>(float(r_top), float(r_bot), float(h), seg);
}

// Half as many rings as segments keeps the faces about square: 16 segments get 8 rings.
Ref<SphereMesh> DressKit::sphere(double r, int seg) { return std::make_shared<SphereMesh>(float(r), seg, seg / 2); }

Ref<CapsuleMesh> DressKit::capsule(double r, double h, int seg) {
    auto m = std::make_shared<CapsuleMesh>(float(r), float(h));
    m->radial_segments = seg;
    // The default 24 segments give 6 rings; below 8 segments the division would fall under 2, so 2
    // is the floor.
    m->rings = std::max(seg / 4, 2);
    return m;
}

namespace {
// Keeps whole triangles and cuts none, so the upper edge follows the mesh and may stand a little
// above the level. The output has no indices: each kept triangle brings its own three corners.
// Normals and UVs must be as many as the vertices.
SurfaceArrays below(const SurfaceArrays& s, float level) {
    SurfaceArrays a;
    auto index = [&](size_t i) { return s.indices.empty() ? uint32_t(i) : s.indices[i]; };
    const size_t n = s.indices.empty() ? s.vertices.size() : s.indices.size();
    for (size_t t = 0; t + 2 < n; t += 3) {
        const uint32_t k[3] = {index(t), index(t + 1), index(t + 2)};
        // A triangle is dropped when even its lowest corner is above the level; one that just
        // touches it stays.
        if (std::min({s.vertices[k[0]].y, s.vertices[k[1]].y, s.vertices[k[2]].y}) > level) continue;
        for (uint32_t v : k) {
            a.vertices.push_back(s.vertices[v]);
            a.normals.push_back(s.normals[v]);
            a.uvs.push_back(s.uvs[v]);
        }
    }
    return a;
}
}  // namespace

Ref<ArrayMesh> DressKit::bowl(double r, double level, int seg, int rings) {
    // Merely a source of triangles: below() copies what it keeps, so the sphere can go when the
    // call ends. The level is measured from its centre, so 0 keeps the lower half.
    SphereMesh sphere(float(r), seg, rings);
    auto m = std::make_shared<ArrayMesh>();
    m->add_surface_from_arrays(below(sphere.get_mesh_arrays(), float(level)));
    // The sphere's coarser copies, cut the same way, for a bowl far off.
    for (int l = 1; l <= Mesh::LOD_LEVELS; ++l)
        if (auto c = std::dynamic_pointer_cast<PrimitiveMesh>(sphere._lod(l))) {
            // Levels for which the sphere offers no primitive mesh are skipped, leaving the bowl
            // without a copy there.
            auto cm = std::make_shared<ArrayMesh>();
            cm->add_surface_from_arrays(below(c->get_mesh_arrays(), float(level)));
            m->set_lod(l, cm);
        }
    return m;
}

Ref<ArrayMesh> DressKit::disc(double r, int seg) {
    // Two segments would bring the cosine below to about 0 and the corners out to a huge distance;
    // zero would divide by zero.
    seg = std::max(seg, 3);
    // With r 1 and 4 segments the cosine is 0.707, so the corners lie at 1.414 and the middle of
    // each edge at 1.
    const float out = float(r / std::cos(M_PI / seg));  // the edges' midpoints on the circle
    SurfaceArrays a;
    for (int i = 0; i < seg; ++i) {
        const double t0 = 2.0 * M_PI * i / seg, t1 = 2.0 * M_PI * (i + 1) / seg;
        // Counter-clockwise seen from +y.
        const Vec3 tri[3] = {Vec3(0.0f), Vec3(float(std::cos(t0)) * out, 0.0f, -float(std::sin(t0)) * out),
                             Vec3(float(std::cos(t1)) * out, 0.0f, -float(std::sin(t1)) * out)};
        for (const Vec3& v : tri) {
            a.vertices.push_back(v);
            a.normals.push_back(Vec3(0, 1, 0));
            // The corner reach is scaled to the picture: the centre gets 0.5, a corner at x = out
            // gets 1.
            a.uvs.push_back(Vec2(0.5f + v.x / (2.0f * out), 0.5f + v.z / (2.0f * out)));
        }
    }
    auto m = std::make_shared<ArrayMesh>();
    m->add_surface_from_arrays(std::move(a));
    return m;
}

// --- CDs

void DressKit::_annulus(SurfaceArrays& a, float r_in, float r_out, float z, float facing, int segs) {
    // Triangles are appended to the given arrays, so several rings and bands can be gathered into
    // one surface. A facing of 0 counts as -z, both here and in the winding below.
    Vec3 n(0.0f, 0.0f, facing > 0 ? 1.0f : -1.0f);
    for (int i = 0; i < segs; ++i) {
        float t0 = float(2.0 * M_PI * i / segs), t1 = float(2.0 * M_PI * (i + 1) / segs);
        Vec3 i0(r_in * std::cos(t0), r_in * std::sin(t0), z), i1(r_in * std::cos(t1), r_in * std::sin(t1), z);
        Vec3 o0(r_out * std::cos(t0), r_out * std::sin(t0), z), o1(r_out * std::cos(t1), r_out * std::sin(t1), z);
        // Counter-clockwise seen from +z; the -z face takes the mirror order.
        Vec3 quad[6] = {i0, o0, o1, i0, o1, i1};
        if (facing <= 0) {
            std::swap(quad[1], quad[2]);
            std::swap(quad[4], quad[5]);
        }
        // The 0.72 is twice the outer radius of 0.36 that drop_mesh() uses, so x 0.36 gets u 1 and
        // the axis 0.5. A ring of another size would need another divisor to fill the picture.
        for (const Vec3& v : quad) {
            a.vertices.push_back(v);
            a.normals.push_back(n);
            // Planar UVs over the whole disc, so a shader can tell radius and angle apart.
            a.uvs.push_back(Vec2(v.x / 0.72f + 0.5f, 0.5f - v.y / 0.72f));
        }
    }
}

void DressKit::_rim(SurfaceArrays& a, float r, float z0, float z1, bool outward, int segs) {
    for (int i = 0; i < segs; ++i) {
        float t0 = float(2.0 * M_PI * i / segs), t1 = float(2.0 * M_PI * (i + 1) / segs);
        Vec3 d0(std::cos(t0), std::sin(t0), 0.0f), d1(std::cos(t1), std::sin(t1), 0.0f);
        Vec3 b0 = d0 * r + Vec3(0, 0, z0), b1 = d1 * r + Vec3(0, 0, z0);
        Vec3 u0 = d0 * r + Vec3(0, 0, z1), u1 = d1 * r + Vec3(0, 0, z1);
        // Counter-clockwise seen from outside the band; the swaps below turn it to be seen from
        // the axis, as the wall of the CD's hole is.
        Vec3 quad[6] = {b0, b1, u1, b0, u1, u0};
        if (!outward) {
            std::swap(quad[1], quad[2]);
            std::swap(quad[4], quad[5]);
        }
        for (const Vec3& v : quad) {
            // Taken from each corner's own direction, so neighbouring segments share normals and
            // the band shades as round. The radius must not be 0, which would leave nothing to
            // normalise.
            Vec3 d = glm::normalize(Vec3(v.x, v.y, 0.0f));
            a.vertices.push_back(v);
            a.normals.push_back(outward ? d : -d);
            a.uvs.push_back(Vec2(std::atan2(v.y, v.x) / float(2.0 * M_PI) + 0.5f, v.z > 0 ? 0.0f : 1.0f));
        }
    }
}

// The parts fit together by radius: a hole out to 0.055, the label from there to 0.17 and the disc
// on to 0.36. The label faces sit at 0.02, slightly proud of the disc's 0.018.
Ref<ArrayMesh> DressKit::drop_mesh() {
    if (auto m = _cache.get_as<ArrayMesh>("dropmesh")) return m;
    auto build = [](int segments) {
        SurfaceArrays disc;
        _annulus(disc, 0.17f, 0.36f, 0.018f, 1.0f, segments);
        _annulus(disc, 0.17f, 0.36f, -0.018f, -1.0f, segments);
        _rim(disc, 0.36f, -0.018f, 0.018f, true, segments);
        _rim(disc, 0.055f, -0.018f, 0.018f, false, segments);
        // Tangents come from positions, normals and UVs, so they are made once all the pieces are
        // in.
        generate_tangents(disc);
        SurfaceArrays label;
        _annulus(label, 0.055f, 0.17f, 0.02f, 1.0f, segments);
        _annulus(label, 0.055f, 0.17f, -0.02f, -1.0f, segments);
        generate_tangents(label);
        auto m = std::make_shared<ArrayMesh>();
        // The order fixes the surface numbers, disc 0 and label 1. The coarser copies use the same
        // builder, so a material set by surface fits them too.
        m->add_surface_from_arrays(std::move(disc));
        m->add_surface_from_arrays(std::move(label));
        return m;
    };
    auto m = build(CD_SEGMENTS);
    // Trails hold a hundred CDs or more, most of them small on screen.
    m->set_lod(1, build(CD_SEGMENTS * 3 / 5));
    m->set_lod(2, build(CD_SEGMENTS * 3 / 10));
    m->set_lod(3, build(CD_SEGMENTS / 5));
    // Stored once the coarser copies are attached, so a cached mesh comes complete.
    _cache.put("dropmesh", m);
    return m;
}

// One material serves all CDs; a parameter changed on it shows on each of them.
Ref<ShaderMaterial> DressKit::cd_material() {
    if (auto m = _cache.get_as<ShaderMaterial>("cdmat")) return m;
    auto m = std::make_shared<ShaderMaterial>(shader_of(CD));
    _cache.put("cdmat", m);
    return m;
}

Ref<StandardMaterial3D> DressKit::drop_material(int i) {
    // The key uses the wrapped number, so -1, 6 and 13 share one material and at most seven are
    // made.
    int k = wrap7(i);
    std::string key = "drop" + std::to_string(k);
    if (auto m = _cache.get_as<StandardMaterial3D>(key)) return m;
    const Color& c = DROP_COLORS[size_t(k)];
    auto m = std::make_shared<StandardMaterial3D>(c);
    m->roughness = 0.12f;
    m->metallic = 0.1f;
    m->emission_enabled = true;
    m->emission = c;
    // Set before put(), which records 0.6 as the base the beat pulse scales from.
    m->emission_energy_multiplier = 0.6f;
    m->rim_enabled = true;
    m->rim = 0.6f;
    _cache.put(key, m);
    return m;
}

