// The Cue Point's stand-in: its trigger and the touch report of an unlit post.
#include "objects/cue_point.h"

#include "engine/physics/shape3d.h"
#include "greybox/map_keys.h"

#include <cmath>

CuePoint::CuePoint() { set_name("Cue"); }

CuePoint* CuePoint::make(const MapEntry& marker) {
    static const eng::Json empty = eng::Json::object();
    const eng::Json& m = marker ? *marker : empty;
    auto* c = new CuePoint();
    c->marker = marker;
    c->set_name("Cue_" + valid_node_name(MarkerKeys::id(m)));
    c->set_position(MarkerKeys::pos(m));
    c->facing = eng::deg_to_rad(float(MarkerKeys::facing_deg(m)));
    eng::Transform3D up;
    up.origin = eng::Vec3(0.0f, 1.5f, 0.0f);
    c->add_shape(std::make_shared<eng::CylinderShape3D>(1.4f, 3.0f), up);
    return c;
}

eng::Vec3 CuePoint::respawn_point() const {
    return get_global_position() + eng::Vec3(float(1.6 * std::sin(facing)), 0.2f, float(1.6 * std::cos(facing)));
}

void CuePoint::_ready() {
    body_entered.connect(this, [this](eng::Node3D* body) {
        if (!lit && body && body->is_in_group("player")) touched.emit(this);
    });
}
