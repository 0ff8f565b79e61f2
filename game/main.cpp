// Entry point of SUPER Q.Z.5: assembles the engine, starts the services and the first scene.
#include "engine/app/app.h"
#include "engine/io/paths.h"
#include "greybox/greybox_main.h"
#include "greybox/map_data.h"

int main(int argc, char** argv) {
    eng::App app(argc, argv);
    MapData::set_data_root(eng::data_dir());
    GreyboxMain::user_args = app.user_args();
    if (!app.init()) return 1;

    eng::SceneTree& tree = app.tree();
    tree.register_scene("world", [] { return new GreyboxMain(); });
    // The title screen comes first once it exists; until then every start is the world.
    tree.change_scene("world");
    tree.end_frame();
    return app.run();
}
