// Beat detection on the Music bus's bass band and the per-frame pulse of what was collected
// half a second after the world started.
#include "dress/song_pulse.h"

#include "dress/dress_kit.h"
#include "dress/dress_world.h"
#include "engine/audio/audio_effect.h"
#include "engine/audio/audio_server.h"
#include "engine/render/environment.h"
#include "engine/render/light_3d.h"
#include "engine/scene/scene_tree.h"

#include <algorithm>

using namespace eng;

std::shared_ptr<AudioEffectSpectrumAnalyzer> SongPulse::_analyser() {
    AudioServer* server = AudioServer::get();
    if (!server) return nullptr;
    int bus = server->get_bus_index("Music");
    if (bus < 0) return nullptr;
    return server->find_bus_effect<AudioEffectSpectrumAnalyzer>(bus);
}

void SongPulse::_ready() {
    _heard = !get_tree()->never_drawn || heard_headless;
    AudioServer* server = AudioServer::get();
    if (!server) return;
    int bus = server->get_bus_index("Music");
    if (bus < 0) return;
    // Later worlds find this one: the analyser stays on the bus for the whole run.
    if (auto an = server->find_bus_effect<AudioEffectSpectrumAnalyzer>(bus)) {
        an->set_heard(_heard);
        return;
    }
    auto an = std::make_shared<AudioEffectSpectrumAnalyzer>();
    an->set_buffer_length(0.1f);
    an->set_fft_size(1024);
    an->set_heard(_heard);
    server->add_bus_effect(bus, an);
}

void SongPulse::_exit_tree() {
    // The materials outlive the world; leaving them raised by a kick would carry the glow
    // into the loading screen.
    for (const PulsedMaterial& pm : _mats)
        if (auto m = pm.mat.lock()) m->emission_energy_multiplier = pm.base;
}

void SongPulse::_process(double dt) {
    if (!_collected) {
        _scan_t -= dt;
        if (_scan_t <= 0.0) _collect();
    }
    if (!_heard) return;
    auto an = _analyser();
    if (!an) return;
    Vec2 mag = an->get_magnitude_for_frequency_range(BAND_LO, BAND_HI);
    _beat((double(mag.x) + double(mag.y)) * 0.5, dt);
}

void SongPulse::_beat(double e, double dt) {
    peak = std::max(peak, e);
    // Clamped so a long frame lands on e instead of overshooting past it.
    _avg += (e - _avg) * std::min(AVG_RATE * dt, 1.0);
    bool hit = e > HIT_RATIO * _avg && e > FLOOR;
    if (hit && kick < REARM) {
        kick = 1.0;
        ++kicks;
    }
    kick = std::max(0.0, kick - KICK_DECAY * dt);
    float k = float(kick * kick);
    for (const PulsedMaterial& pm : _mats)
        if (auto m = pm.mat.lock()) m->emission_energy_multiplier = pm.base * (1.0f + 0.6f * k);
    for (const PulsedLight& pl : _lights)
        if (OmniLight3D* l = pl.light.get()) l->light_energy = pl.base * (0.9f + 0.3f * k);
    if (eng::Environment* env = main ? main->world_env() : nullptr; _glow0 && env && env->glow_enabled)
        env->glow_intensity = *_glow0 * (1.0f + 0.25f * k);
}

void SongPulse::_collect() {
    _collected = true;
    for (const DressKit::CacheEntry& e : DressKit::_cache) {
        auto m = std::dynamic_pointer_cast<StandardMaterial3D>(e.res);
        if (!m || !m->emission_enabled) continue;
        // The energy the kit made it with, not whatever an earlier world's pulse left.
        _mats.push_back({m, e.emissive ? e.base_emission : m->emission_energy_multiplier});
    }
    if (main) {
        main->world_root()->for_each_descendant([&](Node* n) {
            if (auto* l = dynamic_cast<OmniLight3D*>(n)) _lights.push_back({l, l->light_energy});
        });
        if (eng::Environment* env = main->world_env()) _glow0 = env->glow_intensity;
    }
}
