// The beat pulse: the detector's rules on measured energies, then whole runs on the null
// sink in simulated time, with a generated 120 bpm kick track on the Music bus, checking the
// kicks counted and what the pulse does to the kit's materials, the lights and the glow.
#include "dress/song_pulse.h"

#include "dress/dress_kit.h"
#include "engine/audio/audio_effect.h"
#include "engine/audio/audio_server.h"
#include "engine/audio/audio_stream.h"
#include "engine/audio/audio_stream_player.h"
#include "engine/audio/audio_stream_wav.h"
#include "engine/io/paths.h"
#include "engine/render/environment.h"
#include "engine/render/light_3d.h"
#include "engine/scene/node3d.h"
#include "engine/scene/scene_tree.h"
#include "greybox/greybox_main.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>

using namespace eng;
namespace fs = std::filesystem;

namespace {

constexpr double DT = 1.0 / 60.0;

// Only the detector: energies fed by hand, nothing collected.
struct Detector : ::testing::Test {
    SongPulse p;
    // Feeds e for a number of frames; gives the kicks counted meanwhile.
    int feed(double e, int frames) {
        int before = p.kicks;
        for (int i = 0; i < frames; ++i) p._beat(e, DT);
        return p.kicks - before;
    }
};

// A kick drum: a falling sine thump every beat, silence between.
std::vector<float> kick_track(double bpm, double seconds, int rate) {
    std::vector<float> s(size_t(seconds * rate), 0.0f);
    double beat = 60.0 / bpm;
    for (double t0 = 0.0; t0 < seconds; t0 += beat) {
        double phase = 0.0;
        for (int i = 0; i < int(0.15 * rate); ++i) {
            size_t at = size_t(t0 * rate) + size_t(i);
            if (at >= s.size()) break;
            double t = double(i) / rate;
            double hz = 55.0 + 65.0 * std::exp(-t / 0.03);
            phase += 2.0 * M_PI * hz / rate;
            s[at] = float(0.9 * std::exp(-t / 0.05) * std::sin(phase));
        }
    }
    return s;
}

// A world on the null sink: the pulse under the scene, a world controller (not in the tree,
// so its start-up never runs) holding the environment and the lights.
struct World : ::testing::Test {
    std::unique_ptr<AudioServer> server = std::make_unique<AudioServer>();
    SceneTree tree;
    Node3D* root = new Node3D("World");
    GreyboxMain* main = new GreyboxMain();
    SongPulse* pulse = nullptr;
    OmniLight3D* lamp_light = nullptr;
    OmniLight3D* deep_light = nullptr;
    Ref<StandardMaterial3D> lamp, plain;
    fs::path tmp;

    void SetUp() override {
        DressKit::clear_caches();
        tree.set_current_scene(root);
        main->env = std::make_shared<Environment>();
        main->env->glow_enabled = true;
        main->env->glow_intensity = 0.7f;
        lamp_light = main->add<OmniLight3D>();
        lamp_light->light_energy = 2.0f;
        // Lights at any depth below the controller, added by code, all count.
        deep_light = main->add<Node3D>("Deep")->add<Node3D>("Er")->add<OmniLight3D>();
        deep_light->light_energy = 1.0f;
        lamp = DressKit::std(Color::html("ffd84a"), 0.7, 0.0, 4.0);
        plain = DressKit::std(Color::html("335577"));
        std::string tmpl = (fs::temp_directory_path() / "qz5pulse-XXXXXX").string();
        ASSERT_NE(mkdtemp(tmpl.data()), nullptr);
        tmp = tmpl;
    }
    void TearDown() override {
        tree.set_current_scene(new Node3D("Empty"));
        delete main;
        DressKit::clear_caches();
        std::error_code ec;
        fs::remove_all(tmp, ec);
    }
    void add_pulse() {
        pulse = new SongPulse();
        pulse->main = main;
        root->add_child(pulse);
    }
    // Writes the kick track as a WAV file and plays it on the Music bus.
    void play_kicks(double bpm, double seconds) {
        fs::path wav = tmp / "kicks.wav";
        std::ofstream(wav, std::ios::binary) << encode_wav16(kick_track(bpm, seconds, 44100), 1, 44100);
        play_file(wav.string());
    }
    void play_file(const std::string& path) {
        auto stream = AudioStream::load(path);
        ASSERT_NE(stream, nullptr) << path;
        auto* player = root->add<AudioStreamPlayer>("Music");
        player->set_bus("Music");
        player->set_stream(stream);
        player->play();
    }
    // One frame as the main loop runs it: the tree, then the sound up to date.
    void frame() {
        tree.process_frame(DT);
        server->advance(DT);
        tree.end_frame();
    }
};

}  // namespace

TEST_F(Detector, SilenceNeverKicks) {
    EXPECT_EQ(feed(0.0, 600), 0);
    EXPECT_EQ(feed(0.0003, 600), 0);  // under the floor, however low the average fell
    EXPECT_LT(p._avg, 0.0004);
    EXPECT_EQ(p.kick, 0.0);
    EXPECT_EQ(p.peak, 0.0003);
}

TEST_F(Detector, AKickFrameAlreadyDecays) {
    EXPECT_EQ(feed(0.3, 1), 1);
    EXPECT_DOUBLE_EQ(p.kick, 1.0 - 4.5 / 60.0);
    feed(0.0, 1);
    EXPECT_DOUBLE_EQ(p.kick, 1.0 - 2 * 4.5 / 60.0);
    feed(0.0, 60);
    EXPECT_EQ(p.kick, 0.0);  // never below 0
}

TEST_F(Detector, HitsCloserThanTheRearmCountOnce) {
    struct Row {
        int gap_frames;
        int kicks;
    } rows[] = {{3, 1}, {9, 2}};  // 0.05 s and 0.15 s apart
    for (const Row& r : rows) {
        SongPulse q;
        q._beat(0.3, DT);
        for (int i = 1; i < r.gap_frames; ++i) q._beat(0.0, DT);
        q._beat(0.3, DT);
        EXPECT_EQ(q.kicks, r.kicks) << r.gap_frames;
    }
}

TEST_F(Detector, ASteadyToneKicksOnlyWhileTheAverageCatchesUp) {
    int early = feed(0.3, 120);
    EXPECT_GE(early, 1);
    EXPECT_EQ(feed(0.3, 600), 0);
    EXPECT_NEAR(p._avg, 0.3, 0.01);
    EXPECT_DOUBLE_EQ(p.peak, 0.3);
}

TEST_F(Detector, ALongFrameLandsTheAverageOnTheLevel) {
    p._beat(0.3, 1.0);  // 1.5 x 1 s would carry it far past 0.3
    EXPECT_DOUBLE_EQ(p._avg, 0.3);
    EXPECT_EQ(p.kicks, 0);
}

TEST_F(World, TheAnalyserIsAddedToTheMusicBusOnce) {
    int bus = server->get_bus_index("Music");
    ASSERT_GE(bus, 0);
    add_pulse();
    auto an = server->find_bus_effect<AudioEffectSpectrumAnalyzer>(bus);
    ASSERT_NE(an, nullptr);
    EXPECT_FLOAT_EQ(an->get_buffer_length(), 0.1f);
    EXPECT_EQ(an->get_fft_size(), 1024);
    auto* again = new SongPulse();
    again->main = main;
    root->add_child(again);
    EXPECT_EQ(server->get_bus_effect_count(bus), 1);
}

TEST_F(World, KicksOfASongPulseTheMaterialsLightsAndGlow) {
    auto drop = DressKit::drop_material(0);
    auto bark = DressKit::painted("bark");
    DressKit::chain_link();
    DressKit::cd_material();
    play_kicks(120.0, 12.0);
    add_pulse();

    double max_lamp = 0.0, prev_kick = 0.0;
    int decay_checks = 0;
    for (int f = 0; f < 600; ++f) {  // 10 s
        int kicks_before = pulse->kicks;
        frame();
        double k = pulse->kick;
        if (pulse->kicks > kicks_before) {
            EXPECT_DOUBLE_EQ(k, 1.0 - 4.5 * DT) << "frame " << f;
        } else if (prev_kick > 0.0) {
            EXPECT_NEAR(k, std::max(0.0, prev_kick - 4.5 * DT), 1e-12) << "frame " << f;
            ++decay_checks;
        }
        prev_kick = k;
        if (!pulse->_collected) {
            EXPECT_FLOAT_EQ(lamp->emission_energy_multiplier, 4.0f);  // nothing pulses yet
            EXPECT_FLOAT_EQ(lamp_light->light_energy, 2.0f);
            continue;
        }
        float kk = float(k * k);
        ASSERT_FLOAT_EQ(lamp->emission_energy_multiplier, 4.0f * (1.0f + 0.6f * kk)) << "frame " << f;
        ASSERT_FLOAT_EQ(drop->emission_energy_multiplier, 0.6f * (1.0f + 0.6f * kk));
        ASSERT_FLOAT_EQ(lamp_light->light_energy, 2.0f * (0.9f + 0.3f * kk));
        ASSERT_FLOAT_EQ(deep_light->light_energy, 1.0f * (0.9f + 0.3f * kk));
        ASSERT_FLOAT_EQ(main->env->glow_intensity, 0.7f * (1.0f + 0.25f * kk));
        max_lamp = std::max(max_lamp, double(lamp->emission_energy_multiplier));
    }
    // 120 bpm from the first sample: a kick at every half second of the ten.
    EXPECT_EQ(pulse->kicks, 20);
    EXPECT_GT(decay_checks, 100);
    EXPECT_GT(pulse->peak, 0.05);
    EXPECT_LT(pulse->_avg, pulse->peak);
    EXPECT_NEAR(max_lamp, 4.0 * (1.0 + 0.6 * std::pow(1.0 - 4.5 * DT, 2)), 1e-4);
    // Only the kit's emissive standard materials and the omni lights were collected.
    ASSERT_EQ(pulse->_mats.size(), 2u);
    EXPECT_EQ(pulse->_mats[0].mat.lock(), lamp);
    EXPECT_EQ(pulse->_mats[1].mat.lock(), drop);
    EXPECT_EQ(pulse->_lights.size(), 2u);
    EXPECT_FALSE(plain->emission_enabled);
    EXPECT_FALSE(bark->emission_enabled);
    // Between kicks everything is back on its base: the last kick (9.5 s) has faded by now.
    EXPECT_EQ(pulse->kick, 0.0);
    EXPECT_FLOAT_EQ(lamp->emission_energy_multiplier, 4.0f);
    EXPECT_FLOAT_EQ(drop->emission_energy_multiplier, 0.6f);
    EXPECT_FLOAT_EQ(lamp_light->light_energy, 1.8f);
    EXPECT_FLOAT_EQ(main->env->glow_intensity, 0.7f);
}

TEST_F(World, WithoutMusicTheLightsRestAtNinetyPercent) {
    add_pulse();
    for (int f = 0; f < 120; ++f) frame();
    EXPECT_EQ(pulse->kicks, 0);
    EXPECT_TRUE(pulse->_collected);
    EXPECT_FLOAT_EQ(lamp_light->light_energy, 1.8f);
    EXPECT_FLOAT_EQ(lamp->emission_energy_multiplier, 4.0f);
    EXPECT_FLOAT_EQ(main->env->glow_intensity, 0.7f);
}

TEST_F(World, TheBaseIsTheEnergyTheKitMadeItWith) {
    // As an earlier world's pulse might have left it, mid-kick.
    lamp->emission_energy_multiplier = 6.4f;
    add_pulse();
    for (int f = 0; f < 60; ++f) frame();
    ASSERT_EQ(pulse->_mats.size(), 1u);
    EXPECT_FLOAT_EQ(pulse->_mats[0].base, 4.0f);
    EXPECT_FLOAT_EQ(lamp->emission_energy_multiplier, 4.0f);
}

TEST_F(World, LeavingTheWorldPutsTheMaterialsBack) {
    play_kicks(120.0, 3.0);
    add_pulse();
    // Up to the second kick of the collected phase (1.0 s), in the frame it lands.
    for (int f = 0; f < 120 && pulse->kicks < 3; ++f) frame();
    ASSERT_EQ(pulse->kicks, 3);
    ASSERT_GT(lamp->emission_energy_multiplier, 5.0f);
    Node::free_now(pulse);
    EXPECT_FLOAT_EQ(lamp->emission_energy_multiplier, 4.0f);
}

TEST_F(World, FreedLightsAndMaterialsAreSkipped) {
    add_pulse();
    for (int f = 0; f < 40; ++f) frame();
    ASSERT_EQ(pulse->_lights.size(), 2u);
    Node::free_now(lamp_light);
    lamp.reset();
    DressKit::clear_caches();
    for (int f = 0; f < 10; ++f) frame();
    EXPECT_FLOAT_EQ(deep_light->light_energy, 0.9f);
    EXPECT_TRUE(pulse->_mats[0].mat.expired());
}

TEST_F(World, WhilePausedNothingMoves) {
    play_kicks(120.0, 3.0);
    add_pulse();
    for (int f = 0; f < 62; ++f) frame();  // just after the kick at 1.0 s
    ASSERT_GT(pulse->kick, 0.0);
    double k = pulse->kick;
    float e = lamp->emission_energy_multiplier;
    int kicks = pulse->kicks;
    tree.set_pause(true);
    for (int f = 0; f < 60; ++f) frame();
    EXPECT_EQ(pulse->kick, k);
    EXPECT_EQ(pulse->kicks, kicks);
    EXPECT_EQ(lamp->emission_energy_multiplier, e);
}

TEST(SongPulseAlone, WithoutAMusicBusNothingIsTouched) {
    ASSERT_EQ(AudioServer::get(), nullptr);
    DressKit::clear_caches();
    auto lamp = DressKit::std(Color::html("ff00ff"), 0.7, 0.0, 2.0);
    SceneTree tree;
    auto* root = new Node3D("World");
    tree.set_current_scene(root);
    auto* main = new GreyboxMain();
    auto* light = main->add<OmniLight3D>();
    light->light_energy = 3.0f;
    main->env = std::make_shared<Environment>();
    main->env->glow_enabled = true;
    main->env->glow_intensity = 0.5f;
    auto* pulse = new SongPulse();
    pulse->main = main;
    root->add_child(pulse);
    for (int f = 0; f < 60; ++f) {
        tree.process_frame(DT);
        tree.end_frame();
    }
    // The collection ran, but with no analyser no frame goes further.
    EXPECT_TRUE(pulse->_collected);
    EXPECT_EQ(pulse->_mats.size(), 1u);
    EXPECT_EQ(pulse->_lights.size(), 1u);
    EXPECT_EQ(pulse->kick, 0.0);
    EXPECT_FLOAT_EQ(light->light_energy, 3.0f);
    EXPECT_FLOAT_EQ(lamp->emission_energy_multiplier, 2.0f);
    EXPECT_FLOAT_EQ(main->env->glow_intensity, 0.5f);
    tree.set_current_scene(new Node3D("Empty"));
    delete main;
    DressKit::clear_caches();
}

// A real song of the game, when the songs have been generated.
TEST_F(World, TheHubSongKicks) {
    auto path = data_path("assets/music/brimlow.ogg");
    if (!path || !fs::exists(*path)) GTEST_SKIP() << "songs not generated";
    play_file(path->string());
    add_pulse();
    for (int f = 0; f < 600; ++f) frame();
    std::printf("brimlow: kicks %d, peak %.4f, avg %.4f\n", pulse->kicks, pulse->peak, pulse->_avg);
    EXPECT_GE(pulse->kicks, 8);
    EXPECT_GT(pulse->peak, 0.05);
}
