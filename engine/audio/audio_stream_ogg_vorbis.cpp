// Vorbis decoding through stb_vorbis (the implementation comes from the system's libstb).
#include "engine/audio/audio_stream_ogg_vorbis.h"

#include <algorithm>
#include <cstdio>
#include <vector>

#define STB_VORBIS_HEADER_ONLY
#include <stb/stb_vorbis.h>

namespace eng {

namespace {

// stb_vorbis takes the length as an int, hence the limit. It reads straight from this memory
// without copying, so the string must stay alive and unchanged until the handle is closed.
stb_vorbis* open_vorbis(const std::string& bytes) {
    if (bytes.size() > size_t(INT32_MAX)) return nullptr;
    int err = 0;
    return stb_vorbis_open_memory(reinterpret_cast<const unsigned char*>(bytes.data()), int(bytes.size()), &err,
                                  nullptr);
}

class OggPlayback : public AudioStreamPlayback {
public:
    // `_v` is opened from `*_bytes`, so `_bytes` must stay declared before `_v`: members are built
    // in declaration order.
    OggPlayback(std::shared_ptr<const std::string> bytes, int channels, int64_t frames)
        : _bytes(std::move(bytes)), _channels(channels), _frames(frames), _v(open_vorbis(*_bytes)) {}
    ~OggPlayback() override {
        if (_v) stb_vorbis_close(_v);
    }

    int read(float* out, int frames) override {
        if (!_v) return 0;
        if (_behind) {  // frames were skipped: the decoder catches up by a seek to the sample
            _behind = false;
            seek_frame(_pos);
        }
        // Tested after the catch-up, because a skip that reached the end makes seek_frame set this
        // flag.
        if (_done) return 0;
        int got = 0;
        if (_channels == 2) {
            while (got < frames) {
                // The size passed is in floats but the result is in frames. With 100 of 512 frames
                // done, it writes at out + 200 and offers 824 floats. One call may give less than
                // asked, hence the loop.
                int n = stb_vorbis_get_samples_float_interleaved(_v, 2, out + 2 * got, 2 * (frames - got));
                if (n <= 0) break;
                got += n;
            }
        } else {
            _mono.resize(size_t(frames));
            while (got < frames) {
                int n = stb_vorbis_get_samples_float_interleaved(_v, 1, _mono.data() + got, frames - got);
                if (n <= 0) break;
                got += n;
            }
            for (int i = got - 1; i >= 0; --i) out[2 * i] = out[2 * i + 1] = _mono[i];
        }
        _pos += got;
        return got;
    }
    void seek_frame(int64_t f) override {
        if (!_v) return;
        f = _frames > 0 ? std::clamp<int64_t>(f, 0, _frames) : std::max<int64_t>(f, 0);
        _done = false;
        _behind = false;
        // The end is kept as a flag and not passed to stb_vorbis. Any later seek to an earlier
        // frame clears it.
        if (_frames > 0 && f >= _frames) {
            _done = true;  // at the end: the next read gives nothing
        } else if (!stb_vorbis_seek(_v, unsigned(f))) {  // a damaged page
            // Going back to the start keeps `_pos` and the decoder in agreement when the wanted
            // frame cannot be reached.
            stb_vorbis_seek_start(_v);
            f = 0;
        }
        _pos = f;
    }
    int64_t tell() const override { return _pos; }
    // The length read at open is what the decoder gives, so skipping needs no decoding.
    int skip(int frames) override {
        if (!_v || _done) return 0;
        if (_frames <= 0) return AudioStreamPlayback::skip(frames);
        // The clamp stops at the end of the stream and turns a negative request into 0, so `_pos`
        // never passes `_frames`.
        int n = int(std::clamp<int64_t>(_frames - _pos, 0, std::max(frames, 0)));
        _pos += n;
        _behind = _behind || n > 0;
        return n;
    }

private:
    std::shared_ptr<const std::string> _bytes;
    int _channels;
    int64_t _frames;
    stb_vorbis* _v;
    int64_t _pos = 0;
    // Set by seek_frame alone; a read that runs out leaves it false and the decoder itself gives
    // nothing more.
    bool _done = false;
    bool _behind = false;  // the decoder stands before _pos
    std::vector<float> _mono;
};

}  // namespace

Ref<AudioStreamOggVorbis> AudioStreamOggVorbis::from_bytes(std::string bytes) {
    stb_vorbis* v = open_vorbis(bytes);
    if (!v) return nullptr;
    stb_vorbis_info info = stb_vorbis_get_info(v);
    // A length of 0 is accepted and treated by the playback as unknown: seeks are then not clamped
    // at the end, and skip decodes.
    unsigned len = stb_vorbis_stream_length_in_samples(v);
    // Closed before the string is moved below, since the handle points into its buffer.
    stb_vorbis_close(v);
    if (info.channels < 1 || info.sample_rate == 0) return nullptr;
    auto s = std::make_shared<AudioStreamOggVorbis>();
    s->_rate = int(info.sample_rate);
    s->_channels = std::min(info.channels, 2);  // beyond stereo only the front pair is kept
    s->_frames = len;
    s->_bytes = std::make_shared<const std::string>(std::move(bytes));
    return s;
}

std::unique_ptr<AudioStreamPlayback> AudioStreamOggVorbis::instantiate_playback() const {
    return std::make_unique<OggPlayback>(_bytes, _channels, _frames);
}

}  // namespace eng
