// The interface of one scene tree: finds the canvas layers and their controls, lays them out
// in the 1920 x 1080 design space scaled to the window (keeping aspect, the longer side
// getting more room), routes input (top layer first, mouse by hit test, keys and buttons to
// the focused control, focus moves by geometry), and draws every layer through the canvas
// renderer. Made on first use by any control or layer; lives as long as the tree.
//
// The app drives it like this:
//   - input: nothing to do; the root puts a hook node first under the tree's root, so the
//     interface sees each event after every node's _input and before _unhandled_input.
//   - layout: runs at the end of each frame's process pass (headless too).
//   - drawing: UiRoot::of(tree).draw(canvas, window_w, window_h) after the 3D image.
//   - window size: set_window_size(w, h) when it changes (draw() sets it too).
#pragma once

#include "engine/input/input_map.h"
#include "engine/render/canvas_renderer.h"
#include "engine/scene/scene_tree.h"
#include "engine/ui/control.h"

#include <vector>

namespace eng {

class CanvasLayer;

class UiRoot : public TreeExtension {
public:
    explicit UiRoot(SceneTree& tree);
    ~UiRoot() override;
    // Makes the root when the tree has none yet.
    static UiRoot& of(SceneTree& tree) { return tree.ext<UiRoot>(); }
    // Never makes one (safe while a tree is being torn down).
    static UiRoot* find(SceneTree* tree);

    static constexpr float kDesignWidth = 1920.0f;
    static constexpr float kDesignHeight = 1080.0f;

    // --- screen scaling
    void set_window_size(int w, int h);
    Vec2 get_window_size() const { return _window; }
    // Window pixels per design pixel.
    float get_scale() const;
    // The design space the window shows: 1920 x 1080 widened or heightened to its aspect.
    Vec2 get_visible_size() const;
    Vec2 window_to_design(Vec2 p) const { return p / get_scale(); }
    Vec2 design_to_window(Vec2 p) const { return p * get_scale(); }

    // --- passes
    // Places every control; loops until sizes settle (wrapped labels need two rounds).
    void layout();
    // Draws every visible layer, lowest first, over the bound framebuffer.
    void draw(CanvasRenderer& canvas, int window_w, int window_h, double time = 0.0);
    // Rebuilds the draw lists of controls that asked for it (draw() does this; headless
    // tests may call it to inspect what would be drawn).
    void update_draw_lists();
    // Interface handling of one event; true when it was used up. The tree's input pass calls
    // it through the hook node; tests may call it directly.
    bool gui_input(const InputEvent& ev);
    // Whether an event presses an interface action (ui_accept, ui_left ...) by the map in use.
    bool event_is_action_pressed(const InputEvent& ev, const char* action, bool allow_echo = false) const;

    // --- focus and hover
    Control* get_focus_owner() const { return _focus.get(); }
    void set_focus(Control* c);  // null clears
    // The control focus moves to from `from` in a direction (unit vector, y down); null when
    // none lies that way.
    Control* find_focus_neighbor(Control* from, Vec2 dir) const;
    Control* get_hovered() const { return _hovered.get(); }
    // The top-most control under a design-space point that takes the mouse.
    Control* control_at(Vec2 design_point) const;

    // Actions come from this map (the game's Input map by default); a map without ui_accept
    // falls back to built-in keys, pad buttons and the left stick.
    void set_input_map(const InputMap* map) { _map = map; }

    // Seconds the mouse must rest on a control before its tooltip shows.
    float tooltip_delay = 0.6f;
    const std::string& get_shown_tooltip() const { return _tooltip_text; }

    // One layer (null: the default canvas) and its top-level controls in tree order.
    struct LayerItems {
        CanvasLayer* layer = nullptr;
        int order = 0;
        std::vector<Control*> roots;
    };
    // Lowest first; stable for equal layers (tree order).
    std::vector<LayerItems> collect_layers() const;

    void _on_hidden(Node* n);  // a control or layer was hidden: drop focus and hover inside it
    void _frame(double dt);

    SceneTree& _tree;
    Vec2 _window{kDesignWidth, kDesignHeight};
    WeakRef<Control> _focus;
    WeakRef<Control> _hovered;
    WeakRef<Control> _mouse_capture;  // gets motion and release after a press
    WeakRef<Node> _hook;
    const InputMap* _map = nullptr;
    InputMap _builtin;
    Vec2 _mouse{-1.0f};  // design space
    float _hover_time = 0.0f;
    std::string _tooltip_text;
    Vec2 _tooltip_pos{0.0f};
    bool _axis_held[4] = {false, false, false, false};  // stick navigation fires on the edge
    bool _in_layout = false;
    // Layers in tree order, walked again only when the tree's structure changed.
    mutable std::vector<LayerItems> _layers_cache;
    mutable uint64_t _layers_serial = 0;

private:
    const InputMap& map() const;
    std::vector<LayerItems> walk_layers() const;
    bool deliver_mouse(const InputEvent& ev, Vec2 p, Control** consumer);
    Control* find_at(Control* c, Vec2 p, const Transform2D& parent, const std::vector<Control*>& skip) const;
    bool mouse_event(const InputEvent& ev);
    bool focus_event(const InputEvent& ev);
    void set_hovered(Control* c);
    void draw_control(CanvasRenderer& canvas, Control* c, const Transform2D& parent, const Color& parent_mod);
    void draw_tooltip(CanvasRenderer& canvas);
};

}  // namespace eng
