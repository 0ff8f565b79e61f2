// Trigger areas; the space computes their overlaps and emits their signals in flush().
#include "engine/physics/area3d.h"

#include <algorithm>

namespace eng {

Area3D::Area3D() : CollisionObject3D(true) {}

std::vector<Node3D*> Area3D::get_overlapping_bodies() const {
    std::vector<Node3D*> out;
    for (RID id : _overlaps)
        if (auto* n = dynamic_cast<Node3D*>(node_from_id(id))) out.push_back(n);
    return out;
}

bool Area3D::overlaps_body(const Node* body) const {
    return body && std::find(_overlaps.begin(), _overlaps.end(), body->get_instance_id()) != _overlaps.end() &&
           node_from_id(body->get_instance_id());
}

}  // namespace eng
