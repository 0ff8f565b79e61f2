// Distance gain and pan from the listener, worked out again at every sync, so moving
// sounds and a turning camera follow frame by frame.
#include "engine/audio/audio_stream_player_3d.h"

#include "engine/audio/audio_db.h"

#include <algorithm>

namespace eng {

void AudioStreamPlayer3D::set_stream(Ref<AudioStream> s) {
    // Setting the same stream again leaves a running sound alone.
    if (s == _core.stream) return;
    _core.stop();
    _core.stream = std::move(s);
}

void AudioStreamPlayer3D::set_volume_db(float db) {
    _core.volume_db = db;
    _audio_sync();
}

void AudioStreamPlayer3D::set_pitch_scale(float p) {
    _core.pitch_scale = p;
    _audio_sync();
}

void AudioStreamPlayer3D::set_bus(const std::string& bus) {
    _core.bus = bus;
    _audio_sync();
}

Vec2 AudioStreamPlayer3D::compute_gains() const {
    AudioServer* s = AudioServer::get();
    Vec3 pos = is_inside_tree() ? get_global_position() : get_position();
    // Brings the position into the listener's space. With no audio server the listener counts as
    // standing at the origin, unturned.
    Vec3 local = s ? s->get_ear_inverse().xform(pos) : pos;
    float d = glm::length(local);
    if (max_distance > 0.0f && d > max_distance) return Vec2(0.0f);
    // With unit_size 10, a distance of 20 gives a ratio of 0.5 and a distance of 5 gives 2, before
    // max_db caps the result. The small floors keep out a division by zero and a ratio of zero.
    float att = std::min(linear_to_db(std::max(unit_size, 1e-4f) / std::max(d, 1e-4f)), max_db);
    float g = db_to_linear(_core.volume_db + att);
    float pan = d > 1e-4f ? std::clamp(local.x / d, -1.0f, 1.0f) : 0.0f;
    float k = std::clamp(panning_strength, 0.0f, 1.0f);
    // Only the far ear is turned down. At pan 1 and strength 0.7 the gains are 0.3 * g and g; at
    // pan 0 both are g.
    return {g * (pan > 0.0f ? 1.0f - pan * k : 1.0f), g * (pan < 0.0f ? 1.0f + pan * k : 1.0f)};
}

void AudioStreamPlayer3D::play(double from) {
    Vec2 g = compute_gains();
    _core.play(from, g.x, g.y, _held());
}

void AudioStreamPlayer3D::stop() { _core.stop(); }

void AudioStreamPlayer3D::set_stream_paused(bool paused) {
    _core.stream_paused = paused;
    _audio_sync();
}

void AudioStreamPlayer3D::_enter_tree() {
    if (autoplay && !_core.is_playing()) play();
}

void AudioStreamPlayer3D::_exit_tree() { _core.stop(); }

void AudioStreamPlayer3D::_audio_sync() {
    Vec2 g = compute_gains();
    // update returning true marks the end of the sound, and this is where it becomes the signal.
    if (_core.update(g.x, g.y, _held())) finished.emit();
}

}  // namespace eng
