// A positional sound player node: its volume falls with the distance from the listener
// (inverse distance scaled by unit_size, silent beyond max_distance) and it pans toward the
// side it is on. Holds its sound while its node cannot process, like the flat player.
#pragma once

#include "engine/audio/audio_player_core.h"
#include "engine/scene/node3d.h"

namespace eng {

class AudioStreamPlayer3D : public Node3D, public AudioPlayerLink {
public:
    AudioStreamPlayer3D() = default;
    explicit AudioStreamPlayer3D(std::string name) : Node3D(std::move(name)) {}
    const char* get_class() const override { return "AudioStreamPlayer3D"; }

    void set_stream(Ref<AudioStream> s);
    const Ref<AudioStream>& get_stream() const { return _core.stream; }
    void set_volume_db(float db);
    float get_volume_db() const { return _core.volume_db; }
    void set_pitch_scale(float p);
    float get_pitch_scale() const { return _core.pitch_scale; }
    void set_bus(const std::string& bus);
    const std::string& get_bus() const { return _core.bus; }

    void play(double from_position = 0.0);
    void stop();
    bool is_playing() const { return _core.is_playing(); }
    double get_playback_position() const { return _core.get_position(); }
    void seek(double seconds) { _core.seek(seconds); }
    void set_stream_paused(bool paused);
    bool get_stream_paused() const { return _core.stream_paused; }

    // Distance at which the sound plays at volume_db; closer is louder up to max_db.
    float unit_size = 10.0f;
    // Beyond this the sound is silent; 0 means no limit.
    float max_distance = 0.0f;
    // Ceiling of the distance gain in dB.
    float max_db = 3.0f;
    // 0 keeps both ears equal; 1 silences the far ear for a sound fully to one side.
    float panning_strength = 0.7f;
    bool autoplay = false;

    Signal<> finished;

    // Per-ear linear gains for the present listener and position (volume included).
    Vec2 compute_gains() const;

    void _enter_tree() override;
    void _exit_tree() override;
    void _audio_sync() override;

private:
    bool _held() const { return !is_inside_tree() || !can_process(); }
    AudioPlayerCore _core;
};

}  // namespace eng
