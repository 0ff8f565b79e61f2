// MP3 sound: the file's bytes stay in memory and each play decodes them with libmpg123 as it
// goes.
#pragma once

#include "engine/audio/audio_stream.h"

#include <string>

namespace eng {

class AudioStreamMP3 : public AudioStream {
public:
    // nullptr when libmpg123 finds no audio in the bytes.
    static Ref<AudioStreamMP3> from_bytes(std::string bytes);

    const char* get_class() const override { return "AudioStreamMP3"; }
    std::unique_ptr<AudioStreamPlayback> instantiate_playback() const override;

private:
    std::shared_ptr<const std::string> _bytes;
};

}  // namespace eng
