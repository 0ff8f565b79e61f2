// Writes the game's sound effects into a folder (assets/sfx/ by default): one recipe per
// sound key, 1-3 takes as <key>_<n>.wav where variety helps, ambience beds as seamless loops.
// Every take is seeded from its file name, so a run always writes the same bytes.
#include "tools/sfx_gen/synth.h"

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

using namespace sfxgen;
namespace fs = std::filesystem;

namespace {

// Equal-tempered pitch in Hz from a MIDI note number: 69 is 440 Hz and every 12 steps double it,
// so note(81) is 880.
double note(int midi) { return 440.0 * std::pow(2.0, (midi - 69) / 12.0); }

// Beds repeat every BED_SECS, so their tones and wobbles use whole cycles of that length.
constexpr double BED_SECS = 4.0;
// Extra seconds of noise rendered past the end of a bed, which bed_noise hands to fold_loop to
// hide the seam.
constexpr double BED_XFADE = 0.6;
// Moves a frequency to the nearest one that fits a whole number of cycles into a bed, so the wave
// ends where it began. 554.37 Hz would make 2217.46 cycles, so it becomes 2217 / 4 = 554.25 Hz.
// The shift is at most 0.125 Hz for ordinary pitches; the floor of one cycle keeps very low input
// from rounding to 0 Hz.
double looped(double hz) { return std::max(1.0, std::round(hz * BED_SECS)) / BED_SECS; }
// Sine curve running between centre - depth and centre + depth. Pass a whole number for cycles, or
// the value at BED_SECS will not match the value at 0 and the loop will jump. The phase is in
// turns, not radians: wobble(0.8, 0.2, 1, 0.25) starts at its top of 1.0, falls to 0.6 at 2 s and
// is back at 1.0 at 4 s.
Curve wobble(double centre, double depth, double cycles, double phase = 0.0) {
    return [=](double t) { return centre + depth * std::sin(2.0 * PI * (cycles * t / BED_SECS + phase)); };
}

// What a recipe gets for one take. The generator is held by reference and belongs to the loop in
// main, so a Ctx must not outlive that take. Building blocks and vary draw from the same sequence,
// so adding, removing or moving a draw changes the random values that come after it in the recipe.
struct Ctx {
    Rng& rng;
    int take;  // 0-based
    // A small per-take change of pitch or timing: the same recipe, a different take.
    double vary(double spread) { return 1.0 + spread * rng.bi(); }
};

// --- shared building blocks

Buf thud(Ctx& c, double hz_from, double hz_to, double decay, double noise_hz, double noise_decay) {
    // The lengths follow from the decays, giving each tail room to die away: a decay of 0.07 gives
    // a 0.42 s tone whose pitch drops during the first 0.14 s. Callers tune the body and the noise
    // click separately.
    Buf b = tone(decay * 6, Wave::sine, sweep(hz_from, hz_to, decay * 2), perc(0.002, decay));
    mix(b, noise(noise_decay * 6, c.rng, Pass::low, constant(noise_hz), 0.7, perc(0.001, noise_decay)), 0, 0.6);
    return b;
}

Buf whoosh(Ctx& c, double secs, double from_hz, double to_hz, double q = 1.6) {
    // The loudness is a squared sine over the whole length, so the sound starts and ends at zero
    // and peaks halfway: a 0.4 s whoosh is at half level at 0.1 s and full at 0.2 s. Clamping k to
    // 1 stops the curve from rising again past the end.
    return noise(secs, c.rng, Pass::band, sweep(from_hz, to_hz, secs), q, [secs](double t) {
        const double k = t / secs;
        return std::sin(PI * std::min(1.0, k)) * std::sin(PI * std::min(1.0, k));
    });
}

Buf bubble(Ctx& c, double hz) {
    // One random time sets the whole bubble: its decay, a length of five times that (75 to 150 ms)
    // and a pitch rise to 2.2 times the start over one and a half times that.
    const double d = c.rng.range(0.015, 0.03);
    return tone(d * 5, Wave::sine, sweep(hz, hz * 2.2, d * 1.5), perc(0.002, d));
}

// A pluck of a soft lead note: used by the jingles and the interface.
Buf lead(double hz, double secs, Wave w = Wave::pulse, double decay = 0.25) {
    // The second factor fades the last 20 ms to zero in a straight line, because a note is often
    // cut long before its decay is over and would click. With secs = 0.1 the fade starts at 0.08 s
    // and is at one half at 0.09 s. Notes shorter than 20 ms would start inside the fade and never
    // reach full level.
    Buf b = tone(secs, w, constant(hz), [=](double t) { return perc(0.004, decay)(t) * (t < secs - 0.02 ? 1.0 : std::max(0.0, (secs - t) / 0.02)); }, 5.5,
                 0.004);
    filter(b, Pass::low, sweep(5200, 1800, secs), 0.7);
    return b;
}

Buf chime_note(double hz, double decay) {
    // The overtones sit slightly off whole multiples, which gives the bell colour, and the higher
    // ones die sooner. A decay of 0.3 gives 0.3, 0.18, 0.12, 0.075 and 0.045 s for the five
    // partials in a 1.5 s buffer.
    return bell(decay * 5, hz, {1.0, 2.0, 3.01, 4.17, 5.43}, {1.0, 0.45, 0.22, 0.12, 0.06},
                {decay, decay * 0.6, decay * 0.4, decay * 0.25, decay * 0.15});
}

// --- hero movement

Buf jump(Ctx& c) {
    // The triangle and the quiet square share this varied pitch, so they stay in tune with each
    // other in every take.
    const double f = 260 * c.vary(0.05);
    Buf b = tone(0.22, Wave::triangle, sweep(f, f * 2.35, 0.15), perc(0.004, 0.075));
    mix(b, tone(0.22, Wave::square, sweep(f, f * 2.35, 0.15), perc(0.004, 0.05)), 0, 0.12);
    mix(b, noise(0.08, c.rng, Pass::band, sweep(900, 2400, 0.06), 1.2, perc(0.002, 0.02)), 0, 0.35);
    return b;
}

Buf long_jump(Ctx& c) {
    Buf b = tone(0.4, Wave::triangle, sweep(220, 880, 0.28), perc(0.006, 0.12));
    mix(b, whoosh(c, 0.4, 500, 2600), 0, 0.5);
    return b;
}

Buf backflip(Ctx& c) {
    Buf b = tone(0.2, Wave::triangle, sweep(300, 720, 0.12), perc(0.004, 0.06));
    // A rolling whoosh: the band sweeps around as the hero turns over.
    Buf w = noise(0.42, c.rng, Pass::band, [](double t) { return 1200 + 700 * std::sin(2 * PI * 5 * t); }, 2.0,
                  shape(0.05, 0.2, 0.17));
    // The band centre swings between 500 and 1900 Hz five times a second, so the 0.42 s whoosh
    // holds about two turns. It starts 50 ms late, letting the tone mark the take-off first.
    mix(b, w, 0.05, 0.6);
    return b;
}

Buf side_flip(Ctx& c) {
    Buf b = tone(0.25, Wave::triangle, sweep(350, 660, 0.1), perc(0.004, 0.07), 14, 0.03);
    mix(b, whoosh(c, 0.34, 2200, 700, 1.4), 0.03, 0.6);
    return b;
}

Buf wall_kick(Ctx& c) {
    Buf b = thud(c, 170 * c.vary(0.05), 60, 0.05, 2200, 0.02);
    mix(b, noise(0.02, c.rng, Pass::high, constant(3000), 0.7, perc(0.0005, 0.004)), 0, 0.5);
    mix(b, tone(0.16, Wave::triangle, sweep(420, 840, 0.08), perc(0.004, 0.04)), 0.03, 0.35);
    return b;
}

Buf bounce_drum(Ctx& c) {
    Buf b = tone(0.5, Wave::sine, sweep(210, 90, 0.14), perc(0.002, 0.16));
    mix(b, tone(0.3, Wave::sine, sweep(320, 140, 0.1), perc(0.002, 0.06)), 0, 0.3);
    mix(b, noise(0.05, c.rng, Pass::band, constant(1800), 1.0, perc(0.001, 0.01)), 0, 0.4);
    // The "boing" of the drum skin throwing the hero up.
    mix(b, tone(0.45, Wave::sine, sweep(280, 620, 0.3), perc(0.01, 0.14), 18, 0.05), 0.02, 0.45);
    // Runs after the last mix, so it acts on the sum of the drum, the click and the boing rather
    // than on one layer.
    drive(b, 1.5);
    return b;
}

Buf dive(Ctx& c) {
    Buf b = whoosh(c, 0.38, 2600, 500, 1.5);
    mix(b, tone(0.3, Wave::triangle, sweep(700, 280, 0.25), perc(0.005, 0.09)), 0, 0.35);
    return b;
}

Buf jump_kick(Ctx& c) {
    Buf b = whoosh(c, 0.14, 1200, 3200, 1.3);
    // Lowers the whoosh alone; the thud is mixed in afterwards at full level and lands 80 ms into
    // the swing. Moving this line below the mix would soften the hit too.
    gain(b, 0.6);
    mix(b, thud(c, 150, 55, 0.06, 1800, 0.03), 0.08);
    return b;
}

Buf punch(Ctx& c) {
    Buf b = thud(c, 130 * c.vary(0.08), 45, 0.07, 1600 * c.vary(0.2), 0.035);
    mix(b, noise(0.06, c.rng, Pass::band, sweep(1500, 3500, 0.04), 1.0, perc(0.001, 0.012)), 0, 0.3);
    drive(b, 2.0);
    return b;
}

Buf skid(Ctx& c) {
    const double secs = 0.38 * c.vary(0.08);
    Buf b = noise(secs, c.rng, Pass::band, sweep(2600, 1900, secs), 3.0, shape(0.015, secs * 0.45, secs * 0.5));
    // Grit: the sole catching and letting go.
    double ph = 0;
    // The rate of the grit changes at every sample, so the phase is added up step by step.
    // Computing it as rate times time would make the phase jump whenever the rate changed. The
    // gain stays between 0.3 and 1.0, so the skid flutters without ever falling silent.
    for (size_t i = 0; i < b.size(); ++i) {
        ph += (38 + 14 * c.rng.uni()) / RATE;
        b[i] *= float(0.65 + 0.35 * std::sin(2 * PI * ph));
    }
    return b;
}

Buf crouch(Ctx& c) {
    Buf b = noise(0.1, c.rng, Pass::low, constant(1300 * c.vary(0.15)), 0.7, perc(0.004, 0.03));
    mix(b, noise(0.08, c.rng, Pass::band, constant(2400), 0.8, perc(0.003, 0.02)), 0.045, 0.5);
    return b;
}

// Two noise layers under the same envelope, a band that falls in pitch and a steady low rumble, so
// they swell and stop as one sound.
Buf slide(Ctx& c) {
    Buf b = noise(0.55, c.rng, Pass::band, sweep(1000, 600, 0.5), 0.9, shape(0.03, 0.25, 0.25));
    mix(b, noise(0.55, c.rng, Pass::low, constant(400), 0.7, shape(0.03, 0.25, 0.25)), 0, 0.6);
    return b;
}

// A noise layer that pulses faster and faster, over a rising filtered saw. The pulsing is applied
// before the saw is mixed in, so the saw stays steady underneath.
Buf slam_spin(Ctx& c) {
    const double secs = 0.48;
    Buf b = noise(secs, c.rng, Pass::band, sweep(600, 2600, secs), 2.2, shape(0.05, 0.3, 0.13));
    for (size_t i = 0; i < b.size(); ++i) {
        const double t = double(i) / RATE;
        // The phase 14t + 12t² gives a pulse rate of 14 + 24t Hz, which climbs from 14 to about
        // 25.5 Hz over the 0.48 s. The gain moves between 0.2 and 1.0.
        b[i] *= float(0.6 + 0.4 * std::sin(2 * PI * (14 * t + 12 * t * t)));
    }
    Buf t = tone(secs, Wave::saw, sweep(180, 520, secs), shape(0.05, 0.3, 0.13));
    filter(t, Pass::low, constant(1400), 0.8);
    mix(b, t, 0, 0.25);
    return b;
}

Buf slam_impact(Ctx& c) {
    Buf b = tone(0.9, Wave::sine, sweep(85 * c.vary(0.05), 32, 0.25), perc(0.002, 0.28));
    mix(b, noise(0.6, c.rng, Pass::low, sweep(1400, 180, 0.3), 0.8, perc(0.001, 0.12)), 0, 0.8);
    mix(b, noise(0.15, c.rng, Pass::band, constant(500), 1.5, perc(0.001, 0.03)), 0, 0.5);
    drive(b, 2.5);
    // Reverb comes after drive so that drive works on the dry hit and not on the echo tail.
    reverb(b, 0.18, 0.5, 0.3);
    return b;
}

Buf ledge_grab(Ctx& c) {
    Buf b = noise(0.06, c.rng, Pass::band, constant(1500 * c.vary(0.1)), 1.2, perc(0.001, 0.015));
    mix(b, tone(0.12, Wave::sine, sweep(210, 120, 0.05), perc(0.002, 0.035)), 0, 0.8);
    mix(b, tone(0.1, Wave::triangle, sweep(480, 600, 0.05), perc(0.004, 0.03)), 0.01, 0.2);
    return b;
}

// A small timeline: the first scuff at 0 s, the rising effort tone at 0.05 s, the second scuff at
// 0.16 s and the foot coming down at 0.3 s.
Buf ledge_climb(Ctx& c) {
    Buf b = noise(0.1, c.rng, Pass::band, constant(900), 1.0, perc(0.004, 0.03));
    mix(b, noise(0.1, c.rng, Pass::band, constant(1100), 1.0, perc(0.004, 0.03)), 0.16, 1.0);
    mix(b, tone(0.25, Wave::triangle, sweep(300, 460, 0.2), perc(0.01, 0.08)), 0.05, 0.3);
    mix(b, thud(c, 140, 80, 0.03, 900, 0.02), 0.3, 0.6);
    return b;
}

Buf pole_grab(Ctx& c) {
    // These overtone ratios are those of a struck free metal bar, far from whole multiples, so the
    // pole rings as metal where chime_note sounds musical.
    Buf b = bell(0.7, 520, {1.0, 2.76, 5.40, 8.93}, {1.0, 0.55, 0.3, 0.15}, {0.3, 0.18, 0.1, 0.05});
    mix(b, noise(0.02, c.rng, Pass::high, constant(2500), 0.7, perc(0.0005, 0.004)), 0, 0.6);
    return b;
}

Buf hurt(Ctx& c) {
    const double f = 640 * c.vary(0.05);
    Buf b = tone(0.36, Wave::square, sweep(f, f * 0.4, 0.28), perc(0.004, 0.12), 24, 0.04);
    filter(b, Pass::low, constant(2400), 0.8);
    // Halves the square tone before the thud goes in, so the thud keeps its own level.
    gain(b, 0.5);
    mix(b, thud(c, 150, 60, 0.04, 1500, 0.02), 0, 0.6);
    return b;
}

Buf dig_out(Ctx& c) {
    Buf b;
    // Three bursts of earth about 75 ms apart, at levels 0.9, 0.75 and 0.6. The first stays at 0 s
    // in every take, since its offset is multiplied by zero. The pop at 0.24 s follows the last
    // one.
    for (int i = 0; i < 3; ++i)
        mix(b, noise(0.12, c.rng, Pass::low, constant(1100 + 300 * c.rng.uni()), 0.9, perc(0.002, 0.03)),
            0.075 * i * c.vary(0.1), 0.9 - 0.15 * i);
    mix(b, tone(0.2, Wave::sine, sweep(380, 950, 0.06), perc(0.003, 0.05)), 0.24, 0.6);
    mix(b, chime_note(note(88), 0.12), 0.28, 0.15);
    return b;
}

Buf land(Ctx& c) { return thud(c, 110 * c.vary(0.08), 55, 0.05, 700 * c.vary(0.2), 0.03); }

Buf land_heavy(Ctx& c) {
    Buf b = thud(c, 95 * c.vary(0.06), 38, 0.13, 1200, 0.07);
    mix(b, noise(0.12, c.rng, Pass::band, constant(600), 1.2, perc(0.001, 0.025)), 0, 0.5);
    drive(b, 1.8);
    return b;
}

Buf wade_step(Ctx& c) {
    Buf b = noise(0.16, c.rng, Pass::band, sweep(700, 1500 * c.vary(0.15), 0.1), 1.8, perc(0.006, 0.035));
    // The number of bubbles depends on the take, not on chance: takes 0, 1 and 2 get 2, 3 and 2.
    const int n = 2 + c.take % 2;
    for (int i = 0; i < n; ++i) mix(b, bubble(c, c.rng.range(500, 1100)), c.rng.range(0.01, 0.09), 0.35);
    return b;
}

Buf wade_land(Ctx& c) {
    Buf b = noise(0.45, c.rng, Pass::low, sweep(3200, 700, 0.25), 0.8, perc(0.003, 0.1));
    for (int i = 0; i < 7; ++i) mix(b, bubble(c, c.rng.range(400, 1200)), c.rng.range(0.03, 0.32), 0.3);
    return b;
}

Buf footstep_grass(Ctx& c) {
    Buf b = noise(0.08, c.rng, Pass::high, constant(2200 * c.vary(0.15)), 0.7, perc(0.002, 0.015));
    // A second, brighter rustle 12 to 30 ms after the first, so the step sounds like several
    // blades and not one click.
    mix(b, noise(0.07, c.rng, Pass::band, constant(4200), 1.0, perc(0.002, 0.012)), c.rng.range(0.012, 0.03), 0.7);
    mix(b, noise(0.05, c.rng, Pass::low, constant(500), 0.7, perc(0.002, 0.012)), 0, 0.5);
    return b;
}

Buf footstep_wood(Ctx& c) {
    Buf b = noise(0.1, c.rng, Pass::band, constant(480 * c.vary(0.1)), 6.0, perc(0.001, 0.03));
    mix(b, tone(0.1, Wave::sine, constant(190 * c.vary(0.08)), perc(0.001, 0.025)), 0, 0.7);
    mix(b, noise(0.02, c.rng, Pass::high, constant(2500), 0.7, perc(0.0005, 0.003)), 0, 0.4);
    return b;
}

Buf footstep_metal(Ctx& c) {
    Buf b = bell(0.2, 1150 * c.vary(0.08), {1.0, 1.51, 2.3, 3.7}, {1.0, 0.6, 0.35, 0.2}, {0.05, 0.035, 0.025, 0.015});
    mix(b, noise(0.05, c.rng, Pass::low, constant(900), 0.7, perc(0.001, 0.012)), 0, 0.8);
    return b;
}

Buf footstep_carpet(Ctx& c) {
    Buf b = noise(0.08, c.rng, Pass::low, constant(480 * c.vary(0.15)), 0.7, perc(0.004, 0.02));
    mix(b, noise(0.06, c.rng, Pass::band, constant(1500), 0.7, perc(0.004, 0.012)), 0, 0.25);
    return b;
}

Buf footstep_stone(Ctx& c) {
    Buf b = noise(0.06, c.rng, Pass::band, constant(1800 * c.vary(0.12)), 1.5, perc(0.001, 0.014));
    mix(b, tone(0.06, Wave::sine, constant(140), perc(0.001, 0.015)), 0, 0.6);
    mix(b, noise(0.04, c.rng, Pass::band, constant(3500), 1.5, perc(0.001, 0.006)), 0.006, 0.4);
    return b;
}

// --- Volume, Cue Points, pickups

Buf heal(Ctx&) {
    Buf b;
    const int notes[] = {72, 76, 79, 84};
    // A rising C major arpeggio, one note every 65 ms. Each chime rings for 1.1 s, so the notes
    // pile up into a chord. The buffer starts empty and grows as notes are mixed in.
    for (int i = 0; i < 4; ++i) mix(b, chime_note(note(notes[i]), 0.22), 0.065 * i, 0.6);
    mix(b, tone(0.5, Wave::sine, sweep(note(84), note(91), 0.4), perc(0.05, 0.15), 7, 0.01), 0.12, 0.15);
    reverb(b, 0.25, 0.6);
    return b;
}

Buf death(Ctx&) {
    Buf b;
    const int notes[] = {67, 66, 65, 64};
    // Four falling semitones, each 0.2 s long but placed 0.19 s apart, so they join without a gap.
    // The tail is placed at 0.76 s, which is 4 × 0.19; change the spacing and that offset must
    // change with it.
    for (int i = 0; i < 4; ++i) mix(b, lead(note(notes[i]), 0.2, Wave::square, 0.18), 0.19 * i, 0.7);
    Buf tail = tone(0.8, Wave::square, sweep(note(60), note(48), 0.7), shape(0.01, 0.35, 0.4), 6, 0.02);
    filter(tail, Pass::low, sweep(2400, 500, 0.7), 0.7);
    mix(b, tail, 0.76, 0.7);
    reverb(b, 0.25, 0.6);
    return b;
}

Buf low_health(Ctx&) {
    Buf b = lead(988, 0.1, Wave::square, 0.06);
    mix(b, lead(784, 0.14, Wave::square, 0.08), 0.16);
    return b;
}

Buf checkpoint(Ctx&) {
    Buf b = chime_note(note(79), 0.3);
    mix(b, chime_note(note(86), 0.38), 0.13);
    mix(b, tone(0.6, Wave::sine, constant(note(91)), perc(0.1, 0.2), 6, 0.006), 0.15, 0.12);
    reverb(b, 0.3, 0.7, 0.6);
    return b;
}

Buf acorn_collect(Ctx&) {
    // The pick-up blip: one take only, as its pitch climbs along a chain.
    Buf b = lead(note(83), 0.055, Wave::square, 0.2);
    // Starts 5 ms before the first note ends, so lead's closing fade on that note is covered and
    // the two are heard as one blip.
    mix(b, lead(note(88), 0.26, Wave::square, 0.09), 0.05);
    reverb(b, 0.12, 0.3, 0.2);
    return b;
}

// --- travel

Buf swish(Ctx& c) {
    const double secs = 0.36 * c.vary(0.06);
    // The band rises from 500 Hz to 3100 Hz at the middle and falls back, in step with the
    // loudness, so the swish is brightest where it is loudest.
    return noise(secs, c.rng, Pass::band, [=](double t) { return 500 + 2600 * std::sin(PI * std::min(1.0, t / secs)); },
                 1.5, [=](double t) { return std::pow(std::sin(PI * std::min(1.0, t / secs)), 2); });
}

Buf splash(Ctx& c) {
    Buf b = noise(0.6, c.rng, Pass::low, sweep(4500, 600, 0.35), 0.8, perc(0.004, 0.14));
    mix(b, noise(0.3, c.rng, Pass::high, constant(3000), 0.7, perc(0.002, 0.05)), 0, 0.4);
    for (int i = 0; i < 8; ++i) mix(b, bubble(c, c.rng.range(450, 1300)), c.rng.range(0.05, 0.4), 0.28);
    return b;
}

Buf ui_confirm_big(Ctx&) {
    Buf b;
    const int arp[] = {72, 76, 79};
    for (int i = 0; i < 3; ++i) mix(b, lead(note(arp[i]), 0.1, Wave::pulse, 0.12), 0.07 * i, 0.5);
    // The chord enters at 0.21 s, where a fourth step of the 70 ms arpeggio would fall, keeping
    // the rhythm even. Only the top note uses the pulse wave, so it stands out over the triangles
    // as the end of the tune.
    for (int n : {72, 76, 79, 84}) mix(b, lead(note(n), 0.6, n == 84 ? Wave::pulse : Wave::triangle, 0.35), 0.21, 0.35);
    reverb(b, 0.25, 0.6, 0.5);
    return b;
}

// --- ring trials

Buf ring(Ctx&) {
    Buf b = chime_note(note(91), 0.25);
    mix(b, tone(0.35, Wave::sine, constant(note(103)), perc(0.002, 0.08)), 0, 0.12);
    reverb(b, 0.2, 0.5, 0.3);
    return b;
}

Buf trial_start(Ctx&) {
    Buf b = lead(note(76), 0.12, Wave::square, 0.08);
    // The same note again after a 40 ms silence, then a longer one an octave higher on the same
    // 0.16 s beat: a countdown of two short and one long.
    mix(b, lead(note(76), 0.12, Wave::square, 0.08), 0.16);
    mix(b, lead(note(88), 0.32, Wave::square, 0.2), 0.32);
    reverb(b, 0.15, 0.4);
    return b;
}

Buf trial_success(Ctx&) {
    Buf b;
    const int run[] = {72, 76, 79, 84};
    for (int i = 0; i < 4; ++i) mix(b, lead(note(run[i]), 0.11, Wave::pulse, 0.12), 0.09 * i, 0.5);
    for (int n : {76, 79, 84, 88}) mix(b, lead(note(n), 0.75, Wave::triangle, 0.4), 0.38, 0.3);
    // Doubles the top note of the chord with a pulse wave at the same moment, so the melody is
    // heard to end on it.
    mix(b, lead(note(88), 0.75, Wave::pulse, 0.35), 0.38, 0.35);
    reverb(b, 0.25, 0.7, 0.6);
    return b;
}

Buf trial_fail(Ctx&) {
    // The sad trombone: four falling notes, the last one wobbling.
    Buf b;
    const int notes[] = {67, 66, 65};
    for (int i = 0; i < 3; ++i) {
        Buf n = tone(0.26, Wave::saw, constant(note(notes[i])), shape(0.02, 0.17, 0.07));
        // Opens the filter from 500 Hz to 2300 Hz and closes it again within each note, which
        // makes the "wah" of a muted horn. The 0.26 here must match the length of the note above.
        filter(n, Pass::low, [](double t) { return 500 + 1800 * std::sin(PI * std::min(1.0, t / 0.26)); }, 2.0);
        mix(b, n, 0.27 * i, 0.6);
    }
    Buf last = tone(0.6, Wave::saw, sweep(note(64), note(62), 0.55), shape(0.02, 0.4, 0.18), 5.5, 0.025);
    filter(last, Pass::low, sweep(2200, 450, 0.6), 2.0);
    // 0.81 s is 3 × 0.27, the next slot after the three notes of the loop.
    mix(b, last, 0.81, 0.6);
    reverb(b, 0.15, 0.4);
    return b;
}

// --- moments and prologue

Buf jingle_tape(Ctx&) {
    // A short fanfare for a Master Tape: lead, bass, a closing chord and a sparkle.
    const double e = 0.12;  // an eighth
    Buf b;
    const int melody[] = {72, 76, 79, 84, 83, 79, 81, 83};
    // Eight notes fill 0.96 s, each a little shorter than its slot so that repeats stay separate.
    // The closing chord, its bass and the sparkle are placed at e * 8, so a change of e moves the
    // whole fanfare together.
    for (int i = 0; i < 8; ++i) mix(b, lead(note(melody[i]), e * 0.95, Wave::pulse, 0.16), e * i, 0.45);
    mix(b, lead(note(84), 0.8, Wave::pulse, 0.5), e * 8, 0.5);
    const int bass[] = {48, 53, 55};
    // The bass notes last 3, 3 and 2 eighths and start at 0, 0.36 and 0.72 s, which adds up to the
    // eight eighths of the melody.
    for (int i = 0; i < 3; ++i) mix(b, tone(e * (i < 2 ? 3 : 2), Wave::triangle, constant(note(bass[i])), shape(0.005, e * 2.4, 0.05)), e * 3 * i, 0.5);
    mix(b, tone(0.9, Wave::triangle, constant(note(48)), perc(0.005, 0.4)), e * 8, 0.55);
    for (int n : {64, 67, 72, 76}) mix(b, tone(0.9, Wave::triangle, constant(note(n)), perc(0.01, 0.4)), e * 8, 0.14);
    for (int i = 0; i < 6; ++i) mix(b, chime_note(note(96 - 3 * i), 0.12), e * 8 + 0.05 * i, 0.1);
    reverb(b, 0.22, 0.6, 0.6);
    return b;
}

Buf chime(Ctx&) {
    Buf b;
    const int notes[] = {88, 91, 93, 96, 100};
    for (int i = 0; i < 5; ++i) mix(b, chime_note(note(notes[i]), 0.4), 0.09 * i, 0.4);
    reverb(b, 0.35, 0.8, 0.6);
    return b;
}

Buf gate_open(Ctx& c) {
    const double secs = 1.5;
    // The three envelope times add up to secs: 0.6 s of swell, 0.5 s held and 0.4 s of fade.
    // Rumble and pads follow the same rule with their own times, so a new secs needs new envelopes
    // as well.
    Buf b = noise(secs, c.rng, Pass::band, sweep(250, 4200, secs), 1.8, shape(0.6, 0.5, 0.4));
    Buf rumble = tone(secs, Wave::sine, constant(55), shape(0.2, 0.8, 0.5), 3, 0.02);
    mix(b, rumble, 0, 0.7);
    for (int n : {48, 55, 60, 64}) {
        Buf pad = tone(secs, Wave::saw, constant(note(n)), shape(0.7, 0.4, 0.4));
        filter(pad, Pass::low, sweep(250, 3200, secs), 0.9);
        mix(b, pad, 0, 0.18);
    }
    // The two chimes come in around 1.1 s, as the noise begins to fade, and ring on past the end
    // of the swell.
    mix(b, chime_note(note(84), 0.3), 1.05, 0.3);
    mix(b, chime_note(note(91), 0.3), 1.12, 0.25);
    reverb(b, 0.3, 0.7, 0.6);
    return b;
}

Buf pop(Ctx& c) {
    Buf b = tone(0.12, Wave::sine, sweep(340, 1150, 0.035), perc(0.002, 0.035));
    mix(b, noise(0.02, c.rng, Pass::band, constant(2500), 1.0, perc(0.0005, 0.004)), 0, 0.3);
    return b;
}

// --- ambience beds: BED_SECS long, looping without a seam

Buf bed_noise(Ctx& c, Pass pass, const Curve& hz, double q, const Curve& amp) {
    Buf b = noise(BED_SECS + BED_XFADE, c.rng, pass, hz, q, amp);
    fold_loop(b, BED_SECS, BED_XFADE);
    return b;
}

// Needs no crossfade, as looped makes the wave fit the bed exactly. This holds only while amp also
// ends at the value it started from, as constant and whole-cycle wobbles do.
Buf bed_tone(Wave w, double hz, const Curve& amp) {
    Buf b = tone(BED_SECS, w, constant(looped(hz)), amp);
    return b;
}

// A filtered tone for a bed: rendered over two cycles and the first dropped, so the filter
// has settled and the cycle kept starts where it ends.
Buf bed_filtered(Wave w, double hz, double level, const Curve& cutoff, double q) {
    Buf b = tone(2 * BED_SECS, w, constant(looped(hz)), constant(level));
    // Wrapping the time gives the second pass the same cutoff curve as the first, even for a curve
    // that does not repeat by itself. Without it the settled filter state would not match at the
    // two ends of the kept cycle.
    filter(b, Pass::low, [cutoff](double t) { return cutoff(std::fmod(t, BED_SECS)); }, q);
    b.erase(b.begin(), b.begin() + long(frames(BED_SECS)));
    return b;
}

Buf amb_sky_loop(Ctx& c) {
    // High, open air: a soft breeze and a faint airy chord.
    Buf b = bed_noise(c, Pass::low, wobble(420, 220, 1), 0.8, wobble(0.8, 0.2, 1, 0.25));
    mix(b, bed_noise(c, Pass::band, wobble(1500, 500, 2, 0.1), 1.2, wobble(0.25, 0.1, 1, 0.6)));
    // The phase n * 0.07 makes each note of the chord swell at a different moment; only its
    // fraction counts, so note 73 gives 5.11 and starts at 0.11 of a turn.
    for (int n : {69, 73, 76, 81}) mix(b, bed_tone(Wave::sine, note(n), wobble(0.035, 0.02, 1, n * 0.07)));
    return b;
}

Buf amb_hub_bed(Ctx& c) {
    // A quiet room: low air, a fridge hum and a clock.
    Buf b = bed_noise(c, Pass::low, constant(260), 0.7, constant(1.0));
    mix(b, bed_tone(Wave::sine, 60, constant(0.05)));
    mix(b, bed_tone(Wave::sine, 120, constant(0.025)));
    Buf clock = make(BED_SECS);
    for (int i = 0; i < 4; ++i) {
        Buf tick = bell(0.05, i % 2 ? 2400 : 2100, {1.0, 2.3}, {1.0, 0.3}, {0.008, 0.004});
        // Ticks fall at 0.25, 1.25, 2.25 and 3.25 s. The last is 0.75 s from the end, so with the
        // first 0.25 s of the next round the beat stays at one second across the seam.
        mix(clock, tick, 0.25 + i * 1.0, 0.12);
    }
    // Pins the layer to the loop length before it goes into the bed. A tick mixed in near the end
    // could lengthen the buffer, and with it the bed, which would leave a gap in the loop.
    clock.resize(frames(BED_SECS));
    mix(b, clock);
    return b;
}

Buf amb_storm_loop(Ctx& c) {
    // Rain on the street and a low rumble that swells once a cycle.
    Buf b = bed_noise(c, Pass::high, constant(2200), 0.7, constant(0.6));
    mix(b, bed_noise(c, Pass::band, constant(5000), 0.8, constant(0.3)));
    // The phase of 0.75 starts the swell at its lowest point: the level goes from 0.6 up to 3.0 at
    // 2 s and back, so the seam falls in the quiet part.
    mix(b, bed_noise(c, Pass::low, wobble(140, 50, 1), 0.9, wobble(1.8, 1.2, 1, 0.75)));
    Buf drops = make(BED_SECS);
    for (int i = 0; i < 90; ++i) {
        Buf d = noise(0.02, c.rng, Pass::band, constant(c.rng.range(1800, 5000)), 3.0, perc(0.0005, 0.004));
        // Each drop lasts 20 ms and starts at least 30 ms before the end, so none is cut at the
        // seam.
        mix(drops, d, c.rng.range(0.0, BED_SECS - 0.03), c.rng.range(0.2, 0.6));
    }
    drops.resize(frames(BED_SECS));
    mix(b, drops);
    return b;
}

Buf amb_wind_loop(Ctx& c) {
    // Gusts: a whistling band that wanders, over a broad low rush.
    Buf b = bed_noise(c, Pass::low, constant(500), 0.7, wobble(0.9, 0.3, 1, 0.1));
    // Two sines of one and three cycles per bed, so the sum still repeats every BED_SECS while
    // sounding irregular. The band centre stays between 200 and 1600 Hz.
    Curve gust = [](double t) {
        return 900 + 450 * std::sin(2 * PI * t / BED_SECS) + 250 * std::sin(2 * PI * 3 * t / BED_SECS + 1.0);
    };
    mix(b, bed_noise(c, Pass::band, gust, 4.0, wobble(0.6, 0.35, 2, 0.3)));
    return b;
}

Buf amb_w3_bed(Ctx& c) {
    // The fog: a dark slow chord under a hiss that breathes.
    Buf b = make(BED_SECS);
    // A saw has many overtones and needs the moving low-pass to sound dark, so these notes go
    // through bed_filtered and not bed_tone.
    for (int n : {38, 45, 50, 53}) mix(b, bed_filtered(Wave::saw, note(n), 0.12, wobble(420, 160, 1), 0.8));
    mix(b, bed_noise(c, Pass::band, constant(3200), 0.8, wobble(0.18, 0.12, 2)));
    return b;
}

Buf amb_w1_bed(Ctx& c) {
    // Warm and light: a soft major chord and a faint drizzle.
    Buf b = make(BED_SECS);
    const int chord[] = {48, 55, 64, 67, 72};
    // The phases are a fifth of a turn apart, so the five swells follow one another and the chord
    // as a whole keeps a nearly even level.
    for (int i = 0; i < 5; ++i) mix(b, bed_tone(Wave::triangle, note(chord[i]), wobble(0.07, 0.03, 1, i * 0.2)));
    mix(b, bed_noise(c, Pass::high, constant(4000), 0.7, constant(0.06)));
    return b;
}

Buf amb_boss_bed(Ctx& c) {
    // Dread: two low tones beating, a heartbeat, a thin high tone out of key.
    Buf b = bed_tone(Wave::sine, 55, constant(0.35));
    // Against the 55 Hz tone this beats 3.25 times a second, which is exactly 13 beats in 4 s.
    // Both pitches already fit the bed, so looped leaves them and the beat as they are.
    mix(b, bed_tone(Wave::sine, 58.25, constant(0.25)));
    mix(b, bed_filtered(Wave::saw, 41.25, 0.25, constant(220), 0.9));
    mix(b, bed_tone(Wave::sine, note(82), wobble(0.02, 0.015, 1)));
    Buf beats = make(BED_SECS);
    // One double beat per second, the second stroke 0.22 s later, lower and softer. Four of them
    // fill the bed, so the pulse runs on evenly over the seam.
    for (int i = 0; i < 4; ++i) {
        mix(beats, tone(0.3, Wave::sine, sweep(75, 45, 0.1), perc(0.003, 0.07)), i * 1.0, 0.5);
        mix(beats, tone(0.3, Wave::sine, sweep(70, 42, 0.1), perc(0.003, 0.06)), i * 1.0 + 0.22, 0.35);
    }
    beats.resize(frames(BED_SECS));
    mix(b, beats);
    mix(b, bed_noise(c, Pass::low, constant(180), 0.8, constant(0.3)));
    return b;
}

// --- the table

struct Recipe {
    const char* key;
    int takes;
    double peak;  // loudness of the file; the game sets each play's level on top
    std::function<Buf(Ctx&)> make;
    bool bed = false;
};

// Built once, on the first call, and then shared; its order is the order of --list and of writing.
// Rows do not affect one another, as each file has its own seed. Renaming a key, or going from one
// take to several, changes the file names and so also the seeds and the random parts of the sound.
const std::vector<Recipe>& recipes() {
    static const std::vector<Recipe> r = {
        {"jump", 3, 0.8, jump},
        {"long_jump", 1, 0.8, long_jump},
        {"backflip", 1, 0.8, backflip},
        {"side_flip", 1, 0.8, side_flip},
        {"wall_kick", 2, 0.8, wall_kick},
        {"bounce_drum", 1, 0.85, bounce_drum},
        {"dive", 1, 0.8, dive},
        {"jump_kick", 1, 0.8, jump_kick},
        {"punch", 3, 0.85, punch},
        {"skid", 2, 0.6, skid},
        {"crouch", 2, 0.6, crouch},
        {"slide", 1, 0.65, slide},
        {"slam_spin", 1, 0.8, slam_spin},
        {"slam_impact", 2, 0.9, slam_impact},
        {"ledge_grab", 2, 0.75, ledge_grab},
        {"ledge_climb", 1, 0.75, ledge_climb},
        {"pole_grab", 1, 0.7, pole_grab},
        {"hurt", 2, 0.85, hurt},
        {"dig_out", 2, 0.8, dig_out},
        {"land", 3, 0.75, land},
        {"land_heavy", 2, 0.9, land_heavy},
        {"wade_step", 3, 0.65, wade_step},
        {"wade_land", 1, 0.75, wade_land},
        {"footstep_grass", 3, 0.6, footstep_grass},
        {"footstep_wood", 3, 0.6, footstep_wood},
        {"footstep_metal", 3, 0.5, footstep_metal},
        {"footstep_carpet", 3, 0.6, footstep_carpet},
        {"footstep_stone", 3, 0.6, footstep_stone},
        {"heal", 1, 0.8, heal},
        {"death", 1, 0.85, death},
        {"low_health", 1, 0.75, low_health},
        {"checkpoint", 1, 0.85, checkpoint},
        {"acorn_collect", 1, 0.75, acorn_collect},
        {"swish", 2, 0.8, swish},
        {"splash", 2, 0.8, splash},
        {"ui_confirm_big", 1, 0.85, ui_confirm_big},
        {"ring", 1, 0.8, ring},
        {"trial_start", 1, 0.8, trial_start},
        {"trial_success", 1, 0.85, trial_success},
        {"trial_fail", 1, 0.8, trial_fail},
        {"jingle_tape", 1, 0.85, jingle_tape},
        {"chime", 1, 0.8, chime},
        {"gate_open", 1, 0.85, gate_open},
        {"pop", 1, 0.75, pop},
        {"amb_sky_loop", 1, 0.7, amb_sky_loop, true},
        {"amb_hub_bed", 1, 0.6, amb_hub_bed, true},
        {"amb_storm_loop", 1, 0.75, amb_storm_loop, true},
        {"amb_wind_loop", 1, 0.75, amb_wind_loop, true},
        {"amb_w3_bed", 1, 0.7, amb_w3_bed, true},
        {"amb_w1_bed", 1, 0.7, amb_w1_bed, true},
        {"amb_boss_bed", 1, 0.8, amb_boss_bed, true},
    };
    return r;
}

}  // namespace

int main(int argc, char** argv) {
    fs::path out = "assets/sfx";
    bool list = false;
    // The list flag is only noted here, so a help option later on the line still wins, and of
    // several folders the last one counts.
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        if (a == "--list") list = true;
        else if (a == "-h" || a == "--help") {
            std::printf("usage: sfx_gen [--list] [folder]   (default folder assets/sfx)\n");
            return 0;
        } else out = a;
    }
    if (list) {
        // Prints lines such as "jump 3" and returns before the folder is made, so listing touches
        // nothing on disk.
        for (const Recipe& r : recipes()) std::printf("%s %d\n", r.key, r.takes);
        return 0;
    }
    std::error_code ec;
    // The error code keeps this call from throwing. Its return value is no test, as it is also
    // false when the folder already exists; the check below decides.
    fs::create_directories(out, ec);
    if (!fs::is_directory(out)) {
        std::fprintf(stderr, "sfx_gen: cannot make %s\n", out.string().c_str());
        return 1;
    }
    size_t bytes = 0, files = 0;
    double seconds = 0;
    for (const Recipe& r : recipes()) {
        for (int take = 0; take < r.takes; ++take) {
            // A single take has no number, as in dive.wav; several are counted from 1, as in
            // jump_1.wav to jump_3.wav, while Ctx counts from 0.
            const std::string name = r.takes == 1 ? std::string(r.key) + ".wav"
                                                  : std::string(r.key) + "_" + std::to_string(take + 1) + ".wav";
            // A new generator for each file, so no take depends on what was rendered before it.
            Rng rng(hash(name));
            Ctx ctx{rng, take};
            Buf b = r.make(ctx);
            // A bed must keep its exact length and its matching ends, so it takes its own path
            // here.
            if (r.bed) normalise(b, r.peak);
            else finish(b, r.peak);
            const std::string wav = wav16(b);
            // Binary mode matters: text mode on Windows would expand every byte equal to a newline
            // and corrupt the samples.
            std::ofstream f(out / name, std::ios::binary | std::ios::trunc);
            f.write(wav.data(), std::streamsize(wav.size()));
            // One check covers both a failed open and a failed write, since a stream that did not
            // open ignores the write and stays in its failed state. The run stops at the first
            // such file and leaves the earlier ones in place.
            if (!f) {
                std::fprintf(stderr, "sfx_gen: cannot write %s\n", (out / name).string().c_str());
                return 1;
            }
            bytes += wav.size();
            seconds += length(b);
            ++files;
        }
    }
    std::printf("sfx_gen: %zu files, %zu keys, %.1f s, %.2f MB in %s\n", files, recipes().size(), seconds,
                bytes / 1048576.0, out.string().c_str());
    return 0;
}
