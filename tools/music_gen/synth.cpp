// Oscillators, envelopes, filters, drum one-shots and the room/echo of the song generator.
// Everything runs in float at one rate; noise comes from the seeded PCG so output repeats.
#include "tools/music_gen/synth.h"

#include <algorithm>

namespace musicgen {

// The increment is forced odd, which the generator needs to run through its full period of 2^64
// states. The seed goes into both increment and state, and the second step mixes it in before the
// first number is handed out.
Rng::Rng(uint64_t seed) {
    _inc = (seed << 1u) | 1u;
    next();
    _state += seed ^ 0x853c49e6748fea9bULL;
    next();
}

uint32_t Rng::next() {
    uint64_t old = _state;
    _state = old * 6364136223846793005ULL + _inc;
    auto xs = uint32_t(((old >> 18u) ^ old) >> 27u);
    auto rot = uint32_t(old >> 59u);
    // The mask covers a rotation of 0: 32 - 0 would be an undefined shift by the full width, while
    // 32 & 31 gives 0 and leaves xs unchanged.
    return (xs >> rot) | (xs << ((32u - rot) & 31u));
}

// Dividing by 2^32 gives a value from 0 up to but not including 1.
double Rng::uni() { return next() / 4294967296.0; }

uint64_t hash_name(const std::string& s) {
    uint64_t h = 1469598103934665603ULL;
    // Reading bytes as unsigned gives the same hash on platforms where plain char is signed, so
    // non-ASCII names keep their recipes. The multiplication wraps modulo 2^64 by design.
    for (unsigned char c : s) {
        h ^= c;
        h *= 1099511628211ULL;
    }
    return h;
}

// Leaves the filter's memory alone, so it can be called in the middle of a note, as render_note
// does. The clamp keeps tan away from half the sample rate, where it shoots to infinity, and the
// floor on q prevents a division by zero.
void Svf::set(double hz, double q) {
    hz = std::clamp(hz, 20.0, RATE * 0.45);
    g = float(std::tan(PI * hz / RATE));
    k = float(1.0 / std::max(q, 0.3));
    a1 = 1.0f / (1.0f + g * (g + k));
    a2 = g * a1;
    a3 = g * a2;
}

// Returns the low-pass output; the other two are written when a pointer is given. The three
// satisfy x = low + k * band + high. At the centre frequency the band output has a gain of q, so a
// sharper band is also louder.
float Svf::tick(float x, float* band, float* high) {
    float v3 = x - ic2;
    float v1 = a1 * ic1 + a2 * v3;
    float v2 = ic2 + a2 * ic1 + a3 * v3;
    ic1 = 2 * v1 - ic1;
    ic2 = 2 * v2 - ic2;
    if (band) *band = v1;
    if (high) *high = x - k * v1 - v2;
    return v2;
}

namespace {

// Band-limited step correction for saw and pulse edges.
inline float blep(float t, float dt) {
    // Takes the phase t and its step dt, and acts within one step of the wrap. The correction runs
    // from 0 up to 1 just before the wrap and from -1 back to 0 just after it, so once saw
    // subtracts it the jump from 1 to -1 passes through 0 instead of aliasing.
    if (t < dt) {
        t /= dt;
        return t + t - t * t - 1.0f;
    }
    if (t > 1.0f - dt) {
        t = (t - 1.0f) / dt;
        return t * t + t + t + 1.0f;
    }
    return 0.0f;
}

inline float saw(float ph, float dt) { return 2.0f * ph - 1.0f - blep(ph, dt); }

inline float wrap(float x) { return x - std::floor(x); }

// Linear attack, then an exponential fall that has covered 95 percent of the way to sustain after
// decay seconds: with sustain 0.6 it reads about 0.62 there. The release starts from whatever
// level the note had reached, even in mid-attack, and falls as a square, a quarter being left at
// half time.
inline float env_adsr(const Patch& p, double t, double held) {
    auto level = [&](double u) {
        if (u < p.attack) return float(u / std::max(p.attack, 1e-4f));
        double d = (u - p.attack) / std::max(p.decay, 1e-3f);
        return float(p.sustain + (1.0 - p.sustain) * std::exp(-d * 3.0));
    };
    if (t < held) return level(t);
    float at = level(held);
    double r = (t - held) / std::max(p.release, 1e-3f);
    if (r >= 1.0) return 0.0f;
    return float(at * (1.0 - r) * (1.0 - r));
}

}  // namespace

// Adds one note to what out already holds. A note that starts before 0 or past the end is dropped,
// and one that overruns is cut at the end, so out needs spare room for tails. The seed affects the
// starting phases of saw and pulse voices and nothing else.
void render_note(Stereo& out, const Patch& p, const Note& n, uint64_t seed, double wow_depth, double wow_rate) {
    if (n.t < 0) return;
    auto start = size_t(n.t * RATE);
    if (start >= out.size()) return;
    double total = n.dur + p.release;
    size_t len = std::min(size_t(total * RATE) + 1, out.size() - start);
    Rng rng(seed);
    const int voices = std::max(1, p.unison);
    // Room for eight voices; the loop bounds and nv hold larger unison values to that.
    float phase[8], sub_phase = 0, mod_phase[8], gl[8], gr[8], det[8];
    for (int v = 0; v < voices && v < 8; ++v) {
        // Random phases stop stacked saws and pulses from starting in step, which would give every
        // note the same hard, hollow onset.
        bool free_phase = p.wave == Wave::Saw || p.wave == Wave::Pulse;
        phase[v] = free_phase ? float(rng.uni()) : 0.0f;
        mod_phase[v] = 0;
        // Spread runs from -1 to 1, for three voices -1, 0 and 1, and drives detune and pan
        // together, so the flattest voice is also the leftmost when width is positive.
        double spread = voices > 1 ? (2.0 * v / (voices - 1) - 1.0) : 0.0;
        det[v] = float(std::pow(2.0, spread * p.detune / 1200.0));
        double pan = std::clamp(p.pan + p.width * spread, -1.0, 1.0);
        // Equal-power panning: the centre gives both sides 0.707, so the squared gains add up to 1
        // at any position.
        double a = (pan + 1.0) * PI / 4.0;
        gl[v] = float(std::cos(a));
        gr[v] = float(std::sin(a));
    }
    const int nv = std::min(voices, 8);
    // Detuned voices add in power rather than amplitude, so dividing by the square root, 0.577 for
    // three, keeps loudness about level.
    const float norm = 1.0f / std::sqrt(float(nv));
    const double base = midi_hz(n.midi);
    const double track = std::pow(2.0, p.key_track * (n.midi - 60.0) / 12.0);
    Svf fl, fr;
    OnePole hl, hr;
    if (p.highpass > 0) {
        hl.set(p.highpass);
        hr.set(p.highpass);
    }
    const bool filtered = p.cutoff < 16000 || p.env_cut > 0;
    float hz = float(base), dt = 0;
    float amp = 0;
    const float vel = n.vel * p.gain;
    for (size_t i = 0; i < len; ++i) {
        double t = double(i) / RATE;
        // Pitch, cutoff and envelope are refreshed every 32 samples to spare the costly pow, exp
        // and tan calls. Sample 0 passes the test, so all of them are set before first use.
        if ((i & 31) == 0) {
            double semis = 0;
            if (p.vib_depth > 0 && t > p.vib_delay)
                semis += p.vib_depth * std::min(1.0, (t - p.vib_delay) * 3.0) * std::sin(TAU * p.vib_rate * t);
            if (p.glide > 0 && t < p.glide) semis -= 2.0 * (1.0 - t / p.glide) * (1.0 - t / p.glide);
            if (wow_depth > 0) semis += wow_depth * std::sin(TAU * wow_rate * (n.t + t));
            hz = float(base * std::pow(2.0, semis / 12.0));
            dt = hz / RATE;
            if (filtered) {
                // Key tracking scales the base cutoff but not the sweep, which follows velocity,
                // so harder notes open brighter. Svf::set clamps sums beyond its range.
                double c = p.cutoff * track + p.env_cut * n.vel * std::exp(-t / std::max(p.cut_decay, 1e-3f));
                fl.set(c, p.q);
                fr.set(c, p.q);
            }
            amp = env_adsr(p, t, n.dur) * vel;
        }
        float l = 0, r = 0;
        for (int v = 0; v < nv; ++v) {
            float d = dt * det[v];
            float ph = phase[v];
            float s = 0;
            switch (p.wave) {
            case Wave::Sine: s = std::sin(float(TAU) * ph); break;
            case Wave::Triangle: s = 4.0f * std::fabs(ph - 0.5f) - 1.0f; break;
            case Wave::Saw: s = saw(ph, d); break;
            case Wave::Pulse: {
                float duty = std::clamp(p.duty + p.pwm * std::sin(float(TAU) * 0.3f * float(t)), 0.05f, 0.95f);
                // Two saws offset by the duty cancel their slopes and leave a pulse with no
                // constant offset: at duty 0.25 it sits at -1.5 for a quarter of the cycle and at
                // 0.5 for the rest.
                s = saw(ph, d) - saw(wrap(ph + 1.0f - duty), d);
                break;
            }
            case Wave::Fm: {
                // fm_decay is a divisor with no floor, so an Fm patch needs a value above 0.
                float idx = p.fm_index_end + (p.fm_index - p.fm_index_end) * std::exp(-float(t) / p.fm_decay);
                float m = std::sin(float(TAU) * mod_phase[v]);
                s = std::sin(float(TAU) * ph + idx * m);
                mod_phase[v] = wrap(mod_phase[v] + d * p.fm_ratio);
                break;
            }
            case Wave::Organ: {
                float a = float(TAU) * ph;
                s = std::sin(a) + 0.5f * std::sin(2 * a) + 0.25f * std::sin(3 * a) + 0.12f * std::sin(4 * a);
                s *= 0.6f;
                break;
            }
            }
            phase[v] = wrap(ph + d);
            l += s * gl[v];
            r += s * gr[v];
        }
        if (p.sub > 0) {
            float s = p.sub * std::sin(float(TAU) * sub_phase);
            sub_phase = wrap(sub_phase + dt * 0.5f);
            l += s * 0.7071f;
            r += s * 0.7071f;
        }
        l *= norm;
        r *= norm;
        if (filtered) {
            l = fl.tick(l);
            r = fr.tick(r);
        }
        if (p.highpass > 0) {
            l = hl.hp(l);
            r = hr.hp(r);
        }
        // Rounds to steps of 1 / crush, 0.125 for a crush of 8. It runs before the envelope, so
        // the steps shrink with the note as it fades.
        if (p.crush > 0) {
            l = std::round(l * p.crush) / p.crush;
            r = std::round(r * p.crush) / p.crush;
        }
        out.l[start + i] += l * amp;
        out.r[start + i] += r * amp;
    }
}

// A sine that drops from f0 to f1, plus a noise click in the first 6 ms, both pushed through tanh.
// Six decay times leave about 0.25 percent of the body, and the fixed seed gives the same click on
// every call.
Buf make_kick(const KickShape& k) {
    size_t n = size_t((k.decay * 6 + 0.05) * RATE);
    Buf b(n);
    Rng rng(7);
    double ph = 0;
    OnePole click_hp;
    click_hp.set(2500);
    // Dividing by this brings a full-scale body back to 1 whatever the drive, which must not be 0.
    const float norm = std::tanh(k.drive);
    for (size_t i = 0; i < n; ++i) {
        double t = double(i) / RATE;
        double f = k.f1 + (k.f0 - k.f1) * std::exp(-t / k.pitch_decay);
        // Phase is summed step by step because the frequency keeps moving; sin(TAU * f * t) would
        // bend the pitch wrongly.
        ph += f / RATE;
        double amp = t < 0.008 ? 1.0 : std::exp(-(t - 0.008) / k.decay);
        float body = float(std::sin(TAU * ph) * amp);
        float click = 0;
        if (t < 0.006) click = click_hp.hp(float(rng.bi())) * float(1.0 - t / 0.006) * k.click * 3.0f;
        float s = std::tanh((body + click) * k.drive) / norm;
        // The last 200 samples ramp down so the cut end does not click. Writing i + 200 avoids an
        // unsigned wrap when n is shorter than that.
        float fade = i + 200 > n ? float(n - i) / 200.0f : 1.0f;
        b[i] = s * fade;
    }
    return b;
}

Buf make_snare(float tone_hz, float decay, float noise_hp, float tone_mix, uint64_t seed) {
    size_t n = size_t((decay * 6 + 0.03) * RATE);
    Buf b(n);
    Rng rng(seed);
    Svf hp;
    hp.set(noise_hp, 0.7);
    Svf lp;
    lp.set(9000, 0.7);
    double ph = 0;
    for (size_t i = 0; i < n; ++i) {
        double t = double(i) / RATE;
        // The drum head starts half as high again, 277.5 Hz for a tone of 185, and drops within a
        // few hundredths of a second. Its ring is fixed at 45 ms, so decay lengthens the noise but
        // not the tone.
        double f = tone_hz * (1.0 + 0.5 * std::exp(-t / 0.01));
        ph += f / RATE;
        float tone = float(std::sin(TAU * ph) * std::exp(-t / 0.045)) * tone_mix;
        float high;
        hp.tick(float(rng.bi()), nullptr, &high);
        float noise = lp.tick(high) * float(std::exp(-t / decay));
        b[i] = tone + noise * 1.4f;
    }
    return b;
}

Buf make_clap(float decay, uint64_t seed) {
    size_t n = size_t((decay * 6 + 0.05) * RATE);
    Buf b(n);
    Rng rng(seed);
    Svf bp;
    bp.set(1300, 1.2);
    for (size_t i = 0; i < n; ++i) {
        double t = double(i) / RATE;
        double env = 0;
        // Three bursts 11 ms apart imitate several hands. Each has died to about 6 percent when
        // the next begins, and from 22 ms, where the third starts, the longer tail takes over.
        for (int k = 0; k < 3; ++k) {
            double u = t - k * 0.011;
            if (u >= 0 && u < 0.011) env = std::max(env, std::exp(-u / 0.004));
        }
        if (t >= 0.022) env = std::max(env, std::exp(-(t - 0.022) / decay));
        float band;
        bp.tick(float(rng.bi()), &band);
        b[i] = band * float(env) * 2.2f;
    }
    return b;
}

Buf make_hat(float decay, float hp_hz, uint64_t seed) {
    size_t n = size_t((decay * 6 + 0.01) * RATE);
    Buf b(n);
    Rng rng(seed);
    Svf hp;
    hp.set(hp_hz, 0.8);
    // Six square partials, the classic metallic cluster, under the noise.
    const double fr[6] = {205.3, 304.4, 369.6, 522.7, 540.0, 800.0};
    double ph[6] = {0, 0, 0, 0, 0, 0};
    for (size_t i = 0; i < n; ++i) {
        double t = double(i) / RATE;
        float metal = 0;
        for (int k = 0; k < 6; ++k) {
            // The partials are raised eightfold, so 205.3 becomes about 1642 Hz. All six together
            // reach at most 6 * 0.08 = 0.48, under the noise peak of 0.7.
            ph[k] = wrap(float(ph[k] + fr[k] * 8.0 / RATE));
            metal += ph[k] < 0.5 ? 1.0f : -1.0f;
        }
        float x = float(rng.bi()) * 0.7f + metal * 0.08f;
        float high;
        hp.tick(x, nullptr, &high);
        b[i] = high * float(std::exp(-t / decay));
    }
    return b;
}

Buf make_shaker(float decay, uint64_t seed) {
    size_t n = size_t((decay * 6 + 0.03) * RATE);
    Buf b(n);
    Rng rng(seed);
    Svf bp;
    bp.set(6500, 1.0);
    for (size_t i = 0; i < n; ++i) {
        double t = double(i) / RATE;
        // A 12 ms rise in place of an instant start gives the swish of grains rather than a hit.
        double env = t < 0.012 ? t / 0.012 : std::exp(-(t - 0.012) / decay);
        float band;
        bp.tick(float(rng.bi()), &band);
        b[i] = band * float(env) * 1.5f;
    }
    return b;
}

Buf make_crash(float decay, uint64_t seed) {
    size_t n = size_t(decay * 5 * RATE);
    Buf b(n);
    Rng rng(seed);
    Svf hp;
    hp.set(3500, 0.7);
    for (size_t i = 0; i < n; ++i) {
        double t = double(i) / RATE;
        float high;
        hp.tick(float(rng.bi()), nullptr, &high);
        // Five decay times still leave about 0.7 percent, so the last 500 samples are faded out.
        float fade = i + 500 > n ? float(n - i) / 500.0f : 1.0f;
        b[i] = high * float(std::exp(-t / decay)) * fade;
    }
    return b;
}

Buf make_rim(float hz, uint64_t seed) {
    // The length is fixed because both decay times are: after 80 ms the 12 ms tone has fallen to
    // about 0.1 percent.
    size_t n = size_t(0.08 * RATE);
    Buf b(n);
    Rng rng(seed);
    OnePole hp;
    hp.set(2000);
    double ph = 0;
    for (size_t i = 0; i < n; ++i) {
        double t = double(i) / RATE;
        ph += hz / RATE;
        float tone = float(std::sin(TAU * ph) * std::exp(-t / 0.012));
        float click = hp.hp(float(rng.bi())) * float(std::exp(-t / 0.004));
        b[i] = tone * 0.8f + click * 0.6f;
    }
    return b;
}

// Follows render_note's rules: it adds to out, drops a shot that starts outside it and cuts one
// that overruns. A centred shot reaches each side at 0.707 of gain.
void mix_mono(Stereo& out, const Buf& shot, double t, float gain, float pan) {
    if (t < 0) return;
    auto start = size_t(t * RATE);
    if (start >= out.size()) return;
    double a = (std::clamp(pan, -1.0f, 1.0f) + 1.0) * PI / 4.0;
    float gl = float(std::cos(a)) * gain, gr = float(std::sin(a)) * gain;
    size_t n = std::min(shot.size(), out.size() - start);
    for (size_t i = 0; i < n; ++i) {
        out.l[start + i] += shot[i] * gl;
        out.r[start + i] += shot[i] * gr;
    }
}

Reverb::Reverb(float size, float damp) {
    static const int combs[8] = {1116, 1188, 1277, 1356, 1422, 1491, 1557, 1617};
    static const int alls[4] = {556, 441, 341, 225};
    // Delays are in samples and differ in length so their repeats do not pile up. The right side
    // is 23 samples longer throughout, which makes the two tails differ and sound wide though both
    // are fed the same mono signal.
    for (int i = 0; i < 8; ++i) {
        _cl[i].b.assign(size_t(combs[i]), 0.0f);
        _cr[i].b.assign(size_t(combs[i] + 23), 0.0f);
    }
    for (int i = 0; i < 4; ++i) {
        _al[i].b.assign(size_t(alls[i]), 0.0f);
        _ar[i].b.assign(size_t(alls[i] + 23), 0.0f);
    }
    // Feedback stays between 0.7 and 0.98, below 1, so the tail dies away at any size; a size of
    // 0.9 gives 0.952.
    _feedback = 0.7f + 0.28f * std::clamp(size, 0.0f, 1.0f);
    _damp = 0.4f * std::clamp(damp, 0.0f, 1.0f);
}

// Adds the room to out without removing the dry sound. The delay lines persist between calls, so a
// second call continues the earlier tail. The tail stops at the end of the shorter buffer.
void Reverb::process(const Stereo& in, Stereo& out, float wet) {
    const size_t n = std::min(in.size(), out.size());
    OnePole pre_l, pre_r;  // keep the room out of the kick's band
    pre_l.set(220);
    pre_r.set(220);
    for (size_t i = 0; i < n; ++i) {
        float x = (pre_l.hp(in.l[i]) + pre_r.hp(in.r[i])) * 0.015f;
        float ol = 0, orr = 0;
        for (int c = 0; c < 8; ++c) {
            for (int side = 0; side < 2; ++side) {
                Comb& cb = side == 0 ? _cl[c] : _cr[c];
                float y = cb.b[cb.i];
                // A one-pole low-pass inside the loop takes off more treble on each pass, so highs
                // fade before lows, as in a furnished room.
                cb.store = y * (1 - _damp) + cb.store * _damp;
                cb.b[cb.i] = x + cb.store * _feedback;
                if (++cb.i >= cb.b.size()) cb.i = 0;
                (side == 0 ? ol : orr) += y;
            }
        }
        for (int a = 0; a < 4; ++a) {
            for (int side = 0; side < 2; ++side) {
                All& ap = side == 0 ? _al[a] : _ar[a];
                float& v = side == 0 ? ol : orr;
                // The all-passes run in series on the summed combs, blurring separate repeats into
                // a dense wash while leaving the tonal balance much as it was.
                float y = ap.b[ap.i];
                ap.b[ap.i] = v + y * 0.5f;
                v = y - v;
                if (++ap.i >= ap.b.size()) ap.i = 0;
            }
        }
        out.l[i] += ol * wet;
        out.r[i] += orr * wet;
    }
}

// A ping-pong echo: the mono input enters the left line, left feeds right, and right feeds back to
// left. With feedback 0.35 the repeats come at d on the left at 1, 2d on the right at 0.35 and 3d
// on the left at about 0.12, before the tone filter. Feedback has to stay below 1 for them to die
// out.
void echo(const Stereo& in, Stereo& out, double delay_s, float feedback, float wet, float tone_hz) {
    const size_t d = std::max<size_t>(1, size_t(delay_s * RATE));
    Buf bl(d, 0.0f), br(d, 0.0f);
    OnePole tone, low;
    tone.set(tone_hz);
    low.set(250);
    size_t at = 0;
    const size_t n = std::min(in.size(), out.size());
    for (size_t i = 0; i < n; ++i) {
        // Both lines share one index, so the old values are read before either slot is
        // overwritten.
        float yl = bl[at], yr = br[at];
        float x = low.hp(0.5f * (in.l[i] + in.r[i]));
        bl[at] = tone.lp(x + yr * feedback);
        br[at] = yl * feedback;
        if (++at >= d) at = 0;
        out.l[i] += yl * wet;
        out.r[i] += yr * wet;
    }
}

}  // namespace musicgen
