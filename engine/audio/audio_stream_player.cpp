// The flat player: the same gain in both channels, the player's volume on its bus.
#include "engine/audio/audio_stream_player.h"

#include "engine/audio/audio_db.h"

namespace eng {

void AudioStreamPlayer::set_stream(Ref<AudioStream> s) {
    if (s == _core.stream) return;
    _core.stop();
    _core.stream = std::move(s);
}

void AudioStreamPlayer::set_volume_db(float db) {
    _core.volume_db = db;
    _audio_sync();
}

void AudioStreamPlayer::set_pitch_scale(float p) {
    _core.pitch_scale = p;
    _audio_sync();
}

void AudioStreamPlayer::set_bus(const std::string& bus) {
    _core.bus = bus;
    _audio_sync();
}

void AudioStreamPlayer::play(double from) {
    float g = db_to_linear(_core.volume_db);
    _core.play(from, g, g, _held());
}

void AudioStreamPlayer::stop() { _core.stop(); }

void AudioStreamPlayer::set_stream_paused(bool paused) {
    _core.stream_paused = paused;
    _audio_sync();
}

void AudioStreamPlayer::_enter_tree() {
    if (autoplay && !_core.is_playing()) play();
}

// Leaving the tree ends the sound, as freeing the node would.
void AudioStreamPlayer::_exit_tree() { _core.stop(); }

void AudioStreamPlayer::_audio_sync() {
    float g = db_to_linear(_core.volume_db);
    if (_core.update(g, g, _held())) finished.emit();
}

}  // namespace eng
