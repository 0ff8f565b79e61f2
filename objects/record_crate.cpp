// The record crate: its box and sleeves, the one-time break with its burst report, and the
// planks that fly off and shrink away.
#include "objects/record_crate.h"

#include "dress/dress_kit.h"
#include "engine/io/random_number_generator.h"
#include "engine/physics/shape3d.h"
#include "engine/render/material.h"
#include "engine/render/mesh_instance_3d.h"
#include "engine/render/primitive_mesh.h"
#include "engine/task/tween.h"
#include "greybox/map_keys.h"

#include <array>

using eng::Color;
using eng::Vec3;

// Places a solid box with three record sleeves in it that breaks once. make() sizes and positions
// it from a map block, and _ready() builds the shape and meshes and joins the groups for strikes
// and slams. Both kinds of hit end in _break(), which reports through burst, throws planks into
// the parent node and queues the crate for deletion.
RecordCrate::RecordCrate() { set_name("Crate"); }

std::unique_ptr<RecordCrate> RecordCrate::make(const MapEntry& block) {
    static const eng::Json empty = eng::Json::object();
    const eng::Json& b = block ? *block : empty;
    auto c = std::make_unique<RecordCrate>();
    c->block = block;
    PlanarRect r = BlockKeys::rect(b);
    double h = BlockKeys::h(b, block_kind::CRATE);
    c->size = Vec3(float(r.w), float(h), float(r.d));
    c->drops = BlockKeys::drops(b);
    c->set_name(valid_node_name(MapData::text(b, "name", BlockKeys::default_name(block_kind::CRATE))));
    c->set_position({float(r.center_x()), float(BlockKeys::y(b) + h / 2), float(r.center_z())});
    return c;
}

void RecordCrate::_ready() {
    _build();
    add_to_group("hittable");
    add_to_group("slammable");
}

void RecordCrate::_build() {
    // Guards against a second _ready(), which would add another shape and another set of meshes.
    if (_built) return;
    _built = true;
    add_shape(std::make_shared<eng::BoxShape3D>(size));
    auto mesh_owner = std::make_unique<eng::MeshInstance3D>(std::make_shared<eng::BoxMesh>(size));
    // The plain pointer is taken before ownership moves to the tree in add(); afterwards
    // mesh_owner is empty.
    _mesh = mesh_owner.get();
    _mesh->set_name("Mesh");
    if (DressKit::t64("wood_planks"))
        _mesh->material_override = DressKit::painted("wood_planks", Color(1, 1, 1, 1), 1.4);
    else
        _mesh->material_override = DressKit::std(Color::html(BOX_COLOR));
    add(std::move(mesh_owner));
    static const std::array<const char*, 3> SLEEVES = {"e63946", "3a86ff", "ffb703"};
    // The sleeves stick out of the top by a tenth of the height: their centre is at 0.35 and half
    // their height is 0.25, against the box top at 0.5. They are meshes without shapes, so they do
    // not collide.
    const Vec3 sleeve(0.8f * size.x, 0.5f * size.y, 0.04f);
    for (size_t i = 0; i < SLEEVES.size(); ++i) {
        add_with<eng::MeshInstance3D>([&](eng::MeshInstance3D* s) {
            s->set_name("Sleeve");
            s->set_position({0.0f, 0.35f * size.y, (float(i) - 1.0f) * 0.25f * size.z});
            s->material_override = DressKit::std(Color::html(SLEEVES[i]));
        }, DressKit::box(sleeve));
    }
}

bool RecordCrate::on_hit(const Vec3&, double, const std::string&) {
    _break();
    return true;
}

bool RecordCrate::on_slam(const Vec3&, double) {
    _break();
    return true;
}

void RecordCrate::_break() {
    if (_done) return;
    // Set before the signal goes out, so a listener that hits the crate again, or a second hit
    // before the deletion happens, cannot report the drops twice.
    _done = true;
    burst.emit(get_global_position(), drops);
    // Outside the tree the crate only reports; it throws no planks and does not free itself.
    if (!is_inside_tree()) return;
    _planks();
    queue_free();
}

void RecordCrate::_planks() {
    // The planks hang on the parent because children of the crate would vanish with it.
    eng::Node* parent = get_parent();
    if (!parent) return;
    static eng::RandomNumberGenerator rng;
    const Vec3 at = get_global_position();
    auto mat = DressKit::std(Color::html(COLOR));
    for (int i = 0; i < PLANKS; ++i) {
        const Vec3 off(float(rng.randf_range(-0.4, 0.4)), float(rng.randf_range(-0.2, 0.4)),
                       float(rng.randf_range(-0.4, 0.4)));
        auto* p = parent->add_with<eng::MeshInstance3D>([&](eng::MeshInstance3D* p) {
            p->set_name("Plank");
            p->material_override = mat;
        }, DressKit::box({float(rng.randf_range(0.3, 0.9)), 0.08f, 0.2f}));
        p->set_global_position(at + off);
        const float len = glm::length(off);
        // An offset of almost zero has no direction; dividing by it would give NaN, so such a
        // plank only rises.
        const Vec3 dir = len > 1e-5f ? off / len : Vec3(0.0f);
        // Read after the global placement above, so the path starts where the plank is, in the
        // parent's space. An offset of (0.3, 0, 0.4) has the direction (0.6, 0, 0.8); a push of 2
        // moves it by (1.2, 0, 1.6), plus the random lift.
        const Vec3 to = p->get_position() + dir * float(rng.randf_range(1.5, 3.0)) +
                        Vec3(0.0f, float(rng.randf_range(1.0, 2.5)), 0.0f);
        const Vec3 spin(float(rng.randf_range(0.0, 6.0)), float(rng.randf_range(0.0, 6.0)),
                        float(rng.randf_range(0.0, 6.0)));
        // The tween steps hold the plank weakly and do nothing once it has been freed by other
        // means.
        eng::WeakRef<eng::MeshInstance3D> ref(p);
        auto tw = eng::create_tween(p);
        tw->set_trans(eng::Tween::TRANS_QUAD).set_ease(eng::Tween::EASE_OUT);
        tw->tween_property<Vec3>([ref](const Vec3& v) { if (auto* n = ref.get()) n->set_position(v); },
                                 p->get_position(), to, 0.45);
        // The spin runs alongside the flight for 0.45 s; chain() then holds the shrinking back
        // until both are done, so a plank lasts 0.7 s.
        tw->parallel();
        tw->tween_property<Vec3>([ref](const Vec3& v) { if (auto* n = ref.get()) n->set_rotation(v); },
                                 Vec3(0.0f), spin, 0.45);
        tw->chain();
        // Ends just above zero, since a scale of zero would leave a transform that cannot be
        // inverted.
        tw->tween_property<Vec3>([ref](const Vec3& v) { if (auto* n = ref.get()) n->set_scale(v); },
                                 Vec3(1.0f), Vec3(0.001f), 0.25);
        tw->tween_callback([ref] { if (auto* n = ref.get()) n->queue_free(); });
    }
}
