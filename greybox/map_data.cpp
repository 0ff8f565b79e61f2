// Reading map files into Maps with their defaults, and the planar geometry of maps
// (rectangles, points, spiral stairs, rectangles with holes cut out).
#include "greybox/map_data.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <unordered_set>

namespace {

std::filesystem::path g_data_root;

const eng::Json& null_json() {
    static const eng::Json n;
    return n;
}

// Sets key to def only when the entry does not have it; the readers' own defaults, where
// they differ from one reader to the next, are left to each reader.
void fill(eng::Json& e, const char* key, eng::Json def) {
    if (!e.contains(key)) e[key] = std::move(def);
}

void fill_area(eng::Json& e) {
    fill(e, "name", "Area");
    fill(e, "id", "");
}

void fill_block(eng::Json& e) {
    fill(e, "y", 0.0);
    fill(e, "ice", false);
    fill(e, "hot", false);
    fill(e, "ghost", false);
    fill(e, "calm", false);
}

// A marker's `id` and `note` are left out: their readers default them differently (a bubble
// with no id leads to "w0", a figure with no note says "...").
void fill_marker(eng::Json& e) {
    fill(e, "type", "");
    fill(e, "y", 0.0);
}

void fill_path(eng::Json& e) {
    fill(e, "kind", "");
    fill(e, "y", 397.0);
    fill(e, "name", "Wind");
    fill(e, "strength", 9.0);
}

void fill_mission(eng::Json& e, const std::string& map_id) {
    fill(e, "marker", "");
    fill(e, "name", "");
    fill(e, "goal", "");
    fill(e, "how", "");
    fill(e, "need", 0.0);
    fill(e, "need_tape", "");
    fill(e, "caught_resets", "");
    fill(e, "cues", map_id);
}

void fill_top(eng::Json& root) {
    fill(root, "id", "");
    fill(root, "subtitle", "");
    fill(root, "song", "");
    fill(root, "look", eng::Json::object());
    fill(root, "kill_y", -60.0);
    fill(root, "ghost_style", "");
    fill(root, "dress_style", "dusk");
    fill(root, "intro", eng::Json::array());
    fill(root, "groups", eng::Json::object());
    if (root.contains("weather") && root["weather"].is_object()) fill(root["weather"], "name", "");
    if (root["groups"].is_object()) {
        for (auto& [name, reward] : root["groups"].items()) {
            if (reward.is_object()) fill(reward, "say", "Group cleared!");
        }
    }
}

// What a real map can use, far beyond any world we ship (the largest has 79 markers, no path
// of more than 48 points and no value past 200). Past these a damaged file would make the load
// run for minutes, so the rest is dropped, or the value clamped, with one warning.
constexpr size_t MAX_ENTRIES[] = {100, 500, 200, 32, 16};  // in MAP_ENTRY_KEYS order
constexpr size_t MAX_INNER_ITEMS = 500;                       // a path's points, any list in an entry
constexpr double MAX_MAGNITUDE = 10000;                       // metres, degrees, seconds

struct Clamps {
    int values = 0, lists = 0;
};

void clamp_values(eng::Json& j, Clamps& c) {
    if (j.is_number_float() || j.is_number_integer()) {
        const double v = j.get<double>();
        if (std::abs(v) > MAX_MAGNITUDE) {
            j = std::clamp(v, -MAX_MAGNITUDE, MAX_MAGNITUDE);
            ++c.values;
        }
    } else if (j.is_number_unsigned()) {
        if (j.get<double>() > MAX_MAGNITUDE) {
            j = MAX_MAGNITUDE;
            ++c.values;
        }
    } else if (j.is_array()) {
        if (j.size() > MAX_INNER_ITEMS) {
            j.erase(j.begin() + std::ptrdiff_t(MAX_INNER_ITEMS), j.end());
            ++c.lists;
        }
        for (eng::Json& e : j) clamp_values(e, c);
    } else if (j.is_object()) {
        for (auto& [k, v] : j.items()) clamp_values(v, c);
    }
}

}  // namespace

PlanarRect PlanarRect::intersection(const PlanarRect& o) const {
    double x0 = std::max(x, o.x), z0 = std::max(z, o.z);
    double x1 = std::min(end_x(), o.end_x()), z1 = std::min(end_z(), o.end_z());
    return {x0, z0, x1 - x0, z1 - z0};
}

// ---- Map ----

bool Map::has(std::string_view key) const {
    return root.is_object() && root.contains(key);
}

const eng::Json& Map::get(std::string_view key) const {
    if (!root.is_object()) return null_json();
    auto it = root.find(key);
    return it == root.end() ? null_json() : *it;
}

std::string Map::text(std::string_view key, const std::string& def) const {
    const eng::Json& v = get(key);
    return v.is_string() ? v.get<std::string>() : def;
}

double Map::num(std::string_view key, double def) const {
    const eng::Json& v = get(key);
    return v.is_number() ? v.get<double>() : def;
}

MapEntries* Map::entries(std::string_view key) {
    if (key == "areas") return &areas;
    if (key == "blocks") return &blocks;
    if (key == "markers") return &markers;
    if (key == "paths") return &paths;
    if (key == "missions") return &missions;
    return nullptr;
}

const MapEntries* Map::entries(std::string_view key) const {
    return const_cast<Map*>(this)->entries(key);
}

Map Map::deep_copy() const {
    Map out;
    out.root = root;
    for (const char* key : MAP_ENTRY_KEYS) {
        const MapEntries& from = *entries(key);
        MapEntries& to = *out.entries(key);
        to.reserve(from.size());
        for (const MapEntry& e : from) to.push_back(std::make_shared<eng::Json>(e ? *e : eng::Json()));
    }
    return out;
}

eng::Json Map::to_json() const {
    if (!valid()) return eng::Json::object();
    eng::Json out = root;
    for (const char* key : MAP_ENTRY_KEYS) {
        eng::Json arr = eng::Json::array();
        for (const MapEntry& e : *entries(key)) arr.push_back(e ? *e : eng::Json());
        out[key] = std::move(arr);
    }
    return out;
}

// ---- MapData: files ----

void MapData::set_data_root(const std::filesystem::path& root) { g_data_root = root; }

const std::filesystem::path& MapData::data_root() { return g_data_root; }

bool MapData::valid_id(std::string_view id) {
    if (id.empty()) return false;
    for (char c : id) {
        bool ok = (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '-';
        if (!ok) return false;
    }
    return true;
}

std::filesystem::path MapData::path_for(const std::string& id) {
    // Any letter case names the same map; what is left must be a plain id, never a path.
    std::string low = lower(id);
    if (!valid_id(low)) return {};
    return g_data_root / "design" / "maps" / (low + ".json");
}

bool MapData::exists(const std::string& id) {
    std::filesystem::path p = path_for(id);
    std::error_code ec;
    return !p.empty() && std::filesystem::is_regular_file(p, ec);
}

Map MapData::load_map(const std::string& id) {
    std::filesystem::path p = path_for(id);
    // A refused id is reported like a file that is not there, under the name it asked for.
    std::string shown = p.empty() ? (g_data_root / "design" / "maps" / (id + ".json")).string() : p.string();
    std::optional<std::string> text = p.empty() ? std::nullopt : eng::read_file(p);
    if (!text) {
        std::fprintf(stderr, "MapData: cannot open %s\n", shown.c_str());
        return {};
    }
    std::optional<eng::Json> parsed = eng::parse_json(*text);
    if (!parsed || !parsed->is_object()) {
        std::fprintf(stderr, "MapData: %s is not valid JSON\n", shown.c_str());
        return {};
    }
    return from_json(*parsed, id);
}

Map MapData::from_json(const eng::Json& obj, const std::string& map_id) {
    Map map;
    if (!obj.is_object()) return map;
    map.root = eng::Json::object();
    for (auto it = obj.begin(); it != obj.end(); ++it) {
        MapEntries* list = map.entries(it.key());
        if (!list) {
            map.root[it.key()] = it.value();
            continue;
        }
        // Entries that are not dictionaries are of no use to any reader.
        if (!it.value().is_array()) continue;
        const size_t cap = MAX_ENTRIES[std::find_if(std::begin(MAP_ENTRY_KEYS), std::end(MAP_ENTRY_KEYS),
                                                    [&](const char* k) { return it.key() == k; }) -
                                       std::begin(MAP_ENTRY_KEYS)];
        // An exact copy of an entry adds nothing but a second object on top of the first, and
        // thousands of them make every physics tick crawl.
        std::unordered_set<std::string> seen;
        int copies = 0;
        for (const eng::Json& e : it.value()) {
            if (!e.is_object()) continue;
            if (!seen.insert(e.dump()).second) {
                ++copies;
                continue;
            }
            if (list->size() == cap) {
                std::fprintf(stderr, "MapData: %s has more than %zu %s; the rest are left out\n", map_id.c_str(), cap,
                             it.key().c_str());
                break;
            }
            list->push_back(std::make_shared<eng::Json>(e));
        }
        if (copies)
            std::fprintf(stderr, "MapData: %s: %d exact copies of %s left out\n", map_id.c_str(), copies, it.key().c_str());
    }
    Clamps clamps;
    clamp_values(map.root, clamps);
    for (const char* key : MAP_ENTRY_KEYS)
        for (auto& e : *map.entries(key)) clamp_values(*e, clamps);
    if (clamps.values || clamps.lists)
        std::fprintf(stderr, "MapData: %s: %d values past +-%g clamped, %d lists cut to %zu items\n", map_id.c_str(),
                     clamps.values, MAX_MAGNITUDE, clamps.lists, MAX_INNER_ITEMS);
    fill_top(map.root);
    for (auto& e : map.areas) fill_area(*e);
    for (auto& e : map.blocks) fill_block(*e);
    for (auto& e : map.markers) fill_marker(*e);
    for (auto& e : map.paths) fill_path(*e);
    for (auto& e : map.missions) fill_mission(*e, map_id);
    return map;
}

// ---- MapData: geometry ----

PlanarRect MapData::rect_of(const eng::Json& d) {
    PlanarRect r;
    if (!d.is_object()) return r;
    auto it = d.find("rect");
    if (it == d.end() || !it->is_array()) return r;
    double v[4] = {0, 0, 0, 0};
    for (size_t i = 0; i < 4 && i < it->size(); ++i) {
        if ((*it)[i].is_number()) v[i] = (*it)[i].get<double>();
    }
    return {v[0], v[1], v[2], v[3]};
}

eng::Vec3 MapData::pos_of(const eng::Json& m) {
    double px = 0, pz = 0;
    if (m.is_object()) {
        auto it = m.find("pos");
        if (it != m.end() && it->is_array()) {
            if (it->size() > 0 && (*it)[0].is_number()) px = (*it)[0].get<double>();
            if (it->size() > 1 && (*it)[1].is_number()) pz = (*it)[1].get<double>();
        }
    }
    return {float(px), float(num(m, "y", 0.0)), float(pz)};
}

std::vector<eng::Vec3> MapData::spiral_steps(const eng::Json& b) {
    std::vector<eng::Vec3> out;
    double y0 = num(b, "y0"), rise = num(b, "rise"), top = num(b, "top");
    double radius = num(b, "radius"), start = num(b, "start"), turn = num(b, "turn");
    double cx = 0, cz = 0;
    if (b.is_object() && b.contains("center") && b["center"].is_array()) {
        const eng::Json& c = b["center"];
        if (c.size() > 0 && c[0].is_number()) cx = c[0].get<double>();
        if (c.size() > 1 && c[1].is_number()) cz = c[1].get<double>();
    }
    // A rise of zero (or less) would ask for endless steps.
    if (!(rise > 0)) return out;
    double steps = std::floor((top - y0) / rise + 0.000001);
    // A bad rise like 1e-9 must not eat the memory; no real stair comes near this.
    constexpr double MAX_STEPS = 100000;
    if (!(steps >= 1)) return out;
    int n = int(std::min(steps, MAX_STEPS));
    out.reserve(n);
    constexpr double DEG = 3.14159265358979323846 / 180.0;
    for (int i = 1; i <= n; ++i) {
        double a = (start + i * turn) * DEG;
        out.push_back({float(cx + radius * std::cos(a)), float(y0 + i * rise), float(cz + radius * std::sin(a))});
    }
    return out;
}

std::vector<PlanarRect> MapData::subtract(const PlanarRect& a, const PlanarRect& b) {
    if (!a.overlaps(b)) return {a};
    PlanarRect i = a.intersection(b);
    std::vector<PlanarRect> out;
    auto keep = [&](PlanarRect r) {
        if (!r.is_empty()) out.push_back(r);
    };
    keep({a.x, a.z, a.w, i.z - a.z});                          // before i along z
    keep({a.x, i.end_z(), a.w, a.end_z() - i.end_z()});        // after i along z
    keep({a.x, i.z, i.x - a.x, i.d});                          // before i along x
    keep({i.end_x(), i.z, a.end_x() - i.end_x(), i.d});        // after i along x
    return out;
}

std::vector<PlanarRect> MapData::subtract_all(const PlanarRect& a, const std::vector<PlanarRect>& holes) {
    std::vector<PlanarRect> pieces{a};
    for (const PlanarRect& hole : holes) {
        std::vector<PlanarRect> next;
        for (const PlanarRect& piece : pieces) {
            for (const PlanarRect& part : subtract(piece, hole)) next.push_back(part);
        }
        pieces = std::move(next);
    }
    return pieces;
}

// ---- MapData: reading entries ----

bool MapData::has(const eng::Json& e, std::string_view key) {
    return e.is_object() && e.contains(key);
}

double MapData::num(const eng::Json& e, std::string_view key, double def) {
    if (!e.is_object()) return def;
    auto it = e.find(key);
    return (it != e.end() && it->is_number()) ? it->get<double>() : def;
}

int64_t MapData::whole(const eng::Json& e, std::string_view key, int64_t def) {
    if (!e.is_object()) return def;
    auto it = e.find(key);
    if (it == e.end() || !it->is_number()) return def;
    double v = it->get<double>();
    if (!std::isfinite(v)) return def;
    v = std::clamp(v, -9.0e18, 9.0e18);
    return int64_t(std::trunc(v));
}

std::string MapData::text(const eng::Json& e, std::string_view key, const std::string& def) {
    if (!e.is_object()) return def;
    auto it = e.find(key);
    return (it != e.end() && it->is_string()) ? it->get<std::string>() : def;
}

bool MapData::truth(const eng::Json& e, std::string_view key, bool def) {
    if (!e.is_object()) return def;
    auto it = e.find(key);
    if (it == e.end() || it->is_null()) return def;
    if (it->is_boolean()) return it->get<bool>();
    if (it->is_number()) return it->get<double>() != 0.0;
    return def;
}

std::string MapData::before_first(const std::string& s, char sep) {
    size_t at = s.find(sep);
    return at == std::string::npos ? s : s.substr(0, at);
}

std::string MapData::after_first(const std::string& s, char sep) {
    size_t at = s.find(sep);
    return at == std::string::npos ? s : s.substr(at + 1);
}

std::string MapData::strip(const std::string& s) {
    size_t b = 0, e = s.size();
    while (b < e && std::isspace(static_cast<unsigned char>(s[b]))) ++b;
    while (e > b && std::isspace(static_cast<unsigned char>(s[e - 1]))) --e;
    return s.substr(b, e - b);
}

std::string MapData::upper(std::string s) {
    for (char& c : s) c = char(std::toupper(static_cast<unsigned char>(c)));
    return s;
}

std::string MapData::lower(std::string s) {
    for (char& c : s) c = char(std::tolower(static_cast<unsigned char>(c)));
    return s;
}
