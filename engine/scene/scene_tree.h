// The running tree: the root with the services and the current scene, the frame and physics
// passes, pause, groups, deferred calls and freeing, scene changes at the end of the frame.
#pragma once

#include "engine/scene/node.h"
#include "engine/scene/world3d.h"

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <typeindex>
#include <unordered_map>
#include <vector>

namespace eng {

// A per-tree part owned by another module (the routine scheduler, timers, tweens).
class TreeExtension {
public:
    virtual ~TreeExtension() = default;
};

class SceneTree {
public:
    SceneTree();
    ~SceneTree();
    SceneTree(const SceneTree&) = delete;
    SceneTree& operator=(const SceneTree&) = delete;

    // The tree made last and still alive (the game has one).
    static SceneTree* current();

    Node* get_root() const { return _root; }
    // Changes whenever a node enters, leaves or moves among its siblings.
    uint64_t get_structure_serial() const { return _structure_serial; }
    World3D* get_world_3d() { return &_world; }

    // --- scenes: registered factories; changes happen at the end of the frame and coalesce.
    using SceneFactory = std::function<Node*()>;
    void register_scene(const std::string& name, SceneFactory factory);
    bool change_scene(const std::string& name);
    void reload_current_scene();
    // Sets the current scene at once (start-up and tests); the old one is freed.
    void set_current_scene(Node* scene, const std::string& name = {});
    Node* get_current_scene() const;
    const std::string& get_current_scene_name() const { return _scene_name; }

    // --- pause
    void set_pause(bool paused);
    bool is_paused() const { return _paused; }

    // --- passes, called by the main loop in this order each frame:
    // input events, then 0..n physics ticks, then the frame pass, then end_frame().
    void input_event(const InputEvent& ev);
    void set_input_as_handled() { _input_handled = true; }
    bool is_input_handled() const { return _input_handled; }
    void physics_tick(double dt);
    void process_frame(double dt);
    void end_frame();
    bool in_physics() const { return _in_physics; }
    uint64_t get_frame() const { return _frames; }
    uint64_t get_physics_tick() const { return _ticks; }

    // Hooks of other modules around the passes (routines resume in *_begin, areas report in tick_end).
    std::vector<std::function<void(double)>> on_frame_begin, on_frame_end_process, on_tick_begin, on_tick_end;
    std::vector<std::function<void()>> on_end_frame;
    // Draws one frame now, in the middle of a blocking build (loading steps); null headless.
    std::function<void()> draw_now;
    void request_draw_now() {
        if (draw_now) draw_now();
    }
    // While true, frames run every callback but are not drawn: a capture run waiting for the
    // world to settle between two captures saves the software renderer's time. The frame a
    // capture reads back must be drawn with this off.
    bool skip_drawing = false;
    // True for a run that never draws a frame (headless): motion that only shows, such as
    // spins, bobs, idle poses and particle flight, is skipped. Nothing gameplay reads may
    // depend on it, so a headless run plays exactly as a drawn one.
    bool never_drawn = false;

    // --- groups in insertion order
    std::vector<Node*> get_nodes_in_group(const std::string& group) const;
    Node* get_first_node_in_group(const std::string& group) const;
    bool has_group(const std::string& group) const;
    void call_group(const std::string& group, const std::function<void(Node*)>& fn);

    // --- deferred work, run at the end of the frame
    void call_deferred(std::function<void()> fn, ObjectId owner = 0);
    void queue_delete(Node* n);

    // --- quitting: takes effect at the end of the frame
    void quit(int exit_code = 0);
    bool is_quit_requested() const { return _quit; }
    int get_exit_code() const { return _exit_code; }

    // Every node added to the tree, as it enters (graphics grading).
    Signal<Node*> node_added;

    template <class T>
    T& ext() {
        auto it = _ext.find(typeid(T));
        if (it == _ext.end()) it = _ext.emplace(typeid(T), std::make_unique<T>(*this)).first;
        return static_cast<T&>(*it->second);
    }

private:
    friend class Node;
    void _node_entered(Node* n);
    void _node_exiting(Node* n);
    void _group_add(Node* n, const std::string& g);
    void _group_remove(Node* n, const std::string& g);
    void _mark_dirty() {
        _order_dirty = _lists_dirty = true;
        ++_structure_serial;
    }
    void _rebuild_order();
    // The nodes that have a frame or physics callback, in tree order.
    void _rebuild_lists();
    void _run_pass(bool physics, double dt);
    void _mode_changed(int from, int to);
    static bool _stopping(int mode);
    void _flush_deferred();
    void _apply_scene_change();

    Node* _root = nullptr;
    World3D _world;
    ObjectId _scene_id = 0;
    std::string _scene_name;
    std::map<std::string, SceneFactory> _factories;
    std::string _pending_scene;
    bool _scene_change_pending = false;

    bool _paused = false;
    bool _in_physics = false;
    bool _input_handled = false;
    uint64_t _frames = 0, _ticks = 0;

    struct OrderEntry {
        Node* node;
        ObjectId id;
    };
    std::vector<OrderEntry> _order;
    bool _order_dirty = true;
    std::vector<OrderEntry> _process_list, _physics_list;
    bool _lists_dirty = true;   // nodes came or went: walk the tree again
    bool _lists_stale = false;  // a node showed it has no callback: drop it
    bool _in_pass = false;
    uint64_t _exits = 0;        // nodes that left the tree so far
    uint64_t _structure_serial = 1;
    int _stopping_modes = 0;    // nodes in the tree that are disabled or run only when paused

    std::unordered_map<std::string, std::vector<Node*>> _groups;
    struct Deferred {
        std::function<void()> fn;
        ObjectId owner;
    };
    std::vector<Deferred> _deferred;
    std::vector<ObjectId> _delete_queue;

    bool _quit = false;
    int _exit_code = 0;
    std::unordered_map<std::type_index, std::unique_ptr<TreeExtension>> _ext;
};

}  // namespace eng
