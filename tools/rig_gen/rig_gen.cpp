// Writes the hero's rigged model and the small test rigs as glTF binaries. The hero is built
// from simple solids (hoodie, jeans, sneakers, headphones, ears, tail, backpack) skinned to
// one skeleton with smooth weights at the bends, UV-mapped onto an albedo atlas painted here.
// Model conventions: faces +z, one unit per metre, feet at the origin.
//   rig_gen <out.glb> [--kind=hero|nolids|beanie|noskel|longlegs|tophat]
#include "engine/io/png.h"

#include <tiny_gltf.h>

#include <glm/glm.hpp>
#include <glm/gtc/matrix_transform.hpp>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

using glm::vec2;
using glm::vec3;
using glm::vec4;

namespace {

constexpr float PI = 3.14159265358979f;

struct Options {
    bool lids = true;       // eyelid bones and lid meshes (a newer rig)
    bool skeleton = true;   // skin and joints at all
    bool hat = true;        // the rig's own hat node "qz5_hat"
    bool beanie = false;    // a "beanie" node instead
    float legs = 1.0f;      // leg length factor (1: thigh 0.13, shin+foot 0.16)
    bool top_hat = false;   // only the older rig's separate top-hat model
};

// ---------------------------------------------------------------- skeleton

struct Bone {
    std::string name;
    int parent;
    vec3 pos;  // rest position in model space (bones carry no rest rotation)
};

struct Rig {
    std::vector<Bone> bones;
    int add(const std::string& name, const std::string& parent, vec3 pos) {
        int p = find(parent);
        bones.push_back({name, p, pos});
        return (int)bones.size() - 1;
    }
    int find(const std::string& name) const {
        for (size_t i = 0; i < bones.size(); ++i)
            if (bones[i].name == name) return (int)i;
        return -1;
    }
    vec3 at(const std::string& name) const { return bones[find(name)].pos; }
};

Rig make_rig(const Options& o) {
    Rig r;
    float up = (o.legs - 1.0f) * 0.29f;  // the upper body rides on the longer legs
    auto U = [&](float x, float y, float z) { return vec3(x, y + up, z); };
    r.add("root", "", {0, 0, 0});
    r.add("hips", "root", U(0, 0.30f, 0));
    r.add("spine", "hips", U(0, 0.36f, 0));
    r.add("head", "spine", U(0, 0.62f, 0));
    r.add("head_top", "head", U(0, 0.95f, 0));
    for (int s : {1, -1}) {
        std::string k = s > 0 ? "_l" : "_r";  // the hero's left is +x (he faces +z)
        float x = (float)s;
        r.add("ear" + k, "head", U(0.10f * x, 0.89f, -0.01f));
        r.add("ear" + k + "_2", "ear" + k, U(0.15f * x, 0.99f, -0.01f));
        if (o.lids) r.add("eyelid" + k, "head", U(0.06f * x, 0.82f, 0.13f));
        r.add("arm" + k, "spine", U(0.16f * x, 0.56f, 0));
        r.add("forearm" + k, "arm" + k, U(0.19f * x, 0.46f, 0.005f));
        r.add("thigh" + k, "hips", {0.07f * x, 0.29f * o.legs, 0});
        r.add("shin" + k, "thigh" + k, {0.07f * x, 0.16f * o.legs, 0.005f});
        r.add("foot" + k, "shin" + k, {0.07f * x, 0.035f * o.legs, 0});
    }
    r.add("tail", "hips", U(0, 0.30f, -0.11f));
    r.add("tail_2", "tail", U(0, 0.32f, -0.20f));
    r.add("tail_3", "tail_2", U(0, 0.37f, -0.27f));
    r.add("backpack", "spine", U(0, 0.55f, -0.13f));
    return r;
}

// ---------------------------------------------------------------- atlas

// Cells of the albedo atlas: 8 x 8 squares of 32 pixels.
enum Cell { HOODIE, HOODIE_DARK, WHITE, SKIN, JEANS, SNEAKER, CANS, EYE, PUPIL, PACK, PACK_DARK, EAR_IN, NOSE, HAT, HAT_BAND, CELLS };
const char* CELL_HEX[CELLS] = {"b3202d", "9e1825", "f4f1ea", "6e4429", "2b3a55", "c3202e", "16141b",
                               "ffffff", "15131a", "e39b2d", "7a4a12", "c98a7a", "2a1a14", "8c1c2c", "5a1020"};
constexpr int ATLAS = 256, CELL_PX = 32;

vec3 hex(const char* h) {
    unsigned v = 0;
    std::sscanf(h, "%x", &v);
    return vec3((v >> 16) & 255, (v >> 8) & 255, v & 255) / 255.0f;
}

uint32_t hash(uint32_t x) {
    x ^= x >> 16;
    x *= 0x7feb352dU;
    x ^= x >> 15;
    x *= 0x846ca68bU;
    x ^= x >> 16;
    return x;
}

std::vector<uint8_t> paint_atlas() {
    std::vector<uint8_t> px(ATLAS * ATLAS * 4, 255);
    for (int y = 0; y < ATLAS; ++y)
        for (int x = 0; x < ATLAS; ++x) {
            int cell = (y / CELL_PX) * (ATLAS / CELL_PX) + x / CELL_PX;
            vec3 c = cell < CELLS ? hex(CELL_HEX[cell]) : vec3(1, 0, 1);
            float n = (hash(uint32_t(x * 7919 + y * 104729)) & 255) / 255.0f - 0.5f;
            float k = 0.04f * n;
            if (cell == JEANS) k += ((x + y) % 4 < 2 ? 0.035f : -0.02f);   // twill
            if (cell == HOODIE || cell == HOODIE_DARK) k += (y % 3 == 0 ? -0.025f : 0.0f);  // knit rows
            if (cell == SKIN || cell == EAR_IN) k *= 1.6f;  // fur
            if (cell == HAT) {
                // Paisley: small pale teardrops with a curled tail, and cream specks between.
                const int lx = x % CELL_PX, ly = y % CELL_PX;
                const float dx = float(lx % 8) - 3.5f, dy = float(ly % 8) - 3.5f;
                const bool flip = ((lx / 8) + (ly / 8)) % 2 == 1;
                const float ex = flip ? -dx : dx;
                if (ex * ex / 4.0f + (dy + 0.5f) * (dy + 0.5f) / 2.2f < 1.0f || (ex > 1.5f && ex < 3.0f && dy < -1.5f && dy > -3.0f))
                    c = hex("d9536a");
                else if (lx % 8 == 7 && ly % 8 == 7)
                    c = hex("f4e3c8");
            }
            c = glm::clamp(c * (1.0f + k), 0.0f, 1.0f);
            uint8_t* p = &px[(y * ATLAS + x) * 4];
            p[0] = uint8_t(c.r * 255 + 0.5f), p[1] = uint8_t(c.g * 255 + 0.5f), p[2] = uint8_t(c.b * 255 + 0.5f);
        }
    return px;
}

// A parameter (0..1, 0..1) of a solid's surface mapped inside its atlas cell.
vec2 cell_uv(int cell, vec2 t) {
    int cx = cell % (ATLAS / CELL_PX), cy = cell / (ATLAS / CELL_PX);
    float inset = 3.0f / ATLAS, size = float(CELL_PX) / ATLAS;
    t = glm::clamp(t, 0.0f, 1.0f);
    return vec2(cx * size + inset + t.x * (size - 2 * inset), cy * size + inset + t.y * (size - 2 * inset));
}

// ---------------------------------------------------------------- solids

struct Solid {
    std::vector<vec3> pos, nrm;
    std::vector<vec2> t;  // surface parameter
    std::vector<uint32_t> idx;
};

// Halvings of every solid's columns and rows while the coarser bodies are built (0: full).
constexpr int BODY_LODS = 3;
int coarse = 0;

// Columns or rows at the current coarseness, kept at or above a floor (never raised to it).
// The last copy is for a figure a few pixels tall, where half the floor still reads round.
int thin(int n, int floor) {
    if (coarse >= BODY_LODS) floor = std::max(floor / 2, 2);
    return std::max(std::min(n, floor), n >> coarse);
}

// A grid of (cols + 1) x (rows + 1) vertices from f(u, v) -> (position, normal). Coarser
// bodies thin both, down to a floor; `min_rows` holds rows whose count the shape relies on.
template <class F>
Solid grid(int cols, int rows, F f, int min_rows = 4) {
    cols = thin(cols, 6);
    rows = thin(rows, min_rows);
    Solid s;
    for (int j = 0; j <= rows; ++j)
        for (int i = 0; i <= cols; ++i) {
            float u = float(i) / cols, v = float(j) / rows;
            auto [p, n] = f(u, v);
            s.pos.push_back(p);
            s.nrm.push_back(glm::normalize(n));
            s.t.push_back({u, v});
        }
    for (int j = 0; j < rows; ++j)
        for (int i = 0; i < cols; ++i) {
            uint32_t a = j * (cols + 1) + i, b = a + 1, c = a + cols + 1, d = c + 1;
            s.idx.insert(s.idx.end(), {a, c, b, b, c, d});
        }
    return s;
}

// An ellipsoid with its axes along the columns of `axes` (unit) and radii r.
Solid ellipsoid(vec3 c, vec3 r, glm::mat3 axes = glm::mat3(1.0f), int cols = 20, int rows = 12) {
    return grid(cols, rows, [&](float u, float v) {
        float th = v * PI, ph = -u * 2 * PI;  // this way round the faces wind outward
        vec3 d(std::sin(th) * std::cos(ph), std::cos(th), std::sin(th) * std::sin(ph));
        vec3 p = axes * (d * r);
        vec3 n = axes * (d / r);
        return std::pair{c + p, n};
    });
}

// A tapered tube from a (radius ra) to b (radius rb) with rounded ends.
Solid capsule(vec3 a, vec3 b, float ra, float rb, int cols = 16, int rows = 16) {
    vec3 ax = b - a;
    float len = glm::length(ax);
    vec3 w = ax / len;
    vec3 side = std::fabs(w.y) < 0.9f ? glm::normalize(glm::cross(w, vec3(0, 1, 0))) : glm::normalize(glm::cross(w, vec3(1, 0, 0)));
    vec3 fwd = glm::cross(side, w);
    return grid(cols, rows, [&](float u, float v) {
        // v: 0..0.25 cap at a, 0.25..0.75 the tube, 0.75..1 cap at b (so rows stay a multiple of 4).
        float ph = u * 2 * PI;
        vec3 ring = side * std::cos(ph) + fwd * std::sin(ph);
        vec3 p, n;
        if (v < 0.25f) {
            float th = (1.0f - v / 0.25f) * PI / 2;  // pi/2 at the pole
            p = a - w * (ra * std::sin(th)) + ring * (ra * std::cos(th));
            n = -w * std::sin(th) + ring * std::cos(th);
        } else if (v > 0.75f) {
            float th = (v - 0.75f) / 0.25f * PI / 2;
            p = b + w * (rb * std::sin(th)) + ring * (rb * std::cos(th));
            n = w * std::sin(th) + ring * std::cos(th);
        } else {
            float k = (v - 0.25f) / 0.5f;
            float r = ra + (rb - ra) * k;
            p = a + ax * k + ring * r;
            n = ring + w * ((ra - rb) / len);
        }
        return std::pair{p, n};
    }, 8);
}

// A box with slightly rounded look (flat faces, own normals).
Solid box(vec3 c, vec3 size) {
    Solid s;
    vec3 h = size * 0.5f;
    const vec3 N[6] = {{1, 0, 0}, {-1, 0, 0}, {0, 1, 0}, {0, -1, 0}, {0, 0, 1}, {0, 0, -1}};
    for (const vec3& n : N) {
        vec3 u = std::fabs(n.y) > 0.5f ? vec3(1, 0, 0) : vec3(0, 1, 0);
        vec3 v = glm::cross(n, u);
        uint32_t base = (uint32_t)s.pos.size();
        for (int k = 0; k < 4; ++k) {
            float a = (k == 1 || k == 2) ? 1.0f : -1.0f, b = k >= 2 ? 1.0f : -1.0f;
            s.pos.push_back(c + (n + u * a + v * b) * h);
            s.nrm.push_back(n);
            s.t.push_back({a * 0.5f + 0.5f, b * 0.5f + 0.5f});
        }
        s.idx.insert(s.idx.end(), {base, base + 1, base + 2, base, base + 2, base + 3});
    }
    return s;
}

// Part of a torus around c in the plane of e1, e2 (e1 x e2 its axis): the tube of radius tr
// on a ring of radius R, from angle a0 to a1 (0 = e1, turning toward e2).
Solid arc(vec3 c, float R, float tr, float a0, float a1, vec3 e1 = vec3(1, 0, 0), vec3 e2 = vec3(0, 1, 0)) {
    vec3 e3 = glm::cross(e1, e2);
    return grid(24, 8, [&](float u, float v) {
        float a = a0 + (a1 - a0) * u, b = -v * 2 * PI;  // this way round the faces wind outward
        vec3 ring = e1 * std::cos(a) + e2 * std::sin(a);
        vec3 n = ring * std::cos(b) + e3 * std::sin(b);
        return std::pair{c + ring * R + n * tr, n};
    });
}

// A disc-capped cylinder along axis (unit), centre c.
Solid cylinder(vec3 c, vec3 axis, float r, float h) {
    vec3 side = std::fabs(axis.y) < 0.9f ? glm::normalize(glm::cross(axis, vec3(0, 1, 0))) : vec3(1, 0, 0);
    vec3 fwd = glm::cross(side, axis);
    return grid(20, 6, [&](float u, float v) {
        float ph = u * 2 * PI;
        vec3 ring = side * std::cos(ph) + fwd * std::sin(ph);
        // v: bottom cap 0..1/6, wall, top cap 5/6..1.
        if (v < 1.0f / 6) return std::pair{c - axis * (h / 2) + ring * (r * v * 6), -axis};
        if (v > 5.0f / 6) return std::pair{c + axis * (h / 2) + ring * (r * (1 - v) * 6), axis};
        float k = (v - 1.0f / 6) / (4.0f / 6);
        return std::pair{c + axis * (h * (k - 0.5f)) + ring * r, ring};
    }, 6);
}

// A solid of revolution about +y through c: the profile's (radius, height) points, from the
// bottom on the axis round the outside to the top on the axis, so the faces wind outward.
Solid lathe(vec3 c, const std::vector<vec2>& profile, int cols = 28) {
    const int rows = int(profile.size()) - 1;
    return grid(cols, rows, [&](float u, float v) {
        const int k = std::clamp(int(std::lround(v * rows)), 0, rows);
        const vec2 prev = profile[std::max(k - 1, 0)], next = profile[std::min(k + 1, rows)];
        const vec2 t = next - prev;  // tangent along the profile; the outward normal is (t.y, -t.x)
        const float ph = u * 2 * PI;
        const vec3 ring(std::cos(ph), 0, std::sin(ph));
        return std::pair{c + ring * profile[k].x + vec3(0, profile[k].y, 0), ring * t.y + vec3(0, -t.x, 0)};
    }, rows);
}

// ---------------------------------------------------------------- the body mesh

struct Seg {
    int bone;
    vec3 a, b;
};

struct Body {
    std::vector<vec3> pos, nrm;
    std::vector<vec2> uv;
    std::vector<glm::u16vec4> joints;
    std::vector<vec4> weights;
    std::vector<uint32_t> idx;
};

float seg_dist(vec3 p, vec3 a, vec3 b) {
    vec3 ab = b - a;
    float l2 = glm::dot(ab, ab);
    float t = l2 > 0 ? std::clamp(glm::dot(p - a, ab) / l2, 0.0f, 1.0f) : 0.0f;
    return glm::length(p - (a + ab * t));
}

// Adds a solid painted with an atlas cell. Each vertex is weighted over the segments by
// inverse distance to the power `sharp` (so bends blend smoothly), best four kept.
void add(Body& body, const Solid& s, int cell, const std::vector<Seg>& segs, float sharp = 8.0f) {
    uint32_t base = (uint32_t)body.pos.size();
    for (size_t i = 0; i < s.pos.size(); ++i) {
        body.pos.push_back(s.pos[i]);
        body.nrm.push_back(s.nrm[i]);
        body.uv.push_back(cell_uv(cell, s.t[i]));
        std::vector<std::pair<float, int>> w;
        for (const Seg& g : segs) {
            if (g.bone < 0) continue;
            float d = std::max(seg_dist(s.pos[i], g.a, g.b), 0.004f);
            w.push_back({std::pow(1.0f / d, sharp), g.bone});
        }
        std::sort(w.begin(), w.end(), [](auto& x, auto& y) { return x.first > y.first; });
        w.resize(std::min<size_t>(w.size(), 4));
        float sum = 0;
        for (auto& e : w) sum += e.first;
        glm::u16vec4 j(0);
        vec4 wt(0);
        for (size_t k = 0; k < w.size(); ++k) {
            j[k] = (uint16_t)w[k].second;
            wt[k] = sum > 0 ? w[k].first / sum : 0;
        }
        if (w.empty()) wt.x = 1;
        body.joints.push_back(j);
        body.weights.push_back(wt);
    }
    for (uint32_t k : s.idx) body.idx.push_back(base + k);
}

Body make_body(const Rig& r, const Options& o) {
    Body b;
    float up = (o.legs - 1.0f) * 0.29f;
    auto U = [&](float x, float y, float z) { return vec3(x, y + up, z); };
    auto B = [&](const char* n) { return r.find(n); };
    auto P = [&](const char* n) { return r.find(n) >= 0 ? r.at(n) : vec3(0); };
    auto rigid = [&](const char* n) { return std::vector<Seg>{{B(n), P(n), P(n)}}; };

    // Legs (jeans) and sneakers.
    for (const char* k : {"_l", "_r"}) {
        std::string s = k;
        vec3 th = P(("thigh" + s).c_str()), sh = P(("shin" + s).c_str()), ft = P(("foot" + s).c_str());
        float x = th.x;
        std::vector<Seg> leg = {{B(("thigh" + s).c_str()), th + vec3(0, 0.02f, 0), sh},
                                {B(("shin" + s).c_str()), sh, ft},
                                {B(("foot" + s).c_str()), ft, ft + vec3(0, 0, 0.05f)}};
        add(b, capsule(vec3(x, th.y + 0.03f, 0), vec3(x, ft.y + 0.02f, 0.005f), 0.047f, 0.036f, 16, 24), JEANS, leg);
        auto foot = rigid(("foot" + s).c_str());
        add(b, box(vec3(x, 0.0125f, 0.025f), vec3(0.08f, 0.025f, 0.14f)), WHITE, foot);
        add(b, ellipsoid(vec3(x, 0.045f, 0.022f), vec3(0.038f, 0.03f, 0.065f)), SNEAKER, foot);
    }

    // Hoodie: torso, hood, pocket, drawstrings.
    std::vector<Seg> torso = {{B("hips"), U(0, 0.24f, 0), U(0, 0.36f, 0)}, {B("spine"), U(0, 0.36f, 0), U(0, 0.62f, 0)}};
    add(b, ellipsoid(U(0, 0.44f, 0), vec3(0.15f, 0.19f, 0.12f), glm::mat3(1.0f), 24, 16), HOODIE, torso, 4.0f);
    add(b, ellipsoid(U(0, 0.60f, -0.07f), vec3(0.12f, 0.06f, 0.075f)), HOODIE, rigid("spine"));
    add(b, box(U(0, 0.39f, 0.112f), vec3(0.13f, 0.06f, 0.02f)), HOODIE_DARK, torso, 4.0f);
    for (float x : {-0.03f, 0.03f}) add(b, box(U(x, 0.53f, 0.112f), vec3(0.01f, 0.08f, 0.01f)), WHITE, rigid("spine"));

    // Arms (sleeves) and hands.
    for (const char* k : {"_l", "_r"}) {
        std::string s = k;
        vec3 sh = P(("arm" + s).c_str()), el = P(("forearm" + s).c_str());
        vec3 wr = el + (el - sh) * 0.95f;
        std::vector<Seg> arm = {{B(("arm" + s).c_str()), sh, el}, {B(("forearm" + s).c_str()), el, wr}};
        add(b, capsule(sh, wr, 0.042f, 0.034f, 14, 20), HOODIE, arm);
        add(b, ellipsoid(wr + glm::normalize(wr - el) * 0.03f, vec3(0.036f, 0.04f, 0.036f)), SKIN, rigid(("forearm" + s).c_str()));
    }

    // Head: skull, muzzle, nose, eyes, lids, ears, headphones.
    auto head = rigid("head");
    vec3 hc = U(0, 0.78f, 0);
    add(b, ellipsoid(hc, vec3(0.16f, 0.15f, 0.15f), glm::mat3(1.0f), 24, 16), SKIN, head);
    add(b, ellipsoid(U(0, 0.745f, 0.13f), vec3(0.06f, 0.045f, 0.05f)), SKIN, head);
    add(b, ellipsoid(U(0, 0.765f, 0.18f), vec3(0.022f, 0.017f, 0.015f)), NOSE, head);
    // The older rig has big round eyes at the centres its shader lids are built around, with
    // a brow of fur just above each that the lids take their colour from.
    if (!o.lids)
        for (vec3 c : {vec3(0.1063f, 0.8326f, 0.1742f), vec3(-0.1032f, 0.8337f, 0.172f)}) {
            add(b, ellipsoid(U(c.x, c.y, c.z), vec3(0.065f, 0.06f, 0.05f)), EYE, head);
            add(b, ellipsoid(U(c.x, c.y, c.z + 0.045f), vec3(0.024f, 0.028f, 0.01f)), PUPIL, head);
            add(b, ellipsoid(U(c.x, c.y + 0.072f, c.z + 0.011f), vec3(0.05f, 0.012f, 0.02f)), SKIN, head);
        }
    for (float x : {-0.06f, 0.06f}) {
        if (!o.lids) break;
        add(b, ellipsoid(U(x, 0.82f, 0.125f), vec3(0.035f)), EYE, head);
        add(b, ellipsoid(U(x, 0.82f, 0.157f), vec3(0.016f, 0.018f, 0.008f)), PUPIL, head);
        if (o.lids) {
            // The upper lid: a shell over the eye, folded up and back while open.
            int lid = B(x > 0 ? "eyelid_l" : "eyelid_r");
            vec3 ec = U(x, 0.82f, 0.13f);
            Solid shell = grid(16, 6, [&](float u, float v) {
                float th = v * 0.5f * PI, ph = u * PI;  // upper back quarter
                vec3 d(std::cos(ph) * std::sin(th + 0.01f), std::cos(th), -std::sin(ph) * std::sin(th + 0.01f));
                return std::pair{ec + d * 0.039f, d};
            });
            add(b, shell, SKIN, {{lid, ec, ec}});
        }
    }
    for (const char* k : {"_l", "_r"}) {
        std::string s = k;
        vec3 e1 = P(("ear" + s).c_str()), e2 = P(("ear" + s + "_2").c_str());
        vec3 tip = e2 + (e2 - e1) * 0.8f;
        std::vector<Seg> ear = {{B(("ear" + s).c_str()), e1, e2}, {B(("ear" + s + "_2").c_str()), e2, tip}};
        add(b, capsule(e1 - (e2 - e1) * 0.15f, tip, 0.045f, 0.02f, 12, 16), SKIN, ear);
        add(b, capsule(e1 + vec3(0, 0, 0.02f), tip + vec3(0, -0.01f, 0.018f), 0.028f, 0.01f, 10, 12), EAR_IN, ear);
    }
    for (float x : {-1.0f, 1.0f}) add(b, cylinder(U(0.165f * x, 0.78f, 0), vec3(1, 0, 0), 0.062f, 0.045f), CANS, head);
    add(b, arc(hc, 0.17f, 0.016f, 0.0f, PI), CANS, head);

    // Tail and backpack.
    vec3 t1 = P("tail"), t2 = P("tail_2"), t3 = P("tail_3"), tip = t3 + (t3 - t2) * 0.9f;
    std::vector<Seg> tail = {{B("tail"), t1, t2}, {B("tail_2"), t2, t3}, {B("tail_3"), t3, tip}};
    add(b, capsule(t1 + vec3(0, 0, 0.03f), tip, 0.032f, 0.02f, 12, 24), SKIN, tail, 6.0f);
    auto pack = rigid("backpack");
    add(b, box(U(0, 0.45f, -0.165f), vec3(0.2f, 0.22f, 0.09f)), PACK, pack);
    add(b, box(U(0, 0.40f, -0.215f), vec3(0.14f, 0.08f, 0.02f)), PACK_DARK, pack);
    // Shoulder straps over the hoodie.
    for (float x : {-0.075f, 0.075f})
        add(b, arc(U(x, 0.49f, -0.005f), 0.118f, 0.011f, 0.1f, PI - 0.35f, vec3(0, 0, -1), vec3(0, 1, 0)), PACK_DARK, torso, 4.0f);
    return b;
}

// ---------------------------------------------------------------- glTF writing

struct Writer {
    tinygltf::Model m;
    std::vector<unsigned char>& buf() { return m.buffers[0].data; }
    Writer() { m.buffers.emplace_back(); }

    int view(const void* data, size_t bytes, int target) {
        while (buf().size() % 4) buf().push_back(0);
        tinygltf::BufferView v;
        v.buffer = 0;
        v.byteOffset = buf().size();
        v.byteLength = bytes;
        v.target = target;
        const unsigned char* p = (const unsigned char*)data;
        buf().insert(buf().end(), p, p + bytes);
        m.bufferViews.push_back(v);
        return (int)m.bufferViews.size() - 1;
    }
    template <class T>
    int accessor(const std::vector<T>& data, int comp_type, int type, int target, bool minmax = false) {
        tinygltf::Accessor a;
        a.bufferView = view(data.data(), data.size() * sizeof(T), target);
        a.componentType = comp_type;
        a.type = type;
        a.count = data.size();
        if (minmax && !data.empty()) {
            const float* f = (const float*)data.data();
            int n = tinygltf::GetNumComponentsInType(type);
            a.minValues.assign(n, 1e30);
            a.maxValues.assign(n, -1e30);
            for (size_t i = 0; i < data.size(); ++i)
                for (int c = 0; c < n; ++c) {
                    a.minValues[c] = std::min(a.minValues[c], (double)f[i * n + c]);
                    a.maxValues[c] = std::max(a.maxValues[c], (double)f[i * n + c]);
                }
        }
        m.accessors.push_back(a);
        return (int)m.accessors.size() - 1;
    }
    int node(const std::string& name, vec3 t = vec3(0)) {
        tinygltf::Node n;
        n.name = name;
        if (t != vec3(0)) n.translation = {t.x, t.y, t.z};
        m.nodes.push_back(n);
        return (int)m.nodes.size() - 1;
    }
    int material(const std::string& name, vec3 srgb, int texture = -1, float rough = 0.8f) {
        tinygltf::Material mat;
        mat.name = name;
        auto lin = [](float c) { return c <= 0.04045f ? c / 12.92f : std::pow((c + 0.055f) / 1.055f, 2.4f); };
        mat.pbrMetallicRoughness.baseColorFactor = {lin(srgb.r), lin(srgb.g), lin(srgb.b), 1.0};
        mat.pbrMetallicRoughness.baseColorTexture.index = texture;
        mat.pbrMetallicRoughness.metallicFactor = 0.0;
        mat.pbrMetallicRoughness.roughnessFactor = rough;
        m.materials.push_back(mat);
        return (int)m.materials.size() - 1;
    }
    // A plain mesh of one solid list, no skin.
    int plain_mesh(const std::string& name, const std::vector<std::pair<Solid, int>>& solids) {
        Body b;
        for (auto& [s, cell] : solids) add(b, s, cell, {});
        return mesh(name, b, false, -1);
    }
    int mesh(const std::string& name, const Body& b, bool skinned, int material_index) {
        tinygltf::Primitive p;
        p.mode = TINYGLTF_MODE_TRIANGLES;
        p.attributes["POSITION"] = accessor(b.pos, TINYGLTF_COMPONENT_TYPE_FLOAT, TINYGLTF_TYPE_VEC3, TINYGLTF_TARGET_ARRAY_BUFFER, true);
        p.attributes["NORMAL"] = accessor(b.nrm, TINYGLTF_COMPONENT_TYPE_FLOAT, TINYGLTF_TYPE_VEC3, TINYGLTF_TARGET_ARRAY_BUFFER);
        p.attributes["TEXCOORD_0"] = accessor(b.uv, TINYGLTF_COMPONENT_TYPE_FLOAT, TINYGLTF_TYPE_VEC2, TINYGLTF_TARGET_ARRAY_BUFFER);
        if (skinned) {
            p.attributes["JOINTS_0"] = accessor(b.joints, TINYGLTF_COMPONENT_TYPE_UNSIGNED_SHORT, TINYGLTF_TYPE_VEC4, TINYGLTF_TARGET_ARRAY_BUFFER);
            p.attributes["WEIGHTS_0"] = accessor(b.weights, TINYGLTF_COMPONENT_TYPE_FLOAT, TINYGLTF_TYPE_VEC4, TINYGLTF_TARGET_ARRAY_BUFFER);
        }
        p.indices = accessor(b.idx, TINYGLTF_COMPONENT_TYPE_UNSIGNED_INT, TINYGLTF_TYPE_SCALAR, TINYGLTF_TARGET_ELEMENT_ARRAY_BUFFER);
        p.material = material_index;
        tinygltf::Mesh me;
        me.name = name;
        me.primitives.push_back(p);
        m.meshes.push_back(me);
        return (int)m.meshes.size() - 1;
    }
};

bool write_rig(const std::filesystem::path& out, const Options& o) {
    Writer w;
    Rig rig = make_rig(o);

    // The atlas, embedded as PNG.
    std::vector<uint8_t> px = paint_atlas();
    std::optional<std::string> png = eng::encode_png(ATLAS, ATLAS, px.data());
    if (!png) return false;
    tinygltf::Image img;
    img.name = "qz5_albedo";
    img.mimeType = "image/png";
    img.bufferView = w.view(png->data(), png->size(), 0);
    w.m.bufferViews.back().target = 0;
    w.m.images.push_back(img);
    tinygltf::Sampler smp;
    smp.magFilter = TINYGLTF_TEXTURE_FILTER_LINEAR;
    smp.minFilter = TINYGLTF_TEXTURE_FILTER_LINEAR_MIPMAP_LINEAR;
    w.m.samplers.push_back(smp);
    tinygltf::Texture tex;
    tex.source = 0;
    tex.sampler = 0;
    w.m.textures.push_back(tex);
    int body_mat = w.material("qz5_body", vec3(1), 0, 0.85f);

    tinygltf::Scene scene;
    scene.name = "qz5_rigged";
    int top = w.node("qz5_rigged");
    scene.nodes.push_back(top);

    if (o.top_hat) {
        // The older rig's top hat: brim, tall crown and band, its brim 0.1 above the origin.
        int hm = w.plain_mesh("zoq_tophat", {{cylinder(vec3(0, 0.105f, 0), vec3(0, 1, 0), 0.16f, 0.012f), HAT},
                                             {cylinder(vec3(0, 0.2f, 0), vec3(0, 1, 0), 0.1f, 0.19f), HAT},
                                             {cylinder(vec3(0, 0.13f, 0), vec3(0, 1, 0), 0.103f, 0.035f), HAT_BAND}});
        w.m.meshes[hm].primitives[0].material = body_mat;
        int n = w.node("zoq_tophat");
        w.m.nodes[n].mesh = hm;
        w.m.nodes[top].children.push_back(n);
    }
    Body body = o.top_hat ? Body{} : make_body(rig, o);
    int body_node = -1;
    // Coarser copies of the body for a small image and the shadow map, each halving the
    // solids' columns and rows once more; the loader makes them the body's levels of detail.
    std::vector<int> lod_nodes;
    if (!o.top_hat) {
        int body_mesh = w.mesh("body", body, o.skeleton, body_mat);
        body_node = w.node("body");
        w.m.nodes[body_node].mesh = body_mesh;
        w.m.nodes[top].children.push_back(body_node);
        for (int level = 1; level <= BODY_LODS; ++level) {
            coarse = level;
            const std::string name = "qz5_lod" + std::to_string(level);
            int lm = w.mesh(name, make_body(rig, o), o.skeleton, body_mat);
            coarse = 0;
            int n = w.node(name);
            w.m.nodes[n].mesh = lm;
            w.m.nodes[top].children.push_back(n);
            lod_nodes.push_back(n);
        }
    }

    std::vector<int> bone_node(rig.bones.size(), -1);
    if (o.skeleton) {
        int arm = w.node("Armature");
        w.m.nodes[top].children.push_back(arm);
        for (size_t i = 0; i < rig.bones.size(); ++i) {
            const Bone& bn = rig.bones[i];
            vec3 local = bn.pos - (bn.parent >= 0 ? rig.bones[bn.parent].pos : vec3(0));
            bone_node[i] = w.node(bn.name, local);
            if (bn.parent >= 0) w.m.nodes[bone_node[bn.parent]].children.push_back(bone_node[i]);
            else w.m.nodes[arm].children.push_back(bone_node[i]);
        }
        std::vector<glm::mat4> ibm;
        tinygltf::Skin skin;
        skin.name = "qz5_skin";
        for (size_t i = 0; i < rig.bones.size(); ++i) {
            skin.joints.push_back(bone_node[i]);
            ibm.push_back(glm::translate(glm::mat4(1.0f), -rig.bones[i].pos));
        }
        skin.inverseBindMatrices = w.accessor(ibm, TINYGLTF_COMPONENT_TYPE_FLOAT, TINYGLTF_TYPE_MAT4, 0);
        skin.skeleton = bone_node[0];
        w.m.skins.push_back(skin);
        w.m.nodes[body_node].skin = 0;
        for (int n : lod_nodes) w.m.nodes[n].skin = 0;
    }

    // Headwear of the rig itself, riding the hat bone (or the head top without a skeleton).
    int hat_parent = o.skeleton ? bone_node[rig.find("head_top")] : top;
    vec3 hat_at = o.skeleton ? vec3(0, -0.02f, 0) : rig.at("head_top");
    if (o.hat) {
        // The paisley bucket hat, pulled down over the skull (its node sits on the top of the
        // skull): a soft, slightly tapered crown and a brim that slopes down all round, clear
        // of the eyes and over the headphone cups; the ears come up through it.
        const std::vector<vec2> crown = {{0.0f, -0.03f},   {0.148f, -0.062f}, {0.143f, -0.03f}, {0.135f, 0.03f},
                                         {0.118f, 0.055f}, {0.07f, 0.066f},   {0.0f, 0.068f}};
        const std::vector<vec2> brim = {{0.0f, -0.05f},   {0.15f, -0.066f}, {0.228f, -0.092f},
                                        {0.232f, -0.083f}, {0.15f, -0.052f}, {0.0f, -0.04f}};
        const std::vector<vec2> band = {{0.0f, -0.06f}, {0.15f, -0.058f}, {0.146f, -0.036f}, {0.0f, -0.036f}};
        int hm = w.plain_mesh("qz5_hat", {{lathe(vec3(0), crown), HAT}, {lathe(vec3(0), brim), HAT}, {lathe(vec3(0), band), HAT_BAND}});
        w.m.meshes[hm].primitives[0].material = body_mat;
        int n = w.node("qz5_hat", hat_at);
        w.m.nodes[n].mesh = hm;
        w.m.nodes[hat_parent].children.push_back(n);
    }
    if (o.beanie) {
        int hm = w.plain_mesh("beanie", {{ellipsoid(vec3(0, -0.06f, 0), vec3(0.165f, 0.11f, 0.16f)), HOODIE},
                                         {ellipsoid(vec3(0, 0.06f, 0), vec3(0.04f)), WHITE}});
        w.m.meshes[hm].primitives[0].material = body_mat;
        int n = w.node("beanie", hat_at);
        w.m.nodes[n].mesh = hm;
        w.m.nodes[hat_parent].children.push_back(n);
    }

    w.m.scenes.push_back(scene);
    w.m.defaultScene = 0;
    w.m.asset.version = "2.0";
    w.m.asset.generator = "qz5 rig_gen";
    std::filesystem::create_directories(out.parent_path());
    std::filesystem::path tmp = out;
    tmp += ".tmp";
    tinygltf::TinyGLTF gltf;
    if (!gltf.WriteGltfSceneToFile(&w.m, tmp.string(), true, true, false, true)) return false;
    std::error_code ec;
    std::filesystem::rename(tmp, out, ec);
    return !ec;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: rig_gen <out.glb> [--kind=hero|nolids|beanie|noskel|longlegs|tophat]\n");
        return 2;
    }
    Options o;
    std::string kind = "hero";
    for (int i = 2; i < argc; ++i)
        if (std::strncmp(argv[i], "--kind=", 7) == 0) kind = argv[i] + 7;
    if (kind == "nolids") o.lids = false;
    else if (kind == "beanie") o.hat = false, o.beanie = true, o.lids = false;
    else if (kind == "noskel") o.skeleton = false;
    else if (kind == "longlegs") o.legs = 2.0f;
    else if (kind == "tophat") o.top_hat = true, o.skeleton = false, o.hat = false;
    else if (kind != "hero") {
        std::fprintf(stderr, "rig_gen: unknown kind %s\n", kind.c_str());
        return 2;
    }
    if (!write_rig(argv[1], o)) {
        std::fprintf(stderr, "rig_gen: could not write %s\n", argv[1]);
        return 1;
    }
    return 0;
}
