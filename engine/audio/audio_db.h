// Decibel and linear-gain conversion shared by the mixer, the players and the game's volume
// options. Silence is floored at -200 dB so tweens that start from "off" never meet infinity.
#pragma once

#include <cmath>

namespace eng {

inline float db_to_linear(float db) { return std::pow(10.0f, db / 20.0f); }
inline float linear_to_db(float linear) {
    return linear <= 1e-10f ? -200.0f : 20.0f * std::log10(linear);
}

}  // namespace eng
