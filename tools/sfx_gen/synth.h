// A very small offline synthesiser for the game's sound effects: oscillators, filtered noise,
// envelopes, a room reverb and 16-bit WAV output. Mono, one fixed rate, fully deterministic.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace sfxgen {

constexpr int RATE = 22050;
constexpr double PI = 3.14159265358979323846;

using Buf = std::vector<float>;
using Curve = std::function<double(double)>;  // a value over time in seconds

// PCG32: the same numbers on every machine.
class Rng {
public:
    explicit Rng(uint64_t seed);
    uint32_t next();
    double uni();  // [0, 1)
    double range(double a, double b) { return a + (b - a) * uni(); }
    double bi() { return 2.0 * uni() - 1.0; }  // [-1, 1)

private:
    uint64_t _state = 0, _inc = 0;
};

uint64_t hash(const std::string& s);

size_t frames(double seconds);
Buf make(double seconds);
double length(const Buf& b);

Curve constant(double v);
// From a to b over `secs` on a logarithmic scale (pitch sweeps), then held.
Curve sweep(double a, double b, double secs);
// From a to b over `secs` in a straight line, then held.
Curve ramp(double a, double b, double secs);
// A rise over `attack` then an exponential fall with time constant `decay`.
Curve perc(double attack, double decay);
// Rises over `attack`, holds, then falls linearly to 0 over `release`.
Curve shape(double attack, double hold, double release);

enum class Wave { sine, triangle, square, saw, pulse };

// A tone whose frequency and amplitude follow curves. `vibrato_hz`/`vibrato_depth` add a
// pitch wobble (depth as a fraction of the frequency).
Buf tone(double secs, Wave w, const Curve& hz, const Curve& amp, double vibrato_hz = 0, double vibrato_depth = 0);
// A struck bar or bell: sine partials at ratios of `hz`, each with its own weight and decay.
Buf bell(double secs, double hz, const std::vector<double>& ratios, const std::vector<double>& weights,
         const std::vector<double>& decays);

enum class Pass { low, band, high };
// White noise through a resonant filter whose cut-off follows a curve.
Buf noise(double secs, Rng& rng, Pass pass, const Curve& hz, double q, const Curve& amp);
// Filters a buffer in place.
void filter(Buf& b, Pass pass, const Curve& hz, double q);

// Adds src into dst from `at` seconds on (dst grows when needed).
void mix(Buf& dst, const Buf& src, double at = 0.0, double gain = 1.0);
void gain(Buf& b, double g);
// Soft saturation: warmer impacts.
void drive(Buf& b, double amount);
// A small room: wet share `wet`, longer tails with larger `room` (0..1).
void reverb(Buf& b, double wet, double room, double tail_secs = 0.4);

// A one-shot ready to write: DC removed, click-free ends, peak set to `peak`.
void finish(Buf& b, double peak);
// For a bed of `loop_secs` rendered with `xfade_secs` extra at the end: folds the extra onto
// the start with an equal-power crossfade, so the end runs on into the start.
void fold_loop(Buf& b, double loop_secs, double xfade_secs);
void normalise(Buf& b, double peak);

std::string wav16(const Buf& b);

}  // namespace sfxgen
