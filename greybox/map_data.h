// The one reader of the map files (design/maps/<id>.json) and the planar geometry they use.
// A loaded Map holds its entries through shared pointers, so every holder sees one entry.
#pragma once

#include "engine/io/json.h"
#include "engine/scene/math.h"

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

// One entry of areas, blocks, markers, paths or missions. The builder, node metadata and the
// objects keep this pointer, never a copy: a change through one holder is seen by all.
using MapEntry = std::shared_ptr<eng::Json>;
using MapEntries = std::vector<MapEntry>;

// A planar rectangle on the ground: corner (x, z) with the smallest coordinates and the
// extent (w along +x, d along +z), in metres.
struct PlanarRect {
    double x = 0, z = 0, w = 0, d = 0;

    double end_x() const { return x + w; }
    double end_z() const { return z + d; }
    double center_x() const { return x + w / 2; }
    double center_z() const { return z + d / 2; }
    eng::Vec2 position() const { return {float(x), float(z)}; }
    eng::Vec2 size() const { return {float(w), float(d)}; }
    eng::Vec2 end() const { return {float(end_x()), float(end_z())}; }
    eng::Vec2 center() const { return {float(center_x()), float(center_z())}; }
    double area() const { return w * d; }
    bool is_empty() const { return !(w > 0 && d > 0); }
    // Edges count as inside.
    bool contains(double px, double pz) const {
        return px >= x && px <= end_x() && pz >= z && pz <= end_z();
    }
    // Rectangles that only touch along an edge do not overlap.
    bool overlaps(const PlanarRect& o) const {
        return x < o.end_x() && o.x < end_x() && z < o.end_z() && o.z < end_z();
    }
    // Meaningful only when overlaps(o).
    PlanarRect intersection(const PlanarRect& o) const;
    bool operator==(const PlanarRect&) const = default;
};

// The dictionary a map file holds. `root` keeps every top-level key except the five entry
// lists, which live in their own vectors of shared entries.
struct Map {
    eng::Json root;  // null for a failed load, else an object
    MapEntries areas, blocks, markers, paths, missions;

    // False for the result of a failed load (the caller ends the session with exit code 1).
    bool valid() const { return root.is_object(); }
    explicit operator bool() const { return valid(); }

    bool has(std::string_view key) const;
    // The top-level value, or a null value when absent.
    const eng::Json& get(std::string_view key) const;
    std::string text(std::string_view key, const std::string& def = "") const;
    double num(std::string_view key, double def = 0.0) const;

    std::string id() const { return text("id"); }
    // Readers disagree on the default title (the map id or ""), so the caller names its own.
    std::string title(const std::string& fallback) const { return text("title", fallback); }
    std::string subtitle() const { return text("subtitle"); }
    std::string song() const { return text("song"); }
    double kill_y() const { return num("kill_y", -60.0); }
    std::string ghost_style() const { return text("ghost_style"); }
    std::string dress_style() const { return text("dress_style", "dusk"); }

    // "areas", "blocks", "markers", "paths" or "missions"; nullptr for any other key.
    MapEntries* entries(std::string_view key);
    const MapEntries* entries(std::string_view key) const;

    // A new tree with new entries: nothing is shared with this one.
    Map deep_copy() const;
    // The whole dictionary as one JSON object (entry lists in their usual place), a copy.
    eng::Json to_json() const;
};

// The five entry lists of a Map, in the order the file format lists them.
inline constexpr const char* MAP_ENTRY_KEYS[] = {"areas", "blocks", "markers", "paths", "missions"};

class MapData {
public:
    // The game data folder that holds design/maps; empty means the current folder.
    static void set_data_root(const std::filesystem::path& root);
    static const std::filesystem::path& data_root();

    // Map ids become file names: lower-case letters, digits, '_' and '-' only. Anything else
    // is refused and behaves as a missing file.
    static bool valid_id(std::string_view id);
    // design/maps/<id>.json under the data folder; empty for a refused id.
    static std::filesystem::path path_for(const std::string& id);
    static bool exists(const std::string& id);
    // A fresh tree on every call, with the defaults filled in; an invalid Map after writing
    // "MapData: cannot open %s" or "MapData: %s is not valid JSON" to the error stream.
    static Map load_map(const std::string& id);
    // Builds a Map from a parsed top-level object, filling the defaults; map_id stands in for
    // the defaults that name the map (a mission's `cues`). Non-objects give an invalid Map.
    static Map from_json(const eng::Json& obj, const std::string& map_id);

    // The entry's `rect` (required; a missing or short one reads as zeros).
    static PlanarRect rect_of(const eng::Json& d);
    // (pos[0], y or 0, pos[1]).
    static eng::Vec3 pos_of(const eng::Json& m);
    // Step centres of a "spiral" block, lowest first.
    static std::vector<eng::Vec3> spiral_steps(const eng::Json& b);
    // The parts of a outside b: strips before and after b along z, then before and after
    // along x within b's z span; no empty pieces.
    static std::vector<PlanarRect> subtract(const PlanarRect& a, const PlanarRect& b);
    static std::vector<PlanarRect> subtract_all(const PlanarRect& a, const std::vector<PlanarRect>& holes);

    // Readers of optional entry keys. Numbers always come back as reals; a value of the wrong
    // type reads as the default.
    static double num(const eng::Json& e, std::string_view key, double def = 0.0);
    // Whole numbers truncate toward zero.
    static int64_t whole(const eng::Json& e, std::string_view key, int64_t def = 0);
    static std::string text(const eng::Json& e, std::string_view key, const std::string& def = "");
    static bool truth(const eng::Json& e, std::string_view key, bool def = false);
    static bool has(const eng::Json& e, std::string_view key);

    // A text split at its first separator; the whole text for either part without one.
    static std::string before_first(const std::string& s, char sep = ':');
    static std::string after_first(const std::string& s, char sep = ':');
    // Without leading and trailing blanks.
    static std::string strip(const std::string& s);
    static std::string upper(std::string s);
    static std::string lower(std::string s);
};
