// The mixer without nodes: gain conversion, bus routing and mute, the low-pass, the spectrum
// analyser's scale, resampling, looping and the null sink's simulated time.
#include "engine/audio/audio_db.h"
#include "engine/audio/audio_effect.h"
#include "engine/audio/audio_server.h"
#include "tests/engine/audio/audio_test_util.h"

#include <gtest/gtest.h>

using namespace eng;
using audio_test::rms;
using audio_test::sine;

namespace {

std::vector<float> mix(AudioServer& s, double seconds) {
    std::vector<float> out(size_t(seconds * s.get_mix_rate()) * 2);
    s.mix(out.data(), int(out.size() / 2));
    return out;
}

AudioServer::VoiceParams on_bus(AudioServer& s, const char* bus) {
    AudioServer::VoiceParams p;
    p.bus = s.get_bus_index(bus);
    return p;
}

}  // namespace

TEST(AudioDb, ConvertsBothWaysAndFloorsSilence) {
    struct Case {
        float db, linear;
    } cases[] = {{0.0f, 1.0f}, {-6.0206f, 0.5f}, {20.0f, 10.0f}, {-80.0f, 0.0001f}, {-1.9382f, 0.8f}};
    for (auto c : cases) {
        EXPECT_NEAR(db_to_linear(c.db), c.linear, c.linear * 1e-4f) << c.db;
        EXPECT_NEAR(linear_to_db(c.linear), c.db, 1e-3f) << c.linear;
    }
    EXPECT_EQ(linear_to_db(0.0f), -200.0f);
    EXPECT_EQ(linear_to_db(-1.0f), -200.0f);
}

TEST(AudioServer, HasTheThreeBusesSendingToMaster) {
    AudioServer s;
    ASSERT_EQ(s.get_bus_count(), 3);
    EXPECT_EQ(s.get_bus_index("Master"), 0);
    EXPECT_EQ(s.get_bus_name(s.get_bus_index("Music")), "Music");
    EXPECT_EQ(s.get_bus_send(s.get_bus_index("Music")), "Master");
    EXPECT_EQ(s.get_bus_send(s.get_bus_index("SFX")), "Master");
    EXPECT_EQ(s.get_bus_index("Voice"), -1);
    EXPECT_EQ(s.add_bus("SFX"), s.get_bus_index("SFX"));  // no second bus of a name
    EXPECT_EQ(s.add_bus("Voice"), 3);
    EXPECT_EQ(AudioServer::get(), &s);
}

TEST(AudioServer, RoutesThroughBusVolumesAndMutes) {
    AudioServer s;
    int sfx = s.get_bus_index("SFX");
    s.voice_start(sine(440, 0.5f, 2.0), 0.0, on_bus(s, "SFX"));
    const double full = 0.5 / std::sqrt(2.0);
    auto measure = [&] {
        mix(s, 0.05);  // let gain ramps settle
        auto out = mix(s, 0.2);
        return rms(out, 0);
    };
    EXPECT_NEAR(measure(), full, full * 0.01);
    s.set_bus_volume_db(sfx, -6.0206f);
    EXPECT_NEAR(measure(), full * 0.5, full * 0.01);
    s.set_bus_volume_db(0, -6.0206f);  // Master stacks on top
    EXPECT_NEAR(measure(), full * 0.25, full * 0.01);
    s.set_bus_volume_db(s.get_bus_index("Music"), -80.0f);  // another bus changes nothing
    EXPECT_NEAR(measure(), full * 0.25, full * 0.01);
    s.set_bus_mute(sfx, true);
    EXPECT_TRUE(s.is_bus_mute(sfx));
    EXPECT_EQ(measure(), 0.0);
    s.set_bus_mute(sfx, false);
    s.set_bus_mute(0, true);
    EXPECT_EQ(measure(), 0.0);
}

TEST(AudioServer, BusSendingToALaterOrMissingBusEndsOnMaster) {
    AudioServer s;
    int a = s.add_bus("A", "B");  // B comes later: not a valid target
    s.add_bus("B", "Master");
    s.set_bus_volume_db(s.get_bus_index("B"), -80.0f);
    AudioServer::VoiceParams p;
    p.bus = a;
    s.voice_start(sine(440, 0.5f, 1.0), 0.0, p);
    auto out = mix(s, 0.2);
    EXPECT_NEAR(rms(out, 0), 0.5 / std::sqrt(2.0), 0.01);
}

TEST(AudioServer, OutputIsClippedToFullScale) {
    AudioServer s;
    s.set_bus_volume_db(0, 20.0f);
    s.voice_start(sine(440, 0.5f, 1.0), 0.0, {});
    auto out = mix(s, 0.1);
    float peak = 0;
    for (float v : out) peak = std::max(peak, std::fabs(v));
    EXPECT_EQ(peak, 1.0f);
}

TEST(AudioLowPass, Attenuates5kHzAndPasses100HzAt450) {
    struct Case {
        float hz;
        double min_ratio, max_ratio;
    } cases[] = {{5000, 0.0, 0.03}, {100, 0.93, 1.0}};
    for (auto c : cases) {
        AudioServer s;
        int music = s.get_bus_index("Music");
        auto lp = std::make_shared<AudioEffectLowPassFilter>();
        lp->set_cutoff(450);
        s.add_bus_effect(music, lp);
        s.voice_start(sine(c.hz, 0.5f, 2.0), 0.0, on_bus(s, "Music"));
        auto out = mix(s, 1.0);
        double ratio = rms(out, 1, 22050) / (0.5 / std::sqrt(2.0));
        EXPECT_GE(ratio, c.min_ratio) << c.hz;
        EXPECT_LE(ratio, c.max_ratio) << c.hz;
    }
}

TEST(AudioLowPass, At20kHzTheSoundIsUnchanged) {
    AudioServer plain, filtered;
    auto lp = std::make_shared<AudioEffectLowPassFilter>();
    EXPECT_EQ(lp->get_cutoff(), 20000.0f);
    filtered.add_bus_effect(filtered.get_bus_index("Music"), lp);
    auto tone = sine(9000, 0.5f, 1.0);
    plain.voice_start(tone, 0.0, on_bus(plain, "Music"));
    filtered.voice_start(tone, 0.0, on_bus(filtered, "Music"));
    EXPECT_EQ(mix(plain, 0.2), mix(filtered, 0.2));
    // Found again by type, as a world reload does.
    EXPECT_EQ(filtered.find_bus_effect<AudioEffectLowPassFilter>(filtered.get_bus_index("Music")), lp);
    EXPECT_EQ(filtered.find_bus_effect<AudioEffectSpectrumAnalyzer>(filtered.get_bus_index("Music")), nullptr);
}

// Pins the analyser's scale, which the beat pulse's thresholds (0.0004, 0.02) are set in.
TEST(AudioSpectrum, BandMagnitudeIsLinearAmplitudeAveragedOverTheBand) {
    struct Case {
        float hz, amp, from, to;
        double expect, tol;
    } cases[] = {
        {80, 1.0f, 35, 160, 0.663, 0.01},          // the bass band the pulse reads
        {80, 0.25f, 35, 160, 0.166, 0.003},        // linear in amplitude
        {86.1328125f, 1.0f, 80, 90, 1.0, 0.01},    // a sine on bin 2 reads its amplitude
        {5000, 1.0f, 35, 160, 0.0, 0.0004},        // nothing outside the band
    };
    for (auto c : cases) {
        AudioServer s;
        int music = s.get_bus_index("Music");
        auto an = std::make_shared<AudioEffectSpectrumAnalyzer>();
        EXPECT_EQ(an->get_fft_size(), 1024);
        EXPECT_FLOAT_EQ(an->get_buffer_length(), 0.1f);
        s.add_bus_effect(music, an);
        // Music at -20 dB: the analyser reads before the bus volume.
        s.set_bus_volume_db(music, -20.0f);
        s.voice_start(sine(c.hz, c.amp, 1.0, 44100, 2), 0.0, on_bus(s, "Music"));
        mix(s, 0.3);
        Vec2 m = an->get_magnitude_for_frequency_range(c.from, c.to);
        EXPECT_NEAR(m.x, c.expect, c.tol) << c.hz;
        EXPECT_NEAR(m.y, m.x, 1e-5) << c.hz;
    }
}

TEST(AudioSpectrum, SilenceAndChannelsAreApart) {
    AudioServer s;
    auto an = std::make_shared<AudioEffectSpectrumAnalyzer>();
    s.add_bus_effect(s.get_bus_index("Music"), an);
    EXPECT_EQ(an->get_magnitude_for_frequency_range(35, 160), Vec2(0.0f));
    // Left only.
    std::vector<float> st(44100 * 2);
    for (size_t i = 0; i < 44100; ++i) st[2 * i] = 0.5f * float(std::sin(2.0 * M_PI * 80 * double(i) / 44100));
    s.voice_start(AudioStreamWAV::from_samples(st, 2, 44100), 0.0, on_bus(s, "Music"));
    mix(s, 0.5);
    Vec2 m = an->get_magnitude_for_frequency_range(35, 160);
    EXPECT_NEAR(m.x, 0.332, 0.005);
    EXPECT_EQ(m.y, 0.0f);
    // After the sound ends the band falls to silence, below the pulse's threshold.
    mix(s, 0.8);
    EXPECT_LT(an->get_magnitude_for_frequency_range(35, 160).x, 0.0004f);
}

TEST(AudioVoice, ResamplesToTheMixRateAndFollowsPitch) {
    // A 1 kHz tone stored at 22050 Hz still counts 1000 cycles a second at 48 kHz output,
    // and twice as many at pitch 2.
    for (float pitch : {1.0f, 2.0f}) {
        AudioServer s(48000);
        AudioServer::VoiceParams p;
        p.pitch = pitch;
        auto id = s.voice_start(sine(1000, 0.5f, 4.0, 22050), 0.0, p);
        auto out = mix(s, 1.0);
        int crossings = 0;
        for (size_t i = 1; i < out.size() / 2; ++i)
            if ((out[2 * (i - 1)] < 0) != (out[2 * i] < 0)) ++crossings;
        EXPECT_NEAR(crossings / 2.0, 1000.0 * pitch, 2.0);
        EXPECT_NEAR(s.voice_get_position(id), pitch, 1e-3);
    }
}

TEST(AudioVoice, LoopingWrapsThePositionToTheLoopOffset) {
    AudioServer s;
    auto tone = sine(440, 0.5f, 1.0);
    tone->set_loop(true);
    auto id = s.voice_start(tone, 0.0, {});
    mix(s, 1.5);
    EXPECT_NEAR(s.voice_get_position(id), 0.5, 1e-3);
    EXPECT_TRUE(s.voice_is_active(id));
    tone->set_loop_offset(0.25);
    mix(s, 1.0);  // to the end at 1.0, then 0.5 s from 0.25
    EXPECT_NEAR(s.voice_get_position(id), 0.75, 1e-3);
    // Without the flag the next end is the last.
    tone->set_loop(false);
    mix(s, 0.5);
    EXPECT_FALSE(s.voice_is_active(id));
}

TEST(AudioVoice, EndsStopsAndSeeks) {
    AudioServer s;
    auto tone = sine(440, 0.5f, 0.5);
    auto id = s.voice_start(tone, 0.2, {});
    EXPECT_NEAR(s.voice_get_position(id), 0.2, 1e-4);
    mix(s, 0.29);
    EXPECT_TRUE(s.voice_is_active(id));
    mix(s, 0.02);
    EXPECT_FALSE(s.voice_is_active(id));
    s.voice_seek(id, 0.1);  // a seek revives a finished voice
    EXPECT_TRUE(s.voice_is_active(id));
    mix(s, 0.1);
    EXPECT_NEAR(s.voice_get_position(id), 0.2, 1e-3);
    s.voice_stop(id);
    EXPECT_FALSE(s.voice_is_active(id));
    EXPECT_EQ(s.get_voice_count(), 0);
    // A start beyond the end gives a voice that is over at once.
    auto late = s.voice_start(tone, 9.0, {});
    mix(s, 0.01);
    EXPECT_FALSE(s.voice_is_active(late));
    // A looping stream whose loop restarts beyond its end does not spin.
    auto odd = sine(440, 0.5f, 0.1);
    odd->set_loop(true);
    odd->set_loop_offset(5.0);
    auto spin = s.voice_start(odd, 0.0, {});
    mix(s, 0.2);
    EXPECT_FALSE(s.voice_is_active(spin));
}

TEST(AudioVoice, PausedVoiceHoldsItsPlace) {
    AudioServer s;
    AudioServer::VoiceParams p;
    auto id = s.voice_start(sine(440, 0.5f, 2.0), 0.0, p);
    mix(s, 0.25);
    p.paused = true;
    s.voice_update(id, p);
    auto out = mix(s, 0.5);
    EXPECT_EQ(rms(out, 0), 0.0);
    EXPECT_NEAR(s.voice_get_position(id), 0.25, 1e-3);
}

TEST(AudioNullSink, AdvanceMixesSimulatedTime) {
    for (int rate : {44100, 48000}) {
        AudioServer s(rate);
        EXPECT_FALSE(s.has_device());
        auto an = std::make_shared<AudioEffectSpectrumAnalyzer>();
        s.add_bus_effect(s.get_bus_index("Music"), an);
        auto song = sine(80, 1.0f, 3.0, 44100, 2);
        song->set_loop(true);
        auto id = s.voice_start(song, 0.0, on_bus(s, "Music"));
        for (int i = 0; i < 150; ++i) s.advance(1.0 / 60.0);
        EXPECT_NEAR(s.get_mixed_time(), 2.5, 1.0 / rate);
        EXPECT_NEAR(s.voice_get_position(id), 2.5, 1e-3);
        EXPECT_GT(an->get_magnitude_for_frequency_range(35, 160).x, 0.3f);
        for (int i = 0; i < 100; ++i) s.advance(0.01);  // uneven steps carry their remainder
        EXPECT_NEAR(s.voice_get_position(id), 0.5, 1e-3);
        s.advance(0.0);
        s.advance(-1.0);
        EXPECT_NEAR(s.get_mixed_time(), 3.5, 2.0 / rate);
    }
}

// The null sink skips what nobody hears, yet an analyser, voice positions and ends read as
// they would after a full mix: through a filter before the analyser, from a bus sending into
// the analysed one, beside a bus nobody listens to.
TEST(AudioNullSink, ReadsAsAFullMixWould) {
    struct Run {
        AudioServer s{48000};
        Ref<AudioEffectSpectrumAnalyzer> an = std::make_shared<AudioEffectSpectrumAnalyzer>();
        AudioServer::VoiceId song = 0, hit = 0, chant = 0;
        Run() {
            int music = s.get_bus_index("Music");
            auto lp = std::make_shared<AudioEffectLowPassFilter>();
            lp->set_cutoff(300.0f);
            s.add_bus_effect(music, lp);
            s.add_bus_effect(music, an);
            s.add_bus_effect(music, std::make_shared<AudioEffectLowPassFilter>());  // after: unheard
            s.add_bus("Chant", "Music");
            auto tune = sine(80, 0.8f, 2.0, 44100, 2);
            tune->set_loop(true);
            AudioServer::VoiceParams p = on_bus(s, "Music");
            p.pitch = 1.25f;
            song = s.voice_start(tune, 0.3, p);
            hit = s.voice_start(sine(120, 0.5f, 0.4), 0.0, on_bus(s, "SFX"));
            chant = s.voice_start(sine(100, 0.6f, 0.7), 0.0, on_bus(s, "Chant"));
        }
    };
    Run sink, full;
    std::vector<float> out(800 * 2);
    for (int frame = 0; frame < 90; ++frame) {
        sink.s.advance(1.0 / 60.0);  // 800 frames at 48 kHz
        full.s.mix(out.data(), 800);
        ASSERT_EQ(sink.an->get_magnitude_for_frequency_range(35, 160), full.an->get_magnitude_for_frequency_range(35, 160))
            << frame;
        for (auto id : {&Run::song, &Run::hit, &Run::chant}) {
            ASSERT_EQ(sink.s.voice_get_position(sink.*id), full.s.voice_get_position(full.*id)) << frame;
            ASSERT_EQ(sink.s.voice_is_active(sink.*id), full.s.voice_is_active(full.*id)) << frame;
        }
    }
    EXPECT_FALSE(sink.s.voice_is_active(sink.hit));
    EXPECT_GT(sink.an->get_magnitude_for_frequency_range(35, 160).x, 0.05f);
}

namespace {

// A sound that counts the frames decoded from it.
struct CountedStream : AudioStream {
    Ref<AudioStream> inner;
    std::shared_ptr<int64_t> decoded = std::make_shared<int64_t>(0);
    explicit CountedStream(Ref<AudioStream> s) : inner(std::move(s)) {
        _rate = inner->get_sample_rate();
        _channels = inner->get_channels();
        _frames = inner->get_length_frames();
    }
    const char* get_class() const override { return "CountedStream"; }
    struct Playback : AudioStreamPlayback {
        std::unique_ptr<AudioStreamPlayback> pb;
        std::shared_ptr<int64_t> decoded;
        int read(float* out, int n) override {
            const int got = pb->read(out, n);
            *decoded += got;
            return got;
        }
        void seek_frame(int64_t f) override { pb->seek_frame(f); }
        int64_t tell() const override { return pb->tell(); }
        int skip(int n) override { return pb->skip(n); }
    };
    std::unique_ptr<AudioStreamPlayback> instantiate_playback() const override {
        auto p = std::make_unique<Playback>();
        p->pb = inner->instantiate_playback();
        p->decoded = decoded;
        return p;
    }
};

}  // namespace

// An analyser the game does not read leaves its bus unmixed and undecoded on the null sink,
// while the voices keep time with mixed ones (a loop, a pitch, an end). Heard again, it hears
// exactly what an analyser that heard all along does.
TEST(AudioNullSink, AnUnheardAnalyserLeavesItsBusUndecodedYetOnTime) {
    struct Run {
        AudioServer s;
        Ref<AudioEffectSpectrumAnalyzer> an = std::make_shared<AudioEffectSpectrumAnalyzer>();
        std::shared_ptr<CountedStream> tune = std::make_shared<CountedStream>(sine(80, 0.8f, 0.9, 44100, 2));
        AudioServer::VoiceId song = 0, hit = 0;
        Run(bool heard, int rate, float pitch) : s(rate) {
            an->set_heard(heard);
            s.add_bus_effect(s.get_bus_index("Music"), an);
            tune->set_loop(true);
            tune->set_loop_offset(0.25);
            AudioServer::VoiceParams p = on_bus(s, "Music");
            p.pitch = pitch;
            song = s.voice_start(tune, 0.1, p);
            hit = s.voice_start(sine(120, 0.5f, 0.5), 0.0, on_bus(s, "Music"));
        }
    };
    // At the source's own rate the skipped frames move in runs; otherwise one by one.
    for (auto [rate, pitch] : {std::pair{48000, 0.9f}, std::pair{44100, 1.0f}}) {
        Run heard(true, rate, pitch), deaf(false, rate, pitch);
        for (int frame = 0; frame < 150; ++frame) {
            heard.s.advance(1.0 / 60.0);
            deaf.s.advance(1.0 / 60.0);
            for (auto id : {&Run::song, &Run::hit}) {
                ASSERT_EQ(deaf.s.voice_get_position(deaf.*id), heard.s.voice_get_position(heard.*id)) << rate << " " << frame;
                ASSERT_EQ(deaf.s.voice_is_active(deaf.*id), heard.s.voice_is_active(heard.*id)) << rate << " " << frame;
            }
        }
        EXPECT_FALSE(deaf.s.voice_is_active(deaf.hit));
        EXPECT_EQ(*deaf.tune->decoded, 0) << rate;
        EXPECT_GT(*heard.tune->decoded, 44100 * 2) << rate;
        EXPECT_EQ(deaf.an->get_magnitude_for_frequency_range(35, 160), Vec2(0.0f));

        deaf.an->set_heard(true);
        for (int frame = 0; frame < 10; ++frame) {
            heard.s.advance(1.0 / 60.0);
            deaf.s.advance(1.0 / 60.0);
            ASSERT_EQ(deaf.s.voice_get_position(deaf.song), heard.s.voice_get_position(heard.song)) << rate << " " << frame;
        }
        EXPECT_GT(*deaf.tune->decoded, 0) << rate;
        EXPECT_GT(heard.an->get_magnitude_for_frequency_range(35, 160).x, 0.3f) << rate;
        EXPECT_EQ(deaf.an->get_magnitude_for_frequency_range(35, 160), heard.an->get_magnitude_for_frequency_range(35, 160))
            << rate;
    }
}

// SDL's dummy driver stands in for a sound card: the device pulls mix() from its own thread.
TEST(AudioDevice, OpensAndClosesOnTheDummyDriver) {
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    AudioServer s;
    if (!s.open_device()) GTEST_SKIP() << "no dummy audio driver in this SDL";
    EXPECT_TRUE(s.has_device());
    EXPECT_TRUE(s.open_device());  // already open
    auto id = s.voice_start(sine(440, 0.5f, 0.2), 0.0, {});
    for (int i = 0; i < 50; ++i) {
        s.advance(1.0 / 60.0);  // with a device this only syncs players
        s.voice_get_position(id);
    }
    s.voice_stop(id);
    s.close_device();
    EXPECT_FALSE(s.has_device());
    double t = s.get_mixed_time();
    s.advance(0.5);  // back on the null sink
    EXPECT_NEAR(s.get_mixed_time(), t + 0.5, 1e-4);
    unsetenv("SDL_AUDIODRIVER");
}
