// The table of key names; the SDL scancode side of it lives in sdl_input.cpp and the tests
// check that both agree on every name.
#include "engine/input/key_names.h"

#include <algorithm>
#include <cctype>

namespace eng {

namespace {

// Builds the list of key names on first use and answers look-ups by walking it from the front.
// key_names owns the one list, is_key_name wants an exact spelling, and canonical_key_name
// forgives case and returns the listed spelling. A name added here needs its scancode in
// sdl_input.cpp too.
std::vector<std::string> build_names() {
    std::vector<std::string> names;
    for (char c = 'A'; c <= 'Z'; ++c) names.emplace_back(1, c);
    for (char c = '0'; c <= '9'; ++c) names.emplace_back(1, c);
    for (const char* n : {"Space", "Shift", "Ctrl", "Alt", "Meta", "Escape", "Enter", "Tab",
                          "Backspace", "Delete", "Insert", "Home", "End", "PageUp", "PageDown",
                          "Up", "Down", "Left", "Right", "CapsLock", "NumLock", "ScrollLock",
                          "Print", "Pause", "Menu"})
        names.emplace_back(n);
    for (int i = 1; i <= 24; ++i) names.push_back("F" + std::to_string(i));
    for (const char* n : {"[", "]", ";", "'", ",", ".", "/", "\\", "-", "=", "`"}) names.emplace_back(n);
    for (char c = '0'; c <= '9'; ++c) names.push_back(std::string("Kp ") + c);
    for (const char* n : {"Kp Enter", "Kp Add", "Kp Subtract", "Kp Multiply", "Kp Divide", "Kp Period"})
        names.emplace_back(n);
    return names;
}

// The size test comes first because std::equal reads b for the whole length of a. The cast keeps
// tolower from getting a negative char, which is undefined.
bool iequal(std::string_view a, std::string_view b) {
    return a.size() == b.size() &&
           std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
           });
}

}  // namespace

const std::vector<std::string>& key_names() {
    // Built on the first call and kept until exit, so the reference handed out stays valid.
    static const std::vector<std::string> names = build_names();
    return names;
}

bool is_key_name(std::string_view name) {
    const auto& names = key_names();
    return std::find(names.begin(), names.end(), name) != names.end();
}

std::string canonical_key_name(std::string_view text) {
    for (const auto& n : key_names())
        if (iequal(n, text)) return n;
    return {};
}

}  // namespace eng
