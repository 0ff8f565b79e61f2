// The recipe of each of the game's songs: key, scale, chords, timbres, groove and the world it
// scores (storm, snow, fog, sunshower, sand, sun, eclipse, the top floor, the hub at night).
#include "tools/music_gen/song.h"

namespace musicgen {

namespace {

// Semitone offsets above the tonic, seven to a scale, so the chord degrees 0 to 6 in the recipes
// each name one entry. With root 43 and MAJOR, degree 4 is 43 + 7 = 50, a D. The vectors are
// filled during start-up, so style_for must not be called from a static initialiser in another
// source file, where they may still be empty.
const std::vector<int> MAJOR = {0, 2, 4, 5, 7, 9, 11};
const std::vector<int> MINOR = {0, 2, 3, 5, 7, 8, 10};
const std::vector<int> DORIAN = {0, 2, 3, 5, 7, 9, 10};
const std::vector<int> LYDIAN = {0, 2, 4, 6, 7, 9, 11};
const std::vector<int> PHRYGIAN_DOM = {0, 1, 4, 5, 7, 8, 10};
const std::vector<int> HARMONIC_MINOR = {0, 2, 3, 5, 7, 8, 11};
const std::vector<int> MIXOLYDIAN = {0, 2, 4, 5, 7, 9, 10};

Patch chip_pulse(float duty, float gain) {
    Patch p;
    p.wave = Wave::Pulse;
    p.duty = duty;
    p.gain = gain;
    p.attack = 0.004f;
    p.decay = 0.25f;
    p.sustain = 0.6f;
    p.release = 0.08f;
    p.cutoff = 5200;
    p.vib_depth = 0.15f;
    p.vib_rate = 5.5f;
    p.vib_delay = 0.18f;
    p.highpass = 200;
    return p;
}

Patch soft_pad(Wave w, float cutoff, float gain) {
    Patch p;
    p.wave = w;
    p.gain = gain;
    p.attack = 0.35f;
    p.decay = 1.0f;
    p.sustain = 0.85f;
    p.release = 0.6f;
    p.cutoff = cutoff;
    p.q = 0.6f;
    // Three voices sit 12 cents below, on and 12 cents above the note, spread left, centre and
    // right. A recipe that cuts unison to 2 loses the centre voice and keeps the detuned outer
    // pair.
    p.unison = 3;
    p.detune = 12;
    p.width = 0.7f;
    p.highpass = 190;
    return p;
}

// A caller that passes 20000 to get an unfiltered bass must also set env_cut to 0 afterwards,
// because render_note keeps the filter running while cutoff is under 16000 or env_cut is above 0.
Patch round_bass(Wave w, float cutoff, float gain) {
    Patch p;
    p.wave = w;
    p.gain = gain;
    p.attack = 0.004f;
    p.decay = 0.3f;
    p.sustain = 0.7f;
    p.release = 0.06f;
    p.cutoff = cutoff;
    // The sweep scales with the cutoff: for 500 it adds 750 Hz at full velocity, so where key
    // tracking has no effect a note opens at 1250 Hz and settles towards 500 with a 0.12 s time
    // constant.
    p.env_cut = cutoff * 1.5f;
    p.cut_decay = 0.12f;
    p.q = 0.8f;
    p.highpass = 50;
    return p;
}

// The modulation index falls from index to index_end with time constant fm_decay, so a struck note
// starts bright and mellows. A sustain of 0 makes the patch percussive: once decay seconds have
// passed after the attack, about 5 percent of the level is left, however long the note is held.
Patch fm(float ratio, float index, float index_end, float fm_decay, float gain, float decay, float sustain) {
    Patch p;
    p.wave = Wave::Fm;
    p.fm_ratio = ratio;
    p.fm_index = index;
    p.fm_index_end = index_end;
    p.fm_decay = fm_decay;
    p.gain = gain;
    p.attack = 0.002f;
    p.decay = decay;
    p.sustain = sustain;
    p.release = 0.25f;
    // High enough for render_note to skip the low-pass as long as env_cut is not above 0;
    // brightness is then shaped by the FM index.
    p.cutoff = 20000;
    p.highpass = 180;
    return p;
}

// Storm over the west side at dusk: F minor, chip pulse lead, rain.
Style vanto() {
    // from_seed copies either this recipe or block_tints as its base, so a change to the timbres,
    // drums or bridge here also changes songs that have no recipe of their own.
    Style s;
    s.root = 41;
    s.scale = MINOR;
    // Counted in F minor, these degrees have the roots F, D-flat, A-flat and E-flat.
    s.verse = {0, 5, 2, 6};
    s.hook = {3, 5, 0, 6};
    s.bridge = {5, 4};
    s.bars_per_chord = 1;
    s.lead = chip_pulse(0.25f, 0.13f);
    // Tweaks to a patch have to follow the helper call, since the assignment replaces every field.
    s.lead.glide = 0.04f;
    s.pad = soft_pad(Wave::Saw, 1300, 0.05f);
    s.bass = round_bass(Wave::Pulse, 500, 0.2f);
    // The sub is a sine an octave below the note, added before the filter at half the level of a
    // full-scale wave.
    s.bass.sub = 0.5f;
    s.arp = chip_pulse(0.125f, 0.05f);
    s.arp.decay = 0.1f;
    s.arp.sustain = 0.2f;
    s.arp.vib_depth = 0;
    s.arp.pan = 0.3f;
    s.bell = fm(3.5f, 2.0f, 0.4f, 0.3f, 0.05f, 0.5f, 0.0f);
    s.bass_pattern = 4;
    s.arp_pattern = 1;
    // The six values are positional, so they must stay in the order in which KickShape takes them.
    s.kick = {165, 50, 0.04f, 0.093f, 0.3f, 1.4f};
    s.snare_tone = 185;
    // At 120 bpm a sixteenth lasts 0.125 s, so the off sixteenths come 0.0175 s late.
    s.swing = 0.14f;
    s.hat_div = 2;
    s.textures = TEX_RAIN;
    s.texture_gain = 1.0f;
    s.reverb_wet = 0.22f;
    s.echo_beats = 0.75;
    s.echo_wet = 0.18f;
    return s;
}

// Snowfall: D major, glockenspiel bells, a clock ticking the days off.
Style tallymarks() {
    Style s;
    s.root = 38;
    s.scale = MAJOR;
    // The roots are D, A, B and G.
    s.verse = {0, 4, 5, 3};
    s.hook = {3, 0, 4, 5};
    s.bridge = {1, 3};
    s.sevenths = true;
    s.lead = fm(2.0f, 1.8f, 0.25f, 0.25f, 0.16f, 0.7f, 0.15f);
    s.lead.vib_depth = 0.06f;
    s.lead.attack = 0.003f;
    s.pad = soft_pad(Wave::Organ, 2200, 0.045f);
    // With two voices the pad is a pair 12 cents either side of the note. The Organ wave starts
    // its voices in phase, so they drift apart slowly as the note is held.
    s.pad.unison = 2;
    s.pad.attack = 0.6f;
    s.bass = round_bass(Wave::Triangle, 900, 0.26f);
    s.bass.sub = 0.3f;
    s.arp = fm(4.0f, 1.2f, 0.1f, 0.1f, 0.045f, 0.2f, 0.0f);
    s.arp.pan = -0.35f;
    s.bell = fm(3.5f, 2.5f, 0.3f, 0.4f, 0.06f, 0.9f, 0.0f);
    s.bass_pattern = 3;
    s.arp_pattern = 0;
    s.arp_rate = 2;
    s.arp_in_verse = true;
    s.kick = {140, 48, 0.05f, 0.105f, 0.15f, 1.1f};
    s.snare_tone = 210;
    s.snare_decay = 0.15f;
    s.snare_gain = 0.28f;
    s.clap_gain = 0.1f;
    s.hat_div = 1;
    s.shaker_gain = 0.05f;
    s.swing = 0.08f;
    // Textures are single bits, so layers are combined with a bitwise or.
    s.textures = TEX_TWINKLE | TEX_TICKS;
    s.reverb_size = 0.85f;
    s.reverb_wet = 0.32f;
    s.echo_wet = 0.15f;
    s.echo_beats = 0.5;
    return s;
}

// The fog machine: E dorian, muffled saws, steam on the off-beats, a kick to move on.
Style fog_machine() {
    Style s;
    s.root = 40;
    s.scale = DORIAN;
    s.verse = {0, 3};
    s.hook = {0, 6, 5, 6};
    s.bridge = {2, 6};
    // Two chords of two bars give the verse a four-bar cycle, and the four hook chords take eight.
    s.bars_per_chord = 2;
    // The pad helper supplies the spread saws, and the lines below shorten its slow envelope, 0.35
    // s of attack down to 0.03 s, so that it can carry a melody.
    s.lead = soft_pad(Wave::Saw, 1400, 0.13f);
    s.lead.unison = 2;
    s.lead.detune = 8;
    s.lead.attack = 0.03f;
    s.lead.decay = 0.4f;
    s.lead.sustain = 0.7f;
    s.lead.release = 0.25f;
    s.lead.env_cut = 1200;
    s.lead.cut_decay = 0.2f;
    s.lead.vib_depth = 0.12f;
    s.lead.vib_rate = 4.5f;
    s.lead.vib_delay = 0.25f;
    s.pad = soft_pad(Wave::Saw, 650, 0.065f);
    s.pad.attack = 0.9f;
    s.pad.release = 1.2f;
    s.bass = round_bass(Wave::Fm, 20000, 0.24f);
    // The modulator runs at the note's own pitch, which keeps the partials harmonic. The pluck
    // comes from the index dropping from 1.6 towards 0.4.
    s.bass.fm_ratio = 1;
    s.bass.fm_index = 1.6f;
    s.bass.fm_index_end = 0.4f;
    s.bass.fm_decay = 0.12f;
    s.arp = chip_pulse(0.5f, 0.04f);
    s.arp.cutoff = 1600;
    s.arp.decay = 0.12f;
    s.arp.sustain = 0.1f;
    s.arp.vib_depth = 0;
    // A ratio that is not a whole number puts the partials off the harmonic series, which the ear
    // takes for struck metal.
    s.bell = fm(1.41f, 1.5f, 0.2f, 0.5f, 0.05f, 1.0f, 0.0f);
    s.bass_pattern = 0;
    s.arp_pattern = 2;
    s.arp_rate = 2;
    s.kick = {150, 46, 0.05f, 0.105f, 0.2f, 1.3f};
    s.kick_gain = 0.9f;
    s.snare_tone = 170;
    s.snare_hp = 900;
    s.snare_decay = 0.16f;
    s.hat_div = 2;
    s.textures = TEX_STEAM;
    s.texture_gain = 1.0f;
    s.reverb_size = 0.9f;
    s.reverb_damp = 0.7f;
    s.reverb_wet = 0.38f;
    s.echo_wet = 0.28f;
    // echo applies this factor at each crossing between the sides, so the fifth repeat is down to
    // about 0.04 of the first (0.45 to the fourth power).
    s.echo_fb = 0.45f;
    s.echo_beats = 0.75;
    s.lofi_cut = 6500;
    s.duck = 0.7f;
    return s;
}

// A sunshower over painted blocks: G major, square lead, marimba, rain drops in the light.
Style block_tints() {
    Style s;
    s.root = 43;
    s.scale = MAJOR;
    s.verse = {0, 2, 3, 4};
    s.hook = {3, 4, 2, 5};
    s.bridge = {5, 3};
    s.lead = chip_pulse(0.5f, 0.11f);
    s.lead.vib_depth = 0.2f;
    s.lead.vib_rate = 6;
    s.pad = soft_pad(Wave::Organ, 3000, 0.04f);
    s.pad.unison = 2;
    s.bass = round_bass(Wave::Pulse, 700, 0.17f);
    // round_bass leaves duty at the Patch default, so a square bass has to ask for 0.5 here.
    s.bass.duty = 0.5f;
    s.bass.sub = 0.45f;
    s.arp = fm(1.0f, 3.0f, 0.0f, 0.04f, 0.07f, 0.18f, 0.0f);  // marimba-ish
    s.arp.pan = 0.25f;
    s.bell = fm(3.0f, 1.5f, 0.2f, 0.3f, 0.05f, 0.5f, 0.0f);
    s.bass_pattern = 0;
    s.arp_pattern = 1;
    s.arp_rate = 4;
    s.arp_in_verse = true;
    s.kick = {170, 52, 0.035f, 0.087f, 0.35f, 1.5f};
    s.snare_tone = 220;
    s.snare_decay = 0.1f;
    s.clap_gain = 0.22f;
    s.hat_div = 2;
    s.textures = TEX_DROPS;
    s.texture_gain = 1.0f;
    s.reverb_wet = 0.2f;
    s.echo_wet = 0.14f;
    s.echo_beats = 0.75;
    return s;
}

// Sandstorm: D phrygian dominant, plucked FM strings, shakers and a swept wind.
Style sandglass() {
    Style s;
    s.root = 38;
    s.scale = PHRYGIAN_DOM;
    // In this scale degree 1 lies one semitone above the tonic, so the verse rocks between D and
    // E-flat before it reaches C.
    s.verse = {0, 1, 0, 6};
    s.hook = {0, 3, 1, 0};
    s.bridge = {5, 1};
    s.lead = fm(2.0f, 4.0f, 0.8f, 0.12f, 0.16f, 0.35f, 0.25f);
    // render_note starts a gliding note two semitones flat and curves up to pitch, here within 50
    // ms, like a finger sliding on a string.
    s.lead.glide = 0.05f;
    s.lead.vib_depth = 0.18f;
    s.lead.vib_rate = 5.5f;
    s.lead.pan = -0.1f;
    s.pad = soft_pad(Wave::Saw, 900, 0.045f);
    s.pad.attack = 0.7f;
    s.bass = round_bass(Wave::Fm, 20000, 0.25f);
    s.bass.fm_ratio = 2;
    s.bass.fm_index = 1.2f;
    s.bass.fm_index_end = 0.3f;
    s.bass.fm_decay = 0.1f;
    s.arp = fm(3.0f, 2.5f, 0.3f, 0.06f, 0.05f, 0.16f, 0.0f);
    s.arp.pan = 0.4f;
    s.bell = fm(2.0f, 3.0f, 0.5f, 0.2f, 0.05f, 0.6f, 0.0f);
    s.bass_pattern = 5;
    s.arp_pattern = 2;
    s.arp_rate = 4;
    s.kick = {155, 50, 0.045f, 0.099f, 0.25f, 1.3f};
    s.snare_tone = 200;
    s.snare_gain = 0.22f;
    s.clap_gain = 0.28f;
    s.hat_div = 1;
    s.hat_gain = 0.06f;
    s.shaker_gain = 0.09f;
    s.swing = 0.1f;
    s.textures = TEX_WIND;
    s.texture_gain = 0.9f;
    s.reverb_wet = 0.25f;
    s.echo_wet = 0.2f;
    s.echo_beats = 1.5;
    return s;
}

// Solar flares: A lydian, a bright detuned saw lead, shimmering highs.
Style sunbeam() {
    Style s;
    s.root = 45;
    s.scale = LYDIAN;
    // The raised fourth of the lydian scale makes the triad on degree 1 major (B, D-sharp,
    // F-sharp), so the verse swings between two major chords a tone apart.
    s.verse = {0, 1, 0, 1};
    s.hook = {5, 1, 0, 4};
    s.bridge = {2, 1};
    s.lead = soft_pad(Wave::Saw, 2600, 0.12f);
    s.lead.attack = 0.01f;
    s.lead.decay = 0.3f;
    s.lead.sustain = 0.75f;
    s.lead.release = 0.15f;
    s.lead.env_cut = 2500;
    s.lead.cut_decay = 0.15f;
    // Unison stays at 3 from soft_pad, so the outer voices beat against the centre one from 16
    // cents away.
    s.lead.detune = 16;
    s.lead.vib_depth = 0.14f;
    s.lead.vib_rate = 5.8f;
    s.lead.vib_delay = 0.2f;
    s.pad = soft_pad(Wave::Saw, 2000, 0.04f);
    s.bass = round_bass(Wave::Saw, 650, 0.17f);
    s.bass.sub = 0.6f;
    s.arp = chip_pulse(0.25f, 0.045f);
    s.arp.decay = 0.08f;
    s.arp.sustain = 0.15f;
    s.arp.vib_depth = 0;
    s.arp.pan = -0.3f;
    s.bell = fm(4.0f, 1.0f, 0.1f, 0.3f, 0.04f, 0.6f, 0.0f);
    s.bass_pattern = 0;
    s.arp_pattern = 0;
    s.arp_rate = 4;
    s.arp_in_verse = true;
    s.kick = {175, 52, 0.035f, 0.087f, 0.35f, 1.5f};
    s.snare_tone = 230;
    s.clap_gain = 0.25f;
    s.hat_div = 2;
    s.textures = TEX_SHIMMER;
    s.reverb_wet = 0.24f;
    s.echo_wet = 0.16f;
    s.echo_beats = 0.75;
    return s;
}

// The eclipse and the abyss below it: C harmonic minor, half time, dark bells over a drone.
Style the_abyss() {
    Style s;
    s.root = 36;
    s.scale = HARMONIC_MINOR;
    // The raised seventh makes the triad on degree 4 major (G, B, D), and its B pulls back to C
    // when the cycle restarts.
    s.verse = {0, 5, 3, 4};
    s.hook = {0, 3, 5, 4};
    s.bridge = {5, 4};
    s.lead = fm(1.5f, 2.2f, 0.6f, 0.4f, 0.15f, 0.9f, 0.3f);
    s.lead.vib_depth = 0.1f;
    s.lead.vib_rate = 4;
    s.pad = soft_pad(Wave::Saw, 800, 0.06f);
    s.pad.attack = 1.0f;
    s.pad.release = 1.5f;
    s.bass = round_bass(Wave::Sine, 20000, 0.3f);
    // Together with the 20000 cutoff this switches the filter off; a plain sine has no upper
    // partials for it to shape.
    s.bass.env_cut = 0;
    s.bass.attack = 0.01f;
    s.arp = fm(3.5f, 1.8f, 0.2f, 0.15f, 0.04f, 0.4f, 0.0f);
    s.arp.pan = 0.35f;
    s.bell = fm(2.76f, 2.0f, 0.3f, 0.6f, 0.06f, 1.4f, 0.0f);
    s.bass_pattern = 5;
    s.arp_pattern = 1;
    s.arp_rate = 2;
    s.lead_density = 0.8f;
    s.half_time = true;
    s.kick = {140, 44, 0.06f, 0.124f, 0.2f, 1.6f};
    s.kick_gain = 0.95f;
    s.snare_tone = 160;
    s.snare_decay = 0.2f;
    s.snare_gain = 0.4f;
    s.clap_gain = 0.15f;
    s.hat_div = 2;
    s.hat_gain = 0.08f;
    s.textures = TEX_DRONE;
    s.reverb_size = 0.95f;
    s.reverb_damp = 0.6f;
    s.reverb_wet = 0.42f;
    s.echo_wet = 0.25f;
    s.echo_fb = 0.45f;
    s.echo_beats = 1.5;
    return s;
}

// The office's top floor, in a storm: B dorian, electric piano, a stabbing square lead.
Style middleman() {
    Style s;
    s.root = 47;
    s.scale = DORIAN;
    // With sevenths these stack up as B minor seventh and E dominant seventh, because the dorian
    // sixth, G-sharp, makes the second chord major.
    s.verse = {0, 3};
    s.hook = {0, 2, 3, 6};
    s.bridge = {1, 4};
    s.sevenths = true;
    s.lead = chip_pulse(0.33f, 0.12f);
    s.lead.glide = 0.03f;
    s.lead.decay = 0.15f;
    s.lead.sustain = 0.5f;
    s.pad = fm(1.0f, 1.6f, 0.5f, 0.35f, 0.07f, 0.8f, 0.35f);  // electric piano
    s.pad.release = 0.3f;
    s.pad.pan = -0.15f;
    s.bass = round_bass(Wave::Saw, 450, 0.19f);
    s.bass.q = 1.4f;
    s.bass.sub = 0.5f;
    s.arp = chip_pulse(0.5f, 0.04f);
    s.arp.decay = 0.05f;
    // No sustain and a 0.05 s decay leave a short tick at the front of the note, whatever its
    // length.
    s.arp.sustain = 0.0f;
    s.arp.vib_depth = 0;
    s.arp.pan = 0.4f;
    s.bell = fm(1.0f, 2.5f, 0.6f, 0.2f, 0.05f, 0.5f, 0.0f);
    s.bass_pattern = 1;
    s.arp_pattern = 2;
    s.arp_rate = 4;
    s.kick = {180, 55, 0.03f, 0.081f, 0.4f, 1.6f};
    s.snare_tone = 200;
    s.snare_decay = 0.1f;
    s.clap_gain = 0.25f;
    s.hat_div = 4;
    s.hat_gain = 0.08f;
    s.textures = TEX_RAIN | TEX_TICKS;
    s.texture_gain = 0.7f;
    s.reverb_wet = 0.18f;
    s.echo_wet = 0.12f;
    s.echo_beats = 0.5;
    return s;
}

// The hub at night: E-flat major sevenths on a dusty electric piano, lazy swing, crackle.
Style brimlow() {
    Style s;
    s.root = 39;
    s.scale = MAJOR;
    // The roots step down the scale, A-flat, G, F, E-flat, and the stacked sevenths come out as
    // major, minor, minor and major.
    s.verse = {3, 2, 1, 0};
    s.hook = {1, 4, 0, 5};
    // Degree 3 is listed twice, so that chord lasts two slots of the cycle.
    s.bridge = {3, 3, 2, 5};
    s.sevenths = true;
    s.calm_bpm = 80;
    // Starts from the bare Patch defaults instead of a helper, so only the fields below differ
    // from them.
    s.lead = Patch{};
    s.lead.wave = Wave::Triangle;
    s.lead.gain = 0.13f;
    s.lead.attack = 0.03f;
    s.lead.decay = 0.5f;
    s.lead.sustain = 0.6f;
    s.lead.release = 0.3f;
    s.lead.cutoff = 2400;
    s.lead.vib_depth = 0.12f;
    s.lead.vib_rate = 4.8f;
    s.lead.vib_delay = 0.3f;
    s.lead.highpass = 200;
    s.lead_density = 0.75f;
    s.pad = fm(1.0f, 1.3f, 0.35f, 0.5f, 0.075f, 1.2f, 0.4f);
    s.pad.release = 0.5f;
    s.bass = round_bass(Wave::Sine, 20000, 0.28f);
    s.bass.env_cut = 0;
    s.bass.attack = 0.01f;
    s.arp = fm(1.0f, 1.0f, 0.2f, 0.2f, 0.035f, 0.4f, 0.0f);
    s.arp.pan = 0.3f;
    s.bell = fm(3.5f, 1.4f, 0.2f, 0.4f, 0.04f, 0.8f, 0.0f);
    s.bass_pattern = 4;
    s.arp_pattern = 1;
    s.arp_rate = 2;
    s.arp_in_intro = true;
    s.kick = {130, 46, 0.05f, 0.099f, 0.1f, 1.2f};
    s.kick_gain = 0.85f;
    s.snare_tone = 180;
    s.snare_decay = 0.1f;
    s.snare_hp = 1200;
    s.snare_gain = 0.24f;
    s.clap_gain = 0.0f;
    s.hat_div = 2;
    s.hat_gain = 0.07f;
    // At the calm tempo of 80 bpm a sixteenth is 0.1875 s, so the off sixteenths lag by about 56
    // ms.
    s.swing = 0.3f;
    s.humanise = 0.006f;
    s.textures = TEX_CRACKLE;
    s.texture_gain = 1.0f;
    s.reverb_wet = 0.26f;
    s.echo_wet = 0.12f;
    s.echo_beats = 0.75;
    s.lofi_cut = 5200;
    // render_note takes the phase of the wobble from song time, not note time, so notes that sound
    // together bend together, as on a real tape.
    s.wow = 0.07f;
    s.wow_rate = 0.45f;
    s.duck = 0.55f;
    return s;
}

// The ending: F major, slow and warm, piano-like FM over soft strings.
Style beside_the_boy() {
    Style s;
    s.root = 41;
    s.scale = MAJOR;
    s.verse = {0, 4, 5, 3};
    s.hook = {3, 4, 2, 5};
    s.bridge = {1, 4};
    s.sevenths = true;
    s.calm_bpm = 72;
    s.lead = fm(1.0f, 2.2f, 0.3f, 0.5f, 0.15f, 0.9f, 0.2f);
    s.lead.release = 0.5f;
    s.lead_density = 0.8f;
    s.pad = soft_pad(Wave::Saw, 1100, 0.045f);
    s.pad.attack = 0.8f;
    s.pad.release = 1.0f;
    s.bass = round_bass(Wave::Triangle, 700, 0.2f);
    s.bass.attack = 0.01f;
    // A long decay to a low sustain lets held bass notes sink under the chords.
    s.bass.decay = 0.5f;
    s.bass.sustain = 0.4f;
    s.arp = fm(1.0f, 1.5f, 0.2f, 0.3f, 0.035f, 0.5f, 0.0f);
    s.arp.pan = -0.3f;
    s.bell = fm(3.0f, 1.2f, 0.2f, 0.5f, 0.04f, 0.9f, 0.0f);
    s.bass_pattern = 4;
    s.arp_pattern = 1;
    s.arp_rate = 2;
    s.kick = {140, 47, 0.05f, 0.099f, 0.12f, 1.3f};
    s.kick_gain = 0.9f;
    s.snare_tone = 180;
    s.snare_hp = 1100;
    s.snare_gain = 0.2f;
    s.clap_gain = 0;
    s.hat_div = 2;
    s.hat_gain = 0.05f;
    s.swing = 0.18f;
    s.humanise = 0.005f;
    s.textures = TEX_CRACKLE;
    s.texture_gain = 0.6f;
    s.reverb_size = 0.85f;
    s.reverb_wet = 0.32f;
    s.echo_wet = 0.14f;
    s.echo_beats = 1.0;
    s.lofi_cut = 7000;
    s.wow = 0.04f;
    return s;
}

// A song we have no recipe for still gets one of its own, drawn from its name.
Style from_seed(const std::string& name) {
    // The same name gives the same recipe on every run. The draws below share one generator, so
    // adding, removing or reordering one changes what all later draws return, and with them the
    // recipes of unlisted songs.
    Rng r(hash_name(name));
    // The bound passed to below must match the number of entries here, as it must for progs. Every
    // scale listed has seven notes, so the degrees in progs and in the inherited bridge stay
    // within it.
    const std::vector<int>* scales[] = {&MAJOR, &MINOR, &DORIAN, &MIXOLYDIAN, &LYDIAN};
    Style s = r.chance(0.5) ? vanto() : block_tints();
    s.root = 36 + r.below(12);
    s.scale = *scales[r.below(5)];
    const std::vector<std::vector<int>> progs = {{0, 5, 3, 4}, {0, 3, 4, 3}, {5, 3, 0, 4}, {0, 6, 5, 6}, {0, 2, 3, 4}};
    // Verse and hook are drawn separately and may land on the same progression.
    s.verse = progs[size_t(r.below(5))];
    s.hook = progs[size_t(r.below(5))];
    s.bass_pattern = r.below(6);
    s.arp_pattern = r.below(3);
    s.swing = float(r.range(0.0, 0.2));
    s.calm_bpm = 84;
    // Drops the rain or drops that came with the base recipe.
    s.textures = 0;
    return s;
}

}  // namespace

// The match is exact and case-sensitive, and a misspelt name raises no error but falls through to
// from_seed. A new recipe therefore needs its own line here before it is used.
Style style_for(const std::string& name) {
    if (name == "vanto") return vanto();
    if (name == "tallymarks") return tallymarks();
    if (name == "fog_machine") return fog_machine();
    if (name == "block_tints") return block_tints();
    if (name == "sandglass") return sandglass();
    if (name == "sunbeam") return sunbeam();
    if (name == "the_abyss") return the_abyss();
    if (name == "middleman") return middleman();
    if (name == "brimlow") return brimlow();
    if (name == "beside_the_boy") return beside_the_boy();
    return from_seed(name);
}

}  // namespace musicgen
