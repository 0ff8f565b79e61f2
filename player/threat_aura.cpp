// The threat aura: finds the nearest spirit that targets the hero or boss within 40 m, eases
// its strength in and out, and drives the foot ring and the edge glow from it.
#include "player/threat_aura.h"

#include "core/sfx.h"
#include "engine/physics/physics_space.h"
#include "engine/render/camera_3d.h"
#include "engine/render/canvas_shader.h"
#include "engine/render/material.h"
#include "engine/render/mesh_instance_3d.h"
#include "engine/render/primitive_mesh.h"
#include "engine/render/render_scene.h"
#include "engine/scene/scene_tree.h"
#include "engine/ui/canvas_layer.h"
#include "engine/ui/texture_rect.h"
#include "player/hero_world.h"
#include "player/qz5_player.h"

#include <algorithm>
#include <cmath>

using eng::Color;
using eng::Vec2;
using eng::Vec3;

// The uniform names a and dir are the ones the constructor and _update set by string, so they must
// be changed together. edge_opacity repeats this arithmetic.
const char* const ThreatAura::EDGE_SHADER = R"(
// Red at the screen's edges, along a square outline, weighted toward the threat's side.
uniform float a = 0.0;
uniform vec2 dir = vec2(0.0, 0.0);

void fragment() {
    vec2 p = vec2(SCREEN_UV.x, 1.0 - SCREEN_UV.y) * 2.0 - 1.0;  // y down, as the screen counts it
    float e = smoothstep(0.5, 1.0, max(abs(p.x), abs(p.y)));
    float side = 0.6;
    if (length(dir) > 0.01) {
        // The centre has no direction; e is 0 there anyway.
        side = length(p) > 0.0 ? clamp(dot(normalize(p), normalize(dir)), 0.0, 1.0) : 0.0;
    }
    float w = 0.12 + 1.6 * side * side;
    COLOR = vec4(1.0, 0.08, 0.12, clamp(e * a * w, 0.0, 0.8));
}
)";

ThreatAura::ThreatAura() : eng::Node3D("ThreatAura") {
    auto torus = std::make_shared<eng::TorusMesh>(0.95f, 1.2f);
    torus->rings = 40;
    // Starts with zero alpha; _update raises it with the threat's strength.
    _ring_mat = std::make_shared<eng::StandardMaterial3D>(Color(1.0f, 0.12f, 0.15f, 0.0f));
    _ring_mat->shading_mode = eng::StandardMaterial3D::SHADING_MODE_UNSHADED;
    _ring_mat->transparency = eng::StandardMaterial3D::TRANSPARENCY_ALPHA;
    _ring_mat->cast_shadows = false;
    _ring = add<eng::MeshInstance3D>(torus);
    _ring->set_name("Ring");
    _ring->material_override = _ring_mat;
    _ring->cast_shadow = eng::GeometryInstance3D::SHADOW_CASTING_SETTING_OFF;
    _ring->set_scale(Vec3(1.0f, RING_FLAT, 1.0f));
    _ring->hide();

    _layer = add<eng::CanvasLayer>(LAYER, "ThreatGlow");
    _glow_mat = std::make_shared<eng::CanvasMaterial>(std::make_shared<eng::CanvasShader>(EDGE_SHADER));
    _glow_mat->set_shader_parameter("a", 0.0f);
    _glow_mat->set_shader_parameter("dir", Vec2(0.0f));
    _glow = _layer->add_with<eng::ColorRect>([&](eng::ColorRect* _glow) {
        _glow->set_name("Glow");
        _glow->set_anchors_and_offsets_preset(eng::Control::PRESET_FULL_RECT);
        // The rectangle covers the whole window, so it must let the mouse through to whatever lies
        // beneath.
        _glow->mouse_filter = eng::Control::MOUSE_FILTER_IGNORE;
        _glow->material = _glow_mat;
        _glow->hide();
    }, Color(1, 1, 1, 1));

    // Parent movement no longer carries the aura; _update places it in world space itself.
    set_as_top_level(true);
}

ThreatAura::~ThreatAura() = default;

int64_t ThreatAura::_now_ms() const { return _clock ? _clock() : Sfx::now_msec(); }

void ThreatAura::_process(double dt) { _update(dt); }

// Distances are measured from p, the hero's feet. The result is empty when there is no main or
// nothing qualifies.
std::optional<Vec3> ThreatAura::_nearest_threat(const Vec3& p) const {
    if (!main) return std::nullopt;
    std::optional<Vec3> best;
    float best_d = 0.0f;
    auto consider = [&](const Vec3& at) {
        const float d = glm::distance(at, p);
        if (!best || d < best_d) {  // strictly nearer: the first found wins a tie
            best = at;
            best_d = d;
        }
    };
    main->each_threat([&](eng::Node3D* n, bool boss) {
        if (!boss) {
            // A spirit counts only if _targeting is set and confirms it; no distance is tested
            // here.
            if (_targeting && _targeting(n)) consider(n->get_global_position());
            return;
        }
        // A boss needs no targeting check, but must be visible, nearer than BOSS_RANGE and not
        // reported dead. With _alive unset it passes as alive.
        if (!n->is_visible_in_tree()) return;
        const Vec3 at = n->get_global_position();
        if (glm::distance(at, p) >= BOSS_RANGE) return;
        if (_alive && !_alive(n)) return;
        consider(at);
    });
    return best;
}

// Turns a world offset into a screen direction by measuring it along the camera's right and
// forward axes, flattened to the ground. The y is negated because the screen counts downward: for
// an unturned camera, (3, 0, -4) gives (3, -4), right and up.
std::optional<Vec2> ThreatAura::screen_offset(const eng::Transform3D& camera, const Vec3& d) {
    Vec3 r = camera.basis[0];
    Vec3 f = -camera.basis[2];
    r.y = 0.0f;
    f.y = 0.0f;
    // A camera looking straight up or down has no forward left after flattening, and normalizing
    // it would divide by almost zero.
    if (glm::length(r) < 1e-4f || glm::length(f) < 1e-4f) return std::nullopt;
    r = glm::normalize(r);
    f = glm::normalize(f);
    return Vec2(glm::dot(d, r), -glm::dot(d, f));
}

float ThreatAura::edge_opacity(const Vec2& p, const Vec2& dir, float a) {
    const float m = std::max(std::abs(p.x), std::abs(p.y));
    const float t = std::clamp((m - 0.5f) / 0.5f, 0.0f, 1.0f);
    const float e = t * t * (3.0f - 2.0f * t);
    float side = 0.6f;
    if (glm::length(dir) > 0.01f)
        side = glm::length(p) > 0.0f ? std::clamp(glm::dot(glm::normalize(p), glm::normalize(dir)), 0.0f, 1.0f) : 0.0f;
    const float w = 0.12f + 1.6f * side * side;
    return std::clamp(e * a * w, 0.0f, 0.8f);
}

void ThreatAura::_update(double dt) {
    // A missing hero yields no threat, so the aura fades out instead of stopping abruptly.
    QZ5Player* hero = main ? main->hero() : nullptr;
    const std::optional<Vec3> feet = hero ? std::optional<Vec3>(hero->get_global_position()) : std::nullopt;
    const std::optional<Vec3> threat = feet ? _nearest_threat(*feet) : std::nullopt;

    if (threat && is_inside_tree()) {
        eng::RenderScene* scene = get_tree()->get_world_3d()->find_ext<eng::RenderScene>();
        // Without a camera or a usable offset _dir keeps its last value, so the glow holds its
        // side while it fades. The blend factor is capped at 1 so that a long frame cannot
        // overshoot.
        if (eng::Camera3D* cam = scene ? scene->get_current_camera(nullptr) : nullptr)
            if (std::optional<Vec2> v = screen_offset(cam->get_global_transform(), *threat - *feet);
                v && glm::length(*v) > MIN_OFFSET)
                _dir = glm::mix(_dir, glm::normalize(*v), (float)std::min(1.0, TURN * dt));
    }
    _glow_mat->set_shader_parameter("dir", _dir);

    const double goal = threat ? 1.0 : 0.0;
    // Moves at a constant rate and stops exactly at the goal, so _k stays between 0 and 1.
    _k = _k < goal ? std::min(goal, _k + EASE * dt) : std::max(goal, _k - EASE * dt);

    // One beat every 0.52 s.
    const double pulse = 0.65 + 0.35 * std::sin(0.012 * double(_now_ms()));
    // The pulse swings between 0.3 and 1.0, so at full strength the ring's alpha runs from 0.225
    // to 0.75.
    _ring_mat->albedo_color.a = float(0.75 * _k * pulse);
    _glow_mat->set_shader_parameter("a", float(0.4 * _k * pulse));
    _ring->set_visible(_k > RING_SHOWN);
    // Without a threat the glow is clear, and a clear full-window pass still shades every pixel.
    _glow->set_visible(_k > GLOW_SHOWN);

    // The ring follows the hero even while hidden, so it is already in place when it appears.
    // Without a hero it stays where it was.
    if (hero) {
        Vec3 at = *feet;
        if (eng::PhysicsSpace* space = eng::PhysicsSpace::of(hero)) {
            const Vec3 from = at + Vec3(0.0f, RAY_LIFT, 0.0f);
            const Vec3 to = at - Vec3(0.0f, (float)RAY_DOWN, 0.0f);
            // The hero's own body is excluded, or the ray could hit it before the floor. On a miss
            // the ring stays at the feet.
            const eng::RayResult hit = space->intersect_ray(from, to, {hero->get_rid()});
            if (hit) at = hit.position + Vec3(0.0f, LIFT_OFF_FLOOR, 0.0f);
        }
        // An identity basis keeps the ring level whichever way the hero turns.
        set_global_transform(eng::Transform3D(eng::Mat3(1.0f), at));
        const float width = float(1.0 + 0.08 * pulse);
        _ring->set_scale(Vec3(width, RING_FLAT, width));
    }
}
