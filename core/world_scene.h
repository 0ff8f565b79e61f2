// What the services ask of the running world scene without knowing its class (the world
// session sits above them): whether the player is in play. The world session answers it.
#pragma once

class WorldScene {
public:
    virtual ~WorldScene() = default;
    // Started up, and no menu or track list over the world.
    virtual bool in_play() const = 0;
};
