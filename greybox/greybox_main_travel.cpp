// Travel between maps: the hub's Sound Bubbles (locks, cages, ripples, entering), the
// Tracklist, the dive into a world, the way home, the restart, ghost races, and the in-place
// rebuild of a world whose map a new Master Tape changed.
//
// Map: [bubbles] [locks] [ripple] [tracks] [travels] [ghosts] [rebuild]
#include "greybox/greybox_main.h"

#include "core/game.h"
#include "core/playtest_log.h"
#include "core/sfx.h"
#include "core/transition.h"
#include "engine/render/cpu_particles_3d.h"
#include "engine/render/label_3d.h"
#include "engine/render/material.h"
#include "engine/render/mesh_instance_3d.h"
#include "engine/render/primitive_mesh.h"
#include "engine/render/shader_material.h"
#include "engine/scene/scene_tree.h"
#include "engine/task/tween.h"
#include "greybox/ghost_run.h"
#include "greybox/greybox_builder.h"
#include "greybox/map_keys.h"
#include "greybox/world_structure.h"
#include "player/coop.h"
#include "player/qz5_player.h"
#include "story/moments.h"
#include "ui/pause_menu.h"
#include "ui/tracklist.h"

#include <cmath>
#include <cstdio>

using eng::Json;
using eng::Vec3;

namespace {

// Travel requests such as _enter_world, _go_hub, _restart and _rebuild_world share one pattern:
// raise _travelling, write the hand-over fields (next_map, mission, resume, the from_ flags), then
// reload the scene, at once or at the end of a coroutine that plays the trip. In the hub,
// _enter_bubble refuses with a message, travels directly or opens the Tracklist, whose answer
// arrives in _on_track_chosen. _bubble_locks cages closed bubbles and announces newly opened ones.
// The hand-over must be complete before _reload, since the reload replaces the running scene.
// Ghost races stay on the current map and leave the travel state alone.
std::string fmt(const char* f, auto... args) {
    // snprintf cuts the text at 1023 characters and still terminates it. The arguments go through
    // C varargs, so callers pass c_str() and cast 64-bit counts to int to match %d.
    char buf[1024];
    std::snprintf(buf, sizeof buf, f, args...);
    return buf;
}

const eng::Color GOLD = eng::Color::html("ffcf3a");
const eng::Color HOME_IRIS = eng::Color::html("b8c0ff");
const eng::Color PLAIN_IRIS = eng::Color::html("8ff0f0");

// The worlds' colours by bubble id, as the hub's dressing paints them.
eng::Color bubble_colour(const std::string& id) {
    // Built once and scanned in order; an id outside the table, including an empty one, falls
    // through to PLAIN_IRIS.
    static const std::pair<const char*, const char*> table[] = {{"B1", "4cc9f0"}, {"B2", "9ef0ff"}, {"B3", "c7d2fe"},
                                                                {"B4", "ff9ad5"}, {"B5", "ffb703"}, {"B6", "ffd84a"},
                                                                {"B7", "ff4d6d"}};
    for (const auto& [k, hex] : table)
        if (id == k) return eng::Color::html(hex);
    return PLAIN_IRIS;
}

std::string song_line(const std::string& song) { return "Song: " + MapData::before_first(song, ':'); }

// Without a Game the progress is a default one, so the lock checks need no null test of their own.
Progression progress_now() {
    Game* game = Game::instance();
    return game ? game->progress() : Progression{};
}

// The result can be null, so callers test it before setting a shader parameter.
std::shared_ptr<eng::ShaderMaterial> shader_of(const eng::Variant& v) { return v.as_resource<eng::ShaderMaterial>(); }

}  // namespace

// ============================================================ [bubbles]

std::string GreyboxMain::_portal_target(const MapEntry& marker) const {
    // An explicit target wins over the id. Otherwise the id's first character is swapped for a w,
    // so B4 leads to w4, and a missing marker leads to w0.
    if (!marker) return "w0";
    std::string target = MapData::text(*marker, "target", "");
    if (!target.empty()) return target;
    std::string id = MapData::text(*marker, "id", "B0");
    // substr(1) throws on an empty string, so an empty id is caught first and gives a bare "w".
    return "w" + (id.empty() ? std::string() : id.substr(1));
}

// Ends in one of four ways: a locked message, a not-built message, a direct trip, or an open
// Tracklist with the bubble remembered for _on_track_chosen.
void GreyboxMain::_enter_bubble(const MapEntry& marker) {
    if (!marker) return;
    const Json& m = *marker;
    const std::string name = MapData::text(m, "name", "");
    const int64_t need = WorldStructure::bubble_need(m);
    Progression p = progress_now();
    if (!WorldStructure::bubble_open(m, p)) {
        // Tells the two reasons for a lock apart. With a need of 5, a player with 3 tapes reads
        // the tape count; a player with 6 who still lacks the flag reads the flag hint, as
        // counting tapes would not explain the refusal.
        const int64_t have = p.tape_count();
        if (have >= need && !MapData::text(m, "need_flag", "").empty())
            say(name + "\n" + MapData::text(m, "flag_hint", "Something else has to happen first."), 4.0);
        else
            say(fmt("%s\nLocked: %d Master Tapes opens it (you have %d).", name.c_str(), (int)need, (int)have), 4.0);
        return;
    }
    const std::string target = _portal_target(marker);
    Map world = MapData::exists(target) ? MapData::load_map(target) : Map{};
    if (!world) {
        say(fmt("%s\nNot built yet: this world gets its own map later.\n(Opens at %d Master Tapes)", name.c_str(),
                (int)need),
            4.0);
        return;
    }
    // A world without missions has nothing to choose from, and a "direct" marker skips the choice.
    // Both travel with an empty track.
    if (world.missions.empty() || MapData::truth(m, "direct")) {
        _pending_from = marker;
        _enter_world(target, "");
        return;
    }
    // Set before the list opens: this is how _on_track_chosen knows that the choice belongs to
    // another world and not to the current map.
    _pending_bubble = marker;
    if (tracklist) tracklist->open(world.title(""), song_line(world.text("song")), world.missions, true);
}

// Finds the sphere in the scene by its marker's id. The pointer is borrowed from the builder's
// list, so code that waits must look it up again or hold a WeakRef.
eng::Node3D* GreyboxMain::_bubble_node(const MapEntry& marker) const {
    if (!builder || !marker) return nullptr;
    const std::string id = MapData::text(*marker, "id", "");
    // Two markers without an id would otherwise compare equal and return the wrong sphere.
    if (id.empty()) return nullptr;
    for (const auto& ref : builder->spinners) {
        auto* mesh = dynamic_cast<eng::MeshInstance3D*>(ref.get());
        if (!mesh || !mesh->has_meta("marker")) continue;
        MapEntry m = mesh->get_meta("marker").as_entry();
        if (m && MapData::text(*m, "id", "") == id) return mesh;
    }
    return nullptr;
}

// ============================================================ [locks]

void GreyboxMain::_bubble_locks() {
    // Hub only. Each portal sphere either gets a cage and a label, or, if it is open and costs
    // tapes, one announcement remembered by a game flag.
    if (map_id != "hub" || !builder) return;
    Game* game = Game::instance();
    Progression p = progress_now();
    const int64_t have = p.tape_count();
    for (const auto& ref : builder->spinners) {
        eng::Node3D* s = ref.get();
        if (!s || !s->has_meta("marker")) continue;
        MapEntry marker = s->get_meta("marker").as_entry();
        if (!marker || MarkerKeys::type(*marker) != marker_type::PORTAL) continue;
        const Json& m = *marker;
        const int64_t need = WorldStructure::bubble_need(m);
        const std::string id = MapData::text(m, "id", ""), name = MapData::text(m, "name", "");
        const Vec3 at = s->get_global_position();

        if (!WorldStructure::bubble_open(m, p)) {
            s->set_meta("locked", true);
            auto mat = std::make_shared<eng::StandardMaterial3D>(eng::Color::html("1d1236"));
            mat->emission_enabled = true;
            mat->emission = eng::Color::html("8a7dff");
            mat->emission_energy_multiplier = 0.6f;
            auto torus = std::make_shared<eng::TorusMesh>(2.05f, 2.25f);
            // The cage is the controller's child: the sphere itself spins.
            for (int i = 0; i < 2; ++i) {
                auto* ring = add_with<eng::MeshInstance3D>([&](eng::MeshInstance3D* ring) {
                    ring->set_name(valid_node_name("Cage_" + id + "_" + std::to_string(i)));
                    ring->material_override = mat;
                    // Both rings are tipped by 90 degrees; the second angle is 0 for the first and
                    // 90 for the second, so they cross instead of lying on top of each other.
                    ring->set_rotation(Vec3(float(M_PI / 2), float(i * M_PI / 2), 0.0f));
                }, torus);
                ring->set_global_position(at);
            }
            // The same split as in _enter_bubble: the tape price shows while tapes are short or no
            // flag is named, and the flag text only once the tapes suffice.
            std::string text = have < need || MapData::text(m, "need_flag", "").empty()
                                   ? fmt("LOCKED\n%d MASTER TAPES", (int)need)
                                   : "LOCKED\n" + MapData::text(m, "flag_short", "NOT YET");
            auto* label = add_with<eng::Label3D>([&](eng::Label3D* label) {
                label->set_name(valid_node_name("CageLabel_" + id));
                label->modulate = GOLD;
                label->font_size = 64;
                label->pixel_size = 0.01f;
                label->outline_size = 14;
                label->billboard = eng::StandardMaterial3D::BILLBOARD_ENABLED;
            }, text);
            // A bubble higher than 8 carries its label below the sphere, a lower one above it.
            label->set_global_position(at + Vec3(0.0f, at.y > 8.0f ? -2.6f : 2.9f, 0.0f));
            if (auto water = shader_of(s->get_meta("water"))) {
                water->set_shader_parameter("locked", 1.0f);
                if (s->has_meta("water_in"))
                    for (const eng::Variant& v : s->get_meta("water_in").as_list())
                        if (auto w = shader_of(v)) w->set_shader_parameter("locked", 1.0f);
            }
            continue;
        }
        // A free bubble was never locked by tapes, so it has no opening to announce; without a
        // Game there is nowhere to remember one.
        if (need <= 0 || !game) continue;
        const std::string flag = "opened_" + id;
        if (game->flag(flag)) continue;
        // Set before the moment: a moment skipped now is not offered again.
        game->set_flag(flag);
        if (has_arg("structtest") || has_arg("uitest") || has_arg("smoke"))
            say(fmt("%s is open!", name.c_str()), 5.0);
        else
            eng::start(this, _announce_open(eng::WeakRef<eng::Node3D>(s),
                                            fmt("%s\n%d Master Tapes opened it.", name.c_str(), (int)need)));
    }
}

// The text is taken by value and the bubble weakly because the coroutine sleeps first: a reference
// to the caller's temporary string would dangle, and the sphere may be gone after the wait. A busy
// moment player drops the announcement instead of queueing it.
eng::Task GreyboxMain::_announce_open(eng::WeakRef<eng::Node3D> bubble, std::string text) {
    co_await eng::seconds(1.6);
    eng::Node3D* b = bubble.get();
    if (!b || !moments || moments->busy) co_return;
    co_await moments->world_open(b, text);
}

// ============================================================ [ripple]

void GreyboxMain::_ripple(const MapEntry& marker, Vec3 at) {
    eng::Node3D* node = _bubble_node(marker);
    if (!node) return;
    auto water = shader_of(node->get_meta("water"));
    if (!water) return;
    const eng::Transform3D xf = node->get_global_transform();
    const Vec3 off = at - xf.origin;
    // The shader parameter is a direction in the sphere's own space, so the sphere's rotation and
    // scale are taken out of the world offset. A point almost at the centre has no usable
    // direction and counts as straight up.
    const Vec3 dir = glm::inverse(xf.basis) * off;
    const bool short_dir = glm::length(dir) < 0.01f;
    const Vec3 n = short_dir ? Vec3(0, 1, 0) : glm::normalize(dir);
    water->set_shader_parameter("ripple_dir", n);
    auto tw = eng::create_tween(node);
    // The value runs from 0 to 3 in 3 seconds, so ripple_t is simply the seconds since the touch.
    tw->tween_method([water](const double& t) { water->set_shader_parameter("ripple_t", t); }, 0.0, 3.0, 3.0);

    std::vector<std::shared_ptr<eng::ShaderMaterial>> inner;
    if (node->has_meta("water_in"))
        for (const eng::Variant& v : node->get_meta("water_in").as_list()) inner.push_back(shader_of(v));
    // The surface inside the sphere is expected as the second of exactly two inner materials; any
    // other count skips both its ripple and the splash. Its 6-second ripple runs in parallel with
    // the outer one, not after it.
    if (inner.size() == 2 && inner[1]) {
        auto surface = inner[1];
        surface->set_shader_parameter("ripple_at", short_dir ? eng::Vec2(0.0f) : eng::Vec2(n.x, n.z) * 1.5f);
        tw->parallel().tween_method([surface](const double& t) { surface->set_shader_parameter("ripple_t", t); }, 0.0,
                                    6.0, 6.0);

        // The splash lives in world space, so it uses the unrotated offset here and not the local
        // direction n.
        const Vec3 toward = glm::length(off) < 0.01f ? Vec3(0, 1, 0) : glm::normalize(off);
        eng::Color tint = water->get_shader_parameter("tint").as_color(PLAIN_IRIS);
        eng::Color light = tint.lerp(eng::Color(1, 1, 1, tint.a), 0.4f);
        auto splash_owner = std::make_unique<eng::CPUParticles3D>();
        eng::CPUParticles3D* splash = splash_owner.get();
        splash->set_name("Splash");
        splash->amount = 28;
        splash->one_shot = true;
        splash->explosiveness = 0.95f;
        splash->lifetime = 1.0f;
        splash->mesh = std::make_shared<eng::SphereMesh>(0.07f, 8, 4);
        auto mat = std::make_shared<eng::StandardMaterial3D>(light);
        mat->emission_enabled = true;
        mat->emission = light;
        mat->emission_energy_multiplier = 0.6f;
        mat->roughness = 0.05f;
        splash->material_override = mat;
        splash->direction = toward + Vec3(0.0f, 0.8f, 0.0f);
        splash->spread = 40.0f;
        splash->initial_velocity_min = 2.5f;
        splash->initial_velocity_max = 5.0f;
        splash->scale_amount_min = 0.5f;
        splash->scale_amount_max = 1.2f;
        add(std::move(splash_owner));
        splash->set_global_position(xf.origin + toward * 1.9f);
        auto life = eng::create_tween(splash);
        // A drop lives one second and nearly all are born at once, so after 1.6 seconds the
        // emitter is empty and can go.
        life->tween_interval(1.6);
        life->tween_callback([splash] { splash->queue_free(); });
    }
    if (Sfx* sfx = Sfx::instance()) sfx->play("splash", xf.origin, -10.0f, 1.3f, 400);
}

// ============================================================ [tracks]

void GreyboxMain::_open_tracklist() {
    if (tracklist) tracklist->open(data.title(""), song_line(data.text("song")), data.missions, true);
}

void GreyboxMain::_on_track_chosen(const MapEntry& chosen) {
    // No chosen entry means an empty track, which is also what a direct trip passes.
    const std::string track = chosen ? MapData::text(*chosen, "id", "") : "";
    if (_pending_bubble) {
        // The bubble is copied and the pending slot cleared before the trip begins; left set, it
        // would turn a later choice for the current map into a trip to this world.
        MapEntry bubble = _pending_bubble;
        _pending_from = bubble;
        _pending_bubble.reset();
        _enter_world(_portal_target(bubble), track);
        return;
    }
    // Choosing the track already being played must not restart the map.
    if (track == mission) return;
    mission = track;
    _restart();
}

// ============================================================ [travels]

void GreyboxMain::_store_drops() {
    // Anything but a number under "drop" counts as 0, as get<int>() would throw on it. The count
    // is filed under the upper-case map id.
    Game* game = Game::instance();
    int n = counts.contains("drop") && counts["drop"].is_number() ? counts["drop"].get<int>() : 0;
    if (game) game->record_drops(MapData::upper(map_id), n);
}

void GreyboxMain::_reload() {
    if (eng::SceneTree* tree = get_tree()) tree->reload_current_scene();
}

void GreyboxMain::_enter_world(const std::string& target, const std::string& track) {
    // The first travel asked for wins; the hand-over fields must not be written twice.
    if (_travelling) return;
    _travelling = true;
    if (plog) plog->event("enter", fmt("%s %s", target.c_str(), track.c_str()));
    from_portal = true;
    mission = track;
    _store_drops();
    // Written after _store_drops, and from here on the hand-over is complete: the reload can
    // follow at once in a test or after the dive.
    next_map = target;
    if (_test_running || has_arg("bubbletest")) return _reload();
    eng::start(this, _dive(target, track, _pending_from));
}

// Takes its arguments by value because it outlives the call that started it. The leap and the
// transition are both optional; without a sphere, player or Transition it still reaches _reload.
eng::Task GreyboxMain::_dive(std::string target, std::string track, MapEntry from) {
    if (player) player->input_locked = true;
    Sfx* sfx = Sfx::instance();
    if (sfx) sfx->play("swish", std::nullopt, -4.0f);
    eng::Node3D* sphere = from ? _bubble_node(from) : nullptr;
    if (sphere && player) {
        const Vec3 a = player->get_global_position(), b = sphere->get_global_position();
        // The tween may still tick after the hero is freed, so it holds a weak reference and does
        // nothing then.
        eng::WeakRef<QZ5Player> hero(player);
        auto tw = eng::create_tween(this);
        tw->tween_method(
            [hero, a, b](const double& t) {
                QZ5Player* h = hero.get();
                if (!h) return;
                // The cosine eases the start and the end. At t = 0.25, e is about 0.15, so the
                // hero has covered 15 percent of the way and is lifted by about 1; at t = 0.5 he
                // is halfway and at the full 2.2.
                double e = 0.5 - 0.5 * std::cos(M_PI * t);
                Vec3 p = a + (b - a) * float(e) + Vec3(0.0f, float(2.2 * std::sin(M_PI * e)), 0.0f);
                h->set_global_position(p);
            },
            0.0, 1.0, 0.55);
        co_await eng::seconds(0.55);
        // Looked up again, because the sphere may have been removed during the wait.
        if ((sphere = _bubble_node(from))) {
            // The ripple starts on the side the hero leapt from, hence his starting point and not
            // the place where he is now.
            _ripple(from, a + Vec3(0.0f, 1.0f, 0.0f));
            const Vec3 base = sphere->get_scale();
            eng::WeakRef<eng::Node3D> ws(sphere);
            auto set = [ws](const Vec3& s) {
                if (eng::Node3D* n = ws.get()) n->set_scale(s);
            };
            auto squash = eng::create_tween(sphere);
            // Squashes to a wider, flatter shape and springs back to the scale read above, so a
            // sphere that is not of unit scale ends as it began.
            squash->tween_property<Vec3>(set, base, base * Vec3(1.18f, 0.86f, 1.18f), 0.12);
            squash->tween_property<Vec3>(set, base * Vec3(1.18f, 0.86f, 1.18f), base, 0.35)
                .set_trans(eng::Tween::TRANS_ELASTIC)
                .set_ease(eng::Tween::EASE_OUT);
        }
        if (player) player->hide();
    }
    if (sfx) sfx->play("splash", std::nullopt, -1.0f);
    if (Transition* t = Transition::instance()) {
        co_await t->into_bubble(from ? bubble_colour(MapData::text(*from, "id", "")) : PLAIN_IRIS);
        // Loaded here only for the loading card's title and mission name; a map that does not load
        // shows its id instead.
        Map world = MapData::load_map(target);
        std::string title = world ? world.title(target) : target;
        std::string sub;
        if (world && !track.empty()) sub = MapData::text(*WorldStructure::mission_of(world, track), "name", "");
        t->loading(title, sub);
    }
    _reload();
}

void GreyboxMain::_go_hub() {
    if (map_id == "hub") {
        say("You're already in zoz Odu Ziduz.", 2.0);
        return;
    }
    if (_travelling) return;
    _travelling = true;
    // The drops belong to the map being left, so they are stored before the trip home starts.
    _store_drops();
    next_map = "hub";
    from_world = true;
    if (_test_running) return _reload();
    eng::start(this, _home_trip());
}

eng::Task GreyboxMain::_home_trip() {
    if (player) player->input_locked = true;
    if (Sfx* sfx = Sfx::instance()) sfx->play("swish", std::nullopt, -4.0f);
    if (Transition* t = Transition::instance()) {
        co_await t->into_bubble(HOME_IRIS);
        t->loading("Zoz Odu Ziduz", "Back home");
    }
    _reload();
}

// Reloads the same map with no trip played. A new choice of track also comes through here, with
// mission already set by _on_track_chosen.
void GreyboxMain::_restart() {
    if (_travelling) return;
    _travelling = true;
    _store_drops();
    next_map = map_id;
    _reload();
}

// ============================================================ [ghosts]

void GreyboxMain::_refresh_ghost_choices() {
    // Lists just the missions of this map that have a recorded ghost, each with its best time; the
    // finished list replaces the menu's old one in one move.
    if (!pause_menu) return;
    Game* game = Game::instance();
    std::vector<std::pair<std::string, std::string>> list;
    for (const MapEntry& q : data.missions) {
        const std::string marker = q ? MapData::text(*q, "marker", "") : "";
        auto it = missions.find(marker);
        // A later mission naming the same marker replaced this one.
        if (marker.empty() || it == missions.end() || it->second != q) continue;
        const std::string id = mission_id(marker);
        if (!GhostRun::exists(id)) continue;
        list.emplace_back(id, fmt("%s %s (%s)", marker.c_str(), MapData::text(*q, "name", "").c_str(),
                                  Game::clock(game ? game->best_time(id) : -1.0).c_str()));
    }
    pause_menu->ghost_choices = std::move(list);
}

void GreyboxMain::_play_ghost(const std::string& id) {
    if (!ghost) return;
    std::vector<std::string> ids;
    for (const MapEntry& q : data.missions)
        if (q && !MapData::text(*q, "marker", "").empty()) ids.push_back(MapData::text(*q, "id", ""));
    // An empty id is the request to stop. An id that is not one of this world's tapes stops the
    // running ghost as well, so a ghost from another map cannot be started here.
    if (id.empty() || !GhostRun::is_world_tape(id, map_id, ids)) {
        ghost->stop_ghost();
        return;
    }
    if (!ghost->play(id)) return;
    Game* game = Game::instance();
    say(fmt("Racing your best run to %s (%s).", id.c_str(), Game::clock(game ? game->best_time(id) : -1.0).c_str()),
        3.0);
}

// ============================================================ [rebuild]

void GreyboxMain::_rebuild_world(const Json& change) {
    // A travel already under way wins: its map and hand-over fields stand.
    if (_travelling) return;
    // Unlike the other travels this one does not store the drops: the count goes into the resume
    // record with the position, the facing and the taken items, so that the rebuilt map can carry
    // on from the same state.
    _travelling = true;
    Json r = Json::object();
    r["map"] = map_id;
    Vec3 pos = player ? player->get_global_position() : Vec3(0.0f);
    r["pos"] = Json::array({pos.x, pos.y, pos.z});
    r["yaw"] = player ? player->facing : 0.0;
    r["taken"] = _taken.is_object() ? _taken : Json::object();
    r["drop"] = counts.contains("drop") && counts["drop"].is_number() ? counts["drop"].get<int64_t>() : 0;
    r["say"] = change.is_object() ? change.value("say", std::string()) : std::string();
    r["say_more"] = change.is_object() ? change.value("say_more", std::string()) : std::string();
    if (coop && coop->active()) {
        // The second player joins the record only if there is something to restore, and
        // keep_on_exit is raised in the same case alone.
        Json p2 = coop->resume_record();
        if (p2.is_object() && !p2.empty()) {
            r["p2"] = p2;
            coop->keep_on_exit = true;
        }
    }
    resume = r;
    next_map = map_id;
    if (_test_running || has_arg("worldchange-test")) return _reload();
    eng::start(this, _rebuild_trip());
}

// Shows no loading card, since the player stays on the same map.
eng::Task GreyboxMain::_rebuild_trip() {
    if (player) player->input_locked = true;
    if (Transition* t = Transition::instance()) {
        co_await t->into_bubble(GOLD);
    }
    _reload();
}
