// The in-game menu on its own screen layer: it pauses the world and offers resuming, the
// Wardrobe, the tracklist, Controls, Options, restarting, the hub, the title and quitting.
// In title mode the same menu is the title screen's options screen and never pauses.
#pragma once

#include "engine/scene/signal.h"
#include "engine/ui/canvas_layer.h"
#include "ui/controls_page.h"

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace eng {
class ColorRect;
class Control;
class VBoxContainer;
}  // namespace eng

class PauseMenu : public eng::CanvasLayer {
public:
    static constexpr int LAYER = 50;
    static constexpr float DIM = 0.55f;
    static constexpr int SPACING = 12;
    static constexpr int TITLE_SIZE = 40;
    // The scene "Title screen" changes to.
    static inline const std::string TITLE_SCENE = "title";
    static inline const std::string NO_GHOSTS =
        "No ghosts yet: collect a Master Tape and your best run to it is saved as a ghost.";

    PauseMenu();
    ~PauseMenu() override;
    const char* get_class() const override { return "PauseMenu"; }

    // --- set by the owner
    bool in_world = false;         // Tracklist, Restart world, Back to the hub
    bool title_mode = false;       // the title screen's options screen
    bool prologue_active = false;  // "Skip the prologue"
    // [tape id, label] of the ghosts of this world that can be raced.
    std::vector<std::pair<std::string, std::string>> ghost_choices;

    eng::Signal<> resumed;
    eng::Signal<> go_hub;
    eng::Signal<> restart_world;
    eng::Signal<> tracklist_requested;
    eng::Signal<> skip_prologue;
    eng::Signal<std::string> outfit_chosen;
    eng::Signal<std::string> ghost_chosen;

    // Shows the menu on its main page; pauses the tree unless in title mode; frees the mouse.
    void open();
    // Hides it, drops a capture, unpauses and captures the mouse unless in title mode,
    // and emits resumed.
    void close();
    void show_wardrobe();
    void _show_main();
    void _show_options();
    void _show_controls();
    // Whether a page shows (other screens read this as "a menu is open").
    bool visible() const { return is_visible(); }
    // True in the frame (or physics tick) that sees as just pressed the press that closed
    // the menu: the world controller must not take it as a fresh pause press.
    bool ate_pause() const;

    // The ghost chooser: the next of "" and the ghost_choices ids after the profile's
    // ghost_target; stores, saves, emits ghost_chosen and rebuilds the main page.
    void _cycle_ghost();
    // The label paired with ghost_target in ghost_choices, else "off".
    std::string _ghost_label() const;

    // --- page building, shared by every page: frees the current page, makes a centred panel
    // of the given minimum width with a vertical list whose first element is the title.
    eng::VBoxContainer* _new_page(const std::string& name, const std::string& title, float width);
    // Focus at the end of the frame on `preferred`, else on the page's first button.
    void _focus_later(eng::Control* preferred = nullptr);

    eng::Control* _root = nullptr;
    eng::ColorRect* _dim = nullptr;
    eng::WeakRef<eng::Control> _page;
    eng::WeakRef<eng::VBoxContainer> _list;
    std::string _page_name;
    ControlsPage _controls;
    uint64_t _ate_frame = 0, _ate_tick = 0;
    bool _ate = false;

    void _input(const eng::InputEvent& event) override;

private:
    void _close_by_press();
    void _to_tracklist();
    void _to_title();
    void _options_rows(eng::VBoxContainer* list);
};
