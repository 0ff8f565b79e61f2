// Sound resources: a loaded file shared by every player that plays it, and the per-play
// decoder that reads it as stereo float frames at the file's own rate.
#pragma once

#include "engine/scene/resource.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

namespace eng {

// One play of a stream: a cursor with its own decoder state. Used on the mixing thread only.
class AudioStreamPlayback {
public:
    virtual ~AudioStreamPlayback() = default;
    // Fills up to `frames` stereo frames (mono is doubled); fewer means the end was reached.
    virtual int read(float* stereo, int frames) = 0;
    // Moves to a source frame (clamped to the stream); the next read starts there.
    virtual void seek_frame(int64_t frame) = 0;
    // Index of the frame the next read returns first.
    virtual int64_t tell() const = 0;
    // Moves on exactly as `read` would, without making the frames (a voice nobody hears);
    // gives the count read would have given. This one decodes into a scratch buffer.
    virtual int skip(int frames);
};

class AudioStream : public Resource {
public:
    // WAV, Ogg Vorbis or MP3, told apart by content (the extension is only a hint). A missing
    // or unreadable file gives nullptr; nothing is reported.
    static Ref<AudioStream> load(const std::string& path);
    static Ref<AudioStream> load_from_memory(std::string bytes, const std::string& name_hint = {});

    virtual const char* get_class() const = 0;
    virtual std::unique_ptr<AudioStreamPlayback> instantiate_playback() const = 0;

    int get_sample_rate() const { return _rate; }
    int get_channels() const { return _channels; }
    int64_t get_length_frames() const { return _frames; }
    double get_length() const { return _rate > 0 ? double(_frames) / _rate : 0.0; }

    // Read by the mixing thread while it plays, so they may change mid-play.
    void set_loop(bool on) { _loop.store(on); }
    bool has_loop() const { return _loop.load(); }
    // Where a loop restarts, in seconds from the start.
    void set_loop_offset(double seconds) { _loop_offset.store(seconds < 0 ? 0 : seconds); }
    double get_loop_offset() const { return _loop_offset.load(); }

protected:
    int _rate = 0;
    int _channels = 0;
    int64_t _frames = 0;

private:
    std::atomic<bool> _loop{false};
    std::atomic<double> _loop_offset{0.0};
};

}  // namespace eng
