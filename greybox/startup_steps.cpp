// The world session's start-up, in order. One row per line, so pieces added side by side
// merge cleanly; the functions live in the controller's topic files.
#include "greybox/startup_steps.h"

#include "greybox/greybox_main.h"

#include <cstdio>

using M = GreyboxMain;
using S = StartupSteps::Step;

namespace {

bool has_weather_kind(const M& m, const char* kind) {
    // The value may be something other than an object, so its shape is tested before `kind` is
    // looked up in it.
    const eng::Json& w = m.data.get("weather");
    // The "" default keeps a weather object without a `kind` from matching a real one: the "shade
    // pools" row asks for "flare" and is then skipped.
    return w.is_object() && MapData::text(w, "kind", "") == kind;
}

// Condition of the "prologue" row, which makes the prologue. The later "prologue run" row does not
// ask this again; it goes by `_set_piece`.
bool on_home_with_prologue(const M& m) {
    // The home map is required in every case. There, either argument is enough by itself, even in
    // a test session; without one, a test session gives false and `_prologue_wanted` is not asked.
    // So home with "prologue-bot" under test is true, home under test with no argument is false,
    // and hub with "prologue" is false.
    return m.map_id == "home" &&
           (m.has_arg("prologue") || m.has_arg("prologue-bot") || (!m._is_test_session() && m._prologue_wanted()));
}

}  // namespace

// clang-format off
const std::vector<S> StartupSteps::TABLE = {
    {.name = "input actions", .run = &M::_step_actions},
    {.name = "arguments", .run = &M::_step_args},
    {.name = "map choice", .run = &M::_step_map_choice},
    {.name = "load map", .run = &M::_step_load_map},
    {.name = "mission", .run = &M::_step_mission},
    {.name = "dialogue", .run = &M::_step_dialogue},
    {.name = "environment", .fraction = 0.12, .text = "Reading the map", .run = &M::_environment},
    {.name = "builder", .run = &M::_step_builder},
    {.name = "areas and blocks", .fraction = 0.2, .text = "Building %s", .run = &M::_step_build},
    {.name = "markers", .fraction = 0.5, .text = "Placing the tapes and CDs", .run = &M::_step_markers},
    {.name = "fountain", .fraction = 0.55, .text = "Filling the fountain", .when = [](const M& m) { return m.data.has("fountain"); }, .run = &M::_fill_fountain},
    {.name = "dressing", .fraction = 0.6, .text = "Dressing the streets", .when = [](const M& m) { return m.data.has("dress_zones") && !m.has_arg("nodress"); }, .run = &M::_dress_streets},
    {.name = "touch areas", .fraction = 0.88, .text = "Lights and weather", .run = &M::_wire_touch_areas},
    {.name = "marker jumps", .run = &M::_step_teleports},
    {.name = "hero", .run = &M::_step_hero},
    {.name = "moments, pulse and aura", .run = &M::_step_presenters},
    {.name = "track names", .when = [](const M& m) { return m.map_id != "hub" && !m.has_arg("hide-hud"); }, .run = &M::_step_track_names},
    {.name = "shade pools", .when = [](const M& m) { return has_weather_kind(m, "flare"); }, .run = &M::_step_shade_pools},
    {.name = "hero layer", .run = &M::_step_layer_timers},
    {.name = "hero look", .run = &M::_step_visual},
    {.name = "border walls", .run = &M::_border_walls},
    {.name = "spawn", .run = &M::_step_spawn},
    {.name = "camera", .run = &M::_step_camera},
    {.name = "hero signals", .run = &M::_step_hero_signals},
    {.name = "ghost run and co-op", .run = &M::_step_ghost_coop},
    {.name = "outfit", .run = &M::_step_outfit},
    {.name = "music", .run = &M::_step_music},
    {.name = "weather", .run = &M::_step_weather},
    {.name = "hud", .run = &M::_make_hud},
    {.name = "pause menu", .run = &M::_step_pause_menu},
    {.name = "speech bubbles", .run = &M::_step_speech_bubbles},
    {.name = "photo mode", .run = &M::_step_photo_mode},
    {.name = "help refresh", .run = &M::_step_help_refresh},
    {.name = "mouse", .run = &M::_step_mouse},
    {.name = "playtest log", .run = &M::_step_playtest_log},
    {.name = "fall", .run = &M::_step_fall},
    {.name = "two physics ticks", .wait = &M::_step_two_ticks},
    {.name = "world rules", .run = &M::_step_rules},
    {.name = "CD trails", .run = &M::_step_drops},
    {.name = "patrols and wind lanes", .run = &M::_make_path_objects},
    {.name = "mirror puddles", .run = &M::_step_mirror_puddles},
    {.name = "tracklist", .run = &M::_step_tracklist},
    {.name = "bubble locks", .run = &M::_bubble_locks},
    {.name = "ready", .run = &M::_step_ready},
    {.name = "ambience", .run = &M::_ambience},
    {.name = "loading closes", .wait = &M::_step_close_loading},
    {.name = "song card", .run = &M::_step_song_card},
    {.name = "run clock", .run = &M::_step_run_clock},
    {.name = "bubble report", .run = &M::_step_bubble_report},
    {.name = "last slot", .run = &M::_step_last_slot},
    {.name = "opening due", .run = &M::_step_opening_due},
    {.name = "prologue", .when = on_home_with_prologue, .run = &M::_make_prologue},
    {.name = "opening cleared", .run = &M::_step_opening_clear},
    {.name = "second player", .run = &M::_step_restore_p2},
    {.name = "arrival message", .run = &M::_step_arrival},
    {.name = "ending check", .when = [](const M& m) { return m.map_id == "hub" && !m._is_test_session(); }, .run = &M::_ending_check},
    {.name = "first visit", .run = &M::_step_first_visit},
    {.name = "set piece", .run = &M::_step_choose_set_piece},
    {.name = "opening", .when = [](const M& m) { return m._set_piece == "opening"; }, .run = &M::_play_opening_flight},
    {.name = "prologue run", .when = [](const M& m) { return m._set_piece == "opening" || m._set_piece == "prologue"; }, .run = &M::_run_prologue},
    {.name = "outro", .when = [](const M& m) { return m._set_piece == "outro"; }, .run = &M::_play_outro},
    {.name = "first-visit intro", .when = [](const M& m) { return m._set_piece == "intro"; }, .run = &M::_play_intro},
    {.name = "mission fly-in", .when = [](const M& m) { return m._set_piece == "fly-in"; }, .run = &M::_play_fly_in},
    {.name = "prologue skip test end", .when = [](const M& m) { return m.map_id == "hub" && m.has_arg("prologue-skiptest"); }, .run = &M::_prologue_skiptest_end},
    {.name = "self-test", .run = &M::_start_selftest},
};
// clang-format on

const StartupSteps::Step* StartupSteps::find(const std::string& name) {
    // Compares the full name, case included, so renaming a row in TABLE also means changing the
    // callers that look it up by text. The first match wins, which is why names have to stay
    // unique. The loop variable is a reference so that the returned address is the row's own and
    // outlives the call.
    for (const Step& s : TABLE)
        if (name == s.name) return &s;
    // An unknown name is reported as null, so the result has to be tested before its `run`, `wait`
    // or `when` is used.
    return nullptr;
}

std::string StartupSteps::loading_text(const Step& step, const GreyboxMain& main) {
    // Rows without a loading text, such as "hero", leave `text` null. Building a std::string from
    // a null pointer is undefined, so this test has to come before the copy below.
    if (!step.text) return "";
    // Works on a copy, because the row is const and its text is a template that must keep its "%s"
    // for the next call.
    std::string text = step.text;
    // The "%s" is found and replaced by hand, not by a printf call, so a percent sign in a place
    // name is inserted as it stands.
    size_t at = text.find("%s");
    // The 2 is the length of "%s". For "Building %s" the position is 9, and a place called
    // "Harbour" gives "Building Harbour". Only the first "%s" is filled; a text without one, such
    // as "Filling the fountain", is returned unchanged and the place name is not asked for.
    if (at != std::string::npos) text.replace(at, 2, main._place_name());
    return text;
}
