// What the hero's companions (the co-op join and the threat warning) ask of the world session
// they run in, without knowing its class: the session sits above the player folder and answers.
#pragma once

#include <functional>
#include <string>

namespace eng {
class Node3D;
}
class QZ5Camera;
class QZ5Player;

class HeroWorld {
public:
    virtual ~HeroWorld() = default;
    // Player 1's hero and orbit camera; null before start-up made them.
    virtual QZ5Player* hero() const = 0;
    virtual QZ5Camera* hero_cam() const = 0;
    // The world's root node, where companions add what they make.
    virtual eng::Node3D* world_root() = 0;
    // Start-up has finished.
    virtual bool started() const = 0;
    virtual const std::string& world_map() const = 0;
    // A camera set piece holds the screen.
    virtual bool in_set_piece() const = 0;
    // The message line.
    virtual void say(const std::string& text, double secs) = 0;
    // Every spirit, then every boss, of the builder's lists that is still alive, in list order.
    virtual void each_threat(const std::function<void(eng::Node3D* threat, bool boss)>& visit) const = 0;
};
