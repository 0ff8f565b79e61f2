/*
 * Builds one play session of a map by walking StartupSteps::TABLE: each entry may test a
 * condition, move the loading bar, run a member function and await a task. The steps hand results
 * on through members, so order matters: arguments pick the map, the map and mission filter the
 * data, and the builder, hero, music, weather and rules then use what earlier steps left. Fields
 * such as next_map, resume, from_world and opening outlive a scene reload, so the step that
 * consumes one also clears it. Until the rules exist, code that needs them checks for null and
 * does nothing.
 */
#include "greybox/greybox_main.h"

#include "core/game.h"
#include "core/playtest_log.h"
#include "core/settings.h"
#include "core/song_file.h"
#include "core/transition.h"
#include "engine/audio/audio_stream.h"
#include "engine/audio/audio_stream_player.h"
#include "engine/io/json.h"
#include "engine/io/paths.h"
#include "engine/scene/scene_tree.h"
#include "engine/task/timer.h"
#include "dress/fountain.h"
#include "dress/song_pulse.h"
#include "dress/world_dresser.h"
#include "engine/input/input.h"
#include "engine/render/light_3d.h"
#include "engine/render/render_scene.h"
#include "greybox/cue_sheet.h"
#include "greybox/ghost_run.h"
#include "greybox/greybox_weather.h"
#include "greybox/world_rules.h"
#include "objects/boss.h"
#include "objects/flare_shade.h"
#include "objects/mirror_puddle.h"
#include "objects/spirit.h"
#include "objects/wind_lane.h"
#include "ui/game_hud.h"
#include "player/coop.h"
#include "story/moments.h"
#include "ui/area_names.h"
#include "ui/pause_menu.h"
#include "ui/photo_mode.h"
#include "ui/speech_bubbles.h"
#include "ui/tracklist.h"
#include "greybox/greybox_builder.h"
#include "greybox/startup_steps.h"
#include "core/input_setup.h"
#include "greybox/world_structure.h"
#include "engine/render/camera_3d.h"
#include "engine/render/visual_instance_3d.h"
#include "player/landing_ring.h"
#include "player/outfits.h"
#include "player/player_sounds.h"
#include "player/qz5_camera.h"
#include "player/qz5_player.h"
#include "player/qz5_visual.h"
#include "player/threat_aura.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

using eng::Json;
using eng::Vec3;

// A reference, not a copy: a test that replaces the list changes what _step_args parses, and every
// reload parses it afresh.
std::vector<std::string>& GreyboxMain::user_args = GameArgs::user();

// The position in this list is the sort rank in _step_teleports, and a marker type not listed here
// gets no teleport stop.
const std::vector<std::string> GreyboxMain::TELEPORT_ORDER = {"start",   "tape",  "entry",  "npc",    "landmark",
                                                              "weather", "enemy", "portal", "station"};
const Vec3 GreyboxMain::OPENING_SPOT{-3.0f, 0.2f, 18.0f};

namespace {

// Arguments that act on the session once per process: a reload must not start a new game
// again, or replay the opening, or force the track back.
bool g_once_args_used = false;

// These keys make _is_test true, which keeps the automatic prologue from redirecting the map and
// the house from using its own start spots.
const char* const TEST_RUN_KEYS[] = {"bosstest", "worldtest", "structtest", "smoke",      "shot",
                                     "movetest", "uitest",    "uishot",     "mechtest",   "placecheck",
                                     "climbtest", "bubbletest", "prologue-bot"};
// The same list without bubbletest and prologue-bot. Those two runs count as tests for the map and
// spawn choice, yet they capture the mouse, write the playtest log and show banners as play does.
const char* const TEST_SESSION_KEYS[] = {"bosstest", "worldtest", "structtest", "smoke",     "shot",     "movetest",
                                         "uitest",   "uishot",    "mechtest",   "placecheck", "climbtest"};

std::string strip(const std::string& s) {
    size_t a = s.find_first_not_of(" \t\r\n"), b = s.find_last_not_of(" \t\r\n");
    // Text of nothing but blanks has no first character to keep, so npos is answered before the
    // subtraction; otherwise b - a + 1 keeps both ends, as " ab " gives a = 1, b = 2 and length 2.
    return a == std::string::npos ? "" : s.substr(a, b - a + 1);
}

// The part after the first separator, or the whole text when it has none.
std::string after_first(const std::string& s, char sep) {
    size_t i = s.find(sep);
    return i == std::string::npos ? s : s.substr(i + 1);
}

std::string lower(std::string s) {
    for (char& c : s) c = (char)std::tolower((unsigned char)c);
    return s;
}

// Numbers given as text; a text that is no number counts as 0.
double to_number(const Json& v, double def) {
    // A bare flag is stored as true, so "--song" without a value falls back to the default instead
    // of counting as 1.
    if (v.is_number()) return v.get<double>();
    if (v.is_boolean()) return def;
    if (!v.is_string()) return def;
    const std::string s = v.get<std::string>();
    char* end = nullptr;
    double d = std::strtod(s.c_str(), &end);
    // strtod reads the longest numeric start: "12.5s" gives 12.5, while "abc" leaves end at the
    // beginning and gives 0, not the default.
    return end == s.c_str() ? 0.0 : d;
}

}  // namespace

GreyboxMain::GreyboxMain() : eng::Node3D("GreyboxMain") {}
GreyboxMain::~GreyboxMain() = default;

// A bare flag comes back as the text "true". A value that is neither text nor boolean yields the
// default.
std::string GreyboxMain::arg_text(const std::string& key, const std::string& def) const {
    GameArgs::expect_listed(key);
    if (!args.contains(key)) return def;
    const Json& v = args[key];
    if (v.is_string()) return v.get<std::string>();
    if (v.is_boolean()) return v.get<bool>() ? "true" : "false";
    return def;
}

double GreyboxMain::arg_num(const std::string& key, double def) const {
    GameArgs::expect_listed(key);
    return args.contains(key) ? to_number(args[key], def) : def;
}

const std::vector<eng::WeakRef<eng::Node3D>>* GreyboxMain::spinners() const {
    return builder ? &builder->spinners : nullptr;
}

// Before _step_rules has run there is no stored value: reading gives the neutral 1.0 and
// set_base_saturation drops what it is given.
double GreyboxMain::base_saturation() const { return rules ? rules->base_saturation : 1.0; }

void GreyboxMain::set_base_saturation(double s) {
    if (rules) rules->base_saturation = s;
}

// Returns a null entry for a marker without a mission, so callers must test it before reading.
MapEntry GreyboxMain::mission_of(const std::string& marker_id) const {
    auto it = missions.find(marker_id);
    return it == missions.end() ? nullptr : it->second;
}

std::string GreyboxMain::mission_id(const std::string& marker_id) const {
    auto it = missions.find(marker_id);
    if (it != missions.end() && it->second && it->second->contains("id") && (*it->second)["id"].is_string())
        return (*it->second)["id"].get<std::string>();
    // Without an id in the mission, one is put together from the map and marker; only the map part
    // is raised to upper case, so map "w1" and marker "t2" give "W1-t2".
    return MapData::upper(map_id) + "-" + marker_id;
}

bool GreyboxMain::_is_test() const {
    for (const char* k : TEST_RUN_KEYS)
        if (args.contains(k)) return true;
    return false;
}

bool GreyboxMain::_is_test_session() const {
    for (const char* k : TEST_SESSION_KEYS)
        if (args.contains(k)) return true;
    return false;
}

// The first source that applies wins: resume record, the house's own spots, the mission's spawn,
// the start marker, then a fixed point 2 m up. The small lifts of 0.1 and 0.2 put the hero just
// above the recorded height.
std::pair<Vec3, float> GreyboxMain::_spawn_point() const {
    if (!_resume.empty() && _resume.contains("pos")) {
        const Json& p = _resume["pos"];
        // A resume position is stored as x, y, z and its yaw is passed on unconverted, unlike a
        // mission spawn, which has another axis order and an angle in degrees.
        Vec3 pos(p[0].get<double>(), p[1].get<double>() + 0.1, p[2].get<double>());
        return {pos, (float)_resume.value("yaw", 0.0)};
    }
    MapEntry q = WorldStructure::mission_of(data, mission);
    bool has_spawn = q && q->contains("spawn") && (*q)["spawn"].is_array() && (*q)["spawn"].size() >= 3;
    // A mission with its own spawn overrides the house spots, and so does a test run unless it
    // asks for the opening.
    if (map_id == "home" && !has_spawn && (!_is_test() || has_arg("opening"))) {
        if (opening || has_arg("opening")) return {OPENING_SPOT, 0.0f};
        return {Vec3(4.0f, 0.2f, 15.0f), 0.0f};
    }
    if (has_spawn) {
        const Json& s = (*q)["spawn"];
        // Spawn arrays hold x, z, height and an optional yaw in degrees: [4, 15, 1, 90] becomes
        // the position (4, 1.2, 15) and a yaw of about 1.57.
        Vec3 pos(s[0].get<double>(), s[2].get<double>() + 0.2, s[1].get<double>());
        float yaw = s.size() >= 4 ? eng::deg_to_rad((float)s[3].get<double>()) : 0.0f;
        return {pos, yaw};
    }
    for (const MapEntry& m : data.markers)
        if (MapData::text(*m, "type", "") == "start") return {MapData::pos_of(*m) + Vec3(0, 0.2f, 0), 0.0f};
    return {Vec3(0.0f, 2.0f, 0.0f), 0.0f};
}

// The path is stored even when nothing will sound, because the song card reads it. With --no-music
// or a song that does not load, `music` stays null, which its readers have to allow for.
void GreyboxMain::_start_music(const std::string& path) {
    music_path = path;
    if (has_arg("no-music")) return;
    eng::Ref<eng::AudioStream> stream = load_song(path);
    if (!stream) return;
    stream->set_loop(true);
    music = add<eng::AudioStreamPlayer>();
    music->set_name("Music");
    music->set_bus("Music");
    music->set_stream(stream);
    // The start offset comes from the `song` argument, which _step_music may have filled from the
    // mission; a negative one is raised to 0.
    music->play(std::max(0.0, arg_num("song", 0.0)));
}

void GreyboxMain::_make_weather(const MapEntry& q) {
    const Json& w = data.root.contains("weather") ? data.root["weather"] : Json();
    std::string kind = w.is_object() ? MapData::text(w, "kind", "") : "";
    std::string name = w.is_object() ? lower(MapData::text(w, "name", "")) : "";
    // An explicit kind decides by itself. Without one, a name containing "thunder" in any case
    // still counts as a storm; anything else gets no weather object, and the Ghost Steps are
    // switched on once for good.
    if (kind.empty() && name.find("thunder") == std::string::npos) {
        builder->set_ghosts(true);
        return;
    }
    auto weather_owner = std::make_unique<GreyboxWeather>();
    weather = weather_owner.get();
    weather->kind = kind.empty() ? "storm" : kind;
    weather->builder = builder.get();
    // The song player, camera and hero are passed as functions, so the weather sees the current
    // pointer at each call, not the one held when it was made.
    weather->music_getter = [this] { return music; };
    weather->sun = sun;
    weather->env = env;
    weather->sky_mat = sky_mat;
    weather->camera_getter = [this]() -> eng::Camera3D* {
        return get_world_3d()->ext<eng::RenderScene>().get_current_camera(nullptr);
    };
    weather->player_getter = [this]() -> eng::Node3D* { return player; };
    const Json& look = data.root.contains("look") ? data.root["look"] : Json();
    if (look.is_object() && look.contains("fog") && look["fog"].is_array() && look["fog"].size() >= 2)
        weather->fog_range = eng::Vec2(look["fog"][0].get<double>(), look["fog"][1].get<double>());
    weather->force_ghosts = has_arg("ghosts");
    // The same offset the music starts from, so both begin at one point of the song.
    weather->start_at = arg_num("song", 0.0);
    if (dresser) weather->palette = dresser->weather_palette();
    // Ownership moves to the scene tree here; the `weather` member stays a plain pointer to the
    // same object, and setup follows once the object is in the tree.
    add(std::move(weather_owner));
    std::string cues = MapData::text(*q, "cues", "");
    // A mission may name its own cue sheet; otherwise the map id selects it.
    weather->setup(CueSheet::path_for(cues.empty() ? map_id : cues));
}

// Needs the rules: while `rules` is null, both wind and patrol paths are passed over without a
// message.
void GreyboxMain::_make_path_objects() {
    for (const MapEntry& path : data.paths) {
        std::string kind = MapData::text(*path, "kind", "");
        if (kind == "wind" && rules) {
            Vec3 probe = WindLane::probe_from(*path);
            WindLane* lane = add(WindLane::make(path, _ground_at(probe.x, probe.z, probe.y)));
            rules->add_wind(lane);
            continue;
        }
        if (kind != "patrol" || !rules) continue;
        // The ground search starts 3 m above the path's height, so a path at y = 10 probes down
        // from 13 and finds its own floor, not a roof far above. Without a height it starts at
        // 400.
        double probe_y = MapData::num(*path, "y", 397.0) + 3.0;
        std::vector<Vec3> points;
        if (path->contains("pts") && (*path)["pts"].is_array())
            for (const Json& p : (*path)["pts"]) {
                // A malformed point is left out and the others still form the patrol. Points are x
                // and z; the height comes from the ground below.
                if (!p.is_array() || p.size() < 2 || !p[0].is_number() || !p[1].is_number()) continue;
                double x = p[0].get<double>(), z = p[1].get<double>();
                points.emplace_back(x, _ground_at(x, z, probe_y), z);
            }
        rules->add_patrol(points);
    }
}

// The place is taken by value because the coroutine outlives the caller's string while it waits
// 0.8 seconds.
eng::Task GreyboxMain::_song_card(std::string place) {
    co_await eng::seconds(0.8);
    moments->song_card(music_path, place);
}

// Assigning the mask replaces every other layer bit, and 1u << 1 is the bit of layer 2. Nodes
// added to the hero afterwards are not covered until the next call.
void GreyboxMain::_player_layer() {
    if (!player) return;
    player->for_each_descendant([](eng::Node* n) {
        if (auto* v = dynamic_cast<eng::VisualInstance3D*>(n)) v->layers = 1u << 1;
    });
}

// For a title "World 1: Old Docks" this gives "Old Docks"; a title without a colon is used whole.
// The song card takes the other half.
std::string GreyboxMain::_place_name() const { return strip(after_first(data.title(map_id), ':')); }

void GreyboxMain::_loading_step(double fraction, const std::string& text) {
    Transition* t = Transition::instance();
    if (t && t->active) t->step(fraction, text);
}

eng::Task GreyboxMain::_f(int n) {
    for (int i = 0; i < n; ++i) co_await eng::next_tick();
}

// _start is a coroutine, so _ready can return while steps are still waiting. _ready_done, not the
// end of _ready, tells that the session can be played.
void GreyboxMain::_ready() { eng::start(this, _start()); }

// The steps themselves stand in StartupSteps::TABLE; this only walks it.
eng::Task GreyboxMain::_start() {
    for (const StartupSteps::Step& s : StartupSteps::TABLE) {
        // The condition is tested right before its step, so it sees what the earlier steps have
        // set.
        if (s.when && !s.when(*this)) continue;
        // The text goes up before the work it describes; a negative fraction leaves the loading
        // screen as it was.
        if (s.fraction >= 0.0) _loading_step(s.fraction, StartupSteps::loading_text(s, *this));
        if (s.run) (this->*s.run)();
        // A step cannot return from this coroutine, so it raises the flag through _stop_startup.
        // It is tested again after the wait, since it may have been raised meanwhile.
        if (_startup_stopped) co_return;
        if (s.wait) {
            co_await (this->*s.wait)();
            if (_startup_stopped) co_return;
        }
    }
}

// The flag is what ends _start; quitting the tree alone would not stop the remaining steps. A
// negative code leaves the exit code to whoever has already asked for one.
void GreyboxMain::_stop_startup(int exit_code) {
    _startup_stopped = true;
    if (exit_code >= 0)
        if (eng::SceneTree* tree = get_tree()) tree->quit(exit_code);
}

// ============================================================ start-up steps, in table order

void GreyboxMain::_step_actions() { InputSetup::ensure(); }

void GreyboxMain::_step_args() {
    args = parse_args(user_args);
    // A test this build lacks, or one that may not run on this profile, is refused before
    // anything is written.
    if (_selftest_unavailable() || _selftest_refused()) return _stop_startup(-1);
    // The arguments are parsed again on every load, so the one-time ones must also be taken out
    // again on each load after the first.
    bool first_start = !g_once_args_used;
    g_once_args_used = true;
    if (!first_start) {
        args.erase("newgame");
        args.erase("opening");
        // The track chosen in the Tracklist travels in the `mission` field, and _step_mission
        // would otherwise overwrite it with the argument.
        args.erase("mission");
        // Else the finished prologue's way to the hub is sent back to the house again.
        args.erase("prologue");
    }
    Game* game = Game::instance();
    // Wiping is limited to profiles whose name begins with "t_": "t_demo" is cleared, while with
    // "slot1" the argument has no effect.
    if (has_arg("newgame") && game && game->profile.rfind("t_", 0) == 0) {
        game->wipe();
        opening = true;
    }
}

void GreyboxMain::_step_map_choice() {
    Game* game = Game::instance();
    // A map handed over by the previous load beats --map. It is cleared at once, so a later reload
    // without a hand-over falls back to the argument or the hub.
    map_id = lower(!next_map.empty() ? next_map : arg_text("map", "hub"));
    next_map.clear();
    if (map_id == "hub") {
        // A profile that saw the opening but did not finish the prologue is due as well, so
        // leaving halfway leads back to the house. The two prologue arguments force this even in a
        // test run.
        bool prologue_due = game && (opening || (game->flag("opening_seen") && !game->flag("prologue_done")));
        if (has_arg("prologue-bot") || has_arg("prologue") || (!_is_test() && prologue_due)) map_id = "home";
    }
}

void GreyboxMain::_step_load_map() {
    data = MapData::load_map(map_id);
    if (!data) {
        _fatal = 1;
        return _stop_startup(1);
    }
    // The record is taken over just for the map it was made for, and the hand-over field is
    // emptied either way, so an old record cannot affect a later load.
    if (resume.is_object() && resume.value("map", std::string()) == map_id) _resume = resume;
    resume = Json::object();
}

void GreyboxMain::_step_mission() {
    Game* game = Game::instance();
    if (args.contains("mission")) mission = arg_text("mission");
    bool mission_known = false;
    for (const MapEntry& m : data.missions)
        if (MapData::text(*m, "id", "") == mission) mission_known = true;
    // An id the map does not list, or any mission on the hub, turns into free play before the
    // filter runs.
    if (map_id == "hub" || !mission_known) mission.clear();

    // Filtering comes before the marker table and the build, so both see the same reduced map.
    // Without a Game an empty progression is used.
    data = WorldStructure::filter(data, mission, game ? game->progress() : Progression{});
    for (const MapEntry& m : data.missions) {
        std::string marker = MapData::text(*m, "marker", "");
        if (!marker.empty()) missions[marker] = m;
    }
}

// A file that is absent, or whose text does not parse to an object, leaves _dialogue an empty
// object.
void GreyboxMain::_step_dialogue() {
    auto path = eng::data_path("design/dialogue/" + map_id + ".json");
    if (!path) return;
    std::optional<Json> d = eng::parse_json(eng::read_file(*path).value_or(""));
    if (d && d->is_object()) _dialogue = *d;
}

void GreyboxMain::_step_builder() { builder = std::make_unique<GreyboxBuilder>(this); }

void GreyboxMain::_step_build() { builder->build(data); }

void GreyboxMain::_step_markers() { builder->build_markers(data); }

void GreyboxMain::_step_teleports() {
    for (const MapEntry& m : data.markers) {
        std::string type = MapData::text(*m, "type", "");
        if (std::find(TELEPORT_ORDER.begin(), TELEPORT_ORDER.end(), type) != TELEPORT_ORDER.end()) _teleports.push_back(m);
    }
    // The stable sort keeps map order among markers of one type: enemy, tape A, start, tape B
    // becomes start, tape A, tape B, enemy. The search in `rank` always succeeds, because unlisted
    // types were left out above.
    std::stable_sort(_teleports.begin(), _teleports.end(), [](const MapEntry& a, const MapEntry& b) {
        auto rank = [](const MapEntry& m) {
            auto t = MapData::text(*m, "type", "");
            return std::find(TELEPORT_ORDER.begin(), TELEPORT_ORDER.end(), t) - TELEPORT_ORDER.begin();
        };
        return rank(a) < rank(b);
    });
}

void GreyboxMain::_step_hero() {
    player = add<QZ5Player>();
    builder->player_ref = player;
    add<LandingRing>()->player = player;
    add_with<PlayerSounds>([&](PlayerSounds* sounds) {
        sounds->player = player;
        // The fountain is looked up at each call and may be null, so a map without one answers
        // nullopt.
        sounds->_fountain = [this]() -> std::optional<PlayerSounds::Basin> {
            if (!fountain) return std::nullopt;
            return PlayerSounds::Basin{fountain->R_BASIN, fountain->RIM_W};
        };
    });
}

void GreyboxMain::_step_presenters() {
    moments = add_with<Moments>([&](Moments* moments) {
        moments->main = this;
    });
    // Inside this lambda `moments` is the member, read when a tape is won; in the setup callbacks
    // above and below, a parameter of the same name hides the member.
    _tape_moment = [this](Vec3 at, std::string name) { return moments->tape_get(at, name); };
    pulse = add_with<SongPulse>([&](SongPulse* pulse) {
        pulse->main = this;
        // `tests` is null when no self-test table was installed, so it is checked before it is
        // asked.
        pulse->heard_headless = tests && tests->hears_beat(args);
    });
    aura = add_with<ThreatAura>([&](ThreatAura* aura) {
        aura->main = this;
        aura->_targeting = [](eng::Node3D* n) {
            auto* sp = dynamic_cast<Spirit*>(n);
            return sp && sp->targeting();
        };
        // A node that is no Boss counts as alive; a defeated boss is the one case that answers
        // false.
        aura->_alive = [](eng::Node3D* n) {
            auto* b = dynamic_cast<Boss*>(n);
            return !b || b->alive;
        };
    });
}

void GreyboxMain::_step_track_names() {
    add_with<AreaNames>([&](AreaNames* names) {
        names->main = this;
    });
}

void GreyboxMain::_step_shade_pools() {
    add_with<FlareShade>([&](FlareShade* shade) {
        shade->main = this;
    });
}

void GreyboxMain::_step_layer_timers() {
    // Each pass reaches the visual parts that exist at that moment, so the second picks up those
    // added after the first.
    for (double at : {0.1, 1.5}) {
        auto timer = eng::create_timer(*get_tree(), at);
        timer->timeout.connect(this, [this] { _player_layer(); });
    }
}

void GreyboxMain::_step_visual() {
    vis = player->add<QZ5Visual>();
    vis->setup(player);
    player->kill_y = data.kill_y();
}

void GreyboxMain::_step_spawn() {
    auto [pos, yaw] = _spawn_point();
    // The position is also stored as the hero's spawn, besides moving the hero there now.
    player->spawn = pos;
    player->teleport(pos, yaw);
}

void GreyboxMain::_step_camera() {
    cam = add<QZ5Camera>();
    cam->setup(player);
    if (cam->cam) cam->cam->make_current();
}

void GreyboxMain::_step_hero_signals() {
    player->bass_drop.connect(this, [this](Vec3 at, double radius) { _on_bass_drop(at, radius); });
    player->strike.connect(this, [this](Vec3 at, double radius, std::string kind) { _on_strike(at, radius, kind); });
}

void GreyboxMain::_step_ghost_coop() {
    ghost = add<GhostRun>();
    ghost->player = player;
    coop = add_with<Coop>([&](Coop* coop) {
        coop->main = this;
        coop->_strike_to = [this](Vec3 c, double r, std::string k) { _on_strike(c, r, k, false); };
        coop->_slam_to = [this](Vec3 at, double r) { _on_bass_drop(at, r, false); };
        // Start on the pause menu belongs to the menu, not to a join.
        coop->_pause_menu_shown = [this] { return pause_menu && pause_menu->visible(); };
    });
}

void GreyboxMain::_step_outfit() { Outfits::wear(Outfits::current(), player, vis); }

void GreyboxMain::_step_music() {
    _mission_entry = WorldStructure::mission_of(data, mission);
    const MapEntry& q = _mission_entry;
    // The mission's offset is written into the arguments as text, so _start_music and the weather
    // read one value: 42.5 is stored as "42.500000" and read back as 42.5. A --song argument wins.
    // This must happen before _start_music.
    if (q->contains("song_at") && !has_arg("song")) args["song"] = std::to_string(MapData::num(*q, "song_at", 0.0));
    std::string song = MapData::text(*q, "music", "");
    // The mission's song comes first, then the map's, then a fixed one: "w1" has its own, and
    // other maps share the hub's.
    if (song.empty()) song = data.text("music", "");
    if (song.empty()) song = map_id == "w1" ? "assets/music/vanto.mp3" : HUB_SONG;
    _start_music(song);
}

void GreyboxMain::_step_weather() { _make_weather(_mission_entry); }

void GreyboxMain::_step_pause_menu() {
    pause_menu = add_with<PauseMenu>([&](PauseMenu* pause_menu) {
        pause_menu->in_world = map_id != "hub" && map_id != "lab";
    });
    pause_menu->resumed.connect(this, [this] { _update_help(); });
    pause_menu->outfit_chosen.connect(this, [this](std::string id) {
        Outfits::wear(id, player, vis);
        const Outfit& o = Outfits::info(id);
        say(o.name + "\n" + o.power, 3.0);
    });
    pause_menu->go_hub.connect(this, [this] { _go_hub(); });
    pause_menu->restart_world.connect(this, [this] { _restart(); });
    pause_menu->ghost_chosen.connect(this, [this](std::string id) { _play_ghost(id); });
    pause_menu->tracklist_requested.connect(this, [this] { _open_tracklist(); });
}

void GreyboxMain::_step_speech_bubbles() {
    bubbles = add<SpeechBubbles>();
    // The end of the speech gives control back to the hero, whoever locked it.
    bubbles->finished.connect(this, [this](std::string) {
        if (player) player->input_locked = false;
    });
}

void GreyboxMain::_step_photo_mode() {
    photo = add<PhotoMode>();
    photo->closed.connect(this, [this] {
        // With --hide-hud the layer stays hidden after photo mode too.
        if (_hud_layer && !has_arg("hide-hud")) _hud_layer->show();
    });
}

void GreyboxMain::_step_help_refresh() {
    if (Settings* settings = Settings::instance()) {
        settings->device_changed.connect(this, [this](std::string) { _update_help(); });
        settings->changed.connect(this, [this] { _update_help(); });
    }
}

void GreyboxMain::_step_mouse() {
    // Play captures the mouse; a test session leaves it free.
    eng::Input::singleton().set_mouse_mode(_is_test_session() ? eng::MouseMode::visible : eng::MouseMode::captured);
}

void GreyboxMain::_step_playtest_log() {
    plog = add<PlaytestLog>();
    // The log object exists in test sessions as well, so `plog` can be used without a null test,
    // but it is not started there.
    if (!_is_test_session()) plog->start(player, map_id);
}

void GreyboxMain::_step_fall() {
    // The rules come two ticks later; the fall waits for them.
    player->fell_out.connect(this, [this] {
        if (rules) rules->fell();
    });
}

eng::Task GreyboxMain::_step_two_ticks() {
    co_await _f(1);
    co_await _f(1);
}

void GreyboxMain::_step_rules() {
    rules = add<WorldRules>();
    rules->setup(this);
    // The victory scene is started as a task of its own, so the rules do not wait for it.
    rules->middleman_victory = [this](Boss* b) { eng::start(this, middleman_victory(b)); };
    // A dressed world is drawn a little richer; the mute effect still drains it from there.
    if (dresser) rules->base_saturation = 1.3;
}

void GreyboxMain::_step_drops() {
    // The CDs have to be laid first: a resume record then takes away those it lists as taken.
    _place_drops();
    if (!_resume.empty()) _resume_drops(_resume);
}

void GreyboxMain::_step_mirror_puddles() {
    for (const MapEntry& m : data.markers)
        if (MapData::text(*m, "type", "") == "weather" && MapData::text(*m, "name", "").rfind("Mirror Puddle", 0) == 0)
            add(MirrorPuddle::make(this, m));
}

void GreyboxMain::_step_tracklist() {
    tracklist = add<Tracklist>();
    tracklist->chosen.connect(this, [this](MapEntry q) { _on_track_chosen(q); });
    // Forgetting the bubble on cancel keeps a later Tracklist choice from being tied to it.
    tracklist->cancelled.connect(this, [this] { _pending_bubble.reset(); });
}

void GreyboxMain::_step_ready() { _ready_done = true; }

// True only after start-up is complete, and false while the pause menu or the Tracklist is
// showing.
bool GreyboxMain::in_play() const {
    if (!_ready_done) return false;
    if (pause_menu && pause_menu->visible()) return false;
    return !(tracklist && tracklist->is_visible());
}

// The spirits first, then the bosses: the threat warning keeps the first of equally near ones.
void GreyboxMain::each_threat(const std::function<void(eng::Node3D*, bool)>& visit) const {
    if (!builder) return;
    // The spirits are held by weak references; one that no longer yields a matching node fails the
    // cast and is skipped.
    for (const auto& ref : builder->spirits)
        if (auto* s = dynamic_cast<eng::Node3D*>(eng::node_from_id(ref.id()))) visit(s, false);
    for (const auto& ref : builder->bosses)
        if (auto* b = dynamic_cast<eng::Node3D*>(eng::node_from_id(ref.id()))) visit(b, true);
}

double GreyboxMain::rain() const { return weather ? weather->rain() : 0.0; }

const std::string& GreyboxMain::flare_state() const {
    // The function returns a reference, so a world without weather needs a string that outlives
    // the call.
    static const std::string none;
    return weather ? weather->flare_state : none;
}

// The pointer leads into the builder's own table and is null for an unknown id. Use it at once
// instead of keeping it, as it is valid just while that entry exists.
std::vector<eng::WeakRef<eng::StaticBody3D>>* GreyboxMain::mirror_platforms(const std::string& id) const {
    if (!builder) return nullptr;
    auto it = builder->mirrors.find(id);
    return it == builder->mirrors.end() ? nullptr : &it->second;
}

eng::Task GreyboxMain::_step_close_loading() {
    // Copied before the early return, because _step_run_clock clears from_world and the song card
    // still needs to know.
    _back_home = from_world;
    Transition* t = Transition::instance();
    if (!t || !t->active) co_return;
    // The banner waits until the loading screen has finished, so it does not play behind it.
    co_await t->done();
    if (map_id == "hub" && from_world && !_is_test_session())
        moments->banner("ZOZ ODU ZIDUZ", eng::Color::html("b8c0ff"), 1.4, 90);
}

void GreyboxMain::_step_song_card() {
    // --songcard-shot lifts the test-session rule alone. A resumed world, a return to the hub, an
    // opening or a wanted prologue still suppresses the card.
    if ((!_is_test_session() || has_arg("songcard-shot")) && !music_path.empty() && _resume.empty() && !_back_home &&
        !opening && !(map_id == "home" && _prologue_wanted())) {
        std::string place = strip(MapData::before_first(data.title(map_id), ':'));
        eng::start(this, _song_card(place));
    }
}

void GreyboxMain::_step_run_clock() {
    // Read while from_portal is still set. The first load of a bubble test is not reached through
    // a portal, so it plays on; the world behind the bubble reports and ends the run.
    _bubble_report = has_arg("bubbletest") && from_portal;
    from_world = false;
    ghost->restart();
    // The stored ghost target is dropped before the choices are refreshed.
    if (Game* game = Game::instance(); game && game->data.is_object()) game->data.erase("ghost_target");
    _refresh_ghost_choices();
    _mission_entry = WorldStructure::mission_of(data, mission);
}

void GreyboxMain::_step_bubble_report() {
    if (!_bubble_report) return;
    Game* game = Game::instance();
    std::printf("WORLD LOADED %s mission=%s save=%s\n", map_id.c_str(), mission.c_str(),
                game ? game->profile.c_str() : "");
    // Pushes the report out before the quit is requested, so a reader of the output gets it
    // without waiting for the process to end.
    std::fflush(stdout);
    _stop_startup(0);
}

void GreyboxMain::_step_last_slot() {
    Game* game = Game::instance();
    if (Settings* settings = Settings::instance(); settings && game && game->profile.rfind("slot", 0) == 0 &&
                                                   settings->get_value("last_slot").as_string("") != game->profile)
        settings->set_value("last_slot", game->profile);
}

// Keeps the answer for the later steps, since _step_opening_clear resets the field; left set, it
// would carry the opening into the next load.
void GreyboxMain::_step_opening_due() { _opening_due = opening && map_id == "home" && !_is_test_session(); }

void GreyboxMain::_step_opening_clear() { opening = false; }

void GreyboxMain::_step_restore_p2() {
    if (_resume.contains("p2")) coop->restore(_resume["p2"]);
}

// A resumed world announces the change, a set piece gets no text here, and free play shows the
// map's title. A named mission shows its name and goal.
void GreyboxMain::_step_arrival() {
    const MapEntry& q = _mission_entry;
    if (!_resume.empty()) {
        moments->banner(_resume.value("say", std::string("THE WORLD CHANGED")), eng::Color::html("ffcf3a"), 2.2, 72);
        say(_resume.value("say_more", std::string()), 5.0);
    } else if (_opening_due || has_arg("opening") || prologue || prologue_outro || has_arg("outro-shot")) {
        // the set piece speaks for itself
    } else if (!q || q->empty() || !q->contains("name")) {
        std::string sub = data.subtitle();
        say(data.title(map_id) + (sub.empty() ? "" : "\n" + sub), 6.0);
    } else {
        say(MapData::text(*q, "name", "") + "\n" + MapData::text(*q, "goal", ""), 6.0);
    }
}

void GreyboxMain::_step_first_visit() {
    Game* game = Game::instance();
    const Json& intro = data.get("intro");
    // An intro may be a list or an object, and an empty one of either kind counts as none.
    bool has_intro = intro.is_array() ? !intro.empty() : (intro.is_object() && !intro.empty());
    // The seen flag is kept per map, "intro_w1" for "w1". It is only read here, and from_portal is
    // cleared afterwards so the next load starts without it.
    _first_visit = from_portal && !_is_test_session() && has_intro && game && !game->flag("intro_" + map_id);
    from_portal = false;
}

void GreyboxMain::_step_choose_set_piece() {
    // Gathers the facts into a plain record, so choose_set_piece can decide the precedence without
    // a running world. It must come after the steps that set _opening_due, `prologue` and
    // _first_visit.
    const MapEntry& q = _mission_entry;
    SetPieceCase c;
    c.test_session = _is_test_session();
    c.opening_load = _opening_due;
    c.opening_arg = has_arg("opening");
    c.prologue_due = prologue != nullptr;
    c.hub = map_id == "hub";
    c.outro_due = prologue_outro || has_arg("outro-shot");
    c.first_visit = _first_visit;
    c.has_cam = q && q->contains("cam");
    c.rebuild = !_resume.empty();
    _set_piece = choose_set_piece(c);
}
