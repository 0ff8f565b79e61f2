// The offscreen context behind GLTest. SDL is opened at run time so this test binary needs
// nothing beyond engine_render to link.
#include "gl_fixture.h"

#include <SDL2/SDL.h>

#include <dlfcn.h>

#include <cstdio>

namespace eng::test {

// Opens a hidden SDL window with an OpenGL 3.3 core context on the first call and returns a
// Renderer initialised on it. Later calls return the same result, null included, because a failed
// attempt is not repeated.
Renderer* gl_renderer() {
    static bool tried = false;
    static Renderer* renderer = nullptr;
    if (tried) return renderer;
    tried = true;
    void* lib = dlopen("libSDL2-2.0.so.0", RTLD_NOW | RTLD_GLOBAL);
    if (!lib) {
        std::fprintf(stderr, "no SDL2 library: %s\n", dlerror());
        return nullptr;
    }
// decltype takes each pointer's type from the SDL header without evaluating the name, so no symbol
// has to be linked.
#define SDLFN(name) auto p_##name = reinterpret_cast<decltype(&name)>(dlsym(lib, #name))
    SDLFN(SDL_SetHint);
    SDLFN(SDL_Init);
    SDLFN(SDL_GetError);
    SDLFN(SDL_GL_SetAttribute);
    SDLFN(SDL_CreateWindow);
    SDLFN(SDL_GL_CreateContext);
#undef SDLFN
    if (!p_SDL_SetHint || !p_SDL_Init || !p_SDL_GetError || !p_SDL_GL_SetAttribute || !p_SDL_CreateWindow || !p_SDL_GL_CreateContext)
        return nullptr;
    // The hint must come before SDL_Init, which picks the video driver.
    p_SDL_SetHint(SDL_HINT_VIDEODRIVER, "offscreen");
    if (p_SDL_Init(SDL_INIT_VIDEO) != 0) {
        std::fprintf(stderr, "SDL_Init: %s\n", p_SDL_GetError());
        return nullptr;
    }
    p_SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
    p_SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
    p_SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
    p_SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 24);
    // SDL reads the GL attributes when it creates the window and context, so they are set first.
    SDL_Window* w = p_SDL_CreateWindow("render tests", 0, 0, 64, 64, SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
    if (!w) {
        std::fprintf(stderr, "SDL_CreateWindow: %s\n", p_SDL_GetError());
        return nullptr;
    }
    if (!p_SDL_GL_CreateContext(w)) {
        std::fprintf(stderr, "SDL_GL_CreateContext: %s\n", p_SDL_GetError());
        return nullptr;
    }
    auto* r = new Renderer();  // lives for the whole test run
    if (!r->init()) {
        delete r;
        return nullptr;
    }
    // Stored only after init succeeds, so a failure leaves null for later calls.
    renderer = r;
    return renderer;
}

}  // namespace eng::test
