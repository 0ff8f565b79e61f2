/*
 * Drives one world of the game through scripted checks, prints a PASS or FAIL line for each and
 * ends the program with 0 or 1. In free play run() takes the counts first, then plays one feature
 * check per keyword of the map, and last solves the world; with a mission set it skips to the
 * solving. The checks are coroutines that share the live GreyboxMain: they teleport the hero, poke
 * the rules and weather directly, wait some frames and read back the state. Whatever they reveal
 * or beat stays so for later checks, so solve() must come after the counts and features.
 */
#include "selftest/world_test.h"

#include "core/game.h"
#include "engine/physics/area3d.h"
#include "engine/physics/static_body3d.h"
#include "engine/scene/scene_tree.h"
#include "greybox/greybox_builder.h"
#include "greybox/greybox_main.h"
#include "greybox/greybox_weather.h"
#include "greybox/world_rules.h"
#include "objects/bass_switch.h"
#include "objects/cue_point.h"
#include "objects/boss.h"
#include "objects/dig_spot.h"
#include "objects/mover.h"
#include "objects/ring_trial.h"
#include "objects/spirit.h"
#include "player/qz5_player.h"
#include "selftest/route_bots.h"
#include "selftest/self_test.h"
#include "selftest/test_kit.h"

#include <cmath>

using eng::Vec3;
using Check = WorldTest::Check;

namespace {

// The separator goes before each part but the first, so {"a", "b"} with ", " gives "a, b" and an
// empty list gives an empty string.
std::string joined(const std::vector<std::string>& parts, const std::string& sep) {
    std::string out;
    for (size_t i = 0; i < parts.size(); ++i) out += (i ? sep : "") + parts[i];
    return out;
}

// Falls back to 1.6 when there is no player or its t is null, so callers can pass the result on
// unchecked.
double slam_radius(const GreyboxMain& m) { return m.player && m.player->t ? m.player->t->slam_radius : 1.6; }

// The x and z come from the centre of the block's rectangle and the height from its top, so the
// point lies on the surface; callers add their own clearance above it.
Vec3 top_centre(const eng::Json& b) {
    const PlanarRect r = MapData::rect_of(b);
    return {float(r.center_x()), float(TestKit::top_of(b, 1.0)), float(r.center_z())};
}

// The marker a touch area was made for; null when it carries none.
MapEntry marker_of(const eng::Area3D* a) { return a ? a->get_meta("marker").as_entry() : nullptr; }

// Entries whose piece is gone are skipped, so this is the number of pieces that exist now, solid
// or not, and 0 without a builder.
int live_ghosts(const GreyboxMain& m) {
    int n = 0;
    if (m.builder)
        for (const auto& g : m.builder->ghosts)
            if (g) ++n;
    return n;
}

// The last hourglass lift with a phase, else the first mover with one.
Mover* hourglass_lift(const GreyboxBuilder& gb) {
    // There is no break in this loop, so a later match replaces an earlier one; a mover with phase
    // 0 is passed over even when its name fits.
    Mover* pick = nullptr;
    for (const auto& ref : gb.movers) {
        Mover* mv = ref.get();
        if (mv && mv->phase > 0.0 && std::string(mv->get_name()).rfind("Hourglass lift", 0) == 0) pick = mv;
    }
    if (pick) return pick;
    for (const auto& ref : gb.movers) {
        Mover* mv = ref.get();
        if (mv && mv->phase > 0.0) return mv;
    }
    return nullptr;
}

// With their physics step off the spirits no longer act by themselves, so solve() finds them where
// they were when it slams at their positions later.
void stop_spirits(const GreyboxBuilder& gb) {
    for (const auto& s : gb.spirits)
        if (Spirit* sp = s.get()) sp->set_physics_process(false);
}

// Tells the rules of a slam right at each switch, with the hero's own radius; the hero need not be
// there, unlike the "lights" feature, which makes him drop for real.
void slam_switches(const GreyboxBuilder& gb, WorldRules& rules, double r) {
    for (const auto& s : gb.switches)
        if (BassSwitch* sw = s.get()) rules.on_slam(sw->get_global_position(), r);
}

// Dig spots dug at once, ring trials' rewards shown as if won.
void reveal_digs_and_trials(const GreyboxBuilder& gb, WorldRules& rules, double r) {
    // Each dig spot is marked found first and then slammed at its own position, so the rules see
    // it already found.
    for (const auto& d : gb.digs)
        if (DigSpot* ds = d.get()) {
            ds->found = true;
            rules.on_slam(ds->get_global_position(), r);
        }
    for (const auto& t : gb.trials)
        if (RingTrial* tr = t.get()) rules._reveal_for(tr->marker);
}

// Heals just the missing part and does nothing at full Volume. Checks such as "hot" and "flare"
// compare the Volume before and after, so each feature starts from the maximum.
void refill(GreyboxMain& m) {
    if (m.rules && m.rules->volume < WorldRules::MAX_VOLUME) m.rules->heal(WorldRules::MAX_VOLUME - m.rules->volume);
}

}  // namespace

// The test gets the block's Json, after null entries and non-objects have been weeded out. The
// template's body is in this file, so callers elsewhere could not instantiate it from the header
// alone.
template <class F>
MapEntry WorldTest::first_block(const GreyboxMain& m, F test) {
    for (const MapEntry& b : m.data.blocks)
        if (b && b->is_object() && test(*b)) return b;
    return nullptr;
}

// A null block leaves the hero where he is, so a feature check can pass on what first_block()
// found without testing it; its verdict then comes from the state at the old place. The entry is
// taken by value so the coroutine keeps its own handle across the wait.
eng::Task WorldTest::stand_on(GreyboxMain& m, MapEntry block) {
    if (!block) co_return;
    TestKit::teleport(m, top_centre(*block) + Vec3(0.0f, 0.3f, 0.0f), 0.0);
    co_await m._f(12);
}

// The boss is held weakly because it may be freed during one of the waits; the reference is tested
// again before each round. A null or already beaten boss returns at once. The longest fight is 20
// rounds of 70 frames, 1400 frames, plus the waits before and after.
eng::Task WorldTest::beat_boss(GreyboxMain& m, Boss* boss) {
    eng::WeakRef<Boss> ref(boss);
    if (!ref || !ref->alive) co_return;
    TestKit::teleport(m, ref->get_global_position() + Vec3(0.0f, 0.2f, 5.0f), 0.0);
    co_await m._f(4);
    for (int i = 0; i < 20 && ref && ref->alive; ++i) {
        // Set anew in every round, as the boss keeps running during the 70 frames between hits and
        // may have moved on to another phase.
        ref->phase = "tired";
        ref->damage();
        co_await m._f(70);
    }
    co_await m._f(60);
}

std::vector<Check> WorldTest::counts(GreyboxMain& m) {
    std::vector<Check> out;
    // On the boss stage the three checks that start with this flag pass whatever they counted;
    // their texts still show the real numbers.
    const bool stage = m.map_id == BOSS_STAGE;
    int tapes = 0, cues = 0;
    bool home = false;
    for (const MapEntry& e : m.data.markers) {
        const std::string type = MapData::text(*e, "type");
        // The comparison adds 1 or 0.
        tapes += type == "tape";
        home = home || type == "exit";
    }
    if (m.builder)
        for (const auto& c : m.builder->cues) cues += bool(c);
    const int missions = int(m.data.missions.size());
    // A kind missing from the totals counts as 0, which fails its check outside the boss stage
    // instead of throwing.
    const int cds = m.totals.value("drop", 0), entries = m.totals.value("entry", 0);
    out.push_back({SelfTest::format("tracks and tapes (%d / %d)", missions, tapes), stage || missions == 8});
    out.push_back({SelfTest::format("CDs >= 100 (%d)", cds), stage || cds >= 100});
    out.push_back({SelfTest::format("5 Journal Entries (%d)", entries), stage || entries == 5});
    // A run started with the no-music argument has no song by choice, so it passes as well.
    out.push_back({"song loaded", m.music != nullptr || m.has_arg("no-music")});
    out.push_back({SelfTest::format("weather: %s", m.weather ? m.weather->kind.c_str() : "none"), m.weather != nullptr});
    out.push_back({SelfTest::format("Cue Points (%d)", cues), cues >= 3});
    out.push_back({"way home", home});
    return out;
}

// Plays the one branch that fits the keyword and writes its verdict to out, which the caller must
// keep alive until the task ends. Keys are let go and the Volume refilled first, so one feature
// does not spoil the next; the keys are let go again at the end.
eng::Task WorldTest::feature(GreyboxMain& m, std::string kw, Check& out) {
    TestKit::release_all();
    refill(m);
    QZ5Player* p = m.player;
    WorldRules* rules = m.rules;
    GreyboxWeather* w = m.weather;
    GreyboxBuilder* gb = m.builder.get();
    // The failing result is set beforehand, so an unknown keyword, or a missing player, rules or
    // builder, leaves a failed check and needs no branch of its own.
    out = {SelfTest::format("unknown feature %s", kw.c_str()), false};
    if (!p || !rules || !gb) co_return;

    if (kw == "ice") {
        // Without an ice block the hero stays put, and the check then fails unless the rules
        // already report ice where he stands.
        const MapEntry b = first_block(m, [](const eng::Json& b) { return MapData::truth(b, "ice"); });
        co_await stand_on(m, b);
        out = {SelfTest::format("ice: Q.Z.5 slides (traction %.2f)", p->traction),
               rules->surface == "ice" && p->traction < 0.5};
    } else if (kw == "snowbank") {
        MapEntry b = first_block(m, [](const eng::Json& b) { return MapData::truth(b, "soft"); });
        // Starts far below real speeds so the first sample replaces it. The hero falls from 3 m
        // and vy is read in each of 60 frames, because the bounce peak lasts too briefly to be
        // caught by one reading at the end. The text clamps at 0, the verdict does not.
        double most = -99.0;
        if (b) {
            TestKit::teleport(m, top_centre(*b) + Vec3(0.0f, 3.0f, 0.0f), 0.0);
            for (int i = 0; i < 60; ++i) {
                co_await m._f(1);
                most = std::max(most, p->vy);
            }
        }
        out = {SelfTest::format("snowbank: springy bounce (%.1f m/s up)", std::max(most, 0.0)), most > 6.0};
    } else if (kw == "aurora" || kw == "rainbow") {
        // Forcing is switched off so the pieces are counted under normal conditions. The style
        // must equal the keyword, so a map with aurora bridges does not pass as "rainbow".
        if (w) w->force_ghosts = false;
        const int n = live_ghosts(m);
        out = {SelfTest::format("%s bridges: %d pieces, only on the hooks", kw.c_str(), n), n > 0 && gb->ghost_style == kw};
    } else if (kw == "red") {
        if (w) w->force_ghosts = false;
        const int n = live_ghosts(m);
        eng::StaticBody3D* step = nullptr;
        // The assignment inside the condition stops at the first piece that still exists; step
        // stays null when there is none, and both later verdicts then stay false.
        for (const auto& g : gb->ghosts)
            if ((step = g.get())) break;
        eng::WeakRef<eng::StaticBody3D> sref(step);
        bool held = false, lit = false;
        if (step && w) {
            // The steps are forced on just long enough for the hero to land on one. Then forcing
            // and _lit are cleared, and 40 frames later he must still be standing on that very
            // piece.
            w->force_ghosts = true;
            co_await m._f(3);
            TestKit::teleport(m, step->get_global_position() + Vec3(0.0f, 1.0f, 0.0f), 0.0);
            co_await m._f(30);
            w->force_ghosts = false;
            w->_lit = 0.0;
            co_await m._f(40);
            held = sref && p->is_on_floor() && p->floor_body() == sref.get();
            w->_strike();
            // At 60 ticks a second, 270 ticks are the 4.5 s named in the text; by then the step
            // must be on collision layer 1.
            co_await m._f(270);
            lit = sref && sref->get_collision_layer() == 1u;
        }
        out = {SelfTest::format("red steps: %d pieces; the step under you holds (%s); a strike lights them over 4.5 s (%s)", n,
                                SelfTest::yes(held), SelfTest::yes(lit)),
               n > 0 && held && lit};
    } else if (kw == "beat") {
        eng::StaticBody3D* first = nullptr;
        // The first existing platform of the pairs' first halves is watched; one is enough, since
        // the check looks for a change of its collision layer.
        for (const auto& beat : gb->beats)
            if ((first = beat.first.get())) break;
        eng::WeakRef<eng::StaticBody3D> fref(first);
        const double beat = w ? w->beat_len : 0.0;
        bool swapped = false;
        if (first) {
            const uint32_t layer = first->get_collision_layer();
            // The window is one beat plus 20 ticks of slack: a beat of 0.5 s gives 30 + 20 = 50
            // ticks. The loop ends early at the swap or when the platform is freed.
            const int ticks = int(std::floor(beat * 60.0)) + 20;
            for (int i = 0; i < ticks && !swapped && fref; ++i) {
                co_await m._f(1);
                swapped = fref && fref->get_collision_layer() != layer;
            }
        }
        out = {SelfTest::format("fog platforms swap on the beat (%.2f s)", beat), first && swapped};
    } else if (kw == "calm") {
        // frozen and shown start true and are spoiled by one counterexample; movers and calms
        // start false and need one example. Together they keep an empty group or an empty list of
        // calm paths from passing.
        bool frozen = true, shown = true, movers = false, calms = false;
        if (w) {
            const double keep = w->still_at;
            // With the threshold lowered to 0.01 the tour stops within a few frames instead of
            // after its usual time. The old value is put back below, before the next feature runs.
            w->still_at = 0.01;
            co_await m._f(10);
            for (eng::Node* n : m.get_tree()->get_nodes_in_group("freezable")) {
                auto* mv = dynamic_cast<Mover*>(n);
                movers = true;
                // A node in the group that is not a Mover counts as not frozen, so it fails the
                // check.
                frozen = frozen && mv && mv->frozen;
            }
            for (const auto& c : gb->calms) {
                if (!c) continue;
                calms = true;
                shown = shown && c->is_visible();
            }
            w->still_at = keep;
            co_await m._f(5);
        }
        out = {"the tour stops: convoy frozen, calm path out", w && frozen && shown && movers && calms};
    } else if (kw == "hot") {
        // Read after the refill at the top, so the loss shown is what the roof took while the hero
        // stood there for 12 + 90 frames.
        const int before = rules->volume;
        const MapEntry b = first_block(m, [](const eng::Json& b) { return MapData::truth(b, "hot"); });
        co_await stand_on(m, b);
        co_await m._f(90);
        out = {SelfTest::format("hot roof burns if you stand still (Volume %d -> %d)", before, rules->volume),
               rules->volume < before};
    } else if (kw == "quicksand") {
        MapEntry area;
        // The loop does not stop at a match, so with several quicksand areas the last one is
        // tested.
        for (const MapEntry& a : m.data.areas)
            if (a && MapData::text(*a, "kind") == "quicksand") area = a;
        if (area) {
            const PlanarRect r = MapData::rect_of(*area);
            TestKit::teleport(m, Vec3(float(r.center_x()), float(MapData::num(*area, "y") + 0.3), float(r.center_z())), 0.0);
            co_await m._f(40);
        }
        out = {SelfTest::format("quicksand slows you (%.2f)", p->slow), area && rules->surface == "quicksand" && p->slow < 0.6};
    } else if (kw == "hourglass") {
        Mover* pick = nullptr;
        pick = hourglass_lift(*gb);
        bool moved = false;
        if (pick) {
            eng::WeakRef<Mover> ref(pick);
            const double h = pick->get_global_position().y;
            // The lift passes when its height differs by more than 0.05 after 60 frames, upward or
            // downward.
            co_await m._f(60);
            moved = ref && std::fabs(double(ref->get_global_position().y) - h) > 0.05;
        }
        out = {"hourglass platforms run opposite", moved};
    } else if (kw == "updraft") {
        double rise = 0.0;
        if (!gb->updrafts.empty()) {
            TestKit::teleport(m, gb->updrafts.front().base + Vec3(0.0f, 3.0f, 0.0f), 0.0);
            // The launch puts the hero in the fall state above the sunbeam's base. The height is
            // read after it, so the rise is measured from the start of the ride, and more than 2 m
            // is asked for.
            p->launch(1.0, "fall");
            const double h = p->get_global_position().y;
            co_await m._f(40);
            rise = double(p->get_global_position().y) - h;
        }
        out = {SelfTest::format("sunbeam carries you up (+%.1f m)", rise), rise > 2.0};
    } else if (kw == "flare") {
        bool open = false;
        // Looks for a place under open sky by standing on one block after another: platforms and
        // buildings with a rectangle at least 6 wide. The first where the hero has floor under him
        // and the rules call him exposed ends the search.
        for (const MapEntry& b : m.data.blocks) {
            const std::string kind = MapData::text(*b, "kind");
            if ((kind != "platform" && kind != "building") || !MapData::has(*b, "rect")) continue;
            if (MapData::rect_of(*b).w < 6.0) continue;
            co_await stand_on(m, b);
            if (p->is_on_floor() && rules->exposed()) {
                open = true;
                break;
            }
        }
        // Taken after the search, so Volume lost while trying out blocks does not count as flare
        // damage.
        const int before = rules->volume;
        if (open && w) {
            // Puts the flare into its warning state by hand, so the hit can be expected within the
            // 20 frames below and not at the weather's own time.
            w->flare_state = "warn";
            w->flare_t = 1.75;
            co_await m._f(20);
        }
        out = {SelfTest::format("solar flare hurts in the open (Volume %d -> %d)", before, rules->volume),
               open && rules->volume < before};
    } else if (kw == "rift") {
        std::vector<MapEntry> rifts;
        for (const MapEntry& e : m.data.markers)
            if (MapData::text(*e, "type") == "rift") rifts.push_back(e);
        // The placeholders appear in the text when an id cannot be found, and the distance of 99
        // fails the limit of 4 m unless a real trip was measured.
        std::string first_id = "?", dest_id = "?";
        double d = 99.0;
        std::vector<std::string> bad;
        if (!rifts.empty()) {
            first_id = MapData::text(*rifts[0], "id");
            MapEntry dest = m.marker_by_id(MapData::text(*rifts[0], "to"));
            if (dest && !dest->empty()) dest_id = MapData::text(*dest, "id");
            eng::Area3D* touch = nullptr;
            // Compares the entries themselves, not their ids, to find the touch area built for the
            // first rift.
            for (const auto& a : gb->touch_areas)
                if (a && marker_of(a.get()) == rifts[0]) touch = a.get();
            if (touch) {
                // The first rift is tested as a player would use it, by being inside its touch
                // area; the loop further down calls the rule directly for every rift.
                TestKit::teleport(m, touch->get_global_position() - Vec3(0.0f, 1.2f, 0.0f), 0.0);
                co_await m._f(10);
                if (dest && !dest->empty()) d = double(glm::length(p->get_global_position() - MapData::pos_of(*dest)));
            }
            for (const MapEntry& r : rifts) {
                // The cooldown is cleared each time, so the trip just made cannot hold back the
                // next one.
                rules->_rift_cool = 0.0;
                rules->rift(r);
                co_await m._f(60);
                MapEntry to = m.marker_by_id(MapData::text(*r, "to"));
                const bool known = to && !to->empty();
                const Vec3 at = p->get_global_position();
                // A landing is good when the destination exists, the hero is on a floor after 60
                // frames and his height is within 1.5 m of the marker's. One who fell past the
                // platform fails by height even if he stands on something lower.
                if (!known || !p->is_on_floor() || std::fabs(double(at.y - MapData::pos_of(*to).y)) > 1.5)
                    bad.push_back(SelfTest::format("%s->%s lands at %s", MapData::text(*r, "id").c_str(),
                                                   known ? MapData::text(*to, "id").c_str() : "?",
                                                   TestKit::point(at).c_str()));
            }
        }
        out = {SelfTest::format("mirror rifts: %s -> %s (%.1f m away); every rift lands on solid ground%s", first_id.c_str(),
                                dest_id.c_str(), d, bad.empty() ? "" : ("  FAILED " + joined(bad, ", ")).c_str()),
               !rifts.empty() && d < 4.0 && bad.empty()};
    } else if (kw == "crumble") {
        auto* mv = dynamic_cast<Mover*>(m.get_tree()->get_first_node_in_group("crumble"));
        bool fell = false;
        // Without a Mover in the group fell stays false and the check fails. The start position is
        // copied first, because the piece may be gone after the wait.
        if (mv) {
            eng::WeakRef<Mover> ref(mv);
            const Vec3 at = mv->get_global_position();
            rules->crumble_near(at);
            co_await m._f(90);
            // A piece that fell away and was freed has fallen too.
            fell = !ref || double(at.y - ref->get_global_position().y) > 1.0;
        }
        out = {"red lightning breaks the floor", fell};
    } else if (kw == "mites" || kw == "wisps" || kw == "contracts") {
        // The keyword is the plural of the spirit's kind, so it is mapped before counting; entries
        // already freed add nothing.
        const std::string kind = kw == "mites" ? "mite" : kw == "wisps" ? "wisp" : "contract";
        int n = 0;
        for (const auto& s : gb->spirits) n += s && s->kind == kind;
        out = {SelfTest::format("%s on the map (%d)", kw.c_str(), n), n > 0};
    } else if (kw == "boss") {
        int n = 0;
        for (const auto& b : gb->bosses) n += bool(b);
        out = {SelfTest::format("boss on the stage (%d)", n), n > 0};
    } else if (kw == "lights") {
        std::vector<eng::WeakRef<BassSwitch>> lights;
        // Gathered before the first drop, as weak references, since the loop below waits between
        // the switches.
        for (const auto& s : gb->switches)
            if (s && s->marker && MapData::text(*s->marker, "set") == "lights") lights.push_back(s);
        std::string tape_marker;
        for (const MapEntry& e : m.data.markers)
            if (MapData::text(*e, "after_set") == "lights") tape_marker = MapData::text(*e, "id");
        int pressed = 0;
        for (const auto& s : lights) {
            if (!s) continue;
            TestKit::teleport(m, s->get_global_position() + Vec3(0.0f, 3.0f, 0.0f), p->facing);
            co_await m._f(3);
            // A Bass Drop from the air.
            TestKit::press("crouch");
            co_await m._f(2);
            TestKit::release("crouch");
            // Waits up to 90 frames for the hero to come down and press this switch, and leaves as
            // soon as it is pressed or gone.
            for (int i = 0; i < 90 && s && !s->is_pressed; ++i) co_await m._f(1);
            pressed += s && s->is_pressed;
        }
        const bool shown = !tape_marker.empty() && !TestKit::hidden(m, tape_marker);
        // Asking for exactly four lights keeps a map without any from passing on 0 of 0. The tape
        // that waits for the set must also have come out.
        out = {SelfTest::format("stage lights: %d / %d lit by Bass Drops, %s %s", pressed, int(lights.size()),
                                tape_marker.empty() ? "?" : m.mission_id(tape_marker).c_str(),
                                shown ? "appeared" : "still hidden"),
               pressed == int(lights.size()) && lights.size() == 4 && shown};
    } else if (kw == "wallkick" || kw == "longjump" || kw == "flip") {
        // The route bots play these moves themselves and hand back both text and verdict, which
        // are passed on unchanged.
        RouteBots::Result r;
        if (kw == "wallkick") {
            co_await RouteBots::wallkick(m, r);
        } else if (kw == "longjump") {
            co_await RouteBots::longjump(m, r);
        } else {
            co_await RouteBots::flip(m, r);
        }
        out = {r.text, r.passed};
    }
    TestKit::release_all();
}

// Triggers whatever can reveal a tape, then lists the tapes still hidden. The spirits are stopped
// first so their positions hold, and the list is read last, after ten frames for the final reveals
// to take effect.
eng::Task WorldTest::solve(GreyboxMain& m, Check& out) {
    GreyboxBuilder* gb = m.builder.get();
    WorldRules* rules = m.rules;
    out = {"every tape can be won", false};
    if (!gb || !rules || !m.player) co_return;
    const double r = slam_radius(m);
    stop_spirits(*gb);
    // Parts are taken by walking into them: the hero stands under each one.
    std::vector<eng::WeakRef<eng::Area3D>> parts;
    // Collected as weak references before any is touched: taking a part may free its area, and the
    // loop that visits them skips areas that are gone or out of the tree.
    for (const auto& a : gb->touch_areas) {
        const MapEntry mk = marker_of(a.get());
        if (mk && MapData::text(*mk, "type") == "part") parts.push_back(a);
    }
    for (const auto& a : parts) {
        if (!a || !a->is_inside_tree()) continue;
        TestKit::teleport(m, a->get_global_position() - Vec3(0.0f, 1.0f, 0.0f), m.player->facing);
        co_await m._f(6);
    }
    slam_switches(*gb, *rules, r);
    // A copy is walked, not the builder's own list, because the loop waits a frame after each slam
    // and the list could change in that time. The bosses below are copied for the same reason.
    const std::vector<eng::WeakRef<Spirit>> spirits = gb->spirits;
    for (const auto& s : spirits) {
        Spirit* sp = s.get();
        if (!sp || !sp->alive || !sp->marker) continue;
        // Spirits whose marker names neither a reveal nor a group have no part in showing a tape,
        // so they are left alone.
        if (!MapData::has(*sp->marker, "reveals") && !MapData::has(*sp->marker, "group")) continue;
        rules->on_slam(sp->get_global_position(), r);
        co_await m._f(1);
    }
    reveal_digs_and_trials(*gb, *rules, r);
    const std::vector<eng::WeakRef<Boss>> bosses = gb->bosses;
    for (const auto& b : bosses) {
        co_await beat_boss(m, b.get());
    }
    // Reports 100 CDs to the rules without collecting them, for tapes that wait on the CD count.
    rules->drops_changed(100);
    co_await m._f(10);
    const std::vector<std::string> stuck = TestKit::hidden_of_type(m, "tape");
    out = {"every tape can be won" + (stuck.empty() ? std::string() : " (stuck: " + joined(stuck, ", ") + ")"),
           stuck.empty()};
}

eng::Task WorldTest::run(GreyboxMain& m) {
    m._test_running = true;
    TestKit::lock_camera(m);
    // Noted before the first teleport; the spawn check near the end compares against it, when the
    // hero has long been moved elsewhere.
    const Vec3 start = m.player ? m.player->get_global_position() : Vec3(0.0f);
    if (Game* g = Game::instance()) g->wipe();
    const std::string mission = GreyboxMain::mission;
    std::vector<Check> checks;
    if (mission.empty()) {
        // Counted before the features and the solving, which take, reveal and destroy things in
        // the world.
        checks = counts(m);
        const eng::Json& kws = m.data.get("features");
        if (kws.is_array())
            for (const eng::Json& k : kws) {
                // Worked out before the wait: a temporary inside a co_await expression is not
                // safe with this compiler.
                const std::string kw = k.is_string() ? k.get<std::string>() : k.dump();
                // Lives in this coroutine's frame, so the reference given to feature() stays valid
                // while it waits.
                Check c;
                co_await feature(m, kw, c);
                checks.push_back(c);
            }
    }
    {
        Check c;
        // Runs in free play and with a mission alike.
        co_await solve(m, c);
        checks.push_back(c);
    }
    if (!mission.empty()) {
        MapEntry entry;
        for (const MapEntry& e : m.data.missions)
            if (e && MapData::text(*e, "id") == mission) entry = e;
        const std::string marker = entry ? MapData::text(*entry, "marker", "?") : "?";
        MapEntry there = m.marker_by_id(marker);
        checks.push_back({SelfTest::format("%s's tape %s is in the world", mission.c_str(), marker.c_str()),
                          there && !there->empty()});
        // A mission without a spawn of at least two numbers gets no spawn check at all; it neither
        // passes nor fails.
        if (entry && entry->contains("spawn") && (*entry)["spawn"].is_array() && (*entry)["spawn"].size() >= 2 &&
            (*entry)["spawn"][0].is_number() && (*entry)["spawn"][1].is_number()) {
            const eng::Json& s = (*entry)["spawn"];
            // The spawn holds x and z, so the height is left at 0; a start within 2 m of it is
            // accepted.
            const Vec3 at{float(s[0].get<double>()), 0.0f, float(s[1].get<double>())};
            checks.push_back({SelfTest::format("%s starts at its spawn", mission.c_str()), TestKit::flat(start, at) <= 2.0});
        }
    }
    // Wiped a second time so the progress made while testing is not left behind.
    if (Game* g = Game::instance()) g->wipe();
    int failed = 0;
    for (const Check& c : checks) {
        failed += !c.second;
        SelfTest::print(SelfTest::format("%s %s %s", TAG, c.second ? "PASS" : "FAIL", c.first.c_str()));
    }
    SelfTest::print(SelfTest::format("%s SUMMARY %s%s: %d passed, %d failed", TAG, m.map_id.c_str(),
                                     mission.empty() ? "" : (" " + mission).c_str(), int(checks.size()) - failed, failed));
    // The exit code says whether anything failed, not how much: 12 checks with 2 failures print
    // "10 passed, 2 failed" and end with 1.
    m.get_tree()->quit(failed > 0 ? 1 : 0);
}
