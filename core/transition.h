// The service that covers the screen while a world is replaced or rebuilt: an iris that closes
// onto the centre and opens again, and the loading screen with the filling portrait, the
// percentage, a title and the current step. Lives for the whole run, also while paused.
#pragma once

#include "core/ui_style.h"
#include "engine/render/canvas_shader.h"
#include "engine/scene/math.h"
#include "engine/scene/node.h"
#include "engine/scene/scene_tree.h"
#include "engine/task/task.h"
#include "engine/task/tween.h"
#include "engine/ui/canvas_layer.h"
#include "engine/ui/label.h"
#include "engine/ui/texture_rect.h"

#include <functional>
#include <memory>
#include <string>

class Transition : public eng::Node {
public:
    static constexpr int LAYER = 90;
    // Game data paths.
    static inline const std::string PORTRAIT = "assets/ui/loading_qz5.png";
    static inline const std::string IRIS_PATH = "assets/shaders/ui/iris.glsl";
    static inline const std::string FILL_PATH = "assets/shaders/ui/loading_fill.glsl";

    static constexpr double CLOSE_TIME = 0.7;
    static constexpr double FILL_TIME = 0.45;
    static constexpr double HOLD_TIME = 0.25;
    static constexpr double OPEN_TIME = 0.8;
    static constexpr float R_OPEN = 1.4f;      // what the iris closes from and opens to
    static constexpr float R_DEFAULT = 1.5f;   // the shader's own: open on any wide screen
    static constexpr float TINT_DARKEN = 0.45f;
    static constexpr eng::Color DEFAULT_TINT{0.1f, 0.05f, 0.2f, 1.0f};
    static constexpr eng::Color BACKGROUND = ui_rgb(0x140c22);
    static constexpr eng::Color STEP_COLOUR = ui_rgb(0xb7aec4);

    // The iris shader's text, read when the service starts.
    static std::string IRIS;

    Transition();
    ~Transition() override;
    const char* get_class() const override { return "Transition"; }

    // The live service, nullptr when none.
    static Transition* instance();
    // Start-up: makes the service and adds it under the tree's root (once per tree).
    static Transition* install(eng::SceneTree& tree);

    // Closes the iris in the colour darkened to 45 %; the routine ends when it is shut.
    eng::TaskRef into_bubble(const eng::Color& colour);
    // Shows the loading screen at 0 %.
    void loading(const std::string& title, const std::string& sub = "");
    // Raises the shown progress during a blocking build and draws one frame at once; only
    // while the loading screen shows.
    void step(double p, const std::string& what = "");
    // Fills to 100 % (when the loading screen shows), opens the iris and hides everything.
    eng::TaskRef done();

    bool active = false;
    double _p = 0.0;
    double _shown_p = 0.0;

    // --- what is shown, for callers and tests
    bool loading_shown() const { return _bg && _bg->is_visible(); }
    bool layer_shown() const { return _layer && _layer->is_visible(); }
    bool iris_shown() const { return _iris && _iris->is_visible(); }
    float iris_radius() const;
    eng::Color tint() const { return _tint; }

    eng::CanvasLayer* _layer = nullptr;
    eng::Control* _root = nullptr;
    eng::ColorRect* _iris = nullptr;
    eng::ColorRect* _bg = nullptr;
    eng::TextureRect* _portrait = nullptr;
    eng::Label* _percent = nullptr;
    eng::Label* _title = nullptr;
    eng::Label* _step = nullptr;
    eng::Ref<eng::CanvasMaterial> _iris_mat;
    eng::Ref<eng::CanvasMaterial> _fill_mat;
    eng::Color _tint = DEFAULT_TINT;
    // The running close or open and its tween; a new operation takes over from them.
    eng::TaskRef _run;
    bool _finishing = false;  // _run is done's fill and open
    std::shared_ptr<eng::Tween> _tween;
    // Seconds since program start for the wobble; tests set their own.
    std::function<double()> _clock;

    void _ready() override;
    void _set_r(float r);
    void _draw_progress();

private:
    void build();
    void supersede();
    void show_only_iris();
    std::shared_ptr<eng::Tween> new_tween();
    eng::Task close_iris();
    eng::Task finish();
};
