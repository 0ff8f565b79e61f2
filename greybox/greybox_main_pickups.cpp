// What happens when a hero walks into a marker's touch area: Master Tapes (time, best,
// medal, ghost, messages), Journal Entries, set parts, signs and the other markers; owned
// pickups taken away at start, hidden ones revealed, and the hero's hits passed on.
//
// Map: [wiring] [dispatch] [Master Tapes] [entries and parts] [removal and reveal] [hits]
#include "greybox/greybox_main.h"

#include "core/game.h"
#include "core/playtest_log.h"
#include "core/sfx.h"
#include "engine/physics/area3d.h"
#include "engine/render/material.h"
#include "engine/render/mesh_instance_3d.h"
#include "engine/render/primitive_mesh.h"
#include "engine/task/tween.h"
#include "greybox/ghost_run.h"
#include "greybox/greybox_builder.h"
#include "greybox/map_keys.h"
#include "greybox/world_structure.h"
#include "player/coop.h"
#include "player/outfits.h"
#include "player/qz5_player.h"

#include <algorithm>
#include <cstdio>

using eng::Json;
using eng::Vec3;

namespace {

const char* const DOT = "  \xc2\xb7  ";

// Cuts the result at 1023 characters; as these are C varargs, strings go in as c_str().
std::string fmt(const char* f, auto... args) {
    char buf[1024];
    std::snprintf(buf, sizeof buf, f, args...);
    return buf;
}

// The newline goes in front of each further line, so the text never ends in one.
std::string joined(const std::vector<std::string>& lines) {
    std::string out;
    for (const std::string& l : lines) out += (out.empty() ? "" : "\n") + l;
    return out;
}

// A missing or non-numeric entry counts as 0, so the first bump of a key makes it 1.
void bump(Json& counts, const char* key) {
    int n = counts.contains(key) && counts[key].is_number() ? counts[key].get<int>() : 0;
    counts[key] = n + 1;
}

// Reads by the same rule as bump but leaves the object as it is, so a const Json will do.
int count_of(const Json& counts, const char* key) {
    return counts.contains(key) && counts[key].is_number() ? counts[key].get<int>() : 0;
}

// Hands out the shared entry stored on the area, not a new one; _on_leave relies on this when it
// compares entries. A null area gives null.
MapEntry marker_of(const eng::Area3D* area) { return area ? area->get_meta("marker").as_entry() : nullptr; }

// These types set a "near" state on touch that has to be cleared again when the hero walks off.
// The others act at once and need no leave signal.
bool leave_watched(const std::string& type) {
    using namespace marker_type;
    return type == NPC || type == WARDROBE || type == EXIT || type == PORTAL;
}

}  // namespace

// ============================================================ [wiring]

void GreyboxMain::_wire_touch_areas() {
    // Connects the areas to _on_touch and _on_leave, sets up the speakers and counts the totals.
    // Each run adds to the totals and connects again, so it needs freshly built areas and totals
    // that start from zero.
    if (!builder) return;
    for (const auto& ref : builder->touch_areas) {
        eng::Area3D* area = ref.get();
        MapEntry m = marker_of(area);
        if (!m) continue;
        const std::string type = MarkerKeys::type(*m);
        // The handlers live in the area's own signals, which die with it.
        area->body_entered.connect(this, [this, area](eng::Node3D* body) { _on_touch(body, area); });
        if (leave_watched(type)) area->body_exited.connect(this, [this, area](eng::Node3D* body) { _on_leave(body, area); });
        if (type == marker_type::NPC) {
            // _talk finds this anchor through _speakers by the marker's id and hands it to the
            // speech bubbles.
            auto* anchor = add_with<eng::Node3D>([&](eng::Node3D* anchor) {
                anchor->set_position(MarkerKeys::pos(*m));
            }, "Speaker_" + valid_node_name(MarkerKeys::id(*m)));
            _speakers[MarkerKeys::id(*m)] = anchor;
        }
        // Counted before _mark_owned may take the pickup away, so the total includes what the
        // player already has: with 2 of 5 tapes owned, the total is 5 and the count starts at 2.
        if (type == marker_type::TAPE || type == marker_type::ENTRY) {
            bump(totals, type.c_str());
            _mark_owned(area, m);
        }
    }
}

// Tapes are looked up by mission id, entries by the map-qualified id from _entry_id. An owned
// pickup raises the count here, as its touch will never come. Without a game nothing is owned and
// all pickups stay.
void GreyboxMain::_mark_owned(eng::Area3D* area, const MapEntry& marker) {
    Game* game = Game::instance();
    if (!game || !area || !marker) return;
    const std::string type = MarkerKeys::type(*marker), id = MarkerKeys::id(*marker);
    bool owned = type == marker_type::TAPE ? game->has_tape(mission_id(id)) : game->has_entry(_entry_id(id));
    if (!owned) return;
    bump(counts, type.c_str());
    // An owned pickup is gone for good: no later reveal may bring it back.
    if (builder) builder->hidden.erase(id);
    _remove_pickup(area);
}

// The map's id in front keeps equal marker ids on different maps apart in the save: marker "E3" on
// map "hub" becomes "HUB-E3".
std::string GreyboxMain::_entry_id(const std::string& marker_id) const { return MapData::upper(map_id) + "-" + marker_id; }

// True in self-tests, where _collect_tape skips the tape moment and the wait before a world
// change.
bool GreyboxMain::_quiet() const {
    return _test_running || has_arg("worldtest") || has_arg("bosstest") || has_arg("worldchange-test");
}

// Tests p2 first, so a null body does not match a second player who is not there.
bool GreyboxMain::_is_p2(const eng::Node3D* body) const {
    const eng::Node3D* p2 = coop ? coop->p2.get() : nullptr;
    return p2 && body == p2;
}

// A clock set in _ms_clock replaces the real one, so code timed by it can be driven without
// waiting.
int64_t GreyboxMain::_now_ms() const { return _ms_clock ? _ms_clock() : Sfx::now_msec(); }

// ============================================================ [dispatch]

namespace {

// Tapes, entries and parts, for either hero.
void take_pickup(GreyboxMain& g, const MapEntry& m, eng::Area3D* area) {
    // Set by _jump_marker and counted down in _process. A touch in this time is dropped, not kept
    // for later.
    if (g._pickup_block > 0.0) return;
    // A pickup already taken in this tick has stopped watching; the other hero's touch in the
    // same report must not count it again.
    if (!area->is_monitoring()) return;
    const std::string type = MarkerKeys::type(*m);
    // Taking a tape is a task because it may wait for the tape moment and the world change;
    // entries and parts are done within this call.
    if (type == marker_type::TAPE)
        eng::start(&g, g._collect_tape(m, area));
    else if (type == marker_type::ENTRY)
        g._collect_entry(m, area);
    else
        g._collect_part(m, area);
}

}  // namespace

// Sends a touch on its way. Player 2 is tested first, because the next test turns away any body
// but the main hero's. Drops are told by their own meta before any marker is read. Touches before
// the session is ready are ignored.
void GreyboxMain::_on_touch(eng::Node3D* body, eng::Area3D* area) {
    if (!_ready_done || !area || !body) return;
    if (_is_p2(body)) return _p2_touch(area);
    if (!player || body != player) return;
    if (area->has_meta("drop")) return _collect_drop(area, Outfits::current() == "gold");
    MapEntry m = marker_of(area);
    if (!m) return;
    if (MarkerKeys::is_pickup(MarkerKeys::type(*m)))
        take_pickup(*this, m, area);
    else
        _touch_other(m, area);
}

void GreyboxMain::_p2_touch(eng::Area3D* area) {
    if (!_ready_done || !area) return;
    // The flag depends on who touches: player 2's hat here, the current outfit in _on_touch.
    if (area->has_meta("drop")) return _collect_drop(area, coop && coop->hat2 == "gold");
    MapEntry m = marker_of(area);
    // Player 2 takes pickups for Player 1 and triggers nothing else.
    if (m && MarkerKeys::is_pickup(MarkerKeys::type(*m))) take_pickup(*this, m, area);
}

// Figures, the wardrobe, the exit and portals only leave a note here, which _process acts on at an
// Interact press. Signs and rifts act on the touch itself.
void GreyboxMain::_touch_other(const MapEntry& marker, eng::Area3D*) {
    using namespace marker_type;
    const std::string type = MarkerKeys::type(*marker);
    if (type == NPC)
        _near_npc = marker;
    else if (type == WARDROBE)
        _near_wardrobe = true;
    else if (type == PORTAL) {
        if (player) _ripple(marker, player->get_global_position() + Vec3(0.0f, 1.0f, 0.0f));
        // A running self-test goes in at once; play waits for the Interact press.
        if (_test_running)
            _enter_bubble(marker);
        else
            _near_portal = marker;
    }
    else if (type == SIGN)
        say(MarkerKeys::sign_text(*marker), 5.0);
    else if (type == EXIT)
        _near_exit = true;
    else if (type == RIFT && _rules_seam)
        _rules_seam->rift(marker);
}

void GreyboxMain::_on_leave(eng::Node3D* body, eng::Area3D* area) {
    if (!player || body != player) return;
    MapEntry m = marker_of(area);
    if (!m) return;
    // Compared with the area being left, because areas can overlap: if the hero enters B before
    // leaving A, the late leave from A must not clear B.
    if (_near_npc == m) _near_npc.reset();
    if (_near_portal == m) _near_portal.reset();
    const std::string type = MarkerKeys::type(*m);
    if (type == marker_type::WARDROBE) _near_wardrobe = false;
    if (type == marker_type::EXIT) _near_exit = false;
}

// Never returns null: an unknown id gives an empty object, so callers may dereference the result.
// If ids repeat, the first marker wins.
MapEntry GreyboxMain::marker_by_id(const std::string& id) const {
    for (const MapEntry& m : data.markers)
        if (m && MarkerKeys::id(*m) == id) return m;
    return std::make_shared<Json>(Json::object());
}

// ============================================================ [Master Tapes]

eng::Task GreyboxMain::_collect_tape(MapEntry marker, eng::WeakRef<eng::Area3D> area) {
    // The marker comes in by value and the area as a weak reference, because the task lives on
    // past its waits while the area is freed on the way.
    if (!marker) co_return;
    const std::string mid = MarkerKeys::id(*marker);
    const std::string name = MarkerKeys::name(*marker);
    const std::string id = mission_id(mid);
    // Read before any wait, so the time is that of the touch.
    const double secs = ghost ? ghost->clock : 0.0;
    Game* game = Game::instance();
    // An owned tape takes a path of its own: it raises no count and is not collected again.
    if (game && game->has_tape(id)) {
        _tape_already(marker, id, secs);
        co_return;
    }

    if (plog) plog->event("tape", fmt("%s %.2f", id.c_str(), secs));
    if (game) game->collect_tape(id);
    // A record needs a game. The ghost is saved only for a new best time, and the list of ghost
    // choices is refreshed only if that save worked.
    bool record = game && game->record_time(id, secs);
    if (record && ghost && ghost->save_for(id)) _refresh_ghost_choices();
    // Has to come before _tapes_left(), so that the message already counts this tape.
    bump(counts, "tape");

    auto q = missions.find(mid);
    // Null means that no medal times are set for this mission. The message below tells this apart
    // from a run that was too slow for a medal.
    Json medals = q != missions.end() && q->second && q->second->contains("medals") ? (*q->second)["medals"] : Json();
    std::string medal = Game::medal_for(secs, medals);

    std::vector<std::string> lines;
    lines.push_back("Master Tape: " + name);
    std::string best = record ? std::string(DOT) + "NEW BEST"
                              : std::string(DOT) + "best " + Game::clock(game ? game->best_time(id) : -1.0);
    lines.push_back("Time " + Game::clock(secs) + best);
    if (!medal.empty())
        lines.push_back(medal + " medal!");
    else if (medals.is_null())
        lines.push_back("Medal times (Gold / Platinum / Diamond) get set after play-testing.");
    else
        lines.push_back("Beat the Gold time for a medal.");
    lines.push_back(_tapes_left());

    eng::Area3D* a = area.get();
    // Read before the removal below. If the area is already gone, the marker's place raised by 1
    // stands in.
    Vec3 at = a ? a->get_global_position() : MarkerKeys::pos(*marker) + Vec3(0.0f, 1.0f, 0.0f);
    // Removed before the first wait; otherwise a second touch during the tape moment could reach
    // the same pickup.
    if (a) _remove_pickup(a);

    const bool quiet = _quiet();
    // The message waits until the tape moment is over. Without that hook, or in a quiet run, it
    // comes at once.
    if (!quiet && _tape_moment) {
        co_await _tape_moment(at, name);
    }
    say(joined(lines), 5.0);

    // Asked for after the tape was collected above, since the answer depends on the game's
    // progress. An empty object means nothing changes.
    Json change = _world_change_for(id);
    if (!change.is_object() || change.empty() || !_rebuild_changed) co_return;
    // The message stays up for 5 seconds, so the rebuild comes halfway through it. Of the quiet
    // runs, only the world change test rebuilds, and without the wait.
    if (!quiet) {
        co_await eng::seconds(2.5);
        _rebuild_changed(change);
    } else if (has_arg("worldchange-test")) {
        _rebuild_changed(change);
    }
}

void GreyboxMain::_tape_already(const MapEntry& marker, const std::string& id, double secs) {
    // Standing in an owned tape must not flood the message line.
    int64_t now = _now_ms();
    // The default lies so far back that the first touch passes even at a clock of 0. There is one
    // stamp for all tapes: after a message at 10000 ms, touches up to 13999 are dropped and 14000
    // passes.
    double last = get_meta("already_at", -99999.0).as_number(-99999.0);
    if (double(now) - last < 4000.0) return;
    set_meta("already_at", double(now));
    std::vector<std::string> lines = {"Already yours: " + MarkerKeys::name(*marker), _tapes_left()};
    Game* game = Game::instance();
    // A better time counts only if this tape is the chosen mission's and the clock is past one
    // second, so a start on top of the tape sets no record. record_time stands last because it
    // must not run unless the other tests hold.
    if (mission == id && secs > 1.0 && game && game->record_time(id, secs)) {
        if (ghost && ghost->save_for(id)) _refresh_ghost_choices();
        lines.push_back("New best time " + Game::clock(secs));
    }
    if (plog) plog->event("tape_owned", id);
    say(joined(lines), 3.5);
}

// Never goes below zero, even if more were counted than the map has. The place is the map title up
// to its colon.
std::string GreyboxMain::_tapes_left() const {
    int left = std::max(count_of(totals, "tape") - count_of(counts, "tape"), 0);
    std::string place = MapData::before_first(data.title(map_id), ':');
    if (left == 0) return fmt("Every Master Tape in %s is yours.", place.c_str());
    return fmt("%d Master Tape%s left in %s.", left, left == 1 ? "" : "s", place.c_str());
}

// An empty object stands for "no change" in each case, which _collect_tape tests for before it
// rebuilds.
Json GreyboxMain::_world_change_for(const std::string& tape_id) const {
    // A map that is not on disk (a test's map made in code) cannot change.
    if (!MapData::exists(map_id)) return Json::object();
    Map raw = MapData::load_map(map_id);
    if (!raw) return Json::object();
    Game* game = Game::instance();
    return WorldStructure::world_change_for(raw, map_id, tape_id, mission, game ? game->progress() : Progression{});
}

// ============================================================ [entries and parts]

void GreyboxMain::_collect_entry(const MapEntry& marker, eng::Area3D* area) {
    const std::string mid = MarkerKeys::id(*marker);
    // The save gets the map-qualified id, while the log gets the marker's plain one.
    if (Game* game = Game::instance()) game->collect_entry(_entry_id(mid));
    if (plog) plog->event("entry", mid);
    bump(counts, "entry");
    say("Journal Entry: " + MarkerKeys::name(*marker) + "\n" + MarkerKeys::note(*marker), 4.0);
    if (area) _remove_pickup(area);
}

// Parts go one of two ways. In a resettable set the spinner is only hidden and the area kept, with
// its watching off. Otherwise spinner and area are freed for good.
void GreyboxMain::_collect_part(const MapEntry& marker, eng::Area3D* area) {
    if (plog) plog->event("part", MarkerKeys::id(*marker));
    const Vec3 at = area->get_global_position();
    // Off at once rather than at the end of the frame: see take_pickup.
    area->set_monitoring(false);
    if (_rules_seam && _rules_seam->resettable(MarkerKeys::set(*marker))) {
        // Kept, so that a Hall Monitor's catch can hand the part back.
        if (builder)
            for (const auto& ref : builder->spinners)
                if (eng::Node3D* s = ref.get(); s && glm::distance(s->get_global_position(), at) <= GreyboxBuilder::PICKUP_REACH)
                    s->hide();
        // The rules get the area itself here, which they need to give the part back; in the other
        // case they get null.
        _rules_seam->part_collected(marker, area);
        return;
    }
    // The label stays where it is: the rules' count message names the set.
    _remove_spinner_at(at);
    area->queue_free();
    if (_rules_seam) _rules_seam->part_collected(marker, nullptr);
}

// ============================================================ [removal and reveal]

void GreyboxMain::_remove_spinner_at(const Vec3& position) {
    // Spinners are not tied to their areas but found by distance: each one within PICKUP_REACH is
    // freed. Two pickups closer together than that would lose their spinners together. Spinners
    // already gone give null and are skipped.
    if (!builder) return;
    for (const auto& ref : builder->spinners)
        if (eng::Node3D* s = ref.get(); s && glm::distance(s->get_global_position(), position) <= GreyboxBuilder::PICKUP_REACH)
            s->queue_free();
}

// queue_free takes effect only later, so watching is switched off by hand; take_pickup reads that
// to refuse a second touch in the same tick. The spinner is found through the area's position, so
// that comes first.
void GreyboxMain::_remove_pickup(eng::Area3D* area) {
    if (!area) return;
    _remove_spinner_at(area->get_global_position());
    if (eng::Node* label = area->get_meta("label").as_node()) label->queue_free();
    area->set_monitoring(false);
    area->queue_free();
}

// Returns true only if the id was hidden and its area, spinner and label are all still there. The
// entry is erased before that check, so a second call for the same id returns false.
bool GreyboxMain::reveal(const std::string& id, std::optional<Vec3> at) {
    if (!builder) return false;
    auto it = builder->hidden.find(id);
    if (it == builder->hidden.end()) return false;
    // A copy, because erasing the entry ends the iterator's life.
    GreyboxBuilder::HiddenPickup h = it->second;
    builder->hidden.erase(it);
    eng::Area3D* area = h.area.get();
    eng::Node3D* spin = h.spinner.get();
    eng::Node3D* label = h.label.get();
    if (!area || !spin || !label) return false;

    if (at) {
        // One shared offset keeps the three parts in their places relative to each other, with the
        // area 1 above the given point. For a target of (5, 0, 5) and an area at (0, 1, 0) it is
        // (5, 0, 5), so a label at height 2.5 stays at 2.5.
        Vec3 off = *at + Vec3(0.0f, 1.0f, 0.0f) - area->get_global_position();
        for (eng::Node3D* n : {static_cast<eng::Node3D*>(area), spin, label}) n->set_global_position(n->get_global_position() + off);
    }
    // Switched on at the end of the frame: a hero already standing there is reported then.
    eng::WeakRef<eng::Area3D> w(area);
    call_deferred([w] {
        if (eng::Area3D* a = w.get()) a->set_monitoring(true);
    });
    spin->show();
    // A dressed world hides every grey-box label; the revealed pickup shows its own anyway,
    // so the one new thing in the world is easy to find.
    label->show();

    MapEntry m = marker_of(area);
    say(fmt("%s appeared!", (m ? MapData::text(*m, "name", "Something") : std::string("Something")).c_str()), 3.0);
    if (plog) plog->event("reveal", id);
    return true;
}

// ============================================================ [hits]

void GreyboxMain::_on_bass_drop(Vec3 pos, double radius, bool by_hero) {
    // Only the hero's own slams are counted; the ring and the hit happen for any slam.
    if (by_hero) ++_slams;
    auto ring_owner = std::make_unique<eng::MeshInstance3D>(std::make_shared<eng::TorusMesh>(0.2f, 0.45f));
    // Ownership moves to the scene in add() below; this plain pointer is for setting up the ring
    // and its tween.
    eng::MeshInstance3D* ring = ring_owner.get();
    ring->set_name("SlamRing");
    // Each ring has its own material, since the fade changes its alpha and a shared one would fade
    // every ring.
    auto m = std::make_shared<eng::StandardMaterial3D>(eng::Color(1.0f, 0.8f, 0.3f, 0.8f));
    m->shading_mode = eng::StandardMaterial3D::SHADING_MODE_UNSHADED;
    m->transparency = eng::StandardMaterial3D::TRANSPARENCY_ALPHA;
    ring->material_override = m;
    ring->cast_shadow = eng::GeometryInstance3D::SHADOW_CASTING_SETTING_OFF;
    ring->set_position(pos + Vec3(0.0f, 0.15f, 0.0f));
    add(std::move(ring_owner));
    auto tw = eng::create_tween(ring);
    // With a radius of 3 the scale ends at 7.2, which takes the torus radius of 0.45 to 3.24, just
    // past the reach of the hit.
    tw->tween_property<Vec3>([ring](const Vec3& s) { ring->set_scale(s); }, Vec3(1.0f), Vec3(float(radius * 2.4)), 0.35);
    // Fades while the ring grows; the capture keeps the material alive. The chained step frees the
    // ring once both have ended.
    tw->parallel().tween_property<double>([m](const double& a) { m->albedo_color.a = float(a); }, 0.8, 0.0, 0.35);
    tw->chain().tween_callback([ring] { ring->queue_free(); });
    // The hit does not wait for the ring.
    if (_rules_seam) _rules_seam->on_slam(pos, radius);
}

// As with slams, only the hero's strikes are counted, but every strike is passed on to the rules.
void GreyboxMain::_on_strike(Vec3 center, double radius, const std::string& kind, bool by_hero) {
    if (by_hero) ++_strikes;
    if (_rules_seam) _rules_seam->on_strike(center, radius, kind);
}
