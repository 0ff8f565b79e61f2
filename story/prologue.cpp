// The prologue's lesson engine: when it runs, its set-up, the walk-in, the lesson loop with
// its beacons, talks and tasks, the checks against the hero's state names, the skip by
// holding Interact, the saved step and the line file. The stage and screen pieces it calls
// are in prologue_stage.cpp.
#include "story/prologue.h"

#include "core/game.h"
#include "core/settings.h"
#include "core/world_handover.h"
#include "engine/input/input.h"
#include "engine/io/paths.h"
#include "engine/scene/node3d.h"
#include "engine/scene/scene_tree.h"
#include "engine/task/timer.h"
#include "engine/task/tween.h"
#include "player/qz5_camera.h"
#include "player/qz5_player.h"
#include "selftest/self_test_lines.h"
#include "story/story_world.h"
#include "ui/pause_menu.h"
#include "ui/speech_bubbles.h"

#include <algorithm>
#include <cmath>
#include <numbers>

using eng::Json;
using eng::Vec3;

const Vec3 Prologue::CASE_AT{0.0f, 0.75f, 2.0f};
const Vec3 Prologue::MIDDLEMAN_AT{-3.0f, 0.0f, -0.5f};
const Vec3 Prologue::BAG_AT{-3.5f, -4.0f, -6.0f};
const Vec3 Prologue::CRATES_AT{6.0f, -4.0f, 4.2f};
const Vec3 Prologue::FRONT_DOOR{0.2f, 0.0f, 9.6f};
const Vec3 Prologue::STAIRS_TOP{8.5f, 0.0f, 5.6f};
const Vec3 Prologue::STAIRS_FOOT{8.5f, -4.0f, -7.5f};

// In play order; "  ·  " separates the rows of a text, a word in braces is an input prompt.
const std::array<Lesson, Prologue::LESSON_COUNT> Prologue::LESSONS = {{
    {"punch", {-3.5f, -4.0f, -4.6f}, 2.6, "Walk to the punching bag  \xC2\xB7  {move} (push all the way to run)",
     "Punch the bag 3 times in a row:  {attack}  {attack}  {attack}", {{"strike3"}}},
    {"slide", {-1.0f, -4.0f, -1.0f}, 3.0, "Over to the open floor",
     "Hold {crouch} to crouch  \xC2\xB7  Run, then {attack}: dive into a belly slide  \xC2\xB7  {jump} while sliding: rollout",
     {{"crouch"}, {"belly slide"}, {"rollout"}}},
    {"dig", {6.0f, -4.0f, 2.6f}, 2.6, "To the record crates", "Hold {dig} at the record crates: Crate Dig",
     {{"crate dig"}}},
    {"backdoor", {-0.8f, 0.0f, -11.0f}, 3.2, "Up the stairs and out the back door", "", {}},
    {"jumps", {-4.0f, 0.0f, -17.0f}, 4.0, "To the middle of the yard",
     "{jump} jump  \xC2\xB7  land and {jump} again: double jump  \xC2\xB7  keep running, a third time: triple jump",
     {{"jump"}, {"double jump"}, {"triple jump"}}},
    {"bounce", {-3.5f, 0.0f, -21.0f}, 3.5, "To the trampoline",
     "Bounce on the trampoline (hold {jump} on the bounce to go higher)", {{"bounce"}}},
    {"shed", {-7.5f, 0.0f, -33.0f}, 3.6, "To the shed",
     "Jump at the shed and grab the edge of its roof  \xC2\xB7  {jump}", {{"ledge hang", "ledge climb", "on_shed"}}},
    {"pole", {-0.8f, 0.0f, -33.2f}, 3.2, "To the clothesline pole",
     "Jump onto the pole, climb it ({move}), then {jump} off it", {{"pole"}, {"pole jump"}}},
    {"flips", {6.0f, 0.0f, -24.0f}, 4.0, "To the open grass",
     "Run + hold {crouch} + {jump}: long jump  \xC2\xB7  still, {crouch} + {jump}: backflip  \xC2\xB7  run, pull back + {jump}: side flip",
     {{"long jump"}, {"backflip"}, {"side flip"}}},
    {"wall", {6.0f, 0.0f, -11.0f}, 3.6, "To the back wall of the house",
     "Jump at the wall, then {jump} again off it: wall kick", {{"wall kick"}}},
    {"inside", {0.0f, 0.0f, 4.2f}, 3.0, "Mom's calling: back inside, to the living room", "", {}},
    {"grab", {0.0f, 0.0f, 2.0f}, 99.0, "", "{jump}, then {crouch} in the air: Bass Drop onto the tape case",
     {{"slam_case"}}},
}};

namespace {

constexpr double TICK = 1.0 / 60.0;

Game* game() { return Game::instance(); }

double planar(const Vec3& a, const Vec3& b) { return std::hypot(double(a.x - b.x), double(a.z - b.z)); }

}  // namespace

Prologue::Prologue() : eng::Node("Prologue") {}
Prologue::~Prologue() = default;

// ---------------------------------------------------------------- when it runs

bool Prologue::wanted(const StoryWorld& m) {
    if (m.has_arg("prologue") || m.has_arg("prologue-bot")) return true;
    Game* g = game();
    if (m.world_map() != "home" || (g && g->flag("prologue_done"))) return false;
    return WorldHandover::opening || (g && g->flag("opening_seen"));
}

int Prologue::start_step(const Json& args, const Json& profile) {
    double v = 0.0;
    if (args.is_object() && args.contains("prologue-step")) {
        auto n = SelfTestLines::whole(SelfTestLines::text(args, "prologue-step"));
        v = n ? double(*n) : 0.0;
    } else if (profile.is_object() && profile.contains("prologue_step") && profile["prologue_step"].is_number()) {
        v = profile["prologue_step"].get<double>();
    }
    if (!std::isfinite(v)) return 0;
    return (int)std::clamp(std::floor(v), 0.0, double(LESSON_COUNT));
}

void Prologue::setup(StoryWorld* m) {
    main = m;
    player = m ? m->hero() : nullptr;
    bot = m && m->has_arg("prologue-bot");
    if (bot) {
        if (m->hero_cam()) m->hero_cam()->locked = true;
        // In memory only: the bot must not change a player's settings file.
        if (Settings* s = Settings::instance()) s->options["auto_camera"] = false;
    }
    if (auto path = eng::data_path(LINES_PATH)) {
        std::optional<Json> j = eng::read_json_file(*path);
        if (j && j->is_object()) _text = *j;
    }
    Game* g = game();
    step = start_step(m ? m->world_args() : Json::object(), g ? g->data : Json::object());
    if (player) {
        player->strike.connect(this, [this](Vec3 c, double, std::string) { _on_strike(c); });
        player->bass_drop.connect(this, [this](Vec3 at, double) { _on_slam(at); });
    }
    _build_hud();
    _build_props();
    if (m && m->pause()) {
        m->pause()->prologue_active = true;
        m->pause()->skip_prologue.connect(this, [this] { _skip_all = true; });
    }
}

// ---------------------------------------------------------------- line file

std::vector<std::string> Prologue::_list(const std::string& key, const std::vector<std::string>& def) const {
    const Json* v = eng::find_key(_text, key);
    if (!v || !v->is_array()) return def;
    return SpeechBubbles::lines_of(*v);
}

std::string Prologue::_string(const std::string& key, const std::string& def) const {
    const Json* v = eng::find_key(_text, key);
    return v && v->is_string() ? v->get<std::string>() : def;
}

// ---------------------------------------------------------------- walk-in

eng::Task Prologue::walk_in() {
    if ((main && main->has_arg("newgame")) || step > 0) co_return;
    SelfTestLines::print("PROLOGUE WALKIN");
    _set_era("MOM'S HOUSE");
    if (player) player->input_locked = false;
    struct Goal {
        Vec3 at;
        double r;
        const char* text;
    };
    const std::vector<Goal> goals = {
        {FRONT_DOOR, 2.6, "Go inside Mom's house  \xC2\xB7  {move}"},
        {STAIRS_TOP, 2.4, "Down the stairs to the basement to start the tutorial"},
        {STAIRS_FOOT, 3.0, "Down the stairs to the basement to start the tutorial"},
    };
    if (main) main->say("Mom's house.\nGo inside and down to the basement to start the tutorial.", 5.0);
    if (main && main->has_arg("walkin-test")) eng::start(this, _walkin_bot());
    size_t i = 0;
    while (i < goals.size() && !_skip_all) {
        const Goal& g = goals[i];
        _beacon_to(g.at);
        if (_goal_text != g.text) _show_goal(g.text, {});
        if (!player) break;
        const Vec3 p = player->get_global_position();
        if (p.y < -2.5f) break;
        if (planar(p, g.at) < g.r && std::abs(p.y - g.at.y) < 2.5f) {
            ++i;
            continue;
        }
        co_await eng::next_tick();
    }
    _hide_goal();
    _hide_beacon();
    _set_era("MOM'S BASEMENT  \xC2\xB7  2009");
    SelfTestLines::print("PROLOGUE WALKIN done");
}

// ---------------------------------------------------------------- run

eng::Task Prologue::run() {
    SelfTestLines::print(SelfTestLines::format("PROLOGUE RUN step=%d", step));
    if (main && main->has_arg("newgame")) {
        auto t = eng::create_timer(*get_tree(), 3.0);
        eng::WeakRef<Prologue> self(this);
        t->timeout.connect(this, [self] {
            if (self && self->get_tree()) self->get_tree()->quit(0);
        });
    }
    if (main && main->has_arg("prologue-skiptest")) eng::start(this, _skip_test());
    if (main && main->pause()) main->pause()->prologue_active = true;
    if (player) player->input_locked = true;
    _set_era("MOM'S BASEMENT  \xC2\xB7  2009");

    std::vector<std::string> card = _list("card", {"Mom's Basement", "Atlanta, 2009"});
    co_await _card_in(card);
    if (bot) co_await _bot_shot(std::string("card"));
    _hide_the_future(true);
    if (step == 0) {
        if (player) player->teleport(Vec3(-8.0f, -3.8f, -4.0f), std::numbers::pi / 2.0);
    } else {
        _resume_at(step);
    }
    if (main && main->hero_cam()) main->hero_cam()->snap();
    co_await _card_out();
    if (player) player->input_locked = false;
    if (step == 0) co_await _talk(std::string("start"));

    while (step < LESSON_COUNT && !_skip_all) {
        co_await _lesson(step);
        if (_skip_all) break;
        ++step;
        if (Game* g = game()) {
            g->data["prologue_step"] = step;
            g->save();
        }
    }
    co_await _scatter();
    _finish();
}

void Prologue::_resume_at(int i) {
    const int at = i >= 10 ? 10 : std::clamp(i, 0, LESSON_COUNT - 1);
    const Vec3 p = LESSONS[at].at + Vec3(0.0f, 0.3f, 2.0f);
    if (player) player->teleport(p, 0.0);
}

// ---------------------------------------------------------------- one lesson

eng::Task Prologue::_lesson(int index) {
    const Lesson& l = LESSONS[index];
    _seen.clear();
    _strikes = 0;
    _skip_t = 0.0;
    const std::string id = l.id;
    if (id == "grab") {
        co_await _middleman_scene();
        if (_skip_all) co_return;
    } else {
        _beacon_to(l.at);
        _show_goal(l.go, {});
        if (bot) co_await _bot_go(index);
        while (!_skip_all && !_arrived(l)) {
            if (_skip_tick(TICK)) {
                _hide_goal();
                co_return;
            }
            co_await eng::next_tick();
        }
        if (_skip_all) co_return;
        co_await _talk(id);
    }
    // A walking lesson (backdoor, inside) has no task.
    if (l.need.empty()) {
        _hide_goal();
        co_return;
    }

    _show_goal(l.goal, l.need);
    if (bot) co_await _bot_do(index);
    while (!_skip_all && !_met(l.need)) {
        if (_skip_tick(TICK)) break;
        _show_checks(l.need);
        co_await eng::next_tick();
    }
    if (_skip_all) co_return;
    _show_checks(l.need);
    if (id == "dig" && main) main->say(_string("dig_done", "You dug up the sample."), 4.0);
    _ding();
    co_await eng::seconds(0.6);
    _hide_goal();
}

bool Prologue::_arrived(const Lesson& l) const {
    if (!player) return false;
    const Vec3 p = player->get_global_position();
    return planar(p, l.at) < l.r && std::abs(p.y - l.at.y) < 3.0f;
}

// ---------------------------------------------------------------- checks

void Prologue::_physics_process(double) {
    if (!player) return;
    const std::string s = player->state_name();
    // A dig anywhere but at the crates is not the Crate Dig the lesson asks for.
    if (s == "crate dig" && glm::length(player->get_global_position() - CRATES_AT) > 4.0f) return;
    if (!_seen_has(s)) _seen.push_back(s);
}

bool Prologue::_seen_has(const std::string& name) const {
    return std::find(_seen.begin(), _seen.end(), name) != _seen.end();
}

bool Prologue::_on_shed() const {
    if (!player) return false;
    const Vec3 p = player->get_global_position();
    return p.x >= SHED_X0 && p.x < SHED_X1 && p.z >= SHED_Z0 && p.z < SHED_Z1 && p.y > 2.6f &&
           player->is_grounded_state();
}

bool Prologue::_has(const std::string& name) const {
    if (name == "strike3") return _strikes >= 3;
    if (name == "slam_case") return _slammed;
    if (name == "on_shed") return _on_shed();
    return _seen_has(name);
}

bool Prologue::_met(const std::vector<std::vector<std::string>>& need) const {
    for (const auto& group : need)
        if (std::none_of(group.begin(), group.end(), [this](const std::string& n) { return _has(n); })) return false;
    return true;
}

void Prologue::_on_strike(Vec3 center) {
    if (glm::length(center - (BAG_AT + Vec3(0.0f, 1.0f, 0.0f))) > 2.6f) return;
    ++_strikes;
    if (!_bag) return;
    eng::Node3D* bag = _bag;
    auto tw = eng::create_tween(bag);
    auto set = [bag](const double& a) { bag->set_rotation(Vec3(float(a), 0.0f, 0.0f)); };
    const double from = bag->get_rotation().x;
    tw->tween_property<double>(set, from, 0.35, 0.08);
    tw->tween_property<double>(set, 0.35, -0.15, 0.25);
    tw->tween_property<double>(set, -0.15, 0.0, 0.3);
}

void Prologue::_on_slam(Vec3 at) {
    if (planar(at, CASE_AT) <= 2.6 && std::abs(at.y) <= 2.0f) _slammed = true;
}

// ---------------------------------------------------------------- skip

bool Prologue::_skip_tick(double dt) {
    if (_skip_t >= SKIP_HOLD) return true;
    const bool open = main && main->speech() && main->speech()->is_open();
    if (eng::Input::singleton().is_action_pressed("interact") && !open)
        _skip_t += dt;
    else
        _skip_t = 0.0;
    if (_skip_t > 0.0) {
        _set_hint(SelfTestLines::format("Skipping\xE2\x80\xA6  %d%%", int(_skip_t / 2.0 * 100.0)));
    } else {
        Settings* s = Settings::instance();
        _set_hint("Hold " + (s ? s->prompt("interact") : std::string("Interact")) + " to skip this lesson");
    }
    return _skip_t >= SKIP_HOLD;
}

// ---------------------------------------------------------------- talks

eng::Node3D* Prologue::_speaker_for(const std::string& who) const {
    if (who == "The Dodezavov") return _middleman;
    if (who == "Q.Z.5") return player;
    if (_beacon && _beacon->is_visible()) return _beacon;
    return player;
}

eng::Task Prologue::_talk(std::string key) {
    // Once the whole prologue is being skipped no new talk begins.
    if (_skip_all) co_return;
    const Json* entry = eng::find_key(_text, key);
    if (!entry || !entry->is_object()) co_return;
    const Json* lines = eng::find_key(*entry, "lines");
    if (!lines || !lines->is_array()) co_return;
    std::vector<std::string> text = SpeechBubbles::lines_of(*lines);
    if (text.empty() || !main || !main->speech()) co_return;
    const Json* who_v = eng::find_key(*entry, "who");
    const std::string who = who_v && who_v->is_string() ? who_v->get<std::string>() : "";
    if (player) player->input_locked = true;
    main->speech()->say(_speaker_for(who), "prologue_" + key, who, text);
    if (bot) _bot_advance();
    while (main->speech() && main->speech()->is_open()) co_await eng::next_tick();
    if (player) player->input_locked = false;
}

// ---------------------------------------------------------------- the bot's hooks

namespace {
eng::Task nothing() { co_return; }
}  // namespace

eng::Task Prologue::_bot_go(int index) { return driver ? driver->go(*this, index) : nothing(); }
eng::Task Prologue::_bot_do(int index) { return driver ? driver->task(*this, index) : nothing(); }
void Prologue::_bot_advance() {
    if (driver) eng::start(this, driver->advance(*this));
}
eng::Task Prologue::_bot_shot(std::string tag) { return driver ? driver->shot(*this, tag) : nothing(); }
eng::Task Prologue::_walkin_bot() { return driver ? driver->walk_in(*this) : nothing(); }
eng::Task Prologue::_skip_test() { return driver ? driver->skip_test(*this) : nothing(); }

void Prologue::_bot_summary() {
    SelfTestLines::print(SelfTestLines::format("PROLOGUE SUMMARY %d lessons, %d missed", LESSON_COUNT, _missed));
    if (driver) driver->release();
    if (eng::SceneTree* tree = get_tree()) tree->quit(0);
}
