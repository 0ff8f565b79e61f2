// Bus effects: run on the mixing thread over each bus's block before its volume is applied.
// Their settings are atomics, so the game may change them while the sound plays.
#pragma once

#include "engine/scene/math.h"
#include "engine/scene/resource.h"

#include <atomic>
#include <cstdint>
#include <mutex>
#include <vector>

namespace eng {

struct AudioEffectContext {
    int mix_rate = 44100;
    // Frames already mixed but not yet heard (the device's buffer); 0 on the null sink.
    int output_delay_frames = 0;
};

class AudioEffect : public Resource {
public:
    virtual const char* get_class() const = 0;
    // Interleaved stereo, in place. Mixing thread only.
    virtual void process(float* stereo, int frames, const AudioEffectContext& ctx) = 0;
    // Whether the game reads what passes through (an analyser): on the null sink, nothing
    // downstream of the last such effect is mixed.
    virtual bool listens() const { return false; }
};

// Second-order low-pass (a resonant biquad). At 20 kHz and above it passes the sound
// unchanged but keeps its state running, so lowering the cut-off later does not click.
class AudioEffectLowPassFilter : public AudioEffect {
public:
    const char* get_class() const override { return "AudioEffectLowPassFilter"; }
    void set_cutoff(float hz) { _cutoff.store(hz); }
    float get_cutoff() const { return _cutoff.load(); }
    // The filter's Q; 0.5 is gentle, about 0.71 is the flattest pass band, more rings.
    void set_resonance(float q) { _resonance.store(q); }
    float get_resonance() const { return _resonance.load(); }

    void process(float* stereo, int frames, const AudioEffectContext& ctx) override;

    static constexpr float TRANSPARENT_HZ = 20000.0f;

private:
    std::atomic<float> _cutoff{TRANSPARENT_HZ};
    std::atomic<float> _resonance{0.5f};
    float _b0 = 1, _b1 = 0, _b2 = 0, _a1 = 0, _a2 = 0;
    float _z[2][2] = {{0, 0}, {0, 0}};
    float _made_for[3] = {-1, -1, -1};
};

// Keeps the last buffer_length seconds of the bus and answers band magnitudes from an FFT
// of the newest fft_size frames that have been heard.
//
// Scale: per bin, the linear amplitude of a sine centred on that bin (Hann window with its
// gain undone), so a full-scale sine reads 1.0 at its own bin. A band reads the mean of its
// bins, per channel. A full-scale 80 Hz sine over 35-160 Hz reads 0.66 at 44.1 kHz (0.65 at
// 48 kHz); silence reads 0.
class AudioEffectSpectrumAnalyzer : public AudioEffect {
public:
    const char* get_class() const override { return "AudioEffectSpectrumAnalyzer"; }
    void set_buffer_length(float seconds);
    float get_buffer_length() const;
    // Rounded to a power of two in 256..4096.
    void set_fft_size(int frames);
    int get_fft_size() const;

    // Mean magnitude of the bins whose centres lie in [from_hz, to_hz] (the nearest bin when
    // none does): x the left channel, y the right. Zero before any sound.
    Vec2 get_magnitude_for_frequency_range(float from_hz, float to_hz) const;

    void process(float* stereo, int frames, const AudioEffectContext& ctx) override;
    // Whether the game reads the bands (on by default). Off, the null sink leaves the bus
    // unmixed; switched on again, the analyser starts from silence as if newly added.
    void set_heard(bool on);
    bool is_heard() const { return _heard.load(); }
    bool listens() const override { return _heard.load(); }

private:
    void _resize_locked(int rate);
    // Magnitudes of bins k0..k1 of the window ending at frame `end` (cached for a repeat).
    void _analyse_locked(uint64_t end, int k0, int k1) const;

    mutable std::mutex _mx;
    std::atomic<bool> _heard{true};
    float _buffer_length = 0.1f;
    int _fft_size = 1024;
    int _rate = 0;
    int _delay = 0;
    std::vector<float> _ring;  // stereo frames
    int _cap = 0;
    uint64_t _written = 0;
    // One past the last frame that held any sound: a silent window costs nothing.
    uint64_t _sound_end = 0;
    std::vector<float> _window;  // Hann window of _fft_size
    float _window_sum = 0.0f;
    mutable uint64_t _analysed_end = UINT64_MAX;
    mutable int _analysed_k0 = -1, _analysed_k1 = -1;
    mutable std::vector<float> _mag_l, _mag_r;  // bins k0..k1
    mutable std::vector<float> _windowed;       // the analysed window, stereo
};

}  // namespace eng
