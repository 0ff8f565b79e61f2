/*
 * Draws an arc-shaped trail that grows out from its start, then shrinks towards its head and
 * fades, all as a function of age over life. spawn fills a node from a config map and hands it to
 * the parent; entering the tree gives it a mesh and the shared material, and _process then
 * advances age and calls _build again. _build turns age into two arc fractions and a fade, which
 * _strip turns into vertices through _circle.
 */
#include "anim/swoosh64.h"

#include "core/cache_registry.h"

#include <algorithm>
#include <cmath>

using eng::Color;
using eng::Vec3;

namespace {
constexpr float DEG = 0.017453292519943295f, PI = 3.14159265358979f;
eng::Ref<eng::StandardMaterial3D> g_material;
// Registers clear_caches during static initialisation, so the material can be dropped through the
// registry.
CacheRegistry::Entry g_registered("Swoosh64", &Swoosh64::clear_caches, CacheRegistry::SWOOSH_64);

float smoothstep(float a, float b, float x) {
    float c = std::clamp((x - a) / (b - a), 0.0f, 1.0f);
    return c * c * (3 - 2 * c);
}
}  // namespace

Swoosh64::Swoosh64() { set_name("Swoosh64"); }

eng::Ref<eng::StandardMaterial3D> Swoosh64::shared_material() {
    if (!g_material) {
        auto m = std::make_shared<eng::StandardMaterial3D>();
        m->shading_mode = eng::StandardMaterial3D::SHADING_MODE_UNSHADED;
        m->transparency = eng::StandardMaterial3D::TRANSPARENCY_ALPHA;
        // Tint and fade travel in the vertex colours, which lets trails of different ages share
        // one material.
        m->vertex_color_use_as_albedo = true;
        m->cull_mode = eng::StandardMaterial3D::CULL_DISABLED;
        m->cast_shadows = false;
        g_material = m;
    }
    return g_material;
}

// Trails still alive keep their material through material_override; the next shared_material call
// makes a new one.
void Swoosh64::clear_caches() { g_material.reset(); }

Swoosh64* Swoosh64::spawn(eng::Node* parent, const std::map<std::string, eng::Variant>& cfg) {
    auto s = std::make_unique<Swoosh64>();
    auto num = [&](const char* k, double def) {
        auto it = cfg.find(k);
        return it == cfg.end() ? def : it->second.as_number(def);
    };
    s->a0 = (float)num("a0", -100);
    s->a1 = (float)num("a1", 10);
    s->radius = (float)num("r", 0.55);
    s->height = (float)num("h", 0.45);
    s->width = (float)num("w", 0.16);
    s->life = num("life", 0.2);
    if (auto it = cfg.find("axis"); it != cfg.end()) s->axis = it->second.as_string("y");
    // The parent takes ownership; with a null parent the node dies here with s. The returned
    // pointer is good only until the trail frees itself.
    return parent ? parent->add(std::move(s)) : nullptr;
}

void Swoosh64::_enter_tree() {
    if (!_mesh) _mesh = std::make_shared<eng::ImmediateMesh>();
    mesh = _mesh;
    cast_shadow = SHADOW_CASTING_SETTING_OFF;
    material_override = shared_material();
    _build();
}

void Swoosh64::_process(double dt) {
    age += dt;
    if (age >= life) {
        queue_free();
        return;
    }
    _build();
}

// Angle 0 points to -Z on the flat arc and straight up for axis "x". Any other axis string gives
// the flat arc.
Vec3 Swoosh64::_circle(float a, float r, float l) const {
    float s = std::sin(a * DEG), c = std::cos(a * DEG);
    if (axis == "x") return {l, height + c * r, -s * r};
    return {-s * r, height + l, -c * r};
}

int Swoosh64::_build() {
    _mesh->clear_surfaces();
    float u = std::clamp((float)(age / std::max(life, 1e-6)), 0.0f, 1.0f);
    // The head eases out to 1 by u = 0.45; the tail waits until u = 0.2, then catches up at u = 1.
    // At u = 0.5 head is 1 and tail 0.375 squared, about 0.14.
    float hd = 1 - std::min(u / 0.45f, 1.0f);
    float head = 1 - hd * hd;
    float tl = std::clamp((u - 0.2f) / 0.8f, 0.0f, 1.0f);
    float tail = tl * tl;
    if (head - tail < 0.01f) return 0;
    // Full strength until u = 0.55; at u = 0.775 half the alpha is left.
    float fade = 1 - smoothstep(0.55f, 1, u);
    float span = head - tail;
    Color white(1, 1, 1, std::min(color.a, 1.0f));
    auto scaled = [&](float k) { return color.with_alpha(color.a * k); };
    _strip(tail, head, width, 0, true, color, 0.08f, fade);                                          // body
    // At the head the taper is 0.75, so the body's rim lies 0.375 widths out and this edge
    // straddles it.
    _strip(tail + 0.3f * span, head, 0.18f * width, 0.42f * width, true, white, 1, fade);           // edge
    _strip(tail + 0.3f * span, head, 0.45f * width, 0.25f * width, false, scaled(0.32f), 1, fade);  // cross
    _strip(tail + 0.25f * span, tail + 0.85f * span, 0.1f * width, 0.85f * width, true, scaled(0.6f), 1, fade);
    _strip(tail + 0.45f * span, tail + 0.95f * span, 0.08f * width, 1.15f * width, true, scaled(0.6f), 1, fade);
    return 5;
}

// A triangle strip of 22 segments from fraction p to q of the arc, tapering to nothing at its
// trailing end and brightening toward the head.
void Swoosh64::_strip(float p, float q, float strip_w, float offset, bool radial, const Color& c, float inner_alpha, float fade) {
    _mesh->surface_begin(eng::SurfaceArrays::PRIMITIVE_TRIANGLE_STRIP);
    for (int i = 0; i <= 22; ++i) {
        float k = i / 22.0f;
        float f = p + k * (q - p);
        float a = a0 + f * (a1 - a0);
        float taper = std::sin(k * PI / 2) * (1 - 0.25f * k);
        float w = strip_w * taper;
        Color col = c.with_alpha(c.a * fade * (0.15f + 0.85f * k));
        // Radial strips spread their width in the circle's plane; the other kind spreads it along
        // the axis.
        if (radial) {
            _mesh->surface_set_color(col);
            _mesh->surface_add_vertex(_circle(a, radius + offset + w / 2, 0));
            _mesh->surface_set_color(col.with_alpha(col.a * inner_alpha));
            _mesh->surface_add_vertex(_circle(a, radius + offset - w / 2, 0));
        } else {
            _mesh->surface_set_color(col);
            _mesh->surface_add_vertex(_circle(a, radius + offset, w / 2));
            _mesh->surface_add_vertex(_circle(a, radius + offset, -w / 2));
        }
    }
    _mesh->surface_end();
}
