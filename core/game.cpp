// The save profile: loading with a shallow merge over the blank profile, whole atomic writes,
// the progress operations, wipe, and the cache clearing at close.
#include "core/game.h"

#include "core/cache_registry.h"
#include "core/profile_args.h"
#include "greybox/world_structure.h"

#include "engine/app/app.h"
#include "engine/io/files.h"
#include "engine/io/paths.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace fs = std::filesystem;

namespace {

Game* g_instance = nullptr;

// Both the blank value's kind and the test a loaded value must pass to replace it.
bool kind_ok(const std::string& key, const eng::Json& v) {
    if (key == "tapes" || key == "entries" || key == "drops" || key == "best" || key == "flags")
        return v.is_object();
    if (key == "version" || key == "prologue_step") return v.is_number();
    if (key == "ghost_target" || key == "outfit") return v.is_string();
    return true;  // keys of other versions or tools are kept as they are
}

// Creates the object member when missing (or of another kind) and gives it.
eng::Json& object_member(eng::Json& data, const char* key) {
    if (!data.is_object()) data = eng::Json::object();
    eng::Json& m = data[key];
    if (!m.is_object()) m = eng::Json::object();
    return m;
}

bool has_in(const eng::Json& data, const char* key, const std::string& id) {
    const eng::Json& m = eng::get_obj(data, key);
    return m.find(id) != m.end();
}

}  // namespace

Game::Game(std::string profile_name) : eng::Node("Game"), profile(std::move(profile_name)), data(blank_profile()) {
    // A service: keeps running while the tree is paused.
    set_process_mode(PROCESS_MODE_ALWAYS);
    if (!g_instance) g_instance = this;
}

Game::~Game() {
    clear_caches();
    if (g_instance == this) g_instance = nullptr;
}

Game* Game::instance() { return g_instance; }

Game* Game::install(eng::SceneTree& tree, const std::vector<std::string>& args, std::string& error) {
    std::optional<std::string> name = parse_profile_arg(args, error);
    if (!error.empty()) return nullptr;
    Game* game = tree.get_root()->add<Game>(name.value_or(DEFAULT_PROFILE));
    // The window's close: the caches go while the GL context still exists.
    if (eng::App* app = eng::App::instance(); app && &app->tree() == &tree) {
        auto before = std::move(app->on_shutdown);
        app->on_shutdown = [before] {
            Game::clear_caches();
            if (before) before();
        };
    }
    game->load_profile();
    return game;
}

Game* Game::install_or_exit(eng::SceneTree& tree, const std::vector<std::string>& args) {
    std::string error;
    Game* game = install(tree, args, error);
    if (!game) {
        std::fprintf(stderr, "%s\n", error.c_str());
        std::fflush(stderr);
        std::exit(PROFILE_ARG_EXIT_CODE);
    }
    return game;
}

eng::Json Game::blank_profile() {
    eng::Json d = eng::Json::object();
    d["version"] = 1;
    d["tapes"] = eng::Json::object();
    d["entries"] = eng::Json::object();
    d["drops"] = eng::Json::object();
    d["best"] = eng::Json::object();
    d["ghost_target"] = "";
    d["flags"] = eng::Json::object();
    return d;
}

bool Game::_profile_ok() const {
    if (is_valid_profile(profile)) return true;
    std::fprintf(stderr, "[Game] refused profile name \"%s\": nothing read or written\n", profile.c_str());
    return false;
}

std::optional<fs::path> Game::save_path() const {
    if (!is_valid_profile(profile)) return std::nullopt;
    return eng::user_path("saves/" + profile + ".json");
}

std::optional<fs::path> Game::ghost_dir() const {
    if (!is_valid_profile(profile)) return std::nullopt;
    return eng::user_path("ghosts/" + profile);
}

void Game::load_profile() {
    data = blank_profile();
    _corrupt_pending.clear();
    if (!_profile_ok()) return;
    std::optional<fs::path> path = save_path();
    if (!path) return;

    std::error_code ec;
    fs::file_status st = fs::symlink_status(*path, ec);
    if (ec || !fs::exists(st)) return;  // a new profile
    std::optional<std::string> text = eng::read_file(*path);
    std::optional<eng::Json> parsed = text ? eng::parse_json(*text) : std::nullopt;
    // A folder or a link in its place is never moved; anything else that is not a readable
    // plain file (a pipe, a device) is kept aside like a damaged save, so nothing is lost.
    const bool plain = !fs::is_directory(st) && !fs::is_symlink(st);
    if (!parsed || !parsed->is_object()) {
        if (plain) _corrupt_pending = *path;
        return;
    }
    bool damaged = false;
    for (auto it = parsed->begin(); it != parsed->end(); ++it) {
        if (!kind_ok(it.key(), it.value())) {
            // Keep the blank value so every operation works; the original stays in .corrupt.
            damaged = true;
            continue;
        }
        data[it.key()] = it.value();
    }
    if (damaged && plain) _corrupt_pending = *path;
}

bool Game::save() {
    if (!_profile_ok()) return false;
    std::optional<fs::path> path = save_path();
    std::optional<fs::path> dir = eng::user_path("saves");
    if (!path || !dir || !eng::make_dirs(*dir)) return false;
    if (!_corrupt_pending.empty()) {
        if (_corrupt_pending == *path) {
            std::error_code ec;
            if (fs::exists(fs::symlink_status(*path, ec)) && !eng::keep_corrupt(*path)) {
                // Never overwrite a damaged save that could not be kept; the next save tries again.
                if (!_corrupt_said)
                    std::fprintf(stderr, "[Game] %s is damaged and cannot be kept aside: playing with a blank profile, not saving\n",
                                 path->c_str());
                _corrupt_said = true;
                return false;
            }
        }
        _corrupt_pending.clear();
    }
    if (!eng::write_json_file(*path, data, "\t", true)) return false;
    saved.emit();
    return true;
}

void Game::wipe() {
    data = blank_profile();
    save();
    std::optional<fs::path> dir = ghost_dir();
    std::optional<fs::path> root = eng::user_path("ghosts");
    if (!dir || !root) return;
    std::error_code ec;
    // Neither the ghosts folder nor the profile's may be a link: wipe never deletes outside.
    if (!fs::is_directory(fs::symlink_status(*root, ec)) || !fs::is_directory(fs::symlink_status(*dir, ec)))
        return;
    std::vector<fs::path> files;
    for (fs::directory_iterator it(*dir, ec), end; !ec && it != end; it.increment(ec)) files.push_back(it->path());
    for (const fs::path& f : files) eng::remove_regular_file(f);
}

bool Game::flag(const std::string& id) const { return has_in(data, "flags", id); }

void Game::set_flag(const std::string& id) {
    object_member(data, "flags")[id] = true;
    save();
}

bool Game::has_tape(const std::string& id) const { return has_in(data, "tapes", id); }
bool Game::has_entry(const std::string& id) const { return has_in(data, "entries", id); }

bool Game::collect_tape(const std::string& id) {
    bool is_new = !has_tape(id);
    object_member(data, "tapes")[id] = true;
    save();
    return is_new;
}

bool Game::collect_entry(const std::string& id) {
    bool is_new = !has_entry(id);
    object_member(data, "entries")[id] = true;
    save();
    return is_new;
}

int64_t Game::tape_count(const std::string& world) const { return progress().tape_count(world); }

bool Game::record_drops(const std::string& world, int64_t n) {
    const eng::Json& drops = eng::get_obj(data, "drops");
    int64_t stored = int64_t(std::llround(eng::get_num(drops, world, 0.0)));
    if (n <= stored) return false;
    object_member(data, "drops")[world] = n;
    save();
    return true;
}

double Game::best_time(const std::string& id) const { return eng::get_num(eng::get_obj(data, "best"), id, -1.0); }

bool Game::record_time(const std::string& id, double secs) {
    if (!std::isfinite(secs)) return false;  // would be written as null and lose the best time
    double old = best_time(id);
    if (!(old < 0.0 || secs < old)) return false;
    object_member(data, "best")[id] = std::round(secs * 100.0) / 100.0;
    save();
    return true;
}

std::string Game::medal_for(double secs, const eng::Json& medals) {
    if (!medals.is_array() || medals.size() < 3) return "";
    std::string got;
    for (size_t i = 0; i < MEDALS.size(); ++i) {
        const eng::Json& limit = medals[i];
        if (limit.is_number() && limit.get<double>() >= secs) got = MEDALS[i];
    }
    return got;
}

std::string Game::clock(double secs) {
    if (!(secs >= 0.0) || !std::isfinite(secs)) return "--:--.--";
    secs = std::min(secs, 1.0e12);  // keeps the hundredths inside a long long
    // Hundredths first, so 59.996 carries into the minutes as 1:00.00.
    long long cs = std::llround(secs * 100.0);
    char buf[48];
    std::snprintf(buf, sizeof buf, "%lld:%02lld.%02lld", cs / 6000, (cs % 6000) / 100, cs % 100);
    return buf;
}

Progression Game::progress() const { return Progression::from_profile(data); }

void Game::clear_caches() { CacheRegistry::clear_all(); }

void Game::_exit_tree() { clear_caches(); }
