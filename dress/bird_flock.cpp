// The flock's birds and their circling.
#include "dress/bird_flock.h"

#include "dress/dress_kit.h"
#include "engine/io/random_number_generator.h"
#include "engine/render/mesh_instance_3d.h"
#include "engine/scene/scene_tree.h"

#include <cmath>

using namespace eng;

void BirdFlock::_ready() {
    auto mat = DressKit::std(Color::html("1a1626"), 0.8);
    // One body and one wing mesh for every bird, so the flock draws as two instanced batches.
    Ref<Mesh> body = DressKit::capsule(0.07, 0.42);
    Ref<Mesh> wing = DressKit::box({0.5f, 0.02f, 0.18f});
    for (int i = 0; i < count; ++i) {
        Bird b;
        b.node = add<Node3D>("Bird");
        auto* m = DressKit::part(b.node, body, mat, Vec3(0.0f), {float(M_PI / 2), 0, 0});
        m->cast_shadow = GeometryInstance3D::SHADOW_CASTING_SETTING_OFF;
        for (float side : {-1.0f, 1.0f}) {
            Node3D* pivot = b.node->add<Node3D>(side < 0 ? "WingL" : "WingR");
            DressKit::part(pivot, wing, mat, {side * 0.25f, 0, 0})->cast_shadow = GeometryInstance3D::SHADOW_CASTING_SETTING_OFF;
            (side < 0 ? b.wing_l : b.wing_r) = pivot;
        }
        b.phase = 2.0 * M_PI * randf();
        b.orbit = radius * randf_range(0.6, 1.1);
        b.lift = height + randf_range(-3.0, 3.0);
        b.speed = randf_range(0.18, 0.28);
        _birds.push_back(b);
    }
}

void BirdFlock::_process(double dt) {
    _t += dt;
    // The flight only shows; the clock still runs, so a drawn frame would pose them alike.
    if (!get_tree()->never_drawn) _pose();
}

void BirdFlock::_pose() {
    for (const Bird& b : _birds) {
        double a = _t * b.speed + b.phase;
        b.node->set_position({float(std::cos(a) * b.orbit), float(b.lift + 1.2 * std::sin(3.0 * a)), float(std::sin(a) * b.orbit)});
        b.node->set_rotation({0, float(-a), 0});
        float flap = float(0.7 * std::sin(9.0 * _t + b.phase));
        b.wing_l->set_rotation({0, 0, flap});
        b.wing_r->set_rotation({0, 0, -flap});
    }
}
