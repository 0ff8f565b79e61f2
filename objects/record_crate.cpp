// The record crate's stand-in: box collider and box look of its size.
#include "objects/record_crate.h"

#include "engine/physics/shape3d.h"
#include "engine/render/material.h"
#include "engine/render/mesh_instance_3d.h"
#include "engine/render/primitive_mesh.h"
#include "greybox/map_keys.h"

RecordCrate::RecordCrate() { set_name("Crate"); }

RecordCrate* RecordCrate::make(const MapEntry& block) {
    static const eng::Json empty = eng::Json::object();
    const eng::Json& b = block ? *block : empty;
    auto* c = new RecordCrate();
    c->block = block;
    PlanarRect r = BlockKeys::rect(b);
    double h = BlockKeys::h(b, block_kind::CRATE);
    c->size = eng::Vec3(float(r.w), float(h), float(r.d));
    c->drops = BlockKeys::drops(b);
    c->set_name(valid_node_name(MapData::text(b, "name", BlockKeys::default_name(block_kind::CRATE))));
    c->set_position({float(r.center_x()), float(BlockKeys::y(b) + h / 2), float(r.center_z())});
    c->add_shape(std::make_shared<eng::BoxShape3D>(c->size));
    auto mesh = std::make_shared<eng::BoxMesh>(c->size);
    c->_mesh = new eng::MeshInstance3D(mesh);
    c->_mesh->set_name("Mesh");
    c->_mesh->material_override = std::make_shared<eng::StandardMaterial3D>(eng::Color::html(COLOR));
    c->add_child(c->_mesh);
    return c;
}
