// The world rules' answers to the objects' signals: switches, dig spots, crates, ring trials,
// bosses and spirits; pickup sets and the Hall Monitor's reset, spirit groups, reveals, the
// CD-count bonus, and the hit dispatch that offers strikes and Bass Drops to the objects.
#include "greybox/world_rules.h"

#include "core/game.h"
#include "engine/physics/area3d.h"
#include "engine/scene/dev_check.h"
#include "engine/scene/scene_tree.h"
#include "engine/physics/collision_object3d.h"
#include "greybox/greybox_builder.h"
#include "greybox/greybox_weather.h"
#include "greybox/map_keys.h"
#include "greybox/marker_kinds.h"
#include "objects/bass_switch.h"
#include "objects/contract.h"
#include "objects/boss.h"
#include "objects/cue_point.h"
#include "objects/dig_spot.h"
#include "objects/mover.h"
#include "objects/record_crate.h"
#include "objects/ring_trial.h"
#include "objects/spirit.h"
#include "player/qz5_camera.h"
#include "player/qz5_player.h"

#include <cmath>
#include <cstdio>

using eng::Vec3;

namespace {

// Connects the signals of the built objects to the rules, so that a touch, a win or a banishing
// ends in a spoken line, CD drops, a hurt player or a revealed map entry. Markers carry most of
// the settings, and their "reveals" id links one object to the next. Set totals in _sets and
// spirit lists in _groups must be filled before part_collected and _group_check can act on them.
// The tick methods run out delayed resets, rebuild the trial text and forget finished dives. Slams
// and strikes take another path: they find their targets through scene tree groups, not through
// the builder's lists.
const char* const DOT = "  \xc2\xb7  ";

// The arguments go through C varargs, so a std::string has to be passed as c_str(). Text longer
// than 1023 bytes is cut off, as the buffer also holds the closing zero.
std::string fmt(const char* f, auto... args) {
    char buf[1024];
    std::snprintf(buf, sizeof buf, f, args...);
    return buf;
}

// A null marker gives def just as a call without a marker would want, so signal handlers can pass
// an object's marker on unchecked.
std::string text_of(const MapEntry& m, const char* key, const std::string& def = "") {
    return m ? MapData::text(*m, key, def) : def;
}

// The spirits of today carry no group of their own: it is their marker's.
template <class S>
std::string group_of(S* s) {
    // Decided at compile time: a spirit type with a group member of its own uses that one, and the
    // marker is then not read at all.
    if constexpr (requires { s->group; }) {
        return s->group;
    } else {
        return text_of(s->marker, "group");
    }
}

// Both group_left and _group_check count with this test, so the number shown and the moment of the
// reward agree. A spirit waiting for deletion already counts as gone.
template <class S>
bool living(S* s) {
    return s && !s->is_queued_for_deletion() && s->alive;
}

template <class T>
int ring_count(T* t) {
    // The trial's own ring list comes first; without such a member the size of the marker's
    // "rings" array is used, and 0 when there is no marker or the key holds no array.
    if constexpr (requires { t->rings.size(); })
        return int(t->rings.size());
    else
        return t->marker && t->marker->contains("rings") && (*t->marker)["rings"].is_array()
                   ? int((*t->marker)["rings"].size())
                   : 0;
}

template <class T>
int rings_passed(T* t) {
    if constexpr (requires { t->passed; })
        return int(t->passed);
    else
        return 0;
}

// Contracts come with the spirits that throw them; the stand-ins throw nothing.
template <class S>
void wire_threw(WorldRules* r, S* s) {
    if constexpr (requires { s->threw; }) {
        s->threw.connect(r, [r](auto* c) {
            // Each contract gets its own connection as it is thrown. The position is read from the
            // contract at the moment it hits, not from the spirit that threw it.
            c->hit_player.connect(r, [r](auto* cc) { r->hurt(cc->get_global_position(), "contract"); });
        });
    }
}

Vec3 origin_of(eng::Node* n) {
    auto* n3 = dynamic_cast<eng::Node3D*>(n);
    // A node without a place in space is put 1e9 out on each axis, so the distance tests of
    // on_slam and on_strike drop it with no extra check.
    return n3 ? n3->get_global_position() : Vec3(1e9f);
}

}  // namespace

// ============================================================ wiring

void WorldRules::_wire_objects() {
    GreyboxBuilder* b = main ? main->builder.get() : nullptr;
    // Without a builder only quicksand is collected, and the weather signals further down stay
    // unconnected too.
    if (!b) {
        _collect_quicksand();
        return;
    }
    // Block objects first, then every marker kind in its row's order.
    for (const auto& ref : b->movers)
        if (Mover* mv = ref.get()) mv->player = player;
    for (const auto& ref : b->crates)
        if (RecordCrate* c = ref.get()) c->burst.connect(this, [this](Vec3 at, int n) { _drops(at, n); });
    for (const MarkerKinds::Kind& k : MarkerKinds::TABLE)
        if (k.wire) k.wire(*this, *b);
    _collect_quicksand();
    // main needs no test here, because b can only be non-null when main is.
    if (GreyboxWeather* w = main->weather) {
        w->struck.connect(this, [this](Vec3 p) { crumble_near(p); });
        w->flare_warning.connect(this, [this] { _say("SOLAR FLARE!\nGet under cover.", 1.8); });
        w->flare_burst.connect(this, [this] { _flare_burst(); });
    }
}

void WorldRules::_wire_cue(CuePoint* c) {
    c->touched.connect(this, [this](CuePoint* p) { _on_cue(p); });
}

void WorldRules::_wire_switch(BassSwitch* s) {
    s->pressed.connect(this, [this](BassSwitch* sw) {
        if (!sw) return;
        // A switch in a set counts as one of its parts, and part_collected speaks the line with
        // the count. The null area means nothing is listed in _taken for it, so a reset has no
        // area to switch back on.
        if (!text_of(sw->marker, "set").empty())
            part_collected(sw->marker, nullptr);
        else
            _say(fmt("%s pressed!", text_of(sw->marker, "name", "Switch").c_str()), 2.0);
        _reveal_for(sw->marker);
    });
}

void WorldRules::_wire_dig(DigSpot* d) {
    d->dug.connect(this, [this](DigSpot* spot) {
        if (!spot) return;
        // The count is 8 both for a spot without a marker and for a marker without "drops".
        int n = spot->marker ? int(MapData::whole(*spot->marker, "drops", 8)) : 8;
        _drops(spot->get_global_position() + Vec3(0.0f, 0.5f, 0.0f), n);
        _say(fmt("Dug up: %s", text_of(spot->marker, "name", "a buried stash").c_str()), 2.5);
        _reveal_for(spot->marker);
    });
}

void WorldRules::_wire_trial(RingTrial* t) {
    t->player = player;
    t->started.connect(this, [this](RingTrial* tr) {
        _say(fmt("%s: go! Pass all %d rings in %d s.", text_of(tr->marker, "name", "Trial").c_str(), ring_count(tr),
                 int(tr->limit)),
             3.0);
    });
    t->failed.connect(this, [this](RingTrial*) { _say("Out of time. Step on the start pad to try again.", 3.0); });
    t->finished.connect(this, [this](RingTrial* tr, double secs) {
        Game* game = Game::instance();
        // record_time decides whether the time is a new best; with no Game instance nothing is
        // recorded and the line shows the time alone.
        bool best = game && game->record_time(tr->key(), secs);
        _say(fmt("All rings in %s%s", Game::clock(secs).c_str(), best ? (std::string(DOT) + "NEW BEST").c_str() : ""),
             4.0);
        _reveal_for(tr->marker);
    });
}

// Only spirits wired through here join _groups. add_patrol calls _wire_spirit directly, so a
// patrol spirit does not hold back a group's reward.
void WorldRules::_wire_marker_spirit(Spirit* s) {
    _wire_spirit(s);
    std::string g = group_of(s);
    if (!g.empty()) _groups[g].push_back(s);
}

void WorldRules::_count_sets() {
    if (!main) return;
    for (const MapEntry& m : main->data.markers) {
        std::string set = m ? MarkerKeys::set(*m) : "";
        // The first marker of a set creates its entry, which is why part_collected can ignore
        // names it does not find. need is added to and not cleared here, so a second run over the
        // same markers would double it.
        if (!set.empty()) ++_sets[set].need;
    }
}

void WorldRules::_wire_boss(Boss* bs) {
    bs->player = player;
    bs->hurt_player.connect(this, [this](Vec3 from, std::string what) { hurt(from, what); });
    bs->strike_at.connect(this, [this](Vec3 p) { crumble_near(p); });
    bs->started.connect(this, [this](Boss* b) {
        std::string name = text_of(b->marker, "name", "The boss");
        _say(text_of(b->marker, "intro", fmt("%s wants a word.", name.c_str())), 4.0);
        _log("boss", "start");
    });
    bs->took_hit.connect(this, [this](Boss* b, int left) {
        // Turns hits left into an index from 0: with max_hp 3, the first hit leaves 2 and gives 3
        // - 2 - 1 = 0, the last leaves 0 and gives 2. An index outside "hit_lines", or an item
        // that is not text, keeps the plain "Hit!" line.
        int i = b->max_hp - left - 1;
        std::string line = fmt("Hit! %d to go.", left);
        if (b->marker && b->marker->contains("hit_lines")) {
            const eng::Json& lines = (*b->marker)["hit_lines"];
            if (lines.is_array() && i >= 0 && i < int(lines.size()) && lines[i].is_string())
                line = lines[i].get<std::string>();
        }
        _say(line, 3.0);
        _log("boss", fmt("hit %d", left));
    });
    bs->defeated.connect(this, [this](Boss* b) {
        std::string name = text_of(b->marker, "name", "The boss");
        _say(text_of(b->marker, "win", fmt("%s is beaten!", name.c_str())), 6.0);
        std::string flag = text_of(b->marker, "flag");
        if (!flag.empty())
            if (Game* game = Game::instance()) game->set_flag(flag);
        _log("boss", "won");
        _reveal_for(b->marker);
        // Runs last, after the flag is set and the marker's reveal is done, so the callback finds
        // both in place. An unset callback is skipped.
        if (b->kind == "middleman" && middleman_victory) middleman_victory(b);
    });
}

void WorldRules::_wire_spirit(Spirit* s) {
    s->player = player;
    s->touched_player.connect(this, [this](Spirit* sp) {
        // The hurt comes first, because _caught may teleport the player away from the spirit.
        hurt(sp->get_global_position(), sp->kind);
        if (sp->kind == "shade") _caught();
    });
    s->flash.connect(this, [this](Spirit*) { camera_flash(); });
    wire_threw(this, s);
    s->banished.connect(this, [this](Spirit* sp) {
        bool wraith = sp->kind == "wraith";
        // A wraith drops 8 whatever its own drops value says; the other kinds use theirs.
        _drops(sp->get_global_position() + Vec3(0.0f, 1.0f, 0.0f), wraith ? 8 : sp->drops);
        if (wraith) _say("Static Wraith banished: the music's back!", 2.5);
        _reveal_for(sp->marker);
        // Comes after the spirit's own reveal, and sp is still needed here: the group's reward
        // drops at the place of the last spirit banished.
        _group_check(sp);
    });
}

// Puts a shade at the first point and gives it the whole route. Returns null without main or with
// an empty route, since pts.front() needs at least one point.
Spirit* WorldRules::add_patrol(const std::vector<Vec3>& pts) {
    if (!main || pts.empty()) return nullptr;
    auto s_owner = Spirit::make("shade", pts.front());
    // Taken before the owner is moved into main->add, as s_owner is empty afterwards. From then on
    // s is a plain pointer that owns nothing.
    Spirit* s = s_owner.get();
    s->patrol = pts;
    main->add(std::move(s_owner));
    if (main->builder) main->builder->spirits.push_back(s);
    _wire_spirit(s);
    return s;
}

// ============================================================ reveals, sets and groups

void WorldRules::_reveal_for(const MapEntry& m) {
    std::string id = text_of(m, "reveals");
    if (!id.empty() && main) main->reveal(id);
}

// Counts one part of a set and, once the set is full, reveals the markers that wait for it. With a
// need of 3, the first two calls show (1 / 3) and (2 / 3) and stop; the third shows (3 / 3) and
// goes on to the reveals.
void WorldRules::part_collected(const MapEntry& m, eng::Area3D* area) {
    std::string set = m ? MarkerKeys::set(*m) : "";
    auto it = _sets.find(set);
    if (set.empty() || it == _sets.end()) return;
    // Kept so that reset_set can switch these same areas on again.
    if (area) _taken[set].push_back(area);
    SetCount& c = it->second;
    ++c.got;
    _say(fmt("%s  (%d / %d)", text_of(m, "name", "Part").c_str(), c.got, c.need), 2.5);
    if (c.got < c.need || !main) return;
    for (const MapEntry& e : main->data.markers)
        if (e && MarkerKeys::after_set(*e) == set) main->reveal(MarkerKeys::id(*e));
}

bool WorldRules::resettable(const std::string& set_name) {
    // Without this test an empty name would match a mission whose "caught_resets" text is empty.
    if (set_name.empty()) return false;
    MapEntry mission = _mission();
    return mission && MapData::text(*mission, "caught_resets") == set_name;
}

void WorldRules::_caught() {
    MapEntry mission = _mission();
    std::string set = mission ? MapData::text(*mission, "caught_resets") : "";
    // A shade can touch the player again right after a catch; while the cooldown runs, such
    // touches do nothing here.
    if (set.empty() || _caught_cool > 0.0) return;
    auto it = _sets.find(set);
    // A finished set is not taken back: at 3 of 3 the catch ends here, with no teleport and no
    // reset.
    if (it == _sets.end() || it->second.got >= it->second.need) return;
    _caught_cool = 3.0;
    if (player) {
        player->teleport(player->spawn, player->facing);
        if (main && main->cam) main->cam->snap();
    }
    // The count stays as it is until _tick_resets has run the delay down. Parts picked up in the
    // meantime are taken back as well, because reset_set goes through the whole _taken list.
    _pending_resets.push_back({set, RESET_DELAY});
    _say("Caught by a Hall Monitor! Your CDs got taken back: start the round again.", 3.5);
}

void WorldRules::_tick_resets(double dt) {
    // Collected first: a reset may not add to the list it is walked from.
    std::vector<std::string> due;
    for (auto it = _pending_resets.begin(); it != _pending_resets.end();) {
        it->left -= dt;
        if (it->left <= 0.0) {
            due.push_back(it->set);
            // erase returns the next entry, so the iterator may only be stepped on in the other
            // branch, or an entry would be skipped.
            it = _pending_resets.erase(it);
        } else {
            ++it;
        }
    }
    for (const std::string& s : due) reset_set(s);
}

// Undoes the pickups of a set: areas sense again, the spinners near them show again and got
// returns to 0. need stays, as it comes from the map.
void WorldRules::reset_set(const std::string& set_name) {
    auto& taken = _taken[set_name];
    for (const auto& ref : taken) {
        eng::Area3D* area = ref.get();
        if (!area || area->is_queued_for_deletion()) continue;
        eng::WeakRef<eng::Area3D> w(area);
        // The change is put off with call_deferred, and the area may be freed before it runs; the
        // weak reference turns that case into a no-op.
        area->call_deferred([w] {
            if (eng::Area3D* a = w.get()) a->set_monitoring(true);
        });
        if (main && main->builder)
            for (const auto& sref : main->builder->spinners)
                if (eng::Node3D* s = sref.get();
                    s && glm::distance(s->get_global_position(), area->get_global_position()) <= GreyboxBuilder::PICKUP_REACH)
                    s->show();
    }
    taken.clear();
    auto it = _sets.find(set_name);
    if (it != _sets.end()) it->second.got = 0;
}

int WorldRules::set_got(const std::string& set_name) const {
    auto it = _sets.find(set_name);
    return it == _sets.end() ? 0 : it->second.got;
}

// Gives 0 for an unknown group and for a cleared one alike, since _group_check erases a group when
// it pays out.
int WorldRules::group_left(const std::string& g) const {
    auto it = _groups.find(g);
    if (it == _groups.end()) return 0;
    int n = 0;
    for (const auto& ref : it->second)
        if (living(ref.get())) ++n;
    return n;
}

void WorldRules::_group_check(Spirit* sp) {
    std::string g = group_of(sp);
    auto it = _groups.find(g);
    if (g.empty() || it == _groups.end()) return;
    // sp is in this list too, so it must already fail living() when it signals banished; otherwise
    // the last spirit would hold back its own group's reward.
    for (const auto& ref : it->second)
        if (living(ref.get())) return;
    // Erased before the reward, so a later check of the same group finds nothing and the reward is
    // paid once.
    _groups.erase(it);
    eng::Json reward = eng::Json::object();
    const eng::Json& all = main ? main->data.get("groups") : reward;
    // A group without an object under "groups" leaves reward empty: the default line is spoken,
    // and there are no drops and no reveal.
    if (all.is_object() && all.contains(g) && all[g].is_object()) reward = all[g];
    _say(MapData::text(reward, "say", "Group cleared!"), 3.5);
    if (MapData::has(reward, "drops"))
        _drops(sp->get_global_position() + Vec3(0.0f, 1.0f, 0.0f), int(MapData::whole(reward, "drops", 0)));
    std::string rev = MapData::text(reward, "reveals");
    if (!rev.empty() && main) main->reveal(rev);
    _log("group", g);
}

void WorldRules::drops_changed(int n) {
    if (_drops_bonus_done || !main) return;
    for (const MapEntry& m : main->data.markers) {
        if (!m || !MapData::has(*m, "after_drops")) continue;
        if (n < MapData::num(*m, "after_drops", 0.0)) continue;
        // Tested only at the top of the method, so one call can still reveal several markers whose
        // "after_drops" is reached, while later calls do nothing.
        _drops_bonus_done = true;
        Vec3 at = player ? player->get_global_position() + 3.0f * player->facing_vec() : MarkerKeys::pos(*m);
        // Only a tape that was still hidden is news.
        if (main->reveal(MarkerKeys::id(*m), at)) _say(fmt("%d CDs! A bonus Master Tape appeared.", n), 3.0);
    }
}

void WorldRules::_tick_trials() {
    // Cleared on each tick, so the text goes away when no trial runs. If several run at once, the
    // last one in the list is shown.
    trial_text.clear();
    if (!main || !main->builder) return;
    for (const auto& ref : main->builder->trials) {
        RingTrial* t = ref.get();
        if (!t || !t->running) continue;
        trial_text = fmt("%s%s%.1f s left%srings %d / %d", text_of(t->marker, "name", "Trial").c_str(), DOT, t->time_left,
                         DOT, rings_passed(t), ring_count(t));
    }
}

// ============================================================ the hit dispatch

void WorldRules::on_slam(Vec3 pos, double radius) {
    eng::SceneTree* tree = get_tree();
    if (!tree) return;
    for (eng::Node* n : tree->get_nodes_in_group("slammable")) {
        if (!n || n->is_queued_for_deletion()) continue;
        // Distance is measured to the node's origin, so 4 units are added as slack: with radius 6,
        // an origin 9.5 away passes and one 10 away does not. The object still gets the true
        // radius and can judge for itself.
        if (glm::distance(origin_of(n), pos) >= float(radius + 4.0)) continue;
        auto* s = dynamic_cast<Slammable*>(n);
        if (!eng::dev_check(s, std::string("\"") + n->get_name() + "\" is in group \"slammable\" but takes no Bass Drop"))
            continue;
        s->on_slam(pos, radius);
    }
}

void WorldRules::on_strike(Vec3 center, double radius, const std::string& kind) {
    eng::SceneTree* tree = get_tree();
    if (!tree) return;
    const bool dive = kind == "dive";
    for (eng::Node* n : tree->get_nodes_in_group("hittable")) {
        // An object hit earlier in this loop may have queued a later one for deletion.
        if (!n || n->is_queued_for_deletion()) continue;
        if (glm::distance(origin_of(n), center) >= float(radius + 2.0)) continue;
        // One dive hits each object once, though the hero sends a dive strike every 0.05 s.
        if (dive && _dive_hit.count(n->get_instance_id())) continue;
        auto* h = dynamic_cast<Hittable*>(n);
        if (!eng::dev_check(h, std::string("\"") + n->get_name() + "\" is in group \"hittable\" but takes no strike"))
            continue;
        // Only a hit the object accepts is remembered; after a false from on_hit, the next strike
        // of the same dive may try again. Strikes of other kinds are not recorded.
        if (h->on_hit(center, radius, kind) && dive) _dive_hit.insert(n->get_instance_id());
    }
}

bool WorldRules::_sliding() const {
    return player && (player->state == QZ5Player::S::BELLY || player->air_kind == "dive");
}

void WorldRules::check_slide_hits() {
    if (!_sliding()) return;
    // Collected first: a crate that breaks may not change the list being read.
    std::vector<eng::WeakRef<eng::CollisionObject3D>> touched;
    for (const auto& c : player->_collisions)
        if (eng::CollisionObject3D* o = c.get_collider()) touched.emplace_back(o);
    const Vec3 at = player->get_global_position();
    // Weak references, because breaking one object may free another. These hits skip on_strike, so
    // _dive_hit neither blocks nor records them.
    for (const auto& ref : touched)
        if (eng::CollisionObject3D* o = ref.get(); o && !o->is_queued_for_deletion())
            if (auto* sh = dynamic_cast<SlideHittable*>(o)) sh->on_hit(at, 1.0, "dive");
}

void WorldRules::_tick_dive_hits() {
    // The dive's record lasts until the hero next leaves the ground (the air kind keeps
    // "dive" after landing until then).
    if (!_dive_hit.empty() && !_sliding()) _dive_hit.clear();
}
