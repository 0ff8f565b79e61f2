// The boss's stand-in: the marker's keys and a plain figure of the boss's height.
#include "objects/boss.h"

#include "engine/render/material.h"
#include "engine/render/mesh_instance_3d.h"
#include "engine/render/primitive_mesh.h"
#include "greybox/map_keys.h"

Boss::Boss() { set_name("Boss"); }

Boss* Boss::make(const MapEntry& marker) {
    static const eng::Json empty = eng::Json::object();
    const eng::Json& m = marker ? *marker : empty;
    auto* b = new Boss();
    b->marker = marker;
    b->kind = MapData::text(m, "boss", "middleman");
    b->level = int(MapData::whole(m, "level", 1));
    b->max_hp = int(MapData::whole(m, "hp", b->kind == "middleman" ? 3 : 4));
    b->hp = b->max_hp;
    b->radius = MapData::num(m, "radius", 18.0);
    eng::Vec3 p = MarkerKeys::pos(m);
    b->ground_y = p.y;
    b->set_name("Boss_" + valid_node_name(MarkerKeys::id(m)));
    b->set_position(p);
    if (MapData::has(m, "spots") && m["spots"].is_array())
        for (const eng::Json& s : m["spots"])
            if (s.is_array() && s.size() >= 2 && s[0].is_number() && s[1].is_number())
                b->spots.emplace_back(float(s[0].get<double>()), p.y, float(s[1].get<double>()));
    if (b->spots.empty()) b->spots.push_back(p);

    float h = b->kind == "middleman" ? 2.8f : 4.4f;
    auto* body = new eng::MeshInstance3D(std::make_shared<eng::CapsuleMesh>(0.8f, h));
    body->set_name("Body");
    body->set_position({0.0f, h / 2, 0.0f});
    body->material_override = std::make_shared<eng::StandardMaterial3D>(eng::Color::html("15131a"));
    b->add_child(body);
    return b;
}

double Boss::top_y() const { return get_global_position().y + (kind == "middleman" ? 2.8 : 4.4); }
