// Loading a sound file by its content: RIFF/WAVE, Ogg, else MP3.
#include "engine/audio/audio_stream.h"

#include "engine/audio/audio_stream_mp3.h"
#include "engine/audio/audio_stream_ogg_vorbis.h"
#include "engine/audio/audio_stream_wav.h"
#include "engine/io/files.h"

#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

namespace eng {

namespace {

// The MP3 decoder resyncs through junk, so only hand it what claims to be MP3.
bool looks_like_mp3(const std::string& b, const std::string& hint) {
    // Two content signs come first: an ID3 tag here, then a frame sync, which is eleven set bits
    // in a row. The bytes FF FB pass because 0xFB & 0xE0 is 0xE0.
    if (b.size() >= 3 && b.compare(0, 3, "ID3") == 0) return true;
    if (b.size() >= 2 && (unsigned char)b[0] == 0xFF && ((unsigned char)b[1] & 0xE0) == 0xE0) return true;
    // Without either sign the name decides, and only in these two spellings, so ".Mp3" is refused.
    // Empty bytes never pass.
    return !b.empty() && hint.size() >= 4 && (hint.compare(hint.size() - 4, 4, ".mp3") == 0 ||
                                              hint.compare(hint.size() - 4, 4, ".MP3") == 0);
}

}  // namespace

int AudioStreamPlayback::skip(int frames) {
    thread_local std::vector<float> scratch;
    // Two floats per frame. The max keeps a negative count from wrapping to a huge size_t.
    scratch.resize(size_t(std::max(frames, 0)) * 2);
    return frames > 0 ? read(scratch.data(), frames) : 0;
}

Ref<AudioStream> AudioStream::load_from_memory(std::string bytes, const std::string& name_hint) {
    Ref<AudioStream> s;
    // Only the outer tag is tested here; from_bytes checks for "WAVE" itself and may still give
    // null.
    if (bytes.size() >= 12 && bytes.compare(0, 4, "RIFF") == 0)
        s = AudioStreamWAV::from_bytes(bytes);
    else if (bytes.size() >= 4 && bytes.compare(0, 4, "OggS") == 0)
        s = AudioStreamOggVorbis::from_bytes(std::move(bytes));
    else if (looks_like_mp3(bytes, name_hint))
        s = AudioStreamMP3::from_bytes(std::move(bytes));
    // Null when no format matched or when the chosen loader refused the bytes.
    if (s) s->resource_name = name_hint;
    return s;
}

Ref<AudioStream> AudioStream::load(const std::string& path) {
    std::optional<std::string> bytes = read_file(path);
    if (!bytes) return nullptr;
    return load_from_memory(std::move(*bytes), path);
}

}  // namespace eng
