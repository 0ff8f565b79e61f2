// A handful of dark birds circling high above a point, flapping as they go. Built when the
// flock enters the scene; each bird's orbit comes from the process-wide random source.
#pragma once

#include "engine/scene/node3d.h"

#include <vector>

class BirdFlock : public eng::Node3D {
public:
    BirdFlock() : eng::Node3D("BirdFlock") {}
    const char* get_class() const override { return "BirdFlock"; }

    int count = 7;
    double radius = 22.0;
    double height = 24.0;

    struct Bird {
        eng::Node3D* node = nullptr;
        eng::Node3D* wing_l = nullptr;
        eng::Node3D* wing_r = nullptr;
        double phase = 0.0, orbit = 0.0, lift = 0.0, speed = 0.0;
    };
    std::vector<Bird> _birds;
    double _t = 0.0;

    void _ready() override;
    void _process(double dt) override;
    void _pose();
};
