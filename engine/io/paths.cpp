// Folder lookup and the safe-path gate for the per-user and game data folders.
// Nothing here throws: a folder that cannot be made shows up later as a failed write.
#include "engine/io/paths.h"

#include "engine/io/files.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <vector>

namespace eng {

namespace {

// Resolves and caches the folders the engine reads and writes, and checks names before they become
// paths. The data folder is searched for once and then kept in a global, while the per-user folder
// is worked out afresh on each call unless an override is set. Relative paths go through one
// syntax check before being joined to either folder. The Pictures lookup stands apart and combines
// the home folder with a parser for the desktop's folder list.
fs::path g_user_dir_override;
fs::path g_data_dir;  // pinned or found; empty until the first lookup

// The error_code overloads turn a missing or unreadable folder into a plain no instead of an
// exception.
bool has_game_data(const fs::path& dir) {
    std::error_code ec;
    return fs::is_directory(dir / "design", ec) && fs::is_directory(dir / "assets", ec);
}

fs::path find_data_dir() {
    std::error_code ec;
    fs::path cwd = fs::current_path(ec);
    if (!ec && has_game_data(cwd)) return cwd;
    // The link gives the path of the running binary itself, so the walk below does not depend on
    // the current folder.
    fs::path exe = fs::read_symlink("/proc/self/exe", ec);
    if (!ec) {
        // For /opt/game/bin/run this tries /opt/game/bin, /opt/game, /opt and then /.
        for (fs::path dir = exe.parent_path(); !dir.empty(); dir = dir.parent_path()) {
            if (has_game_data(dir)) return dir;
            // The parent of the root is the root again, so without this stop the loop would never
            // end.
            if (dir == dir.root_path()) break;
        }
    }
#ifdef QZ5_DEFAULT_DATA_DIR
    if (has_game_data(QZ5_DEFAULT_DATA_DIR)) return QZ5_DEFAULT_DATA_DIR;
#endif
    // Never empty, because data_dir() takes an empty path to mean that no search has been made; a
    // failed search is therefore remembered too.
    return cwd.empty() ? fs::path(".") : cwd;
}

}  // namespace

fs::path home_dir() {
    if (const char* h = std::getenv("HOME"); h && *h) return h;
    // Holds the strings that pw points into, so it must outlive the copy of pw_dir into the
    // returned path.
    std::vector<char> buf(16384);
    passwd pw{};
    passwd* out = nullptr;
    // A zero return with out left null means the user has no entry, so both are tested.
    if (getpwuid_r(getuid(), &pw, buf.data(), buf.size(), &out) == 0 && out && out->pw_dir)
        return out->pw_dir;
    return {};
}

// Not cached: a changed override or environment takes effect on the next call, and the folder is
// made again if it has gone.
fs::path user_dir() {
    fs::path dir = g_user_dir_override;
    if (dir.empty()) {
        const char* xdg = std::getenv("XDG_DATA_HOME");
        if (xdg && *xdg == '/')
            dir = fs::path(xdg) / "super-qz5";
        else
            dir = home_dir() / ".local" / "share" / "super-qz5";
    }
    make_dirs(dir);
    return dir;
}

void set_user_dir(const fs::path& dir) { g_user_dir_override = dir; }

fs::path data_dir() {
    if (g_data_dir.empty()) g_data_dir = find_data_dir();
    return g_data_dir;
}

void set_data_dir(const fs::path& dir) { g_data_dir = dir; }

// Checks the text one slash-separated part at a time and never touches the disk. "maps/a" passes,
// while "maps//a" and "maps/" each yield an empty part and fail.
bool is_safe_relative_path(std::string_view p) {
    if (p.empty() || p.front() == '/') return false;
    size_t start = 0;
    while (true) {
        size_t end = p.find('/', start);
        std::string_view part = p.substr(start, end == std::string_view::npos ? p.npos : end - start);
        // Whole parts are compared, so a name such as "..a" or "a..b" is still accepted.
        if (part.empty() || part == "." || part == "..") return false;
        if (part.find('\\') != part.npos || part.find('\0') != part.npos) return false;
        if (end == std::string_view::npos) return true;
        // At most p.size(), which substr accepts; a trailing slash then gives the empty part
        // refused above.
        start = end + 1;
    }
}

std::optional<fs::path> user_path(std::string_view relative) {
    // Tested first, so a refused path does not cause the user folder to be created.
    if (!is_safe_relative_path(relative)) return std::nullopt;
    return user_dir() / fs::path(std::string(relative));
}

std::optional<fs::path> data_path(std::string_view relative) {
    if (!is_safe_relative_path(relative)) return std::nullopt;
    return data_dir() / fs::path(std::string(relative));
}

bool is_valid_id(std::string_view s) {
    if (s.empty() || s.size() > 128) return false;
    // Explicit ranges keep the result independent of the locale and refuse dots, slashes and
    // non-ASCII bytes.
    for (char c : s)
        if (!((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '-')) return false;
    return true;
}

bool is_valid_profile_name(std::string_view s) {
    if (s.empty() || s.size() > 64) return false;
    for (char c : s)
        if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
              c == '-'))
            return false;
    return true;
}

// Scans the whole text, so the last usable entry for the key wins. A malformed line is skipped and
// leaves an earlier result standing, while an entry naming just the home folder clears it.
std::optional<fs::path> parse_user_dirs(std::string_view text, std::string_view key,
                                        const fs::path& home) {
    std::optional<fs::path> found;
    size_t pos = 0;
    while (pos < text.size()) {
        size_t nl = text.find('\n', pos);
        std::string_view line = text.substr(pos, nl == text.npos ? text.npos : nl - pos);
        pos = nl == text.npos ? text.size() : nl + 1;
        while (!line.empty() && (line.front() == ' ' || line.front() == '\t')) line.remove_prefix(1);
        if (line.empty() || line.front() == '#') continue;
        if (line.substr(0, key.size()) != key) continue;
        line.remove_prefix(key.size());
        // The '=' must follow directly, which keeps a longer key that merely starts with this one
        // from matching.
        if (line.empty() || line.front() != '=') continue;
        line.remove_prefix(1);
        // The file's own format: a double-quoted value, "$HOME/..." or an absolute path.
        if (line.size() < 2 || line.front() != '"') continue;
        std::string value;
        bool closed = false;
        for (size_t i = 1; i < line.size(); ++i) {
            if (line[i] == '"') {
                closed = true;
                break;
            }
            // Drops the backslash and takes the next character literally, so an escaped quote does
            // not end the value.
            if (line[i] == '\\' && i + 1 < line.size()) ++i;
            value += line[i];
        }
        if (!closed) continue;
        fs::path p;
        if (value == "$HOME" || value == "$HOME/") {
            found.reset();  // the home folder itself means the entry is switched off
            continue;
        }
        if (value.rfind("$HOME/", 0) == 0) {
            if (home.empty()) continue;
            // Skips the six characters of "$HOME/": with home /home/u, "$HOME/Images" becomes
            // /home/u/Images.
            p = home / value.substr(6);
        } else if (!value.empty() && value.front() == '/') {
            p = value;
        } else {
            continue;
        }
        found = p;
    }
    return found;
}

std::optional<fs::path> pictures_dir() {
    fs::path home = home_dir();
    fs::path config;
    if (const char* c = std::getenv("XDG_CONFIG_HOME"); c && *c == '/')
        config = c;
    else if (!home.empty())
        config = home / ".config";
    std::error_code ec;
    if (!config.empty()) {
        if (auto text = read_file(config / "user-dirs.dirs")) {
            // An entry whose folder does not exist falls through to ~/Pictures rather than ending
            // the lookup.
            if (auto p = parse_user_dirs(*text, "XDG_PICTURES_DIR", home); p && fs::is_directory(*p, ec))
                return p;
        }
    }
    if (!home.empty() && fs::is_directory(home / "Pictures", ec)) return home / "Pictures";
    return std::nullopt;
}

}  // namespace eng
