// The sound-effects service on the null sink: the folder index (takes, packed-build suffixes,
// stray files), pool stealing, minimum gaps, silent keys, jitter and the faded loops.
#include "core/sfx.h"

#include "engine/audio/audio_server.h"
#include "engine/audio/audio_stream_wav.h"
#include "engine/io/paths.h"
#include "engine/io/random_number_generator.h"
#include "engine/scene/scene_tree.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace fs = std::filesystem;

namespace {

// A tone of `seconds` as a 16-bit WAV file.
std::string tone(double seconds, float hz = 440.0f) {
    // A low rate keeps the files small: 0.1 s is 800 samples.
    const int rate = 8000;
    std::vector<float> s(size_t(seconds * rate));
    for (size_t i = 0; i < s.size(); ++i) s[i] = 0.3f * std::sin(2.0f * float(M_PI) * hz * float(i) / rate);
    return eng::encode_wav16(s, 1, rate);
}

// Gives each test an empty sound folder, a mixer without a device, a tree and a clock that moves
// only when the test sets it. A test writes its files first and then calls make(), because the
// service lists the folder when it is made. After that frames() lets time pass for fades and
// playback, while the minimum gaps follow the hand-set clock, so the two times are independent.
struct SfxTest : ::testing::Test {
    fs::path dir;
    // Declared before the tree, so it is destroyed after it and the players never outlive their
    // server.
    eng::AudioServer audio;  // the null sink: no device
    eng::SceneTree tree;
    int64_t clock = 1000;
    uint64_t rng_state = 0;

    void SetUp() override {
        // mkdtemp replaces the X's in place, so it needs a writable string, which afterwards holds
        // the real folder name.
        std::string tmpl = (fs::temp_directory_path() / "qz5sfx-XXXXXX").string();
        ASSERT_NE(mkdtemp(tmpl.data()), nullptr);
        dir = tmpl;
        // The generator is shared by the whole program, so its state is read before seeding and
        // put back in TearDown. Otherwise later tests would depend on this one.
        rng_state = eng::global_rng().get_state();
        eng::seed(7);  // the same takes, jitters and victims on every run
    }
    void TearDown() override {
        eng::global_rng().set_state(rng_state);
        std::error_code ec;
        // With an error code given, a failed clean-up is ignored instead of throwing out of
        // TearDown.
        fs::remove_all(dir, ec);
    }
    // Many tests store WAV bytes under an .ogg name and still expect them to play, so the ending
    // matters to the index but not to the loading.
    void file(const std::string& name, const std::string& bytes) { std::ofstream(dir / name, std::ios::binary) << bytes; }
    Sfx* make() {
        auto* sfx = new Sfx(dir);
        // Captures the fixture and not the time, so each later assignment to clock is seen by the
        // service at its next play.
        sfx->_clock = [this] { return clock; };
        tree.get_root()->add_child(sfx);
        return sfx;
    }
    // One frame of the whole game: the mixer follows, tweens run, freed nodes go.
    void frames(int n, double dt = 1.0 / 60.0) {
        for (int i = 0; i < n; ++i) {
            // Tweens set the volumes first, the mixer then moves on by the same step, and
            // end_frame comes last to remove nodes freed on the way. At the default step 60 calls
            // make one second.
            tree.process_frame(dt);
            audio.advance(dt);
            tree.end_frame();
        }
    }
    static int playing(const std::vector<eng::AudioStreamPlayer*>& pool) {
        int n = 0;
        for (auto* p : pool) n += p->is_playing();
        return n;
    }
    static int playing(const std::vector<eng::AudioStreamPlayer3D*>& pool) {
        int n = 0;
        for (auto* p : pool) n += p->is_playing();
        return n;
    }
    // Goes by the node name and not by _loops, because a loop that is fading out has left _loops
    // but its player is still a child. The cast relies on only players having names that begin
    // with "Loop_".
    std::vector<eng::AudioStreamPlayer*> loop_players(Sfx* sfx) {
        std::vector<eng::AudioStreamPlayer*> out;
        for (auto* c : sfx->get_children())
            if (c->get_name().rfind("Loop_", 0) == 0) out.push_back(static_cast<eng::AudioStreamPlayer*>(c));
        return out;
    }
};

}  // namespace

// clean_name takes off one .import or .remap and then wants a lower-case .ogg or .wav. key_of
// drops the ending and one take suffix, "_" or "_r" with a single digit, so "jump_r2.ogg" belongs
// to "jump" while "jump_10.ogg" is a key of its own.
TEST(SfxNames, CleaningAndKeys) {
    struct Case {
        const char* listed;
        const char* clean;  // nullptr: not a take
        const char* key;
    } cases[] = {
        {"jump.ogg", "jump.ogg", "jump"},
        {"jump_1.ogg", "jump_1.ogg", "jump"},
        {"jump_r2.ogg", "jump_r2.ogg", "jump"},
        {"jump_10.ogg", "jump_10.ogg", "jump_10"},  // one digit only
        {"jump1.ogg", "jump1.ogg", "jump1"},
        {"jump_r.ogg", "jump_r.ogg", "jump_r"},
        {"a_1_2.ogg", "a_1_2.ogg", "a_1"},  // one suffix only
        {"amb_w1_bed.ogg", "amb_w1_bed.ogg", "amb_w1_bed"},
        {"land_3.wav", "land_3.wav", "land"},
        {"jump_3.ogg.import", "jump_3.ogg", "jump"},
        {"pop.ogg.remap", "pop.ogg", "pop"},
        {"pop.ogg.import.import", nullptr, nullptr},
        {"notes.txt", nullptr, nullptr},
        {"jump.ogg.bak", nullptr, nullptr},
        {"jump.OGG", nullptr, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.listed);
        auto clean = Sfx::clean_name(c.listed);
        // ASSERT, because the lines below read the optional and the expected strings, which must
        // both be present or both be missing.
        ASSERT_EQ(clean.has_value(), c.clean != nullptr);
        if (!clean) continue;
        EXPECT_EQ(*clean, c.clean);
        EXPECT_EQ(Sfx::key_of(*clean), c.key);
    }
}

TEST_F(SfxTest, IndexesTakesInListingOrderAndDropsDuplicatesAndStrays) {
    const std::string wav = tone(0.1);
    // jump_2 and land are listed both plainly and with a packed suffix and must count once each.
    // jump_r3 is listed only in its packed form and still becomes a take.
    for (const char* name : {"jump_1.ogg", "jump_2.ogg", "jump_2.ogg.import", "jump_r3.ogg.import", "jump_10.ogg",
                             "land.wav", "land.wav.remap", "amb_w1_bed.ogg", "readme.txt", "cover.png"})
        file(name, wav);
    fs::create_directory(dir / "folder.ogg");  // not a file
    Sfx* sfx = make();

    std::vector<std::string> keys;
    for (auto& [k, v] : sfx->_takes) keys.push_back(k);
    EXPECT_EQ(keys, (std::vector<std::string>{"amb_w1_bed", "jump", "jump_10", "land"}));
    const auto& jump = sfx->_takes["jump"];
    ASSERT_EQ(jump.size(), 3u);
    EXPECT_EQ(fs::path(jump[0].path).filename(), "jump_1.ogg");
    EXPECT_EQ(fs::path(jump[1].path).filename(), "jump_2.ogg");
    EXPECT_EQ(fs::path(jump[2].path).filename(), "jump_r3.ogg");
    EXPECT_EQ(sfx->_takes["land"].size(), 1u);
    EXPECT_TRUE(sfx->has("jump"));
    // A single take cannot be asked for by its own name, only by the key it shares with the
    // others.
    EXPECT_FALSE(sfx->has("jump_1"));
    EXPECT_TRUE(sfx->has("jump_10"));
    EXPECT_FALSE(sfx->has("readme"));
    for (const auto& t : jump) EXPECT_EQ(t.stream, nullptr);  // nothing loaded before use

    // jump_r3 exists only as a packed listing: choosing it drops it, the rest still plays.
    for (int i = 0; i < 30; ++i) sfx->play("jump");
    ASSERT_EQ(sfx->_takes["jump"].size(), 2u);
    auto first = sfx->_takes["jump"][0].stream, second = sfx->_takes["jump"][1].stream;
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    for (int i = 0; i < 30; ++i) sfx->play("jump");
    EXPECT_EQ(sfx->_takes["jump"][0].stream, first);  // loaded once, kept
    EXPECT_EQ(sfx->_takes["jump"][1].stream, second);
}

TEST_F(SfxTest, MissingFolderOrKeyPlaysNothing) {
    file("jump.ogg", tone(1.0));
    Sfx* with = make();
    Sfx* without = new Sfx(dir / "nowhere");
    tree.get_root()->add_child(without);
    EXPECT_TRUE(without->_takes.empty());
    for (Sfx* sfx : {with, without}) {
        // Both pools are built at the start, whatever the folder holds. The same count after the
        // calls shows that an unknown loop added no player.
        const int children = sfx->get_child_count();
        EXPECT_EQ(children, Sfx::FLAT_PLAYERS + Sfx::POSITIONAL_PLAYERS);
        sfx->play("checkpoint", eng::Vec3(1, 2, 3), -4.0f);
        sfx->play("heal", std::nullopt, -6.0f, 1.0f, 400);
        sfx->loop("amb_sky_loop", true, -20.0f);
        EXPECT_EQ(playing(sfx->_flat) + playing(sfx->_positional), 0);
        // An unknown key must not leave a last-play time behind, even when a gap was asked for.
        EXPECT_TRUE(sfx->_cool.empty());
        EXPECT_TRUE(sfx->_loops.empty());
        EXPECT_EQ(sfx->get_child_count(), children);
        EXPECT_FALSE(sfx->has("checkpoint"));
    }
}

TEST_F(SfxTest, PoolsTakeTheFirstFreePlayerAndStealWhenFull) {
    file("a.ogg", tone(2.0));
    file("b.ogg", tone(2.0, 660.0f));
    file("blip.ogg", tone(0.05));
    Sfx* sfx = make();
    struct Pool {
        const char* name;
        std::optional<eng::Vec3> at;
        int size;
    };
    // The same steps run for both pools; whether a position is passed decides which pool a play
    // uses.
    for (const Pool& pool : {Pool{"flat", std::nullopt, Sfx::FLAT_PLAYERS}, Pool{"positional", eng::Vec3(4, 0, 0), Sfx::POSITIONAL_PLAYERS}}) {
        SCOPED_TRACE(pool.name);
        auto stream_of = [&](int i) {
            return pool.at ? sfx->_positional[size_t(i)]->get_stream() : sfx->_flat[size_t(i)]->get_stream();
        };
        auto busy = [&] { return pool.at ? playing(sfx->_positional) : playing(sfx->_flat); };
        for (int i = 0; i < pool.size; ++i) sfx->play("a", pool.at);
        EXPECT_EQ(busy(), pool.size);
        // Read only after the first plays, since the stream is null until its take is used.
        const auto a = sfx->_takes["a"][0].stream;
        for (int i = 0; i < pool.size; ++i) EXPECT_EQ(stream_of(i), a);

        // One more cuts off exactly one of them; nothing is queued or added.
        sfx->play("b", pool.at);
        EXPECT_EQ(busy(), pool.size);
        // Counts the players on b instead of checking a fixed one, because the victim is drawn at
        // random.
        int on_b = 0;
        for (int i = 0; i < pool.size; ++i) on_b += stream_of(i) == sfx->_takes["b"][0].stream;
        EXPECT_EQ(on_b, 1);
        EXPECT_EQ(sfx->get_child_count(), Sfx::FLAT_PLAYERS + Sfx::POSITIONAL_PLAYERS);

        // Once the sounds ended, a play takes the first player of the pool again.
        frames(150);
        EXPECT_EQ(busy(), 0);
        sfx->play("blip", pool.at);
        EXPECT_EQ(stream_of(0), sfx->_takes["blip"][0].stream);
        // Lets the 0.05 s blip end before the next round.
        frames(10);
    }
}

TEST_F(SfxTest, MinimumGapUsesTheLastPlayOfTheKey) {
    // Longer than the test needs, and no frames are run, so no sound ends and the number playing
    // equals the number started.
    file("splash.ogg", tone(3.0));
    Sfx* sfx = make();
    const eng::Vec3 p(0, 2, -5);
    struct Step {
        int64_t at;
        int64_t gap;
        bool plays;
    } steps[] = {
        {1000, 400, true},   // never played: counts as -100000 ms
        {1300, 400, false},  // 300 ms after
        {1350, 0, true},     // no gap asked: plays and restarts the 400 ms
        {1700, 400, false},  // 350 ms after the ungapped play
        {1750, 400, true},   // exactly 400 ms: not below the gap
        {1751, 1, true},
    };
    int started = 0;
    int64_t last = 0;
    for (const Step& s : steps) {
        SCOPED_TRACE(s.at);
        clock = s.at;
        sfx->play("splash", p, -10.0f, 1.3f, s.gap);
        started += s.plays;
        // Only a play that was heard moves the stored time. If refused ones counted too, the
        // attempt at 1700 would block the one at 1750.
        if (s.plays) last = s.at;
        EXPECT_EQ(playing(sfx->_positional), started);
        EXPECT_EQ(sfx->_cool["splash"], last);
    }
}

TEST_F(SfxTest, NeverPlayedKeyCountsAsPlayedLongAgo) {
    file("pop.ogg", tone(0.5));
    Sfx* sfx = make();
    clock = 0;
    // At clock 0 a key without an entry is taken as played at -100000, which is 100000 ms ago.
    // That is below a gap of 100001 and the play is refused, but not below 100000, so the second
    // call is heard.
    sfx->play("pop", std::nullopt, 0.0f, 1.0f, 100001);  // 100000 ms since "last play"
    EXPECT_EQ(playing(sfx->_flat), 0);
    // Uses count, since operator[] would itself add the key.
    EXPECT_FALSE(sfx->_cool.count("pop"));
    sfx->play("pop", std::nullopt, 0.0f, 1.0f, 100000);
    EXPECT_EQ(playing(sfx->_flat), 1);
}

TEST_F(SfxTest, VolumePitchJitterAndPositionReachThePlayer) {
    file("ring.ogg", tone(2.0));
    Sfx* sfx = make();
    // Both start outside the possible range, so the first player read replaces them.
    float lo = 10, hi = 0;
    for (int i = 0; i < 200; ++i) {
        sfx->play("ring", std::nullopt, -7.0f, 1.25f);
        for (auto* p : sfx->_flat) {
            if (!p->is_playing()) continue;
            lo = std::min(lo, p->get_pitch_scale());
            hi = std::max(hi, p->get_pitch_scale());
            EXPECT_EQ(p->get_volume_db(), -7.0f);
            EXPECT_EQ(p->get_bus(), "SFX");
        }
    }
    // The pitch asked for varies by up to 5 percent either way: 1.25 * 0.95 = 1.1875 and 1.25 *
    // 1.05 = 1.3125.
    EXPECT_GE(lo, 1.1875f);
    EXPECT_LE(hi, 1.3125f);
    EXPECT_LT(lo, 1.2f);  // it does vary over the whole range
    EXPECT_GT(hi, 1.30f);

    sfx->play("ring", eng::Vec3(3, 4, 5), -2.0f);
    // Nothing has used this pool yet, so the sound must be in its first player.
    auto* p = sfx->_positional[0];
    EXPECT_TRUE(p->is_playing());
    EXPECT_EQ(p->get_global_position(), eng::Vec3(3, 4, 5));
    EXPECT_EQ(p->unit_size, 8.0f);
    EXPECT_EQ(p->max_distance, 60.0f);
    EXPECT_EQ(p->get_bus(), "SFX");
    EXPECT_EQ(p->get_volume_db(), -2.0f);
}

TEST_F(SfxTest, LoopFadesInOnceAndOutWhileTheTreeIsPaused) {
    file("amb_sky_loop.wav", tone(0.5));
    Sfx* sfx = make();
    sfx->loop("amb_sky_loop", false);  // not looping: nothing
    EXPECT_TRUE(loop_players(sfx).empty());

    sfx->loop("amb_sky_loop", true, -20.0f);
    // Asking again for a loop that is already running must neither add a second player nor restart
    // the fade.
    sfx->loop("amb_sky_loop", true, -20.0f);
    ASSERT_EQ(loop_players(sfx).size(), 1u);
    auto* bed = loop_players(sfx)[0];
    EXPECT_EQ(bed->get_bus(), "SFX");
    EXPECT_TRUE(bed->get_stream()->has_loop());
    EXPECT_EQ(bed->get_volume_db(), -60.0f);
    // 45 frames are 0.75 s, half the way from -60 to -20 dB, so -40 is due. One frame moves the
    // volume by about 0.44 dB, and the tolerance of 0.8 allows for being one frame off.
    frames(45);  // halfway through the 1.5 s fade
    EXPECT_NEAR(bed->get_volume_db(), -40.0f, 0.8f);
    frames(60);
    EXPECT_FLOAT_EQ(bed->get_volume_db(), -20.0f);
    EXPECT_TRUE(bed->is_playing());  // well past the 0.5 s of the file: it loops

    // Stopped in a menu: the fade still runs and the player goes.
    tree.set_pause(true);
    sfx->loop("amb_sky_loop", false);
    EXPECT_TRUE(sfx->_loops.empty());  // forgotten at once
    // 24 frames are 0.4 s, in which the volume falls from -20 to about -40 dB although the tree is
    // paused.
    frames(24);
    EXPECT_NEAR(bed->get_volume_db(), -40.0f, 0.8f);
    // A new start during the fade-out gets a player of its own.
    sfx->loop("amb_sky_loop", true, -20.0f);
    EXPECT_EQ(loop_players(sfx).size(), 2u);
    // bed dangles once its player is freed, so a weak reference is needed to ask whether it is
    // gone.
    eng::WeakRef<eng::AudioStreamPlayer> old(bed);
    frames(30);
    EXPECT_FALSE(old);
    ASSERT_EQ(loop_players(sfx).size(), 1u);
    // Compares addresses only and does not read bed. The new player was made while the old one
    // still existed, so the two addresses cannot be the same.
    EXPECT_NE(loop_players(sfx)[0], bed);
    EXPECT_TRUE(loop_players(sfx)[0]->is_playing());
}

TEST_F(SfxTest, StopDuringFadeInAndStopLoops) {
    file("amb_hub_bed.ogg", tone(1.0));
    file("amb_w3_bed.ogg", tone(1.0, 220.0f));
    Sfx* sfx = make();
    sfx->loop("amb_hub_bed", true, -20.0f);
    sfx->loop("amb_w3_bed");
    frames(30);
    auto* hub = static_cast<eng::AudioStreamPlayer*>(sfx->_loops["amb_hub_bed"].get());
    ASSERT_NE(hub, nullptr);
    const float at_stop = hub->get_volume_db();
    // 30 frames are a third of the 1.5 s fade-in: -60 + 40 / 3 is about -46.7 dB.
    EXPECT_NEAR(at_stop, -46.7f, 0.8f);
    sfx->stop_loops();
    EXPECT_TRUE(sfx->_loops.empty());
    frames(1);
    // If the fade-in were still running beside the fade-out, the two would both set the volume and
    // it could rise again.
    EXPECT_LT(hub->get_volume_db(), at_stop);  // the fade-in no longer pulls it up
    frames(60);
    EXPECT_TRUE(loop_players(sfx).empty());
}

TEST_F(SfxTest, InstanceAndInstall) {
    EXPECT_EQ(Sfx::instance(), nullptr);
    // install looks for the sounds below the data folder, so this has to be set before the call.
    // It is put back straight after, and chime is first loaded later on, so the indexed path must
    // work without it.
    eng::set_data_dir(dir);
    fs::create_directories(dir / "assets/sfx");
    file("assets/sfx/chime.ogg", tone(0.2));
    Sfx* sfx = Sfx::install(tree);
    eng::set_data_dir({});
    EXPECT_EQ(Sfx::instance(), sfx);
    EXPECT_EQ(sfx->get_parent(), tree.get_root());
    EXPECT_EQ(sfx->get_process_mode(), eng::Node::PROCESS_MODE_ALWAYS);
    EXPECT_TRUE(sfx->has("chime"));
    // Sounds started in a pause menu are heard.
    tree.set_pause(true);
    sfx->play("chime");
    frames(3);
    // A position above 0 shows that the player really moves on during the pause and was not just
    // marked as playing.
    EXPECT_GT(sfx->_flat[0]->get_playback_position(), 0.0);
    eng::Node::free_now(sfx);
    EXPECT_EQ(Sfx::instance(), nullptr);
}

TEST_F(SfxTest, ShippedSoundsCoverEveryKeyTheGamePlays) {
    const char* keys[] = {
        "jump", "long_jump", "backflip", "side_flip", "wall_kick", "bounce_drum", "dive", "jump_kick", "punch",
        "skid", "crouch", "slide", "slam_spin", "slam_impact", "ledge_grab", "ledge_climb", "pole_grab", "hurt",
        "dig_out", "land", "land_heavy", "wade_step", "wade_land", "footstep_grass", "footstep_wood",
        "footstep_metal", "footstep_carpet", "footstep_stone", "heal", "death", "low_health", "checkpoint",
        "acorn_collect", "swish", "splash", "ui_confirm_big", "ring", "trial_start", "trial_success", "trial_fail",
        "jingle_tape", "chime", "gate_open", "pop", "amb_sky_loop", "amb_hub_bed", "amb_storm_loop",
        "amb_wind_loop", "amb_w3_bed", "amb_w1_bed", "amb_boss_bed"};
    // Lists the real sound folder of the source tree instead of the temporary one.
    auto* sfx = new Sfx(fs::path(QZ5_SOURCE_DIR) / Sfx::FOLDER);
    tree.get_root()->add_child(sfx);
    // Equal counts, together with has() for each key below, mean the two sets match. A sound file
    // whose key is not in the list fails here as well as a missing one.
    EXPECT_EQ(sfx->_takes.size(), std::size(keys));
    for (const char* key : keys) {
        SCOPED_TRACE(key);
        ASSERT_TRUE(sfx->has(key));
        for (auto& take : sfx->_takes[key]) {
            // Loads each take directly, because play() picks only one at random and could pass
            // over a broken file.
            auto s = eng::AudioStream::load(take.path);
            ASSERT_NE(s, nullptr);
            EXPECT_GT(s->get_length(), 0.04);
            // Ambient beds may last up to 8 s; all other sounds must stay below 3 s.
            EXPECT_LT(s->get_length(), std::string(key).rfind("amb_", 0) == 0 ? 8.0 : 3.0);
        }
    }
}
