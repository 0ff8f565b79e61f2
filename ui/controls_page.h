// The Controls page of the pause menu: every action with two keyboard-or-mouse and two
// controller slots, preset and reset buttons, and the capture that rebinds one slot from the
// next raw key, button or stick event. The bindings themselves belong to the settings.
#pragma once

#include "core/input_setup.h"
#include "engine/input/input_event.h"
#include "engine/scene/node.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <utility>

namespace eng {
class Button;
class Label;
}  // namespace eng

class PauseMenu;

class ControlsPage {
public:
    static constexpr float WIDTH = 1240.0f;
    // Events this soon after arming are never taken: the press that picked the slot.
    static constexpr int64_t DEAF_MS = 200;
    static constexpr float AXIS_MIN = 0.6f;
    static inline const std::string HELP =
        "Pick a slot, then press the new key or button.  Esc / B cancels, Delete / View clears the slot.";

    // The armed capture: which slot of which action, its button, and when it was armed.
    struct Capture {
        std::string action;
        std::string device;  // "kb" or "pad"
        int slot = 0;
        eng::WeakRef<eng::Button> button;
        int64_t armed_at = 0;
    };

    // What a raw event means to a capture in one device column.
    enum class Take { ignore, cancel, clear, code };
    static std::pair<Take, BindingCode> classify(const eng::InputEvent& ev, const std::string& device);

    explicit ControlsPage(PauseMenu& menu) : _menu(menu) {}

    // Builds the page as the menu's current page and focuses the first slot.
    void build();
    void arm(const std::string& action, const std::string& device, int slot, eng::Button* button);
    // Forgets the capture (the menu closes).
    void drop() { _capture.reset(); }
    bool armed() const { return _capture.has_value(); }
    // A raw event while armed; true when it was used up (the caller marks it handled).
    bool take(const eng::InputEvent& ev);

    std::optional<Capture> _capture;
    eng::WeakRef<eng::Label> _status;
    // Milliseconds since start; empty uses the program clock (tests set their own).
    std::function<int64_t()> _clock;

private:
    int64_t _now() const { return _clock ? _clock() : InputSetup::now_msec(); }
    PauseMenu& _menu;
};
