// The credits: a black screen on which the two logos fade in, hold with a slow zoom and fade
// out, with a hint row for skipping and advancing; then it fades away, says `finished` and
// removes itself. Adding it to the tree starts it; it runs while the game is paused.
#pragma once

#include "engine/scene/signal.h"
#include "engine/task/tween.h"
#include "engine/ui/canvas_layer.h"
#include "engine/ui/control.h"
#include "engine/ui/texture_rect.h"

#include <memory>
#include <string>
#include <vector>

class CreditsRoll : public eng::CanvasLayer {
public:
    static constexpr int LAYER = 60;
    static inline const std::vector<std::string> LOGOS = {"assets/ui/credits/oku_logo.png",
                                                          "assets/ui/credits/qz5_logo.png"};
    static constexpr double FADE = 1.0;
    static constexpr double HOLD = 3.2;
    static constexpr double OPENING = 0.7;      // black and hint row fade in
    static constexpr float HINT_OPACITY = 0.85f;
    static constexpr float ZOOM = 1.04f;        // logo scale at the end of its time
    static constexpr double CLOSE_FRONT = 0.4;  // picture and hint fade out
    static constexpr double CLOSE_BACK = 0.6;   // then the black
    static inline const std::string HINT = "{pause} Skip    {jump} Next";
    static constexpr float HINT_GLYPH = 34.0f;
    static constexpr int HINT_TEXT = 26;

    CreditsRoll();
    const char* get_class() const override { return "CreditsRoll"; }

    // Once, after the closing fade, right before the roll removes itself.
    eng::Signal<> finished;
    bool has_skip_hint() const { return _hint.get() != nullptr; }

    void _ready() override;
    void _process(double delta) override;
    void _unhandled_input(const eng::InputEvent& event) override;

    // Cuts to the next logo (from opacity 0), or finishes after the last. Nothing once done.
    void _next_logo();
    // Starts the closing fade from wherever the opacities are. Once.
    void _finish();

    eng::ColorRect* _bg = nullptr;
    eng::TextureRect* _picture = nullptr;
    eng::WeakRef<eng::Control> _hint;
    int _index = -1;
    bool _done = false;
    std::shared_ptr<eng::Tween> _opening;  // the fade to black
    std::shared_ptr<eng::Tween> _anim;     // the running logo animation
    std::shared_ptr<eng::Tween> _closing;

private:
    std::shared_ptr<eng::Tween> _tween();
};
