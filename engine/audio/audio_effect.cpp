// The low-pass biquad (coefficients after the well-known audio-EQ cookbook) and the spectrum
// analyser's ring and radix-2 FFT.
#include "engine/audio/audio_effect.h"

#include <algorithm>
#include <cmath>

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

void AudioEffectSpectrumAnalyzer::set_heard(bool on) {
    std::lock_guard lk(_mx);
    if (on && !_heard.load() && _rate) _resize_locked(_rate);  // what it kept is stale
    _heard.store(on);
}

void AudioEffectSpectrumAnalyzer::_resize_locked(int rate) {
    _rate = rate;
    _cap = std::max(int(std::lround(_buffer_length * rate)), _fft_size);
    _ring.assign(size_t(_cap) * 2, 0.0f);
    _written = 0;
    _sound_end = 0;
    _analysed_end = UINT64_MAX;
    _window.resize(size_t(_fft_size));
    _window_sum = 0.0f;
    for (int i = 0; i < _fft_size; ++i) {
        _window[size_t(i)] = 0.5f - 0.5f * std::cos(2.0f * float(M_PI) * i / _fft_size);
        _window_sum += _window[size_t(i)];
    }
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
        if (s[2 * i] != 0.0f || s[2 * i + 1] != 0.0f) _sound_end = _written;
    }
}

// The band query needs a few bins of the window's spectrum, so each is a single DFT term
// (Goertzel's recurrence) instead of a whole transform.
void AudioEffectSpectrumAnalyzer::_analyse_locked(uint64_t end, int k0, int k1) const {
    const int n = _fft_size;
    _analysed_end = end;
    _analysed_k0 = k0;
    _analysed_k1 = k1;
    _mag_l.assign(size_t(k1 - k0 + 1), 0.0f);
    _mag_r.assign(size_t(k1 - k0 + 1), 0.0f);
    // Nothing but silence in the window (frames before the first one mixed are silence too).
    if (end == 0 || _sound_end == 0 || _sound_end + uint64_t(n) <= end) return;
    // Windowed once for every bin, read from the ring without a division per frame.
    _windowed.assign(size_t(n) * 2, 0.0f);
    const int64_t first = int64_t(end) - n;
    const int skip = first < 0 ? int(-first) : 0;
    size_t at = first < 0 ? 0 : size_t(uint64_t(first) % uint64_t(_cap)) * 2;
    const size_t ring_end = size_t(_cap) * 2;
    for (int i = skip; i < n; ++i) {
        _windowed[size_t(i) * 2] = _ring[at] * _window[size_t(i)];
        _windowed[size_t(i) * 2 + 1] = _ring[at + 1] * _window[size_t(i)];
        if ((at += 2) == ring_end) at = 0;
    }
    // Each bin's recurrence is a chain of dependent steps: run a few bins side by side, so
    // their chains overlap instead of waiting on each other.
    const float* x = _windowed.data();
    constexpr int LANES = 4;
    for (int kb = k0; kb <= k1; kb += LANES) {
        const int m = std::min(LANES, k1 - kb + 1);
        double c[LANES], l1[LANES] = {}, l2[LANES] = {}, r1[LANES] = {}, r2[LANES] = {};
        for (int j = 0; j < LANES; ++j) c[j] = 2.0 * std::cos(2.0 * M_PI * (kb + std::min(j, m - 1)) / n);
        for (int i = 0; i < n; ++i) {
            const double xl = x[2 * i], xr = x[2 * i + 1];
            for (int j = 0; j < LANES; ++j) {
                double l0 = xl + c[j] * l1[j] - l2[j], r0 = xr + c[j] * r1[j] - r2[j];
                l2[j] = l1[j], l1[j] = l0, r2[j] = r1[j], r1[j] = r0;
            }
        }
        for (int j = 0; j < m; ++j) {
            const int k = kb + j;
            auto mag = [&](double s1, double s2) {
                return std::sqrt(std::max(s1 * s1 + s2 * s2 - c[j] * s1 * s2, 0.0));
            };
            float g = (k == 0 || k == n / 2 ? 1.0f : 2.0f) / _window_sum;
            _mag_l[size_t(k - k0)] = float(mag(l1[j], l2[j])) * g;
            _mag_r[size_t(k - k0)] = float(mag(r1[j], r2[j])) * g;
        }
    }
}

Vec2 AudioEffectSpectrumAnalyzer::get_magnitude_for_frequency_range(float from_hz, float to_hz) const {
    std::lock_guard lk(_mx);
    if (_rate == 0 || _written == 0) return Vec2(0.0f);
    if (to_hz < from_hz) std::swap(from_hz, to_hz);
    // What is heard now was mixed output_delay frames ago, as far as the buffer reaches back.
    uint64_t back = uint64_t(std::clamp(_delay, 0, _cap - _fft_size));
    uint64_t end = _written > back ? _written - back : 0;
    float bw = float(_rate) / float(_fft_size);
    int last = _fft_size / 2;
    int k0 = std::max(0, int(std::ceil(from_hz / bw)));
    int k1 = std::min(last, int(std::floor(to_hz / bw)));
    if (k1 < k0) k0 = k1 = std::clamp(int(std::lround(0.5f * (from_hz + to_hz) / bw)), 0, last);
    if (end != _analysed_end || k0 != _analysed_k0 || k1 != _analysed_k1) _analyse_locked(end, k0, k1);
    Vec2 sum(0.0f);
    for (size_t k = 0; k < _mag_l.size(); ++k) sum += Vec2(_mag_l[k], _mag_r[k]);
    return sum / float(k1 - k0 + 1);
}

}  // namespace eng
