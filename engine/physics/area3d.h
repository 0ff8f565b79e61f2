// A trigger volume: reports bodies (on layers its mask watches) entering and leaving it,
// once per physics tick, after every body has moved.
#pragma once

#include "engine/physics/collision_object3d.h"
#include "engine/scene/signal.h"

#include <vector>

namespace eng {

class Area3D : public CollisionObject3D {
public:
    Area3D();
    explicit Area3D(std::string name) : Area3D() { set_name(name); }
    const char* get_class() const override { return "Area3D"; }

    // Off: no reports; bodies inside are reported as leaving at the next report. Switched
    // (back) on with a body inside: that body is reported as entering at the next report.
    void set_monitoring(bool on) {
        if (on != _monitoring) _area_stale = true;
        _monitoring = on;
    }
    bool is_monitoring() const { return _monitoring; }

    // Bodies inside as of the last report, in the order they entered.
    std::vector<Node3D*> get_overlapping_bodies() const;
    bool overlaps_body(const Node* body) const;
    bool has_overlapping_bodies() const { return !get_overlapping_bodies().empty(); }

    Signal<Node3D*> body_entered;
    Signal<Node3D*> body_exited;

    std::vector<RID> _overlaps;

protected:
    void _physics_exiting() override { _overlaps.clear(); }

private:
    bool _monitoring = true;
};

}  // namespace eng
