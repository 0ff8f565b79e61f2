// The drop-in second player: Start on another controller brings in a second hero with its own
// look, orbit camera, landing ring and sounds, splits the window into two panes and gives
// Player 2 a small menu of their own (hats, warp to Player 1, leave) that never pauses the game.
#pragma once

#include "engine/io/json.h"
#include "engine/scene/math.h"
#include "engine/scene/node.h"
#include "engine/task/task.h"

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace eng {
class Camera3D;
class CanvasLayer;
class Control;
class Button;
class Input;
class Label;
class SubViewport;
struct InputEvent;
}  // namespace eng

class HeroWorld;
class InputSetup;
class QZ5Camera;
class QZ5Player;
class QZ5Visual;

// Player 2 as a world rebuild carries it over: the entry "p2" of the resume record.
struct CoopResume {
    int pad = -1;         // Player 2's controller device
    eng::Vec3 pos{0.0f};  // position of the feet
    double yaw = 0.0;     // facing, radians
    std::string hat;      // outfit id

    // {"pad": n, "pos": [x, y, z], "yaw": r, "hat": id}; missing or malformed keys keep
    // the defaults above.
    eng::Json to_json() const;
    static CoopResume from_json(const eng::Json& j);
};

class Coop : public eng::Node {
public:
    // Maps on which nobody can join.
    static const std::vector<std::string> NO_COOP_MAPS;

    static constexpr const char* P2_NAME = "QZ5_P2";
    static constexpr const char* GROUP = "coop_p2";
    static constexpr float SIDE_STEP = 1.6f;   // metres to Player 1's right on arrival and warp
    static constexpr float UP_STEP = 0.3f;
    static constexpr double SPAWN_EVERY = 0.5;  // seconds between respawn-point updates
    static constexpr double STICK_REARM = 0.3;
    static constexpr double STICK_STEP = 0.6;
    static constexpr int MENU_ITEMS = 4;
    static constexpr uint32_t HERO_LAYER = 1u << 1;  // render layer 2

    static const eng::Color GREEN;      // #5fe08a, the tag and the menu border
    static const eng::Color DARK;       // #0b2a14, their outline
    static const eng::Color BACKDROP;   // #0b0a12, behind the panes
    static const eng::Color HILITE;     // #ffcf3a, the highlighted item
    static const eng::Color ITEM;       // #f4f1ea, the other items

    Coop();
    ~Coop() override;
    const char* get_class() const override { return "Coop"; }

    // ---- fields
    HeroWorld* main = nullptr;
    eng::WeakRef<QZ5Player> p2;
    eng::WeakRef<QZ5Visual> vis2;
    // Player 2's camera in the right pane; null while the window is not split.
    QZ5Camera* cam2 = nullptr;
    std::string hat2 = "durag";
    // Set by the world controller before an in-place rebuild: Player 2's controller and
    // actions then survive this node leaving the tree.
    bool keep_on_exit = false;

    eng::SubViewport* _view1 = nullptr;  // left pane (Player 1)
    eng::Camera3D* _cam1 = nullptr;
    eng::SubViewport* _view2 = nullptr;  // right pane (Player 2)
    eng::CanvasLayer* _layer = nullptr;  // the split screen, screen layer -1
    eng::Control* _pane2 = nullptr;      // the right pane, where the tag and the menu sit
    eng::Label* _tag = nullptr;

    eng::Control* _menu = nullptr;
    std::vector<eng::Button*> _menu_items;
    int _menu_i = 0;

    double _spawn_t = 0.0;
    int64_t _ate_pause_frame = -1;
    bool _stick_armed = true;

    // ---- what the world controller wires (it owns the handlers and the pause menu)
    // Player 2's strikes and Bass Drops go to the controller's `_on_strike` / `_on_bass_drop`.
    std::function<void(eng::Vec3, double, std::string)> _strike_to;
    std::function<void(eng::Vec3, double)> _slam_to;
    // Whether the pause menu is visible; unset counts as hidden.
    std::function<bool()> _pause_menu_shown;
    // Where Player 2's hero, ring and sounds are added; null: under `main`.
    eng::Node* _home = nullptr;
    // Null: the game's input and the settings service (tests bring their own).
    eng::Input* _input_from = nullptr;
    InputSetup* _settings = nullptr;

    // ---- operations
    bool active() const;
    bool can_join() const;
    // True only in the frame pass that sees the Start press that made Player 2 join.
    bool ate_pause() const;
    void join(int device, bool quiet = false);
    void leave();
    // Waits for the controller's start-up, then brings Player 2 back quietly where it was.
    void restore(const CoopResume& state);
    void restore(const eng::Json& state) { restore(CoopResume::from_json(state)); }
    void wear(const std::string& id);
    // Player 2 as the resume record stores it; empty object while nobody is in.
    eng::Json resume_record() const;

    // ---- engine callbacks
    void _process(double dt) override;
    void _input(const eng::InputEvent& ev) override;
    void _exit_tree() override;

    // ---- parts (public so self-tests can drive them)
    // The controller device Player 2 plays on, -1 when none.
    int _p2_device() const;
    InputSetup* _bindings() const;
    eng::Node* _p2_parent() const;
    QZ5Player* _hero1() const;
    // The camera Player 1 sees through: the window's current one, else main.cam.cam.
    eng::Camera3D* _main_camera() const;
    void _split(bool on);
    // Every visual piece under Player 2's hero except 3D text on render layer 2 alone; a
    // freed or replaced hero is left alone.
    static void _layer_hero(QZ5Player* hero);
    void _layer_later(double seconds);
    void _refresh_tag();
    std::string _tag_text() const;
    void _beside_hero1();
    void _follow_spawn(double dt);
    void _magnet(double dt);

    // Player 2's menu.
    void _menu_input(const eng::InputEvent& ev);
    void _open_menu();
    void _close_menu();
    void _menu_move(int step);
    void _menu_run(int index);
    void _highlight();
    void _next_hat();
    void _warp();

    // The outfit after `id` in the outfit table, the last wrapping to the first; an id not in
    // the table gives the first.
    static std::string next_outfit(const std::string& id);

private:
    eng::Task _restore(CoopResume state);
    // The main camera's cull mask while the split screen hides the window's 3D world.
    eng::WeakRef<eng::Camera3D> _hidden_cam;
    uint32_t _hidden_mask = 0;
    void _main_3d(bool on);
};
