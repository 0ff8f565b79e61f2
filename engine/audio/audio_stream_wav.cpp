// WAVE parsing: walks the RIFF chunks for "fmt " and "data" and converts every sample
// format we accept to float once, at load.
#include "engine/audio/audio_stream_wav.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace eng {

namespace {

// Built byte by byte, so neither alignment nor the host's byte order matters. The top byte is made
// unsigned first because shifting a promoted int of 128 or more by 24 would overflow.
uint32_t le32(const unsigned char* p) { return p[0] | (p[1] << 8) | (p[2] << 16) | (uint32_t(p[3]) << 24); }
uint16_t le16(const unsigned char* p) { return uint16_t(p[0] | (p[1] << 8)); }

// The samples are already float, so a play is just a position in a vector shared with the stream
// and its other plays.
class WavPlayback : public AudioStreamPlayback {
public:
    // `_frames` is computed from the member, as the parameter has been moved from by then; this
    // needs `_data` declared first.
    WavPlayback(std::shared_ptr<const std::vector<float>> data, int channels)
        : _data(std::move(data)), _channels(channels), _frames(int64_t(_data->size()) / channels) {}

    int read(float* out, int frames) override {
        // `_pos` stays within 0 to `_frames`, so at the end this is 0 and nothing is written.
        int n = int(std::min<int64_t>(frames, _frames - _pos));
        const float* src = _data->data() + _pos * _channels;
        if (_channels == 2) {
            std::memcpy(out, src, sizeof(float) * 2 * n);
        } else {
            for (int i = 0; i < n; ++i) out[2 * i] = out[2 * i + 1] = src[i];
        }
        _pos += n;
        return n;
    }
    void seek_frame(int64_t f) override { _pos = std::clamp<int64_t>(f, 0, _frames); }
    int64_t tell() const override { return _pos; }
    int skip(int frames) override {
        int n = int(std::clamp<int64_t>(_frames - _pos, 0, std::max(frames, 0)));
        _pos += n;
        return n;
    }

private:
    std::shared_ptr<const std::vector<float>> _data;
    int _channels;
    int64_t _frames;
    int64_t _pos = 0;
};

// Format 3 is IEEE float and the rest is integer PCM. The caller has already limited the widths,
// so float that is not 32-bit is 64-bit, and the default case below is 32-bit PCM.
float sample_at(const unsigned char* p, int fmt, int bits) {
    if (fmt == 3) {
        if (bits == 32) {
            float f;
            std::memcpy(&f, p, 4);
            // A NaN or infinity would spread through everything mixed with it, so it becomes
            // silence.
            return std::isfinite(f) ? f : 0.0f;
        }
        double d;
        std::memcpy(&d, p, 8);
        return std::isfinite(d) ? float(d) : 0.0f;
    }
    switch (bits) {
    case 8: return (int(p[0]) - 128) / 128.0f;  // 8-bit WAV is unsigned
    case 16: return int16_t(le16(p)) / 32768.0f;
    // The three bytes go to the top of the word and the shift back down carries the sign: FF FF FF
    // becomes 0xFFFFFF00 and then -1.
    case 24: return (int32_t(uint32_t(p[0]) << 8 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 24) >> 8) / 8388608.0f;
    default: return int32_t(le32(p)) / 2147483648.0f;
    }
}

}  // namespace

Ref<AudioStreamWAV> AudioStreamWAV::from_samples(std::vector<float> interleaved, int channels, int rate) {
    if (channels < 1 || channels > 2 || rate <= 0) return nullptr;
    auto s = std::make_shared<AudioStreamWAV>();
    s->_channels = channels;
    s->_rate = rate;
    s->_frames = int64_t(interleaved.size()) / channels;
    // Cuts off an incomplete last frame: five stereo samples make two frames and keep four
    // samples.
    interleaved.resize(size_t(s->_frames) * channels);
    s->_data = std::make_shared<const std::vector<float>>(std::move(interleaved));
    return s;
}

Ref<AudioStreamWAV> AudioStreamWAV::from_bytes(std::string_view bytes) {
    auto* b = reinterpret_cast<const unsigned char*>(bytes.data());
    size_t n = bytes.size();
    if (n < 12 || std::memcmp(b, "RIFF", 4) != 0 || std::memcmp(b + 8, "WAVE", 4) != 0) return nullptr;
    int fmt = -1, channels = 0, rate = 0, bits = 0, align = 0;
    const unsigned char* data = nullptr;
    size_t data_len = 0;
    size_t at = 12;
    while (at + 8 <= n) {
        uint32_t len = le32(b + at + 4);
        const unsigned char* body = b + at + 8;
        // The chunk states its own length, which may run past the end of the file, so reads are
        // bounded by what is really there.
        size_t avail = std::min<size_t>(len, n - at - 8);
        if (std::memcmp(b + at, "fmt ", 4) == 0 && avail >= 16) {
            fmt = le16(body);
            channels = le16(body + 2);
            rate = int(le32(body + 4));
            align = le16(body + 12);
            bits = le16(body + 14);
            // The sub-format GUID begins with the same format code that a plain header holds in
            // its first field.
            if (fmt == 0xFFFE && avail >= 26) fmt = le16(body + 24);  // extensible: sub-format GUID
        } else if (std::memcmp(b + at, "data", 4) == 0) {
            // Only noted here and converted after the walk, so the chunks may come in either
            // order. With several data chunks the last one counts.
            data = body;
            data_len = avail;  // a truncated file keeps what it has
        }
        // Chunks are padded to an even length: a body of 5 bytes moves on by 8 + 5 + 1 = 14. The
        // stated length is used, so a truncated chunk ends the loop.
        at += 8 + size_t(len) + (len & 1);
    }
    bool ok_fmt = (fmt == 1 && (bits == 8 || bits == 16 || bits == 24 || bits == 32)) ||
                  (fmt == 3 && (bits == 32 || bits == 64));
    if (!ok_fmt || !data || channels < 1 || channels > 8 || rate <= 0 || rate > 384000) return nullptr;
    int bps = bits / 8;
    // A header may give 0 or too small a frame size. Raising it avoids a division by zero and
    // keeps every sample read inside the data; a larger value is kept as padding.
    if (align < bps * channels) align = bps * channels;
    size_t frames = data_len / size_t(align);
    int out_ch = std::min(channels, 2);  // extra channels are dropped
    std::vector<float> pcm(frames * out_ch);
    for (size_t f = 0; f < frames; ++f)
        for (int c = 0; c < out_ch; ++c) {
            // Steps by whole source frames, which passes over dropped channels. In 16-bit audio
            // with 4 channels, frame 3 channel 1 lies at 3 * 8 + 1 * 2 = 26.
            const unsigned char* p = data + f * align + c * bps;
            pcm[f * out_ch + c] = sample_at(p, fmt, bits);
        }
    return from_samples(std::move(pcm), out_ch, rate);
}

std::unique_ptr<AudioStreamPlayback> AudioStreamWAV::instantiate_playback() const {
    return std::make_unique<WavPlayback>(_data, _channels);
}

std::string encode_wav16(const std::vector<float>& interleaved, int channels, int rate) {
    auto put32 = [](std::string& s, uint32_t v) {
        for (int i = 0; i < 4; ++i) s.push_back(char((v >> (8 * i)) & 0xff));
    };
    auto put16 = [](std::string& s, uint16_t v) {
        s.push_back(char(v & 0xff));
        s.push_back(char(v >> 8));
    };
    uint32_t data_len = uint32_t(interleaved.size() * 2);
    std::string s = "RIFF";
    // 36 counts the header bytes after this field: 4 for "WAVE", 24 for the fmt chunk and 8 for
    // the data chunk's header. A hundred samples give 200 data bytes and 236 here.
    put32(s, 36 + data_len);
    s += "WAVEfmt ";
    put32(s, 16);
    put16(s, 1);
    put16(s, uint16_t(channels));
    put32(s, uint32_t(rate));
    put32(s, uint32_t(rate * channels * 2));
    put16(s, uint16_t(channels * 2));
    put16(s, 16);
    s += "data";
    put32(s, data_len);
    for (float v : interleaved) {
        float c = std::clamp(v, -1.0f, 1.0f);
        // The decoder divides by 32768: the same step both ways keeps a round trip exact.
        put16(s, uint16_t(int16_t(std::clamp<long>(std::lround(c * 32768.0f), -32768, 32767))));
    }
    return s;
}

}  // namespace eng
