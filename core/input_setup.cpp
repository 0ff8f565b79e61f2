// Binding tables, presets and the text form of bindings; the action map is rebuilt from the
// tables after every change, and every input event tells which device the player is on.
#include "core/input_setup.h"

#include "engine/app/clock.h"
#include "engine/input/input.h"

#include <charconv>

namespace {

using Codes = std::vector<std::vector<BindingCode>>;

// Presets are written as one column of the table per action, in the order of ACTIONS.
InputSetup::Preset column(std::string name, const Codes& codes) {
    // Codes and actions are paired by position only: the fifth list of a preset, such as
    // {"key:Space"}, goes to the fifth action, "jump". The loop ends with the shorter of the two
    // lists, and an action left without codes gets two empty slots in preset_table().
    InputSetup::Preset p{std::move(name), {}};
    for (size_t i = 0; i < codes.size() && i < InputSetup::ACTIONS.size(); ++i)
        p.bindings.emplace_back(InputSetup::ACTIONS[i].name, codes[i]);
    return p;
}

// Whole numbers as written in codes: plain digits, no sign, no leading zero, at most 4 digits.
std::optional<int> parse_number(std::string_view s) {
    // Four digits always fit an int, so the conversion cannot overflow. "0" passes, while "" and
    // "12345" do not, and refusing "07" keeps "pad:07" from being a second spelling of "pad:7",
    // which bind() would not see as the same code.
    if (s.empty() || s.size() > 4 || (s.size() > 1 && s[0] == '0')) return std::nullopt;
    int v = 0;
    auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
    // from_chars stops at the first character it cannot use and still reports success, so the end
    // test is what refuses "3x". It also reads a minus sign, so "-5" gets this far and fails on v
    // < 0.
    if (ec != std::errc() || end != s.data() + s.size() || v < 0) return std::nullopt;
    return v;
}


}  // namespace

// The order matters: column() matches preset codes to these rows by position, so a row inserted or
// moved here needs the same change in every preset below. The list must also stay above the
// presets, because statics of one file are built from top to bottom and column() reads this one
// while they are built.
const std::vector<InputSetup::ActionInfo> InputSetup::ACTIONS = {
    {"move_forward", "Move forward"},
    {"move_back", "Move back"},
    {"move_left", "Move left"},
    {"move_right", "Move right"},
    {"jump", "Jump"},
    {"crouch", "Crouch / Bass Drop (in the air)"},
    {"attack", "Punch / dive"},
    {"dig", "Crate Dig (hold)"},
    {"interact", "Talk / interact"},
    {"respawn", "Respawn at the last checkpoint"},
    {"cam_left", "Camera left"},
    {"cam_right", "Camera right"},
    {"cam_up", "Camera up"},
    {"cam_down", "Camera down"},
    {"cam_center", "Centre the camera"},
    {"pause", "Pause"},
    {"photo", "Photo mode"},
};

// The first preset is the default, taken by the constructor and by reset_device(). An action has
// two slots, so a third code in a list would be dropped by preset_table().
const std::vector<InputSetup::Preset> InputSetup::KB_PRESETS = {
    column("Default", {{"key:W"}, {"key:S"}, {"key:A"}, {"key:D"}, {"key:Space"},
                       {"key:Shift", "key:Ctrl"}, {"mouse:1", "key:J"}, {"key:Q", "mouse:2"},
                       {"key:E"}, {"key:R"}, {"key:Left"}, {"key:Right"}, {"key:Up"}, {"key:Down"},
                       {"key:Tab", "mouse:3"}, {"key:Escape", "key:P"}, {"key:F12"}}),
    column("Arrow keys", {{"key:Up"}, {"key:Down"}, {"key:Left"}, {"key:Right"}, {"key:Z"},
                          {"key:X", "key:Shift"}, {"key:C"}, {"key:V"}, {"key:E"}, {"key:R"},
                          {"key:A"}, {"key:D"}, {"key:W"}, {"key:S"}, {"key:Q"},
                          {"key:Escape", "key:P"}, {"key:F12"}}),
};

// Same column order as the keyboard presets. The sixth list is crouch: axis:4:1 (LT) in "Default",
// RB with LT as second choice in "Shoulder crouch", and axis:5:1 (RT) in "Southpaw", which also
// swaps the sticks of walking and camera.
const std::vector<InputSetup::Preset> InputSetup::PAD_PRESETS = {
    column("Default", {{"axis:1:-1"}, {"axis:1:1"}, {"axis:0:-1"}, {"axis:0:1"}, {"pad:0"},
                       {"axis:4:1"}, {"pad:2"}, {"pad:10"}, {"pad:3"}, {"axis:5:1"},
                       {"axis:2:-1"}, {"axis:2:1"}, {"axis:3:-1"}, {"axis:3:1"}, {"pad:9"},
                       {"pad:6"}, {"pad:4"}}),
    column("Shoulder crouch", {{"axis:1:-1"}, {"axis:1:1"}, {"axis:0:-1"}, {"axis:0:1"}, {"pad:0"},
                               {"pad:10", "axis:4:1"}, {"pad:2"}, {"axis:5:1"}, {"pad:3"}, {"pad:1"},
                               {"axis:2:-1"}, {"axis:2:1"}, {"axis:3:-1"}, {"axis:3:1"}, {"pad:9"},
                               {"pad:6"}, {"pad:4"}}),
    column("Southpaw", {{"axis:3:-1"}, {"axis:3:1"}, {"axis:2:-1"}, {"axis:2:1"}, {"pad:0"},
                        {"axis:5:1"}, {"pad:2"}, {"pad:9"}, {"pad:3"}, {"axis:4:1"},
                        {"axis:0:-1"}, {"axis:0:1"}, {"axis:1:-1"}, {"axis:1:1"}, {"pad:10"},
                        {"pad:6"}, {"pad:4"}}),
};

// These are outside ACTIONS, so bind(), the presets and apply_bindings() leave them alone. A pad
// button of -1 means the keyboard only.
const std::vector<InputSetup::DevAction> InputSetup::DEV_ACTIONS = {
    {"dev_fly", "F", -1},
    {"next_marker", "]", eng::JOY_BUTTON_DPAD_RIGHT},
    {"prev_marker", "[", eng::JOY_BUTTON_DPAD_LEFT},
    {"to_hub", "H", -1},
    {"toggle_ghosts", "G", eng::JOY_BUTTON_DPAD_UP},
    {"toggle_help", "F1", eng::JOY_BUTTON_DPAD_DOWN},
};

const std::map<int, std::string> InputSetup::PAD_NAMES = {
    {0, "A"},  {1, "B"},   {2, "X"},         {3, "Y"},           {4, "View"},
    {5, "Guide"}, {6, "Menu"}, {7, "LS"},    {8, "RS"},          {9, "LB"},
    {10, "RB"}, {11, "D-pad up"}, {12, "D-pad down"}, {13, "D-pad left"}, {14, "D-pad right"},
};

// The keys are the part of a code after "axis:". Axes 4 and 5 have only their positive direction
// here, so "axis:4:-1" is still a valid code but is shown as "Axis 4".
const std::map<std::string, std::string> InputSetup::AXIS_NAMES = {
    {"0:-1", "Left stick left"},  {"0:1", "Left stick right"}, {"1:-1", "Left stick up"},
    {"1:1", "Left stick down"},   {"2:-1", "Right stick left"}, {"2:1", "Right stick right"},
    {"3:-1", "Right stick up"},   {"3:1", "Right stick down"},  {"4:1", "LT"},
    {"5:1", "RT"},
};

const std::map<int, std::string> InputSetup::MOUSE_NAMES = {
    {1, "Left click"}, {2, "Right click"}, {3, "Middle click"}, {4, "Wheel up"},
    {5, "Wheel down"}, {8, "Mouse back"}, {9, "Mouse forward"},
};

// Only the two tables are filled here. The action map stays untouched until apply_bindings() runs.
InputSetup::InputSetup() {
    kb = preset_table(KB_PRESETS.front());
    pad = preset_table(PAD_PRESETS.front());
}

// --- codes ------------------------------------------------------------------------------

std::optional<ParsedBinding> InputSetup::parse_code(std::string_view code) {
    // Splits at the first colon only: "axis:4:1" gives the kind "axis" and the rest "4:1", which
    // the axis branch splits once more.
    const size_t colon = code.find(':');
    if (colon == std::string_view::npos) return std::nullopt;
    const std::string_view kind = code.substr(0, colon);
    const std::string_view rest = code.substr(colon + 1);
    ParsedBinding b;
    if (kind == "key") {
        // Everything after the first colon is the name, so any key name fits.
        if (rest.empty()) return std::nullopt;
        b.kind = ParsedBinding::Kind::key;
        b.key = std::string(rest);
        return b;
    }
    if (kind == "mouse" || kind == "pad") {
        // The number is checked for its form, not against a real device, so "pad:99" parses and
        // simply gets the label "Button 99".
        auto n = parse_number(rest);
        if (!n) return std::nullopt;
        b.kind = kind == "mouse" ? ParsedBinding::Kind::mouse : ParsedBinding::Kind::pad;
        b.number = *n;
        return b;
    }
    if (kind == "axis") {
        const size_t c2 = rest.find(':');
        if (c2 == std::string_view::npos) return std::nullopt;
        auto n = parse_number(rest.substr(0, c2));
        const std::string_view dir = rest.substr(c2 + 1);
        // The direction is compared as text, so "+1", "0" and "" are refused and an axis binding
        // made here has exactly -1 or 1.
        if (!n || (dir != "-1" && dir != "1")) return std::nullopt;
        b.kind = ParsedBinding::Kind::axis;
        b.number = *n;
        b.direction = dir == "1" ? 1 : -1;
        return b;
    }
    return std::nullopt;
}

// The reverse of parse_code(): a parsed "axis:1:-1" comes back as the same text. bind() compares
// codes as strings, so both must keep to one spelling.
BindingCode InputSetup::format_code(const ParsedBinding& b) {
    switch (b.kind) {
        case ParsedBinding::Kind::key: return "key:" + b.key;
        case ParsedBinding::Kind::mouse: return "mouse:" + std::to_string(b.number);
        case ParsedBinding::Kind::pad: return "pad:" + std::to_string(b.number);
        case ParsedBinding::Kind::axis:
            return "axis:" + std::to_string(b.number) + ":" + (b.direction < 0 ? "-1" : "1");
    }
    return {};
}

std::optional<eng::InputEvent> InputSetup::code_to_event(std::string_view code) {
    auto b = parse_code(code);
    if (!b) return std::nullopt;
    switch (b->kind) {
        // A name the platform does not know still makes an event; it simply matches no key.
        case ParsedBinding::Kind::key: return eng::key_event(b->key, true);
        case ParsedBinding::Kind::mouse: return eng::mouse_button_event(b->number, true);
        // Device 0 is only a starting value for pad events: add_pad_events() overwrites it with
        // the device that the action should answer.
        case ParsedBinding::Kind::pad: return eng::joy_button_event(0, b->number, true);
        case ParsedBinding::Kind::axis: return eng::joy_axis_event(0, b->number, b->direction < 0 ? -1.0f : 1.0f);
    }
    return std::nullopt;
}

BindingCode InputSetup::event_to_code(const eng::InputEvent& ev) {
    switch (ev.type) {
        case eng::InputEventType::key: {
            // The physical key comes first, so a binding stays with the key's place on the
            // keyboard when the layout changes. The logical name serves only when there is no
            // physical one, and with neither the result is an empty code.
            const std::string& name = ev.physical_key.empty() ? ev.logical_key : ev.physical_key;
            return name.empty() ? BindingCode{} : "key:" + name;
        }
        case eng::InputEventType::mouse_button: return "mouse:" + std::to_string(ev.button);
        case eng::InputEventType::joy_button: return "pad:" + std::to_string(ev.button);
        case eng::InputEventType::joy_axis:
            // A stick must be pushed well out before it counts as a choice, so drift or a light
            // touch gives an empty code. A value of -0.8 on axis 1 gives "axis:1:-1".
            if (std::abs(ev.axis_value) < 0.6f) return {};
            return "axis:" + std::to_string(ev.axis) + (ev.axis_value > 0.0f ? ":1" : ":-1");
        default: return {};
    }
}

std::string InputSetup::code_label(std::string_view code) {
    if (code.empty()) return "\u2014";
    auto b = parse_code(code);
    // Text that does not parse is shown as it stands, so an odd entry in a table remains visible
    // to the player.
    if (!b) return std::string(code);
    const std::string n = std::to_string(b->number);
    switch (b->kind) {
        case ParsedBinding::Kind::key: return b->key;
        case ParsedBinding::Kind::mouse: {
            auto it = MOUSE_NAMES.find(b->number);
            return it != MOUSE_NAMES.end() ? it->second : "Mouse " + n;
        }
        case ParsedBinding::Kind::pad: {
            auto it = PAD_NAMES.find(b->number);
            return it != PAD_NAMES.end() ? it->second : "Button " + n;
        }
        case ParsedBinding::Kind::axis: {
            // Rebuilds the key of AXIS_NAMES from number and sign: "axis:5:1" looks up "5:1" and
            // gives "RT". An axis without a name loses its direction in the label.
            auto it = AXIS_NAMES.find(n + (b->direction < 0 ? ":-1" : ":1"));
            return it != AXIS_NAMES.end() ? it->second : "Axis " + n;
        }
    }
    return std::string(code);
}

// --- actions and presets -------------------------------------------------------------------

bool InputSetup::is_game_action(std::string_view action) {
    for (const auto& a : ACTIONS)
        if (a.name == action) return true;
    return false;
}

std::string InputSetup::label_of(std::string_view action) {
    for (const auto& a : ACTIONS)
        if (a.name == action) return a.label;
    return std::string(action);
}

// The pointer refers into the static preset list and is nullptr for an unknown name, including
// "Custom", which bind() passes on after a change by hand.
const InputSetup::Preset* InputSetup::find_kb_preset(std::string_view name) {
    for (const auto& p : KB_PRESETS)
        if (p.name == name) return &p;
    return nullptr;
}

const InputSetup::Preset* InputSetup::find_pad_preset(std::string_view name) {
    for (const auto& p : PAD_PRESETS)
        if (p.name == name) return &p;
    return nullptr;
}

// Every action gets a pair, even one the preset does not mention, so a fresh table has no gaps and
// an unbound slot is an empty string.
BindingTable InputSetup::preset_table(const Preset& preset) {
    BindingTable t;
    for (const auto& a : ACTIONS) {
        BindingPair slots{"", ""};
        for (const auto& [name, codes] : preset.bindings)
            if (name == a.name)
                for (size_t i = 0; i < codes.size() && i < 2; ++i) slots[i] = codes[i];
        t[a.name] = slots;
    }
    return t;
}

std::string InputSetup::bind(const std::string& action, const std::string& device, int slot,
                             const BindingCode& code) {
    // Returns before anything changes, so an unknown action never adds a row to a table. An empty
    // result therefore means either a refused call or a code that nobody else held.
    if (!is_game_action(action) || (slot != 0 && slot != 1)) return {};
    const bool keyboard = device == "kb";
    // Every device text other than "kb" selects the pad table, here and in reset_device().
    BindingTable& table = keyboard ? kb : pad;
    std::string taken_from;
    // An empty code clears the slot. It must skip the search, which would otherwise match the
    // empty slots of other actions and report one of them as robbed.
    if (!code.empty()) {
        for (const auto& a : ACTIONS) {
            BindingPair& slots = table[a.name];
            for (int s = 0; s < 2; ++s) {
                // A code lives in one slot per table, so it is taken from its old holder. With the
                // default keys, giving "key:E" to jump empties the first slot of interact and
                // returns "Talk / interact". Only the target slot is spared: a code in the
                // action's other slot moves over, and the action's own label is returned.
                if (slots[s] != code || (a.name == action && s == slot)) continue;
                slots[s] = "";
                taken_from = a.label;
            }
        }
    }
    table[action][slot] = code;
    _preset_changed(keyboard, "Custom");
    // The map is rebuilt after the table is written and before _tables_changed(), so whatever
    // follows from that call finds table and map in agreement. The preset functions keep the same
    // order.
    apply_bindings();
    _tables_changed();
    return taken_from;
}

void InputSetup::use_kb_preset(const std::string& name) {
    // An unknown name leaves table, preset name and map as they were.
    const Preset* p = find_kb_preset(name);
    if (!p) return;
    kb = preset_table(*p);
    _preset_changed(true, name);
    apply_bindings();
    _tables_changed();
}

void InputSetup::use_pad_preset(const std::string& name) {
    const Preset* p = find_pad_preset(name);
    if (!p) return;
    pad = preset_table(*p);
    _preset_changed(false, name);
    apply_bindings();
    _tables_changed();
}

void InputSetup::reset_device(const std::string& device) {
    if (device == "kb")
        use_kb_preset(KB_PRESETS.front().name);
    else
        use_pad_preset(PAD_PRESETS.front().name);
}

std::string InputSetup::prompt(std::string_view action) const {
    if (!is_game_action(action)) return "unbound";
    // The device used last is asked first and the other one is the fallback. With the default
    // tables and "pad" last, crouch gives "LT"; if both its pad slots were empty, it would give
    // "Shift".
    const BindingTable& first = last_device == "kb" ? kb : pad;
    const BindingTable& second = last_device == "kb" ? pad : kb;
    for (const BindingTable* t : {&first, &second}) {
        auto it = t->find(action);
        if (it == t->end()) continue;
        for (const auto& code : it->second)
            if (!code.empty()) return code_label(code);
    }
    return "unbound";
}

// --- the action map ---------------------------------------------------------------------------

void InputSetup::add_pad_events(const std::string& action, const BindingPair& codes, int device) {
    for (const auto& code : codes) {
        // An empty slot does not parse and is skipped here. Key and mouse codes that stand in the
        // pad table are dropped too, so this function adds nothing but controller events.
        auto ev = code_to_event(code);
        if (!ev || ev->type == eng::InputEventType::key || ev->type == eng::InputEventType::mouse_button) continue;
        ev->device = device;
        _map->action_add_event(action, *ev);
    }
}

void InputSetup::apply_bindings() {
    // A map chosen earlier is kept; the engine's own map is taken only when none is set.
    // add_menu_pad_events() relies on this having run, as it uses _map unchecked.
    if (!_map) _map = &eng::Input::singleton().map();
    eng::InputMap& map = *_map;
    const bool two_players = p2_pad >= 0;
    // Alone, Player 1's pad bindings answer every controller, so a lone pad in any slot plays.
    // With a second player in, they answer only Player 1's claimed pad (none before a claim).
    const int p1_device = two_players ? (p1_claim >= 0 ? p1_claim : NO_DEVICE) : eng::kAnyDevice;
    const bool on_mobile = mobile();
    for (const auto& a : ACTIONS) {
        // An action that exists already only loses its events, so repeated calls do not pile up
        // old bindings beside the new ones.
        if (map.has_action(a.name))
            map.action_erase_events(a.name);
        else
            map.add_action(a.name, ACTION_DEADZONE);
        // Set again for the actions that were already in the map, which may have come with another
        // deadzone or device.
        map.action_set_deadzone(a.name, ACTION_DEADZONE);
        map.action_set_device(a.name, eng::kAnyDevice);
        for (const auto& code : kb[a.name]) {
            auto ev = code_to_event(code);
            if (!ev || ev->type == eng::InputEventType::joy_button || ev->type == eng::InputEventType::joy_axis)
                continue;
            // Mouse codes stay in the table and the file on a phone, just not in the map.
            if (on_mobile && ev->type == eng::InputEventType::mouse_button) continue;
            map.action_add_event(a.name, *ev);
        }
        add_pad_events(a.name, pad[a.name], p1_device);

        const std::string p2 = P2_PREFIX + a.name;
        // Removed on every pass, also when nobody has joined, so Player 2's actions disappear at
        // the first rebuild after p2_pad goes negative.
        map.erase_action(p2);
        if (two_players) {
            map.add_action(p2, ACTION_DEADZONE);
            // Both players share one pad table; only the device differs. A rebind on the pad
            // therefore changes the controls of both.
            add_pad_events(p2, pad[a.name], p2_pad);
        }
    }
    add_menu_pad_events();
}

void InputSetup::add_menu_pad_events() {
    eng::InputMap& map = *_map;
    // The menu actions have to exist before the events below are added to them.
    map.add_builtin_actions();
    auto button = [&](const char* action, int b) {
        map.action_add_event(action, eng::joy_button_event(eng::kAnyDevice, b, true));
    };
    auto axis = [&](const char* action, int ax, float v) {
        map.action_add_event(action, eng::joy_axis_event(eng::kAnyDevice, ax, v));
    };
    // Fixed buttons on any controller, independent of the pad table: a player who has rebound or
    // cleared every pad action can still work the menus, and so can the second player's pad.
    button(eng::kUiAccept, eng::JOY_BUTTON_A);
    button(eng::kUiCancel, eng::JOY_BUTTON_B);
    button(eng::kUiUp, eng::JOY_BUTTON_DPAD_UP);
    button(eng::kUiDown, eng::JOY_BUTTON_DPAD_DOWN);
    button(eng::kUiLeft, eng::JOY_BUTTON_DPAD_LEFT);
    button(eng::kUiRight, eng::JOY_BUTTON_DPAD_RIGHT);
    axis(eng::kUiUp, eng::JOY_AXIS_LEFT_Y, -1.0f);
    axis(eng::kUiDown, eng::JOY_AXIS_LEFT_Y, 1.0f);
    axis(eng::kUiLeft, eng::JOY_AXIS_LEFT_X, -1.0f);
    axis(eng::kUiRight, eng::JOY_AXIS_LEFT_X, 1.0f);
}

// --- devices ------------------------------------------------------------------------------------

void InputSetup::_track_device(const eng::InputEvent& ev) {
    std::string device;
    switch (ev.type) {
        case eng::InputEventType::key:
        case eng::InputEventType::mouse_button:
            device = "kb";
            // Remembers when keyboard or mouse was last used, for the claim test below. It must
            // come from the same clock as `now` there, since the two are subtracted.
            _kb_at = _clock ? _clock() : now_msec();
            break;
        case eng::InputEventType::joy_button:
            device = "pad";
            break;
        case eng::InputEventType::joy_axis:
            // Smaller stick values leave the device empty and the function returns early, so a
            // drifting stick neither flips the prompts nor claims a pad.
            if (std::abs(ev.axis_value) > 0.5f) device = "pad";
            break;
        default:
            break;
    }
    if (device.empty()) return;
    if (device == "pad") {
        const bool is_p2 = p2_pad >= 0 && ev.device == p2_pad;
        const bool start = ev.type == eng::InputEventType::joy_button && ev.button == START_BUTTON;
        // Letting go of a button does not count as using the pad for a claim. An axis event has
        // already passed the 0.5 test above.
        const bool strong = ev.type == eng::InputEventType::joy_axis || ev.pressed;
        const int64_t now = _clock ? _clock() : now_msec();
        // Player 1's pad is claimed once, by the first clear input from a pad that is not Player
        // 2's. The start button never claims, nor does input that comes within CLAIM_AFTER_KB_MS
        // of keyboard or mouse use, while Player 1 is evidently playing there.
        if (p1_claim < 0 && !start && !is_p2 && now - _kb_at > CLAIM_AFTER_KB_MS && strong) {
            p1_claim = ev.device;
            // With a second player in, Player 1's pad is dead until the map knows the claim.
            if (p2_pad >= 0) apply_bindings();
        }
        // Player 2's pad stops here, so it never changes last_device and the prompts keep
        // following Player 1.
        if (is_p2) return;
    }
    if (device != last_device) {
        // Stored before the signal goes out, so a listener that calls prompt() already gets the
        // labels of the new device. Repeated input from the same device sends nothing.
        last_device = device;
        device_changed.emit(device);
    }
}

// --- developer actions -----------------------------------------------------------------------

void InputSetup::ensure() { ensure(eng::Input::singleton().map()); }

void InputSetup::ensure(eng::InputMap& map) {
    for (const auto& d : DEV_ACTIONS) {
        // An action that is already there is left as it is, events included, so this may be called
        // repeatedly without doubling bindings.
        if (map.has_action(d.name)) continue;
        map.add_action(d.name, DEV_DEADZONE);
        if (!d.key.empty()) map.action_add_event(d.name, eng::key_event(d.key, true));
        if (d.pad_button >= 0) map.action_add_event(d.name, eng::joy_button_event(eng::kAnyDevice, d.pad_button, true));
    }
}

bool InputSetup::mobile() {
    // Desktop builds only for now; a phone port answers from the platform here.
    return _mobile_override.value_or(false);
}

// The time source when no _clock is set, in milliseconds like CLAIM_AFTER_KB_MS.
int64_t InputSetup::now_msec() { return eng::clock::msec(); }
