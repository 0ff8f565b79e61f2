// Writes a finished mix as Ogg Vorbis (libvorbisenc) or MP3 (LAME). Both go through a temporary
// file renamed into place, so a reader never sees half a song.
#pragma once

#include "tools/music_gen/synth.h"

#include <string>
#include <vector>

namespace musicgen {

struct Tags {
    std::string title, artist;
};

// Encoded bytes; empty on failure. `quality` is Vorbis VBR quality (-0.1..1).
std::string encode_ogg(const Stereo& s, float quality, const Tags& tags, uint32_t serial);
// `kbps` constant bit rate; the Info tag lets decoders drop the encoder's padding.
std::string encode_mp3(const Stereo& s, int kbps);

// Writes `bytes` to `path` atomically; false on failure.
bool write_file(const std::string& path, const std::string& bytes);

}  // namespace musicgen
