// The progression rules over a Map and the player's owned tapes and flags: the lifecycle
// filter, bubble and track locks, and the test for a tape that changes the world.
#include "greybox/world_structure.h"

#include <cmath>
#include <cstdio>
#include <vector>

namespace {

// Reads optional keys of the map entries and answers from the two string sets of a Progression;
// the rules keep no state between calls. active judges one entry, and filter applies it to a copy
// of the map to give what a session holds. world_change_for works on the unfiltered map instead,
// since it looks for entries that a new tape makes appear or vanish. Both count a world's tapes
// through tape_counts_for, so a threshold means the same in each. Locks on bubbles and tracks
// count the tapes of all worlds together.
bool starts_with(const std::string& s, const std::string& prefix) {
    return s.size() >= prefix.size() && s.compare(0, prefix.size(), prefix) == 0;
}

// A list of mission ids; a single text is taken as a list of one.
std::vector<std::string> id_list(const eng::Json& e, const char* key) {
    std::vector<std::string> out;
    auto it = e.find(key);
    if (it == e.end()) return out;
    if (it->is_string()) {
        out.push_back(it->get<std::string>());
    } else if (it->is_array()) {
        for (const eng::Json& v : *it) {
            if (v.is_string()) out.push_back(v.get<std::string>());
        }
    }
    return out;
}

bool list_has(const std::vector<std::string>& list, const std::string& s) {
    for (const std::string& v : list) {
        if (v == s) return true;
    }
    return false;
}

// Keeps an entry without the key, or with text in it, from being compared as if it held a tape
// count.
bool has_number(const eng::Json& e, const char* key) {
    auto it = e.find(key);
    return it != e.end() && it->is_number();
}

const char* const FILTERED_KEYS[] = {"blocks", "markers", "paths", "areas"};
// Areas are filtered but not looked at here, so a change in areas alone brings no world-change
// message.
const char* const CHANGE_KEYS[] = {"blocks", "markers", "paths"};

}  // namespace

// ---- Progression ----

Progression Progression::from_profile(const eng::Json& data) {
    Progression p;
    if (!data.is_object()) return p;
    auto read_keys = [&](const char* key, std::set<std::string>& into) {
        auto it = data.find(key);
        if (it == data.end() || !it->is_object()) return;
        // Only the key names are taken: a tape or flag counts as held whatever value is stored
        // under it.
        for (auto kv = it->begin(); kv != it->end(); ++kv) into.insert(kv.key());
    };
    read_keys("tapes", p.tapes);
    read_keys("flags", p.flags);
    return p;
}

int64_t Progression::tape_count(const std::string& world) const {
    if (world.empty()) return int64_t(tapes.size());
    int64_t n = 0;
    for (const std::string& id : tapes) {
        if (WorldStructure::tape_counts_for(id, world)) ++n;
    }
    return n;
}

// ---- WorldStructure ----

bool WorldStructure::tape_counts_for(const std::string& tape_id, const std::string& world) {
    if (world.empty()) return true;
    // The hyphen form uses the world as given and only the underscore form puts it in upper case:
    // "w1" would find W1_X but not W1-1. filter and world_change_for therefore pass the world in
    // upper case.
    return starts_with(tape_id, world + "-") || starts_with(tape_id, MapData::upper(world) + "_");
}

// Each condition an entry carries must hold, and one it lacks does not limit it. An entry with
// "during" is absent outside any track, where mission is "", unless its list names that empty
// text.
bool WorldStructure::active(const eng::Json& e, const std::string& mission, const std::string& world,
                            const Progression& progress) {
    if (!e.is_object()) return false;
    std::vector<std::string> during = id_list(e, "during");
    if (!during.empty() && !list_has(during, mission)) return false;
    if (list_has(id_list(e, "not_during"), mission)) return false;
    std::string before = MapData::text(e, "before");
    if (!before.empty() && progress.has_tape(before)) return false;
    std::string after = MapData::text(e, "after");
    if (!after.empty() && !progress.has_tape(after)) return false;
    // The threshold itself is enough: with after_tapes 5, the entry is absent at 4 tapes and
    // present from 5 on.
    if (has_number(e, "after_tapes") && progress.tape_count(world) < MapData::whole(e, "after_tapes")) return false;
    return true;
}

Map WorldStructure::filter(const Map& data, const std::string& mission, const Progression& progress) {
    // Entries are shared pointers, so the copy has to be deep before its lists are changed;
    // otherwise the caller's map could share what the session alters.
    Map out = data.deep_copy();
    if (!out.valid()) return out;
    const std::string world = MapData::upper(out.id());
    for (const char* key : FILTERED_KEYS) {
        MapEntries& list = *out.entries(key);
        MapEntries kept;
        kept.reserve(list.size());
        for (MapEntry& e : list) {
            // Moving leaves empty pointers behind in list, which is replaced as a whole right
            // after the loop. The entries that stay keep their order.
            if (e && e->is_object() && active(*e, mission, world, progress)) kept.push_back(std::move(e));
        }
        list = std::move(kept);
    }
    return out;
}

MapEntry WorldStructure::mission_of(const Map& data, const std::string& id) {
    for (const MapEntry& q : data.missions) {
        if (q && q->is_object() && (*q).contains("id") && (*q)["id"].is_string() && (*q)["id"].get<std::string>() == id)
            return q;
    }
    // A miss gives an empty object instead of null, so callers can read keys from the result
    // without a check.
    return std::make_shared<eng::Json>(eng::Json::object());
}

int64_t WorldStructure::bubble_need(const eng::Json& m) {
    return MapData::whole(m, "need", 0);
}

bool WorldStructure::story_flag(const std::string& f, const Progression& progress) {
    if (progress.flag(f)) return true;
    // Owning tape MM-2 stands for the "unmasked" flag even when the profile does not hold that
    // flag.
    return f == "unmasked" && progress.has_tape("MM-2");
}

bool WorldStructure::bubble_earned(const eng::Json& m, const Progression& progress) {
    if (progress.tape_count() < bubble_need(m)) return false;
    // Both the count and the flag must be met; a "need_flag" that is not text sets no condition.
    if (m.is_object() && m.contains("need_flag") && m["need_flag"].is_string())
        return story_flag(m["need_flag"].get<std::string>(), progress);
    return true;
}

bool WorldStructure::bubble_open(const eng::Json& m, const Progression& progress) {
    return bubble_earned(m, progress);
}

std::string WorldStructure::track_lock(const eng::Json& q, const Progression& progress) {
    std::string need_tape = MapData::text(q, "need_tape");
    // Tested before the count, so when both are missing the player reads about the round, not the
    // number of tapes.
    if (!need_tape.empty() && !progress.has_tape(need_tape)) return "win the round before first";
    int64_t need = MapData::whole(q, "need", 0);
    int64_t have = progress.tape_count();
    if (have < need) {
        char buf[96];
        // The casts are needed because int64_t is not long long on every platform, while %lld
        // expects exactly that. With need 5 and 3 owned, it gives "needs 5 Master Tapes (you have
        // 3)".
        std::snprintf(buf, sizeof buf, "needs %lld Master Tapes (you have %lld)", (long long)need, (long long)have);
        return buf;
    }
    return "";
}

eng::Json WorldStructure::world_change_for(const Map& raw, const std::string& map_id, const std::string& tape_id,
                                           const std::string& mission, const Progression& progress) {
    eng::Json record = eng::Json::object();
    if (!raw.valid()) return record;
    const std::string world = MapData::upper(map_id);
    Progression with_new = progress;
    // The set ignores an id it already holds, so the count is the same whether or not the profile
    // was updated first.
    if (!tape_id.empty()) with_new.tapes.insert(tape_id);
    const int64_t n = with_new.tape_count(world);
    // A tape of another world leaves this world's count where it was, so an entry whose
    // after_tapes equals that count came in earlier and must not rebuild the world again.
    const bool counts_here = tape_counts_for(tape_id, world);

    bool any = false;
    std::string title;
    bool have_title = false;
    for (const char* key : CHANGE_KEYS) {
        for (const MapEntry& e : *raw.entries(key)) {
            if (!e || !e->is_object()) continue;
            std::string before = MapData::text(*e, "before");
            std::string after = MapData::text(*e, "after");
            // An entry matches if the new tape removes it, brings it in, or raises the count to
            // exactly its threshold. If the tape is the world's fifth, after_tapes 5 matches,
            // while 4 was met earlier and 6 is still to come.
            bool match = (!tape_id.empty() && (before == tape_id || after == tape_id)) ||
                         (counts_here && has_number(*e, "after_tapes") && MapData::whole(*e, "after_tapes") == n);
            if (!match) continue;
            std::vector<std::string> during = id_list(*e, "during");
            if (!during.empty() && !list_has(during, mission)) continue;
            any = true;
            // The first matching entry with a sign gives the title; entries without one are passed
            // over but still count as a change. have_title is kept apart from title because a sign
            // that starts with a line break gives an empty title.
            if (!have_title && (*e).contains("sign") && (*e)["sign"].is_string()) {
                std::string sign = (*e)["sign"].get<std::string>();
                size_t nl = sign.find('\n');
                if (nl != std::string::npos) sign.resize(nl);
                // A closed sign is announced as open: "STAGE CLOSED\nCome back later" becomes
                // "STAGE OPEN". The search goes on 4 characters further, just past the "OPEN" it
                // has written.
                for (size_t at = sign.find("CLOSED"); at != std::string::npos; at = sign.find("CLOSED", at + 4))
                    sign.replace(at, 6, "OPEN");
                title = sign;
                have_title = true;
            }
        }
    }
    if (!any) return record;
    record["say"] = have_title ? title : std::string("THE WORLD CHANGED");
    record["say_more"] = "Something here is different now. Go look.";
    return record;
}
