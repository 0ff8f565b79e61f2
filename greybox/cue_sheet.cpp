// Reading cue sheets. A sheet is hand-written data, so every key is read with its default and
// values that would break the clock (a tempo or length of zero) fall back to the defaults.
#include "greybox/cue_sheet.h"

#include "engine/io/paths.h"

#include <cmath>

namespace {

// A positive, finite number, else def.
double positive(const eng::Json& j, const std::string& key, double def) {
    double v = eng::get_num(j, key, def);
    return std::isfinite(v) && v > 0.0 ? v : def;
}

}  // namespace

std::string CueSheet::path_for(const std::string& id) {
    if (!eng::is_valid_id(id)) return {};
    return "design/cues/" + id + ".json";
}

std::vector<CueSection> CueSheet::default_sections() {
    return {
        {0.0, "Intro", "Test cycle: intro"},
        {8.0, "Verse", "Test cycle: verse"},
        {38.0, "Hook", "Test cycle: hook"},
        {58.0, "Bridge", "Test cycle: clear"},
    };
}

CueSheet CueSheet::load(const std::string& path) {
    if (path.empty()) return from_json(eng::Json());
    std::optional<eng::fs::path> full;
    if (eng::fs::path(path).is_absolute()) full = eng::fs::path(path);
    else full = eng::data_path(path);
    if (!full) return from_json(eng::Json());
    std::error_code ec;
    if (!eng::fs::is_regular_file(*full, ec)) return from_json(eng::Json());
    auto j = eng::read_json_file(*full);
    return from_json(j ? *j : eng::Json());
}

CueSheet CueSheet::from_json(const eng::Json& j) {
    CueSheet s;
    if (j.is_object()) {
        s.from_file = true;
        s.length = positive(j, "length", DEFAULT_LENGTH);
        s.bpm = positive(j, "bpm", DEFAULT_BPM);
        s.swap_beats = positive(j, "swap_beats", DEFAULT_SWAP_BEATS);
        double still = eng::get_num(j, "still_at", -1.0);
        s.still_at = std::isfinite(still) ? still : -1.0;
        // A section without a time or a part cannot be placed: it is skipped.
        for (const eng::Json& e : eng::get_arr(j, "sections")) {
            const eng::Json* t = eng::find_key(e, "t");
            const eng::Json* part = eng::find_key(e, "part");
            if (!t || !t->is_number() || !part || !part->is_string()) continue;
            CueSection c;
            c.t = eng::as_num(*t);
            c.part = part->get<std::string>();
            c.label = eng::get_str(e, "label", c.part);
            s.sections.push_back(std::move(c));
        }
        for (const eng::Json& e : eng::get_arr(j, "sky_lines")) {
            if (!e.is_array() || e.size() < 3 || !e[0].is_number() || !e[1].is_number() || !e[2].is_string()) continue;
            s.sky_lines.push_back({eng::as_num(e[0]), eng::as_num(e[1]), e[2].get<std::string>()});
        }
    }
    if (s.sections.empty()) s.sections = default_sections();
    return s;
}

const CueSection& CueSheet::section_at(double t) const {
    const CueSection* found = nullptr;
    for (const CueSection& c : sections)
        if (c.t <= t) found = &c;
    if (found) return *found;
    if (!sections.empty()) return sections.front();
    static const CueSection none;
    return none;
}
