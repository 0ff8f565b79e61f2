/*
 * Turns a game-data path into a loaded stream, returning null both when the path does not resolve
 * and when the load fails.
 */
#include "core/song_file.h"

#include "engine/io/paths.h"

#include <cstdio>
#include <set>

eng::Ref<eng::AudioStream> load_song(const std::string& path) {
    auto full = eng::data_path(path);
    eng::Ref<eng::AudioStream> stream = full ? eng::AudioStream::load(full->string()) : nullptr;
    // Static, so a path tried again later stays quiet.
    static std::set<std::string> said;
    if (!stream && said.insert(path).second)
        std::fprintf(stderr, "[Music] cannot play %s: the song is missing or unreadable (scripts/play builds the songs)\n",
                     path.c_str());
    return stream;
}
