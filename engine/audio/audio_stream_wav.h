// Uncompressed sound held in memory: RIFF WAVE files (PCM 8/16/24/32-bit, float 32/64) and
// sounds made in code.
#pragma once

#include "engine/audio/audio_stream.h"

#include <string_view>
#include <vector>

namespace eng {

class AudioStreamWAV : public AudioStream {
public:
    // nullptr when the bytes are no WAVE file we can read.
    static Ref<AudioStreamWAV> from_bytes(std::string_view bytes);
    // Interleaved samples of 1 or 2 channels.
    static Ref<AudioStreamWAV> from_samples(std::vector<float> interleaved, int channels, int rate);

    const char* get_class() const override { return "AudioStreamWAV"; }
    std::unique_ptr<AudioStreamPlayback> instantiate_playback() const override;
    const std::vector<float>& samples() const { return *_data; }

private:
    std::shared_ptr<const std::vector<float>> _data;
};

// A 16-bit PCM WAVE file of the given interleaved samples (clipped to -1..1): fixtures and
// tools.
std::string encode_wav16(const std::vector<float>& interleaved, int channels, int rate);

}  // namespace eng
