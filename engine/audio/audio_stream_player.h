// A non-positional sound player node (music, interface sounds). It holds its sound while
// its node cannot process, so a pausable player stops with the tree and resumes after.
#pragma once

#include "engine/audio/audio_player_core.h"
#include "engine/scene/node.h"

namespace eng {

class AudioStreamPlayer : public Node, public AudioPlayerLink {
public:
    AudioStreamPlayer() = default;
    explicit AudioStreamPlayer(std::string name) : Node(std::move(name)) {}
    const char* get_class() const override { return "AudioStreamPlayer"; }

    // A new stream stops the old sound.
    void set_stream(Ref<AudioStream> s);
    const Ref<AudioStream>& get_stream() const { return _core.stream; }
    void set_volume_db(float db);
    float get_volume_db() const { return _core.volume_db; }
    void set_pitch_scale(float p);
    float get_pitch_scale() const { return _core.pitch_scale; }
    // A bus that does not exist plays on "Master".
    void set_bus(const std::string& bus);
    const std::string& get_bus() const { return _core.bus; }

    // Starts (or restarts) from a position in seconds and clears stream_paused.
    void play(double from_position = 0.0);
    void stop();
    // True from play() until stop() or the end of the sound, also while held by a pause.
    bool is_playing() const { return _core.is_playing(); }
    double get_playback_position() const { return _core.get_position(); }
    void seek(double seconds) { _core.seek(seconds); }
    void set_stream_paused(bool paused);
    bool get_stream_paused() const { return _core.stream_paused; }

    // Plays on entering the tree.
    bool autoplay = false;

    // Emitted on the main thread (in AudioServer::advance) after a sound ran out.
    Signal<> finished;

    void _enter_tree() override;
    void _exit_tree() override;
    void _audio_sync() override;

private:
    bool _held() const { return !is_inside_tree() || !can_process(); }
    AudioPlayerCore _core;
};

}  // namespace eng
