// The marker kinds, one row per line. Labels and lists follow the builder's table of marker
// types; the wiring calls the rules' handlers for each object.
#include "greybox/marker_kinds.h"

#include "greybox/greybox_builder.h"
#include "greybox/map_keys.h"
#include "greybox/world_rules.h"
#include "objects/bass_switch.h"
#include "objects/boss.h"
#include "objects/cue_point.h"
#include "objects/dig_spot.h"
#include "objects/ring_trial.h"
#include "objects/spirit.h"

using B = GreyboxBuilder;
using R = WorldRules;

namespace {

// An object of subsystem 4 made by its own factory, added under the builder's root and kept
// in the builder's list.
template <class T, auto List>
void made(B& b, const MapEntry& m) {
    // `List` is a pointer to a builder member fixed at compile time, so each `made<T, &B::...>` is
    // a plain function that fits a row's `build`. It has to name the same list as the row's
    // `wire_each`; otherwise the object is built but its handler is not called for it.
    T* o = b.root->add(T::make(m));
    (b.*List).push_back(o);
}

// Calls the rules' handler for every object still alive in a builder list.
template <auto List, auto Handler>
void wire_each(R& r, B& b) {
    // An entry whose object is gone gives null from `get` and is skipped, but stays in the list.
    // The whole list is walked on each call, so a second call hands the living objects to the
    // handler again.
    for (const auto& ref : b.*List)
        if (auto* o = ref.get()) (r.*Handler)(o);
}

// The marker's type is all that is passed on, so no other key of the marker affects the colour
// chosen here.
eng::Color colour_of(const MapEntry& m) { return B::mark_colour(MarkerKeys::type(*m)); }

// These wrappers give the builder's member functions the one signature `build` accepts and add the
// colour for those that take it. The rows "tape", "entry" and "part" share this one.
void pickup(B& b, const MapEntry& m) { b._pickup(m, colour_of(m)); }
void enemy(B& b, const MapEntry& m) { b._enemy(m, colour_of(m)); }
void portal(B& b, const MapEntry& m) { b._portal(m, colour_of(m)); }
void rift(B& b, const MapEntry& m) { b._rift(m, colour_of(m)); }
void sign(B& b, const MapEntry& m) { b._sign(m); }
void exit_bubble(B& b, const MapEntry& m) { b._exit(m); }
void updraft(B& b, const MapEntry& m) { b._updraft(m); }
void wardrobe(B& b, const MapEntry& m) { b._wardrobe(m, colour_of(m)); }
void npc(B& b, const MapEntry& m) { b._npc(m, colour_of(m)); }
// Serves both "weather" and "start"; the two rows differ only in the type that `colour_of` reads.
void disc(B& b, const MapEntry& m) { b._disc(m, colour_of(m)); }
void landmark(B& b, const MapEntry& m) { b._landmark(m, colour_of(m)); }
void station(B& b, const MapEntry& m) { b._station(m, colour_of(m)); }

}  // namespace

// clang-format off
const std::vector<MarkerKinds::Kind> MarkerKinds::TABLE = {
    {.type = "tape", .build = pickup, .list = "spinners, touch_areas"},
    {.type = "entry", .build = pickup, .list = "spinners, touch_areas"},
    {.type = "part", .build = pickup, .list = "spinners, touch_areas"},
    {.type = "cue", .build = made<CuePoint, &B::cues>, .list = "cues", .wire = wire_each<&B::cues, &R::_wire_cue>},
    {.type = "switch", .build = made<BassSwitch, &B::switches>, .list = "switches", .label = {.up = 1.6f, .size = 40, .range = 30.0f}, .wire = wire_each<&B::switches, &R::_wire_switch>},
    {.type = "dig", .build = made<DigSpot, &B::digs>, .list = "digs", .wire = wire_each<&B::digs, &R::_wire_dig>},
    {.type = "trial", .build = made<RingTrial, &B::trials>, .list = "trials", .label = {.up = 2.0f, .size = 44, .range = 40.0f}, .wire = wire_each<&B::trials, &R::_wire_trial>},
    {.type = "wardrobe", .build = wardrobe, .list = "touch_areas"},
    {.type = "npc", .build = npc, .list = "touch_areas"},
    {.type = "enemy", .build = enemy, .list = "spirits", .wire = wire_each<&B::spirits, &R::_wire_marker_spirit>},
    {.type = "weather", .build = disc},
    {.type = "start", .build = disc},
    {.type = "landmark", .build = landmark, .list = "spinners"},
    {.type = "portal", .build = portal, .list = "spinners, touch_areas"},
    {.type = "sign", .build = sign, .list = "touch_areas"},
    {.type = "exit", .build = exit_bubble, .list = "touch_areas"},
    {.type = "rift", .build = rift, .list = "touch_areas"},
    {.type = "boss", .build = made<Boss, &B::bosses>, .list = "bosses", .label = {.up = 4.5f, .size = 44, .range = 40.0f, .colour = "ffcf3a"}, .wire = wire_each<&B::bosses, &R::_wire_boss>},
    {.type = "updraft", .build = updraft, .list = "updrafts"},
    {.type = "station", .build = station},
};
// clang-format on

const MarkerKinds::Kind* MarkerKinds::find(const std::string& type) {
    // Taken by reference because the row's address is returned; a copy would be gone after the
    // loop.
    for (const Kind& k : TABLE)
        if (type == k.type) return &k;
    // A marker without `type` also ends here, since `MarkerKeys::type` reads it as "" and no row
    // has an empty type. Test for null before using `build`.
    return nullptr;
}
