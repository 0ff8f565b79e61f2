// The keys of map blocks (and the builder's area keys) with their defaults, in one place: the
// builder, the crates, the moving platforms and the border walls all read blocks through here,
// so a default is written once. Readers whose defaults differ get a function of their own.
#pragma once

#include "engine/io/json.h"
#include "engine/scene/math.h"
#include "greybox/map_data.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// One opening of a "walls" block: [side, offset, width, height] or [..., bottom].
struct WallDoor {
    std::string side;  // "n" (smallest z), "s" (largest z), "w" (smallest x), "e" (largest x)
    double offset = 0;  // along the side from its smallest coordinate
    double width = 0;
    double height = 0;
    double bottom = 0;  // sill height
};

// Block kinds with a builder of their own; every other kind is a plain solid box.
namespace block_kind {
inline constexpr const char* BUILDING = "building";
inline constexpr const char* WALLS = "walls";
inline constexpr const char* RAMP = "ramp";
inline constexpr const char* DOME = "dome";
inline constexpr const char* RING = "ring";
inline constexpr const char* POLE = "pole";
inline constexpr const char* CRATE = "crate";
inline constexpr const char* SPIRAL = "spiral";
inline constexpr const char* GHOST = "ghost";
inline constexpr const char* BOUNCE = "bounce";
inline constexpr const char* BEAT = "beat";
inline constexpr const char* GATE = "gate";
inline constexpr const char* TOWER = "tower";
inline constexpr const char* MOVING = "moving";
inline constexpr const char* ROTATING = "rotating";
inline constexpr const char* FALLING = "falling";
inline constexpr const char* VANISHING = "vanishing";
inline constexpr const char* CRUMBLE = "crumble";
}  // namespace block_kind

class BlockKeys {
public:
    // --- keys any block may carry
    // The builder's kind: "building" when absent.
    static std::string kind(const eng::Json& b);
    // The moving platforms' kind: "moving" when absent.
    static std::string mover_kind(const eng::Json& b);
    // The five kinds handed to Mover.
    static bool is_mover_kind(std::string_view kind);

    // Node name and label: the kind's default name when absent ("Walls", "Ramp", "Pole",
    // "Crate", "Mover", else the kind itself).
    static std::string name(const eng::Json& b);
    static std::string default_name(std::string_view kind);

    static PlanarRect rect(const eng::Json& b) { return MapData::rect_of(b); }
    static bool has_rect(const eng::Json& b) { return MapData::has(b, "rect"); }
    // Height of the underside.
    static double y(const eng::Json& b);
    // Height above `y`, with the default of the block's kind: 3 for walls and poles, 0.3 for
    // rings, 1.1 for crates, 0.5 for moving platforms, 1 for everything else.
    static double h(const eng::Json& b);
    // The same for a reader that knows the kind it builds (crates, moving platforms).
    static double h(const eng::Json& b, std::string_view kind);
    static double default_h(std::string_view kind);

    static bool ice(const eng::Json& b);
    static bool hot(const eng::Json& b);
    static bool ghost(const eng::Json& b);
    // A Ghost Step: kind "ghost" or `ghost` true.
    static bool is_ghost_step(const eng::Json& b);
    static bool calm(const eng::Json& b);
    // The puddle id of a mirror block: any value, taken as text; nullopt when absent.
    static std::optional<std::string> mirror(const eng::Json& b);
    // Gate sign text (and world-change banner source); nullopt when absent.
    static std::optional<std::string> sign(const eng::Json& b);
    static std::string look(const eng::Json& b);

    // --- keys of single kinds
    // "bounce": the softer launch.
    static bool soft(const eng::Json& b);
    static constexpr double SOFT_BOUNCE = 0.72;
    // "beat": the phase (a whole number) on which the block is solid.
    static int beat_phase(const eng::Json& b);
    // "walls" 0.3 wall thickness; "ring" 3 radial band width.
    static double t(const eng::Json& b);
    // "walls": the openings, malformed entries (not a list, no side) left out.
    static std::vector<WallDoor> doors(const eng::Json& b);
    // "ramp": "+z", "-z", "+x" or "-x".
    static std::string up(const eng::Json& b);
    // "spiral": the step's side, 3.
    static double step_size(const eng::Json& b);
    // "spiral": centre [x, z]; nullopt without one.
    static std::optional<eng::Vec2> center(const eng::Json& b);
    // "spiral": the radius as the border walls read it (6 when missing).
    static double border_radius(const eng::Json& b);
    // "crate": CDs inside.
    static int drops(const eng::Json& b);
    // Moving platforms.
    static eng::Vec3 to(const eng::Json& b);
    static double speed(const eng::Json& b);
    static double deg(const eng::Json& b);
    static double yaw_deg(const eng::Json& b);
    // A start offset as a fraction of the cycle (a real, unlike the beat phase).
    static double mover_phase(const eng::Json& b);
    static bool freeze(const eng::Json& b);

    // A value taken as text: texts as they are, whole numbers without a decimal point.
    static std::string as_text(const eng::Json& v);
};

// The area keys the builder reads; the world dressing and the rules read `kind` with "" and
// the dressing a sunken `y` of -4 — those readers keep their own.
class AreaKeys {
public:
    static std::string kind(const eng::Json& a);  // "grass"
    static double y(const eng::Json& a);          // 0
    static std::string name(const eng::Json& a);  // "Area"
    static std::string id(const eng::Json& a);    // ""
    static bool is_ground(const eng::Json& a) { return id(a) == "ground"; }
    static bool is_sunken(const eng::Json& a) { return kind(a) == "sunken"; }
};

// Marker types the builder places; any other type places nothing.
namespace marker_type {
inline constexpr const char* START = "start";
inline constexpr const char* TAPE = "tape";
inline constexpr const char* ENTRY = "entry";
inline constexpr const char* PART = "part";
inline constexpr const char* CUE = "cue";
inline constexpr const char* SWITCH = "switch";
inline constexpr const char* DIG = "dig";
inline constexpr const char* TRIAL = "trial";
inline constexpr const char* WARDROBE = "wardrobe";
inline constexpr const char* NPC = "npc";
inline constexpr const char* ENEMY = "enemy";
inline constexpr const char* WEATHER = "weather";
inline constexpr const char* LANDMARK = "landmark";
inline constexpr const char* PORTAL = "portal";
inline constexpr const char* SIGN = "sign";
inline constexpr const char* EXIT = "exit";
inline constexpr const char* RIFT = "rift";
inline constexpr const char* BOSS = "boss";
inline constexpr const char* UPDRAFT = "updraft";
inline constexpr const char* STATION = "station";
}  // namespace marker_type

// The marker keys with the builder's and the pickups' defaults. Readers with other defaults
// (the rules' "Part" and "Switch" names, the rift's "Through the rift") keep their own.
class MarkerKeys {
public:
    static std::string type(const eng::Json& m);  // ""
    static std::string id(const eng::Json& m);    // ""
    static std::string name(const eng::Json& m);  // ""
    static std::string note(const eng::Json& m);  // ""
    static eng::Vec3 pos(const eng::Json& m) { return MapData::pos_of(m); }

    // "tape", "entry" and "part": the three pickup types.
    static bool is_pickup(std::string_view type);
    static bool hidden(const eng::Json& m);  // false
    // The mirror puddle that shows it, taken as text; nullopt when absent.
    static std::optional<std::string> mirror(const eng::Json& m);
    // A pickup that starts hidden: `hidden` true, or any `mirror` key.
    static bool starts_hidden(const eng::Json& m) { return hidden(m) || mirror(m).has_value(); }
    // Enemy markers with a story place nothing.
    static bool has_story(const eng::Json& m) { return MapData::has(m, "story"); }
    static std::string kind(const eng::Json& m);  // ""
    // Enemies 16 (the wraith's mute radius), updrafts 2.2, anything else 0.
    static double radius(const eng::Json& m);
    static double h(const eng::Json& m);         // updraft height, 20
    static double strength(const eng::Json& m);  // updraft lift, 60
    static double facing_deg(const eng::Json& m);  // 0
    static std::string set(const eng::Json& m);       // ""
    static std::string after_set(const eng::Json& m);  // ""
    // What a sign says when touched: its `text`, else its `name`, else "".
    static std::string sign_text(const eng::Json& m);

    // Labels: "%s · %s" of id and name; a station's "%s. %s".
    static std::string title(const eng::Json& m);
};

// A map text made fit for a node name: the characters that node names cannot hold
// (. : @ / " %) become '_'; an empty text stays empty (the tree then picks a name).
std::string valid_node_name(std::string_view text);
