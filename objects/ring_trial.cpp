// The ring trial's stand-in: placement, limit and best-time key.
#include "objects/ring_trial.h"

#include "greybox/map_keys.h"

RingTrial::RingTrial() { set_name("Trial"); }

RingTrial* RingTrial::make(const MapEntry& marker) {
    static const eng::Json empty = eng::Json::object();
    const eng::Json& m = marker ? *marker : empty;
    auto* t = new RingTrial();
    t->marker = marker;
    t->set_name("Trial_" + valid_node_name(MarkerKeys::id(m)));
    t->set_position(MarkerKeys::pos(m));
    t->limit = MapData::num(m, "time", 30.0);
    return t;
}

std::string RingTrial::key() const {
    if (!marker) return "-trial";
    return MapData::text(*marker, "key", MarkerKeys::id(*marker) + "-trial");
}
