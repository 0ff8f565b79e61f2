// The game assembled as it starts: mixer, app, renderer and 2D canvas, the services and the
// registered scenes. The game's entry point and the frame benchmark share it, so the
// benchmark measures exactly what a player runs.
#pragma once

#include "engine/app/app.h"
#include "engine/audio/audio_server.h"
#include "engine/render/canvas_renderer.h"
#include "engine/render/renderer.h"

#include <memory>

class GameBoot {
public:
    // Declared in this order so they go in the reverse: the app (which shuts the GL objects
    // down while the context lives), then the canvas and renderer, then the mixer, which the
    // tree's players unregister from as they go.
    eng::AudioServer audio;
    std::unique_ptr<eng::Renderer> renderer;
    std::unique_ptr<eng::CanvasRenderer> canvas;
    eng::App app;

    GameBoot(int argc, char** argv);
    // Opens the display, starts the services and asks for the first scene. Gives the exit
    // code when the game must end here, else -1 (then call app.run()).
    int start();
};
