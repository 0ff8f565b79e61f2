// A song's recipe (key, chords, timbres, groove, world textures) and the arranger that turns a
// recipe and a cue sheet into a stereo mix that follows the sheet's sections and loops cleanly.
#pragma once

#include "tools/music_gen/synth.h"

#include <string>
#include <vector>

namespace musicgen {

struct Section {
    double t = 0;
    std::string part;  // "Intro", "Verse", "Hook", "Bridge", "Outro" or other text
};

struct Cue {
    double length = 70;
    double bpm = 120;
    double still_at = -1;  // fog worlds: from here the beat stops, as the platforms do
    std::vector<Section> sections;
};

// Parses a cue sheet's text; sections are sorted by time. Missing keys keep the defaults the
// weather uses (70 s, 120 bpm, its four test sections).
Cue parse_cue(const std::string& json_text);
// About two minutes of whole bars at `bpm`, for songs that have no sheet.
Cue default_cue(double bpm);

// World sounds laid over the band.
enum Texture : unsigned {
    TEX_RAIN = 1,      // hiss of rain, heavier in hooks
    TEX_TWINKLE = 2,   // high bell sparkles
    TEX_STEAM = 4,     // filtered puffs on the off-beats
    TEX_DROPS = 8,     // single pitched drops
    TEX_WIND = 16,     // swept band of noise
    TEX_SHIMMER = 32,  // held high partials
    TEX_DRONE = 64,    // tonic and fifth under everything
    TEX_CRACKLE = 128, // record surface
    TEX_TICKS = 256,   // a clock-like rim on the eighths
};

struct Style {
    int root = 36;                      // tonic in the bass octave (MIDI)
    std::vector<int> scale = {0, 2, 3, 5, 7, 8, 10};
    std::vector<int> verse = {0, 5, 2, 6}, hook = {5, 6, 0, 0}, bridge = {3, 4};  // scale degrees
    int bars_per_chord = 1;
    bool sevenths = false;
    double calm_bpm = 120;              // tempo when there is no cue sheet

    Patch lead, pad, bass, arp, bell;
    int lead_octave = 2;                // octaves above the bass tonic
    float lead_density = 1.0f;
    int bass_pattern = 0;
    int arp_pattern = 0;                // 0 up, 1 up-down, 2 scattered
    int arp_rate = 4;                   // notes a beat
    bool arp_in_verse = false;
    bool arp_in_intro = true;

    KickShape kick;
    float kick_gain = 0.85f;
    float snare_tone = 190, snare_decay = 0.12f, snare_hp = 1500, snare_tone_mix = 0.5f, snare_gain = 0.35f;
    float clap_gain = 0.2f;
    float hat_gain = 0.1f, hat_decay = 0.04f;
    int hat_div = 2;                    // hats a beat in the verse (the hook doubles)
    float shaker_gain = 0;
    bool half_time = false;             // backbeat on 3 instead of 2 and 4
    float swing = 0;                    // fraction of a sixteenth the off sixteenths lag
    float humanise = 0;                 // seconds of timing scatter

    float duck = 0.6f;                  // side-chain depth on bass and pad
    float reverb_size = 0.7f, reverb_damp = 0.5f, reverb_wet = 0.25f;
    float echo_wet = 0.2f, echo_fb = 0.35f;
    double echo_beats = 0.75;
    float lofi_cut = 0;                 // master low-pass, Hz; 0 = open
    float wow = 0, wow_rate = 0.5f;     // tape wobble, semitones
    unsigned textures = 0;
    float texture_gain = 1.0f;
    float master = 0.88f;
};

// The recipe of a song by its file's base name; unknown names get a recipe drawn from the seed.
Style style_for(const std::string& name);

// The finished mix: exactly cue.length seconds, with the tail folded onto the start so the
// loop point is seamless.
Stereo render_song(const std::string& name, const Style& st, const Cue& cue);

}  // namespace musicgen
