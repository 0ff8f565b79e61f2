// Voice bookkeeping for the players. A voice belongs to the server that was current when it
// started; if that server is gone, the player simply holds nothing.
#include "engine/audio/audio_player_core.h"

#include <algorithm>
#include <cmath>

namespace eng {

AudioServer::VoiceParams AudioPlayerCore::_params(float gl, float gr, bool held) const {
    AudioServer::VoiceParams p;
    p.gain_l = std::isfinite(gl) ? gl : 0.0f;
    p.gain_r = std::isfinite(gr) ? gr : 0.0f;
    p.pitch = std::isfinite(pitch_scale) ? std::clamp(pitch_scale, 0.01f, 16.0f) : 1.0f;
    int b = _server ? _server->get_bus_index(bus) : 0;
    p.bus = b < 0 ? 0 : b;  // an unknown bus plays on Master
    p.paused = held || stream_paused;
    return p;
}

AudioServer* AudioPlayerCore::_live() const {
    AudioServer* s = AudioServer::get();
    return s && s == _server && s->get_serial() == _serial ? s : nullptr;
}

void AudioPlayerCore::play(double from, float gl, float gr, bool held) {
    stop();
    _server = AudioServer::get();
    if (!_server || !stream) {
        _server = nullptr;
        return;
    }
    _serial = _server->get_serial();
    stream_paused = false;
    _voice = _server->voice_start(stream, std::max(0.0, from), _params(gl, gr, held));
    if (!_voice) _server = nullptr;
}

void AudioPlayerCore::stop() {
    if (_voice && _live()) _server->voice_stop(_voice);
    _server = nullptr;
    _voice = 0;
}

bool AudioPlayerCore::is_playing() const {
    return _voice && _live() && _server->voice_is_active(_voice);
}

double AudioPlayerCore::get_position() const {
    return _voice && _live() ? _server->voice_get_position(_voice) : 0.0;
}

void AudioPlayerCore::seek(double seconds) {
    if (_voice && _live()) _server->voice_seek(_voice, seconds);
}

bool AudioPlayerCore::update(float gl, float gr, bool held) {
    if (!_voice) return false;
    if (!_live()) {  // the server went away under us
        _server = nullptr;
        _voice = 0;
        return false;
    }
    if (!_server->voice_is_active(_voice)) {
        stop();
        return true;
    }
    _server->voice_update(_voice, _params(gl, gr, held));
    return false;
}

}  // namespace eng
