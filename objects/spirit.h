// A small enemy of the worlds, made from "enemy" markers and the rules' patrols. For now a
// still capsule of its kind's colour and size with the fields and signals the rules wire to;
// chasing, hits and the looks come with the spirits themselves.
#pragma once

#include "engine/scene/node3d.h"
#include "engine/scene/signal.h"
#include "greybox/map_data.h"

#include <string>
#include <vector>

namespace eng {
class MeshInstance3D;
}
class QZ5Player;

class Spirit : public eng::Node3D {
public:
    Spirit();
    const char* get_class() const override { return "Spirit"; }

    // "wraith", "ghost", "mite", "wisp" or "contract", the first contained in the lower-cased
    // name, in that order; "shade" otherwise.
    static std::string kind_from_name(const std::string& name);
    // A spirit of the kind standing at `at` (the middle of its base).
    static Spirit* make(const std::string& kind, const eng::Vec3& at);
    // The kind's colour and capsule (radius, height); a shade's for an unknown kind.
    static eng::Color color_of(const std::string& kind);
    static eng::Vec2 size_of(const std::string& kind);

    std::string kind = "shade";
    MapEntry marker;
    std::vector<eng::Vec3> patrol;
    eng::WeakRef<QZ5Player> player;
    double mute_radius = 16.0;
    int drops = 3;
    bool alive = true;

    eng::Signal<Spirit*> banished;
    eng::Signal<Spirit*> touched_player;
    eng::Signal<Spirit*> flash;

    eng::MeshInstance3D* _body = nullptr;

    double top_y() const { return get_global_position().y + size_of(kind).y; }
};
