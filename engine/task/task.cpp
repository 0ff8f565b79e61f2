/*
 * Drives routines from start to destruction. start() stores the root frame in a TaskSet attached
 * to the owner node and runs it to its first wait. A wait leaves the frame's handle, with a weak
 * reference to its control block, in a scheduler list or a signal connection. Wake-ups go through
 * resume_if_alive(), which checks the block and the owner before it touches the handle. The
 * TaskSet, not the waiter, destroys the frames.
 */
#include "engine/task/task.h"

#include "engine/task/timer.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

namespace eng {

void routine_failed(const TaskCtl* ctl) {
    std::string what = "unknown error";
    try {
        // Rethrows the exception being handled to read its text, so this must be called from
        // inside a handler.
        throw;
    } catch (const std::exception& e) {
        what = e.what();
    } catch (...) {
    }
    Node* owner = ctl ? node_from_id(ctl->owner) : nullptr;
    if (owner && !owner->get_name().empty())
        std::fprintf(stderr, "[Task] a routine of %s failed: %s\n", owner->get_name().c_str(), what.c_str());
    else
        std::fprintf(stderr, "[Task] a routine failed: %s\n", what.c_str());
    // _Exit need not flush streams, so buffered output is written out first.
    std::fflush(nullptr);
    // No destructors: the scene may be half-way through a frame. Saves are already atomic.
    std::_Exit(1);
}

namespace {

// The routines a node owns; destroying it destroys their frames.
struct TaskSet : NodeAttachment {
    struct Entry {
        Task::Handle root;
        std::shared_ptr<TaskCtl> ctl;
    };
    std::vector<Entry> tasks;
    ~TaskSet() override {
        for (auto& e : tasks) destroy(e);
    }
    static void destroy(Entry& e) {
        // An empty ctl marks an entry already destroyed; it keeps its slot until prune() drops it.
        if (!e.ctl) return;
        auto ctl = std::move(e.ctl);  // waiters see the routine gone from here on
        if (e.root) e.root.destroy();
        e.root = {};
        // A routine that ran to its end has already told its waiters, so finished is emitted once.
        if (!ctl->done) {
            ctl->done = true;
            ctl->finished.emit();
        }
    }
    void prune() {
        std::erase_if(tasks, [](Entry& e) {
            // A finished root stays suspended at its final point and does not free itself, so its
            // frame is destroyed here.
            if (e.ctl && e.ctl->done && e.root && e.root.done()) {
                e.root.destroy();
                return true;
            }
            return !e.ctl;
        });
    }
};

// The weak reference does not keep the routine alive; h may dangle once ctl has expired or is
// done.
struct Waiter {
    std::weak_ptr<TaskCtl> ctl;
    std::coroutine_handle<> h;
};

}  // namespace

// Per-tree lists of suspended frames.
class TaskScheduler : public TreeExtension {
public:
    explicit TaskScheduler(SceneTree& t) : tree(t) {
        tree.on_tick_begin.push_back([this](double) { resume_all(ticks); });
        tree.on_frame_begin.push_back([this](double) { resume_all(frames); });
    }
    static void resume_all(std::vector<Waiter>& list) {
        // The list is taken over first, so a routine that waits again lands in the next pass. A
        // loop around next_tick() thus advances one step per tick.
        auto now = std::move(list);
        list.clear();
        for (auto& w : now) resume_if_alive(w.ctl, w.h);
    }
    SceneTree& tree;
    std::vector<Waiter> ticks, frames;
};

bool owner_alive(TaskCtl& c) {
    if (!c.owner) return true;
    Node* n = node_from_id(c.owner);
    if (!n) return false;
    // A routine may start on a node not yet in a tree; only after the node has been seen inside
    // does being outside count as dead.
    if (n->is_inside_tree())
        c.owner_was_in_tree = true;
    else if (c.owner_was_in_tree)
        return false;
    for (Node* a = n; a; a = a->get_parent())
        if (a->is_queued_for_deletion()) return false;
    return true;
}

// Ends a suspended routine whose owner is dying: its frames go, its waiters are told.
static void end_routine(const std::shared_ptr<TaskCtl>& c) {
    Node* owner = node_from_id(c->owner);
    auto set = owner ? owner->find_attachment<TaskSet>() : nullptr;
    if (!set) return;
    for (auto& e : set->tasks)
        if (e.ctl == c) {
            TaskSet::destroy(e);  // may start routines on the owner: the loop ends here
            return;
        }
}

void park_for_end(const std::shared_ptr<TaskCtl>& ctl, std::coroutine_handle<> caller) {
    SceneTree* t = ctl->tree ? ctl->tree : SceneTree::current();
    // Ending the routine right here would free the nested frame whose final await is still
    // running.
    if (t) t->ext<TaskScheduler>().ticks.push_back({ctl, caller});
}

void resume_if_alive(const std::weak_ptr<TaskCtl>& ctl, std::coroutine_handle<> h) {
    auto c = ctl.lock();
    // The control block is checked before h.done(), which may not be called on a destroyed frame.
    if (!c || c->done || !h || h.done()) return;
    if (!owner_alive(*c)) {
        end_routine(c);
        return;
    }
    h.resume();
    // The root finished: tell those waiting for it.
    auto c2 = ctl.lock();
    // The resumed code may have ended the routine, so h is not used again. It may also be a nested
    // frame, so the root's own state decides whether the routine is finished.
    if (c2 && !c2->done) {
        Node* owner = node_from_id(c2->owner);
        if (auto set = owner ? owner->find_attachment<TaskSet>() : nullptr) {
            for (auto& e : set->tasks)
                if (e.ctl == c2 && e.root.done()) {
                    c2->done = true;
                    c2->finished.emit();
                    // Handlers may start routines on this owner and grow the vector, so the loop
                    // must not go on.
                    break;
                }
        }
    }
}

TaskRef start(Node* owner, Task task) {
    auto h = task.release();
    if (!h || !owner) {
        // Without an owner the body never runs; the empty TaskRef counts as done, so awaiting it
        // does not suspend.
        if (h) h.destroy();
        return {};
    }
    auto ctl = std::make_shared<TaskCtl>();
    ctl->tree = owner->get_tree() ? owner->get_tree() : SceneTree::current();
    ctl->owner = owner->get_instance_id();
    h.promise().ctl = ctl;
    auto* set = owner->find_attachment<TaskSet>();
    if (!set) {
        auto s = std::make_unique<TaskSet>();
        set = s.get();
        owner->attach(std::move(s));
    }
    set->prune();
    // Registered before the first resume, so that a routine ending without any wait is still found
    // and marked done.
    set->tasks.push_back({h, ctl});
    std::weak_ptr<TaskCtl> w = ctl;
    resume_if_alive(w, h);
    return TaskRef(w);
}

void TaskRef::cancel() {
    auto c = _ctl.lock();
    if (!c) return;
    Node* owner = node_from_id(c->owner);
    auto set = owner ? owner->find_attachment<TaskSet>() : nullptr;
    if (!set) return;
    for (auto& e : set->tasks)
        if (e.ctl == c) TaskSet::destroy(e);
    set->prune();
}

void TaskRef::await_suspend(std::coroutine_handle<Task::promise_type> h) {
    std::weak_ptr<TaskCtl> w = h.promise().ctl;
    auto target = _ctl.lock();
    auto me = w.lock();
    Node* owner = me ? node_from_id(me->owner) : nullptr;
    // The connection belongs to the waiting routine's owner, not the awaited one's, so it lapses
    // with the waiter.
    target->finished.connect(
        owner, [w, h]() { resume_if_alive(w, h); }, Signal<>::ONE_SHOT);
}

static SceneTree* tree_of(std::coroutine_handle<Task::promise_type> h) {
    auto& c = h.promise().ctl;
    return c && c->tree ? c->tree : SceneTree::current();
}

void NextTick::await_suspend(std::coroutine_handle<Task::promise_type> h) {
    // With no tree nothing is queued, and the frame stays suspended until its TaskSet destroys it.
    if (SceneTree* t = tree_of(h)) t->ext<TaskScheduler>().ticks.push_back({h.promise().ctl, h});
}

void NextFrame::await_suspend(std::coroutine_handle<Task::promise_type> h) {
    if (SceneTree* t = tree_of(h)) t->ext<TaskScheduler>().frames.push_back({h.promise().ctl, h});
}

void WaitSeconds::await_suspend(std::coroutine_handle<Task::promise_type> h) {
    SceneTree* t = tree_of(h);
    if (!t) return;
    auto timer = create_timer(*t, seconds, process_always);
    std::weak_ptr<TaskCtl> w = h.promise().ctl;
    auto c = w.lock();
    Node* owner = c ? node_from_id(c->owner) : nullptr;
    timer->timeout.connect(
        owner, [w, h]() { resume_if_alive(w, h); }, Signal<>::ONE_SHOT);
}

}  // namespace eng
