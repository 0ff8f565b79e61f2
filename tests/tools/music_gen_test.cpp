// Tests of the song generator: cue sheets read as the weather reads them, songs that repeat
// exactly, fade into a seamless loop, decode with the game's loaders and kick where the
// beat pulse listens (35-160 Hz, a hit above 1.5 x the running average and 0.0004).
#include "engine/audio/audio_effect.h"
#include "engine/audio/audio_stream.h"
#include "tools/music_gen/encode.h"
#include "tools/music_gen/song.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <vector>

#include <unistd.h>

using namespace musicgen;

namespace {

// At 120 bpm a beat lasts 0.5 s and a bar of four beats 2 s, so each section starts on a bar line
// and the hook fills three bars, from 6 s to 12 s. The tests below take their time windows from
// these numbers.
Cue short_cue() {
    return parse_cue(R"({"length": 16, "bpm": 120, "sections": [
        {"t": 0, "part": "Intro"}, {"t": 2, "part": "Verse"}, {"t": 6, "part": "Hook"},
        {"t": 12, "part": "Bridge"}, {"t": 14, "part": "Outro"}]})");
}

double rms(const Stereo& s, double t0, double t1) {
    // The end is clamped to the song and the divisor is at least 1, so a window of no length gives
    // 0.
    size_t a = size_t(t0 * RATE), b = std::min(s.size(), size_t(t1 * RATE));
    double acc = 0;
    for (size_t i = a; i < b; ++i) acc += 0.5 * (s.l[i] * s.l[i] + s.r[i] * s.r[i]);
    return std::sqrt(acc / double(std::max<size_t>(1, b - a)));
}

// Decodes a file with the game's loader and replays the beat pulse over it at 60 frames a
// second: band magnitude per frame and the frames where the pulse kicks.
struct PulseRun {
    double length = 0;
    // One value per block of 1/60 s, so the value for time t is at index t * 60.
    std::vector<double> e;
    std::vector<double> kick_at;
};

PulseRun run_pulse(const std::string& path) {
    PulseRun out;
    auto stream = eng::AudioStream::load(path);
    // A file that does not load gives an empty run with length 0.
    if (!stream) return out;
    out.length = stream->get_length();
    auto pb = stream->instantiate_playback();
    eng::AudioEffectSpectrumAnalyzer an;
    an.set_buffer_length(0.1f);
    an.set_fft_size(1024);
    eng::AudioEffectContext ctx;
    ctx.mix_rate = stream->get_sample_rate();
    // At 44100 Hz a block is 735 frames, or 1470 interleaved floats.
    const int block = ctx.mix_rate / 60;
    std::vector<float> buf(size_t(block) * 2);
    double t = 0, avg = 0.02, kick = 0;
    const double dt = 1.0 / 60.0;
    for (int got; (got = pb->read(buf.data(), block)) > 0;) {
        an.process(buf.data(), got, ctx);
        // Moved on before the check, so a kick is stamped with the end of its block.
        t += double(got) / ctx.mix_rate;
        auto m = an.get_magnitude_for_frequency_range(35, 160);
        double e = 0.5 * (m.x + m.y);
        out.e.push_back(e);
        // The average takes in the new value before the comparison, moving 2.5% of the way each
        // frame. From 0.02, a hit of 0.1 lifts it to 0.022, so the bar to beat is 0.033.
        avg += (e - avg) * 1.5 * dt;
        // The last condition keeps one hit from counting twice. A kick starts at 1 and loses 0.075
        // a frame, so seven frames later, about 0.12 s, it is at 0.475 and a new one can come.
        // That is well inside a beat of 0.5 s.
        if (e > 1.5 * avg && e > 0.0004 && kick < 0.55) {
            kick = 1;
            out.kick_at.push_back(t);
        }
        kick = std::max(0.0, kick - 4.5 * dt);
        if (got < block) break;
    }
    return out;
}

}  // namespace

TEST(MusicGenCue, ReadsSheetsLikeTheWeather) {
    // The sections are out of order on purpose: they must come back sorted by `t`, as 0, 12 and
    // 42.
    Cue c = parse_cue(R"({"length": 150, "bpm": 92, "sections": [
        {"t": 42, "part": "Hook"}, {"t": 0, "part": "Intro"}, {"part": "Verse"}, {"t": 12, "part": "Verse"}]})");
    EXPECT_DOUBLE_EQ(c.length, 150);
    EXPECT_DOUBLE_EQ(c.bpm, 92);
    ASSERT_EQ(c.sections.size(), 3u);  // the one without `t` is skipped
    EXPECT_EQ(c.sections[0].part, "Intro");
    EXPECT_EQ(c.sections[2].part, "Hook");

    EXPECT_LT(c.still_at, 0) << "no calm unless the sheet says so";
    EXPECT_DOUBLE_EQ(parse_cue(R"({"still_at": 170})").still_at, 170);

    // Text that is empty, broken, not an object or without sections must give the same fallback
    // sheet, 70 s long with its hook at 38 s.
    for (const char* text : {"", "[1, 2]", "{\"bpm\": 100}", "not json"}) {
        Cue d = parse_cue(text);
        EXPECT_DOUBLE_EQ(d.length, 70) << text;
        ASSERT_EQ(d.sections.size(), 4u) << text;
        EXPECT_EQ(d.sections[2].part, "Hook") << text;
        EXPECT_DOUBLE_EQ(d.sections[2].t, 38) << text;
    }
}

TEST(MusicGenCue, DefaultSheetIsWholeBarsOfAboutTwoMinutes) {
    for (double bpm : {72.0, 80.0, 97.0}) {
        Cue c = default_cue(bpm);
        // A bar is four beats of 60 / bpm seconds. At 72 bpm it lasts 3.33 s and 36 bars make 120
        // s; at 97 bpm no whole number of bars does, and 48 bars give 118.8 s, hence the tolerance
        // of 2 s.
        double bars = c.length / (240.0 / bpm);
        EXPECT_NEAR(bars, std::round(bars), 1e-9) << bpm;
        EXPECT_NEAR(c.length, 120, 2.0) << bpm;
        EXPECT_EQ(c.sections.front().part, "Intro");
        EXPECT_EQ(c.sections.back().part, "Outro");
        EXPECT_TRUE(std::any_of(c.sections.begin(), c.sections.end(), [](auto& s) { return s.part == "Hook"; }));
    }
}

class MusicGenSong : public ::testing::Test {
protected:
    // Rendered once for the whole suite and only read by the tests, so they can run in any order.
    static void SetUpTestSuite() { song_ = new Stereo(render_song("vanto", style_for("vanto"), short_cue())); }
    static void TearDownTestSuite() {
        delete song_;
        song_ = nullptr;
    }
    static Stereo* song_;
};
Stereo* MusicGenSong::song_ = nullptr;

TEST_F(MusicGenSong, FollowsTheSheetAndLoopsCleanly) {
    const Stereo& s = *song_;
    ASSERT_EQ(s.size(), size_t(16 * RATE));
    float peak = 0;
    for (size_t i = 0; i < s.size(); ++i) {
        ASSERT_TRUE(std::isfinite(s.l[i]) && std::isfinite(s.r[i])) << i;
        peak = std::max({peak, std::fabs(s.l[i]), std::fabs(s.r[i])});
    }
    EXPECT_LE(peak, 0.9f);
    EXPECT_GT(peak, 0.2f);
    EXPECT_LT(rms(s, 0, 2), rms(s, 6, 12)) << "the intro is quieter than the hook";
    EXPECT_LT(rms(s, 12, 14), rms(s, 6, 12)) << "the bridge is sparser than the hook";
    EXPECT_LT(rms(s, 15.9, 16), 0.01) << "the outro fades out at the loop point";
    // The loop joins without a step: the last sample meets the first.
    EXPECT_LT(std::fabs(s.l.back() - s.l.front()), 0.05f);
}

TEST_F(MusicGenSong, SameNameSameSongOtherNameOtherSong) {
    Stereo again = render_song("vanto", style_for("vanto"), short_cue());
    // Compared sample for sample with no tolerance, so nothing in the generator may depend on the
    // clock or on an earlier render.
    EXPECT_TRUE(again.l == song_->l && again.r == song_->r);
    Stereo other = render_song("tallymarks", style_for("tallymarks"), short_cue());
    ASSERT_EQ(other.size(), song_->size());
    EXPECT_FALSE(other.l == song_->l);
}

TEST_F(MusicGenSong, DecodesWithTheGameLoadersAndKicksOnTheHookBeats) {
    // The process id keeps test runs going on at the same time out of each other's files.
    auto dir = std::filesystem::temp_directory_path() / ("music_gen_test_" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    struct Case {
        const char* file;
        const char* loader;
    };
    for (Case c : {Case{"song.ogg", "AudioStreamOggVorbis"}, Case{"song.mp3", "AudioStreamMP3"}}) {
        std::string path = (dir / c.file).string();
        bool mp3 = std::string(c.file).ends_with(".mp3");
        std::string bytes = mp3 ? encode_mp3(*song_, 112) : encode_ogg(*song_, 0.2f, {"Test", "Q.Z.5"}, 7);
        ASSERT_FALSE(bytes.empty()) << c.file;
        ASSERT_TRUE(write_file(path, bytes)) << c.file;
        auto stream = eng::AudioStream::load(path);
        ASSERT_TRUE(stream) << c.file;
        EXPECT_STREQ(stream->get_class(), c.loader);
        EXPECT_EQ(stream->get_sample_rate(), 44100);
        EXPECT_EQ(stream->get_channels(), 2);
        // Lossy formats work in whole frames, for MP3 1152 samples or about 26 ms, so the length
        // may be off by a little.
        EXPECT_NEAR(stream->get_length(), 16.0, 0.03) << c.file;

        PulseRun run = run_pulse(path);
        // Hook: 6 s to 12 s at 120 bpm, a beat every 0.5 s.
        int beats = 0, found = 0;
        std::vector<double> on, between;
        // Eleven beats, from 6.5 to 11.5 s. The one at 6 s is left out because it sits on the edge
        // between verse and hook.
        for (double tb = 6.5; tb < 11.9; tb += 0.5) {
            ++beats;
            // The window reaches further after the beat than before it, since a kick is noted only
            // at the end of its block.
            found += std::any_of(run.kick_at.begin(), run.kick_at.end(),
                                 [&](double k) { return k >= tb - 0.02 && k < tb + 0.12; });
            double peak = 0;
            // For the beat at 6.5 s this looks at about six frames from index 390 and keeps the
            // loudest.
            for (size_t f = size_t(tb * 60); f < size_t((tb + 0.1) * 60) && f < run.e.size(); ++f)
                peak = std::max(peak, run.e[f]);
            on.push_back(peak);
            // Halfway to the next beat, index 405 for the beat at 6.5 s, where the low band should
            // have died down.
            between.push_back(run.e[std::min(run.e.size() - 1, size_t((tb + 0.25) * 60))]);
        }
        EXPECT_EQ(found, beats) << c.file;
        // Once sorted, the front is the weakest beat and the middle the median. Even the weakest
        // must be clearly heard, while the median lets a few strong sounds between beats pass.
        std::sort(on.begin(), on.end());
        std::sort(between.begin(), between.end());
        EXPECT_GT(on.front(), 0.02) << c.file;
        EXPECT_LT(between[between.size() / 2], 0.3 * on[on.size() / 2]) << c.file;
    }
    std::filesystem::remove_all(dir);
}

// A voice nobody hears skips its frames instead of decoding them: the counts and the end are
// the decoder's, and a read after a skip gives the very samples a straight decode gives there.
TEST_F(MusicGenSong, SkippingCountsAsDecodingAndResumesOnTheSameSamples) {
    for (bool mp3 : {true, false}) {
        const char* name = mp3 ? "song.mp3" : "song.ogg";
        auto stream = eng::AudioStream::load_from_memory(
            mp3 ? encode_mp3(*song_, 112) : encode_ogg(*song_, 0.2f, {"Test", "Q.Z.5"}, 7), name);
        ASSERT_TRUE(stream) << name;
        const int64_t length = stream->get_length_frames();
        auto straight = stream->instantiate_playback();
        std::vector<float> all;
        // Room for 8192 stereo frames, more than the largest read below, which is 5000.
        std::vector<float> chunk(2 * 8192);
        while (int n = straight->read(chunk.data(), 4096)) all.insert(all.end(), chunk.begin(), chunk.begin() + 2 * n);
        ASSERT_EQ(int64_t(all.size() / 2), length) << name << ": the length read at open counts every decoded frame";

        auto hop = stream->instantiate_playback();
        int64_t at = 0;
        // Sizes from a single frame to nearly a second, with 1152 being exactly one MP3 frame, so
        // that skips end both on and off the decoder's own boundaries. One round of all five pairs
        // covers 55211 frames, so the 16 s song takes about 13 rounds.
        const int skips[] = {1500, 1, 3333, 1152, 40000};
        const int reads[] = {700, 1024, 1, 2500, 5000};
        for (int i = 0; at < length; ++i) {
            const int s = skips[i % 5], r = reads[i % 5];
            const int skipped = hop->skip(s);
            // Near the end a skip returns only what was left. If it lands on the end itself, the
            // read after it must give 0.
            EXPECT_EQ(skipped, int(std::min<int64_t>(s, length - at))) << name;
            at += skipped;
            EXPECT_EQ(hop->tell(), at) << name;
            const int got = hop->read(chunk.data(), r);
            // An assertion, because the count bounds the comparison below and moves `at` towards
            // the end of the loop.
            ASSERT_EQ(got, int(std::min<int64_t>(r, length - at))) << name << " at " << at;
            for (int k = 0; k < 2 * got; ++k)
                ASSERT_EQ(chunk[size_t(k)], all[size_t(2 * at + k)]) << name << " at " << at << " + " << k / 2;
            at += got;
        }
        // At the end both calls keep answering 0 instead of failing or starting again.
        EXPECT_EQ(hop->skip(100), 0) << name;
        EXPECT_EQ(hop->read(chunk.data(), 100), 0) << name;
    }
}
