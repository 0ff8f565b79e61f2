// The Cue Point: its trigger, post, lamp, beam and ground ring, the lit and unlit colours,
// and the idle turn and pulse.
#include "objects/cue_point.h"

#include "dress/dress_kit.h"
#include "engine/physics/shape3d.h"
#include "engine/render/light_3d.h"
#include "engine/render/material.h"
#include "engine/render/mesh_instance_3d.h"
#include "engine/render/primitive_mesh.h"
#include "engine/scene/scene_tree.h"
#include "engine/task/tween.h"
#include "greybox/map_keys.h"

#include <cmath>

using eng::Color;
using eng::StandardMaterial3D;
using eng::Vec3;

namespace {

// Returns a new material on each call, so the beam and the ring of each post can be recoloured
// separately.
std::shared_ptr<StandardMaterial3D> glow_only(bool additive) {
    auto m = std::make_shared<StandardMaterial3D>();
    m->shading_mode = StandardMaterial3D::SHADING_MODE_UNSHADED;
    m->transparency = StandardMaterial3D::TRANSPARENCY_ALPHA;
    if (additive) {
        m->blend_mode = StandardMaterial3D::BLEND_MODE_ADD;
        // The beam is a tube without caps, so its inner wall has to be drawn as well.
        m->cull_mode = StandardMaterial3D::CULL_DISABLED;
        m->disable_receive_shadows = true;
    }
    m->cast_shadows = false;
    return m;
}

}  // namespace

CuePoint::CuePoint() { set_name("Cue"); }

std::unique_ptr<CuePoint> CuePoint::make(const MapEntry& marker) {
    // Stands in for a null marker, so `m` always refers to a live object. It is static because the
    // reference must not outlive it.
    static const eng::Json empty = eng::Json::object();
    const eng::Json& m = marker ? *marker : empty;
    auto c = std::make_unique<CuePoint>();
    c->marker = marker;
    c->set_name("Cue_" + valid_node_name(MarkerKeys::id(m)));
    c->set_position(MarkerKeys::pos(m));
    // Converted once here; the sines, cosines and rotations below take `facing` as radians.
    c->facing = eng::deg_to_rad(float(MarkerKeys::facing_deg(m)));
    return c;
}

eng::Vec3 CuePoint::respawn_point() const {
    // Facing 0 gives an offset of (0, 0.2, 1.6), facing 90 degrees gives (1.6, 0.2, 0).
    return get_global_position() + Vec3(float(1.6 * std::sin(facing)), 0.2f, float(1.6 * std::cos(facing)));
}

void CuePoint::_ready() {
    _build();
    body_entered.connect(this, [this](eng::Node3D* body) {
        // Emitting does not light the post. Until something calls `set_lit(true)`, each new entry
        // by a player body reports again.
        if (!lit && body && body->is_in_group("player")) touched.emit(this);
    });
}

void CuePoint::_build() {
    if (_built) return;
    _built = true;
    eng::Transform3D up;
    // Half the column's height of 3.0, so the trigger runs from the post's base up to 3.0 and not
    // below the ground.
    up.origin = Vec3(0.0f, 1.5f, 0.0f);
    add_shape(std::make_shared<eng::CylinderShape3D>(1.4f, 3.0f), up);

    auto metal = DressKit::std(Color::html(METAL_COL), 0.35, 0.6);
    DressKit::part(this, DressKit::cyl(0.08, 0.14, 2.4, 12), metal, {0.0f, 1.2f, 0.0f})->set_name("Post");

    // The head turns about the vertical; the disc inside it stands on edge.
    _head = add_with<eng::Node3D>([&](eng::Node3D* _head) {
        _head->set_position({0.0f, HEAD_Y, 0.0f});
        _head->set_rotation({0.0f, float(facing), 0.0f});
    }, "Head");
    // Made here and not taken from the kit, because `_paint` rewrites its colours for this post
    // alone.
    _lamp_mat = std::make_shared<StandardMaterial3D>();
    _lamp_mat->emission_enabled = true;
    // A quarter turn about x tips the cylinder's axis from vertical to the head's z, so the flat
    // faces look along the facing. The rim uses the same turn to stay around the disc.
    const Vec3 on_edge(float(M_PI / 2), 0.0f, 0.0f);
    _lamp = DressKit::part(_head, DressKit::cyl(0.55, 0.55, 0.2, 24), _lamp_mat, Vec3(0.0f), on_edge);
    _lamp->set_name("Lamp");
    DressKit::part(_head, std::make_shared<eng::TorusMesh>(0.55f, 0.66f), metal, Vec3(0.0f), on_edge)->set_name("Rim");

    auto beam_mesh = std::make_shared<eng::CylinderMesh>(0.5f, 0.22f, 28.0f, 16);
    beam_mesh->cap_top = beam_mesh->cap_bottom = false;
    _beam_mat = glow_only(true);
    // The mesh is 28 high and centred, so its lower end sits at 16.6 - 14 = 2.6, which is
    // `HEAD_Y`: the beam rises out of the lamp.
    _beam = DressKit::part(this, beam_mesh, _beam_mat, {0.0f, 16.6f, 0.0f});
    _beam->set_name("Beam");
    _beam->cast_shadow = eng::GeometryInstance3D::SHADOW_CASTING_SETTING_OFF;

    auto ring_mesh = std::make_shared<eng::TorusMesh>(1.25f, 1.45f);
    ring_mesh->rings = 40;
    _ring_mat = glow_only(false);
    // The 0.15 flattens the torus into a ground ring. `_process` sets the whole scale each frame,
    // so it has to repeat this value.
    _ring = DressKit::part(this, ring_mesh, _ring_mat, {0.0f, 0.06f, 0.0f}, Vec3(0.0f), {1.0f, 0.15f, 1.0f});
    _ring->set_name("Ring");
    _ring->cast_shadow = eng::GeometryInstance3D::SHADOW_CASTING_SETTING_OFF;

    _light = add_with<eng::OmniLight3D>([&](eng::OmniLight3D* _light) {
        _light->set_name("Light");
        _light->omni_range = 6.0f;
        _light->set_position({0.0f, HEAD_Y, 0.0f});
    });
    // Last, because it writes to all three materials and the light. It also picks up a `lit` that
    // was set before the build.
    _paint();
}

// May be called before the post is built: the state is then only stored. Passing true again on a
// lit post replays the pop of the head.
void CuePoint::set_lit(bool on) {
    lit = on;
    if (!_built) return;  // the look takes the state when it is built
    _paint();
    if (on && is_inside_tree()) {
        // The tween's callback may run after the head is gone, so it holds a weak reference and
        // checks it on each step.
        eng::WeakRef<eng::Node3D> head(_head);
        // Set at once to the tween's start value, so the head does not show at normal size before
        // the first tween step.
        _head->set_scale(Vec3(1.6f));
        auto tw = eng::create_tween(this);
        tw->set_trans(eng::Tween::TRANS_ELASTIC).set_ease(eng::Tween::EASE_OUT);
        tw->tween_property<Vec3>([head](const Vec3& s) { if (auto* h = head.get()) h->set_scale(s); }, Vec3(1.6f),
                                 Vec3(1.0f), 0.5);
    }
}

// Has no null checks: callers must make sure the materials and the light exist.
void CuePoint::_paint() {
    const Color c = Color::html(lit ? LIT_COL : UNLIT_COL);
    _lamp_mat->albedo_color = c;
    _lamp_mat->emission = Color::html(lit ? "ffb300" : "1fc9b8");
    _lamp_mat->emission_energy_multiplier = lit ? 3.0f : 1.6f;
    _beam_mat->albedo_color = c.with_alpha(lit ? 0.16f : 0.22f);
    _ring_mat->albedo_color = c.with_alpha(0.7f);
    _light->light_color = c;
    _light->light_energy = lit ? 1.6f : 0.9f;
}

void CuePoint::_process(double dt) {
    if (!_built) return;
    // Counted before the early return below, so the clock also runs where nothing is drawn.
    _t += dt;
    // The lamp's turn and the ring's breathing only show (the trigger column stays put).
    if (get_tree()->never_drawn) return;
    // Runs from 0 to 1, so the ring's width goes from 1.0 to 1.1. A cycle takes about 1.8 s unlit
    // (2 pi / 3.5) and about 3.1 s lit, so the post still waiting for a touch moves faster.
    const double pulse = 0.5 + 0.5 * std::sin(_t * (lit ? 2.0 : 3.5));
    const float wide = float(1.0 + 0.1 * pulse);
    _ring->set_scale({wide, 0.15f, wide});
    _head->set_rotation({0.0f, float(facing + _t * (lit ? 0.6 : 1.4)), 0.0f});
}
