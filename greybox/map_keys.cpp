// Block, area and marker keys with their defaults.
#include "greybox/map_keys.h"

#include <cmath>
#include <cstdio>

namespace {

// Compares characters, not pointers, so a match is exact and case-sensitive, and `s` may be a
// slice without a terminator.
bool is_one_of(std::string_view s, std::initializer_list<const char*> list) {
    for (const char* x : list)
        if (s == x) return true;
    return false;
}

}  // namespace

std::string BlockKeys::kind(const eng::Json& b) { return MapData::text(b, "kind", block_kind::BUILDING); }

// Differs from `kind` in what an absent key gives: the same block is "building" there and "moving"
// here.
std::string BlockKeys::mover_kind(const eng::Json& b) { return MapData::text(b, "kind", block_kind::MOVING); }

bool BlockKeys::is_mover_kind(std::string_view kind) {
    using namespace block_kind;
    return is_one_of(kind, {MOVING, ROTATING, FALLING, VANISHING, CRUMBLE});
}

std::string BlockKeys::default_name(std::string_view kind) {
    if (kind == block_kind::WALLS) return "Walls";
    if (kind == block_kind::RAMP) return "Ramp";
    if (kind == block_kind::POLE) return "Pole";
    if (kind == block_kind::CRATE) return "Crate";
    if (is_mover_kind(kind)) return "Mover";
    return std::string(kind);
}

std::string BlockKeys::name(const eng::Json& b) {
    // The raw kind is tested with "" as its default, so a block without one is not a mover and
    // goes through `kind`: it is named "building", not "Mover".
    std::string k = is_mover_kind(MapData::text(b, "kind", "")) ? mover_kind(b) : kind(b);
    return MapData::text(b, "name", default_name(k));
}

double BlockKeys::y(const eng::Json& b) { return MapData::num(b, "y", 0.0); }

double BlockKeys::default_h(std::string_view kind) {
    if (kind == block_kind::WALLS || kind == block_kind::POLE) return 3.0;
    if (kind == block_kind::RING) return 0.3;
    if (kind == block_kind::CRATE) return 1.1;
    if (is_mover_kind(kind)) return 0.5;
    return 1.0;
}

// The default follows the builder's kind, so a block with neither `kind` nor `h` gets 1.0. A
// platform reader passes its own kind to the overload below: h(b, "moving") gives 0.5 for that
// same block.
double BlockKeys::h(const eng::Json& b) { return h(b, kind(b)); }
double BlockKeys::h(const eng::Json& b, std::string_view kind) { return MapData::num(b, "h", default_h(kind)); }

bool BlockKeys::ice(const eng::Json& b) { return MapData::truth(b, "ice", false); }
bool BlockKeys::hot(const eng::Json& b) { return MapData::truth(b, "hot", false); }
bool BlockKeys::ghost(const eng::Json& b) { return MapData::truth(b, "ghost", false); }
// `ghost` sees only the flag, so a test that used it alone would miss blocks of kind "ghost".
bool BlockKeys::is_ghost_step(const eng::Json& b) { return kind(b) == block_kind::GHOST || ghost(b); }
bool BlockKeys::calm(const eng::Json& b) { return MapData::truth(b, "calm", false); }

std::optional<std::string> BlockKeys::mirror(const eng::Json& b) {
    // Absence is nullopt rather than "", because `as_text` can itself return "" for a key that is
    // there.
    if (!MapData::has(b, "mirror")) return std::nullopt;
    return as_text(b["mirror"]);
}

std::optional<std::string> BlockKeys::sign(const eng::Json& b) {
    if (!MapData::has(b, "sign")) return std::nullopt;
    return as_text(b["sign"]);
}

std::string BlockKeys::look(const eng::Json& b) { return MapData::text(b, "look", ""); }

bool BlockKeys::soft(const eng::Json& b) { return MapData::truth(b, "soft", false); }

// The key `phase` has two readers: this one yields an int, `mover_phase` a double. Reading a
// platform through here would lose the fraction of a start offset such as 0.25.
int BlockKeys::beat_phase(const eng::Json& b) { return int(MapData::whole(b, "phase", 0)); }

double BlockKeys::t(const eng::Json& b) { return MapData::num(b, "t", kind(b) == block_kind::RING ? 3.0 : 0.3); }

std::vector<WallDoor> BlockKeys::doors(const eng::Json& b) {
    std::vector<WallDoor> out;
    if (!MapData::has(b, "doors") || !b["doors"].is_array()) return out;
    for (const eng::Json& d : b["doors"]) {
        // Bad entries are skipped one at a time, so the other doors survive. The order of the
        // tests matters: `d[0]` is read only once `d` is known to be a list of at least four. The
        // side's letter itself is not checked.
        if (!d.is_array() || d.size() < 4 || !d[0].is_string()) continue;
        // The sill at index 4 is optional, hence the size test: ["n", 2, 1.5, 2.2] yields bottom
        // 0. A value that is not a number also reads as 0 and keeps the door.
        auto n = [&](size_t i) { return i < d.size() && d[i].is_number() ? d[i].get<double>() : 0.0; };
        out.push_back({d[0].get<std::string>(), n(1), n(2), n(3), n(4)});
    }
    return out;
}

std::string BlockKeys::up(const eng::Json& b) { return MapData::text(b, "up", "+z"); }

double BlockKeys::step_size(const eng::Json& b) { return MapData::num(b, "size", 3.0); }

std::optional<eng::Vec2> BlockKeys::center(const eng::Json& b) {
    if (!MapData::has(b, "center") || !b["center"].is_array()) return std::nullopt;
    const eng::Json& c = b["center"];
    // Once `center` is a list, a point comes back whatever its length: [5] gives (5, 0) and []
    // gives (0, 0).
    auto n = [&](size_t i) { return i < c.size() && c[i].is_number() ? float(c[i].get<double>()) : 0.0f; };
    return eng::Vec2(n(0), n(1));
}

double BlockKeys::border_radius(const eng::Json& b) { return MapData::num(b, "radius", 6.0); }

int BlockKeys::drops(const eng::Json& b) { return int(MapData::whole(b, "drops", 3)); }

eng::Vec3 BlockKeys::to(const eng::Json& b) {
    eng::Vec3 v(0.0f);
    if (!MapData::has(b, "to") || !b["to"].is_array()) return v;
    const eng::Json& a = b["to"];
    // Elements that are missing or not numbers keep the zero set above, and those past the third
    // are ignored: [0, "x", 4] gives (0, 0, 4).
    for (size_t i = 0; i < 3 && i < a.size(); ++i)
        if (a[i].is_number()) v[int(i)] = float(a[i].get<double>());
    return v;
}

double BlockKeys::speed(const eng::Json& b) { return MapData::num(b, "speed", 3.0); }
double BlockKeys::deg(const eng::Json& b) { return MapData::num(b, "deg", 30.0); }
double BlockKeys::yaw_deg(const eng::Json& b) { return MapData::num(b, "yaw", 0.0); }
double BlockKeys::mover_phase(const eng::Json& b) { return MapData::num(b, "phase", 0.0); }
bool BlockKeys::freeze(const eng::Json& b) { return MapData::truth(b, "freeze", false); }

std::string BlockKeys::as_text(const eng::Json& v) {
    // Strings go first because `dump` at the end would return them wrapped in quotes.
    if (v.is_string()) return v.get<std::string>();
    if (v.is_boolean()) return v.get<bool>() ? "true" : "false";
    if (v.is_number()) {
        double d = v.get<double>();
        char buf[64];
        // Whole values below 1e15 print in full: 3 and 3.0 both give "3", and 1234567 keeps its
        // digits where %g would give "1.23457e+06". The limit also keeps the text far shorter than
        // `buf`. Other numbers get six significant digits, so 2.5 gives "2.5".
        if (std::isfinite(d) && d == std::trunc(d) && std::fabs(d) < 1e15)
            std::snprintf(buf, sizeof buf, "%.0f", d);
        else
            std::snprintf(buf, sizeof buf, "%g", d);
        return buf;
    }
    // Without this test `dump` would turn null into the text "null". Lists and objects do reach
    // `dump` and come back as JSON text.
    if (v.is_null()) return "";
    return v.dump();
}

std::string AreaKeys::kind(const eng::Json& a) { return MapData::text(a, "kind", "grass"); }
double AreaKeys::y(const eng::Json& a) { return MapData::num(a, "y", 0.0); }
std::string AreaKeys::name(const eng::Json& a) { return MapData::text(a, "name", "Area"); }
std::string AreaKeys::id(const eng::Json& a) { return MapData::text(a, "id", ""); }

std::string MarkerKeys::type(const eng::Json& m) { return MapData::text(m, "type", ""); }
std::string MarkerKeys::id(const eng::Json& m) { return MapData::text(m, "id", ""); }
std::string MarkerKeys::name(const eng::Json& m) { return MapData::text(m, "name", ""); }
std::string MarkerKeys::note(const eng::Json& m) { return MapData::text(m, "note", ""); }

bool MarkerKeys::is_pickup(std::string_view type) {
    using namespace marker_type;
    return is_one_of(type, {TAPE, ENTRY, PART});
}

bool MarkerKeys::hidden(const eng::Json& m) { return MapData::truth(m, "hidden", false); }

std::optional<std::string> MarkerKeys::mirror(const eng::Json& m) {
    if (!MapData::has(m, "mirror")) return std::nullopt;
    // Shares the conversion with `BlockKeys::mirror`, so a marker's 3 and a block's "3" name the
    // same puddle.
    return BlockKeys::as_text(m["mirror"]);
}

std::string MarkerKeys::kind(const eng::Json& m) { return MapData::text(m, "kind", ""); }

double MarkerKeys::radius(const eng::Json& m) {
    std::string t = type(m);
    double def = t == marker_type::ENEMY ? 16.0 : t == marker_type::UPDRAFT ? 2.2 : 0.0;
    return MapData::num(m, "radius", def);
}

double MarkerKeys::h(const eng::Json& m) { return MapData::num(m, "h", 20.0); }
double MarkerKeys::strength(const eng::Json& m) { return MapData::num(m, "strength", 60.0); }
double MarkerKeys::facing_deg(const eng::Json& m) { return MapData::num(m, "facing", 0.0); }
std::string MarkerKeys::set(const eng::Json& m) { return MapData::text(m, "set", ""); }
std::string MarkerKeys::after_set(const eng::Json& m) { return MapData::text(m, "after_set", ""); }

std::string MarkerKeys::sign_text(const eng::Json& m) { return MapData::text(m, "text", name(m)); }

std::string MarkerKeys::title(const eng::Json& m) {
    // The middle dot is written as its two UTF-8 bytes; the space after it also ends the hex
    // escape. The separator is added even beside an empty part. A station with id "4" and name
    // "Pier" gives "4. Pier".
    const char* sep = type(m) == marker_type::STATION ? ". " : " \xc2\xb7 ";
    return id(m) + sep + name(m);
}

std::string valid_node_name(std::string_view text) {
    std::string out(text);
    // Replaces byte for byte, so the length stays and multi-byte UTF-8 letters pass untouched.
    // Different texts can meet: "a.b" and "a:b" both become "a_b".
    for (char& c : out)
        if (c == '.' || c == ':' || c == '@' || c == '/' || c == '"' || c == '%') c = '_';
    return out;
}
