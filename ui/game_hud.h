// The world HUD in the top-left corner: the Volume meter as a row of vinyl records, the CD
// and Master Tape counters with their drawn icons. It polls the world controller each frame;
// a lost bar shakes the records and flashes the screen red, a gain makes the item pop.
#pragma once

#include "engine/scene/math.h"
#include "engine/ui/control.h"

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>

namespace eng {
class ColorRect;
class Label;
}  // namespace eng

class ScreenWorld;

class GameHud : public eng::Control {
public:
    // Record diameter and the space between records, design pixels.
    static constexpr float DISC = 46.0f;
    static constexpr float GAP = 10.0f;
    // The size of the Volume meter; the world rules' MAX_VOLUME.
    static constexpr int MAX_VOLUME = 3;
    static constexpr double SHAKE_TIME = 0.45;
    static constexpr float FLASH_START = 0.35f;
    static constexpr float FLASH_FADE = 0.9f;  // opacity per second
    static constexpr double POP_VOLUME = 0.3;
    static constexpr double POP_CD = 0.3;
    static constexpr double POP_TAPE = 0.5;
    static constexpr int COUNTER_SIZE = 34;
    static constexpr eng::Color FLASH_COLOUR{1.0f, 0.1f, 0.15f, 0.0f};


    GameHud();
    const char* get_class() const override { return "GameHud"; }

    // Set before the HUD enters the tree.
    ScreenWorld* main = nullptr;
    // The Volume of the world's rules, nullopt while there are none yet; unset, every
    // frame is skipped.
    std::function<std::optional<int>()> rules_volume;

    // --- state, fresh at every load
    int _last_volume = -1;
    double _shake = 0.0;
    std::map<std::string, double> _pops{{"vol", 0.0}, {"cd", 0.0}, {"tape", 0.0}};
    int _last_cd = -1;
    int _last_tape = -1;
    eng::ColorRect* _flash = nullptr;
    eng::Label* _cd_label = nullptr;
    eng::Label* _tape_label = nullptr;
    // Milliseconds since start for the shake; empty uses the program clock (tests set theirs).
    std::function<int64_t()> _clock;

    // Where record i (0-based) is drawn at a clock time, and how big.
    eng::Vec2 _record_centre(int i, int64_t ms) const;
    float _record_radius(int i) const;
    eng::Vec2 _shake_offset(int64_t ms) const;

    void _process(double delta) override;
    void _draw() override;

private:
    void _draw_record(int i, eng::Vec2 centre, float r, bool full);
    void _draw_cd_icon(eng::Vec2 c);
    void _draw_tape_icon(eng::Vec2 c);
    void _scale_counter(eng::Label* label, double pop);
};
