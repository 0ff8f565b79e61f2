// The synthesiser's building blocks: band-limited oscillators, a state-variable filter,
// a Schroeder room and the WAV writer.
#include "tools/sfx_gen/synth.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace sfxgen {

// The odd increment gives the generator its full period. It is the same for each instance, so two
// generators differ only by their seed. The step before and the step after adding the seed spread
// it through the state before the first draw.
Rng::Rng(uint64_t seed) {
    _inc = (0x5851f42d4c957f2dULL << 1u) | 1u;
    _state = 0;
    next();
    _state += seed;
    next();
}

uint32_t Rng::next() {
    uint64_t old = _state;
    _state = old * 6364136223846793005ULL + _inc;
    uint32_t xorshifted = uint32_t(((old >> 18u) ^ old) >> 27u);
    uint32_t rot = uint32_t(old >> 59u);
    // Rotates right by the top five bits of the old state. The mask turns a shift of 32 into 0
    // when rot is 0, because shifting a 32-bit value by 32 is undefined.
    return (xorshifted >> rot) | (xorshifted << ((32u - rot) & 31u));
}

double Rng::uni() { return next() / 4294967296.0; }

uint64_t hash(const std::string& s) {
    uint64_t h = 1469598103934665603ULL;
    // Reading bytes as unsigned keeps the result the same where plain char is signed.
    for (unsigned char c : s) h = (h ^ c) * 1099511628211ULL;
    return h;
}

// Rounds to the nearest sample and treats negative times as 0: 0.012 s is 264.6 samples, so 265.
size_t frames(double seconds) { return size_t(std::max(0.0, seconds) * RATE + 0.5); }
Buf make(double seconds) { return Buf(frames(seconds), 0.0f); }
double length(const Buf& b) { return double(b.size()) / RATE; }

Curve constant(double v) {
    return [v](double) { return v; };
}

Curve sweep(double a, double b, double secs) {
    // Equal times give equal ratios: from 200 to 800, the halfway value is 400, where ramp would
    // give 500. Both ends must be non-zero with the same sign, and secs must be positive.
    return [=](double t) { return a * std::pow(b / a, std::clamp(t / secs, 0.0, 1.0)); };
}

Curve ramp(double a, double b, double secs) {
    return [=](double t) { return a + (b - a) * std::clamp(t / secs, 0.0, 1.0); };
}

Curve perc(double attack, double decay) {
    return [=](double t) {
        if (t < 0) return 0.0;
        // With an attack of 0 this branch is never reached, so nothing divides by zero and the
        // curve starts at 1.
        if (t < attack) return t / attack;
        return std::exp(-(t - attack) / decay);
    };
}

Curve shape(double attack, double hold, double release) {
    return [=](double t) {
        if (t < 0) return 0.0;
        if (t < attack) return t / attack;
        // Each stage subtracts its length, so t restarts at 0 in the next. With shape(0.1, 0.2,
        // 0.4), t = 0.5 leaves 0.2 s into the release, giving 0.5.
        t -= attack;
        if (t < hold) return 1.0;
        t -= hold;
        return t < release ? 1.0 - t / release : 0.0;
    };
}

namespace {

// The step correction that keeps saw and square edges from folding back below Nyquist.
double blep(double t, double dt) {
    // t is the phase since the edge, in [0, 1), and dt the phase step per sample. Only the samples
    // within one step of the edge are changed: the correction climbs from 0 to 1 before it and
    // from -1 to 0 after it. A dt of 0 passes both tests and yields 0.
    if (t < dt) {
        t /= dt;
        return t + t - t * t - 1.0;
    }
    if (t > 1.0 - dt) {
        t = (t - 1.0) / dt;
        return t * t + t + t + 1.0;
    }
    return 0.0;
}

double osc(Wave w, double phase, double dt) {
    switch (w) {
        case Wave::sine: return std::sin(2.0 * PI * phase);
        case Wave::triangle: return 1.0 - 4.0 * std::abs(phase - 0.5);
        case Wave::saw: return 2.0 * phase - 1.0 - blep(phase, dt);
        case Wave::square: {
            double v = phase < 0.5 ? 1.0 : -1.0;
            // The rising edge is at phase 0. Adding 0.5 moves the falling edge to 0 as well, so
            // the same correction serves with its sign reversed.
            return v + blep(phase, dt) - blep(std::fmod(phase + 0.5, 1.0), dt);
        }
        case Wave::pulse: {  // 25 % duty, the classic bright lead
            double v = phase < 0.25 ? 1.0 : -1.0;
            return v + blep(phase, dt) - blep(std::fmod(phase + 0.75, 1.0), dt) - 0.5;
        }
    }
    return 0.0;
}

// Zavalishin's trapezoidal state-variable filter: stable under fast cut-off sweeps.
struct Svf {
    // Integrator memory carried from sample to sample, so each signal needs its own Svf.
    double ic1 = 0, ic2 = 0;
    double step(double x, Pass pass, double hz, double q) {
        // The upper limit keeps tan() away from its pole at half the sample rate.
        hz = std::clamp(hz, 10.0, RATE * 0.45);
        const double g = std::tan(PI * hz / RATE);
        const double k = 1.0 / std::max(q, 0.05);
        const double a1 = 1.0 / (1.0 + g * (g + k)), a2 = g * a1, a3 = g * a2;
        const double v3 = x - ic2;
        const double v1 = a1 * ic1 + a2 * v3;
        const double v2 = ic2 + a2 * ic1 + a3 * v3;
        // Both states advance only after v1 and v2 have been worked out from the old ones.
        ic1 = 2.0 * v1 - ic1;
        ic2 = 2.0 * v2 - ic2;
        switch (pass) {
            case Pass::low: return v2;
            case Pass::band: return v1;
            case Pass::high: return x - k * v1 - v2;
        }
        return v2;
    }
};

}  // namespace

// Phase is accumulated instead of computed as frequency times time, so a moving pitch bends
// smoothly without jumps in the waveform.
Buf tone(double secs, Wave w, const Curve& hz, const Curve& amp, double vibrato_hz, double vibrato_depth) {
    Buf b = make(secs);
    double phase = 0.0;
    for (size_t i = 0; i < b.size(); ++i) {
        const double t = double(i) / RATE;
        double f = hz(t);
        if (vibrato_hz > 0) f *= 1.0 + vibrato_depth * std::sin(2.0 * PI * vibrato_hz * t);
        // Negative frequencies stop the phase, and the cap stays just below Nyquist. As dt is
        // under 1, one subtraction below is enough to keep phase in [0, 1).
        const double dt = std::clamp(f / RATE, 0.0, 0.49);
        b[i] = float(osc(w, phase, dt) * amp(t));
        phase += dt;
        if (phase >= 1.0) phase -= 1.0;
    }
    return b;
}

// Weights and decays are indexed by partial, so both need at least as many entries as ratios.
Buf bell(double secs, double hz, const std::vector<double>& ratios, const std::vector<double>& weights,
         const std::vector<double>& decays) {
    Buf b = make(secs);
    for (size_t p = 0; p < ratios.size(); ++p) {
        const double f = hz * ratios[p];
        // Partials too close to Nyquist are dropped, as they could alias: at 2000 Hz a ratio of 5
        // is 10000 Hz, above the 9922.5 limit.
        if (f >= RATE * 0.45) continue;
        for (size_t i = 0; i < b.size(); ++i) {
            const double t = double(i) / RATE;
            // A 2 ms rise, about 44 samples, softens the strike.
            const double attack = std::min(1.0, t / 0.002);
            b[i] += float(weights[p] * attack * std::exp(-t / decays[p]) * std::sin(2.0 * PI * f * t));
        }
    }
    return b;
}

// Takes one draw from the caller's rng per sample, so the order and length of calls decide what
// later calls produce. The envelope is applied after the filter, so resonance follows it too.
Buf noise(double secs, Rng& rng, Pass pass, const Curve& hz, double q, const Curve& amp) {
    Buf b = make(secs);
    Svf f;
    for (size_t i = 0; i < b.size(); ++i) {
        const double t = double(i) / RATE;
        b[i] = float(f.step(rng.bi(), pass, hz(t), q) * amp(t));
    }
    return b;
}

void filter(Buf& b, Pass pass, const Curve& hz, double q) {
    Svf f;
    for (size_t i = 0; i < b.size(); ++i) b[i] = float(f.step(b[i], pass, hz(double(i) / RATE), q));
}

void mix(Buf& dst, const Buf& src, double at, double g) {
    const size_t off = frames(at);
    // New space is zeroed, so a gap between the old end and the start of src is silent. Sums are
    // not limited here.
    if (dst.size() < off + src.size()) dst.resize(off + src.size(), 0.0f);
    for (size_t i = 0; i < src.size(); ++i) dst[off + i] += float(src[i] * g);
}

void gain(Buf& b, double g) {
    for (float& s : b) s = float(s * g);
}

void drive(Buf& b, double amount) {
    // Dividing by this keeps full scale at full scale while lifting quieter samples: with amount
    // 2, an input of 0.5 becomes about 0.79. The amount must not be 0.
    const double norm = std::tanh(amount);
    for (float& s : b) s = float(std::tanh(s * amount) / norm);
}

void reverb(Buf& b, double wet, double room, double tail_secs) {
    // The padding gives the echoes room to ring out after the input ends, so the buffer grows even
    // when wet is 0.
    b.resize(b.size() + frames(tail_secs), 0.0f);
    // Freeverb's tunings, halved for the lower rate.
    static constexpr std::array<int, 4> combs = {558, 594, 638, 678};
    static constexpr std::array<int, 2> passes = {278, 220};
    // Feedback runs from 0.6 to 0.85; staying below 1 is what makes the echoes die away.
    const double feedback = 0.6 + 0.25 * std::clamp(room, 0.0, 1.0), damp = 0.3;
    std::vector<std::vector<double>> cb;
    for (int d : combs) cb.emplace_back(size_t(d), 0.0);
    std::vector<std::vector<double>> ab;
    for (int d : passes) ab.emplace_back(size_t(d), 0.0);
    std::array<size_t, 4> ci{};
    std::array<size_t, 2> ai{};
    std::array<double, 4> low{};
    Buf out(b.size());
    for (size_t i = 0; i < b.size(); ++i) {
        const double x = b[i] * 0.25;
        double acc = 0.0;
        for (size_t c = 0; c < combs.size(); ++c) {
            // The slot is read before it is overwritten, so y is what was stored one full line
            // ago, about 25 ms for 558 samples. The low-pass inside the loop makes high
            // frequencies fade faster than low ones.
            double y = cb[c][ci[c]];
            low[c] = y * (1.0 - damp) + low[c] * damp;
            cb[c][ci[c]] = x + low[c] * feedback;
            ci[c] = (ci[c] + 1) % cb[c].size();
            acc += y;
        }
        for (size_t a = 0; a < passes.size(); ++a) {
            double bufout = ab[a][ai[a]];
            // The all-pass stages run in series and smear the summed echoes. The line must store
            // acc before the next statement replaces it.
            ab[a][ai[a]] = acc + bufout * 0.5;
            acc = bufout - acc;
            ai[a] = (ai[a] + 1) % ab[a].size();
        }
        out[i] = float(b[i] * (1.0 - wet) + acc * wet);
    }
    b.swap(out);
}

void normalise(Buf& b, double peak) {
    float top = 0.0f;
    for (float s : b) top = std::max(top, std::abs(s));
    // Near-silent buffers are left as they are, which avoids dividing by zero.
    if (top > 1e-9f) gain(b, peak / top);
}

void finish(Buf& b, double peak) {
    // DC blocker, then a 1 ms fade in and a 12 ms fade out so no take starts or ends on a click.
    double x1 = 0, y1 = 0;
    // Puts the blocker's corner near 20 Hz, with r about 0.9943.
    const double r = 1.0 - 2.0 * PI * 20.0 / RATE;
    for (float& s : b) {
        const double y = s - x1 + r * y1;
        x1 = s;
        y1 = y;
        s = float(y);
    }
    // Must come before the trim, whose threshold is a fraction of peak.
    normalise(b, peak);
    // Tails of reverbs and envelopes end where they fall below about -50 dB of the peak.
    size_t end = b.size();
    while (end > 0 && std::abs(b[end - 1]) < 0.003 * peak) --end;
    // Keeps one sample even when the buffer is empty or silent.
    b.resize(std::max<size_t>(end, 1));
    // The fades come after the trim so they act on the final ends, and shrink to fit short
    // buffers. The first and last samples become exactly 0.
    const size_t in = std::min(b.size(), frames(0.001)), out = std::min(b.size(), frames(0.012));
    for (size_t i = 0; i < in; ++i) b[i] *= float(double(i) / double(in));
    for (size_t i = 0; i < out; ++i) b[b.size() - 1 - i] *= float(double(i) / double(out));
}

void fold_loop(Buf& b, double loop_secs, double xfade_secs) {
    const size_t n = frames(loop_secs), x = frames(xfade_secs);
    // Cuts or pads the bed to the exact length the fold reads. The crossfade should be no longer
    // than the loop, or the final cut lands inside it.
    b.resize(n + x, 0.0f);
    for (size_t i = 0; i < x; ++i) {
        const double k = (double(i) + 0.5) / double(x);
        // The start fades in while the extra fades out. The first output is almost b[n], the
        // natural successor of b[n - 1], which becomes the loop's last sample. The squared gains
        // add up to 1.
        b[i] = float(b[i] * std::sin(0.5 * PI * k) + b[n + i] * std::cos(0.5 * PI * k));
    }
    b.resize(n);
}

std::string wav16(const Buf& b) {
    std::string out;
    // Writing byte by byte, lowest first, gives WAV's little-endian order on any host.
    auto u32 = [&](uint32_t v) {
        for (int i = 0; i < 4; ++i) out.push_back(char((v >> (8 * i)) & 0xFF));
    };
    auto u16 = [&](uint16_t v) {
        out.push_back(char(v & 0xFF));
        out.push_back(char(v >> 8));
    };
    const uint32_t data = uint32_t(b.size() * 2);
    out += "RIFF";
    // Counts all that follows this field: 4 bytes for WAVE, 24 for the format chunk, 8 for the
    // data header, then the samples.
    u32(36 + data);
    out += "WAVEfmt ";
    u32(16);
    u16(1);  // PCM
    u16(1);  // mono
    u32(RATE);
    u32(RATE * 2);
    u16(2);
    u16(16);
    out += "data";
    u32(data);
    for (float s : b) {
        // Clamping first stops loud mixes from wrapping round; the range is symmetric, -32767 to
        // 32767.
        const double v = std::clamp(double(s), -1.0, 1.0) * 32767.0;
        u16(uint16_t(int16_t(std::lround(v))));
    }
    return out;
}

}  // namespace sfxgen
