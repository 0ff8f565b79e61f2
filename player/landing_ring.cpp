// The landing ring: a level gold torus with a dark disc inside, placed on whatever body lies
// straight below the airborne hero within 60 m.
#include "player/landing_ring.h"

#include "engine/physics/physics_space.h"
#include "engine/render/material.h"
#include "engine/render/mesh_instance_3d.h"
#include "engine/render/primitive_mesh.h"
#include "player/qz5_player.h"

#include <algorithm>

using eng::Color;
using eng::Vec3;

namespace {

// Each physics tick casts one ray down from the hero, puts the node where it hits and derives size
// and fade from the distance. The constructor builds both meshes once, each with its own material,
// so later ticks change only placement, scale, alpha and visibility. Every test that fails in a
// tick hides the node and returns early, so `show()` is reached only with a live hero, a shown
// state, a hit and enough drop.
std::shared_ptr<eng::StandardMaterial3D> flat_material(const Color& c) {
    auto m = std::make_shared<eng::StandardMaterial3D>(c);
    m->shading_mode = eng::StandardMaterial3D::SHADING_MODE_UNSHADED;
    m->transparency = eng::StandardMaterial3D::TRANSPARENCY_ALPHA;
    m->cast_shadows = false;
    return m;
}

}  // namespace

LandingRing::LandingRing() : eng::Node3D("LandingRing") {
    auto torus = std::make_shared<eng::TorusMesh>(0.5f, 0.6f);
    torus->rings = 32;
    _ring_mat = flat_material(Color(1.0f, 0.85f, 0.3f, 0.95f));
    _ring = add<eng::MeshInstance3D>(torus);
    _ring->set_name("Ring");
    _ring->material_override = _ring_mat;
    _ring->cast_shadow = eng::GeometryInstance3D::SHADOW_CASTING_SETTING_OFF;
    _ring->set_scale(Vec3(1.0f, RING_FLAT, 1.0f));

    auto disc = std::make_shared<eng::CylinderMesh>(0.48f, 0.48f, 0.01f, 24);
    _spot_mat = flat_material(Color(0.05f, 0.03f, 0.1f, 0.45f));
    _spot = add<eng::MeshInstance3D>(disc);
    _spot->set_name("Spot");
    _spot->material_override = _spot_mat;
    _spot->cast_shadow = eng::GeometryInstance3D::SHADOW_CASTING_SETTING_OFF;

    // Top level detaches the transform from the parent's, so the ring stays on the floor point
    // however the parent moves.
    set_as_top_level(true);
    hide();
}

LandingRing::~LandingRing() = default;

void LandingRing::_physics_process(double) { _update(); }

bool LandingRing::_state_shows(const QZ5Player& p) {
    if (p.is_grounded_state()) return false;
    // Clinging to something: the ring would only mark the wall's foot.
    const StateName s = p.state_name();
    return s != "pole" && s != "wall cling" && s != "ledge hang" && s != "ledge climb";
}

void LandingRing::_update() {
    QZ5Player* p = player.get();
    if (!p || p->is_queued_for_deletion() || !p->is_inside_tree() || !_state_shows(*p)) {
        hide();
        return;
    }
    eng::PhysicsSpace* space = eng::PhysicsSpace::of(p);
    if (!space) {
        hide();
        return;
    }
    const Vec3 from = p->get_global_position() + Vec3(0.0f, RAY_LIFT, 0.0f);
    const Vec3 to = from - Vec3(0.0f, (float)MAX_DROP, 0.0f);
    // The hero's own body is excluded, since the ray starts inside or beside it and would
    // otherwise report it as the floor. The end is measured from the lifted start, so floors down
    // to 59.7 m below the feet are found.
    const eng::RayResult hit = space->intersect_ray(from, to, {p->get_rid()});
    if (!hit) {
        hide();
        return;
    }
    const double drop = double(from.y) - double(hit.position.y);
    if (drop < MIN_DROP) {
        hide();
        return;
    }
    // Level whatever the slope below: only the position follows the surface.
    set_global_transform(eng::Transform3D(eng::Mat3(1.0f), hit.position + hit.normal * LIFT_OFF_FLOOR));
    // A drop of 6 m gives k = 0.5, so scale 1.0, ring alpha 0.7 and disc alpha 0.3. From 12 m up k
    // stays 1: scale 1.25, alphas 0.45 and 0.15.
    const float k = (float)std::clamp(drop / FULL_DROP, 0.0, 1.0);
    const float s = 0.75f + 0.5f * k;
    _ring->set_scale(Vec3(s, RING_FLAT, s));
    _spot->set_scale(Vec3(s, 1.0f, s));
    _ring_mat->albedo_color.a = 0.95f - 0.5f * k;
    _spot_mat->albedo_color.a = 0.45f - 0.3f * k;
    show();
}
