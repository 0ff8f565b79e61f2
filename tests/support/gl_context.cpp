/*
 * Opens a hidden OpenGL context through SDL and shares one renderer among the render tests. The
 * constructor goes from video to window to context and stops at the first failure with the reason
 * in `_error`; what it had set by then tells the destructor what to undo. `shared_renderer` builds
 * both on its first call and hands out the same renderer afterwards.
 */
#include "tests/support/gl_context.h"

#include "engine/render/renderer.h"
#include "engine/render/resident_modules.h"

#include <SDL2/SDL.h>

#include <cstdio>

namespace support {

GLContext::GLContext(int w, int h) {
    SDL_SetHint(SDL_HINT_VIDEODRIVER, "offscreen");
    // The video subsystem counts its users, so contexts may open and close in any order.
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
        _error = std::string("no video: ") + SDL_GetError();
        return;
    }
    _video = true;
    // SDL reads these attributes when it creates the window and context, so they must be set
    // first.
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
    SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 24);
    SDL_Window* win = SDL_CreateWindow("tests", 0, 0, w, h, SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
    if (!win) {
        _error = std::string("no window: ") + SDL_GetError();
        return;
    }
    _window = win;
    SDL_GLContext ctx = SDL_GL_CreateContext(win);
    if (!ctx) {
        _error = std::string("no GL 3.3 context: ") + SDL_GetError();
        return;
    }
    _context = ctx;
    make_current();
    eng::keep_loaded_modules_resident();  // the driver is in memory now
}

GLContext::~GLContext() {
    // Undone in reverse, the context before its window, and each only if it was reached.
    if (_context) SDL_GL_DeleteContext((SDL_GLContext)_context);
    if (_window) SDL_DestroyWindow((SDL_Window*)_window);
    if (_video) SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

void GLContext::make_current() {
    if (_context) SDL_GL_MakeCurrent((SDL_Window*)_window, (SDL_GLContext)_context);
}

eng::Renderer* shared_renderer() {
    static GLContext* context = nullptr;
    static eng::Renderer* renderer = nullptr;
    static bool tried = false;
    if (!tried) {
        // Set before the attempt, so a failure is not tried or reported again.
        tried = true;
        context = new GLContext();  // both live for the whole test run
        if (!*context) {
            std::fprintf(stderr, "%s\n", context->error().c_str());
        } else {
            auto* r = new eng::Renderer();
            if (r->init())
                renderer = r;
            else
                delete r;
        }
    }
    if (renderer) context->make_current();
    return renderer;
}

}  // namespace support
