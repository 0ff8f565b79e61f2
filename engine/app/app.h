// The main loop and the display: a window, an offscreen GL context (captures with no X
// server) or headless (no window, no GL, no audio). Headless and offscreen runs are lockstep:
// one physics tick per frame at 1/60 s, as fast as the machine allows.
#pragma once

#include "engine/scene/scene_tree.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

struct SDL_Window;
union SDL_Event;

namespace eng {

enum class DisplayMode { Window, Offscreen, Headless };

struct AppConfig {
    std::string title = "SUPER Q.Z.5";
    int width = 1600, height = 900;
    bool fullscreen = false;
    bool vsync = true;
};

// The window size to open: the wanted size, scaled down with its aspect kept to fit within the
// display's usable area (less a margin for the title bar and borders); never below 320 x 180.
struct WindowSize {
    int width, height;
};
WindowSize fit_window(int want_w, int want_h, int usable_w, int usable_h);

class App {
public:
    static constexpr double PHYSICS_DT = 1.0 / 60.0;
    static constexpr int MAX_TICKS_PER_FRAME = 8;

    // The platform's own argument, taken out of argv; the rest are the user's.
    static constexpr const char* PLATFORM_HEADLESS = "headless";
    // Takes the platform's own arguments out of argv (`--headless`); the rest are the user's.
    App(int argc, char** argv, AppConfig config = {});
    ~App();
    App(const App&) = delete;
    App& operator=(const App&) = delete;

    static App* instance();

    // Opens the display; false when a window or GL context could not be made.
    bool init();
    // Runs until the tree quits, the window closes or SIGINT; returns the exit code.
    int run();

    SceneTree& tree() { return _tree; }
    DisplayMode display_mode() const { return _mode; }
    bool is_headless() const { return _mode == DisplayMode::Headless; }
    bool has_gl() const { return _gl_context != nullptr; }
    bool is_lockstep() const { return _mode != DisplayMode::Window; }
    const std::vector<std::string>& user_args() const { return _user_args; }
    const std::string& executable_path() const { return _exe; }
    int window_width() const { return _width; }
    int window_height() const { return _height; }
    SDL_Window* sdl_window() const { return _window; }

    void set_fullscreen(bool on);
    // The window as the desktop has it now (the player may have maximised it, or the window
    // manager made it full screen); Windowed when there is no window.
    enum class WindowState { Windowed, Maximized, Minimized, Fullscreen };
    WindowState window_state() const;
    void set_window_size(int w, int h);
    void set_vsync(bool on);
    // Draws and presents one frame now, in the middle of a blocking build; nothing headless.
    void draw_now();
    // Offscreen runs given `--draw-on-request` draw only the frames something asked for (a
    // capture, before it waits for the frame); the others are simulated alone, which is what
    // makes long captured scenes affordable on a software renderer. Lockstep keeps the game
    // itself the same. Every other run draws every frame and ignores requests.
    void request_draw() { _draw_requested = true; }
    bool draws_on_request() const { return _draw_on_request; }
    // request_draw() on the running app, if any.
    static void request_draw_now();

    // Module hooks, set when the engine is assembled (game/main).
    std::function<void(const SDL_Event&)> on_sdl_event;  // raw events, after input has seen them
    std::function<void(double)> on_audio;                 // advance the mixer by simulated time
    std::function<void(int, int)> on_render;              // draw the frame at this size
    std::function<void()> on_shutdown;                    // before the GL context goes

    uint64_t frames() const { return _frames; }

private:
    void _poll_events();
    void _frame(double dt, int ticks);
    void _present();

    SceneTree _tree;
    AppConfig _config;
    DisplayMode _mode = DisplayMode::Window;
    std::vector<std::string> _user_args;
    std::string _exe;
    SDL_Window* _window = nullptr;
    void* _gl_context = nullptr;
    int _width = 0, _height = 0;
    bool _sdl_video = false;
    bool _closing = false;
    bool _draw_on_request = false;
    bool _draw_requested = false;
    uint64_t _frames = 0;
    std::unique_ptr<class SdlInput> _sdl_input;
};

}  // namespace eng
