// The world controller: the root of the one world scene that plays every map. It reads the
// hand-over fields and arguments, loads and builds the map, creates the hero and every
// component of the session in a fixed order, then runs the session's frame and physics steps.
#pragma once

#include "core/game_args.h"
#include "core/world_handover.h"
#include "core/world_scene.h"
#include "dress/dress_world.h"
#include "engine/scene/node3d.h"
#include "engine/task/task.h"
#include "greybox/map_data.h"
#include "story/story_world.h"

#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace eng {
class Area3D;
class AudioStreamPlayer;
class Camera3D;
class CanvasLayer;
class DirectionalLight3D;
class Label;
class Mesh;
class Environment;
class ProceduralSkyMaterial;
}  // namespace eng

class AreaNames;
class Boss;
class Fountain;
class Coop;
class GhostRun;
class GreyboxWeather;
class Moments;
class PauseMenu;
class PhotoMode;
class SongPulse;
class SpeechBubbles;
class Tracklist;
class WorldRules;
class WorldDresser;
class GreyboxBuilder;
class PlaytestLog;
class Prologue;
class QZ5Camera;
class QZ5Player;
class QZ5Visual;
class ThreatAura;

class GreyboxMain : public eng::Node3D, public WorldScene, public WorldHandover, public StoryWorld,
                    public DressWorld {
public:
    GreyboxMain();
    ~GreyboxMain() override;

    // --- hand-over fields (next_map, mission, from_world, from_portal, opening,
    // prologue_outro, resume): they outlive scene reloads, see WorldHandover

    static constexpr const char* HUB_SONG = "assets/music/brimlow.ogg";
    static const std::vector<std::string> TELEPORT_ORDER;
    static const eng::Vec3 OPENING_SPOT;

    // The user part of the command line as the session reads it (the one rule of eng::Args):
    // "--a=b=c" → a: "b=c", "--c" → c: true.
    static eng::Json parse_args(const std::vector<std::string>& user_args) { return GameArgs::parse(user_args); }
    // Where the game's arguments come from: the run's user arguments (GameArgs::user; tests
    // set their own).
    static std::vector<std::string>& user_args;

    // --- what the components read
    std::string map_id;
    Map data;
    std::map<std::string, MapEntry> missions;  // tape marker id -> mission
    eng::Json args = eng::Json::object();
    std::unique_ptr<GreyboxBuilder> builder;
    // The dressing pass of this load; null for a grey-box world (no `dress_zones`, or --nodress).
    std::unique_ptr<WorldDresser> dresser;
    QZ5Player* player = nullptr;
    QZ5Camera* cam = nullptr;
    QZ5Visual* vis = nullptr;
    GhostRun* ghost = nullptr;
    ThreatAura* aura = nullptr;
    Coop* coop = nullptr;
    Moments* moments = nullptr;
    SongPulse* pulse = nullptr;
    Fountain* fountain = nullptr;  // the hub's plaza, when the map has a `fountain`
    GreyboxWeather* weather = nullptr;  // null for a world without weather
    SpeechBubbles* bubbles = nullptr;
    PhotoMode* photo = nullptr;
    PauseMenu* pause_menu = nullptr;
    WorldRules* rules = nullptr;  // from two physics ticks after the start
    Tracklist* tracklist = nullptr;
    PlaytestLog* plog = nullptr;
    Prologue* prologue = nullptr;  // on "home" while the prologue plays
    eng::Json counts = {{"tape", 0}, {"entry", 0}, {"drop", 0}};
    eng::Json totals = {{"tape", 0}, {"entry", 0}, {"drop", 0}};
    std::string music_path;
    eng::AudioStreamPlayer* music = nullptr;  // the song player; null without music
    // The world's environment, sun and sky (made by _environment before the builder runs).
    std::shared_ptr<eng::Environment> env;
    eng::DirectionalLight3D* sun = nullptr;
    std::shared_ptr<eng::ProceduralSkyMaterial> sky_mat;
    bool in_scene = false;
    int64_t ending_until = 0;
    bool _ready_done = false;
    bool in_play() const override;
    // What the hero's companions ask (HeroWorld).
    QZ5Player* hero() const override { return player; }
    QZ5Camera* hero_cam() const override { return cam; }
    eng::Node3D* world_root() override { return this; }
    bool started() const override { return _ready_done; }
    const std::string& world_map() const override { return map_id; }
    bool in_set_piece() const override { return in_scene; }
    void each_threat(const std::function<void(eng::Node3D*, bool)>& visit) const override;
    // What the weather objects ask (ObjectWorld).
    const Map& world_data() const override { return data; }
    double rain() const override;
    const std::string& flare_state() const override;
    std::vector<eng::WeakRef<eng::StaticBody3D>>* mirror_platforms(const std::string& id) const override;
    // What the world's screens ask (ScreenWorld).
    MapEntry mission_of(const std::string& marker_id) const override;
    const eng::Json& world_counts() const override { return counts; }
    const eng::Json& world_totals() const override { return totals; }
    // What the story pieces ask (StoryWorld).
    eng::AudioStreamPlayer* song_player() const override { return music; }
    SpeechBubbles* speech() const override { return bubbles; }
    PauseMenu* pause() const override { return pause_menu; }
    const eng::Json& world_args() const override { return args; }
    double base_saturation() const override;
    void set_base_saturation(double s) override;
    void prologue_over(const Prologue* p) override {
        if (prologue == p) prologue = nullptr;
    }
    // What the dressing asks (DressWorld; the map, its id and the root as above).
    eng::Environment* world_env() const override { return env.get(); }
    eng::DirectionalLight3D* world_sun() const override { return sun; }
    eng::ProceduralSkyMaterial* world_sky() const override { return sky_mat.get(); }
    SongPulse* song_pulse() const override { return pulse; }
    const std::vector<eng::WeakRef<eng::Node3D>>* spinners() const override;
    bool _test_running = false;
    eng::Json _dialogue = eng::Json::object();
    eng::Json _resume;  // this session's resume record, empty when none
    std::vector<MapEntry> _teleports;
    int _tp_index = -1;

    // The HUD layer and its labels: debug overlay, message line, interaction prompt, help.
    eng::CanvasLayer* _hud_layer = nullptr;
    eng::Label* _hud = nullptr;
    eng::Label* _msg = nullptr;
    eng::Label* _prompt = nullptr;
    eng::Label* _help = nullptr;
    // What the hero stands at, set by the touch dispatch.
    MapEntry _near_npc, _near_portal;
    bool _near_wardrobe = false, _near_exit = false;
    std::map<std::string, eng::WeakRef<eng::Node3D>> _speakers;
    bool _fly = false;
    double _fps = 60.0;

    // The message line.
    std::string _msg_text;
    double _msg_time = 0.0;
    double _pickup_block = 0.0;
    double _spin = 0.0;

    // Self-test harness (greybox_main_tests.cpp).
    std::vector<std::string> _mt_results;
    int _mt_fail = 0;
    // The actions a test may hold; every reset lets go of all of them.
    static const std::vector<std::string> MT_ACTIONS;
    // Bass Drops landed and strikes thrown by the hero; only tests read them, as differences.
    int _slams = 0;
    int _strikes = 0;
    // One measured jump: height gained and the state name two ticks after the press.
    struct MtPeak {
        double height = 0.0;
        std::string kind;
    };

    bool has_arg(const std::string& key) const override {
        GameArgs::expect_listed(key);
        return args.contains(key);
    }
    std::string arg_text(const std::string& key, const std::string& def = "") const;
    double arg_num(const std::string& key, double def = 0.0) const;

    std::string mission_id(const std::string& marker_id) const override;
    bool _is_test() const;
    bool _is_test_session() const;
    // Start position and yaw.
    std::pair<eng::Vec3, float> _spawn_point() const;
    void _start_music(const std::string& path);
    // The song-driven weather, or the Ghost Steps for good in a world without weather.
    void _make_weather(const MapEntry& mission_entry);
    eng::Task _song_card(std::string place);
    // The patrols of the map's paths, handed to the rules.
    void _make_path_objects();
    // Every visual part of the hero on render layer 2 only.
    void _player_layer();
    void say(const std::string& text, double secs) override;
    // HUD layer and labels (greybox_main_frame.cpp).
    void _make_hud();
    void _update_help();
    void _update_hud();
    void _talk(const MapEntry& m);
    void _jump_marker(int step);
    // Is a developer key allowed: only with --dev.
    bool _dev() const { return has_arg("dev"); }
    // Loading-screen steps during start-up; nothing when no loading screen shows.
    void _loading_step(double fraction, const std::string& text);

    // Environment, ambience and border walls (greybox_main_environment.cpp).
    void _environment();
    void _ambience();
    void _border_walls();
    // The looping bed of a map at -20 dB; "" for a map without one.
    static std::string _ambience_bed(const std::string& map_id);
    // The ground the border walls enclose: the union of the areas, else of the block
    // footprints grown by 10 m; false when neither gives one.
    static bool _border_rect(const Map& map, PlanarRect& out);

    // Waits n physics ticks; returns at once when the controller has left the scene.
    eng::Task _f(int n = 1);
    // Lets go of MT_ACTIONS, teleports the hero facing yaw, aims the camera, waits 12 ticks.
    eng::Task _mt_reset(eng::Vec3 pos, double yaw);
    void _mt_check(const std::string& name, bool ok, const std::string& detail);
    // Holds Jump until the apex and waits for the landing (at most 400 ticks).
    eng::Task _mt_jump_peak(MtPeak& out);
    // The camera the tests steer (`cam`); null before it is made.
    QZ5Camera* _mt_camera() const;
    // The self-tests a run may ask for. Their table sits above the session, so the game's
    // start-up installs it; without one no argument starts a test.
    struct Tests {
        virtual ~Tests() = default;
        // The FAIL line of a test or capture this build does not have, else nullopt.
        virtual std::optional<std::string> unavailable(const eng::Json& args) const = 0;
        // The FAIL line that refuses the run before it may write anything, else nullopt.
        virtual std::optional<std::string> refusal(const eng::Json& args, const std::string& profile) const = 0;
        // Starts the test the arguments ask for, watched; nothing when they ask for none.
        virtual void start(GreyboxMain& main) = 0;
        // Simulated seconds the prologue's own test runs may take.
        virtual double prologue_budget_s() const = 0;
        // Whether the test the arguments ask for reads the beat pulse.
        virtual bool hears_beat(const eng::Json& args) const = 0;
    };
    static inline Tests* tests = nullptr;
    // Refuses a test run that may not write to this profile or lacks its capture path: prints
    // the FAIL line and ends the run with 1. Called as soon as the arguments are read.
    bool _selftest_refused();
    // A test or capture this build does not have: prints its FAIL line and ends the run with 1.
    bool _selftest_unavailable();

    // --- Pickups: the touch dispatch, Master Tapes, Journal Entries, parts, reveals and the
    // hero's hit handlers (greybox_main_pickups.cpp).
    // What the touch dispatch and the hit handlers hand to the world rules; null until the
    // rules exist, and parts, rifts and hits then reach nobody.
    struct RulesSeam {
        virtual ~RulesSeam() = default;
        virtual void rift(const MapEntry& marker) = 0;
        virtual bool resettable(const std::string& set_name) = 0;
        // `area` is kept (to be handed back) only for a resettable part; null otherwise.
        virtual void part_collected(const MapEntry& marker, eng::Area3D* area) = 0;
        virtual void on_slam(eng::Vec3 pos, double radius) = 0;
        virtual void on_strike(eng::Vec3 center, double radius, const std::string& kind) = 0;
    };
    RulesSeam* _rules_seam = nullptr;
    // The moments presenter's tape moment (cassette, banner, name); empty until it exists,
    // and an award then goes straight to its message.
    std::function<eng::Task(eng::Vec3, std::string)> _tape_moment;
    // The in-place rebuild after a world-changing tape (_rebuild_world); tests swap in their own.
    std::function<void(const eng::Json&)> _rebuild_changed = [this](const eng::Json& c) { _rebuild_world(c); };
    // Player 2's hero while co-op is on; their touches count for Player 1.
    // Milliseconds of the program clock; empty uses the sound service's clock.
    std::function<int64_t()> _ms_clock;

    // Start-up step: connects every touch area, places the figures' speaker anchors, counts
    // the tapes and entries and takes away those the profile owns.
    void _wire_touch_areas();
    void _on_touch(eng::Node3D* body, eng::Area3D* area);
    void _p2_touch(eng::Area3D* area);
    void _touch_other(const MapEntry& marker, eng::Area3D* area);
    void _on_leave(eng::Node3D* body, eng::Area3D* area);
    void _mark_owned(eng::Area3D* area, const MapEntry& marker);
    // Runs across the tape moment and the wait before a world change; callers may await it.
    eng::Task _collect_tape(MapEntry marker, eng::WeakRef<eng::Area3D> area);
    void _tape_already(const MapEntry& marker, const std::string& id, double secs);
    std::string _tapes_left() const;
    void _collect_entry(const MapEntry& marker, eng::Area3D* area);
    void _collect_part(const MapEntry& marker, eng::Area3D* area);
    void _remove_pickup(eng::Area3D* area);
    void _remove_spinner_at(const eng::Vec3& position);
    // Shows a hidden pickup, moved to stand 1 m above `at` when given; false when the id was
    // not (or no longer) hidden, so callers can tell a real reveal from none.
    bool reveal(const std::string& id, std::optional<eng::Vec3> at = std::nullopt) override;
    // The first marker of the filtered map with this id, else an empty object.
    MapEntry marker_by_id(const std::string& id) const;
    // Player 2's moves hit as the hero's do but are not the hero's to count.
    void _on_bass_drop(eng::Vec3 pos, double radius, bool by_hero = true);
    void _on_strike(eng::Vec3 center, double radius, const std::string& kind, bool by_hero = true);
    // A Journal Entry's id: the map id in upper case, a hyphen and the marker id.
    std::string _entry_id(const std::string& marker_id) const;
    // What the world change would do for a tape just won: an empty object when nothing.
    eng::Json _world_change_for(const std::string& tape_id) const;
    // A running self-test or a world, boss or world-change test: no moments, no waits.
    bool _quiet() const;
    bool _is_p2(const eng::Node3D* body) const;
    int64_t _now_ms() const override;

    // --- CDs: trails, bursts, collection and the taken keys (greybox_main_cds.cpp).
    static constexpr double DROP_SPACING = 2.5;
    // CD key text -> true for every CD taken in this world; carried across a world change.
    eng::Json _taken = eng::Json::object();
    int _cd_chain = 0;
    int64_t _cd_last = 0;
    double _cd_pitch = 0.0;  // of the last CD sound; tests read it
    // The world rules' heal and drops_changed; empty until the rules exist.
    std::function<void(int)> _heal;
    std::function<void(int)> _drops_changed;
    // Start-up: lays every "drops" path of the map (after the world rules exist).
    void _place_drops();
    // Start-up with a resume record: frees the trail CDs it lists as taken, restores the
    // count and tells the rules.
    void _resume_drops(const eng::Json& record);
    // Throws n CDs out of `at` in a ring; the world rules call it for crates, stashes, spirits.
    void spawn_drops(eng::Vec3 at, int n);
    eng::Area3D* _drop(eng::Vec3 position, std::shared_ptr<eng::Mesh> mesh);
    // A hero (gold: counts twice) touched a CD.
    void _collect_drop(eng::Area3D* area, bool gold);
    void _drop_taken(eng::Area3D* area);
    std::string _drop_key(eng::Vec3 position) const;
    // Height of the first solid under (x, z) from `from_y` down to -120 m, the hero excluded;
    // 0 when nothing is there.
    double _ground_at(double x, double z, double from_y = 400.0) const;

    // --- Travel: Sound Bubbles, the Tracklist, the three travels, ghost races and the
    // in-place rebuild (greybox_main_travel.cpp).
    MapEntry _pending_bubble;  // the bubble whose Tracklist is open
    MapEntry _pending_from;    // the bubble being dived into
    // A travel or rebuild has asked for the reload: later ones are dropped.
    bool _travelling = false;
    // The map a bubble leads to: its `target`, else "w" and its id less the first letter.
    std::string _portal_target(const MapEntry& marker) const;
    // The Interact press at a bubble: the locked message, the dive or the Tracklist.
    void _enter_bubble(const MapEntry& marker);
    // Start-up, once the Tracklist exists: cages and labels on locked bubbles, the one-time
    // "opened" moment; nothing off the hub.
    void _bubble_locks();
    eng::Task _announce_open(eng::WeakRef<eng::Node3D> bubble, std::string text);
    eng::Node3D* _bubble_node(const MapEntry& marker) const;
    void _ripple(const MapEntry& marker, eng::Vec3 at);
    void _open_tracklist();
    // Tracklist.chosen: an empty entry (or null) is "Just play".
    void _on_track_chosen(const MapEntry& chosen);
    void _enter_world(const std::string& target, const std::string& track);
    void _go_hub();
    void _restart();
    eng::Task _dive(std::string target, std::string track, MapEntry from);
    eng::Task _home_trip();
    // The CD tally of the world being left goes to the profile.
    void _store_drops();
    // Asks for the world scene to reload at the end of the frame.
    void _reload();
    void _refresh_ghost_choices();
    void _play_ghost(const std::string& id);
    // Stores the resume record for this map and reloads it (behind a gold iris in play).
    void _rebuild_world(const eng::Json& change);
    eng::Task _rebuild_trip();

    // --- Story: the camera set pieces, the boss victory and the ending (greybox_main_story.cpp).
    // A camera pose: where it stands, what it looks at, its vertical field of view.
    struct CamKey {
        eng::Vec3 pos, at;
        double fov = 60.0;
    };
    static const std::array<CamKey, 6> OPENING_KEYS;
    static constexpr double OPENING_TIME = 10.0;
    static constexpr double INTRO_SHOT = 1.5;   // seconds per first-visit shot
    static constexpr double HAND_BACK = 1.2;    // the blend onto the hero camera
    static constexpr double OPENING_SHOT_EVERY = 1.5;
    static constexpr const char* ENDING_SONG = "assets/music/beside_the_boy.ogg";
    static const std::vector<std::string> OUTRO_LINES;  // when the dialogue file has none
    static const std::vector<std::string> ENDING_LINES;
    static constexpr int64_t ENDING_QUIET_MS = 27000;

    // Which set piece start-up plays, by precedence: "opening" (then the prologue), "prologue",
    // "outro", "intro", "fly-in" or "" for none.
    struct SetPieceCase {
        bool opening_load = false;   // a new game's first load of the house, no self-test
        bool opening_arg = false;    // --opening
        bool prologue_due = false;   // the prologue component was made
        bool hub = false;
        bool outro_due = false;      // prologue_outro, or --outro-shot=
        bool first_visit = false;    // through a bubble, no test session, an unseen `intro`
        bool test_session = false;
        bool has_cam = false;
        bool rebuild = false;
    };
    static std::string choose_set_piece(const SetPieceCase& c);
    // The flight at time t: progress curve, Catmull-Rom through OPENING_KEYS, smoothstep fov.
    static CamKey opening_pose(double t);
    static double opening_progress(double t);
    // smoothstep(0, 1, x) on a clamped x.
    static double smooth01(double x);
    // Position along the line, orientation along the shortest rotation.
    static eng::Transform3D blend_xform(const eng::Transform3D& a, const eng::Transform3D& b, double k);
    // A camera transform at pos looking at `at`, +y up.
    static eng::Transform3D look_xform(const eng::Vec3& pos, const eng::Vec3& at);
    // The n-th shot of a map's `intro` as (pos, at); false when malformed.
    static bool intro_shot(const eng::Json& intro, size_t i, eng::Vec3& pos, eng::Vec3& at);
    // "opening_%02d.png" for a flight time (rounded, halves up).
    static std::string opening_frame_name(double t);
    // Where the son stands: 1.1 m to the right of a hero at `pos` facing `yaw`.
    static eng::Vec3 son_spot(const eng::Vec3& pos, double yaw);

    eng::Task _play_intro();
    eng::Task _opening_then_prologue();
    eng::Task _play_opening();
    eng::Task _fly_in(std::vector<double> cam6);
    eng::Task _prologue_outro();
    // The opening flight while it runs; the prologue after it waits for it.
    eng::TaskRef _opening_task;
    eng::WeakRef<eng::Camera3D> _intro_cam;
    bool _intro_skip = false;
    // Seconds of the last unpaused frame: the set pieces step by it.
    double _frame_dt = 1.0 / 60.0;

    eng::Task middleman_victory(Boss* boss);
    // The victory test's capture i into its folder; nothing without one.
    eng::Task _victory_shot(int i);
    // Ending (the "ending check" step): the son at every hub load once MM-3 is owned, the
    // lines and song once.
    eng::Task _ending_lines();
    eng::Node3D* _make_son(const eng::Vec3& at, double yaw);
    // The capture runs' shared tail: saves the drawn frame or prints tag's FAIL and quits 1.
    bool _save_drawn(const std::string& tag, const std::string& path);

    void _ready() override;
    void _process(double dt) override;
    void _physics_process(double dt) override;

    // The exit code the start-up asked for when it could not go on (a map that does not load).
    int _fatal = 0;

    // --- Start-up: the steps of StartupSteps::TABLE, in its order, and what they hand on.
    MapEntry _mission_entry;   // the mission played (an empty entry in free play)
    bool _back_home = false;   // came back to the hub from a world
    bool _bubble_report = false;
    bool _opening_due = false;  // a new game's first load of the house plays the opening
    bool _first_visit = false;
    std::string _set_piece;    // "opening", "prologue", "outro", "intro", "fly-in" or ""
    bool _startup_stopped = false;
    // Ends start-up after the current step; with a code >= 0 also ends the run.
    void _stop_startup(int exit_code);
    // The map's title after its first colon, stripped ("Building %s").
    std::string _place_name() const;
    bool _prologue_wanted() const;
    void _step_actions();
    void _step_args();
    void _step_map_choice();
    void _step_load_map();
    void _step_mission();
    void _step_dialogue();
    void _step_builder();
    void _step_build();
    void _step_markers();
    void _fill_fountain();
    void _dress_streets();
    void _step_teleports();
    void _step_hero();
    void _step_presenters();
    void _step_track_names();
    void _step_shade_pools();
    void _step_layer_timers();
    void _step_visual();
    void _step_spawn();
    void _step_camera();
    void _step_hero_signals();
    void _step_ghost_coop();
    void _step_outfit();
    void _step_music();
    void _step_weather();
    void _step_pause_menu();
    void _step_speech_bubbles();
    void _step_photo_mode();
    void _step_help_refresh();
    void _step_mouse();
    void _step_playtest_log();
    void _step_fall();
    eng::Task _step_two_ticks();
    void _step_rules();
    void _step_drops();
    void _step_mirror_puddles();
    void _step_tracklist();
    void _step_ready();
    eng::Task _step_close_loading();
    void _step_song_card();
    void _step_run_clock();
    void _step_bubble_report();
    void _step_last_slot();
    void _step_opening_due();
    void _make_prologue();
    void _step_opening_clear();
    void _step_restore_p2();
    void _step_arrival();
    void _ending_check();
    void _step_first_visit();
    void _step_choose_set_piece();
    void _play_opening_flight();
    void _run_prologue();
    // The walk-in (after the opening, on a new game) and the lessons (greybox_main_prologue.cpp).
    eng::Task _prologue_routine(bool walk_in_first);
    // The skip test ends once the skipped prologue has handed over to the hub.
    void _prologue_skiptest_end();
    void _play_outro();
    void _start_intro();
    void _play_fly_in();
    void _start_selftest();

private:
    eng::Task _start();
};
