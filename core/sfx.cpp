// The sound-effects service: the folder index of keys and takes, the two player pools with
// stealing, minimum gaps on the program clock, pitch jitter, and the faded ambience loops.
#include "core/sfx.h"

#include "engine/app/clock.h"
#include "engine/io/files.h"
#include "engine/io/paths.h"
#include "engine/io/random_number_generator.h"

#include <set>

namespace fs = std::filesystem;

namespace {

Sfx* g_instance = nullptr;

bool ends_with(std::string_view s, std::string_view tail) {
    return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

bool is_digit(char c) { return c >= '0' && c <= '9'; }

}  // namespace

Sfx::Sfx(std::optional<fs::path> folder) : eng::Node("Sfx") {
    // Menus play sounds while the game is paused; the pools are children, so they run too.
    set_process_mode(PROCESS_MODE_ALWAYS);
    if (!g_instance) g_instance = this;
    _index(folder ? *folder : eng::data_dir() / FOLDER);
    _make_pools();
}

Sfx::~Sfx() {
    if (g_instance == this) g_instance = nullptr;
}

Sfx* Sfx::instance() { return g_instance; }

Sfx* Sfx::install(eng::SceneTree& tree) {
    auto* sfx = tree.get_root()->add<Sfx>();
    return sfx;
}

int64_t Sfx::now_msec() { return eng::clock::msec(); }

// --- the index

std::optional<std::string> Sfx::clean_name(std::string_view listed) {
    // Packed builds list "jump.ogg.import" (or ".remap") where the file was jump.ogg.
    for (std::string_view extra : {".import", ".remap"})
        if (ends_with(listed, extra)) {
            listed.remove_suffix(extra.size());
            break;
        }
    // WAV too: the game's own generated effects are WAV files.
    if (ends_with(listed, ".ogg") || ends_with(listed, ".wav")) return std::string(listed);
    return std::nullopt;
}

std::string Sfx::key_of(std::string_view name) {
    if (ends_with(name, ".ogg") || ends_with(name, ".wav")) name.remove_suffix(4);
    // One take suffix at the very end: "_" and a digit, or "_r" and a digit. jump_10 keeps
    // its name: the suffix is a single digit.
    const size_t n = name.size();
    if (n >= 2 && is_digit(name[n - 1])) {
        if (name[n - 2] == '_') return std::string(name.substr(0, n - 2));
        if (n >= 3 && name[n - 2] == 'r' && name[n - 3] == '_') return std::string(name.substr(0, n - 3));
    }
    return std::string(name);
}

std::vector<std::string> Sfx::list_folder(const fs::path& folder) {
    // There is no packed-resource listing on this platform; the plain listing serves.
    return eng::list_files(folder);
}

void Sfx::_index(const fs::path& folder) {
    std::set<std::string> seen;
    for (const std::string& listed : list_folder(folder)) {
        std::optional<std::string> name = clean_name(listed);
        if (!name || !seen.insert(*name).second) continue;
        _takes[key_of(*name)].push_back(Take{(folder / *name).string(), nullptr});
    }
}

void Sfx::_make_pools() {
    for (int i = 0; i < FLAT_PLAYERS; ++i) {
        auto* p = add<eng::AudioStreamPlayer>("Flat" + std::to_string(i));
        p->set_bus(BUS);
        _flat.push_back(p);
    }
    for (int i = 0; i < POSITIONAL_PLAYERS; ++i) {
        auto* p = add<eng::AudioStreamPlayer3D>("Positional" + std::to_string(i));
        p->set_bus(BUS);
        p->unit_size = UNIT_SIZE;
        p->max_distance = MAX_DISTANCE;
        _positional.push_back(p);
    }
}

bool Sfx::has(const std::string& key) const {
    auto it = _takes.find(key);
    return it != _takes.end() && !it->second.empty();
}

eng::Ref<eng::AudioStream> Sfx::_pick(const std::string& key) {
    auto it = _takes.find(key);
    if (it == _takes.end() || it->second.empty()) return nullptr;
    std::vector<Take>& takes = it->second;
    const size_t i = size_t(eng::randi_range(0, int64_t(takes.size()) - 1));
    if (!takes[i].stream) {
        takes[i].stream = eng::AudioStream::load(takes[i].path);
        if (!takes[i].stream) {
            // Never tried again: each file is loaded at most once per run.
            takes.erase(takes.begin() + long(i));
            if (takes.empty()) _takes.erase(it);
            return nullptr;
        }
    }
    return takes[i].stream;
}

// --- playing

template <class P>
P* Sfx::_free_player(const std::vector<P*>& pool) {
    for (P* p : pool)
        if (!p->is_playing()) return p;
    // All busy: one chosen at random is cut off; plays are never queued.
    return pool[size_t(eng::randi_range(0, int64_t(pool.size()) - 1))];
}

void Sfx::play(const std::string& key, std::optional<eng::Vec3> at, float db, float pitch, int64_t min_gap_ms) {
    const int64_t now = _now();
    if (min_gap_ms > 0) {
        auto c = _cool.find(key);
        const int64_t last = c == _cool.end() ? NEVER_PLAYED_MS : c->second;
        if (now - last < min_gap_ms) return;
    }
    eng::Ref<eng::AudioStream> take = _pick(key);
    if (!take) return;
    _cool[key] = now;
    const float jitter = float(eng::randf_range(0.95, 1.05));
    if (at) {
        auto* p = _free_player(_positional);
        p->set_stream(take);
        p->set_global_position(*at);
        p->set_volume_db(db);
        p->set_pitch_scale(pitch * jitter);
        p->play();
    } else {
        auto* p = _free_player(_flat);
        p->set_stream(take);
        p->set_volume_db(db);
        p->set_pitch_scale(pitch * jitter);
        p->play();
    }
}

void Sfx::loop(const std::string& key, bool on, float db) {
    auto live = _loops.find(key);
    if (live != _loops.end() && !live->second) {
        _loops.erase(live);  // its player went away with something else
        live = _loops.end();
    }
    if (on) {
        if (live != _loops.end()) return;
        eng::Ref<eng::AudioStream> take = _pick(key);
        if (!take) return;
        // Beds loop whatever their format: a WAV would otherwise play once and stop.
        take->set_loop(true);
        auto* p = add<eng::AudioStreamPlayer>("Loop_" + key);
        p->set_bus(BUS);
        p->set_stream(take);
        p->set_volume_db(LOOP_SILENT_DB);
        p->play();
        auto fade = eng::create_tween(p);
        fade->set_pause_mode(eng::Tween::TWEEN_PAUSE_PROCESS);
        fade->tween_property<float>([p](const float& v) { p->set_volume_db(v); }, LOOP_SILENT_DB, db, LOOP_FADE_IN)
            .set_trans(eng::Tween::TRANS_LINEAR);
        _loops[key] = p;
        _fade_in[key] = fade;
        return;
    }
    if (live == _loops.end()) return;
    eng::AudioStreamPlayer* p = live->second.get();
    _loops.erase(live);
    if (auto in = _fade_in[key].lock()) in->kill();
    _fade_in.erase(key);
    auto fade = eng::create_tween(p);
    fade->set_pause_mode(eng::Tween::TWEEN_PAUSE_PROCESS);
    fade->tween_property<float>([p] { return p->get_volume_db(); }, [p](const float& v) { p->set_volume_db(v); },
                                LOOP_SILENT_DB, LOOP_FADE_OUT)
        .set_trans(eng::Tween::TRANS_LINEAR);
    fade->tween_callback([p] { p->queue_free(); });
}

void Sfx::stop_loops() {
    std::vector<std::string> keys;
    for (auto& [key, player] : _loops) keys.push_back(key);
    for (const std::string& key : keys) loop(key, false);
}
