// Cost of the mixer: one second of a busy scene (a looping song through the low-pass and the
// analyser, 28 effect voices at odd pitches) and one band query of the analyser.
#include "engine/audio/audio_effect.h"
#include "engine/audio/audio_server.h"
#include "engine/audio/audio_stream_wav.h"

#include <benchmark/benchmark.h>

#include <cmath>

namespace {

eng::Ref<eng::AudioStreamWAV> tone(float hz, double seconds, int rate) {
    std::vector<float> s(size_t(seconds * rate) * 2);
    for (size_t i = 0; i < s.size() / 2; ++i) s[2 * i] = s[2 * i + 1] = 0.2f * float(std::sin(2 * M_PI * hz * i / rate));
    return eng::AudioStreamWAV::from_samples(std::move(s), 2, rate);
}

void BM_MixBusySecond(benchmark::State& st) {
    eng::AudioServer s;
    int music = s.get_bus_index("Music");
    auto lp = std::make_shared<eng::AudioEffectLowPassFilter>();
    lp->set_cutoff(900);
    s.add_bus_effect(music, std::make_shared<eng::AudioEffectSpectrumAnalyzer>());
    s.add_bus_effect(music, lp);
    auto song = tone(110, 4.0, 44100);
    song->set_loop(true);
    eng::AudioServer::VoiceParams p;
    p.bus = music;
    s.voice_start(song, 0.0, p);
    auto sfx = tone(660, 3.0, 22050);
    sfx->set_loop(true);  // every voice stays busy however long the run
    p.bus = s.get_bus_index("SFX");
    for (int i = 0; i < 28; ++i) {
        p.pitch = 0.95f + 0.004f * i;
        s.voice_start(sfx, 0.0, p);
    }
    for (auto _ : st) {
        for (int f = 0; f < 60; ++f) s.advance(1.0 / 60.0);
    }
}
BENCHMARK(BM_MixBusySecond)->Unit(benchmark::kMillisecond);

void BM_SpectrumBandQuery(benchmark::State& st) {
    eng::AudioServer s;
    auto an = std::make_shared<eng::AudioEffectSpectrumAnalyzer>();
    s.add_bus_effect(s.get_bus_index("Music"), an);
    eng::AudioServer::VoiceParams p;
    p.bus = s.get_bus_index("Music");
    auto song = tone(80, 4.0, 44100);
    song->set_loop(true);
    s.voice_start(song, 0.0, p);
    for (auto _ : st) {
        s.advance(1.0 / 60.0);  // new sound each time, so the FFT runs
        benchmark::DoNotOptimize(an->get_magnitude_for_frequency_range(35, 160));
    }
}
BENCHMARK(BM_SpectrumBandQuery)->Unit(benchmark::kMicrosecond);

}  // namespace
