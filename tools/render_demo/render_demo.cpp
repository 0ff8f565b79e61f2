// Draws the renderer's demo scene into an offscreen context and writes it as a PNG:
//   SDL_VIDEODRIVER=offscreen render_demo demo.png
#include "engine/app/app.h"
#include "engine/render/camera_3d.h"
#include "engine/render/image.h"
#include "engine/render/renderer.h"
#include "tools/render_demo/demo_scene.h"

#include <cstdio>

// Exits with 0 once the picture is saved, 1 when the context, renderer or save fails, and 2
// without an output path.
int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: render_demo <out.png>\n");
        return 2;
    }
    const char* out = argv[1];
    char* app_argv[] = {argv[0]};
    eng::App app(1, app_argv);
    if (!app.init() || !app.has_gl()) {
        std::fprintf(stderr, "render_demo: no GL context (set SDL_VIDEODRIVER=offscreen)\n");
        return 1;
    }
    eng::Renderer renderer;
    if (!renderer.init()) return 1;
    auto* root = new eng::Node3D("Demo");
    app.tree().set_current_scene(root);
    demo::build_demo(root);
    const int w = 1280, h = 720;
    // Each pass advances the scene by a sixtieth of a second and draws it; the capture comes after
    // the third.
    for (int i = 0; i < 3; ++i) {
        app.tree().process_frame(1.0 / 60);
        renderer.render(app.tree(), w, h);
    }
    eng::Ref<eng::Image> img = renderer.capture_frame();
    // A missing capture counts as a failed save, and the image is not touched then.
    bool ok = img && img->save_png(out);
    std::printf("%s %s (%d draws)\n", ok ? "saved" : "FAIL could not save", out, renderer.stats.draw_calls);
    // Scene first, then renderer, both while the app still holds the GL context.
    app.tree().set_current_scene(nullptr);
    renderer.shutdown();
    return ok ? 0 : 1;
}
