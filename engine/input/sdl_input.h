// SDL to InputEvent: keyboard by scancode, mouse (wheel as press and release), game
// controllers (opened as they appear, numbered by slot) and touch. The only input file that
// sees SDL; the main loop hands every SDL event to SdlInput::handle.
#pragma once

#include "engine/input/input.h"

#include <SDL.h>

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace eng {

// Physical key names by scancode; left and right modifiers fold to one name. Scancodes
// outside the game's table fall back to SDL's own name, "" for none.
std::string key_name_from_scancode(SDL_Scancode scancode);
// SDL_SCANCODE_UNKNOWN for a name no key has. For folded names, the left key.
SDL_Scancode scancode_from_key_name(std::string_view name);
// The name of the key a layout produces, in the same spelling ("A", "[", "Space").
std::string key_name_from_keycode(SDL_Keycode keycode);

class SdlInput {
public:
    explicit SdlInput(Input& input);
    ~SdlInput();
    SdlInput(const SdlInput&) = delete;
    SdlInput& operator=(const SdlInput&) = delete;

    // The events one SDL event stands for: none, one, or two (a wheel step is a press and a
    // release). Controller arrival and removal open and close the controller and tell Input.
    // Mouse events SDL makes up from touches are dropped: touch never poses as mouse.
    std::vector<InputEvent> translate(const SDL_Event& e);
    // translate, then feeds each event to Input; focus loss lets go of everything held.
    void handle(const SDL_Event& e);

    // Touch positions come normalised; they are scaled by the window's size in pixels, asked
    // of SDL when the window exists, else this one.
    void set_window_size(int width, int height) {
        _width = width;
        _height = height;
    }

    // Registers a controller by its SDL instance id without opening it (tests, and the
    // open path); gives its device slot.
    int _attach_controller(SDL_JoystickID instance, const std::string& name, SDL_GameController* gc = nullptr);
    void _detach_controller(SDL_JoystickID instance);

    struct Controller {
        int device = 0;
        std::string name;
        SDL_GameController* gc = nullptr;
    };
    std::map<SDL_JoystickID, Controller> _controllers;
    std::map<SDL_FingerID, int> _fingers;  // SDL finger -> touch index
    std::map<int, Vec2> _finger_pos;       // touch index -> last position

private:
    Vec2 touch_point(const SDL_TouchFingerEvent& f) const;
    int free_touch_index() const;

    Input& _input;
    int _width = 1920, _height = 1080;
};

}  // namespace eng
