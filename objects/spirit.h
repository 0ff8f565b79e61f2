// The small enemies of the worlds, six kinds made from "enemy" markers and the rules' patrols.
// Not physics bodies: touching, stomping and hits are judged by distances from the base point,
// and short ray casts keep them out of walls. They only emit signals and answer queries.
#pragma once

#include "engine/render/material.h"
#include "engine/scene/node3d.h"
#include "engine/scene/signal.h"
#include "objects/hit_protocol.h"
#include "greybox/map_data.h"
#include "objects/spirit_look.h"

#include <map>
#include <string>
#include <vector>

namespace eng {
class MeshInstance3D;
}
class QZ5Player;

class Contract;

class Spirit : public eng::Node3D, public Hittable, public Slammable {
public:
    Spirit();
    const char* get_class() const override { return "Spirit"; }

    // Colour and capsule (radius, height) by kind.
    static const std::map<std::string, eng::Color> COLORS;
    static const std::map<std::string, eng::Vec2> SIZE;

    // "wraith", "ghost", "mite", "wisp" or "contract", the first contained in the lower-cased
    // name, in that order; "shade" otherwise.
    static std::string kind_from_name(const std::string& name);
    // A spirit of the kind standing at `at` (the middle of its base), body and look built.
    static std::unique_ptr<Spirit> make(const std::string& kind, const eng::Vec3& at);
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

    int _i = 0;
    bool _chasing = false;
    double _flash_t = 3.0;
    double _touch_cool = 0.0;
    double _bob = 0.0;
    eng::MeshInstance3D* _body = nullptr;
    eng::Ref<eng::StandardMaterial3D> _mat;
    SpiritLookRecord _look;

    eng::Signal<Spirit*> banished;
    // A contract spirit's homing contract, just thrown (the rules hear when it hits).
    eng::Signal<Contract*> threw;
    eng::Signal<Spirit*> touched_player;
    eng::Signal<Spirit*> flash;

    double top_y() const;
    // Whether it is after the hero now (the threat aura's question).
    bool targeting() const;
    // How strongly a living wraith mutes the music at p, 0 to 1; 0 for the other kinds.
    double mute_amount(const eng::Vec3& p) const;
    bool on_hit(const eng::Vec3& center, double radius, const std::string& kind_) override;
    bool on_slam(const eng::Vec3& pos, double radius) override;
    void banish();

    void _physics_process(double dt) override;
    // Moves toward the target on the flat; true once there (a wall-shortened step never is).
    bool _step_toward(const eng::Vec3& target, double speed, double dt);
    // The step slid along walls in its way; none in a corner.
    eng::Vec3 _clear(const eng::Vec3& step);
    void _setup();
    void _walk_patrol(double speed, double dt);
};
