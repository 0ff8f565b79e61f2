// Mixing: voices resample (linear) into their bus, buses run their effects, volume and mute
// and add into the bus they send to, Master goes out. One mutex guards voices and buses; the
// device thread holds it for one block at a time.
#include "engine/audio/audio_server.h"

#include "engine/audio/audio_db.h"

#include <SDL.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <unordered_set>

namespace eng {

namespace {

constexpr int BLOCK = 512;   // frames per internal mix step
constexpr int CHUNK = 1024;  // source frames a voice decodes ahead

AudioServer* g_current = nullptr;
std::atomic<uint64_t> g_next_voice{1};

std::unordered_set<AudioPlayerLink*>& players() {
    static std::unordered_set<AudioPlayerLink*> s;
    return s;
}
std::vector<AudioPlayerLink*>& player_order() {
    static std::vector<AudioPlayerLink*> v;
    return v;
}

}  // namespace

AudioPlayerLink::AudioPlayerLink() {
    players().insert(this);
    player_order().push_back(this);
}

AudioPlayerLink::~AudioPlayerLink() {
    players().erase(this);
    auto& v = player_order();
    v.erase(std::remove(v.begin(), v.end(), this), v.end());
}

struct AudioServer::Bus {
    std::string name;
    std::string send;
    float volume_db = 0.0f;
    bool mute = false;
    std::vector<Ref<AudioEffect>> effects;
    std::vector<float> buf;
    // Gain actually applied at the end of the last block; ramps avoid clicks on changes.
    float applied = -1.0f;
};

struct AudioServer::Voice {
    Ref<AudioStream> stream;
    std::unique_ptr<AudioStreamPlayback> pb;
    VoiceParams p;
    float cur_l = 0, cur_r = 0;
    bool fresh = true;
    bool ended = false;
    bool tail = false;  // the silent frame after the last one was appended
    bool hollow = false;  // some buffered frames were skipped, not decoded
    std::vector<float> buf = std::vector<float>(size_t(CHUNK) * 2);
    std::vector<int64_t> idx = std::vector<int64_t>(size_t(CHUNK));
    int count = 0;
    double pos = 0.0;  // into buf, in source frames

    // `skip`: the frames are counted and indexed but not decoded.
    int fill(bool skip) {
        int total = 0;
        bool empty_after_loop = false;
        while (count < CHUNK) {
            int64_t start = pb->tell();
            int n = skip ? pb->skip(CHUNK - count) : pb->read(&buf[size_t(count) * 2], CHUNK - count);
            if (skip && n > 0) hollow = true;
            for (int k = 0; k < n; ++k) idx[size_t(count + k)] = start + k;
            count += n;
            total += n;
            if (n > 0) {
                empty_after_loop = false;
                continue;
            }
            if (!stream->has_loop() || empty_after_loop) break;
            pb->seek_frame(int64_t(std::llround(stream->get_loop_offset() * stream->get_sample_rate())));
            empty_after_loop = true;  // a loop that yields nothing ends rather than spins
        }
        return total;
    }

    // Makes frames floor(pos) and floor(pos)+1 available; false at the end of the sound.
    bool refill(bool skip) {
        int drop = std::min(int(pos), count);
        if (drop > 0) {
            std::memmove(buf.data(), buf.data() + size_t(drop) * 2, sizeof(float) * 2 * size_t(count - drop));
            std::memmove(idx.data(), idx.data() + drop, sizeof(int64_t) * size_t(count - drop));
            count -= drop;
            pos -= drop;
        }
        while (int(pos) + 1 >= count) {
            if (count == CHUNK) {  // skipping faster than a chunk: drop what was passed
                int d = std::min(int(pos), count);
                std::memmove(buf.data(), buf.data() + size_t(d) * 2, sizeof(float) * 2 * size_t(count - d));
                std::memmove(idx.data(), idx.data() + d, sizeof(int64_t) * size_t(count - d));
                count -= d;
                pos -= d;
            }
            if (fill(skip) > 0) continue;
            if (tail || count == 0) return false;
            buf[size_t(count) * 2] = buf[size_t(count) * 2 + 1] = 0.0f;
            idx[size_t(count)] = idx[size_t(count - 1)] + 1;
            ++count;
            tail = true;
        }
        return true;
    }

    void seek(double seconds) {
        int64_t f = int64_t(std::llround(std::max(0.0, seconds) * stream->get_sample_rate()));
        pb->seek_frame(f);
        count = 0;
        pos = 0.0;
        tail = false;
        ended = false;
        hollow = false;
    }

    // Before skipped frames would be heard: decodes again from the frame being played, which
    // keeps every index (a loop comes back at the same frame).
    void unhollow() {
        hollow = false;
        if (count == 0) return;
        const int i0 = std::clamp(int(pos), 0, count - 1);
        if (tail && i0 == count - 1) {  // only the silent frame after the end is left
            buf[0] = buf[1] = 0.0f;
            idx[0] = idx[size_t(i0)];
            count = 1;
            pos -= i0;
            return;
        }
        pb->seek_frame(idx[size_t(i0)]);
        count = 0;
        pos -= i0;
        tail = false;
    }

    double position() const {
        int rate = stream->get_sample_rate();
        if (rate <= 0) return 0.0;
        int i0 = int(pos);
        if (count == 0 || i0 >= count) return double(pb->tell()) / rate;
        return (double(idx[size_t(i0)]) + (pos - i0)) / rate;
    }

    // Null `out` moves through the frames without mixing them, or decoding them.
    void render(float* out, int frames, int mix_rate) {
        const bool skip = out == nullptr;
        if (!skip && hollow) unhollow();
        double step = double(stream->get_sample_rate()) / mix_rate * std::clamp(p.pitch, 0.01f, 16.0f);
        if (fresh) cur_l = p.gain_l, cur_r = p.gain_r, fresh = false;
        float dl = (p.gain_l - cur_l) / frames, dr = (p.gain_r - cur_r) / frames;
        float gl = cur_l, gr = cur_r;
        if (skip && step == 1.0 && pos == std::floor(pos)) {
            // Whole frames at the source's own rate: a run up to the buffer's end moves at once,
            // as exactly as one frame at a time.
            for (int left = frames; left > 0;) {
                if (int(pos) + 1 >= count && !refill(true)) {
                    ended = true;
                    break;
                }
                const int k = std::min(left, count - 1 - int(pos));
                pos += k;
                left -= k;
            }
            frames = 0;
        }
        for (int i = 0; i < frames; ++i) {
            if (int(pos) + 1 >= count && !refill(skip)) {
                ended = true;
                break;
            }
            if (out) {
                int i0 = int(pos);
                float f = float(pos - i0);
                const float* a = &buf[size_t(i0) * 2];
                gl += dl, gr += dr;
                out[2 * i] += (a[0] + (a[2] - a[0]) * f) * gl;
                out[2 * i + 1] += (a[1] + (a[3] - a[1]) * f) * gr;
            }
            pos += step;
        }
        // Report the end as soon as the last frame is out, not one block later.
        if (!ended && int(pos) + 1 >= count && !refill(skip)) ended = true;
        cur_l = p.gain_l, cur_r = p.gain_r;
    }
};

AudioServer::AudioServer(int mix_rate) : _rate(mix_rate > 0 ? mix_rate : 44100), _serial(g_next_voice++) {
    for (const char* n : {"Master", "Music", "SFX"}) {
        auto b = std::make_unique<Bus>();
        b->name = n;
        b->send = _buses.empty() ? "" : "Master";
        _buses.push_back(std::move(b));
    }
    g_current = this;
}

AudioServer::~AudioServer() {
    close_device();
    if (g_current == this) g_current = nullptr;
}

AudioServer* AudioServer::get() { return g_current; }

// --- output

void AudioServer::_sdl_callback(void* self, uint8_t* stream, int len) {
    static_cast<AudioServer*>(self)->mix(reinterpret_cast<float*>(stream), len / int(2 * sizeof(float)));
}

bool AudioServer::open_device() {
    if (_device) return true;
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) return false;
    SDL_AudioSpec want{}, have{};
    want.freq = _rate;
    want.format = AUDIO_F32SYS;
    want.channels = 2;
    want.samples = 1024;
    want.callback = &AudioServer::_sdl_callback;
    want.userdata = this;
    // No changes allowed: SDL converts to whatever the hardware wants.
    SDL_AudioDeviceID dev = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
    if (dev == 0) {
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        return false;
    }
    {
        std::lock_guard lk(_mx);
        _device = dev;
        _device_delay = have.samples;
    }
    SDL_PauseAudioDevice(dev, 0);
    return true;
}

void AudioServer::close_device() {
    if (!_device) return;
    SDL_CloseAudioDevice(_device);  // waits for a running callback
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    std::lock_guard lk(_mx);
    _device = 0;
    _device_delay = 0;
}

void AudioServer::advance(double seconds) {
    // Players first, so a pause of the tree this frame already holds the music back.
    std::vector<AudioPlayerLink*> order = player_order();
    for (AudioPlayerLink* p : order)
        if (players().count(p)) p->_audio_sync();
    if (_device || !(seconds > 0.0)) return;
    _pending += seconds * _rate;
    int64_t n = int64_t(_pending);
    _pending -= double(n);
    std::lock_guard lk(_mx);
    while (n > 0) {
        int k = int(std::min<int64_t>(n, BLOCK));
        _mix_locked(nullptr, k);
        n -= k;
    }
}

const Transform3D& AudioServer::get_ear_inverse() const {
    if (!_ear_valid) {
        Transform3D ear = _listener;
        ear.basis = basis_orthonormalized(ear.basis);
        _ear_inverse = ear.affine_inverse();
        _ear_valid = true;
    }
    return _ear_inverse;
}

double AudioServer::get_mixed_time() const {
    std::lock_guard lk(_mx);
    return double(_mixed) / _rate;
}

void AudioServer::mix(float* out, int frames) {
    std::lock_guard lk(_mx);
    while (frames > 0) {
        int k = std::min(frames, BLOCK);
        _mix_locked(out, k);
        out += 2 * k;
        frames -= k;
    }
}

void AudioServer::_mix_locked(float* out, int frames) {
    const size_t len = size_t(frames) * 2;
    const int nb = int(_buses.size());
    // Per bus: how many of its effects run, and whether it adds into the bus it sends to.
    // Heard, everything does. On the null sink a bus runs up to its last listening effect,
    // and sends only when its target needs its input (buses send to buses before them).
    auto& runs = _runs;
    auto& sends = _sends;
    auto& targets = _targets;
    runs.assign(size_t(nb), 0);
    sends.assign(size_t(nb), 0);
    targets.assign(size_t(nb), 0);
    for (int i = 0; i < nb; ++i) {
        Bus& b = *_buses[size_t(i)];
        if (i > 0) {
            int to = _bus_index_locked(b.send);
            targets[size_t(i)] = to >= 0 && to < i ? to : 0;
        }
        if (out) {
            runs[size_t(i)] = int(b.effects.size());
            sends[size_t(i)] = i > 0;
            continue;
        }
        for (int e = int(b.effects.size()); e-- > 0;)
            if (b.effects[size_t(e)]->listens()) {
                runs[size_t(i)] = e + 1;
                break;
            }
    }
    // Targets come before their senders, so each target's need is settled when its
    // senders are reached.
    if (!out)
        for (int i = 1; i < nb; ++i) {
            const size_t t = size_t(targets[size_t(i)]);
            if (runs[t] > 0 || sends[t]) {
                sends[size_t(i)] = 1;
                runs[size_t(i)] = int(_buses[size_t(i)]->effects.size());
            }
        }
    auto live = [&](int i) { return runs[size_t(i)] > 0 || sends[size_t(i)] || (out && i == 0); };
    for (int i = 0; i < nb; ++i)
        if (live(i)) {
            auto& buf = _buses[size_t(i)]->buf;
            buf.resize(len);
            std::fill(buf.begin(), buf.end(), 0.0f);
        }
    for (auto& [id, v] : _voices) {
        if (v->ended || v->p.paused) continue;
        int bus = v->p.bus >= 0 && v->p.bus < nb ? v->p.bus : 0;
        v->render(live(bus) ? _buses[size_t(bus)]->buf.data() : nullptr, frames, _rate);
    }
    AudioEffectContext ctx{_rate, _device ? _device_delay : 0};
    for (int i = nb - 1; i >= 0; --i) {
        Bus& b = *_buses[size_t(i)];
        float g = b.mute ? 0.0f : db_to_linear(b.volume_db);
        float g0 = b.applied < 0.0f ? g : b.applied;
        b.applied = g;
        if (!live(i)) continue;
        for (int e = 0; e < runs[size_t(i)]; ++e) b.effects[size_t(e)]->process(b.buf.data(), frames, ctx);
        float dg = (g - g0) / frames;
        if (i > 0) {
            if (!sends[size_t(i)]) continue;
            float* dst = _buses[size_t(targets[size_t(i)])]->buf.data();
            for (int f = 0; f < frames; ++f) {
                float gf = g0 + dg * (f + 1);
                dst[2 * f] += b.buf[2 * size_t(f)] * gf;
                dst[2 * f + 1] += b.buf[2 * size_t(f) + 1] * gf;
            }
        } else if (out) {
            for (int f = 0; f < frames; ++f) {
                float gf = g0 + dg * (f + 1);
                out[2 * f] = std::clamp(b.buf[2 * size_t(f)] * gf, -1.0f, 1.0f);
                out[2 * f + 1] = std::clamp(b.buf[2 * size_t(f) + 1] * gf, -1.0f, 1.0f);
            }
        }
    }
    _mixed += uint64_t(frames);
}

// --- buses

int AudioServer::_bus_index_locked(const std::string& name) const {
    for (size_t i = 0; i < _buses.size(); ++i)
        if (_buses[i]->name == name) return int(i);
    return -1;
}

int AudioServer::get_bus_count() const {
    std::lock_guard lk(_mx);
    return int(_buses.size());
}

int AudioServer::get_bus_index(const std::string& name) const {
    std::lock_guard lk(_mx);
    return _bus_index_locked(name);
}

std::string AudioServer::get_bus_name(int bus) const {
    std::lock_guard lk(_mx);
    return bus >= 0 && bus < int(_buses.size()) ? _buses[size_t(bus)]->name : std::string();
}

int AudioServer::add_bus(const std::string& name, const std::string& send) {
    std::lock_guard lk(_mx);
    int at = _bus_index_locked(name);
    if (at >= 0) return at;
    auto b = std::make_unique<Bus>();
    b->name = name;
    b->send = send;
    _buses.push_back(std::move(b));
    return int(_buses.size()) - 1;
}

void AudioServer::set_bus_send(int bus, const std::string& send) {
    std::lock_guard lk(_mx);
    if (bus > 0 && bus < int(_buses.size())) _buses[size_t(bus)]->send = send;
}

std::string AudioServer::get_bus_send(int bus) const {
    std::lock_guard lk(_mx);
    return bus >= 0 && bus < int(_buses.size()) ? _buses[size_t(bus)]->send : std::string();
}

void AudioServer::set_bus_volume_db(int bus, float db) {
    std::lock_guard lk(_mx);
    if (bus >= 0 && bus < int(_buses.size()) && std::isfinite(db)) _buses[size_t(bus)]->volume_db = db;
}

float AudioServer::get_bus_volume_db(int bus) const {
    std::lock_guard lk(_mx);
    return bus >= 0 && bus < int(_buses.size()) ? _buses[size_t(bus)]->volume_db : 0.0f;
}

void AudioServer::set_bus_mute(int bus, bool mute) {
    std::lock_guard lk(_mx);
    if (bus >= 0 && bus < int(_buses.size())) _buses[size_t(bus)]->mute = mute;
}

bool AudioServer::is_bus_mute(int bus) const {
    std::lock_guard lk(_mx);
    return bus >= 0 && bus < int(_buses.size()) && _buses[size_t(bus)]->mute;
}

void AudioServer::add_bus_effect(int bus, Ref<AudioEffect> effect, int at) {
    if (!effect) return;
    std::lock_guard lk(_mx);
    if (bus < 0 || bus >= int(_buses.size())) return;
    auto& fx = _buses[size_t(bus)]->effects;
    if (at < 0 || at > int(fx.size())) at = int(fx.size());
    fx.insert(fx.begin() + at, std::move(effect));
}

void AudioServer::remove_bus_effect(int bus, int index) {
    Ref<AudioEffect> gone;  // released outside the lock
    std::lock_guard lk(_mx);
    if (bus < 0 || bus >= int(_buses.size())) return;
    auto& fx = _buses[size_t(bus)]->effects;
    if (index < 0 || index >= int(fx.size())) return;
    gone = fx[size_t(index)];
    fx.erase(fx.begin() + index);
}

int AudioServer::get_bus_effect_count(int bus) const {
    std::lock_guard lk(_mx);
    return bus >= 0 && bus < int(_buses.size()) ? int(_buses[size_t(bus)]->effects.size()) : 0;
}

Ref<AudioEffect> AudioServer::get_bus_effect(int bus, int index) const {
    std::lock_guard lk(_mx);
    if (bus < 0 || bus >= int(_buses.size())) return nullptr;
    auto& fx = _buses[size_t(bus)]->effects;
    return index >= 0 && index < int(fx.size()) ? fx[size_t(index)] : nullptr;
}

// --- voices

AudioServer::VoiceId AudioServer::voice_start(const Ref<AudioStream>& stream, double from, const VoiceParams& p) {
    if (!stream || stream->get_sample_rate() <= 0) return 0;
    // Opening a decoder may scan the file: done before taking the lock.
    auto v = std::make_unique<Voice>();
    v->stream = stream;
    v->pb = stream->instantiate_playback();
    if (!v->pb) return 0;
    v->p = p;
    v->seek(from);
    VoiceId id = g_next_voice++;
    std::lock_guard lk(_mx);
    _voices.emplace(id, std::move(v));
    return id;
}

void AudioServer::voice_update(VoiceId id, const VoiceParams& p) {
    std::lock_guard lk(_mx);
    auto it = _voices.find(id);
    if (it != _voices.end()) it->second->p = p;
}

void AudioServer::voice_stop(VoiceId id) {
    std::unique_ptr<Voice> gone;  // decoder freed outside the lock
    std::lock_guard lk(_mx);
    auto it = _voices.find(id);
    if (it == _voices.end()) return;
    gone = std::move(it->second);
    _voices.erase(it);
}

bool AudioServer::voice_is_active(VoiceId id) const {
    std::lock_guard lk(_mx);
    auto it = _voices.find(id);
    return it != _voices.end() && !it->second->ended;
}

double AudioServer::voice_get_position(VoiceId id) const {
    std::lock_guard lk(_mx);
    auto it = _voices.find(id);
    return it == _voices.end() ? 0.0 : it->second->position();
}

void AudioServer::voice_seek(VoiceId id, double seconds) {
    std::lock_guard lk(_mx);
    auto it = _voices.find(id);
    if (it != _voices.end()) it->second->seek(seconds);
}

int AudioServer::get_voice_count() const {
    std::lock_guard lk(_mx);
    return int(_voices.size());
}

}  // namespace eng
