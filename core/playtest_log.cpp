// Sampling, events and atomic writes of the playtest record.
#include "core/playtest_log.h"

#include "engine/io/date_time.h"
#include "engine/io/files.h"
#include "engine/io/paths.h"

#include <cctype>
#include <cmath>
#include <set>

namespace fs = std::filesystem;

namespace {

// Rounds to one decimal, halves away from zero: 2.25 becomes 22.5, then 23, and gives 2.3.
double round1(double v) { return std::round(v * 10.0) / 10.0; }

// Names this process has handed out: a log that has not written yet still owns its name.
std::set<std::string>& claimed() {
    static std::set<std::string> names;
    return names;
}

std::string upper(std::string s) {
    // toupper is undefined for negative values, so a char above 127 must pass through unsigned
    // char first.
    for (char& c : s) c = char(std::toupper((unsigned char)c));
    return s;
}

}  // namespace

void PlaytestLog::start(eng::Node3D* hero, const std::string& map) {
    if (_started) return;
    player = hero;
    _position = nullptr;
    _begin(map);
}

void PlaytestLog::start(PositionFn position, const std::string& map) {
    if (_started) return;
    player.reset();
    _position = std::move(position);
    _begin(map);
}

// Each early return below leaves _path empty: samples and events still gather in memory, but
// save() then returns false.
void PlaytestLog::_begin(const std::string& map) {
    _started = true;
    map_id = map;
    _clock = 0.0;
    _next_sample = 0.0;
    _next_save = SAVE_EVERY;
    const std::time_t now = _now();
    _record = eng::Json::object();
    _record["map"] = upper(map);
    _record["started"] = eng::datetime_string(now);
    _record["path"] = eng::Json::array();
    _record["events"] = eng::Json::array();
    _path.clear();

    if (!eng::is_valid_id(map)) return;
    std::optional<fs::path> dir = eng::user_path("playtests");
    if (!dir || !eng::make_dirs(*dir)) return;
    const std::string stem = eng::datetime_file_string(now) + "_" + map;
    // The first log of a second gets the plain name and the next one "_2"; if all 1000 names are
    // taken, nothing is written.
    for (int n = 1; n <= 1000; ++n) {
        std::string name = stem + (n == 1 ? "" : "_" + std::to_string(n)) + ".json";
        fs::path p = *dir / name;
        std::error_code ec;
        // symlink_status looks at the link itself, so even a link pointing nowhere counts as a
        // taken name.
        if (claimed().count(p.string()) || fs::exists(fs::symlink_status(p, ec))) continue;
        claimed().insert(p.string());
        _path = p;
        return;
    }
}

// The node comes first, then the callback; once the hero is freed, the last known position is
// repeated.
eng::Vec3 PlaytestLog::_hero_pos() {
    if (eng::Node3D* hero = player.get())
        _last_pos = hero->get_global_position();
    else if (_position)
        _last_pos = _position();
    return _last_pos;
}

void PlaytestLog::event(const std::string& kind, const std::string& detail) {
    if (!_started) return;
    eng::Vec3 p = _hero_pos();
    _record["events"].push_back(
        eng::Json::array({round1(_clock), kind, round1(p.x), round1(p.y), round1(p.z), detail}));
}

// Each save replaces the file with the whole record so far, so the newest file is complete by
// itself.
bool PlaytestLog::save() {
    if (!_started || _path.empty()) return false;
    if (_record["path"].size() < MIN_SAMPLES) return false;
    _record["seconds"] = round1(_clock);
    return eng::write_file_atomic(_path, eng::stringify_json(_record, "", true));
}

void PlaytestLog::_physics_process(double delta) {
    if (!_started) return;
    _clock += delta;
    // The tolerance keeps summed 1/60 steps from slipping a tick past each whole second.
    constexpr double EPS = 1e-9;
    // The first tick samples at once. The next time counts from now, so a single 3-second step
    // adds one sample, not three.
    if (_clock + EPS >= _next_sample) {
        _next_sample = _clock + SAMPLE;
        eng::Vec3 p = _hero_pos();
        _record["path"].push_back(eng::Json::array({round1(_clock), round1(p.x), round1(p.y), round1(p.z)}));
    }
    // Runs after the sampling so that this tick's sample is in the file.
    if (_clock + EPS >= _next_save) {
        _next_save = _clock + SAVE_EVERY;
        save();
    }
}

// Keeps what was gathered since the last periodic save.
void PlaytestLog::_exit_tree() { save(); }
