// MP3 decoding through libmpg123 reading from memory by replaced I/O, which keeps seeking
// exact (the frame index is built by a scan at open).
#include "engine/audio/audio_stream_mp3.h"

#include <mpg123.h>

#include <algorithm>
#include <cstring>
#include <mutex>
#include <vector>

namespace eng {

namespace {

// A read cursor over shared bytes. Each Decoder has its own, so plays of one stream do not move
// each other's position.
struct MemReader {
    std::shared_ptr<const std::string> bytes;
    size_t at = 0;
};

// Gives at most what is left and 0 at the end, which mpg123 takes as end of file. The subtraction
// cannot wrap because mem_seek keeps `at` within the size.
ssize_t mem_read(void* h, void* buf, size_t n) {
    auto* r = static_cast<MemReader*>(h);
    size_t k = std::min(n, r->bytes->size() - r->at);
    std::memcpy(buf, r->bytes->data() + r->at, k);
    r->at += k;
    return ssize_t(k);
}

// A target outside the bytes gives -1 and leaves the cursor alone; the position just past the last
// byte is allowed. With 1000 bytes, SEEK_END and -128 lands on 872.
off_t mem_seek(void* h, off_t off, int whence) {
    auto* r = static_cast<MemReader*>(h);
    off_t base = whence == SEEK_SET ? 0 : whence == SEEK_CUR ? off_t(r->at) : off_t(r->bytes->size());
    off_t to = base + off;
    if (to < 0 || to > off_t(r->bytes->size())) return -1;
    r->at = size_t(to);
    return to;
}

// A decoder over the bytes with float output, or null. Fills rate and channels.
struct Decoder {
    // Null means the decoder could not be opened; the playback methods test it before they touch
    // mpg123.
    mpg123_handle* mh = nullptr;
    // mpg123 holds the address of this member while the handle is open, so a Decoder must stay
    // where it was built.
    MemReader reader;
    long rate = 0;
    int channels = 0;

    explicit Decoder(std::shared_ptr<const std::string> bytes) {
        static std::once_flag once;
        std::call_once(once, [] { mpg123_init(); });
        reader.bytes = std::move(bytes);
        int err = 0;
        mh = mpg123_new(nullptr, &err);
        if (!mh) return;
        mpg123_param(mh, MPG123_ADD_FLAGS, MPG123_FORCE_FLOAT | MPG123_QUIET, 0);
        int enc = 0;
        // mpg123_getformat has to decode up to the first frame header, so bytes without audio fail
        // here and not at the first read.
        if (mpg123_replace_reader_handle(mh, mem_read, mem_seek, nullptr) != MPG123_OK ||
            mpg123_open_handle(mh, &reader) != MPG123_OK || mpg123_getformat(mh, &rate, &channels, &enc) != MPG123_OK ||
            enc != MPG123_ENC_FLOAT_32 || rate <= 0 || channels < 1 || channels > 2) {
            close();
            return;
        }
        // Fix the output format so no format change can come mid-stream.
        mpg123_format_none(mh);
        mpg123_format(mh, rate, channels, MPG123_ENC_FLOAT_32);
    }
    ~Decoder() { close(); }
    void close() {
        if (mh) {
            mpg123_close(mh);
            mpg123_delete(mh);
        }
        // Clearing the pointer lets close run twice: once from a failed constructor and again from
        // the destructor.
        mh = nullptr;
    }
};

class Mp3Playback : public AudioStreamPlayback {
public:
    Mp3Playback(std::shared_ptr<const std::string> bytes, int64_t frames) : _d(std::move(bytes)), _frames(frames) {
        // The index belongs to the handle, so the scan made in from_bytes does not serve this
        // play's own decoder.
        if (_d.mh) mpg123_scan(_d.mh);
    }

    int read(float* out, int frames) override {
        if (!_d.mh) return 0;
        if (_behind) {  // frames were skipped: the decoder catches up by an exact seek
            // However many skips went before, they cost this one seek: 100 skips of 512 frames
            // become a single move to frame 51200.
            off_t at = mpg123_seek(_d.mh, off_t(_pos), SEEK_SET);
            _pos = at >= 0 ? int64_t(at) : 0;
            _behind = false;
        }
        int got = 0;
        int ch = _d.channels;
        float* dst = out;
        if (ch == 1) {
            _mono.resize(size_t(frames));
            dst = _mono.data();
        }
        int stalls = 0;
        while (got < frames) {
            size_t done = 0;
            // mpg123 counts bytes, so frames are scaled going in and coming out: 4096 bytes of
            // stereo float are 4096 / (2 * 4) = 512 frames.
            int r = mpg123_read(_d.mh, reinterpret_cast<unsigned char*>(dst + got * ch),
                                size_t(frames - got) * ch * sizeof(float), &done);
            got += int(done / (ch * sizeof(float)));
            // MPG123_NEW_FORMAT only announces the format and may come with no audio, so the loop
            // goes on after it.
            if (r == MPG123_DONE || (r != MPG123_OK && r != MPG123_NEW_FORMAT)) break;
            // The ninth empty result within one call ends the read, so a decoder that makes no
            // progress cannot hold up the mixing thread.
            if (done == 0 && ++stalls > 8) break;
        }
        if (ch == 1)
            for (int i = 0; i < got; ++i) out[2 * i] = out[2 * i + 1] = _mono[i];
        _pos += got;
        return got;
    }
    void seek_frame(int64_t f) override {
        if (!_d.mh) return;
        f = _frames > 0 ? std::clamp<int64_t>(f, 0, _frames) : std::max<int64_t>(f, 0);
        off_t at = mpg123_seek(_d.mh, off_t(f), SEEK_SET);
        _pos = at >= 0 ? int64_t(at) : 0;
        _behind = false;
    }
    int64_t tell() const override { return _pos; }
    // The scan at open counted every frame the decoder gives, so skipping needs no decoding.
    int skip(int frames) override {
        if (!_d.mh) return 0;
        // With no known length the end can only be found by decoding, which the base version does
        // through read.
        if (_frames <= 0) return AudioStreamPlayback::skip(frames);
        // At frame 900 of 1000, a skip of 512 gives 100 and the next one gives 0.
        int n = int(std::clamp<int64_t>(_frames - _pos, 0, std::max(frames, 0)));
        _pos += n;
        _behind = _behind || n > 0;
        return n;
    }

private:
    Decoder _d;
    int64_t _frames;
    int64_t _pos = 0;
    bool _behind = false;  // the decoder stands before _pos
    std::vector<float> _mono;
};

}  // namespace

Ref<AudioStreamMP3> AudioStreamMP3::from_bytes(std::string bytes) {
    auto shared = std::make_shared<const std::string>(std::move(bytes));
    Decoder d(shared);
    if (!d.mh) return nullptr;
    if (mpg123_scan(d.mh) != MPG123_OK) return nullptr;
    // Asked after the scan, so this is a counted length and not an estimate; skip and seek_frame
    // rely on it.
    off_t len = mpg123_length(d.mh);
    if (len <= 0) return nullptr;
    auto s = std::make_shared<AudioStreamMP3>();
    s->_rate = int(d.rate);
    s->_channels = d.channels;
    s->_frames = int64_t(len);
    // The trial decoder keeps its own reference to the bytes, so moving this one away is fine
    // while `d` is still open.
    s->_bytes = std::move(shared);
    return s;
}

std::unique_ptr<AudioStreamPlayback> AudioStreamMP3::instantiate_playback() const {
    return std::make_unique<Mp3Playback>(_bytes, _frames);
}

}  // namespace eng
