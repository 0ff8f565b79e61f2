// A low-poly townsperson built from kit primitives: stands in place, breathes, sways, looks
// around and now and then raises an arm as if talking. The look is read from the fields once,
// when the figure enters the scene; the idle motion runs from a clock of its own whose seed
// comes from the process-wide random source, so two figures never move in step.
#pragma once

#include "engine/scene/math.h"
#include "engine/scene/node3d.h"

#include <string>

class IdleFigure : public eng::Node3D {
public:
    IdleFigure() : eng::Node3D("Figure") {}
    const char* get_class() const override { return "IdleFigure"; }

    // Beyond this the face's small parts are not drawn, and beyond FAR_END nothing is.
    static constexpr float FACE_END = 28.0f;
    static constexpr float FAR_END = 140.0f;

    // --- the look, set before the figure enters the scene
    eng::Color hoodie = eng::Color::html("3a86ff");
    eng::Color pants = eng::Color::html("2b2b38");
    eng::Color skin = eng::Color::html("8d5a3b");
    eng::Color hat = eng::Color(0, 0, 0, 0);  // alpha 0: no cap
    std::string style;                         // "woman", else the man's figure
    eng::Color hair = eng::Color::html("1b1412");
    eng::Color accent = eng::Color::html("ffcf3a");
    int look_i = -1;  // hair style look_i % 5, accessory (look_i / 5) % 4; below 0 none

    bool woman() const { return style == "woman"; }
    // The hair style and accessory this figure shows, or -1 for none.
    int hair_style() const;
    int accessory() const;

    eng::Node3D* _body = nullptr;
    eng::Node3D* _head = nullptr;
    eng::Node3D* _arm_l = nullptr;
    eng::Node3D* _arm_r = nullptr;
    double _t = 0.0;
    double _seed = 0.0;

    void _ready() override;
    void _process(double dt) override;
    // Poses the pivots for the clock's time.
    void _pose();

private:
    void _build();
    void _hair_style(int s);
    void _accessory(int a);
};
