/*
 * Drives the nodes frame by frame: physics_tick and process_frame run hooks around a pass over
 * flat lists, taken from the hierarchy in pre-order. Entering and leaving nodes report here, which
 * keeps groups, mode counts and the dirty state current. Deferred calls, queued deletions and
 * scene changes wait for end_frame, so they do not disturb a running pass. Stored ids are looked
 * up again wherever a callback may have freed the node.
 */
#include "engine/scene/scene_tree.h"

#include <algorithm>
#include <cstdio>
#include <utility>

namespace eng {

namespace {
// The tree built last; nodes outside a tree fall back on it for deferred calls and deletion.
SceneTree* g_current = nullptr;
}

SceneTree* SceneTree::current() { return g_current; }

SceneTree::SceneTree() {
    _root = new Node("root");
    _root->_is_tree_root = true;
    // A chain of INHERIT nodes ends here, so nodes stop on pause unless something sets another
    // mode.
    _root->_process_mode = Node::PROCESS_MODE_PAUSABLE;
    g_current = this;
    _root->_propagate_enter(this);
    _root->_propagate_ready();
}

SceneTree::~SceneTree() {
    // A node taken off the tree and queued for deletion is owned by nothing but the queue.
    for (ObjectId id : std::exchange(_delete_queue, {}))
        if (Node* n = node_from_id(id); n && n != _root && !n->is_inside_tree()) Node::free_now(n);
    // Routines may hold things the nodes need, and nodes may reach the tree while leaving.
    _root->_propagate_exit();
    // The exit walk has already run over the whole tree, so deleting the root only frees memory
    // and attachments; _ext is cleared after the nodes that may use it.
    delete _root;
    _root = nullptr;
    _ext.clear();
    if (g_current == this) g_current = nullptr;
}

void SceneTree::register_scene(const std::string& name, SceneFactory factory) { _factories[name] = std::move(factory); }

// Only records the request, which end_frame carries out; a later call in the same frame replaces
// it.
bool SceneTree::change_scene(const std::string& name) {
    if (!_factories.count(name)) {
        std::fprintf(stderr, "[SceneTree] no scene named %s\n", name.c_str());
        return false;
    }
    _pending_scene = name;
    _scene_change_pending = true;
    return true;
}

void SceneTree::reload_current_scene() {
    if (_scene_change_pending) return;  // an earlier request this frame wins
    _pending_scene = _scene_name;
    _scene_change_pending = true;
}

Node* SceneTree::get_current_scene() const { return _scene_id ? node_from_id(_scene_id) : nullptr; }

void SceneTree::set_current_scene(Node* scene, const std::string& name) {
    if (Node* old = get_current_scene()) {
        // Cleared first, so callbacks of the leaving scene already see no current scene.
        _scene_id = 0;
        Node::free_now(old);  // leaves the tree, freeing every routine it owns
    }
    _scene_name = name;
    if (scene) {
        // Set before add_child, so get_current_scene works inside the new scene's _enter_tree and
        // _ready.
        _scene_id = scene->get_instance_id();
        _root->add_child(scene);
    }
}

void SceneTree::_apply_scene_change() {
    // Cleared before any callback runs, so a change requested by the leaving or the new scene is
    // kept for the next end_frame. The name is copied because such a request overwrites
    // _pending_scene.
    _scene_change_pending = false;
    std::string name = _pending_scene;
    auto it = _factories.find(name);
    if (it == _factories.end()) return;
    // The old scene goes entirely before the new one is made; class statics survive.
    set_current_scene(nullptr, name);
    Node* scene = it->second();
    set_current_scene(scene, name);
}

void SceneTree::set_pause(bool paused) { _paused = paused; }

bool SceneTree::_stopping(int mode) {
    return mode == Node::PROCESS_MODE_DISABLED || mode == Node::PROCESS_MODE_WHEN_PAUSED;
}

// Counts the nodes in the tree whose mode can stop them while unpaused; at zero can_process skips
// its walk. PAUSABLE to DISABLED adds 1, DISABLED to WHEN_PAUSED adds 0.
void SceneTree::_mode_changed(int from, int to) { _stopping_modes += int(_stopping(to)) - int(_stopping(from)); }

void SceneTree::_node_entered(Node* n) {
    _mark_dirty();
    if (_stopping(n->_process_mode)) ++_stopping_modes;
    for (auto& g : n->_groups) _group_add(n, g);
    // Sent after the groups are filled, so listeners can find the node there, but before its own
    // _enter_tree.
    node_added.emit(n);
}

void SceneTree::_node_exiting(Node* n) {
    _mark_dirty();
    // Tells a running pass that pointers in its list may no longer be valid.
    ++_exits;
    if (_stopping(n->_process_mode)) --_stopping_modes;
    for (auto& g : n->_groups) _group_remove(n, g);
}

// Groups keep the order of joining, which need not be tree order.
void SceneTree::_group_add(Node* n, const std::string& g) { _groups[g].push_back(n); }

void SceneTree::_group_remove(Node* n, const std::string& g) {
    auto it = _groups.find(g);
    if (it == _groups.end()) return;
    auto& v = it->second;
    // Leaving nodes are usually the newest: search from the back.
    for (size_t i = v.size(); i-- > 0;)
        if (v[i] == n) {
            v.erase(v.begin() + i);
            break;
        }
    // An emptied group is dropped, since has_group tests only for the entry.
    if (v.empty()) _groups.erase(it);
}

std::vector<Node*> SceneTree::get_nodes_in_group(const std::string& group) const {
    auto it = _groups.find(group);
    return it == _groups.end() ? std::vector<Node*>{} : it->second;
}

Node* SceneTree::get_first_node_in_group(const std::string& group) const {
    auto it = _groups.find(group);
    return it == _groups.end() || it->second.empty() ? nullptr : it->second.front();
}

bool SceneTree::has_group(const std::string& group) const { return _groups.count(group) > 0; }

void SceneTree::call_group(const std::string& group, const std::function<void(Node*)>& fn) {
    // Works on a snapshot: a node freed by an earlier call is skipped, one that merely left the
    // group is still called, and one that joins meanwhile is not.
    std::vector<WeakRef<>> nodes;
    for (Node* n : get_nodes_in_group(group)) nodes.emplace_back(n);
    for (auto& w : nodes)
        if (Node* n = w.get()) fn(n);
}

void SceneTree::_rebuild_order() {
    _order.clear();
    std::function<void(Node*)> walk = [&](Node* n) {
        _order.push_back({n, n->get_instance_id()});
        for (Node* c : n->get_children()) walk(c);
    };
    walk(_root);
    _order_dirty = false;
}

// A structural change rebuilds both lists; if nodes only turned out idle, they are filtered out.
// The filter may read the raw pointers because it runs only when the lists are not dirty.
void SceneTree::_rebuild_lists() {
    if (_lists_dirty) {
        _process_list.clear();
        _physics_list.clear();
        std::vector<Node*> stack{_root};
        while (!stack.empty()) {
            Node* n = stack.back();
            stack.pop_back();
            // The flag is set when Node's empty _process runs, so a new node is visited at least
            // once. An override must not call Node::_process, or it drops off the list too.
            if (!n->_process_idle) _process_list.push_back({n, n->get_instance_id()});
            if (!n->_physics_idle) _physics_list.push_back({n, n->get_instance_id()});
            const auto& kids = n->get_children();
            // Pushed in reverse so the first child is popped first: for A, B the stack gets B,
            // then A, and A's subtree comes before B.
            for (size_t i = kids.size(); i-- > 0;) stack.push_back(kids[i]);
        }
    } else if (_lists_stale) {
        std::erase_if(_process_list, [](const OrderEntry& e) { return e.node->_process_idle; });
        std::erase_if(_physics_list, [](const OrderEntry& e) { return e.node->_physics_idle; });
    }
    _lists_dirty = _lists_stale = false;
}

void SceneTree::input_event(const InputEvent& ev) {
    if (_order_dirty) _rebuild_order();
    auto order = _order;  // handlers may add or free nodes
    _input_handled = false;
    // The newest, top-most nodes see input first.
    for (size_t i = order.size(); i-- > 0 && !_input_handled;) {
        Node* n = node_from_id(order[i].id);
        if (n && n->_tree && n->_input_on && n->can_process()) n->_input(ev);
    }
    // A second round over the same snapshot, reached only by events that no _input handled.
    for (size_t i = order.size(); i-- > 0 && !_input_handled;) {
        Node* n = node_from_id(order[i].id);
        if (n && n->_tree && n->_input_on && n->can_process()) n->_unhandled_input(ev);
    }
}

void SceneTree::physics_tick(double dt) {
    ++_ticks;
    _in_physics = true;
    for (auto& h : on_tick_begin) h(dt);
    _run_pass(true, dt);
    for (auto& h : on_tick_end) h(dt);
    _in_physics = false;
}

void SceneTree::process_frame(double dt) {
    ++_frames;
    for (auto& h : on_frame_begin) h(dt);
    _run_pass(false, dt);
    for (auto& h : on_frame_end_process) h(dt);
}

void SceneTree::_run_pass(bool physics, double dt) {
    if (_in_pass) {  // a pass inside a pass (never in the game): walk a copy, as it may change
        if (_order_dirty) _rebuild_order();
        auto order = _order;
        for (auto& e : order) {
            Node* n = node_from_id(e.id);
            if (!n || !n->_tree || !n->can_process()) continue;
            if (physics && n->_physics_on) n->_physics_process(dt);
            if (!physics && n->_process_on) n->_process(dt);
        }
        return;
    }
    _rebuild_lists();
    _in_pass = true;
    // The list stays as it is during the pass: nodes added now start with the next one. Once
    // a node has left, every later entry is looked up, as it may have been freed.
    const auto& list = physics ? _physics_list : _process_list;
    // While this count stands, no node has left the tree and the raw pointers can be used without
    // a lookup.
    const uint64_t exits = _exits;
    for (size_t i = 0; i < list.size(); ++i) {
        const OrderEntry& e = list[i];
        Node* n = e.node;
        if (_exits != exits && !node_from_id(e.id)) continue;
        if (!n->_tree || !n->can_process()) continue;
        if (physics) {
            if (!n->_physics_on) continue;
            n->_physics_process(dt);
            // The callback may have freed its own node, so it is looked up before its flag is
            // read. The list is only marked here and trimmed when the next pass starts.
            if ((_exits == exits || node_from_id(e.id)) && n->_physics_idle) _lists_stale = true;
        } else {
            if (!n->_process_on) continue;
            n->_process(dt);
            if ((_exits == exits || node_from_id(e.id)) && n->_process_idle) _lists_stale = true;
        }
    }
    _in_pass = false;
}

void SceneTree::call_deferred(std::function<void()> fn, ObjectId owner) { _deferred.push_back({std::move(fn), owner}); }

void SceneTree::queue_delete(Node* n) {
    if (!n) return;
    n->_queued_free = true;
    // Stored by id, so a node freed earlier, for instance along with its parent, is simply not
    // found at the flush.
    _delete_queue.push_back(n->get_instance_id());
}

void SceneTree::_flush_deferred() {
    // Calls queued by calls run in the same flush; a runaway chain is cut.
    for (int round = 0; round < 64 && (!_deferred.empty() || !_delete_queue.empty()); ++round) {
        // Taken out first, so calls queued meanwhile land in the next round. Each round runs calls
        // before deletions, and what remains after 64 rounds waits for the next flush.
        auto calls = std::move(_deferred);
        _deferred.clear();
        // The owner is checked just before its call, so one call can free the owner of a later one
        // and thereby cancel it.
        for (auto& d : calls)
            if (!d.owner || node_from_id(d.owner)) d.fn();
        auto dels = std::move(_delete_queue);
        _delete_queue.clear();
        for (ObjectId id : dels)
            if (Node* n = node_from_id(id)) {
                // The root belongs to the tree and is freed only by its destructor.
                if (n == _root) continue;
                if (n->get_instance_id() == _scene_id) _scene_id = 0;
                Node::free_now(n);
            }
    }
}

void SceneTree::end_frame() {
    _flush_deferred();
    for (auto& h : on_end_frame) h();
    if (_scene_change_pending) {
        _apply_scene_change();
        // Runs what the old scene's exit and the new scene's start have queued, before the next
        // frame begins.
        _flush_deferred();
    }
}

void SceneTree::quit(int exit_code) {
    _quit = true;
    _exit_code = exit_code;
}

}  // namespace eng
