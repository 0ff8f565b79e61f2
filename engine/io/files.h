// Whole-file reads, atomic writes and the few folder operations the game needs. Every write
// of player data goes through write_file_atomic, so a crash or a full disk never leaves a
// half-written save behind.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace eng {

namespace fs = std::filesystem;

// Result of loading or saving a structured file.
enum class IoError { ok, not_found, cant_read, parse_error, cant_write };

// The whole file as bytes; nullopt when missing, not a regular file or unreadable.
std::optional<std::string> read_file(const fs::path& path);

// Writes a temporary file beside the target, flushes it to disk and renames it over the
// target. On any failure the old file is untouched, the temporary is removed and the result
// is false. The parent folder must exist.
bool write_file_atomic(const fs::path& path, std::string_view bytes);

// Moves an unreadable file aside as "<name>.corrupt" (or "<name>.2.corrupt" ... when that is
// taken) before something overwrites it; gives the new path, nullopt when nothing was moved.
std::optional<fs::path> keep_corrupt(const fs::path& path);

// A regular file (links followed) or a folder.
bool file_exists(const fs::path& path);
bool dir_exists(const fs::path& path);
// Makes the folder with its parents; true when it exists as a folder afterwards.
bool make_dirs(const fs::path& dir);
// Names of the regular files (links followed) or of the folders directly in dir, sorted;
// empty when dir is missing.
std::vector<std::string> list_files(const fs::path& dir);
std::vector<std::string> list_dirs(const fs::path& dir);
// Deletes path only when it is itself a regular file; a link, folder or anything else is
// left alone and the result is false.
bool remove_regular_file(const fs::path& path);

}  // namespace eng
