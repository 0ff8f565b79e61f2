// The arena boss a map's "boss" marker places: it waits for the hero to enter its arena, then
// runs its attack plans (contracts, shockwave rings, lightning) and can be hurt only while tired.
// It decides nothing beyond its own fight; the world rules act on its signals.
#pragma once

#include "engine/render/material.h"
#include "engine/scene/node3d.h"
#include "engine/scene/signal.h"
#include "objects/hit_protocol.h"
#include "greybox/map_data.h"

#include <string>
#include <vector>

namespace eng {
class MeshInstance3D;
}
class Contract;
class QZ5Player;

class Boss : public eng::Node3D, public Hittable, public Slammable {
public:
    Boss();
    const char* get_class() const override { return "Boss"; }

    // From a boss marker: `boss` ("middleman") as kind, `level` 1, `hp` (3 for the
    // middleman, else 4), `radius` 18, the marker's point, `spots` [x, z] at its height.
    static std::unique_ptr<Boss> make(const MapEntry& marker);

    std::string kind = "middleman";
    int level = 1;
    MapEntry marker;
    eng::WeakRef<QZ5Player> player;
    int hp = 3;
    int max_hp = 3;
    std::vector<eng::Vec3> spots;
    double radius = 18.0;
    bool active = false;
    bool alive = true;
    std::string phase;
    double ground_y = 0.0;

    // The hero was hit from `from` by "contract", "shockwave", "red lightning" or the kind.
    eng::Signal<eng::Vec3, std::string> hurt_player;
    // A bolt struck the ground here.
    eng::Signal<eng::Vec3> strike_at;
    // The hero entered the arena; once per boss.
    eng::Signal<Boss*> started;
    // A hit landed; hits left after it (0 for the last, before the defeat animation).
    eng::Signal<Boss*, int> took_hit;
    // The defeat animation has ended and the boss is hidden.
    eng::Signal<Boss*> defeated;

    // Its y + 2.8 m for the middleman, + 4.4 m for the others.
    double top_y() const;
    bool is_middleman() const { return kind == "middleman"; }

    // The hit protocol: only a tired boss answers, and takes one hit.
    bool on_hit(const eng::Vec3& center, double r, const std::string& kind) override;
    bool on_slam(const eng::Vec3& pos, double r) override;
    // One hit when alive and tired, else nothing. Self-tests set `phase` "tired" (and `hp` 1
    // for the last hit) first.
    void damage();

    // ---- fight state (public for self-tests)
    struct Ring {
        eng::WeakRef<eng::MeshInstance3D> node;
        eng::Vec3 center{0.0f};
        double s = 1.0;
        double growth = 10.0;
        double max_s = 21.6;
        bool hurt = false;
    };
    struct Mark {
        eng::WeakRef<eng::MeshInstance3D> node;
        eng::Vec3 point{0.0f};
        double age = 0.0;
        bool struck = false;
    };
    double _t = 0.0;
    int _spot = 0;
    std::vector<std::string> _plan;
    int _thrown = 0;
    double _touch_cool = 0.0;
    eng::Vec3 _home{0.0f};
    std::vector<Ring> _rings;
    std::vector<Mark> _marks;
    double _writhe = 0.0;

    // ---- the look's nodes the fight moves
    eng::Node3D* _body = nullptr;
    eng::MeshInstance3D* _mask = nullptr;
    eng::Ref<eng::StandardMaterial3D> _mask_mat;
    eng::Node3D* _dizzy = nullptr;
    std::vector<eng::Node3D*> _tendrils;

    // The plan for a count of hits taken, the phase clock's rate and the tired time.
    static std::vector<std::string> _plan_for(const std::string& kind, int level, int hits);
    std::vector<std::string> _make_plan() const { return _plan_for(kind, level, hits_taken()); }
    double _speed() const;
    double _tired_secs() const;
    int hits_taken() const { return max_hp - hp; }

    void _next();
    void _ready() override;
    void _physics_process(double dt) override;

    // Builds the figure once (also from the start-up); see boss_look.cpp.
    void _build_look();
    void _middleman_look(const eng::Ref<eng::StandardMaterial3D>& suit);
    void _vidivavez_look(double big);

private:
    void _face_hero(double dt, const QZ5Player* p);
    void _run_phase(double dt, const QZ5Player* p);
    void _contact(QZ5Player* p);
    void _tick_rings(double dt, const QZ5Player* p);
    void _tick_marks(double dt, const QZ5Player* p);
    void _throw(QZ5Player* p, double speed, double homing, double turn = 0.0);
    void _ring();
    void _mark(const eng::Vec3& point);
    void _rest_pose();
    void _defeat();
    void _finish_defeat();
    double _body_yaw = 0.0;
    bool _built = false;
};
