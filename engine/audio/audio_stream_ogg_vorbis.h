// Ogg Vorbis sound: the file's bytes stay in memory and each play decodes them as it goes,
// so a long song costs its compressed size, not minutes of PCM.
#pragma once

#include "engine/audio/audio_stream.h"

#include <string>

namespace eng {

class AudioStreamOggVorbis : public AudioStream {
public:
    // nullptr when the bytes are no Vorbis stream.
    static Ref<AudioStreamOggVorbis> from_bytes(std::string bytes);

    const char* get_class() const override { return "AudioStreamOggVorbis"; }
    std::unique_ptr<AudioStreamPlayback> instantiate_playback() const override;

private:
    std::shared_ptr<const std::string> _bytes;
};

}  // namespace eng
