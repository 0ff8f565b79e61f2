// The dig spot's stand-in: a patch of earth at its marker.
#include "objects/dig_spot.h"

#include "engine/render/material.h"
#include "engine/render/mesh_instance_3d.h"
#include "engine/render/primitive_mesh.h"
#include "greybox/map_keys.h"

DigSpot::DigSpot() { set_name("Dig"); }

DigSpot* DigSpot::make(const MapEntry& marker) {
    static const eng::Json empty = eng::Json::object();
    const eng::Json& m = marker ? *marker : empty;
    auto* d = new DigSpot();
    d->marker = marker;
    d->set_name("Dig_" + valid_node_name(MarkerKeys::id(m)));
    d->set_position(MarkerKeys::pos(m));
    d->add_to_group("dig_target");
    auto* patch = new eng::MeshInstance3D(std::make_shared<eng::CylinderMesh>(1.3f, 1.4f, 0.05f, 24));
    patch->set_name("Patch");
    patch->set_position({0.0f, 0.04f, 0.0f});
    auto mat = std::make_shared<eng::StandardMaterial3D>(eng::Color(0.45f, 0.33f, 0.2f, 0.25f));
    mat->transparency = eng::StandardMaterial3D::TRANSPARENCY_ALPHA;
    patch->material_override = mat;
    d->add_child(patch);
    return d;
}
