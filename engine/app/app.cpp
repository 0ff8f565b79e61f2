#include "engine/app/app.h"
#include "engine/app/clock.h"

#include "engine/app/args.h"

#include <algorithm>
#include <cmath>

#include "engine/input/input.h"
#include "engine/input/input_event.h"
#include "engine/input/sdl_input.h"
#include "engine/render/resident_modules.h"

#include <SDL2/SDL.h>
#include <epoxy/gl.h>

#include <semaphore.h>
#include <unistd.h>

#include <atomic>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace eng {

namespace {
App* g_app = nullptr;
volatile std::sig_atomic_t g_interrupted = 0;
sem_t g_signalled;
std::atomic<bool> g_loop_ended{false};
void on_sigint(int) {
    g_interrupted = 1;
    sem_post(&g_signalled);  // async-signal-safe, unlike any lock
}

// The loop sees a quit only between frames; a long step inside one frame (a huge map's load)
// would hold it for minutes. Give the loop a moment to stop by itself, then end the process:
// every save is written to a temporary and renamed, so no file on disk is left half-written.
void grace_after_signal() {
    while (sem_wait(&g_signalled) != 0) {
    }
    for (int i = 0; i < 40 && !g_loop_ended; ++i) ::usleep(50'000);
    if (g_loop_ended) return;
    static const char msg[] = "[App] interrupted inside a long step: ending now\n";
    (void)!::write(2, msg, sizeof msg - 1);
    ::_exit(0);  // as a quit by signal between frames ends
}
}  // namespace

App* App::instance() { return g_app; }

App::App(int argc, char** argv, AppConfig config) : _config(std::move(config)) {
    g_app = this;
    clock::drive();
    // Result lines must survive a crash: line-buffered even into a pipe.
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    if (argc > 0 && argv[0]) _exe = argv[0];
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        if (Args::split(a).key == PLATFORM_HEADLESS)
            _mode = DisplayMode::Headless;
        else if (a == "--draw-on-request")
            _draw_on_request = true;
        else
            _user_args.push_back(a);
    }
    if (_mode != DisplayMode::Headless) {
        const char* drv = std::getenv("SDL_VIDEODRIVER");
        if (drv && std::strcmp(drv, "offscreen") == 0) _mode = DisplayMode::Offscreen;
    }
    // A window shows every frame to someone.
    if (_mode != DisplayMode::Offscreen) _draw_on_request = false;
    _tree.never_drawn = _mode == DisplayMode::Headless;
    _width = _config.width;
    _height = _config.height;
}

App::~App() {
    if (_grace.joinable()) {
        g_loop_ended = true;
        sem_post(&g_signalled);
        _grace.join();
        sem_destroy(&g_signalled);
    }
    if (on_shutdown) on_shutdown();
    Input::singleton().set_dispatch(nullptr);
    _sdl_input.reset();
    // The scene goes while the GL context still exists, so resources can be released.
    _tree.set_current_scene(nullptr);
    if (_gl_context) SDL_GL_DeleteContext((SDL_GLContext)_gl_context);
    if (_window) SDL_DestroyWindow(_window);
    if (_sdl_video) SDL_Quit();
    if (g_app == this) g_app = nullptr;
}

bool App::init() {
    if (!_grace.joinable()) {
        g_loop_ended = false;
        sem_init(&g_signalled, 0, 0);
        _grace = std::thread(grace_after_signal);
    }
    std::signal(SIGINT, on_sigint);
    std::signal(SIGTERM, on_sigint);
    // Events reach the nodes in order, also those synthesised by self-tests and touch controls.
    Input::singleton().set_dispatch([this](const InputEvent& ev) { _tree.input_event(ev); });
    if (_mode == DisplayMode::Headless) {
        _width = 1920;
        _height = 1080;
        return true;
    }
    Uint32 flags = SDL_INIT_VIDEO | SDL_INIT_EVENTS;
    if (_mode == DisplayMode::Window) flags |= SDL_INIT_GAMECONTROLLER | SDL_INIT_JOYSTICK;
    if (SDL_Init(flags) != 0) {
        std::fprintf(stderr, "[App] cannot start video: %s\n", SDL_GetError());
        return false;
    }
    _sdl_video = true;
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 24);
    Uint32 wflags = SDL_WINDOW_OPENGL;
    if (_mode == DisplayMode::Window) {
        wflags |= SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI;
        SDL_Rect usable{};
        if (SDL_GetDisplayUsableBounds(0, &usable) == 0) {
            const WindowSize fit = fit_window(_width, _height, usable.w, usable.h);
            _width = fit.width;
            _height = fit.height;
        }
        if (_config.fullscreen) wflags |= SDL_WINDOW_FULLSCREEN_DESKTOP;
    } else {
        wflags |= SDL_WINDOW_HIDDEN;
        _width = 1920;
        _height = 1080;
    }
    _window = SDL_CreateWindow(_config.title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, _width, _height,
                               wflags);
    if (!_window) {
        std::fprintf(stderr, "[App] cannot open a window: %s\n", SDL_GetError());
        return false;
    }
    _gl_context = SDL_GL_CreateContext(_window);
    if (!_gl_context) {
        std::fprintf(stderr, "[App] cannot create an OpenGL 3.3 context: %s\n", SDL_GetError());
        return false;
    }
    SDL_GL_MakeCurrent(_window, (SDL_GLContext)_gl_context);
    keep_loaded_modules_resident();  // the driver is in memory now
    set_vsync(_mode == DisplayMode::Window && _config.vsync);
    SDL_GL_GetDrawableSize(_window, &_width, &_height);
    _tree.draw_now = [this] { draw_now(); };
    _sdl_input = std::make_unique<SdlInput>(Input::singleton());
    _sdl_input->set_window_size(_width, _height);
    return true;
}

WindowSize fit_window(int want_w, int want_h, int usable_w, int usable_h) {
    if (want_w <= 0 || want_h <= 0) return {want_w, want_h};
    if (usable_w <= 0 || usable_h <= 0) return {want_w, want_h};
    // Title bar and borders are not part of the usable bounds on every desktop.
    const double room_w = usable_w * 0.95, room_h = usable_h * 0.9;
    const double scale = std::min({1.0, room_w / want_w, room_h / want_h});
    int w = int(want_w * scale), h = int(want_h * scale);
    if (w < 320 || h < 180) {
        const double up = std::max(320.0 / want_w, 180.0 / want_h);
        w = int(std::lround(want_w * up));
        h = int(std::lround(want_h * up));
    }
    return {w, h};
}

App::WindowState App::window_state() const {
    if (!_window || _mode != DisplayMode::Window) return WindowState::Windowed;
    const Uint32 f = SDL_GetWindowFlags(_window);
    if (f & SDL_WINDOW_FULLSCREEN) return WindowState::Fullscreen;  // also FULLSCREEN_DESKTOP
    if (f & SDL_WINDOW_MINIMIZED) return WindowState::Minimized;
    if (f & SDL_WINDOW_MAXIMIZED) return WindowState::Maximized;
    return WindowState::Windowed;
}

void App::set_fullscreen(bool on) {
    if (_window && _mode == DisplayMode::Window) SDL_SetWindowFullscreen(_window, on ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0);
}

void App::set_window_size(int w, int h) {
    if (_window && _mode == DisplayMode::Window) SDL_SetWindowSize(_window, w, h);
}

void App::set_vsync(bool on) {
    if (_gl_context) SDL_GL_SetSwapInterval(on ? 1 : 0);
}

void App::_poll_events() {
    if (!_sdl_video) return;
    SDL_Event ev;
    while (SDL_PollEvent(&ev)) {
        if (ev.type == SDL_QUIT) _closing = true;
        if (ev.type == SDL_WINDOWEVENT &&
            (ev.window.event == SDL_WINDOWEVENT_SIZE_CHANGED || ev.window.event == SDL_WINDOWEVENT_RESIZED))
        {
            SDL_GL_GetDrawableSize(_window, &_width, &_height);
            if (_sdl_input) _sdl_input->set_window_size(_width, _height);
        }
        if (_sdl_input) _sdl_input->handle(ev);
        if (on_sdl_event) on_sdl_event(ev);
    }
}

void App::_present() {
    if (!_gl_context) return;
    if (on_render) on_render(_width, _height);
    SDL_GL_SwapWindow(_window);
}

void App::request_draw_now() {
    if (g_app) g_app->request_draw();
}

void App::draw_now() {
    if (!_gl_context) return;
    _present();
}

void App::_frame(double dt, int ticks) {
    clock::advance(dt);
    Input& input = Input::singleton();
    input.flush_events();
    for (int i = 0; i < ticks; ++i) {
        input.begin_physics_tick();
        _tree.physics_tick(PHYSICS_DT);
        input.end_physics_tick();
        input.flush_events();
    }
    input.begin_frame();
    _tree.process_frame(dt);
    input.flush_events();
    if (on_audio) on_audio(dt);
    // The first frame is always drawn, so there is a frame to read back from the start.
    if (!_tree.skip_drawing && (!_draw_on_request || _draw_requested || _frames == 0)) _present();
    _draw_requested = false;
    _tree.end_frame();
    ++_frames;
}

int App::run() {
    const double freq = (double)SDL_GetPerformanceFrequency();
    Uint64 last = SDL_GetPerformanceCounter();
    double acc = 0.0;
    while (!_tree.is_quit_requested()) {
        if (g_interrupted || _closing) {
            g_loop_ended = true;
            break;
        }
        _poll_events();
        if (is_lockstep()) {
            _frame(PHYSICS_DT, 1);
            continue;
        }
        Uint64 now = SDL_GetPerformanceCounter();
        double dt = (now - last) / freq;
        last = now;
        if (dt > 0.25) dt = 0.25;  // a stall (debugger, drag) must not fast-forward the game
        acc += dt;
        int ticks = 0;
        while (acc >= PHYSICS_DT && ticks < MAX_TICKS_PER_FRAME) {
            acc -= PHYSICS_DT;
            ++ticks;
        }
        if (ticks == MAX_TICKS_PER_FRAME) acc = 0.0;
        _frame(dt, ticks);
    }
    // From here a signal must not end the process: the exit code is already decided.
    g_loop_ended = true;
    return _tree.is_quit_requested() ? _tree.get_exit_code() : 0;
}

}  // namespace eng
