#include "game/game_boot.h"

#include "core/game.h"
#include "core/game_args.h"
#include "core/input_setup.h"
#include "core/settings.h"
#include "core/sfx.h"
#include "core/transition.h"
#include "engine/app/clock.h"
#include "engine/io/paths.h"
#include "engine/render/camera_3d.h"
#include "engine/render/render_scene.h"
#include "engine/ui/ui_root.h"
#include "greybox/greybox_main.h"
#include "greybox/map_data.h"
#include "selftest/self_test.h"
#include "ui/title_screen.h"

GameBoot::GameBoot(int argc, char** argv) : app(argc, argv) {}

int GameBoot::start() {
    MapData::set_data_root(eng::data_dir());
    GameArgs::user() = app.user_args();
    // A refused profile name ends the run here, before anything is written.
    Game::install_or_exit(app.tree(), app.user_args());
    if (!app.init()) return 1;
    eng::SceneTree& tree = app.tree();

    // Only a real window plays sound; headless and offscreen runs mix into nowhere in step.
    if (app.display_mode() == eng::DisplayMode::Window) audio.open_device();
    app.on_audio = [this, &tree](double dt) {
        eng::RenderScene& scene = tree.get_world_3d()->ext<eng::RenderScene>();
        if (eng::Camera3D* cam = scene.get_current_camera(nullptr)) audio.set_listener_transform(cam->get_global_transform());
        audio.advance(dt);
    };

    // Headless runs draw nothing but still project to a screen of the design size.
    eng::Camera3D::set_main_viewport_size(app.window_width(), app.window_height());
    if (app.has_gl()) {
        renderer = std::make_unique<eng::Renderer>();
        canvas = std::make_unique<eng::CanvasRenderer>();
        if (!renderer->init() || !canvas->init()) return 1;
        eng::CanvasRenderer* c = canvas.get();
        eng::Renderer* r = renderer.get();
        c->texture_resolver = [r](eng::Texture2D& t) { return r->texture_id(t); };
        renderer->draw_2d = [c, &tree](int w, int h) {
            eng::UiRoot::of(tree).draw(*c, w, h, eng::clock::seconds());
        };
        app.on_render = [r, &tree](int w, int h) { r->render(tree, w, h); };
        // Nothing 3D shows through the loading screen; its frames compile the world instead.
        renderer->world_hidden = [] {
            Transition* t = Transition::instance();
            return t && t->active && t->loading_shown();
        };
        renderer->world_due = [] {
            Transition* t = Transition::instance();
            return t && t->_finishing;
        };
        Settings::software_renderer = renderer->software();
        // GL objects go while the context is still there; earlier hooks (the caches) first.
        app.on_shutdown = [this, prev = app.on_shutdown] {
            if (prev) prev();
            canvas->shutdown();
            renderer->shutdown();
        };
    }

    std::string error;
    Settings::install(tree, app.user_args(), error);
    InputSetup::ensure();
    Sfx::install(tree);
    Transition::install(tree);

    SelfTest::install();
    tree.register_scene("world", [] { return new GreyboxMain(); });
    tree.register_scene("title", [] { return new TitleScreen(); });
    // The title comes first; on the first boot any user argument sends it on to the world.
    tree.change_scene("title");
    tree.end_frame();
    return -1;
}
