// The tutorial that opens a new game in Mom's house: a walk from the front door down to the
// basement, then twelve lessons (walk to a beacon, a talk, a task met by the hero's real moves),
// the scene in which The Dodezavov takes the songs, the scatter and the hand-over to the hub.
// prologue.cpp is the lesson engine; prologue_stage.cpp the props, the tutorial HUD, the
// scene, the scatter and the finish; selftest/prologue_bot.cpp the bot that plays it.
#pragma once

#include "engine/io/json.h"
#include "engine/scene/math.h"
#include "engine/scene/node.h"
#include "engine/task/task.h"

#include <array>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace eng {
class Camera3D;
class CanvasLayer;
class ColorRect;
class Control;
class Label;
class MeshInstance3D;
class Node3D;
class StandardMaterial3D;
class Tween;
class VBoxContainer;
}  // namespace eng

class StoryWorld;
class QZ5Player;

// One of the twelve lessons. A group of `need` is met when any of its names is; the need is
// met when every group is. A name is a hero state name or "strike3", "slam_case", "on_shed".
struct Lesson {
    const char* id;
    eng::Vec3 at;
    double r;
    const char* go;
    const char* goal;  // "" for a walking lesson
    std::vector<std::vector<std::string>> need;
};

class Prologue : public eng::Node {
public:
    static const eng::Vec3 CASE_AT, MIDDLEMAN_AT, BAG_AT, CRATES_AT;
    static const eng::Vec3 FRONT_DOOR, STAIRS_TOP, STAIRS_FOOT;
    // The shed's roof: x -17..-9, z -36..-30 (minimum edges inside, maximum edges outside).
    static constexpr double SHED_X0 = -17.0, SHED_X1 = -9.0, SHED_Z0 = -36.0, SHED_Z1 = -30.0;
    static constexpr double SKIP_HOLD = 2.0;
    static constexpr int LESSON_COUNT = 12;
    static const std::array<Lesson, LESSON_COUNT> LESSONS;
    // Relative to the game data folder.
    static inline const std::string LINES_PATH = "design/dialogue/prologue.json";
    static constexpr int HUD_LAYER = 8;

    Prologue();
    ~Prologue() override;
    const char* get_class() const override { return "Prologue"; }

    // Whether the world controller should run the prologue on this load.
    static bool wanted(const StoryWorld& main);
    // The start step from `--prologue-step=`, else the saved `prologue_step`, else 0; kept
    // within 0..12 so a bad value can neither index past the lessons nor replay them.
    static int start_step(const eng::Json& args, const eng::Json& profile);

    void setup(StoryWorld* main);
    eng::Task walk_in();
    eng::Task run();

    StoryWorld* main = nullptr;
    QZ5Player* player = nullptr;
    int step = 0;
    bool bot = false;
    eng::Json _text = eng::Json::object();
    std::vector<std::string> _seen;  // in the order first recorded
    int _strikes = 0;
    bool _slammed = false;
    double _skip_t = 0.0;
    bool _skip_all = false;

    // --- lesson engine (prologue.cpp)
    eng::Task _lesson(int index);
    eng::Task _talk(std::string key);
    eng::Node3D* _speaker_for(const std::string& who) const;
    void _resume_at(int i);
    bool _arrived(const Lesson& l) const;
    bool _has(const std::string& name) const;
    bool _met(const std::vector<std::vector<std::string>>& need) const;
    bool _seen_has(const std::string& name) const;
    bool _on_shed() const;
    bool _skip_tick(double dt);
    void _on_strike(eng::Vec3 center);
    void _on_slam(eng::Vec3 at);
    // Line-file readers with their built-in fallbacks.
    std::vector<std::string> _list(const std::string& key, const std::vector<std::string>& def) const;
    std::string _string(const std::string& key, const std::string& def) const;
    void _physics_process(double dt) override;
    void _process(double dt) override;

    // --- stage and screen (prologue_stage.cpp)
    // Where props and the HUD go: the world controller, else (in tests) the prologue's parent.
    eng::Node* _stage() const;
    void _build_props();
    void _build_hud();
    void _beacon_to(eng::Vec3 point);
    void _hide_beacon();
    void _show_goal(const std::string& text, const std::vector<std::vector<std::string>>& need);
    void _show_checks(const std::vector<std::vector<std::string>>& need);
    // The check line for a need as it stands.
    std::string _check_text(const std::vector<std::vector<std::string>>& need) const;
    void _build_keys(const std::string& text, bool pop);
    static bool _big_text(const std::string& text);
    void _hide_goal();
    void _ding();
    void _set_era(const std::string& text);
    void _set_hint(const std::string& text);
    eng::Task _card_in(std::vector<std::string> lines);
    eng::Task _card_out();
    eng::Task _middleman_scene();
    void _hide_the_future(bool hide);
    std::vector<eng::Vec3> _bubble_spots() const;
    eng::Task _scatter();
    // The scatter's steps that do not wait: the songs fly out and the colour drains (gives the
    // saturation to restore); the rising shot; the clean-up once the card is up.
    double _launch_songs();
    void _rise_over_scatter();
    void _clear_scatter();
    std::string _today() const;
    void _finish();
    eng::Camera3D* _shot_cam(eng::Vec3 position, eng::Vec3 look_at);
    void _end_shot();
    void _case_glow(bool on);
    static void _outline(eng::Label* label);
    // Card and scatter step lengths: normal, or 0.05 s for every card step with the bot.
    double _card_secs(double normal) const { return bot ? 0.05 : normal; }

    // props
    eng::Node3D* _bag = nullptr;
    eng::Node3D* _case = nullptr;
    eng::Node3D* _middleman = nullptr;
    eng::Node3D* _beacon = nullptr;
    eng::Node3D* _arrow = nullptr;
    std::vector<std::shared_ptr<eng::StandardMaterial3D>> _case_mats;
    std::shared_ptr<eng::Tween> _bob;
    // HUD
    eng::CanvasLayer* _hud = nullptr;
    eng::VBoxContainer* _column = nullptr;
    eng::Label* _era = nullptr;
    eng::VBoxContainer* _rows = nullptr;
    eng::Label* _checks = nullptr;
    eng::Label* _hint = nullptr;
    eng::ColorRect* _fade = nullptr;
    eng::Label* _card = nullptr;
    std::string _goal_text;
    std::vector<std::vector<std::string>> _goal_need;
    // the shot camera and the point it looks at
    eng::Camera3D* _shot = nullptr;
    eng::Vec3 _shot_look{0.0f};
    std::vector<eng::WeakRef<eng::Node3D>> _hidden;
    std::vector<eng::WeakRef<eng::Node3D>> _spheres;
    double _clock_ms = 0.0;
    bool _finished = false;

    // The prologue's self-test runs (the lesson bot, the walk-in and the skip test): the
    // self-tests, which sit above the story, install the driver; without one they do nothing.
    struct Driver {
        virtual ~Driver() = default;
        virtual eng::Task go(Prologue& p, int lesson) = 0;
        virtual eng::Task task(Prologue& p, int lesson) = 0;
        virtual eng::Task advance(Prologue& p) = 0;
        virtual eng::Task shot(Prologue& p, std::string tag) = 0;
        // Lets go of every key the bot may hold.
        virtual void release() = 0;
        virtual eng::Task walk_in(Prologue& p) = 0;
        virtual eng::Task skip_test(Prologue& p) = 0;
    };
    static inline Driver* driver = nullptr;

    // --- the bot's hooks, through the driver
    int _missed = 0;
    eng::Task _bot_go(int index);
    eng::Task _bot_do(int index);
    void _bot_advance();
    eng::Task _bot_shot(std::string tag);
    void _bot_summary();
    eng::Task _walkin_bot();
    eng::Task _skip_test();
};
