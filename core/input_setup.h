// The binding half of the settings: the game's input actions, their keyboard and controller
// bindings as text codes, presets, rebinding, labels and prompts, which device the player used
// last, and the routing of controllers between the two players.
#pragma once

#include "engine/input/input_event.h"
#include "engine/input/input_map.h"
#include "engine/scene/signal.h"

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// One binding as text: "key:Space", "mouse:2", "pad:0", "axis:1:-1"; "" for a free slot.
using BindingCode = std::string;
// The two slots of one action.
using BindingPair = std::array<BindingCode, 2>;
// Action name -> its two slots; always holds all 17 game actions.
using BindingTable = std::map<std::string, BindingPair, std::less<>>;

// A binding code taken apart. Only well-formed codes parse: "key:" with a non-empty name,
// "mouse:"/"pad:" with a whole number, "axis:" with a number and a direction of -1 or 1.
struct ParsedBinding {
    enum class Kind { key, mouse, pad, axis };
    Kind kind = Kind::key;
    std::string key;     // key name
    int number = 0;      // mouse button, controller button or axis
    int direction = 0;   // axis only: -1 or 1
    bool operator==(const ParsedBinding&) const = default;
};

class InputSetup {
public:
    struct ActionInfo {
        std::string name;
        std::string label;
    };
    struct Preset {
        std::string name;
        // Per action, the first and second binding; missing actions and slots stay empty.
        std::vector<std::pair<std::string, std::vector<BindingCode>>> bindings;
    };
    struct DevAction {
        std::string name;
        std::string key;  // physical key, "" for none
        int pad_button;   // -1 for none
    };

    static const std::vector<ActionInfo> ACTIONS;
    static const std::vector<Preset> KB_PRESETS;
    static const std::vector<Preset> PAD_PRESETS;
    static const std::vector<DevAction> DEV_ACTIONS;
    static const std::map<int, std::string> PAD_NAMES;
    static const std::map<std::string, std::string> AXIS_NAMES;
    static const std::map<int, std::string> MOUSE_NAMES;

    static constexpr float ACTION_DEADZONE = 0.2f;
    static constexpr float DEV_DEADZONE = 0.25f;
    static constexpr const char* P2_PREFIX = "p2_";
    // A device number no controller carries: Player 1's pad bindings while a second player is
    // in and Player 1 has claimed nothing.
    static constexpr int NO_DEVICE = 31;
    static constexpr int START_BUTTON = 6;
    static constexpr int64_t CLAIM_AFTER_KB_MS = 3000;

    InputSetup();
    virtual ~InputSetup() = default;
    InputSetup(const InputSetup&) = delete;
    InputSetup& operator=(const InputSetup&) = delete;

    // --- tables, read directly by the Controls page
    BindingTable kb;
    BindingTable pad;
    std::string last_device = "kb";
    int p1_claim = -1;
    // Written only by the drop-in second player, which calls apply_bindings after each change.
    int p2_pad = -1;
    int64_t _kb_at = -99999;

    eng::Signal<std::string> device_changed;

    // --- the grammar of binding codes
    static std::optional<ParsedBinding> parse_code(std::string_view code);
    static BindingCode format_code(const ParsedBinding& b);
    // The event a code stands for (device 0), none for "" or a malformed code.
    static std::optional<eng::InputEvent> code_to_event(std::string_view code);
    static BindingCode event_to_code(const eng::InputEvent& ev);
    static std::string code_label(std::string_view code);

    // --- actions and presets
    static bool is_game_action(std::string_view action);
    static std::string label_of(std::string_view action);
    static const Preset* find_kb_preset(std::string_view name);
    static const Preset* find_pad_preset(std::string_view name);
    static BindingTable preset_table(const Preset& preset);

    // Puts code into slot 0 or 1 of one of the 17 actions in the "kb" table (any other device
    // text: the controller table), emptying every other slot that held it; gives the label of
    // the action it was taken from, "" when none. An unknown action or slot changes nothing.
    std::string bind(const std::string& action, const std::string& device, int slot, const BindingCode& code);
    // Names outside KB_PRESETS / PAD_PRESETS change nothing.
    void use_kb_preset(const std::string& name);
    void use_pad_preset(const std::string& name);
    // "kb": the keyboard "Default" preset; anything else the controller "Default".
    void reset_device(const std::string& device);

    // The label of an action's first binding on the device used last (then the other one);
    // "unbound" when it has none or is no game action.
    std::string prompt(std::string_view action) const;

    // Rebuilds the game actions (and Player 2's copies) in the action map from the tables.
    void apply_bindings();

    // Device tracking and the controller claim; called with every input event, also paused.
    void _track_device(const eng::InputEvent& ev);

    // Adds each developer action the map lacks; existing ones are left alone.
    static void ensure();
    static void ensure(eng::InputMap& map);

    // Whether the platform is a mobile device; tests may pretend.
    static bool mobile();
    static inline std::optional<bool> _mobile_override;

    // The game's clock in milliseconds (eng::clock: simulated in lockstep runs).
    static int64_t now_msec();

    // The action map edited by apply_bindings; the game's own by default.
    eng::InputMap* _map = nullptr;
    // Clock for the claim rule; empty uses now_msec (tests set their own).
    std::function<int64_t()> _clock;

protected:
    // Hooks for the owner of the tables (the settings service): a preset name to remember as
    // the option kb_preset / pad_preset, and "the tables changed, store them".
    virtual void _preset_changed(bool /*keyboard*/, const std::string& /*name*/) {}
    virtual void _tables_changed() {}

private:
    void add_pad_events(const std::string& action, const BindingPair& codes, int device);
    void add_menu_pad_events();
};
