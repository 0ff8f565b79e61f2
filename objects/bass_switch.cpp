// The Bass Drop switch's stand-in: its collision disc and a base in the switch colours.
#include "objects/bass_switch.h"

#include "engine/physics/shape3d.h"
#include "engine/render/material.h"
#include "engine/render/mesh_instance_3d.h"
#include "engine/render/primitive_mesh.h"
#include "greybox/map_keys.h"

BassSwitch::BassSwitch() { set_name("Switch"); }

BassSwitch* BassSwitch::make(const MapEntry& marker) {
    static const eng::Json empty = eng::Json::object();
    const eng::Json& m = marker ? *marker : empty;
    auto* s = new BassSwitch();
    s->marker = marker;
    s->set_name("Switch_" + valid_node_name(MarkerKeys::id(m)));
    s->set_position(MarkerKeys::pos(m));
    eng::Transform3D up;
    up.origin = eng::Vec3(0.0f, 0.2f, 0.0f);
    s->add_shape(std::make_shared<eng::CylinderShape3D>(1.2f, 0.4f), up);
    auto* base = new eng::MeshInstance3D(std::make_shared<eng::CylinderMesh>(1.2f, 1.3f, 0.4f, 24));
    base->set_name("Base");
    base->set_position(up.origin);
    base->material_override = std::make_shared<eng::StandardMaterial3D>(eng::Color::html("30303a"));
    s->add_child(base);
    auto* cap = new eng::MeshInstance3D(std::make_shared<eng::CylinderMesh>(0.8f, 0.85f, 0.3f, 24));
    cap->set_name("Cap");
    cap->set_position({0.0f, 0.55f, 0.0f});
    cap->material_override = std::make_shared<eng::StandardMaterial3D>(eng::Color::html("e63946"));
    s->add_child(cap);
    return s;
}
