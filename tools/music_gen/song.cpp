// The arranger: lays drums, bass, pads, arpeggios, a lead and the world's textures over the
// cue sheet's sections on one beat grid from time 0, then mixes, adds the room and folds the
// tail onto the start. Kicks land exactly on the beats so the game's beat detector finds them.
#include "tools/music_gen/song.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace musicgen {

// Accepts any text: fields that are absent or of the wrong type keep the defaults of `Cue`. What
// it returns has at least one section, sections sorted by time, a length of at least 4 s and a
// tempo of 30 to 300, so later divisions by the tempo are defined.
Cue parse_cue(const std::string& text) {
    Cue c;
    auto j = nlohmann::json::parse(text, nullptr, false);
    if (j.is_object()) {
        if (j.contains("length") && j["length"].is_number()) c.length = j["length"].get<double>();
        if (j.contains("bpm") && j["bpm"].is_number()) c.bpm = j["bpm"].get<double>();
        if (j.contains("still_at") && j["still_at"].is_number()) c.still_at = j["still_at"].get<double>();
        if (j.contains("sections") && j["sections"].is_array()) {
            for (const auto& s : j["sections"]) {
                // A section without a numeric time has no place on the grid and is dropped. One
                // without a name is kept with the default part.
                if (!s.is_object() || !s.contains("t") || !s["t"].is_number()) continue;
                Section sec;
                sec.t = s["t"].get<double>();
                if (s.contains("part") && s["part"].is_string()) sec.part = s["part"].get<std::string>();
                c.sections.push_back(sec);
            }
        }
    }
    // These times are seconds and may lie past a short song's end. With a length of 20 s,
    // `render_song` clamps Hook and Bridge to zero beats, drops them and lets Verse run to the
    // end.
    if (c.sections.empty()) c.sections = {{0, "Intro"}, {8, "Verse"}, {38, "Hook"}, {58, "Bridge"}};
    // `render_song` takes each section's end from the next one's start, so the order must be
    // ascending. The stable sort keeps sections with equal times in file order.
    std::stable_sort(c.sections.begin(), c.sections.end(), [](auto& a, auto& b) { return a.t < b.t; });
    c.length = std::max(c.length, 4.0);
    c.bpm = std::clamp(c.bpm, 30.0, 300.0);
    return c;
}

// Builds a cue of whole four-beat bars, as near to 120 s as they allow but at least 16 bars. At
// 100 bpm a bar is 240 / 100 = 2.4 s, which gives 50 bars, Verse at bar 5 (12 s) and the first
// Hook at bar 15 (36 s). `bpm` must be positive.
Cue default_cue(double bpm) {
    Cue c;
    c.bpm = bpm;
    const double bar = 240.0 / bpm;
    int bars = std::max(16, int(std::lround(120.0 / bar)));
    c.length = bars * bar;
    const std::pair<double, const char*> plan[] = {{0.0, "Intro"}, {0.1, "Verse"}, {0.3, "Hook"}, {0.5, "Verse"},
                                                   {0.7, "Bridge"}, {0.8, "Hook"}, {0.9, "Outro"}};
    // Rounding to bars puts each change on a downbeat. With the minimum of 16 bars the starts are
    // 0, 2, 5, 8, 11, 13 and 14, still distinct; fewer bars could make two sections collide.
    for (auto& [f, part] : plan) c.sections.push_back({std::round(f * bars) * bar, part});
    return c;
}

namespace {

// The values index the six-element `counts` array in `render_song`, so a new part needs a larger
// array as well as its own case in the switches.
enum class Part { Intro, Verse, Hook, Bridge, Outro, Other };

// Exact, case-sensitive match. An unknown name is not an error: `Other` is arranged much like a
// verse.
Part part_of(const std::string& s) {
    if (s == "Intro") return Part::Intro;
    if (s == "Verse") return Part::Verse;
    if (s == "Hook") return Part::Hook;
    if (s == "Bridge") return Part::Bridge;
    if (s == "Outro") return Part::Outro;
    return Part::Other;
}

// The spans `render_song` builds are in order and without gaps, from beat 0 to the last beat, so
// the next span begins where this one's `b1` ends.
struct Span {
    Part part;
    int b0, b1;      // beats [b0, b1)
    int occurrence;  // how many spans of this part came before
    // Set when the next span is a Hook; the last beat of this span then plays a snare fill.
    bool before_hook;
};

// Division rounding down, for positive `b`. Plain `/` rounds toward zero: -1 / 7 is 0, but here it
// is -((1 + 6) / 7) = -1, which keeps the index in `pitch` from going negative.
int floordiv(int a, int b) { return a >= 0 ? a / b : -((-a + b - 1) / b); }

// Turns a scale degree into a MIDI note; seven degrees make an octave, so `st.scale` needs seven
// entries. Degree 9 is octave 1, index 2: base + scale[2] + 12. Degree -2 is octave -1, index 5:
// base + scale[5] - 12.
int pitch(const Style& st, int deg, int base) {
    int o = floordiv(deg, 7);
    int i = deg - 7 * o;
    return base + st.scale[size_t(i)] + 12 * o;
}

// `step` (0 to 31) and `len` count sixteenths. `deg` counts from the key's root, not from the
// chord, and the player bends some notes to the chord later. Notes must stay sorted by `step`,
// since playback stops at the first one past the section's end.
struct PNote {
    int step, len, deg;
    float vel;
};
using Phrase = std::vector<PNote>;

// Two bars of sixteenths: onsets favour the strong steps, pitch walks the scale and the
// phrase comes to rest on a chord tone.
Phrase make_phrase(Rng& r, float density, int lo, int hi, int from_step = 0, Phrase keep = {}) {
    // With `keep`, the notes before `from_step` are copied and just the rest is invented, so two
    // phrases share an opening and differ in their ending.
    Phrase out;
    for (auto& n : keep)
        if (n.step < from_step) out.push_back(n);
    // A fresh phrase starts near the fifth (4) or third (2); a variation walks on from its last
    // kept note.
    int deg = out.empty() ? (r.chance(0.5) ? 4 : 2) : out.back().deg;
    std::vector<int> onsets;
    for (int s = from_step; s < 32; ++s) {
        // Weight times density is the chance of an onset. At density 0.55, step 8 sounds with
        // chance 0.52, step 4 with 0.39, step 2 with 0.25 and an odd step with 0.09.
        double w = s % 8 == 0 ? 0.95 : s % 4 == 0 ? 0.7 : s % 2 == 0 ? 0.45 : 0.16;
        if (s == 0) w = 1.2;
        if (r.chance(std::min(1.0, w * density))) onsets.push_back(s);
    }
    // Sparse densities can draw no onset at all, yet `out.back()` below needs a note.
    if (onsets.empty()) onsets.push_back(from_step);
    // Mostly small moves, leaning slightly upward (the twelve add up to 2). The length must agree
    // with `below(12)`.
    static const int moves[] = {-2, -1, -1, 0, 1, 1, 1, 2, 3, -3, 2, -1};
    for (size_t i = 0; i < onsets.size(); ++i) {
        int s = onsets[i];
        int gap = (i + 1 < onsets.size() ? onsets[i + 1] : 32) - s;
        int len = std::min(gap, 2 + r.below(5));
        if (r.chance(0.25) && gap > 2) len = std::max(1, gap / 2);
        deg += moves[r.below(12)];
        // A walk that leaves the range restarts on the edge or one degree inside it, so the tune
        // does not stick to a single boundary note.
        if (deg < lo) deg = lo + r.below(2);
        if (deg > hi) deg = hi - r.below(2);
        float vel = float(0.75 + 0.25 * (s % 4 == 0) + 0.1 * r.bi());
        out.push_back({s, len, deg, vel});
    }
    // Rest on the root, third or fifth.
    auto& last = out.back();
    // Looks up to three degrees either way for the nearest chord tone, the lower one on a tie. 6
    // becomes 7, and 1 becomes 0 rather than 2. The result may leave the range by one: -2 becomes
    // -3. The double modulo keeps the remainder of negative degrees in 0 to 6.
    int d = last.deg;
    int best = d;
    for (int c = d - 3; c <= d + 3; ++c)
        if (((c % 7) + 7) % 7 == 0 || ((c % 7) + 7) % 7 == 2 || ((c % 7) + 7) % 7 == 4) {
            if (std::abs(c - d) < std::abs(best - d) || ((best % 7 + 7) % 7 != 0 && (best % 7 + 7) % 7 != 2 &&
                                                          (best % 7 + 7) % 7 != 4))
                best = c;
        }
    last.deg = best;
    // The closing note is held for at least six sixteenths, or up to the phrase's end if that is
    // nearer: from step 28 at least four.
    last.len = std::max(last.len, std::min(6, 32 - last.step));
    return out;
}

// Everything one song shares while it is arranged: buses, drum samples, the kick list and the
// random state. Members are initialised in declaration order, and `six` needs `beat` while the
// buses need `total`, so those declarations must not be reordered. `st` is a reference and must
// outlive the mixer.
struct Mixer {
    const Style& st;
    std::string name;
    double beat, six, length;
    // The length plus 6 s of room for notes, reverb and echo to ring out; `render_song` folds that
    // tail back onto the start.
    size_t total;
    Stereo kick, drums, duck, lead, music;
    // Time and strength of each kick, kept for the side-chain dip that is computed after the
    // arrangement.
    std::vector<std::pair<double, float>> kicks;
    Buf kick_s, snare_s, clap_s, hat_s, ohat_s, shaker_s, crash_s, rim_s;
    uint64_t seed;
    // Gives each rendered note its own seed. One note more or less shifts the seeds of all that
    // follow it.
    uint64_t notes = 0;
    Rng rng;

    Mixer(const std::string& nm, const Style& s, const Cue& c)
        : st(s), name(nm), beat(60.0 / c.bpm), six(beat / 4.0), length(c.length),
          total(size_t((c.length + 6.0) * RATE)), kick(total), drums(total), duck(total), lead(total),
          music(total), seed(hash_name(nm)), rng(hash_name(nm) ^ 0x9e3779b97f4a7c15ULL) {
        kick_s = make_kick(st.kick);
        snare_s = make_snare(st.snare_tone, st.snare_decay, st.snare_hp, st.snare_tone_mix, seed + 1);
        clap_s = make_clap(0.09f, seed + 2);
        hat_s = make_hat(st.hat_decay, 7000, seed + 3);
        ohat_s = make_hat(st.hat_decay * 5, 6500, seed + 4);
        shaker_s = make_shaker(0.035f, seed + 5);
        crash_s = make_crash(0.9f, seed + 6);
        rim_s = make_rim(1700, seed + 7);
    }

    // Draws from `rng` only when the style is humanised. Each draw moves the shared sequence, so
    // adding a call changes later random choices in the song.
    double jitter() { return st.humanise > 0 ? st.humanise * rng.bi() : 0.0; }

    // Time of a sixteenth counted from the beat `bar_beat`; odd steps come late by the swing
    // share. At 120 bpm with swing 0.2, step 3 after beat 4 is 2.0 + 0.375 + 0.025 = 2.4 s.
    double step_time(int bar_beat, int step) const {
        double t = bar_beat * beat + step * six;
        if (step % 2 == 1) t += st.swing * six;
        return t;
    }

    // Notes that would start at or past the loop point are dropped, because the extra seconds are
    // for ringing only. Jitter can push a note on beat 0 below zero, hence the clamp.
    void note(Stereo& bus, const Patch& p, double t, double dur, double midi, float vel) {
        if (t >= length || vel <= 0) return;
        render_note(bus, p, {std::max(0.0, t), dur, midi, vel}, seed * 31 + notes++, st.wow, st.wow_rate);
    }

    // Takes its time without jitter, and records it so that the dip in bass and pads starts with
    // the sound.
    void hit_kick(double t, float vel) {
        if (t >= length) return;
        mix_mono(kick, kick_s, t, st.kick_gain * vel, 0.0f);
        kicks.push_back({t, vel});
    }

    void shot(const Buf& b, double t, float gain, float pan = 0) {
        if (t >= length) return;
        mix_mono(drums, b, std::max(0.0, t), gain, pan);
    }
};

float part_gain(Part p) {
    switch (p) {
    case Part::Intro: return 0.78f;
    case Part::Verse: return 0.9f;
    case Part::Hook: return 1.0f;
    case Part::Bridge: return 0.82f;
    case Part::Outro: return 0.85f;
    default: return 0.9f;
    }
}

// Used in two ways: as the chance of twinkles and drops within a bar, and, smoothed per sample, as
// the loudness of rain and wind.
float texture_level(Part p) {
    switch (p) {
    case Part::Intro: return 0.35f;
    case Part::Verse: return 0.55f;
    case Part::Hook: return 1.0f;
    case Part::Bridge: return 0.3f;
    case Part::Outro: return 0.3f;
    default: return 0.5f;
    }
}

// The outro shares the hook's chords because its lead quotes the hook's phrase. The lists must not
// be empty, since the caller takes an index modulo their size.
const std::vector<int>& progression(const Style& st, Part p) {
    if (p == Part::Hook || p == Part::Outro) return st.hook;
    if (p == Part::Bridge) return st.bridge;
    return st.verse;
}

// Nearest root, third or fifth of `chord` (or seventh, if asked) within four degrees. The strict
// `<` lets the lower tone win a tie: degree 3 over chord 0 gives 2, not 4.
int snap_to_chord(int deg, int chord, bool sevenths) {
    int best = deg, dist = 99;
    for (int c = deg - 4; c <= deg + 4; ++c) {
        int rel = (((c - chord) % 7) + 7) % 7;
        if (rel == 0 || rel == 2 || rel == 4 || (sevenths && rel == 6)) {
            if (std::abs(c - deg) < dist) {
                dist = std::abs(c - deg);
                best = c;
            }
        }
    }
    return best;
}

struct BassStep {
    int step, len, deg;  // deg: offset in scale degrees from the chord root (4 = fifth, 7 = octave)
};

// One bar in sixteenths per pattern, with steps ascending, because the caller stops at the first
// step beyond a short bar. The arranger asks for pattern 2 by number in quiet sections, so the
// order of the table matters.
const std::vector<BassStep>& bass_pattern(int k) {
    static const std::vector<BassStep> pats[] = {
        {{0, 2, 0}, {2, 2, 0}, {4, 2, 0}, {6, 2, 0}, {8, 2, 0}, {10, 2, 0}, {12, 2, 0}, {14, 2, 7}},  // pulse
        {{0, 3, 0}, {3, 1, 7}, {6, 2, 0}, {8, 2, 0}, {10, 1, 7}, {11, 2, 0}, {14, 2, 4}},            // funk
        {{0, 16, 0}},                                                                                  // held
        {{0, 4, 0}, {4, 4, 4}, {8, 4, 7}, {12, 4, 4}},                                                // walk
        {{0, 7, 0}, {7, 3, 0}, {10, 4, 4}, {14, 2, 7}},                                                // lazy
        {{0, 6, 0}, {6, 2, 0}, {8, 6, 0}, {14, 2, 4}},                                                // half
    };
    return pats[std::clamp(k, 0, 5)];
}

// Adds the textures that run through the whole song to the music bus. It has its own generator, so
// noise does not disturb the arrangement's random choices. Rain, wind and crackle draw from it in
// turn, so switching one on changes the noise of those after it.
void render_textures(Mixer& m, const std::vector<Span>& spans, const Buf& level) {
    const Style& st = m.st;
    const size_t n = m.total;
    Rng r(m.seed ^ 0x51ed270b2f8ba31ULL);
    const float g = st.texture_gain;
    if (st.textures & TEX_RAIN) {
        Svf bl, br;
        bl.set(4200, 0.5);
        br.set(4600, 0.5);
        OnePole hl, hr;
        hl.set(1500);
        hr.set(1500);
        for (size_t i = 0; i < n; ++i) {
            float lv = level[i] * 0.045f * g;
            float a, b;
            bl.tick(float(r.bi()), &a);
            br.tick(float(r.bi()), &b);
            // At level 1 a drop falls on average once in 2500 samples. It goes to both sides alike
            // and sits in the middle, while the hiss is drawn separately for left and right.
            float drop = r.chance(0.0004 * level[i]) ? float(r.range(0.2, 0.6)) : 0.0f;
            m.music.l[i] += hl.hp(a + drop) * lv;
            m.music.r[i] += hr.hp(b + drop) * lv;
        }
    }
    if (st.textures & TEX_WIND) {
        Svf fl, fr;
        for (size_t i = 0; i < n; ++i) {
            double t = double(i) / RATE;
            // Retuning every 64 samples saves work and is fine enough for such slow sweeps. Index
            // 0 passes the test, so both filters are set before their first tick.
            if ((i & 63) == 0) {
                double c = 900 + 600 * std::sin(0.21 * t) + 300 * std::sin(0.57 * t + 1.3);
                fl.set(c, 2.5);
                fr.set(c * 1.12, 2.5);
            }
            float a, b;
            fl.tick(float(r.bi()), &a);
            fr.tick(float(r.bi()), &b);
            // The product of two sines stays within -1 to 1, so the swell moves between 0.1 and
            // 1.0 and the wind does not vanish entirely.
            float swell = float(0.55 + 0.45 * std::sin(0.33 * t) * std::sin(0.17 * t + 0.5));
            float lv = level[i] * 0.11f * g * swell;
            m.music.l[i] += a * lv;
            m.music.r[i] += b * lv;
        }
    }
    if (st.textures & TEX_CRACKLE) {
        OnePole hp;
        hp.set(1800);
        float pop = 0;
        for (size_t i = 0; i < n; ++i) {
            float hiss = hp.hp(float(r.bi())) * 0.006f;
            // Dividing by `RATE` gives about eight pops a second at any sample rate. Each shrinks
            // to 0.55 of itself per sample: 0.1, 0.055, 0.030. Unlike rain and wind, the crackle
            // does not follow `level`.
            if (r.chance(8.0 / RATE)) pop = float(r.range(0.03, 0.12)) * (r.chance(0.5) ? 1 : -1);
            float x = (hiss + pop) * g;
            pop *= 0.55f;
            m.music.l[i] += x;
            m.music.r[i] += x * 0.9f;
        }
    }
    if (st.textures & TEX_DRONE) {
        Patch p;
        p.wave = Wave::Saw;
        p.unison = 3;
        p.detune = 9;
        p.width = 0.6f;
        p.cutoff = 650;
        p.q = 0.8f;
        p.attack = 2.5f;
        p.decay = 1;
        p.sustain = 1;
        p.release = 3;
        p.gain = 0.04f * g;
        p.highpass = 170;
        // Root and fifth of the key are held through each whole section and ignore the chord
        // changes.
        for (auto& s : spans) {
            double t0 = s.b0 * m.beat, t1 = s.b1 * m.beat;
            float v = s.part == Part::Hook ? 0.8f : s.part == Part::Bridge ? 1.0f : 0.7f;
            m.note(m.music, p, t0, t1 - t0, st.root + 24, v);
            m.note(m.music, p, t0, t1 - t0, pitch(st, 4, st.root + 24), v * 0.6f);
        }
    }
}

}  // namespace

// Arranges every section into separate buses, then shapes and mixes them. The order of the later
// stages matters: textures need the smoothed section levels, the side-chain needs all kicks,
// reverb and echo need the balanced buses, and the tail can be folded only once every effect has
// rung out. The name seeds all random choices, so the same name, style and cue give the same
// samples.
Stereo render_song(const std::string& name, const Style& st, const Cue& cue) {
    Mixer m(name, st, cue);
    const double beat = m.beat;
    // A partial last beat counts as a beat. The small subtraction keeps a rounding error such as
    // 200.0000000001 from adding a 201st.
    const int last_beat = int(std::ceil(cue.length / beat - 1e-6));

    // Sections on the beat grid.
    std::vector<Span> spans;
    int counts[6] = {0, 0, 0, 0, 0, 0};
    for (size_t i = 0; i < cue.sections.size(); ++i) {
        // Section times move to the nearest beat: at 100 bpm a section at 8 s is beat 13.33 and
        // starts on beat 13, at 7.8 s.
        int b0 = std::clamp(int(std::lround(cue.sections[i].t / beat)), 0, last_beat);
        int b1 = i + 1 < cue.sections.size() ? int(std::lround(cue.sections[i + 1].t / beat)) : last_beat;
        b1 = std::clamp(b1, b0, last_beat);
        if (!spans.empty() && spans.back().b1 > b0) spans.back().b1 = b0;
        // The first section covers the song from beat 0 whatever its own time says, so there is no
        // silent opening.
        if (i == 0) b0 = 0;
        // Sections that shrink to no beats vanish before they are counted, so `occurrence` numbers
        // just those that are heard.
        if (b1 <= b0) continue;
        Part p = part_of(cue.sections[i].part);
        spans.push_back({p, b0, b1, counts[int(p)]++, false});
    }
    // The code below reads the first and last span, so a cue without usable sections becomes one
    // long verse.
    if (spans.empty()) spans.push_back({Part::Verse, 0, last_beat, 0, false});
    spans.back().b1 = last_beat;
    for (size_t i = 0; i + 1 < spans.size(); ++i) spans[i].before_hook = spans[i + 1].part == Part::Hook;

    // Motifs, one set per song so every hook sings the same tune.
    Rng mr(m.seed ^ 0xa5a5a5a5ULL);
    const int lo = -2, hi = 9;
    Phrase verse_a = make_phrase(mr, 0.38f * st.lead_density, lo, hi);
    // Keeps the first 20 of 32 steps of `verse_a` and finds a new ending; `hook_b` does so after
    // 16. All phrases draw from `mr` in turn, so reordering these lines changes the tunes.
    Phrase verse_b = make_phrase(mr, 0.38f * st.lead_density, lo, hi, 20, verse_a);
    Phrase hook_a = make_phrase(mr, 0.55f * st.lead_density, 0, hi + 2);
    Phrase hook_b = make_phrase(mr, 0.55f * st.lead_density, 0, hi + 2, 16, hook_a);
    Phrase bridge_a = make_phrase(mr, 0.22f * st.lead_density, lo, hi);
    const int lead_base = st.root + 12 * st.lead_octave;
    const int pad_base = st.root + 24;
    const int arp_base = st.root + 36;
    const int bpc = std::max(1, st.bars_per_chord);

    for (const Span& sp : spans) {
        const auto& prog = progression(st, sp.part);
        const int nbeats = sp.b1 - sp.b0;
        // Rounded up: ten beats make three bars, the last with `beats_here` = 2.
        const int nbars = (nbeats + 3) / 4;
        const float tex = texture_level(sp.part);
        for (int bar = 0; bar < nbars; ++bar) {
            // Bars count from the start of the section, so the chord progression begins anew with
            // each one.
            const int bb = sp.b0 + bar * 4;
            const int beats_here = std::min(4, sp.b1 - bb);
            const double tb = bb * beat;
            const double bar_len = beats_here * beat;
            // With two bars per chord and four chords, bar 5 takes entry 2 and bar 8 is back at
            // entry 0.
            const int chord = prog[size_t((bar / bpc) % int(prog.size()))];
            auto chord_at = [&](int bar_index) { return prog[size_t((bar_index / bpc) % int(prog.size()))]; };

            // Pad: the chord, voiced around the pad octave.
            {
                float v = sp.part == Part::Bridge ? 0.95f : sp.part == Part::Hook ? 0.8f : 0.65f;
                int tones = st.sevenths ? 4 : 3;
                for (int k = 0; k < tones; ++k) {
                    // Moves each tone by octaves into the window from -5 to +7 around the pad
                    // base, so chords change with small steps. The window spans all twelve pitch
                    // classes, so the two loops cannot undo each other: +8 becomes -4 and stays.
                    int mid = pitch(st, chord + 2 * k, pad_base);
                    while (mid > pad_base + 7) mid -= 12;
                    while (mid < pad_base - 5) mid += 12;
                    // The extra 0.02 s overlaps the next bar's chord and avoids a gap at the bar
                    // line.
                    m.note(m.duck, st.pad, tb, bar_len + 0.02, mid, v * (k == 0 ? 1.0f : 0.85f));
                }
            }

            // Bass.
            {
                int pat = st.bass_pattern;
                float v = 1.0f;
                bool play = true;
                switch (sp.part) {
                // The bass is held back until the intro's last bar, where one soft note leads into
                // the next section.
                case Part::Intro: play = bar >= nbars - 1; pat = 2; v = 0.5f; break;
                case Part::Verse: v = 0.85f; break;
                case Part::Hook: v = 1.0f; break;
                case Part::Bridge: pat = 2; v = 0.55f; break;
                // Plays through the first half and one bar more: five bars of eight.
                case Part::Outro: play = bar < nbars / 2 + 1; pat = 2; v = 0.6f; break;
                default: v = 0.85f; break;
                }
                if (play) {
                    int root = pitch(st, chord, st.root);
                    while (root > st.root + 7) root -= 12;
                    for (const auto& bs : bass_pattern(pat)) {
                        if (bs.step >= beats_here * 4) break;
                        // The pattern's interval is measured from the chord root before that was
                        // lowered, then added to the lowered root. The line keeps its shape when
                        // the root drops an octave.
                        int midi = root + pitch(st, chord + bs.deg, 0) - pitch(st, chord, 0);
                        double t = m.step_time(bb, bs.step) + m.jitter() * 0.5;
                        // Cuts a note at the end of a short bar: the held pattern's 16 steps
                        // become 8 in a bar of two beats. The factor 0.92 leaves a small gap
                        // between notes.
                        double len = std::min(bs.len, beats_here * 4 - bs.step) * m.six * 0.92;
                        m.note(m.duck, st.bass, t, len, midi, v * (bs.step % 4 == 0 ? 1.0f : 0.85f));
                    }
                }
            }

            // Arpeggio.
            {
                // The first verse can stay bare while later ones get the arpeggio through
                // `occurrence`, so the song gains layers as it goes.
                bool play = sp.part == Part::Hook || sp.part == Part::Outro ||
                            (sp.part == Part::Intro && st.arp_in_intro) ||
                            ((sp.part == Part::Verse || sp.part == Part::Other) && (st.arp_in_verse || sp.occurrence > 0));
                float v = sp.part == Part::Hook ? 0.85f : 0.55f;
                if (play && st.arp.gain > 0) {
                    int tones[4] = {chord, chord + 2, chord + 4, chord + 7};
                    static const int updown[6] = {0, 1, 2, 3, 2, 1};
                    int per_bar = st.arp_rate * beats_here;
                    // Sixteenths between notes: rate 4 gives 1, rate 2 gives 2, rate 1 gives 4.
                    // The rate is a divisor and must not be 0.
                    int step_div = 16 / (st.arp_rate * 4);
                    for (int k = 0; k < per_bar; ++k) {
                        // The counter restarts each bar, so the six-note up-and-down figure begins
                        // on the chord root again. Patterns other than 0 and 1 pick a random tone
                        // and so use up draws of `m.rng`.
                        int idx = st.arp_pattern == 0 ? k % 4 : st.arp_pattern == 1 ? updown[k % 6] : m.rng.below(4);
                        int s = k * std::max(1, step_div);
                        double t = m.step_time(bb, s) + m.jitter() * 0.5;
                        float acc = (s % 4 == 0) ? 1.0f : 0.75f;
                        m.note(m.lead, st.arp, t, m.six * std::max(1, step_div) * 0.7, pitch(st, tones[idx], arp_base),
                               v * acc);
                    }
                }
            }

            // Lead, two bars at a time.
            if (bar % 2 == 0) {
                const Phrase* ph = nullptr;
                float v = 0.8f;
                const Patch* patch = &st.lead;
                int oct = 0;
                switch (sp.part) {
                case Part::Verse:
                case Part::Other: ph = (bar / 2) % 2 == 0 ? &verse_a : &verse_b; break;
                case Part::Hook: ph = (bar / 2) % 2 == 0 ? &hook_a : &hook_b; v = 1.0f; break;
                // The bridge leaves two bars empty, then plays its phrase for two, and so on.
                case Part::Bridge: ph = (bar / 2) % 2 == 1 ? &bridge_a : nullptr; v = 0.7f; break;
                case Part::Outro: ph = bar == 0 ? &hook_a : nullptr; patch = &st.bell; v = 0.6f; oct = 12; break;
                // The intro hints at the verse tune on the bell in its last two bars. Phrases
                // start on even bars only, so an intro with an odd number of bars goes without.
                case Part::Intro: ph = bar == nbars - 2 && st.bell.gain > 0 ? &verse_a : nullptr; patch = &st.bell;
                    v = 0.45f; oct = 12; break;
                }
                if (ph && patch->gain > 0) {
                    for (const auto& pn : *ph) {
                        int bar_off = pn.step / 16;
                        // A phrase lasts two bars but the section may end sooner; notes are
                        // sorted, so the first one past the end stops the loop.
                        if (bb + bar_off * 4 + (pn.step % 16) / 4 >= sp.b1) break;
                        int c = chord_at(bar + bar_off);
                        // Notes on every second beat are bent to the chord of their own bar, which
                        // may differ between the phrase's two bars. The others stay as written and
                        // act as passing notes, so the tune remains recognisable.
                        int deg = pn.step % 8 == 0 ? snap_to_chord(pn.deg, c, st.sevenths) : pn.deg;
                        double t = m.step_time(bb + bar_off * 4, pn.step % 16) + m.jitter();
                        double len = pn.len * m.six * 0.95;
                        int midi = pitch(st, deg, lead_base) + oct;
                        m.note(m.lead, *patch, t, len, midi, v * pn.vel);
                        if (sp.part == Part::Hook && st.bell.gain > 0)
                            m.note(m.lead, st.bell, t, len, midi + 12, 0.3f * pn.vel);
                    }
                }
            }

            // Twinkles, drops and shimmer follow the chord.
            if ((st.textures & TEX_TWINKLE) && st.bell.gain > 0) {
                for (int b = 0; b < beats_here; ++b)
                    if (m.rng.chance(0.55 * tex)) {
                        // Either on the beat or halfway to the next; both are even steps, so swing
                        // does not move twinkles.
                        int s = b * 4 + 2 * m.rng.below(2);
                        int deg = chord + 2 * m.rng.below(3) + 7 * m.rng.below(2);
                        m.note(m.music, st.bell, m.step_time(bb, s), m.six * 2, pitch(st, deg, arp_base + 12),
                               float(0.25 + 0.2 * m.rng.uni()) * st.texture_gain);
                    }
            }
            if (st.textures & TEX_DROPS) {
                Patch p;
                p.wave = Wave::Sine;
                p.attack = 0.001f;
                p.decay = 0.05f;
                p.sustain = 0;
                p.release = 0.04f;
                p.cutoff = 20000;
                p.gain = 0.11f * st.texture_gain;
                p.glide = 0;
                for (int b = 0; b < beats_here * 2; ++b)
                    if (m.rng.chance(0.5 * tex)) {
                        int deg = chord + 2 * m.rng.below(3) + 7 * (1 + m.rng.below(2));
                        // Each half-beat slot has its own draw and a random place inside it, so
                        // drops scatter freely instead of sitting on the grid.
                        double t = tb + b * beat * 0.5 + m.rng.uni() * beat * 0.5;
                        p.pan = float(m.rng.bi() * 0.8);
                        m.note(m.music, p, t, 0.03, pitch(st, deg, arp_base), float(0.5 + 0.5 * m.rng.uni()));
                    }
            }
            if ((st.textures & TEX_SHIMMER) && (sp.part == Part::Hook || sp.part == Part::Bridge)) {
                Patch p;
                p.wave = Wave::Sine;
                p.attack = 0.6f;
                p.decay = 1;
                p.sustain = 1;
                p.release = 0.8f;
                p.cutoff = 20000;
                p.vib_depth = 0.08f;
                p.vib_rate = 4.5f;
                p.vib_delay = 0;
                p.gain = 0.018f * st.texture_gain;
                p.unison = 2;
                p.detune = 6;
                p.width = 0.8f;
                for (int k = 0; k < 3; ++k)
                    m.note(m.music, p, tb, bar_len, pitch(st, chord + 2 * k, arp_base + 12), 0.8f);
            }
        }

        // Drums, beat by beat.
        for (int b = sp.b0; b < sp.b1; ++b) {
            const int lb = b - sp.b0;
            // Beat within the bar, counted from the section's start, so that backbeats line up
            // with the bars used for the chords above.
            const int pos = lb % 4;
            const double t = b * beat;
            const bool last = b == sp.b1 - 1;
            float kv = 0;
            bool backbeat = false;
            float snare_v = 1.0f;
            int hats = 0;
            float hat_v = 0.8f;
            bool open_hat = false;
            switch (sp.part) {
            case Part::Hook:
                kv = 1.0f;
                backbeat = true;
                hats = std::min(4, st.hat_div * 2);
                hat_v = 0.9f;
                open_hat = true;
                break;
            case Part::Verse:
            case Part::Other:
                kv = st.half_time ? (pos % 2 == 0 ? 0.8f : 0.62f) : 0.72f;
                backbeat = true;
                snare_v = 0.85f;
                hats = st.hat_div;
                break;
            case Part::Intro:
                // The intro fills up by stages: in 16 beats the hats enter at beat 4 and the kick
                // at beat 8.
                kv = lb >= nbeats / 2 ? 0.42f : 0.0f;
                hats = lb >= nbeats / 4 ? 2 : 0;
                hat_v = 0.45f;
                break;
            case Part::Bridge: {
                // Over the last eight beats the kick returns on each beat and grows from 0.45 to
                // about 0.67. In a bridge shorter than that, `nbeats - 8` is negative and the rise
                // starts partway up.
                bool build = lb >= nbeats - 8;
                kv = build ? 0.45f + 0.25f * float(lb - (nbeats - 8)) / 8.0f : (pos == 0 ? 0.42f : 0.0f);
                hats = 2;
                hat_v = 0.35f;
                if (pos == 2) m.shot(m.rim_s, t, 0.12f, 0.2f);
                break;
            }
            case Part::Outro:
                kv = lb < nbeats / 2 ? 0.6f : (pos == 0 && lb < nbeats - 4 ? 0.35f : 0.0f);
                backbeat = lb < nbeats / 2;
                snare_v = 0.6f;
                hats = lb < (nbeats * 3) / 4 ? 2 : 0;
                hat_v = 0.5f;
                break;
            }
            // From this moment the hits below are skipped while pads, bass and lead play on. A
            // value of 0 or less turns this off, and the tolerance catches a beat that rounding
            // puts a hair early.
            if (cue.still_at > 0 && t >= cue.still_at - 1e-6) continue;
            if (kv > 0) m.hit_kick(t, kv);
            if (lb == 0 && (sp.part == Part::Hook || sp.part == Part::Outro)) m.shot(m.crash_s, t, 0.16f, -0.3f);
            if (last && sp.before_hook) {
                // Four sixteenths growing from 0.35 to 0.89 of the snare's gain lead into the
                // hook. They take the place of this beat's normal backbeat.
                for (int s = 0; s < 4; ++s)
                    m.shot(m.snare_s, t + s * m.six, st.snare_gain * (0.35f + 0.18f * s), 0.05f);
            } else if (backbeat && (st.half_time ? pos == 2 : pos % 2 == 1)) {
                // Falls on the second and fourth beat, or on the third alone in half time. Only
                // the snare is nudged by jitter; the kick stays on the beat.
                m.shot(m.snare_s, t + m.jitter() * 0.3, st.snare_gain * snare_v, 0.05f);
                if (sp.part == Part::Hook && st.clap_gain > 0) m.shot(m.clap_s, t + 0.004, st.clap_gain, -0.1f);
            }
            for (int h = 0; h < hats; ++h) {
                // Spreads 1, 2 or 4 hats evenly over the beat's four sixteenths. With `hats` at 0
                // the loop does not run, so the division is not reached.
                int s = pos * 4 + h * (4 / hats);
                double ht = m.step_time(b - pos, s) + m.jitter() * 0.5;
                bool off = h * (4 / hats) == 2;
                if (open_hat && off) {
                    m.shot(m.ohat_s, ht, st.hat_gain * 0.8f * hat_v, 0.35f);
                } else {
                    float acc = off ? 1.0f : 0.7f;
                    m.shot(m.hat_s, ht, st.hat_gain * hat_v * acc * float(0.9 + 0.1 * m.rng.bi()), 0.35f);
                }
            }
            if (st.shaker_gain > 0 && sp.part != Part::Intro) {
                int per = (sp.part == Part::Hook || sp.part == Part::Verse) ? 4 : 2;
                for (int s = 0; s < per; ++s) {
                    double ht = m.step_time(b - pos, pos * 4 + s * (4 / per));
                    m.shot(m.shaker_s, ht, st.shaker_gain * (s == 2 ? 1.0f : 0.6f) * (sp.part == Part::Hook ? 1.0f : 0.7f),
                           -0.4f);
                }
            }
            if ((st.textures & TEX_TICKS) && sp.part != Part::Hook)
                for (int s = 0; s < 2; ++s)
                    m.shot(m.rim_s, m.step_time(b - pos, pos * 4 + 2 * s), 0.05f * (s ? 0.7f : 1.0f) * st.texture_gain,
                           -0.5f);
            if ((st.textures & TEX_STEAM) && (sp.part == Part::Verse || sp.part == Part::Hook)) {
                // A puff of filtered noise on the off-beat, kept well above the kick's band.
                double pt = t + beat * 0.5;
                // The puff starts half a beat late, so on the last beat it can lie past the end
                // even though the beat itself does not.
                if (pt < m.length) {
                    size_t s0 = size_t(pt * RATE), len = size_t(0.25 * RATE);
                    Svf f;
                    f.set(1800, 1.5);
                    // Seeded from the beat number, so the puffs take no draws from `m.rng` and
                    // leave the rest of the arrangement unchanged.
                    Rng pr(m.seed + uint64_t(b));
                    float amp = 0.07f * st.texture_gain * (sp.part == Part::Hook ? 1.0f : 0.7f);
                    for (size_t i = 0; i < len && s0 + i < m.total; ++i) {
                        double u = double(i) / RATE;
                        float env = float(u < 0.02 ? u / 0.02 : std::exp(-(u - 0.02) / 0.07));
                        float band;
                        f.tick(float(pr.bi()), &band);
                        m.music.l[s0 + i] += band * env * amp * 0.8f;
                        m.music.r[s0 + i] += band * env * amp;
                    }
                }
            }
        }
    }

    // Section loudness, smoothed, with the outro fading to silence at the loop point.
    Buf gain(m.total, 0.0f), tex(m.total, 0.0f);
    {
        // Starting at the first section's levels avoids an unwanted fade-in from zero.
        float g = part_gain(spans.front().part), tl = texture_level(spans.front().part);
        // One-pole smoothing with a time constant of 0.35 s: about 63 % of a change between
        // sections is done after that time.
        const float a = float(1.0 - std::exp(-1.0 / (0.35 * RATE)));
        size_t si = 0;
        const size_t end = size_t(cue.length * RATE);
        for (size_t i = 0; i < m.total; ++i) {
            double t = double(i) / RATE;
            while (si + 1 < spans.size() && t >= spans[si + 1].b0 * beat) ++si;
            const Span& sp = spans[si];
            float target = part_gain(sp.part);
            float tt = texture_level(sp.part);
            // The last section fades even if it is no outro. An outro falls over its whole length,
            // to 0.41 of its level halfway. Any other part stays at full level until `f` drops
            // below 0.25, about two thirds of the way through.
            if (sp.part == Part::Outro || si + 1 == spans.size()) {
                double t0 = sp.b0 * beat;
                double u = std::clamp((t - t0) / std::max(0.5, cue.length - t0), 0.0, 1.0);
                float f = float(std::pow(1.0 - u, 1.3));
                target *= sp.part == Part::Outro ? f : std::min(1.0f, f * 4.0f);
            }
            if (i >= end) target = tt = 0;
            g += (target - g) * a;
            tl += (tt - tl) * a;
            // The smoothed gain lags behind the falling target. This cap keeps it within 0.02, so
            // the outro really is near silence at the loop point.
            if (sp.part == Part::Outro && i < end) g = std::min(g, target + 0.02f);
            gain[i] = g;
            tex[i] = tl;
        }
    }
    // Has to follow the loop that fills `tex` and precede the one that applies `gain`, so that
    // textures fade with everything else.
    render_textures(m, spans, tex);

    for (Stereo* bus : {&m.kick, &m.drums, &m.duck, &m.lead, &m.music})
        for (size_t i = 0; i < m.total; ++i) {
            bus->l[i] *= gain[i];
            bus->r[i] *= gain[i];
        }

    // Side-chain: bass and pads dip under each kick.
    if (st.duck > 0) {
        Buf env(m.total, 0.0f);
        for (auto& [kt, kv] : m.kicks) {
            auto s0 = size_t(kt * RATE);
            for (size_t i = 0; i < size_t(0.4 * RATE) && s0 + i < m.total; ++i) {
                double u = double(i) / RATE;
                // The dip takes 4 ms to arrive and then recovers with a time constant of 150 ms.
                // With `duck` 0.6 and a full kick, the bus falls to 0.4 and is back at 0.78 after
                // 154 ms.
                float d = st.duck * kv * float(u < 0.004 ? u / 0.004 : std::exp(-(u - 0.004) / 0.15));
                // The maximum, not the sum: kicks whose dips overlap do not push the bus lower
                // than the stronger one would.
                env[s0 + i] = std::max(env[s0 + i], d);
            }
        }
        for (size_t i = 0; i < m.total; ++i) {
            m.duck.l[i] *= 1.0f - env[i];
            m.duck.r[i] *= 1.0f - env[i];
        }
    }

    // Measures without changing any sample. It must come before the mix, which overwrites the lead
    // bus.
    if (std::getenv("MUSIC_GEN_LEVELS")) {
        // Loudness of each bus over the first hook, to balance the recipes by eye.
        for (const Span& sp : spans)
            if (sp.part == Part::Hook) {
                size_t a = size_t(sp.b0 * beat * RATE), b = std::min(m.total, size_t(sp.b1 * beat * RATE));
                auto rms = [&](const Stereo& s) {
                    double acc = 0;
                    for (size_t i = a; i < b; ++i) acc += 0.5 * (s.l[i] * s.l[i] + s.r[i] * s.r[i]);
                    // The small constant keeps the logarithm finite for a silent bus, which then
                    // reads about -180.
                    return 20 * std::log10(std::sqrt(acc / double(std::max<size_t>(1, b - a))) + 1e-9);
                };
                // The factors repeat the bus trims `tk`, `td`, `tb` and `tl` below; change both
                // together or the printed levels no longer match the mix.
                std::fprintf(stderr, "%s hook dBFS: kick %.1f drums %.1f bass+pad %.1f lead+arp %.1f textures %.1f\n",
                             name.c_str(), rms(m.kick) + 20 * std::log10(0.75), rms(m.drums) + 20 * std::log10(1.5),
                             rms(m.duck) + 20 * std::log10(0.72), rms(m.lead) + 20 * std::log10(1.9), rms(m.music));
                break;
            }
    }

    // Bus trims: the recipes' gains are relative within a bus; these set the balance between.
    const float tk = 0.75f, td = 1.5f, tb = 0.72f, tl = 1.9f;
    Stereo mix(m.total), send(m.total);
    for (size_t i = 0; i < m.total; ++i) {
        for (int c = 0; c < 2; ++c) {
            auto ch = [c](Stereo& s) -> Buf& { return c == 0 ? s.l : s.r; };
            float k = ch(m.kick)[i] * tk, d = ch(m.drums)[i] * td, b = ch(m.duck)[i] * tb, l = ch(m.lead)[i] * tl;
            float x = ch(m.music)[i];
            ch(mix)[i] = k + d + b + l + x;
            // What the reverb hears: textures and lead in full, less of bass, pads and drums. The
            // kick is left out and stays dry.
            ch(send)[i] = x + l + 0.35f * b + 0.2f * d;
            // Stores the trimmed lead back, because the echo reads this bus and must work at the
            // level heard in the mix.
            ch(m.lead)[i] = l;
        }
    }
    Reverb room(st.reverb_size, st.reverb_damp);
    room.process(send, mix, st.reverb_wet);
    // The delay is given in beats and so follows the tempo: 0.75 beats at 120 bpm is 0.375 s.
    if (st.echo_wet > 0) echo(m.lead, mix, st.echo_beats * beat, st.echo_fb, st.echo_wet, 3800);

    if (st.lofi_cut > 0) {
        // Two filters in series per channel cut more steeply than one. They carry state, so left
        // and right need their own pairs. Running after reverb and echo darkens those too.
        OnePole l1, l2, r1, r2;
        l1.set(st.lofi_cut);
        l2.set(st.lofi_cut * 1.5);
        r1.set(st.lofi_cut);
        r2.set(st.lofi_cut * 1.5);
        for (size_t i = 0; i < m.total; ++i) {
            mix.l[i] = l2.lp(l1.lp(mix.l[i]));
            mix.r[i] = r2.lp(r1.lp(mix.r[i]));
        }
    }

    // Fold what rings past the end onto the start: the loop point is seamless.
    const size_t out_n = size_t(std::lround(cue.length * RATE));
    // In a song of 120 s, what rings at 121.5 s is added at 1.5 s, where a looping player would
    // have it sound. The buffers can be cut to length only afterwards.
    for (size_t i = out_n; i < m.total; ++i) {
        mix.l[i - out_n] += mix.l[i];
        mix.r[i - out_n] += mix.r[i];
    }
    mix.l.resize(out_n);
    mix.r.resize(out_n);

    // Master level and a soft knee instead of clipping.
    auto knee = [](float x) {
        // Samples up to 0.65 pass unchanged and louder ones bend toward 0.9 without a jump: 0.5
        // stays 0.5, while 1.0 becomes 0.65 + 0.25 * tanh(1.4), about 0.87.
        const float k = 0.65f, ceiling = 0.9f;
        float a = std::fabs(x);
        if (a <= k) return x;
        float y = k + (ceiling - k) * std::tanh((a - k) / (ceiling - k));
        return x < 0 ? -y : y;
    };
    // Comes after the fold, since adding the tail can raise peaks at the start that the knee has
    // to catch.
    for (size_t i = 0; i < out_n; ++i) {
        mix.l[i] = knee(mix.l[i] * st.master);
        mix.r[i] = knee(mix.r[i] * st.master);
    }
    return mix;
}

}  // namespace musicgen
