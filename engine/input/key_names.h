// Names of physical keys as the game writes them in bindings and shows them to the player
// ("A", "7", "Space", "Shift", "Escape", "F12", "[", "Kp 5"). Independent of SDL, so
// settings and menus can check a name without touching the platform layer.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace eng {

// Every key the game knows by name, in a stable order (letters, digits, named keys,
// punctuation, keypad). Left and right Shift, Ctrl, Alt and Meta share one name.
const std::vector<std::string>& key_names();

bool is_key_name(std::string_view name);

// Case-insensitive look-up giving the canonical spelling ("escape" -> "Escape",
// "kp enter" -> "Kp Enter"); "" when the text names no key we know.
std::string canonical_key_name(std::string_view text);

}  // namespace eng
