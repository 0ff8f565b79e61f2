// The low-pass biquad (coefficients after the well-known audio-EQ cookbook) and the spectrum
// analyser's ring and radix-2 FFT.
#include "engine/audio/audio_effect.h"

#include <algorithm>
#include <cmath>
#include <complex>

namespace eng {

void AudioEffectLowPassFilter::process(float* s, int frames, const AudioEffectContext& ctx) {
    float rate = float(ctx.mix_rate);
    float want = _cutoff.load();
    bool bypass = !(want < TRANSPARENT_HZ);
    float fc = std::clamp(want, 10.0f, rate * 0.45f);
    float q = std::clamp(_resonance.load(), 0.1f, 20.0f);
    if (fc != _made_for[0] || q != _made_for[1] || rate != _made_for[2]) {
        float w = 2.0f * float(M_PI) * fc / rate;
        float alpha = std::sin(w) / (2.0f * q);
        float cw = std::cos(w);
        float a0 = 1.0f + alpha;
        _b0 = (1.0f - cw) * 0.5f / a0;
        _b1 = (1.0f - cw) / a0;
        _b2 = _b0;
        _a1 = -2.0f * cw / a0;
        _a2 = (1.0f - alpha) / a0;
        _made_for[0] = fc, _made_for[1] = q, _made_for[2] = rate;
    }
    for (int i = 0; i < frames; ++i)
        for (int c = 0; c < 2; ++c) {
            float x = s[2 * i + c];
            float y = _b0 * x + _z[c][0];
            _z[c][0] = _b1 * x - _a1 * y + _z[c][1];
            _z[c][1] = _b2 * x - _a2 * y;
            if (!bypass) s[2 * i + c] = y;
        }
    // Denormals would make a silent bus slow.
    for (auto& ch : _z)
        for (float& z : ch)
            if (std::fabs(z) < 1e-20f) z = 0.0f;
}

void AudioEffectSpectrumAnalyzer::set_buffer_length(float seconds) {
    std::lock_guard lk(_mx);
    _buffer_length = std::clamp(seconds, 0.01f, 10.0f);
    if (_rate) _resize_locked(_rate);
}

float AudioEffectSpectrumAnalyzer::get_buffer_length() const {
    std::lock_guard lk(_mx);
    return _buffer_length;
}

void AudioEffectSpectrumAnalyzer::set_fft_size(int frames) {
    std::lock_guard lk(_mx);
    int n = 256;
    while (n < 4096 && n < frames) n *= 2;
    _fft_size = n;
    if (_rate) _resize_locked(_rate);
}

int AudioEffectSpectrumAnalyzer::get_fft_size() const {
    std::lock_guard lk(_mx);
    return _fft_size;
}

void AudioEffectSpectrumAnalyzer::_resize_locked(int rate) {
    _rate = rate;
    _cap = std::max(int(std::lround(_buffer_length * rate)), _fft_size);
    _ring.assign(size_t(_cap) * 2, 0.0f);
    _written = 0;
    _analysed_end = UINT64_MAX;
}

void AudioEffectSpectrumAnalyzer::process(float* s, int frames, const AudioEffectContext& ctx) {
    std::lock_guard lk(_mx);
    if (ctx.mix_rate != _rate) _resize_locked(ctx.mix_rate);
    _delay = ctx.output_delay_frames;
    for (int i = 0; i < frames; ++i) {
        size_t at = size_t(_written % uint64_t(_cap)) * 2;
        _ring[at] = s[2 * i];
        _ring[at + 1] = s[2 * i + 1];
        ++_written;
    }
}

namespace {

void fft(std::vector<std::complex<float>>& a) {
    size_t n = a.size();
    for (size_t i = 1, j = 0; i < n; ++i) {
        size_t bit = n >> 1;
        for (; j & bit; bit >>= 1) j ^= bit;
        j ^= bit;
        if (i < j) std::swap(a[i], a[j]);
    }
    for (size_t len = 2; len <= n; len <<= 1) {
        double ang = -2.0 * M_PI / double(len);
        std::complex<float> wl(float(std::cos(ang)), float(std::sin(ang)));
        for (size_t i = 0; i < n; i += len) {
            std::complex<float> w(1.0f, 0.0f);
            for (size_t k = 0; k < len / 2; ++k) {
                auto u = a[i + k], v = a[i + k + len / 2] * w;
                a[i + k] = u + v;
                a[i + k + len / 2] = u - v;
                w *= wl;
            }
        }
    }
}

}  // namespace

void AudioEffectSpectrumAnalyzer::_analyse_locked(uint64_t end) const {
    int n = _fft_size;
    int bins = n / 2 + 1;
    _mag_l.assign(size_t(bins), 0.0f);
    _mag_r.assign(size_t(bins), 0.0f);
    _analysed_end = end;
    if (end == 0) return;
    const size_t len = size_t(n);
    std::vector<std::complex<float>> l(len), r(len);
    float wsum = 0.0f;
    for (int i = 0; i < n; ++i) {
        float w = 0.5f - 0.5f * std::cos(2.0f * float(M_PI) * i / n);
        wsum += w;
        // Frames before the first one mixed count as silence.
        int64_t f = int64_t(end) - n + i;
        if (f < 0) continue;
        size_t at = size_t(uint64_t(f) % uint64_t(_cap)) * 2;
        l[size_t(i)] = _ring[at] * w;
        r[size_t(i)] = _ring[at + 1] * w;
    }
    fft(l);
    fft(r);
    for (int k = 0; k < bins; ++k) {
        float g = (k == 0 || k == n / 2 ? 1.0f : 2.0f) / wsum;
        _mag_l[size_t(k)] = std::abs(l[size_t(k)]) * g;
        _mag_r[size_t(k)] = std::abs(r[size_t(k)]) * g;
    }
}

Vec2 AudioEffectSpectrumAnalyzer::get_magnitude_for_frequency_range(float from_hz, float to_hz) const {
    std::lock_guard lk(_mx);
    if (_rate == 0 || _written == 0) return Vec2(0.0f);
    if (to_hz < from_hz) std::swap(from_hz, to_hz);
    // What is heard now was mixed output_delay frames ago, as far as the buffer reaches back.
    uint64_t back = uint64_t(std::clamp(_delay, 0, _cap - _fft_size));
    uint64_t end = _written > back ? _written - back : 0;
    if (end != _analysed_end) _analyse_locked(end);
    float bw = float(_rate) / float(_fft_size);
    int last = _fft_size / 2;
    int k0 = std::max(0, int(std::ceil(from_hz / bw)));
    int k1 = std::min(last, int(std::floor(to_hz / bw)));
    if (k1 < k0) k0 = k1 = std::clamp(int(std::lround(0.5f * (from_hz + to_hz) / bw)), 0, last);
    Vec2 sum(0.0f);
    for (int k = k0; k <= k1; ++k) sum += Vec2(_mag_l[size_t(k)], _mag_r[size_t(k)]);
    return sum / float(k1 - k0 + 1);
}

}  // namespace eng
