// Spoken lines in a comic balloon whose tail points at the speaker in the world: typed out,
// completed and advanced by the player, and reported as finished so the caller can give the
// hero his controls back. One per world scene; it stops with the game while paused.
#pragma once

#include "engine/io/json.h"
#include "engine/scene/math.h"
#include "engine/scene/signal.h"
#include "engine/ui/canvas_layer.h"
#include "engine/ui/control.h"
#include "engine/ui/style_box.h"

#include <string>
#include <vector>

namespace eng {
class Label;
class Node3D;
class VBoxContainer;
}  // namespace eng

class SpeechBubbles : public eng::CanvasLayer {
public:
    static constexpr int LAYER = 20;
    static constexpr double CPS = 48.0;    // characters typed per second
    static constexpr float WIDTH = 560.0f; // balloon width, design pixels
    static constexpr float HEAD = 2.05f;   // metres above the speaker the tail points to
    static constexpr double FIRST_PRESS_AFTER = 0.25;
    static constexpr double PRESS_GAP = 0.12;
    // The actions that complete or advance a line.
    static const std::vector<std::string> ADVANCE_ACTIONS;

    // The balloon: a flat box with a tail drawn toward `tip` (design pixels) when `has_tip`.
    class Bubble : public eng::Control {
    public:
        Bubble();
        const char* get_class() const override { return "Bubble"; }
        eng::Vec2 tip{0.0f};
        bool has_tip = false;
        eng::Ref<eng::StyleBoxFlat> style;
        void _draw() override;
    };

    SpeechBubbles();
    ~SpeechBubbles() override;
    const char* get_class() const override { return "SpeechBubbles"; }

    // Opens the balloon on the first line over `speaker` (may be null), replacing any talk
    // that was showing (that one gets no `finished`). Empty lines: nothing at all happens.
    void say(eng::Node3D* speaker, const std::string& id, const std::string& who, const std::vector<std::string>& lines);
    // Lines read from data as texts: each entry of an array (texts as they are, anything
    // else written as JSON); a lone value is one line; null gives none.
    static std::vector<std::string> lines_of(const eng::Json& lines);
    // Whether the balloon shows; no side effect.
    bool is_open() const;

    // The speaker id given to say, once the player closes the last line.
    eng::Signal<std::string> finished;

    void _process(double dt) override;

    // --- conversation state (public: self-tests and captures look)
    eng::WeakRef<eng::Node3D> _speaker;
    std::string _id, _who;
    std::vector<std::string> _lines;
    int _index = 0;
    double _shown = 0.0;
    double _cool = 0.0;

    Bubble* _bubble = nullptr;
    eng::VBoxContainer* _box = nullptr;
    eng::Label* _name = nullptr;
    eng::Label* _text = nullptr;
    eng::Label* _hint = nullptr;

    // Characters of the current line after shaping.
    int _line_length() const;
    bool _typing() const { return _shown < double(_line_length()); }
    bool _last_line() const { return _index == int(_lines.size()) - 1; }
    void _set_line();
    void _fit();
    void _place();
    bool _pressed() const;
    // The interact prompt, two spaces and "close" or "next ▸"; empty while typing.
    std::string _hint_text() const;
};
