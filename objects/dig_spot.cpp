// The dig spot: its patch and hidden X, found by sniffing, dug by a Bass Drop.
#include "objects/dig_spot.h"

#include "dress/dress_kit.h"
#include "engine/render/material.h"
#include "engine/render/mesh_instance_3d.h"
#include "engine/render/primitive_mesh.h"
#include "greybox/map_keys.h"

using eng::Color;
using eng::Vec3;

DigSpot::DigSpot() { set_name("Dig"); }

std::unique_ptr<DigSpot> DigSpot::make(const MapEntry& marker) {
    // Read in place of a null marker, so the key lookups below always have an object to work on.
    static const eng::Json empty = eng::Json::object();
    const eng::Json& m = marker ? *marker : empty;
    auto d = std::make_unique<DigSpot>();
    d->marker = marker;
    d->set_name("Dig_" + valid_node_name(MarkerKeys::id(m)));
    d->set_position(MarkerKeys::pos(m));
    return d;
}

void DigSpot::_ready() {
    _build();
    // The group is how a Bass Drop finds this node; `on_slam` then decides whether it counts.
    add_to_group("slammable");
    add_to_group("dig_target");
}

void DigSpot::_build() {
    if (_built) return;
    _built = true;
    // The patch darkens as the spot is found and dug, so it has a material of its own.
    _patch_mat = std::make_shared<eng::StandardMaterial3D>(Color(0.45f, 0.33f, 0.2f, 0.25f));
    _patch_mat->transparency = eng::StandardMaterial3D::TRANSPARENCY_ALPHA;
    DressKit::part(this, DressKit::cyl(1.3, 1.4, 0.05, 24), _patch_mat, {0.0f, 0.04f, 0.0f})->set_name("Patch");
    _x = add_with<eng::Node3D>([&](eng::Node3D* _x) {
        _x->set_position({0.0f, 0.09f, 0.0f});
    }, "X");
    auto gold = std::make_shared<eng::StandardMaterial3D>(Color::html("ffcf3a"));
    gold->emission_enabled = true;
    gold->emission = Color::html("ffb300");
    // 0.25 of pi is 45 degrees, so the two bars lean opposite ways and cross at a right angle.
    for (float turn : {0.25f, -0.25f})
        DressKit::part(_x, DressKit::box({1.6f, 0.06f, 0.22f}), gold, Vec3(0.0f), {0.0f, turn * float(M_PI), 0.0f})
            ->set_name("Bar");
    // Shows the current state, since `sniff` can have set `found` before the build.
    _paint();
}

// `found` stays true after digging, so `done` has to be tested first for the dug colour to win.
void DigSpot::_paint() {
    _x->set_visible(found && !done);
    if (done) _patch_mat->albedo_color = Color(0.2f, 0.14f, 0.1f, 0.95f);
    else if (found) _patch_mat->albedo_color = Color(0.55f, 0.38f, 0.2f, 0.9f);
    else _patch_mat->albedo_color = Color(0.45f, 0.33f, 0.2f, 0.25f);
}

void DigSpot::sniff(Vec3 from) {
    if (found || done) return;
    // Full 3D distance, so height counts too; exactly `FIND_RADIUS` away still finds the spot.
    if (glm::distance(from, get_global_position()) > FIND_RADIUS) return;
    found = true;
    if (_built) _paint();
}

bool DigSpot::on_slam(const Vec3& pos, double radius) {
    // A spot must be sniffed out first. A false answer tells the caller that this object did not
    // take the slam.
    if (done || !found) return false;
    // A slam of radius 2.0 digs up to 2.0 + 1.3 = 3.3 away.
    if (glm::distance(pos, get_global_position()) > radius + REACH) return false;
    // Set before `dug` goes out, so a listener that causes another slam gets false and the spot
    // pays out once.
    done = true;
    if (_built) _paint();
    dug.emit(this);
    return true;
}
