// Where the game's files live: the per-user folder, the read-only game data folder and the
// Pictures folder, plus the one gate every relative path from data or arguments passes.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace eng {

namespace fs = std::filesystem;

// The per-user folder, $XDG_DATA_HOME/super-qz5 (else ~/.local/share/super-qz5), made with
// its parents when missing. A relative $XDG_DATA_HOME is ignored, as the XDG rules say.
fs::path user_dir();
// Tests and tools may pin the per-user folder; an empty path goes back to the environment.
void set_user_dir(const fs::path& dir);

// The game data folder (holds design/ and assets/): the current folder when it has both,
// else the first folder up from the executable that has both, else the checkout the game was
// built from, else the current folder.
fs::path data_dir();
// Pins the data folder (tests); an empty path searches again on the next call.
void set_data_dir(const fs::path& dir);

// True for a relative path made only of named parts: not empty, not absolute, no empty part
// (no doubled or trailing slash), no "." or "..", no backslash or NUL.
bool is_safe_relative_path(std::string_view relative);

// Every per-user path is built here; nullopt for anything is_safe_relative_path refuses.
std::optional<fs::path> user_path(std::string_view relative);
// The same gate for reading game data.
std::optional<fs::path> data_path(std::string_view relative);

// Map ids become file names: lower-case letters, digits, '_' and '-' only.
bool is_valid_id(std::string_view s);
// Profile names become file and folder names: [A-Za-z0-9_-]{1,64}.
bool is_valid_profile_name(std::string_view s);

// The user's home folder ($HOME, else the password database); empty when unknown.
fs::path home_dir();

// The system Pictures folder: XDG_PICTURES_DIR from $XDG_CONFIG_HOME/user-dirs.dirs (else
// ~/.config/user-dirs.dirs), else ~/Pictures; only a folder that exists counts.
std::optional<fs::path> pictures_dir();
// The value of one entry of a user-dirs.dirs text ("XDG_PICTURES_DIR"), with a leading
// $HOME expanded; nullopt when absent, relative, or just the home folder (meaning "unset").
std::optional<fs::path> parse_user_dirs(std::string_view text, std::string_view key,
                                        const fs::path& home);

}  // namespace eng
