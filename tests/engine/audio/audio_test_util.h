// Shared helpers of the audio tests: generated sines and level measurements.
#pragma once

#include "engine/audio/audio_stream_wav.h"

#include <cmath>
#include <vector>

namespace audio_test {

inline eng::Ref<eng::AudioStreamWAV> sine(float hz, float amp, double seconds, int rate = 44100, int channels = 1) {
    size_t n = size_t(seconds * rate);
    std::vector<float> s(n * size_t(channels));
    for (size_t i = 0; i < n; ++i)
        for (int c = 0; c < channels; ++c) s[i * channels + c] = amp * std::sin(2.0 * M_PI * hz * double(i) / rate);
    return eng::AudioStreamWAV::from_samples(std::move(s), channels, rate);
}

// RMS of one channel (0 left, 1 right) of interleaved stereo, from frame `skip` on.
inline double rms(const std::vector<float>& st, int ch, size_t skip = 0) {
    double sum = 0;
    size_t n = 0;
    for (size_t i = skip; i < st.size() / 2; ++i, ++n) sum += double(st[2 * i + ch]) * st[2 * i + ch];
    return n ? std::sqrt(sum / double(n)) : 0.0;
}

}  // namespace audio_test
