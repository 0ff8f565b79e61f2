// What the flat and the positional player share: the stream, volume, pitch and bus, and one
// voice on the server. The node classes only decide gains and whether the sound is held.
#pragma once

#include "engine/audio/audio_server.h"

#include <string>

namespace eng {

class AudioPlayerCore {
public:
    ~AudioPlayerCore() { stop(); }

    Ref<AudioStream> stream;
    float volume_db = 0.0f;
    float pitch_scale = 1.0f;
    std::string bus = "Master";
    bool stream_paused = false;

    // gains and held are the node's view at this moment.
    void play(double from, float gain_l, float gain_r, bool held);
    void stop();
    bool is_playing() const;
    double get_position() const;
    void seek(double seconds);
    // Pushes the settings to the voice; true once when the sound has run out (the node then
    // emits finished).
    bool update(float gain_l, float gain_r, bool held);

private:
    AudioServer::VoiceParams _params(float gain_l, float gain_r, bool held) const;

    // The server is ours only while it is current and has the serial we started on.
    AudioServer* _live() const;

    AudioServer* _server = nullptr;
    uint64_t _serial = 0;
    AudioServer::VoiceId _voice = 0;
};

}  // namespace eng
