// The moving platform's stand-in: collider, look, groups and metadata as the dresser and the
// rules expect them, without motion yet.
#include "objects/mover.h"

#include "engine/physics/shape3d.h"
#include "engine/render/material.h"
#include "engine/render/mesh_instance_3d.h"
#include "engine/render/primitive_mesh.h"
#include "greybox/map_keys.h"

Mover::Mover() { set_name("Mover"); }

eng::Color Mover::color_of(const std::string& kind) {
    if (kind == block_kind::MOVING) return eng::Color::html("5ec2ff");
    if (kind == block_kind::ROTATING) return eng::Color::html("c792ff");
    if (kind == block_kind::FALLING) return eng::Color::html("ff9b52");
    if (kind == block_kind::VANISHING) return eng::Color::html("ff6fae");
    if (kind == block_kind::CRUMBLE) return eng::Color::html("8a3a4a");
    return eng::Color(1, 1, 1, 1);
}

Mover* Mover::make(const MapEntry& block) {
    static const eng::Json empty = eng::Json::object();
    const eng::Json& b = block ? *block : empty;
    auto* m = new Mover();
    m->block = block;
    m->kind = BlockKeys::mover_kind(b);
    PlanarRect r = BlockKeys::rect(b);
    double h = BlockKeys::h(b, m->kind);
    m->size = eng::Vec3(float(r.w), float(h), float(r.d));
    m->to = BlockKeys::to(b);
    m->speed = BlockKeys::speed(b);
    m->deg = BlockKeys::deg(b);
    m->phase = BlockKeys::mover_phase(b);
    m->set_name(valid_node_name(MapData::text(b, "name", BlockKeys::default_name(m->kind))));
    m->set_position({float(r.center_x()), float(BlockKeys::y(b) + h / 2), float(r.center_z())});
    m->set_rotation({0.0f, eng::deg_to_rad(float(BlockKeys::yaw_deg(b))), 0.0f});
    // Only sliding and turning platforms carry the hero; the others jump to each new place.
    m->sync_to_physics = m->kind == block_kind::MOVING || m->kind == block_kind::ROTATING;
    if (BlockKeys::freeze(b)) m->add_to_group("freezable");
    if (m->kind == block_kind::CRUMBLE) m->add_to_group("crumble");
    if (block) m->set_meta("block", block);

    m->_shape = std::make_shared<eng::BoxShape3D>(m->size);
    m->add_shape(m->_shape);
    m->_mat = std::make_shared<eng::StandardMaterial3D>(color_of(m->kind));
    m->_mat->transparency = eng::StandardMaterial3D::TRANSPARENCY_ALPHA;
    m->_mesh = new eng::MeshInstance3D(std::make_shared<eng::BoxMesh>(m->size));
    m->_mesh->set_name("Mesh");
    m->_mesh->material_override = m->_mat;
    m->add_child(m->_mesh);
    return m;
}

void Mover::_ready() { _home = get_position(); }
