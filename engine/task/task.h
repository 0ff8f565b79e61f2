// Routines: C++20 coroutines owned by a node. They wait for the next physics tick (resumed at
// the start of the tick), the next frame, seconds on a tree timer, a signal, a tween or another
// routine, and are destroyed with their owner, never resumed after it is gone, queued for
// deletion (itself or an ancestor) or out of the tree it ran in.
#pragma once

#include "engine/scene/node.h"
#include "engine/scene/scene_tree.h"

#include <coroutine>
#include <exception>
#include <memory>
#include <utility>
#include <vector>

namespace eng {

class Tween;
class SceneTreeTimer;

// Shared by every frame of one started routine; reset when the routine is destroyed.
struct TaskCtl {
    SceneTree* tree = nullptr;
    ObjectId owner = 0;
    bool done = false;
    // The owner has been inside a tree: leaving it ends the routine.
    bool owner_was_in_tree = false;
    Signal<> finished;
};

// Prints "[Task] a routine of <owner> failed: <what>" for the exception being handled and
// ends the process with exit code 1.
[[noreturn]] void routine_failed(const TaskCtl* ctl);

// Whether a routine may go on: its owner exists, neither it nor an ancestor is queued for
// deletion, and it has not left the tree it was in.
bool owner_alive(TaskCtl& ctl);

// A nested routine ended while its owner was dying: its caller is handed to the next tick,
// where the dead owner's check ends the whole routine instead of resuming it.
void park_for_end(const std::shared_ptr<TaskCtl>& ctl, std::coroutine_handle<> caller);

class [[nodiscard]] Task {
public:
    struct promise_type {
        std::shared_ptr<TaskCtl> ctl;
        std::coroutine_handle<> continuation;
        Task get_return_object() { return Task(std::coroutine_handle<promise_type>::from_promise(*this)); }
        std::suspend_always initial_suspend() noexcept { return {}; }
        struct FinalAwaiter {
            bool await_ready() noexcept { return false; }
            std::coroutine_handle<> await_suspend(std::coroutine_handle<promise_type> h) noexcept {
                auto& p = h.promise();
                if (!p.continuation) return std::noop_coroutine();
                if (p.ctl && !owner_alive(*p.ctl)) {
                    park_for_end(p.ctl, p.continuation);
                    return std::noop_coroutine();
                }
                return p.continuation;
            }
            void await_resume() noexcept {}
        };
        FinalAwaiter final_suspend() noexcept { return {}; }
        void return_void() {}
        // A routine that throws cannot go on, and neither can the game it drives: one line on
        // standard error naming the routine's owner, then exit code 1 (never a bare abort).
        [[noreturn]] void unhandled_exception() { routine_failed(ctl.get()); }
    };
    using Handle = std::coroutine_handle<promise_type>;

    Task() = default;
    explicit Task(Handle h) : _h(h) {}
    Task(Task&& o) noexcept : _h(std::exchange(o._h, {})) {}
    Task& operator=(Task&& o) noexcept {
        if (this != &o) {
            if (_h) _h.destroy();
            _h = std::exchange(o._h, {});
        }
        return *this;
    }
    ~Task() {
        if (_h) _h.destroy();
    }
    bool valid() const { return (bool)_h; }
    bool done() const { return !_h || _h.done(); }

    // Awaiting a routine runs it inside the awaiting one, with the same owner.
    bool await_ready() const noexcept { return !_h || _h.done(); }
    template <class P>
    std::coroutine_handle<> await_suspend(std::coroutine_handle<P> awaiting) noexcept {
        _h.promise().ctl = awaiting.promise().ctl;
        _h.promise().continuation = awaiting;
        return _h;
    }
    void await_resume() const noexcept {}

    Handle release() { return std::exchange(_h, {}); }

private:
    Handle _h;
};

// A started routine: awaitable for its end, and alive only as long as its owner.
class TaskRef {
public:
    TaskRef() = default;
    explicit TaskRef(std::weak_ptr<TaskCtl> c) : _ctl(std::move(c)) {}
    // Finished, or destroyed with its owner.
    bool is_done() const {
        auto c = _ctl.lock();
        return !c || c->done;
    }
    bool is_running() const { return !is_done(); }
    void cancel();

    bool await_ready() const noexcept { return is_done(); }
    void await_suspend(std::coroutine_handle<Task::promise_type> h);
    void await_resume() const noexcept {}

private:
    std::weak_ptr<TaskCtl> _ctl;
};

// Starts a routine owned by `owner`; it runs at once until its first wait.
TaskRef start(Node* owner, Task task);

// --- waits, usable inside any Task
struct NextTick {
    bool await_ready() const noexcept { return false; }
    void await_suspend(std::coroutine_handle<Task::promise_type> h);
    void await_resume() const noexcept {}
};
struct NextFrame {
    bool await_ready() const noexcept { return false; }
    void await_suspend(std::coroutine_handle<Task::promise_type> h);
    void await_resume() const noexcept {}
};
inline NextTick next_tick() { return {}; }
inline NextFrame next_frame() { return {}; }

// Seconds on a tree timer; `process_always` keeps it running while the tree is paused.
struct WaitSeconds {
    double seconds;
    bool process_always;
    bool await_ready() const noexcept { return false; }
    void await_suspend(std::coroutine_handle<Task::promise_type> h);
    void await_resume() const noexcept {}
};
inline WaitSeconds seconds(double s, bool process_always = true) { return {s, process_always}; }

// The next emission of a signal.
template <class... Args>
struct WaitSignal {
    Signal<Args...>* signal;
    bool await_ready() const noexcept { return false; }
    void await_suspend(std::coroutine_handle<Task::promise_type> h);
    void await_resume() const noexcept {}
};
template <class... Args>
WaitSignal<Args...> wait_for(Signal<Args...>& s) {
    return {&s};
}

// Resumes a suspended frame unless its routine has been destroyed meanwhile; a routine whose
// owner is no longer alive (see owner_alive) is destroyed here instead, and its waiters told.
void resume_if_alive(const std::weak_ptr<TaskCtl>& ctl, std::coroutine_handle<> h);

template <class... Args>
void WaitSignal<Args...>::await_suspend(std::coroutine_handle<Task::promise_type> h) {
    std::weak_ptr<TaskCtl> w = h.promise().ctl;
    auto c = w.lock();
    Node* owner = c ? node_from_id(c->owner) : nullptr;
    signal->connect(
        owner, [w, h](Args...) { resume_if_alive(w, h); }, Signal<Args...>::ONE_SHOT);
}

}  // namespace eng
