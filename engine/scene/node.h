// The scene-tree node: children in insertion order, groups, metadata, pause modes,
// frame and physics callbacks, deferred freeing and weak handles.
#pragma once

#include "engine/scene/object_id.h"
#include "engine/scene/signal.h"
#include "engine/scene/variant.h"

#include <functional>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

namespace eng {

struct InputEvent;
class SceneTree;
class World3D;

// Something a node owns for its lifetime that other modules attach (routines, for one).
class NodeAttachment {
public:
    virtual ~NodeAttachment() = default;
};

class Node {
public:
    enum ProcessMode {
        PROCESS_MODE_INHERIT,
        PROCESS_MODE_PAUSABLE,
        PROCESS_MODE_WHEN_PAUSED,
        PROCESS_MODE_ALWAYS,
        PROCESS_MODE_DISABLED,
    };

    Node();
    explicit Node(std::string name);
    virtual ~Node();
    Node(const Node&) = delete;
    Node& operator=(const Node&) = delete;

    virtual const char* get_class() const { return "Node"; }

    // --- identity
    ObjectId get_instance_id() const { return _id; }
    const std::string& get_name() const { return _name; }
    // Among siblings a clash keeps the prefix and adds a number ("Rail yard2").
    void set_name(const std::string& name);

    // --- structure. add_child takes ownership; the child must have no parent.
    void add_child(Node* child);
    template <class T, class... A>
    T* add(A&&... args) {
        T* n = new T(std::forward<A>(args)...);
        add_child(n);
        return n;
    }
    // Builds a child and lets `setup` fill it in before it can enter the tree, so its
    // _enter_tree and _ready already see what setup set.
    template <class T, class Setup, class... A>
    T* add_with(Setup&& setup, A&&... args) {
        auto n = std::make_unique<T>(std::forward<A>(args)...);
        std::forward<Setup>(setup)(n.get());
        T* p = n.release();
        add_child(p);
        return p;
    }
    // Takes a child built elsewhere (a factory's product).
    template <class T>
    T* add(std::unique_ptr<T> child) {
        T* p = child.release();
        if (p) add_child(p);
        return p;
    }
    // Detaches a child (it becomes an orphan, owned by the caller again).
    void remove_child(Node* child);
    void move_child(Node* child, int index);
    void reparent(Node* new_parent);
    Node* get_parent() const { return _parent; }
    const std::vector<Node*>& get_children() const { return _children; }
    int get_child_count() const { return (int)_children.size(); }
    Node* get_child(int i) const;
    int get_index() const;
    bool is_ancestor_of(const Node* n) const;
    // By exact name; "A/B" walks down; ".." goes up.
    Node* get_node(const std::string& path) const;
    Node* find_child(const std::string& name, bool recursive = true) const;
    // Children whose names begin with a prefix, in order ("Rail yard", "Rail yard2").
    std::vector<Node*> find_children_with_prefix(const std::string& prefix, bool recursive = false) const;
    template <class T>
    T* find_child_of_type(bool recursive = true) const;
    // Pre-order walk of the subtree below this node (not including it).
    void for_each_descendant(const std::function<void(Node*)>& fn) const;
    template <class T>
    std::vector<T*> find_descendants_of_type() const;

    // --- tree
    bool is_inside_tree() const { return _tree != nullptr; }
    SceneTree* get_tree() const { return _tree; }
    bool is_node_ready() const { return _ready_done; }
    // The world this node lives in: the nearest ancestor that owns one, else the tree's.
    World3D* get_world_3d() const;
    virtual World3D* own_world_3d() { return nullptr; }

    // --- lifetime
    void queue_free();
    bool is_queued_for_deletion() const { return _queued_free; }
    // Detaches and deletes at once. Not for use on a node whose callbacks are running.
    static void free_now(Node* n);
    void call_deferred(std::function<void()> fn);
    // Destroyed with the node, before its children.
    void attach(std::unique_ptr<NodeAttachment> a) { _attachments.push_back(std::move(a)); }
    template <class T>
    T* find_attachment() const {
        for (auto& a : _attachments)
            if (auto p = dynamic_cast<T*>(a.get())) return p;
        return nullptr;
    }

    // --- processing
    void set_process_mode(ProcessMode m);
    ProcessMode get_process_mode() const { return _process_mode; }
    // Whether callbacks run now, given the pause flag and the modes up the tree.
    bool can_process() const;
    void set_process(bool on);
    void set_physics_process(bool on);
    void set_process_input(bool on) { _input_on = on; }
    bool is_processing() const { return _process_on; }
    bool is_physics_processing() const { return _physics_on; }

    // --- groups, in insertion order
    void add_to_group(const std::string& group);
    void remove_from_group(const std::string& group);
    bool is_in_group(const std::string& group) const;
    const std::vector<std::string>& get_groups() const { return _groups; }

    // --- metadata
    void set_meta(const std::string& key, Variant value);
    const Variant& get_meta(const std::string& key) const;  // nil when absent
    Variant get_meta(const std::string& key, const Variant& def) const;
    bool has_meta(const std::string& key) const;
    void remove_meta(const std::string& key);
    std::vector<std::string> get_meta_list() const;

    // --- callbacks (override)
    virtual void _enter_tree() {}
    virtual void _ready() {}
    virtual void _exit_tree() {}
    // The empty callbacks mark the node as having none, so the tree stops visiting it.
    virtual void _process(double /*delta*/) { _process_idle = true; }
    virtual void _physics_process(double /*delta*/) { _physics_idle = true; }
    virtual void _input(const InputEvent& /*event*/) {}
    virtual void _unhandled_input(const InputEvent& /*event*/) {}

    Signal<> tree_entered;
    Signal<> tree_exiting;
    Signal<> ready;

    // Every live node created and not in a tree: never added, or removed and not freed.
    static std::vector<Node*> orphan_nodes();
    static size_t live_node_count();

private:
    friend class SceneTree;
    friend class Node3D;
    friend class Control;
    void _propagate_enter(SceneTree* tree);
    void _propagate_ready();
    void _propagate_exit();
    std::string _unique_child_name(const std::string& want, const Node* except) const;

    ObjectId _id;
    std::string _name;
    Node* _parent = nullptr;
    std::vector<Node*> _children;
    // Children by name, and where to start looking for a free numbered name, so that adding
    // thousands of same-named blocks stays linear.
    std::unordered_map<std::string, Node*> _child_names;
    std::unordered_map<std::string, int> _name_suffix;
    SceneTree* _tree = nullptr;
    ProcessMode _process_mode = PROCESS_MODE_INHERIT;
    bool _process_on = true;
    bool _physics_on = true;
    bool _process_idle = false;  // _process is the empty one of Node
    bool _physics_idle = false;  // _physics_process likewise
    bool _input_on = true;
    bool _ready_done = false;
    bool _queued_free = false;
    bool _is_tree_root = false;
    bool _is_node3d = false;  // set by Node3D: the transform walks test it instead of a dynamic_cast
    bool _is_control = false;  // set by Control: the theme look-ups walk ancestors by it
    std::vector<std::string> _groups;
    std::vector<std::pair<std::string, Variant>> _meta;
    std::vector<std::unique_ptr<NodeAttachment>> _attachments;
};

template <class T>
T* Node::find_child_of_type(bool recursive) const {
    for (Node* c : _children)
        if (auto t = dynamic_cast<T*>(c)) return t;
    if (recursive)
        for (Node* c : _children)
            if (auto t = c->find_child_of_type<T>(true)) return t;
    return nullptr;
}

template <class T>
std::vector<T*> Node::find_descendants_of_type() const {
    std::vector<T*> out;
    for_each_descendant([&](Node* n) {
        if (auto t = dynamic_cast<T*>(n)) out.push_back(t);
    });
    return out;
}

template <class T>
T* Variant::as_node() const {
    return dynamic_cast<T*>(as_node());
}

// A handle that reads as nullptr once the node is freed.
template <class T = Node>
class WeakRef {
public:
    WeakRef() = default;
    WeakRef(T* n) : _id(n ? n->get_instance_id() : 0) {}
    T* get() const { return _id ? static_cast<T*>(node_from_id(_id)) : nullptr; }
    T* operator->() const { return get(); }
    explicit operator bool() const { return get() != nullptr; }
    ObjectId id() const { return _id; }
    void reset() { _id = 0; }
    bool operator==(const WeakRef&) const = default;

private:
    ObjectId _id = 0;
};

}  // namespace eng
