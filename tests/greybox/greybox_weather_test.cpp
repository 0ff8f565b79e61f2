// The song-driven weather in a headless world on simulated time: sections and the song clock,
// storminess, lightning and the Ghost Steps, beat swaps and calm in a fog world, the kinds'
// light, particles and wind, sky and cloud colours, the solar flare cycle, and the mist.
#include "greybox/greybox_weather.h"

#include "engine/audio/audio_server.h"
#include "engine/audio/audio_stream_player.h"
#include "engine/audio/audio_stream_wav.h"
#include "engine/io/paths.h"
#include "engine/io/png.h"
#include "engine/physics/static_body3d.h"
#include "engine/render/camera_3d.h"
#include "engine/render/environment.h"
#include "engine/render/light_3d.h"
#include "engine/render/mesh_instance_3d.h"
#include "engine/render/primitive_mesh.h"
#include "engine/render/shader_material.h"
#include "engine/render/texture.h"
#include "engine/scene/scene_tree.h"
#include "greybox/greybox_builder.h"
#include "objects/mover.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cmath>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

using eng::Color;
using eng::Vec3;

namespace {

namespace fs = std::filesystem;
// One simulated frame. Many tolerances below are written in multiples of it, since an event can
// land a frame early or late.
constexpr double DT = 1.0 / 60.0;

// Alpha is left out, so a test that cares about it checks it separately, as the mist test does.
// The tolerance of 1e-4 is far below one 8-bit step (1/255, about 0.0039), so a hex colour that is
// off by one in a channel fails.
void expect_color(const Color& got, const Color& want, const std::string& why) {
    EXPECT_NEAR(got.r, want.r, 1e-4) << why;
    EXPECT_NEAR(got.g, want.g, 1e-4) << why;
    EXPECT_NEAR(got.b, want.b, 1e-4) << why;
}

// A small world with one block of each sort the weather drives, plus the light, fog and sky it
// writes to. The weather itself is not made here: a test calls make(), often several times, and w
// points at the latest one.
struct Weather : ::testing::Test {
    eng::SceneTree tree;
    eng::Node3D* world = nullptr;
    std::unique_ptr<GreyboxBuilder> gb;
    std::shared_ptr<eng::Environment> env;
    std::shared_ptr<eng::ProceduralSkyMaterial> sky;
    eng::DirectionalLight3D* sun = nullptr;
    eng::Camera3D* cam = nullptr;
    eng::Node3D* hero = nullptr;
    GreyboxWeather* w = nullptr;
    fs::path dir;

    // The world goes into the tree first, because the builder and the nodes added below hang on
    // it. Both builder hooks are replaced by constants, so nothing the builder does depends on a
    // real floor or on real time.
    void SetUp() override {
        world = new eng::Node3D("World");
        tree.set_current_scene(world);
        gb = std::make_unique<GreyboxBuilder>(world);
        gb->_floor_of_hero = [] { return nullptr; };
        gb->_clock = [] { return int64_t(0); };
        // The helpers below index into the builder by block order: the ghost is ghosts[0], the
        // beat block without a phase is beats[0], the one with phase 1 is beats[1], and the calm
        // block is calms[0]. Adding a block of one of these kinds ahead of them shifts the tests
        // onto the wrong object.
        Map map = MapData::from_json(eng::Json::parse(R"({"ghost_style": "red", "blocks": [
            {"kind": "ghost", "rect": [0, 0, 2, 2]},
            {"kind": "beat", "rect": [4, 0, 2, 2]},
            {"kind": "beat", "rect": [8, 0, 2, 2], "phase": 1},
            {"rect": [12, 0, 2, 2], "calm": true, "name": "Calm"}]})"),
                                     "test");
        gb->build(map);
        env = std::make_shared<eng::Environment>();
        env->fog_enabled = true;
        // This is also the clear-weather end of the default fog range, the 0.0009 that the density
        // formulas in the tests start from.
        env->fog_density = 0.0009f;
        env->ambient_light_energy = 0.6f;
        sky = std::make_shared<eng::ProceduralSkyMaterial>();
        sun = world->add<eng::DirectionalLight3D>();
        sun->light_energy = 1.0f;
        cam = world->add<eng::Camera3D>();
        // Camera and hero stand at different places, so a position check can tell which of the two
        // an emitter follows.
        cam->set_global_position(Vec3(10, 5, -3));
        hero = world->add<eng::Node3D>("Hero");
        hero->set_global_position(Vec3(2, 1, 2));
        // Process id and test name together keep parallel runs and neighbouring tests out of each
        // other's files.
        dir = fs::temp_directory_path() / ("qz5_weather_" + std::to_string(::getpid()) + "_" +
                                           ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::create_directories(dir);
    }
    // The data directory and the texture cache are set through static calls and outlive the
    // fixture. Without the reset, a later test could look for art in the folder just deleted or
    // find a texture from this one.
    void TearDown() override {
        fs::remove_all(dir);
        eng::set_data_dir({});
        eng::ImageTexture::clear_cache();
    }

    // Each call overwrites the same cues.json, so a path returned earlier then leads to the newest
    // text. The stream is a temporary that closes at the end of its statement, so the text is on
    // disk before the path is returned.
    std::string sheet(const std::string& json) {
        fs::path p = dir / "cues.json";
        std::ofstream(p) << json;
        return p.string();
    }

    // A weather of a kind, set up with a sheet path ("" for none), started at a song time.
    // The base light is what the world had before its weather, as at start-up.
    GreyboxWeather* make(const std::string& kind, const std::string& cue_path = "", double start_at = 0.0,
                         bool with_hero = true, const std::function<void(GreyboxWeather*)>& configure = {}) {
        // The old weather has to go first: two of them would both write to the same sun, fog and
        // sky, and find_child("Weather") could return the wrong emitter.
        if (w) eng::Node::free_now(w);
        // The previous weather left its dimmed values here. Taken over as the base, they would
        // darken the light further with each make() in a loop: 0.35 after one storm, about 0.12
        // after two. Fog density is not restored, so a test that needs a given value sets it
        // itself.
        sun->light_energy = 1.0f;
        env->ambient_light_energy = 0.6f;
        w = new GreyboxWeather();
        w->kind = kind;
        w->builder = gb.get();
        w->sun = sun;
        w->env = env;
        w->sky_mat = sky;
        w->camera_getter = [this] { return cam; };
        // Without a hero the getter stays unset, rather than returning null.
        if (with_hero) w->player_getter = [this] { return hero; };
        w->start_at = start_at;
        // A fixed seed makes the random waits and strike positions repeat from run to run.
        w->_rng.seed(7);
        // Runs before the node enters the tree and before setup(), so a palette or fog range given
        // here is in place when either of them looks at it. Signals and force flags can wait until
        // make() has returned.
        if (configure) configure(w);
        world->add_child(w);
        // Nothing writes missing.json, so an empty path gives the case of a sheet that does not
        // exist.
        w->setup(cue_path.empty() ? (dir / "missing.json").string() : cue_path);
        return w;
    }
    // There is no physics tick here; the weather is driven by the process step alone.
    void frame() {
        tree.process_frame(DT);
        tree.end_frame();
    }
    // Rounds to whole frames. Truncating instead could lose one when the division lands just below
    // a whole number, such as 5.9999 for 0.1 s, which should be 6 frames.
    void run(double seconds) {
        for (int i = 0, n = int(std::lround(seconds / DT)); i < n; ++i) frame();
    }
    eng::StaticBody3D* ghost() { return gb->ghosts[0].get(); }
    // Both halves must hold, so a step that is seen but not solid counts as not shown.
    bool ghost_shown() { return ghost()->is_visible() && ghost()->get_collision_layer() == 1u; }
    uint32_t beat_layer(int i) { return gb->beats[i].first->get_collision_layer(); }
    // Reads the first mesh child. The -1 for a node without a mesh matches no expected fade, so a
    // missing mesh fails the check instead of passing as opaque.
    float fade_of(eng::Node* n) {
        for (eng::Node* c : n->get_children())
            if (auto* mi = dynamic_cast<eng::MeshInstance3D*>(c)) return mi->transparency;
        return -1.0f;
    }
};

}  // namespace

// ---------------------------------------------------------------------------------------------
// Sections and the song clock

TEST_F(Weather, WithoutSheetOrMusicTheTestCycleLoopsOverSeventySeconds) {
    // Starts are picked just inside the section edges. The frame moves the clock before the
    // section is chosen, so 7.9 is judged at 7.917, still in the Intro, and 75 at 75.017 - 70 =
    // 5.017.
    struct Case {
        double start;
        const char* part;
        const char* label;
        double storm;
    } cases[] = {
        {0.0, "Intro", "Test cycle: intro", 0.25}, {7.9, "Intro", "Test cycle: intro", 0.25},
        {8.0, "Verse", "Test cycle: verse", 0.45}, {37.9, "Verse", "Test cycle: verse", 0.45},
        {40.0, "Hook", "Test cycle: hook", 1.0},   {58.0, "Bridge", "Test cycle: clear", 0.0},
        {69.9, "Bridge", "Test cycle: clear", 0.0}, {75.0, "Intro", "Test cycle: intro", 0.25},  // wraps at 70
    };
    for (const Case& c : cases) {
        make("storm", "", c.start);
        // setup() reads the sheet but picks no section; that is left to the first frame.
        EXPECT_EQ(w->part, "") << "nothing before the first frame";
        frame();
        EXPECT_EQ(w->part, c.part) << c.start;
        EXPECT_EQ(w->label, c.label) << c.start;
        EXPECT_NEAR(w->song_time, std::fmod(c.start + DT, 70.0), 1e-9) << c.start;
        // Exact equality is meant: if the first frame eased toward its target like later ones, the
        // Hook would read far below 1.0 here.
        EXPECT_DOUBLE_EQ(w->_storm, c.storm) << "a world starts at the storminess of its section: " << c.start;
    }
    make("storm", "", 40.0);
    frame();
    EXPECT_EQ(w->overlay_line(), "Weather: Test cycle: hook  (song 0:40)");

    // The own clock runs on from start_at and wraps.
    make("storm", "", 65.0);
    // 65 + 6 = 71 s, which is 1 s into the second round.
    run(6.0);
    EXPECT_NEAR(w->song_time, 1.0, 1e-6);
    EXPECT_EQ(w->part, "Intro");
}

TEST_F(Weather, AStartInTheMiddleOfASheetAndTheRiseToTheHook) {
    std::string path = sheet(R"({"length": 100, "sections": [
        {"t": 0, "part": "Intro", "label": "A: intro"}, {"t": 10, "part": "Verse"},
        {"t": 20, "part": "Hook", "label": "A: hook"}, {"t": 30, "part": "Solo"}, {"t": 40, "part": "Outro"}]})");
    // Starts one second before the Hook, so the whole rise from 0.45 can be timed. The pace is
    // 0.55 in 2.2 s, or 0.25 per second.
    make("storm", path, 19.0);
    run(0.5);
    EXPECT_DOUBLE_EQ(w->_storm, 0.45);
    EXPECT_EQ(w->label, "Verse") << "a section without label shows its part";
    run(0.5);  // song 20: the Hook
    EXPECT_EQ(w->label, "A: hook");
    // 2.1 s of rise gives 0.45 + 0.525 = 0.975, just short of the top. The 0.15 s that follow pass
    // the 2.2 s mark, and the value must stop at exactly 1.0.
    run(2.1);
    EXPECT_LT(w->_storm, 1.0) << "0.45 to 1.0 takes 2.2 s";
    EXPECT_GT(w->_storm, 0.95);
    run(0.15);
    EXPECT_DOUBLE_EQ(w->_storm, 1.0);
    // Any other part asks for 0.3, and the storminess falls at the same pace.
    run(30.0 - 22.25 + 1.0);
    EXPECT_EQ(w->part, "Solo");
    EXPECT_NEAR(w->_storm, 1.0 - 0.25, 0.02);
    // The full fall of 0.7 takes 2.8 s, so it has ended by now and must rest on 0.3 without
    // passing it. The song is at 35 s, still before the Outro.
    run(4.0);
    EXPECT_DOUBLE_EQ(w->_storm, 0.3);
}

TEST_F(Weather, PlayingMusicSetsTheSongTime) {
    eng::AudioServer audio;
    // 100,000 mono samples at 1000 per second make 100 s of silence, long enough to start at 42 s
    // while staying small.
    std::vector<float> silence(size_t(100 * 1000), 0.0f);
    auto* music = world->add<eng::AudioStreamPlayer>("Music");
    music->set_stream(eng::AudioStreamWAV::from_samples(std::move(silence), 1, 1000));
    music->play(42.0);
    make("storm", "", 5.0);
    // Set after setup(), which works because the getter is asked during the frame. The start of
    // 5.0 lies in the Intro and the music's 42 s in the Hook, so the part shows which clock was
    // used.
    w->music_getter = [music] { return music; };
    frame();
    EXPECT_NEAR(w->song_time, 42.0, 1e-3) << "the music's position, not start_at";
    EXPECT_EQ(w->part, "Hook");
    for (int i = 0; i < 60; ++i) {
        // The audio moves first, so the weather reads the position of the same frame and not the
        // one before.
        audio.advance(DT);
        frame();
    }
    EXPECT_NEAR(w->song_time, 43.0, 2e-3);
    // Stopped music hands the song time back to the weather's own clock.
    music->stop();
    frame();
    // 62 frames are 1 before the loop, 60 in it and 1 after the stop. The weather's own clock
    // therefore kept counting while the music led, and does not resume from 5.0 or from the
    // music's position.
    EXPECT_NEAR(w->song_time, 5.0 + 62 * DT, 1e-6);
}

TEST_F(Weather, ABrokenSheetGivesTheDefaults) {
    // Text that does not parse is treated like a missing sheet: the test cycle takes over, swaps
    // last 1 s, and a still_at of -1 means no calm.
    make("fog", sheet("{ this is not json"), 40.0);
    frame();
    EXPECT_EQ(w->label, "Test cycle: hook");
    EXPECT_DOUBLE_EQ(w->beat_len, 1.0);
    EXPECT_DOUBLE_EQ(w->still_at, -1.0);
    EXPECT_FALSE(w->calm);
}

// ---------------------------------------------------------------------------------------------
// Lightning and the Ghost Steps

TEST_F(Weather, StormLightningInTheHookShowsTheGhostStepsForTheLitTime) {
    // The Verse lasts until 38 s in the test cycle, so the first second runs to 37 s without
    // lightning and the Hook follows inside the loop.
    make("storm", "", 36.0);
    run(1.0);
    EXPECT_FALSE(ghost_shown()) << "no lightning in the Verse";
    // t mirrors the song time by hand. last starts far in the past, so that until the first strike
    // the loop demands hidden steps.
    double prev_lit = w->_lit, t = 37.0, last = -100.0;
    std::vector<double> strikes;
    while (t < 57.9) {
        frame();
        t += DT;
        // _lit falls between strikes, so a rise marks a new one, even if it comes while the steps
        // are still lit.
        if (w->_lit > prev_lit) {
            strikes.push_back(t);
            last = t;
            // A strike sets the flash to 1, and the same frame already takes its first fade step
            // at 6 per second: 1 - 6/60 = 0.9.
            EXPECT_NEAR(w->_flash, 1.0 - 6 * DT, 1e-9);
        }
        prev_lit = w->_lit;
        const double since = t - last;
        // The two frames on either side of the switch-off are left unchecked, because rounding may
        // put the change on any of them.
        if (since < GreyboxWeather::LIT_TIME - 2 * DT) { EXPECT_TRUE(ghost_shown()) << t; }
        if (since > GreyboxWeather::LIT_TIME + 2 * DT) { EXPECT_FALSE(ghost_shown()) << t; }
    }
    // Even with the longest gap of 4.5 s, strikes would fall at 39, 43.5, 48, 52.5 and 57 s, so
    // four is a cautious floor. It is an ASSERT because strikes[0] is read next.
    ASSERT_GE(strikes.size(), 4u);
    EXPECT_NEAR(strikes[0], 39.0, 2 * DT) << "the first strike comes 1 s into the Hook";
    for (size_t i = 1; i < strikes.size(); ++i) {
        EXPECT_GE(strikes[i] - strikes[i - 1], 2.0 - 2 * DT);
        EXPECT_LE(strikes[i] - strikes[i - 1], 4.5 + 2 * DT);
    }
    // The Bridge: the countdown waits, the steps go.
    run(0.2);
    const double waiting = w->_countdown;
    run(5.0);
    EXPECT_DOUBLE_EQ(w->_countdown, waiting);
    EXPECT_FALSE(ghost_shown());
}

TEST_F(Weather, ForcedGhostStepsStayWhateverTheLightning) {
    int emitted = 0;
    make("storm", "", 10.0);
    w->struck.connect([&](Vec3) { ++emitted; });
    // From 10 to 12 s the song is in the Verse, where a storm has no lightning, so the flag alone
    // can keep the steps up.
    w->force_ghosts = true;
    run(2.0);
    EXPECT_TRUE(ghost_shown());
    w->force_ghosts = false;  // the developer key
    frame();
    EXPECT_FALSE(ghost_shown());
    // Called directly in the Verse, where the weather would not strike by itself; the steps must
    // answer to the lit time, not to the section.
    w->_strike();
    frame();
    EXPECT_TRUE(ghost_shown()) << "a strike lights them from outside too";
    EXPECT_EQ(emitted, 0) << "a storm's strikes only light the sky";
}

TEST_F(Weather, EclipseStrikesLongerRedAndNearTheHero) {
    std::vector<Vec3> hits;
    make("eclipse", "", 8.0);  // Verse: the countdown falls at 0.4 x dt
    w->struck.connect([&](Vec3 p) { hits.push_back(p); });
    // The countdown starts at 1 s, and at 0.4 of normal speed it needs 1 / 0.4 = 2.5 s. The two
    // runs stop at 2.45 and 2.55 s, just before and just after.
    run(2.45);
    EXPECT_TRUE(hits.empty());
    run(0.1);
    ASSERT_EQ(hits.size(), 1u) << "first strike 2.5 s into the Verse";
    // The hit lies at the hero's height, in a ring 4 to 14 m around them when measured flat.
    const Vec3 d = hits[0] - hero->get_global_position();
    EXPECT_FLOAT_EQ(d.y, 0.0f);
    const float flat = std::sqrt(d.x * d.x + d.z * d.z);
    EXPECT_GE(flat, 4.0f - 1e-4f);
    EXPECT_LE(flat, 14.0f + 1e-4f);
    expect_color(w->_flash_col, Color::html("ff3048"), "red flash");
    // Lit for 6 s; the red steps blink only in the last 1.3 s (the builder's clock is held at 0,
    // where a blinking step shows 0.75).
    w->_countdown = 100.0;
    w->_lit = 0.0;
    w->_strike();
    frame();
    EXPECT_NEAR(w->_lit, 6.0 - DT, 1e-9);
    // About 1.48 s of light remain, still more than the 1.3 s in which the steps blink.
    run(4.5);
    EXPECT_TRUE(ghost_shown());
    EXPECT_FLOAT_EQ(fade_of(ghost()), 0.0f);
    run(0.4);  // 1.1 s left
    EXPECT_FLOAT_EQ(fade_of(ghost()), 0.75f);
    w->force_ghosts = true;
    frame();
    EXPECT_FLOAT_EQ(fade_of(ghost()), 0.0f) << "forced steps never blink";
    w->force_ghosts = false;
    run(1.2);
    EXPECT_FALSE(ghost_shown());

    // Without a hero nothing is struck, but the sky still flashes.
    hits.clear();
    make("eclipse", "", 40.0, false);
    // make() freed the weather that held the earlier connection, so the new one must be connected
    // again. No frame runs after the strike, which is why the flash reads a full 1.0.
    w->struck.connect([&](Vec3 p) { hits.push_back(p); });
    w->_strike();
    EXPECT_TRUE(hits.empty());
    EXPECT_DOUBLE_EQ(w->_flash, 1.0);
}

// ---------------------------------------------------------------------------------------------
// Fog worlds: beat swaps and calm

TEST_F(Weather, BeatBlocksSwapOnTheSheetsTempo) {
    // The solid phase is the number of whole swaps so far, modulo 2. With the default of 1 s, 64.5
    // gives 64, which is even, so phase 0. At 90 bpm and 2 beats, 2.6 / 1.333 = 1.95 gives 1,
    // while 2.7 gives 2.03 and so phase 0 again.
    struct Case {
        const char* sheet;
        double song;
        int solid_phase;
    } cases[] = {
        {"{}", 0.5, 0},  {"{}", 1.5, 1},  {"{}", 2.5, 0},  {"{}", 3.5, 1},  {"{}", 64.5, 0},
        {R"({"bpm": 90, "swap_beats": 2})", 1.3, 0},  // a swap lasts 4/3 s
        {R"({"bpm": 90, "swap_beats": 2})", 1.4, 1},
        {R"({"bpm": 90, "swap_beats": 2})", 2.6, 1},
        {R"({"bpm": 90, "swap_beats": 2})", 2.7, 0},
        {R"({"bpm": 120, "swap_beats": 1})", 0.6, 1},
    };
    for (const Case& c : cases) {
        // Starting one frame early makes the single frame below land on the song time of the case.
        make("fog", sheet(c.sheet), c.song - DT);
        frame();
        ASSERT_NEAR(w->song_time, c.song, 1e-9);
        EXPECT_EQ(beat_layer(0), c.solid_phase == 0 ? 1u : 0u) << c.sheet << " at " << c.song;
        EXPECT_EQ(beat_layer(1), c.solid_phase == 1 ? 1u : 0u) << c.sheet << " at " << c.song;
        // The phase that is not solid is still drawn, at 0.82 transparency, so the player can see
        // where it will return.
        EXPECT_FLOAT_EQ(fade_of(gb->beats[c.solid_phase == 0 ? 1 : 0].first.get()), 0.82f);
        EXPECT_FALSE(w->calm);
    }
}

TEST_F(Weather, CalmFromStillAtFreezesEverythingUntilTheSongLoops) {
    // The calm reaches the mover through the group "freezable"; the weather is given no pointer to
    // it.
    auto* mover = new Mover();
    mover->add_to_group("freezable");
    world->add_child(mover);
    // Without a tempo the swap lasts 1 s. At 9.5 s nine swaps have passed, so phase 1 is solid;
    // calm begins at 10 s and the song wraps at 12.
    make("fog", sheet(R"({"length": 12, "still_at": 10})"), 9.0);
    run(0.5);
    EXPECT_FALSE(w->calm);
    EXPECT_FALSE(mover->frozen);
    EXPECT_FALSE(gb->calms[0]->is_visible());
    EXPECT_EQ(beat_layer(0) + beat_layer(1), 1u) << "one phase solid";
    run(1.0);  // song 10.5
    EXPECT_TRUE(w->calm);
    EXPECT_EQ(beat_layer(0), 1u);
    EXPECT_EQ(beat_layer(1), 1u);
    EXPECT_FLOAT_EQ(fade_of(gb->beats[0].first.get()), 0.0f);
    EXPECT_FLOAT_EQ(fade_of(gb->beats[1].first.get()), 0.0f);
    EXPECT_TRUE(gb->calms[0]->is_visible());
    EXPECT_TRUE(mover->frozen);
    // 2 lies outside the two phases 0 and 1 and stands for both being solid at once.
    EXPECT_EQ(w->_beat, 2);
    // No pulse: the fog is the plain blend of the range.
    const double plain = 0.0009 + (0.004 - 0.0009) * w->_storm;
    EXPECT_NEAR(env->fog_density, plain, 1e-7);
    run(0.5);  // 11.0: still calm through the swap boundary
    EXPECT_EQ(beat_layer(0) + beat_layer(1), 2u);
    // The song goes from 11.0 to 12.25, which wraps to 0.25. That is before still_at again, so the
    // calm must lift and phase 0 alone be solid.
    run(1.25);  // song 0.25 after the loop
    EXPECT_FALSE(w->calm);
    EXPECT_FALSE(mover->frozen);
    EXPECT_FALSE(gb->calms[0]->is_visible());
    EXPECT_EQ(beat_layer(0), 1u);
    EXPECT_EQ(beat_layer(1), 0u);
}

TEST_F(Weather, WhatMakesAWorldCalm) {
    struct Case {
        const char* kind;
        const char* sheet;
        bool force;
        double song;
        bool calm;
    } cases[] = {
        {"fog", R"({"still_at": 0})", false, 50.0, false},  // 0 means never
        {"fog", R"({"still_at": -1})", false, 50.0, false},
        {"fog", R"({"still_at": 30})", false, 29.9, false},
        {"fog", R"({"still_at": 30})", false, 30.0, true},
        {"fog", "{}", true, 5.0, true},  // a self-test's force_calm
        {"storm", R"({"still_at": 30})", true, 40.0, false},  // only fog worlds turn calm
    };
    for (const Case& c : cases) {
        make(c.kind, sheet(c.sheet), c.song - DT);
        // Set after setup() and before the one frame, which is when the weather decides about
        // calm.
        w->force_calm = c.force;
        frame();
        EXPECT_EQ(w->calm, c.calm) << c.kind << " " << c.sheet << " " << c.song;
        if (c.calm) { EXPECT_DOUBLE_EQ(w->_storm, 0.0) << "calm asks for clear weather"; }
    }
}

TEST_F(Weather, FogWorldParameters) {
    make("fog", "", 0.5 - DT);  // Intro
    frame();
    EXPECT_EQ(w->find_child("Weather", false), nullptr) << "no particles in fog";
    EXPECT_TRUE(ghost_shown()) << "Ghost Steps always";
    EXPECT_DOUBLE_EQ(w->wind_boost, 0.8);
    EXPECT_DOUBLE_EQ(w->rain(), 0.0);
    const double s = 0.25;
    // 0.0009 + 0.0031 x 0.25 = 0.001675, the fog before its pulse. Each swap moves it between the
    // full value and 0.65 of it, about 0.00109.
    const double plain = 0.0009 + (0.004 - 0.0009) * s;
    EXPECT_NEAR(env->fog_density, plain * 1.0, 1e-7) << "the fog is full mid-swap";
    // Dimming grows in step with storminess. A quarter of the way to 0.85 leaves the sun at
    // 0.9625, and a quarter of the way to 0.55 leaves the ambient light at 0.6 x 0.8875 = 0.5325.
    EXPECT_NEAR(sun->light_energy, 1.0 * (1.0 + (0.85 - 1.0) * s), 1e-6);
    EXPECT_NEAR(env->ambient_light_energy, 0.6 * (1.0 + (0.55 - 1.0) * s), 1e-6);
    make("fog", "", 1.0 - DT);
    frame();
    EXPECT_NEAR(env->fog_density, plain * 0.65, 1e-7) << "and thinnest at the swap";
    make("fog", "", 40.0);
    frame();
    EXPECT_DOUBLE_EQ(w->wind_boost, 1.5);
}

// ---------------------------------------------------------------------------------------------
// The kinds

TEST_F(Weather, KindsTable) {
    hero->set_global_position(Vec3(2, 0, 2));  // no height lift in the flare world
    // Each row is run in the Hook, the Verse and the Intro, with storminess 1, 0.45 and 0.25.
    // Storm and eclipse show no ghosts even in the Hook, because their first strike is still to
    // come when the single frame ends. The Intro share is not read for fog and flare, which have
    // no emitter.
    struct Case {
        const char* kind;
        int amount;      // particles, 0 none
        float life;
        double dim;      // light at full storm
        bool ghosts_in_hook, ghosts_in_verse;
        double share_intro;  // emitting share at storminess 0.25
        double wind_hook, wind_else;
        double rain_hook;
    } cases[] = {
        {"storm", 5000, 1.1f, 0.35, false, false, 0.0, 1.5, 0.8, 1.0},
        {"sunshower", 2600, 1.1f, 0.85, true, false, 0.0, 1.5, 0.8, 1.0},
        {"eclipse", 2500, 6.0f, 0.35, false, false, 0.0, 1.5, 0.8, 0.0},
        {"snow", 4000, 7.0f, 0.85, true, false, 0.3, 1.5, 0.8, 0.0},
        {"sand", 5000, 2.2f, 0.35, true, true, 0.3, 1.8, 0.9, 0.0},
        {"fog", 0, 0.0f, 0.85, true, true, 0.0, 1.5, 0.8, 0.0},
        {"flare", 0, 0.0f, 0.85, true, true, 0.0, 1.5, 0.8, 0.0},
        {"sun", 2600, 1.1f, 0.85, true, true, 0.3, 1.5, 0.8, 0.0},
    };
    for (const Case& c : cases) {
        const std::string k = c.kind;
        make(c.kind, "", 40.0);  // Hook, storminess 1 at once, no strike yet
        frame();
        auto* p = dynamic_cast<GreyboxWeather::Emitter*>(w->find_child("Weather", false));
        // The cast gives null when there is no emitter, so this checks both directions: particles
        // where an amount is listed, and none where it is 0.
        ASSERT_EQ(p != nullptr, c.amount > 0) << k;
        if (p) {
            EXPECT_EQ(p->amount, c.amount) << k;
            EXPECT_FLOAT_EQ(p->lifetime, c.life) << k;
            EXPECT_FLOAT_EQ(p->amount_ratio, 1.0f) << k;
            // Sand is blown in from just above the camera, while the other kinds fall from high
            // up.
            const Vec3 above = cam->get_global_position() + Vec3(0, k == "sand" ? 4.0f : 22.0f, 0);
            EXPECT_LT(glm::length(p->get_global_position() - above), 1e-4f) << k << ": rides above the camera";
        }
        EXPECT_NEAR(sun->light_energy, c.dim, 1e-6) << k;
        // A sunshower dims the sun but leaves the ambient light whole.
        const double amb = k == "sunshower" ? 0.6 : 0.6 * 0.55;
        EXPECT_NEAR(env->ambient_light_energy, amb, 1e-6) << k;
        EXPECT_EQ(ghost_shown(), c.ghosts_in_hook) << k;
        EXPECT_DOUBLE_EQ(w->wind_boost, c.wind_hook) << k;
        EXPECT_DOUBLE_EQ(w->rain(), c.rain_hook) << k;

        make(c.kind, "", 9.0);  // Verse
        frame();
        EXPECT_EQ(ghost_shown(), c.ghosts_in_verse) << k;
        EXPECT_DOUBLE_EQ(w->wind_boost, c.wind_else) << k;
        // Rain starts above a storminess of 0.25 and is full at 1, so the Verse gives (0.45 -
        // 0.25) / 0.75 = 0.267 and the Intro exactly 0.
        if (k == "storm") { EXPECT_NEAR(w->rain(), 0.2 / 0.75, 1e-9) << "a storm's Verse is wet"; }
        if (k == "sunshower") { EXPECT_DOUBLE_EQ(w->rain(), 0.0); }

        make(c.kind, "", 1.0);  // Intro
        frame();
        if (auto* q = dynamic_cast<GreyboxWeather::Emitter*>(w->find_child("Weather", false))) {
            EXPECT_NEAR(q->amount_ratio, c.share_intro, 1e-6) << k;
        }
        if (k == "storm") { EXPECT_DOUBLE_EQ(w->rain(), 0.0) << "dry in the Intro"; }
    }
}

TEST_F(Weather, TheEmitterKeepsOnlyItsShareOfBirths) {
    make("snow", "", 9.0);  // Verse: share clamp(0.45 x 1.2) = 0.54
    frame();
    auto* p = dynamic_cast<GreyboxWeather::Emitter*>(w->find_child("Weather", false));
    ASSERT_NE(p, nullptr);
    EXPECT_NEAR(p->amount_ratio, 0.54, 1e-6);
    // After a whole lifetime each particle slot has come up for birth, so the count has settled:
    // about 2160 of 4000, give or take 200. The song is then at 16 s, still in the Verse, so the
    // share has not moved.
    run(7.0);  // one lifetime
    const double alive = p->_active_count();
    EXPECT_NEAR(alive / p->amount, 0.54, 0.05);
}

TEST_F(Weather, ARunThatNeverDrawsLetsNoParticleFall) {
    // Set before the weather exists, so the emitter knows it from its first frame and has no
    // particles left over from before.
    tree.never_drawn = true;
    make("snow", "", 9.0);
    run(2.0);
    auto* p = dynamic_cast<GreyboxWeather::Emitter*>(w->find_child("Weather", false));
    ASSERT_NE(p, nullptr);
    EXPECT_NEAR(p->amount_ratio, 0.54, 1e-6) << "the share still follows the storm";
    EXPECT_TRUE(p->_particles.empty());
}

TEST_F(Weather, SkyFogAndPaletteFollowTheStorminess) {
    make("storm", "", 60.0);  // Bridge: clear
    frame();
    expect_color(sky->sky_top_color, Color::html("3a5f9a"), "clear top");
    expect_color(sky->sky_horizon_color, Color::html("9fb3c8"), "clear horizon");
    expect_color(sky->ground_horizon_color, Color::html("9fb3c8"), "ground horizon");
    expect_color(env->fog_light_color, Color::html("8d93a6"), "clear fog");
    EXPECT_NEAR(env->fog_density, 0.0009, 1e-9);

    // A dressed palette with a key missing keeps the day colour for it; the fog range is the map's.
    make("storm", "", 40.0, true, [](GreyboxWeather* x) {
        x->palette = {{"clear_top", Color::html("2b1458")}, {"storm_top", Color::html("0a0f2a")}};
        x->fog_range = eng::Vec2(0.001f, 0.01f);
    });
    frame();
    expect_color(sky->sky_top_color, Color::html("0a0f2a"), "storm top");
    expect_color(sky->sky_horizon_color, Color::html("3a3f4a"), "default storm horizon");
    expect_color(env->fog_light_color, Color::html("3c414d"), "default storm fog");
    EXPECT_NEAR(env->fog_density, 0.01, 1e-7);

    // A flash pulls the top toward the flash colour and lifts the light.
    w->_strike();
    frame();
    // One frame of fading leaves 0.9, so the sun reads 0.35 + 8.1 = 8.45 and the ambient light
    // 0.33 + 2.25 = 2.58. The song is barely past 40 s, so the weather's own first strike, 1 s
    // after the start, does not interfere.
    const double f = 1.0 - 6 * DT;
    expect_color(sky->sky_top_color, Color::html("0a0f2a").lerp(Color::html("e8f0ff"), float(f)), "flash");
    EXPECT_NEAR(sun->light_energy, 0.35 + 9 * f, 1e-5);
    EXPECT_NEAR(env->ambient_light_energy, 0.6 * 0.55 + 2.5 * f, 1e-5);
}

TEST_F(Weather, CloudLayersTakeTheirParameters) {
    // Every layer gets a material of its own, since a shared one would keep just the last values
    // written. The layers are found by group, and one without the fog_k tag is treated as 450.
    auto layer = [&](const char* name, double fog_k) {
        auto* mi = world->add<eng::MeshInstance3D>();
        mi->set_name(name);
        mi->mesh = std::make_shared<eng::SphereMesh>();
        mi->material_override = std::make_shared<eng::ShaderMaterial>();
        mi->add_to_group("cloud_layer");
        if (fog_k > 0) mi->set_meta("fog_k", fog_k);
        return std::static_pointer_cast<eng::ShaderMaterial>(mi->material_override);
    };
    auto plain = layer("CloudLayer", 0);
    auto thin = layer("CloudLayer", 110);
    env->fog_density = 0.002f;  // last frame's value is what the clouds see
    make("storm", "", 40.0);
    frame();
    // Fog hides clouds by exp(-density x fog_k). For 450 that is 0.407, giving haze 0.43 and
    // opacity 0.73. For 110 it is 0.803, where haze would be negative and opacity 1.44, so both
    // limits of the clamp are used.
    const double v450 = std::exp(-0.002 * 450.0), v110 = std::exp(-0.002 * 110.0);
    struct Case {
        std::shared_ptr<eng::ShaderMaterial> m;
        double v;
    } cases[] = {{plain, v450}, {thin, v110}};
    for (const auto& c : cases) {
        EXPECT_NEAR(c.m->get_shader_parameter("storm").as_float(), 0.85, 1e-6);
        EXPECT_NEAR(c.m->get_shader_parameter("flash").as_float(), 0.0, 1e-6);
        expect_color(c.m->get_shader_parameter("flash_col").as_color(), Color::html("e8f0ff"), "flash colour");
        expect_color(c.m->get_shader_parameter("haze").as_color(), Color::html("3c414d"), "haze");
        EXPECT_NEAR(c.m->get_shader_parameter("haze_amt").as_float(), std::clamp(1 - 1.4 * c.v, 0.0, 0.85), 1e-5);
        EXPECT_NEAR(c.m->get_shader_parameter("opacity").as_float(), std::clamp(1.8 * c.v, 0.0, 1.0), 1e-5);
    }
    // With fog off the visibility counts as 1 whatever the density says: haze is 1 - 1.4, held at
    // 0, and opacity 1.8, held at 1.
    env->fog_enabled = false;
    make("snow", "", 40.0);
    frame();
    EXPECT_NEAR(plain->get_shader_parameter("opacity").as_float(), 1.0, 1e-6) << "no fog: fully visible";
    EXPECT_NEAR(plain->get_shader_parameter("haze_amt").as_float(), 0.0, 1e-6);
    EXPECT_NEAR(plain->get_shader_parameter("storm").as_float(), 0.35, 1e-6);
}

// ---------------------------------------------------------------------------------------------
// The solar flare

TEST_F(Weather, FlareCycleWarnsBurstsAndWaits) {
    int warnings = 0, bursts = 0;
    make("flare", "", 0.0);
    w->flare_warning.connect([&] { ++warnings; });
    w->flare_burst.connect([&] { ++bursts; });
    // Height brightens the sun in a flare world; at 60 m the lift is 30%, the 1.3 used below.
    hero->set_global_position(Vec3(0, 60, 0));
    run(8.95);
    EXPECT_EQ(w->flare_state, "");
    run(0.1);
    EXPECT_EQ(w->flare_state, "warn") << "first warning 9 s after start-up";
    EXPECT_EQ(warnings, 1);
    run(1.0);
    // Light: Verse storminess 0.45, lifted 30% by the hero's height, plus the warning's glow.
    const double lift = 1.3, dim = 1.0 + (0.85 - 1.0) * w->_storm;
    // The glow climbs evenly through the 1.8 s of warning to 1.2 x 0.35. The burst then jumps to
    // 1.2 x 0.7 = 0.84 on top of the lifted daylight.
    EXPECT_NEAR(sun->light_energy, 1.0 * dim * lift + 1.2 * 0.35 * (w->flare_t / 1.8), 1e-5);
    run(0.85);
    EXPECT_EQ(w->flare_state, "burst") << "1.8 s after the warning";
    EXPECT_EQ(bursts, 1);
    EXPECT_NEAR(sun->light_energy, 1.0 * (1.0 + (0.85 - 1.0) * w->_storm) * lift + 1.2 * 0.7, 1e-5);
    // The burst lasts 0.5 s, from 10.8 to 11.3 s, and the song now stands at 11.4.
    run(0.5);
    EXPECT_EQ(w->flare_state, "");
    EXPECT_NEAR(w->flare_next, 14.0 - (w->song_time - 11.3), 0.1) << "14 s when it ends outside the Hook";
    // Stops at 25.2 s, just before the next warning is due at 11.3 + 14 = 25.3 s; the 0.3 s that
    // follow take it past.
    run(13.8);
    EXPECT_EQ(warnings, 1);
    run(0.3);
    EXPECT_EQ(warnings, 2);

    // Ending in the Hook: 7 s to the next.
    make("flare", "", 31.0);
    w->flare_warning.connect([&] { ++warnings; });
    // The count still holds the two warnings of the first weather.
    warnings = 0;
    run(9.0 + 1.8 + 0.5 + 0.1);
    EXPECT_EQ(w->part, "Hook");
    EXPECT_EQ(w->flare_state, "");
    EXPECT_NEAR(w->flare_next, 7.0 - 0.1, 0.1);
    EXPECT_EQ(warnings, 1);
}

// ---------------------------------------------------------------------------------------------
// The mist

TEST_F(Weather, MistNeedsItsTextureAndFollowsTheHero) {
    fs::create_directories(dir / "design");
    fs::create_directories(dir / "assets/art/fx");
    eng::set_data_dir(dir);
    make("storm", "", 0.0);
    // No frame has run yet: whether there is mist is settled in setup(). That is why a new weather
    // has to be made once the picture exists.
    EXPECT_EQ(w->find_child("Mist", false), nullptr) << "no texture, no mist";

    // Now with the mist sheet.
    std::vector<uint8_t> px(4 * 4 * 4, 255);
    ASSERT_TRUE(eng::write_png(dir / "assets/art/fx/mist.png", 4, 4, px.data()));
    make("storm", "", 0.0);
    auto* mist = dynamic_cast<eng::CPUParticles3D*>(w->find_child("Mist", false));
    ASSERT_NE(mist, nullptr);
    EXPECT_EQ(mist->amount, 10);
    EXPECT_FLOAT_EQ(mist->lifetime, 24.0f);
    // Preprocessing for one full lifetime runs the emitter ahead, so the mist is already there
    // instead of gathering over 24 s.
    EXPECT_FLOAT_EQ(mist->preprocess, 24.0f);
    EXPECT_DOUBLE_EQ(mist->get_meta("lift").as_number(), 3.0);
    frame();
    EXPECT_LT(glm::length(mist->get_global_position() - (hero->get_global_position() + Vec3(0, 3, 0))), 1e-4f);
    EXPECT_GE(mist->_active_count(), 9) << "full from the first frame";
    // Intro: thickness 0.45 + 0.8 x 0.25 = 0.65; the fog colour 35% toward white.
    const float a = 0.5f * 0.65f;
    expect_color(mist->color, Color::html("8d93a6").lerp(Color::html("3c414d"), 0.25f).lerp(Color(1, 1, 1), 0.35f), "mist");
    EXPECT_NEAR(mist->color.a, a, 1e-5);

    // Puffs hang below the hero in a flare world; without a hero the camera leads.
    make("flare", "", 0.0, false);
    // mist.png is still in the folder, so this also shows that a flare world looks for its own
    // picture and does not fall back to the other.
    EXPECT_EQ(w->find_child("Mist", false), nullptr) << "no puffs texture";
    std::ofstream(dir / "assets/art/fx/puffs.png", std::ios::binary)
        << *eng::encode_png(4, 4, px.data());
    make("flare", "", 0.0, false);
    mist = dynamic_cast<eng::CPUParticles3D*>(w->find_child("Mist", false));
    ASSERT_NE(mist, nullptr);
    frame();
    EXPECT_LT(glm::length(mist->get_global_position() - (cam->get_global_position() + Vec3(0, -7, 0))), 1e-4f);
    // Unlike the mist, the puffs do not take the fog's colour; they start from a fixed warm white,
    // go the same 35% toward white, and have an alpha of 0.4.
    expect_color(mist->color, Color(1.0f, 0.97f, 0.92f).lerp(Color(1, 1, 1), 0.35f), "puffs");
    EXPECT_NEAR(mist->color.a, 0.4f, 1e-5);
}
