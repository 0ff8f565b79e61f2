// Loading sound files: WAVE in every sample format we accept, written to a temp folder here;
// an MP3 of silent frames built byte by byte; and files that are missing or broken.
#include "engine/audio/audio_server.h"
#include "engine/audio/audio_stream_mp3.h"
#include "engine/audio/audio_stream_ogg_vorbis.h"
#include "engine/audio/audio_stream_wav.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <unistd.h>

using namespace eng;
namespace fs = std::filesystem;

namespace {

// Fixture for tests that go through real files. SetUp makes a folder, the test fills it through
// put(), and TearDown removes it with all it holds, so nothing written by one test is there for
// the next.
class AudioFiles : public ::testing::Test {
protected:
    void SetUp() override {
        // The process id keeps test processes that run side by side out of each other's folder.
        // Tests within one process use the same path, one after another.
        dir = fs::temp_directory_path() / ("qz5_audio_" + std::to_string(getpid()));
        fs::create_directories(dir);
    }
    void TearDown() override { fs::remove_all(dir); }
    // The stream is a temporary, so it is flushed and closed at the end of its statement, before
    // the path is handed back to be loaded. Binary mode keeps a sample byte of 0x0A from being
    // rewritten as a line ending on platforms that translate them.
    std::string put(const std::string& name, const std::string& bytes) {
        auto p = dir / name;
        std::ofstream(p, std::ios::binary) << bytes;
        return p.string();
    }
    fs::path dir;
};

// A WAVE file with any format tag, sample width and raw sample bytes; `extra` is a chunk
// placed before "data" (readers must skip unknown chunks).
std::string wav(int fmt, int channels, int rate, int bits, const std::string& samples, const std::string& extra = {}) {
    // WAVE numbers are little-endian: the lowest byte goes first, and each char() keeps just the
    // low eight bits of its shifted value.
    auto u32 = [](uint32_t v) { return std::string{char(v), char(v >> 8), char(v >> 16), char(v >> 24)}; };
    auto u16 = [](uint16_t v) { return std::string{char(v), char(v >> 8)}; };
    // Bytes per frame, in whole numbers: 24-bit stereo gives 2 * 24 / 8 = 6.
    int align = channels * bits / 8;
    // Without `extra`, the fmt length sits at byte 16, the fmt body at 20 to 35, "data" at 36 and
    // the samples at 44. The tests below cut and patch at these offsets, so a change of layout
    // here must be carried over to them. `extra` goes in as it is and has to bring its own id,
    // length and padding.
    std::string body = "WAVEfmt " + u32(16) + u16(uint16_t(fmt)) + u16(uint16_t(channels)) + u32(uint32_t(rate)) +
                       u32(uint32_t(rate * align)) + u16(uint16_t(align)) + u16(uint16_t(bits)) + extra + "data" +
                       u32(uint32_t(samples.size())) + samples;
    // The RIFF length leaves out the eight bytes of tag and length before it: four sample bytes
    // give 36 + 4 = 40.
    return "RIFF" + u32(uint32_t(body.size())) + body;
}

// Copies the floats in the host's byte order, which matches the file format on a little-endian
// machine.
std::string floats(std::initializer_list<float> v) {
    std::string s(v.size() * 4, '\0');
    std::memcpy(s.data(), std::data(v), s.size());
    return s;
}

// An MPEG-1 Layer III mono frame at 128 kbit/s, 44.1 kHz, with empty side info: silence.
std::string silent_mp3(int frames) {
    // Frame length at this rate: 144 * 128000 / 44100 = 417.96, rounded down because the frame
    // carries no padding byte.
    std::string f(417, '\0');
    f[0] = char(0xFF), f[1] = char(0xFB), f[2] = char(0x90), f[3] = char(0xC0);
    std::string s;
    for (int i = 0; i < frames; ++i) s += f;
    return s;
}

}  // namespace

TEST_F(AudioFiles, Wav16RoundTripsThroughAFile) {
    std::vector<float> st;
    // Left rises from 0 to 0.99 and right is its negative, so swapped channels or a shift by one
    // frame would show.
    for (int i = 0; i < 100; ++i) st.insert(st.end(), {i / 100.0f, -i / 100.0f});
    auto path = put("tone.wav", encode_wav16(st, 2, 22050));
    auto s = AudioStream::load(path);
    ASSERT_TRUE(s);
    EXPECT_STREQ(s->get_class(), "AudioStreamWAV");
    EXPECT_EQ(s->get_sample_rate(), 22050);
    EXPECT_EQ(s->get_channels(), 2);
    EXPECT_EQ(s->get_length_frames(), 100);
    EXPECT_NEAR(s->get_length(), 100.0 / 22050, 1e-9);
    auto pb = s->instantiate_playback();
    // Room for 200 stereo frames: read() counts frames, not floats, so asking for 200 offers twice
    // what the file holds.
    std::vector<float> got(400);
    ASSERT_EQ(pb->read(got.data(), 200), 100);  // short read at the end
    for (int i = 0; i < 200; ++i) EXPECT_NEAR(got[size_t(i)], st[size_t(i)], 1.0f / 32767) << i;
    // Frames 98 and 99 are left after this seek, hence two read and a position of 100.
    pb->seek_frame(98);
    EXPECT_EQ(pb->read(got.data(), 10), 2);
    EXPECT_EQ(pb->tell(), 100);
}

// Full scale maps to 1.0. Eight-bit samples are centred on 128, so 255 becomes 127 / 128 and 0
// becomes -1; 16-bit 0x4000 is 16384 / 32768 = 0.5; 24-bit 0x400000 is 0.5 as well.
TEST(AudioWav, DecodesEverySampleFormatToFloat) {
    struct Case {
        const char* what;
        std::string bytes;
        int channels;
        std::vector<float> left;  // the first frames' left (or mono) samples
    } cases[] = {
        {"8-bit unsigned mono", wav(1, 1, 8000, 8, std::string{char(128), char(255), char(0)}), 1, {0, 127 / 128.f, -1}},
        {"16-bit mono", wav(1, 1, 8000, 16, std::string{0, 0x40, 0, char(0x80)}), 1, {0.5f, -1}},
        {"24-bit stereo", wav(1, 2, 8000, 24, std::string{0, 0, 0x40, 0, 0, char(0xC0)}), 2, {0.5f}},
        {"float stereo", wav(3, 2, 8000, 32, floats({0.25f, -0.75f, 1.0f, 0.0f})), 2, {0.25f, 1.0f}},
        {"extensible float", wav(0xFFFE, 1, 8000, 32, floats({-0.5f})), 1, {-0.5f}},
        {"unknown chunk first", wav(1, 1, 8000, 16, std::string{0, 0x40}, "LIST" + std::string{3, 0, 0, 0} + std::string("abc\0", 4)), 1, {0.5f}},
    };
    // The extensible header names its real format 26 bytes in; patch our 16-byte fmt into one.
    {
        // Tied to the row's place in the table: a row added above "extensible float" has to move
        // this index too.
        std::string& b = cases[4].bytes;
        // Two bytes for cbSize plus the 22 bytes it counts.
        std::string ext(24, '\0');
        ext[0] = 22;                    // cbSize
        ext[8] = 3;                     // sub-format GUID begins with the format tag
        b.insert(36, ext);              // after the 16-byte fmt body
        // The new length, 40, fits in the lowest byte, so the other three stay zero.
        b[16] = char(16 + 24);          // fmt chunk length
        // Taken after the insert; the length wav() wrote is now 24 bytes short.
        uint32_t riff = uint32_t(b.size() - 8);
        std::memcpy(&b[4], &riff, 4);
    }
    for (auto& c : cases) {
        auto s = AudioStreamWAV::from_bytes(c.bytes);
        ASSERT_TRUE(s) << c.what;
        EXPECT_EQ(s->get_channels(), c.channels) << c.what;
        EXPECT_EQ(s->get_length_frames(), int64_t(c.left.size())) << c.what;
        auto pb = s->instantiate_playback();
        // Two floats per frame even for mono files, since read() fills stereo.
        std::vector<float> st(c.left.size() * 2);
        pb->read(st.data(), int(c.left.size()));
        for (size_t i = 0; i < c.left.size(); ++i) {
            EXPECT_NEAR(st[2 * i], c.left[i], 1e-6) << c.what << " frame " << i;
            if (c.channels == 1) {
                EXPECT_EQ(st[2 * i + 1], st[2 * i]) << c.what;  // mono is doubled
            }
        }
    }
    // The loop above compares expected values for the left channel only. Here index 1 is the right
    // sample of the first frame: 0xC000 is -16384, and -16384 / 32768 = -0.5.
    EXPECT_EQ(AudioStreamWAV::from_bytes(wav(1, 2, 8000, 16, std::string{0, 0x40, 0, char(0xC0)}))->samples()[1],
              -0.5f);
}

TEST(AudioWav, RefusesWhatItCannotRead) {
    // A readable file to damage: cutting it at byte 36 ends it right after the fmt body, and
    // swapping the first four bytes changes nothing but the tag.
    std::string ok = wav(1, 1, 8000, 16, std::string(4, '\0'));
    struct Case {
        const char* what;
        std::string bytes;
    } cases[] = {
        {"empty", ""},
        {"not RIFF", "RIFX" + ok.substr(4)},
        {"no data chunk", ok.substr(0, 36)},
        {"12-bit", wav(1, 1, 8000, 12, std::string(4, '\0'))},
        {"A-law", wav(6, 1, 8000, 8, std::string(4, '\0'))},
        {"rate 0", wav(1, 1, 0, 16, std::string(4, '\0'))},
        {"no channels", wav(1, 0, 8000, 16, std::string(4, '\0'))},
    };
    for (auto& c : cases) EXPECT_EQ(AudioStreamWAV::from_bytes(c.bytes), nullptr) << c.what;
    // A file cut short in its data keeps the whole frames it has.
    auto cut = AudioStreamWAV::from_bytes(wav(1, 2, 8000, 16, std::string(10, '\0')).substr(0, 44 + 7));
    // Seven of the ten promised data bytes remain. At four bytes per stereo frame that is one
    // whole frame, and the last three bytes are dropped.
    ASSERT_TRUE(cut);
    EXPECT_EQ(cut->get_length_frames(), 1);
}

TEST_F(AudioFiles, MissingOrBrokenFilesGiveNull) {
    EXPECT_EQ(AudioStream::load((dir / "nothing.ogg").string()), nullptr);
    EXPECT_EQ(AudioStream::load((dir / "nothing.mp3").string()), nullptr);
    EXPECT_EQ(AudioStream::load(dir.string()), nullptr);  // a folder
    EXPECT_EQ(AudioStream::load(put("empty.ogg", "")), nullptr);
    // This one starts with a real Ogg page mark, so a check of the first four bytes alone would
    // let it through.
    EXPECT_EQ(AudioStream::load(put("junk.ogg", "OggS" + std::string(200, 'x'))), nullptr);
    EXPECT_EQ(AudioStream::load(put("junk.mp3", std::string(3000, 'x'))), nullptr);
    EXPECT_EQ(AudioStream::load(put("text.ogg", "not a sound at all")), nullptr);
    EXPECT_EQ(AudioStreamOggVorbis::from_bytes(std::string(100, '\0')), nullptr);
    EXPECT_EQ(AudioStreamMP3::from_bytes(""), nullptr);
}

TEST_F(AudioFiles, Mp3OfSilentFramesDecodesAndSeeks) {
    auto s = AudioStream::load(put("quiet.mp3", silent_mp3(40)));
    ASSERT_TRUE(s);
    EXPECT_STREQ(s->get_class(), "AudioStreamMP3");
    EXPECT_EQ(s->get_sample_rate(), 44100);
    EXPECT_EQ(s->get_channels(), 1);
    // A Layer III frame holds 1152 samples, so 40 frames are 46080. The margin of two frames
    // leaves room for samples a decoder trims or adds at the ends.
    EXPECT_NEAR(double(s->get_length_frames()), 40 * 1152, 2 * 1152);
    auto pb = s->instantiate_playback();
    // Filled with ones, so a peak of zero proves that read() wrote the silence itself.
    std::vector<float> st(4096 * 2, 1.0f);
    int64_t total = 0;
    float peak = 0;
    for (int n; (n = pb->read(st.data(), 4096)) > 0;) {
        total += n;
        for (int i = 0; i < 2 * n; ++i) peak = std::max(peak, std::fabs(st[size_t(i)]));
    }
    // The margin above is for the length only; what is read must agree with that length exactly.
    EXPECT_EQ(total, s->get_length_frames());
    EXPECT_EQ(peak, 0.0f);
    // Seeks back from the end to a point inside an MP3 frame: 10000 is 8 * 1152 + 784.
    pb->seek_frame(10000);
    EXPECT_EQ(pb->tell(), 10000);
    EXPECT_EQ(pb->read(st.data(), 100), 100);
    // Played on the server like any stream, looping.
    AudioServer srv;
    s->set_loop(true);
    auto id = srv.voice_start(s, 0.0, {});
    std::vector<float> out(44100 * 2);
    srv.mix(out.data(), 44100);
    // The second call brings the total to two seconds. The sound lasts little more than one, so
    // without the loop the voice would have ended by now.
    srv.mix(out.data(), 44100);
    EXPECT_TRUE(srv.voice_is_active(id));
    EXPECT_NEAR(srv.voice_get_position(id), std::fmod(2.0, s->get_length()), 1e-3);
}
