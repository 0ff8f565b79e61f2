// Entry point of SUPER Q.Z.5: assembles the engine, starts the services and the first scene.
#include "engine/app/app.h"
#include "engine/audio/audio_server.h"
#include "core/game.h"
#include "core/input_setup.h"
#include "core/settings.h"
#include "core/sfx.h"
#include "engine/io/paths.h"
#include "greybox/greybox_main.h"
#include "greybox/map_data.h"

int main(int argc, char** argv) {
    // The mixer outlives the tree, whose players unregister from it as they go.
    eng::AudioServer audio;
    eng::App app(argc, argv);
    MapData::set_data_root(eng::data_dir());
    GreyboxMain::user_args = app.user_args();
    // A refused profile name ends the run here, before anything is written.
    Game::install_or_exit(app.tree(), app.user_args());
    if (!app.init()) return 1;
    // Only a real window plays sound; headless and offscreen runs mix into nowhere in step.
    if (app.display_mode() == eng::DisplayMode::Window) audio.open_device();
    app.on_audio = [&audio](double dt) { audio.advance(dt); };
    std::string error;
    Settings::install(app.tree(), app.user_args(), error);
    InputSetup::ensure();
    Sfx::install(app.tree());

    eng::SceneTree& tree = app.tree();
    tree.register_scene("world", [] { return new GreyboxMain(); });
    // The title screen comes first once it exists; until then every start is the world.
    tree.change_scene("world");
    tree.end_frame();
    return app.run();
}
