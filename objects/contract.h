// A glowing contract the boss and the contract spirit throw: it homes on the hero's chest for
// a few seconds, reports when it reaches him and can be swatted out of the air by any strike.
#pragma once

#include "engine/scene/node3d.h"
#include "engine/scene/signal.h"
#include "objects/hit_protocol.h"

#include <memory>
#include <string>

class QZ5Player;

class Contract : public eng::Node3D, public Hittable {
public:
    Contract();
    const char* get_class() const override { return "Contract"; }

    // A new contract at `from` for the hero `p`, already flying at his chest at `spd`. The
    // thrower adds it to its own parent node and connects `hit_player`.
    static std::unique_ptr<Contract> throw_at(const eng::Vec3& from, QZ5Player* p, double spd = 9.0, double home = 1.6);

    eng::WeakRef<QZ5Player> player;
    eng::Vec3 vel{0.0f};
    double homing = 1.6;
    double speed = 9.0;
    double life = 4.5;
    eng::Node3D* _sheet = nullptr;
    bool _gone = false;  // removed (hit, swatted or expired): reports nothing more

    // Reached the hero's chest; it is removed right after.
    eng::Signal<Contract*> hit_player;

    // The swat: any strike whose reach covers it removes it.
    bool on_hit(const eng::Vec3& center, double radius, const std::string& kind) override;

    // The hero's chest, the point it homes on.
    static eng::Vec3 chest_of(const QZ5Player* p);

    void _ready() override;
    void _physics_process(double dt) override;

private:
    void _build();
    void _remove();
};
