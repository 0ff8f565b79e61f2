// The mixer: named buses with volume, mute and effects, the playing voices, the listener,
// and the output (the SDL audio device, or a null sink driven in simulated time).
#pragma once

#include "engine/audio/audio_effect.h"
#include "engine/audio/audio_stream.h"
#include "engine/scene/math.h"

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

namespace eng {

// What the server calls once per advance() on every live player (pause, 3D gains, finished).
class AudioPlayerLink {
public:
    virtual ~AudioPlayerLink();
    virtual void _audio_sync() = 0;

protected:
    AudioPlayerLink();
};

class AudioServer {
public:
    // Starts on the null sink with the buses "Master", "Music" and "SFX" (both to Master).
    explicit AudioServer(int mix_rate = 44100);
    ~AudioServer();
    AudioServer(const AudioServer&) = delete;
    AudioServer& operator=(const AudioServer&) = delete;

    // The server made last and still alive; players use it.
    static AudioServer* get();
    // Unique per server made in this run (a new server may reuse an old one's address).
    uint64_t get_serial() const { return _serial; }

    // --- output
    // Opens the default SDL output at the mix rate and starts pulling mix() from SDL's
    // thread. False (and the null sink stays) when there is no device.
    bool open_device();
    void close_device();
    bool has_device() const { return _device != 0; }
    int get_mix_rate() const { return _rate; }
    // Once per frame on the main thread: brings every player up to date and, on the null
    // sink, moves playback on by `seconds` of simulated time. Only what an analyser hears is
    // mixed there; every voice still advances and ends as if it had been.
    void advance(double seconds);
    // Mixes interleaved stereo into `out` (the device callback, and tests).
    void mix(float* out, int frames);
    // Seconds of sound mixed since the server was made.
    double get_mixed_time() const;

    // --- buses. Index 0 is "Master"; a bus sends to a bus before it.
    int get_bus_count() const;
    int get_bus_index(const std::string& name) const;  // -1 when missing
    std::string get_bus_name(int bus) const;
    // Appends a bus (or finds one of that name) and gives its index.
    int add_bus(const std::string& name, const std::string& send = "Master");
    void set_bus_send(int bus, const std::string& send);
    std::string get_bus_send(int bus) const;
    void set_bus_volume_db(int bus, float db);
    float get_bus_volume_db(int bus) const;
    void set_bus_mute(int bus, bool mute);
    bool is_bus_mute(int bus) const;
    void add_bus_effect(int bus, Ref<AudioEffect> effect, int at = -1);
    void remove_bus_effect(int bus, int index);
    int get_bus_effect_count(int bus) const;
    Ref<AudioEffect> get_bus_effect(int bus, int index) const;
    // The first effect of that type on the bus, or null.
    template <class T>
    Ref<T> find_bus_effect(int bus) const {
        for (int i = 0, n = get_bus_effect_count(bus); i < n; ++i)
            if (auto e = std::dynamic_pointer_cast<T>(get_bus_effect(bus, i))) return e;
        return nullptr;
    }

    // --- the listener: the current camera's global transform, set by the app each frame.
    void set_listener_transform(const Transform3D& t) {
        _listener = t;
        _ear_valid = false;
    }
    const Transform3D& get_listener_transform() const { return _listener; }
    // The inverse of the listener without its scale (a scaled camera must not shrink
    // distances): what 3D players read positions in, worked out once per change.
    const Transform3D& get_ear_inverse() const;

    // --- voices: one play of a stream. Ids are unique for the whole run.
    using VoiceId = uint64_t;
    struct VoiceParams {
        float gain_l = 1.0f, gain_r = 1.0f;  // linear
        float pitch = 1.0f;
        int bus = 0;
        bool paused = false;
    };
    VoiceId voice_start(const Ref<AudioStream>& stream, double from_seconds, const VoiceParams& p);
    void voice_update(VoiceId id, const VoiceParams& p);
    void voice_stop(VoiceId id);
    // True until the stream ran out (a looping one never does) or it was stopped.
    bool voice_is_active(VoiceId id) const;
    // Seconds into the stream of the frame being mixed; wraps with the loop.
    double voice_get_position(VoiceId id) const;
    void voice_seek(VoiceId id, double seconds);
    int get_voice_count() const;

    struct Voice;
    struct Bus;

private:
    static void _sdl_callback(void* self, uint8_t* stream, int len);
    // Null `out`: the null sink, where only what reaches a listening effect is computed.
    void _mix_locked(float* out, int frames);
    int _bus_index_locked(const std::string& name) const;

    int _rate;
    uint64_t _serial;
    mutable std::mutex _mx;
    std::vector<std::unique_ptr<Bus>> _buses;
    std::unordered_map<VoiceId, std::unique_ptr<Voice>> _voices;
    Transform3D _listener;
    mutable Transform3D _ear_inverse;
    mutable bool _ear_valid = false;
    uint32_t _device = 0;
    int _device_delay = 0;
    double _pending = 0.0;
    uint64_t _mixed = 0;
    std::vector<int> _runs, _targets;  // per bus, for the block being mixed
    std::vector<char> _sends;
};

}  // namespace eng
