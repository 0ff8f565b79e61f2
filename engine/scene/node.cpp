/*
 * Keeps the node hierarchy: a parent owns its children by raw pointer and deletes them, and a
 * table of live nodes turns an id back into a pointer or null. Joining a tree runs enter callbacks
 * from the top down, then ready callbacks from the bottom up; leaving runs exit callbacks from the
 * bottom up while the links still stand. The child list gives the order, and the name map beside
 * it must change in step. Groups and process modes live on the node and are mirrored into the
 * SceneTree only while it is inside one.
 */
#include "engine/scene/node.h"

#include "engine/scene/node3d.h"
#include "engine/scene/scene_tree.h"

#include <algorithm>
#include <cassert>
#include <cstdio>
#include <unordered_map>

namespace eng {

namespace {
// Ids count up from 1 and are not handed out again, so a stale id finds nothing rather than a
// newer node; 0 is left to mean no node.
struct Registry {
    std::unordered_map<ObjectId, Node*> live;
    ObjectId next = 1;
};
// Built on first use, so a node made during static initialisation in another source file still
// finds it ready.
Registry& registry() {
    static Registry r;
    return r;
}
}  // namespace

Node* node_from_id(ObjectId id) {
    auto& r = registry().live;
    auto it = r.find(id);
    return it == r.end() ? nullptr : it->second;
}

ObjectId object_id_of(const Node* n) { return n ? n->get_instance_id() : 0; }

Node::Node() : _id(registry().next++) { registry().live.emplace(_id, this); }

Node::Node(std::string name) : Node() { _name = std::move(name); }

Node::~Node() {
    // Routines and other attachments go first: they may still look at the children.
    _attachments.clear();
    if (_parent) {
        // Deleted directly while attached: the tree is left here, where only the base callbacks
        // can run. free_now() and queue_free() leave first, with the whole node.
        Node* p = _parent;
        p->remove_child(this);
    }
    for (Node* c : _children) {
        // Without a parent the child's destructor skips remove_child, which would otherwise erase
        // from _children during this loop.
        c->_parent = nullptr;
        delete c;
    }
    _children.clear();
    _child_names.clear();
    registry().live.erase(_id);
}

// Without a parent the name is taken as it is, and add_child makes it unique later. Under one,
// asking for "Rail" beside a sibling "Rail" gives "Rail2".
void Node::set_name(const std::string& name) {
    if (!_parent) {
        _name = name;
        return;
    }
    if (name == _name) return;
    auto it = _parent->_child_names.find(_name);
    if (it != _parent->_child_names.end() && it->second == this) _parent->_child_names.erase(it);
    _name = _parent->_unique_child_name(name, this);
    _parent->_child_names[_name] = this;
}

// Tries the bare name, then counts up from the number kept for that base. With "Rail" taken, the
// first clash gives "Rail2" and stores 3, so the next search starts at "Rail3". The counter does
// not step back, so a number freed by a removal is not looked for again. A name held by except
// counts as free.
std::string Node::_unique_child_name(const std::string& want, const Node* except) const {
    std::string base = want.empty() ? std::string("Node") : want;
    auto taken = [&](const std::string& n) {
        auto it = _child_names.find(n);
        return it != _child_names.end() && it->second != except;
    };
    if (!taken(base)) return base;
    auto& next = const_cast<Node*>(this)->_name_suffix[base];
    if (next < 2) next = 2;
    for (;; ++next) {
        std::string cand = base + std::to_string(next);
        if (!taken(cand)) {
            ++next;
            return cand;
        }
    }
}

// Ownership passes only when the child is accepted; a refused one is left unchanged. Name and
// links are in place before the child enters, so its callbacks can already find parent and
// siblings.
void Node::add_child(Node* child) {
    assert(child && child != this);
    if (!child || child->_parent || child == this) {
        std::fprintf(stderr, "[Node] add_child: node already has a parent\n");
        return;
    }
    if (child->_name.empty()) child->_name = child->get_class();
    child->_name = _unique_child_name(child->_name, nullptr);
    child->_parent = this;
    // Global transforms cached in the child's subtree were worked out without this parent.
    if (Node3D* c3 = Node3D::as_node3d(child)) c3->_parent_changed();
    _children.push_back(child);
    _child_names[child->_name] = child;
    if (_tree) {
        // The ready walk waits until the enter walk over the whole subtree is done.
        child->_propagate_enter(_tree);
        child->_propagate_ready();
    }
}

void Node::remove_child(Node* child) {
    auto it = std::find(_children.begin(), _children.end(), child);
    if (it == _children.end()) return;
    if (_tree) child->_propagate_exit();
    // The exit callbacks may have moved things around; find it again.
    it = std::find(_children.begin(), _children.end(), child);
    if (it != _children.end()) _children.erase(it);
    auto named = _child_names.find(child->_name);
    // Erased only when it points at this child, so a sibling's entry is left alone.
    if (named != _child_names.end() && named->second == child) _child_names.erase(named);
    child->_parent = nullptr;
    // Exit callbacks ran with the child still listed; caches made then must not survive.
    if (_tree) _tree->_mark_dirty();
}

void Node::move_child(Node* child, int index) {
    auto it = std::find(_children.begin(), _children.end(), child);
    if (it == _children.end()) return;
    _children.erase(it);
    // The index counts places after the child is taken out: moving A to 1 in A, B, C gives B, A,
    // C. A negative or too large index means the end.
    if (index < 0 || index > (int)_children.size()) index = (int)_children.size();
    _children.insert(_children.begin() + index, child);
    if (_tree) _tree->_mark_dirty();
}

// Between parents in a tree this is a full exit and a new entry: _exit_tree and _enter_tree run
// again, but _ready does not. The name may gain a number under the new parent.
void Node::reparent(Node* new_parent) {
    if (!new_parent || new_parent == _parent) return;
    if (_parent) _parent->remove_child(this);
    new_parent->add_child(this);
}

Node* Node::get_child(int i) const {
    // Negative indexes count from the end: with 3 children, -1 becomes 2, while -4 becomes -1 and
    // gives null.
    if (i < 0) i += (int)_children.size();
    return (i >= 0 && i < (int)_children.size()) ? _children[i] : nullptr;
}

int Node::get_index() const {
    if (!_parent) return -1;
    auto& s = _parent->_children;
    return (int)(std::find(s.begin(), s.end(), this) - s.begin());
}

bool Node::is_ancestor_of(const Node* n) const {
    for (const Node* p = n ? n->_parent : nullptr; p; p = p->_parent)
        if (p == this) return true;
    return false;
}

// Follows the path part by part; a missing step ends the walk with null. For "../B" the first part
// moves to the parent, start becomes 3, and B is looked up among the parent's children. Empty and
// "." parts stay put, so a leading slash does not mean the tree root.
Node* Node::get_node(const std::string& path) const {
    const Node* cur = this;
    size_t start = 0;
    while (cur && start <= path.size()) {
        size_t slash = path.find('/', start);
        std::string part = path.substr(start, slash == std::string::npos ? std::string::npos : slash - start);
        if (part == "..")
            cur = cur->_parent;
        else if (!part.empty() && part != ".") {
            const Node* next = nullptr;
            for (Node* c : cur->_children)
                if (c->_name == part) {
                    next = c;
                    break;
                }
            cur = next;
        }
        if (slash == std::string::npos) break;
        start = slash + 1;
    }
    return const_cast<Node*>(cur);
}

// A direct child wins over a deeper one of the same name, wherever it stands in the order.
Node* Node::find_child(const std::string& name, bool recursive) const {
    if (auto it = _child_names.find(name); it != _child_names.end()) return it->second;
    if (recursive)
        for (Node* c : _children)
            if (Node* f = c->find_child(name, true)) return f;
    return nullptr;
}

std::vector<Node*> Node::find_children_with_prefix(const std::string& prefix, bool recursive) const {
    std::vector<Node*> out;
    std::function<void(const Node*)> walk = [&](const Node* n) {
        for (Node* c : n->_children) {
            if (c->_name.compare(0, prefix.size(), prefix) == 0) out.push_back(c);
            if (recursive) walk(c);
        }
    };
    walk(this);
    return out;
}

void Node::for_each_descendant(const std::function<void(Node*)>& fn) const {
    // Indexing lets fn add children here, which are then visited too. It must not free the node it
    // is given, whose subtree is walked next.
    for (size_t i = 0; i < _children.size(); ++i) {
        Node* c = _children[i];
        fn(c);
        c->for_each_descendant(fn);
    }
}

World3D* Node::get_world_3d() const {
    for (const Node* n = this; n; n = n->_parent)
        if (World3D* w = const_cast<Node*>(n)->own_world_3d()) return w;
    return _tree ? _tree->get_world_3d() : nullptr;
}

void Node::queue_free() {
    if (_queued_free) return;
    _queued_free = true;
    if (_tree)
        _tree->queue_delete(this);
    else if (SceneTree* t = SceneTree::current())
        t->queue_delete(this);
    else
        _queued_free = false;  // no tree to free it at the end of a frame; the owner must
}

void Node::free_now(Node* n) {
    if (!n) return;
    // Leave the tree while the node is still whole, so overridden _exit_tree runs.
    if (n->_parent) n->_parent->remove_child(n);
    else if (n->_tree && !n->_is_tree_root) n->_propagate_exit();
    delete n;
}

void Node::call_deferred(std::function<void()> fn) {
    SceneTree* t = _tree ? _tree : SceneTree::current();
    // The id lets the tree drop the call if this node is gone by then. With no tree at all the
    // call is discarded.
    if (t) t->call_deferred(std::move(fn), _id);
}

void Node::set_process_mode(ProcessMode m) {
    // Comes first, while _process_mode still holds the old value that the tree's count is adjusted
    // from.
    if (_tree) _tree->_mode_changed(_process_mode, m);
    _process_mode = m;
}

bool Node::can_process() const {
    if (!_tree) return false;
    // Unpaused, only a disabled or when-paused node up the line can stop it.
    if (!_tree->is_paused() && _tree->_stopping_modes == 0) return true;
    const Node* n = this;
    while (n && n->_process_mode == PROCESS_MODE_INHERIT) n = n->_parent;
    // The nearest node with a mode of its own decides, so an ALWAYS node under a DISABLED one
    // still runs.
    ProcessMode m = n ? n->_process_mode : PROCESS_MODE_PAUSABLE;
    bool paused = _tree->is_paused();
    switch (m) {
        case PROCESS_MODE_DISABLED: return false;
        case PROCESS_MODE_ALWAYS: return true;
        case PROCESS_MODE_WHEN_PAUSED: return paused;
        default: return !paused;
    }
}

void Node::set_process(bool on) { _process_on = on; }
void Node::set_physics_process(bool on) { _physics_on = on; }

void Node::add_to_group(const std::string& group) {
    if (is_in_group(group)) return;
    _groups.push_back(group);
    if (_tree) _tree->_group_add(this, group);
}

void Node::remove_from_group(const std::string& group) {
    auto it = std::find(_groups.begin(), _groups.end(), group);
    if (it == _groups.end()) return;
    _groups.erase(it);
    if (_tree) _tree->_group_remove(this, group);
}

bool Node::is_in_group(const std::string& group) const {
    return std::find(_groups.begin(), _groups.end(), group) != _groups.end();
}

void Node::set_meta(const std::string& key, Variant value) {
    for (auto& kv : _meta)
        if (kv.first == key) {
            kv.second = std::move(value);
            return;
        }
    _meta.emplace_back(key, std::move(value));
}

// The reference points into the node's list or at a shared nil, so changing the metadata may
// invalidate it.
const Variant& Node::get_meta(const std::string& key) const {
    static const Variant nil;
    for (auto& kv : _meta)
        if (kv.first == key) return kv.second;
    return nil;
}

Variant Node::get_meta(const std::string& key, const Variant& def) const {
    for (auto& kv : _meta)
        if (kv.first == key) return kv.second;
    return def;
}

bool Node::has_meta(const std::string& key) const {
    for (auto& kv : _meta)
        if (kv.first == key) return true;
    return false;
}

void Node::remove_meta(const std::string& key) {
    std::erase_if(_meta, [&](auto& kv) { return kv.first == key; });
}

std::vector<std::string> Node::get_meta_list() const {
    std::vector<std::string> out;
    for (auto& kv : _meta) out.push_back(kv.first);
    return out;
}

void Node::_propagate_enter(SceneTree* tree) {
    _tree = tree;
    tree->_node_entered(this);
    _enter_tree();
    tree_entered.emit();
    // Children added by _enter_tree already entered through add_child.
    for (size_t i = 0; i < _children.size(); ++i)
        if (!_children[i]->_tree) _children[i]->_propagate_enter(tree);
}

void Node::_propagate_ready() {
    for (size_t i = 0; i < _children.size(); ++i) _children[i]->_propagate_ready();
    if (!_ready_done && _tree) {
        // Stays set after an exit, so _ready runs once in a node's life; set before the call, it
        // also holds if _ready sets off another ready walk.
        _ready_done = true;
        _ready();
        ready.emit();
    }
}

void Node::_propagate_exit() {
    if (!_tree) return;
    for (size_t i = _children.size(); i-- > 0;)
        if (i < _children.size()) _children[i]->_propagate_exit();
    tree_exiting.emit();
    _exit_tree();
    // The tree pointer lasts through the callbacks and the tree's bookkeeping; once it is cleared,
    // a second exit walk returns at once.
    SceneTree* t = _tree;
    t->_node_exiting(this);
    _tree = nullptr;
}

// Lists the heads of loose subtrees, since nodes below them have a parent. Sorting by id gives
// creation order, which the map does not keep.
std::vector<Node*> Node::orphan_nodes() {
    std::vector<Node*> out;
    for (auto& [id, n] : registry().live)
        if (!n->_parent && !n->_tree && !n->_is_tree_root) out.push_back(n);
    std::sort(out.begin(), out.end(), [](Node* a, Node* b) { return a->_id < b->_id; });
    return out;
}

size_t Node::live_node_count() { return registry().live.size(); }

}  // namespace eng
