// Songs are build outputs (tools/music_gen), so a checkout that skipped the build plays
// silent: a song that cannot be read is said once on the error stream, not passed over.
#pragma once

#include "engine/audio/audio_stream.h"

#include <string>

// The song at a game-data path ("assets/music/hub.ogg"); nullptr, said once per path, when it
// is missing or unreadable.
eng::Ref<eng::AudioStream> load_song(const std::string& data_path);
