// The spirit's stand-in: its kind from a name, and a capsule body of the kind.
#include "objects/spirit.h"

#include "engine/render/material.h"
#include "engine/render/mesh_instance_3d.h"
#include "engine/render/primitive_mesh.h"
#include "greybox/map_data.h"

Spirit::Spirit() { set_name("Spirit"); }

std::string Spirit::kind_from_name(const std::string& name) {
    std::string n = MapData::lower(name);
    for (const char* k : {"wraith", "ghost", "mite", "wisp", "contract"})
        if (n.find(k) != std::string::npos) return k;
    return "shade";
}

eng::Color Spirit::color_of(const std::string& kind) {
    if (kind == "ghost") return eng::Color::html("c9f2ff");
    if (kind == "wraith") return eng::Color::html("8a7dff");
    if (kind == "mite") return eng::Color::html("e8a33a");
    if (kind == "wisp") return eng::Color::html("b9a8ff");
    if (kind == "contract") return eng::Color::html("2a2438");
    return eng::Color::html("ff4d5e");
}

eng::Vec2 Spirit::size_of(const std::string& kind) {
    if (kind == "wraith") return {0.7f, 2.8f};
    if (kind == "mite") return {0.32f, 0.9f};
    if (kind == "wisp") return {0.4f, 1.4f};
    if (kind == "contract") return {0.5f, 2.2f};
    return {0.45f, 2.0f};
}

Spirit* Spirit::make(const std::string& kind, const eng::Vec3& at) {
    auto* s = new Spirit();
    s->kind = kind;
    s->set_position(at);
    eng::Vec2 size = size_of(kind);
    eng::Color c = color_of(kind);
    auto mat = std::make_shared<eng::StandardMaterial3D>(c);
    mat->emission_enabled = true;
    mat->emission = eng::Color(c.r * 0.5f, c.g * 0.5f, c.b * 0.5f);
    s->_body = new eng::MeshInstance3D(std::make_shared<eng::CapsuleMesh>(size.x, size.y));
    s->_body->set_name("Body");
    s->_body->set_position({0.0f, size.y / 2, 0.0f});
    s->_body->material_override = mat;
    s->add_child(s->_body);
    return s;
}
