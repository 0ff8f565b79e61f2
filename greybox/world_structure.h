// Progression rules: which map entries exist for the owned Master Tapes and the track being
// played, which Sound Bubbles open, which tracks are offered, and when a new tape changes a world.
#pragma once

#include "greybox/map_data.h"

#include <cstdint>
#include <set>
#include <string>

// The part of the save profile the rules read: owned Master Tape ids and story flags.
// The profile service hands this in (from_profile reads its ProfileData dictionary).
struct Progression {
    std::set<std::string> tapes;
    std::set<std::string> flags;

    // The keys of `tapes` and `flags` of a ProfileData dictionary; anything else is ignored.
    static Progression from_profile(const eng::Json& data);

    bool has_tape(const std::string& id) const { return tapes.count(id) > 0; }
    bool flag(const std::string& f) const { return flags.count(f) > 0; }
    // With an empty world every owned tape; else those whose id begins with the world and a
    // hyphen, or the world in upper case and an underscore (W1 counts W1-1 and W1_X, not W10-1).
    int64_t tape_count(const std::string& world = "") const;
};

class WorldStructure {
public:
    // Whether entry e exists in a session of `mission` ("" outside any track) in `world`
    // (the map id in upper case) for this progress.
    static bool active(const eng::Json& e, const std::string& mission, const std::string& world,
                       const Progression& progress);
    // A deep copy of data whose blocks, markers, paths and areas keep only their active
    // entries; data itself is untouched and missions are copied whole.
    static Map filter(const Map& data, const std::string& mission, const Progression& progress);
    // The first mission whose `id` is id (the shared entry itself), else a new empty object.
    static MapEntry mission_of(const Map& data, const std::string& id);

    // Sound Bubble ("portal" marker) locks.
    static int64_t bubble_need(const eng::Json& m);
    static bool bubble_earned(const eng::Json& m, const Progression& progress);
    static bool bubble_open(const eng::Json& m, const Progression& progress);
    static bool story_flag(const std::string& f, const Progression& progress);
    // "" when the track may be played, else the text shown after "LOCKED: ".
    static std::string track_lock(const eng::Json& q, const Progression& progress);

    // Whether a tape id counts toward `world` (every tape counts for an empty world).
    static bool tape_counts_for(const std::string& tape_id, const std::string& world);

    // The world-change record for a tape just won in map `map_id` while playing `mission`:
    // an empty object when nothing of the unfiltered map `raw` changes, else {"say", "say_more"}.
    // The new tape is counted whether or not `progress` holds it yet.
    static eng::Json world_change_for(const Map& raw, const std::string& map_id, const std::string& tape_id,
                                      const std::string& mission, const Progression& progress);
};
