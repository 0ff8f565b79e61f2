// Building blocks of the song generator: a seeded random source, band-limited oscillators,
// envelopes, filters, drum one-shots and the stereo room/echo. Deterministic for a given seed.
#pragma once

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

namespace musicgen {

constexpr int RATE = 44100;
constexpr double PI = 3.14159265358979323846;
constexpr double TAU = 2.0 * PI;

using Buf = std::vector<float>;

struct Stereo {
    Buf l, r;
    explicit Stereo(size_t n = 0) : l(n, 0.0f), r(n, 0.0f) {}
    size_t size() const { return l.size(); }
};

// PCG32, so a song name gives the same numbers on every machine and library.
class Rng {
public:
    explicit Rng(uint64_t seed);
    uint32_t next();
    double uni();  // [0, 1)
    double range(double a, double b) { return a + (b - a) * uni(); }
    double bi() { return 2.0 * uni() - 1.0; }
    int below(int n) { return n > 0 ? int(next() % uint32_t(n)) : 0; }
    bool chance(double p) { return uni() < p; }

private:
    uint64_t _state = 0, _inc = 0;
};

uint64_t hash_name(const std::string& s);  // FNV-1a

inline double midi_hz(double m) { return 440.0 * std::pow(2.0, (m - 69.0) / 12.0); }

// Chamberlin-style state-variable filter (the trapezoidal form, stable at any cut-off).
struct Svf {
    float ic1 = 0, ic2 = 0;
    float g = 0, k = 1, a1 = 0, a2 = 0, a3 = 0;
    void set(double hz, double q);
    // Returns low-pass; band and high via the out parameters.
    float tick(float x, float* band = nullptr, float* high = nullptr);
};

struct OnePole {
    float a = 0, z = 0;
    void set(double hz) { a = float(1.0 - std::exp(-TAU * hz / RATE)); }
    float lp(float x) { z += a * (x - z); return z; }
    float hp(float x) { return x - lp(x); }
};

// The timbre of one pitched instrument.
enum class Wave { Sine, Triangle, Saw, Pulse, Fm, Organ };

struct Patch {
    Wave wave = Wave::Saw;
    float gain = 0.2f;
    float attack = 0.005f, decay = 0.2f, sustain = 0.7f, release = 0.15f;
    float cutoff = 4000, env_cut = 0, q = 0.7f, cut_decay = 0.3f;  // low-pass and its envelope (Hz)
    float key_track = 0;          // extra cut-off per octave above middle C, as a factor
    float duty = 0.5f, pwm = 0;   // pulse width and its slow sweep
    int unison = 1;
    float detune = 0;             // cents between unison voices
    float fm_ratio = 1, fm_index = 0, fm_index_end = 0, fm_decay = 0.3f;
    float vib_depth = 0, vib_rate = 5, vib_delay = 0.2f;  // depth in semitones
    float sub = 0;                // a sine one octave down
    float glide = 0;              // slide in from below, seconds
    float crush = 0;              // levels for a chip-style quantiser, 0 = off
    float pan = 0, width = 0;     // width spreads unison voices across the field
    float highpass = 0;           // Hz, 0 = off
};

struct Note {
    double t;      // seconds
    double dur;    // seconds held
    double midi;
    float vel;
};

// Adds one note to the stereo buffer; `wow` is the shared tape wobble (depth in semitones).
void render_note(Stereo& out, const Patch& p, const Note& n, uint64_t seed, double wow_depth, double wow_rate);

// Drum one-shots, made once per song and mixed at each hit.
struct KickShape { float f0 = 160, f1 = 48, pitch_decay = 0.045f, decay = 0.1f, click = 0.25f, drive = 1.2f; };
Buf make_kick(const KickShape& k);
Buf make_snare(float tone_hz, float decay, float noise_hp, float tone_mix, uint64_t seed);
Buf make_clap(float decay, uint64_t seed);
Buf make_hat(float decay, float hp_hz, uint64_t seed);
Buf make_shaker(float decay, uint64_t seed);
Buf make_crash(float decay, uint64_t seed);
Buf make_rim(float hz, uint64_t seed);

void mix_mono(Stereo& out, const Buf& shot, double t, float gain, float pan);

// Freeverb-like room: eight combs and four all-passes a side.
class Reverb {
public:
    Reverb(float size, float damp);
    void process(const Stereo& in, Stereo& out, float wet);  // adds into out

private:
    struct Comb { Buf b; size_t i = 0; float store = 0; };
    struct All { Buf b; size_t i = 0; };
    Comb _cl[8], _cr[8];
    All _al[4], _ar[4];
    float _feedback, _damp;
};

// Ping-pong echo, darker on each repeat.
void echo(const Stereo& in, Stereo& out, double delay_s, float feedback, float wet, float tone_hz);

}  // namespace musicgen
