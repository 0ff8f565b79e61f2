/*
 * Plays a tween as a list of steps, where a step is a group of tweeners that run side by side. The
 * building calls go through _append, which picks the group; Tween::step then advances the current
 * group and carries unused time into the next. TweenRunner, a tree extension, drives the tweens
 * from the end of idle processing or of a physics tick, according to their process mode, and drops
 * those that have finished or been killed.
 */
#include "engine/task/tween.h"

#include <cmath>

namespace eng {

namespace {

constexpr double PI = 3.14159265358979323846;

// Four parabolas that meet where the value touches 1. For t = 0.5 the second applies: t becomes
// about -0.045 and the result is 0.015625 + 0.75 = 0.765625.
double bounce_out(double t) {
    if (t < 1 / 2.75) return 7.5625 * t * t;
    if (t < 2 / 2.75) { t -= 1.5 / 2.75; return 7.5625 * t * t + 0.75; }
    if (t < 2.5 / 2.75) { t -= 2.25 / 2.75; return 7.5625 * t * t + 0.9375; }
    t -= 2.625 / 2.75;
    return 7.5625 * t * t + 0.984375;
}

// The "in" curve of each transition, for t in [0, 1].
double ease_in(Tween::TransitionType trans, double t) {
    switch (trans) {
        case Tween::TRANS_LINEAR: return t;
        case Tween::TRANS_SINE: return 1 - std::cos(t * PI / 2);
        case Tween::TRANS_QUAD: return t * t;
        case Tween::TRANS_CUBIC: return t * t * t;
        case Tween::TRANS_QUART: return t * t * t * t;
        case Tween::TRANS_QUINT: return t * t * t * t * t;
        case Tween::TRANS_EXPO: return t == 0 ? 0 : std::pow(2, 10 * (t - 1)) - 0.001;
        case Tween::TRANS_CIRC: return 1 - std::sqrt(std::max(0.0, 1 - t * t));
        case Tween::TRANS_BACK: { const double s = 1.70158; return t * t * ((s + 1) * t - s); }
        case Tween::TRANS_BOUNCE: return 1 - bounce_out(1 - t);
        case Tween::TRANS_ELASTIC: {
            if (t == 0 || t == 1) return t;
            const double p = 0.3;
            return -std::pow(2, 10 * (t - 1)) * std::sin(((t - 1) - p / 4) * (2 * PI) / p);
        }
        case Tween::TRANS_SPRING: {
            double o = 1 - t;
            double s = (std::sin(o * PI * (0.2 + 2.5 * o * o * o)) * std::pow(1 - o, 2.2) + o) * (1 + 1.2 * (1 - o));
            return 1 - s;
        }
    }
    return t;
}

}  // namespace

// Derives the other eases from the "in" curve by mirroring and halving it. With TRANS_QUAD at t =
// 0.25, EASE_IN gives 0.0625, EASE_OUT 0.4375, EASE_IN_OUT 0.125 and EASE_OUT_IN 0.375.
double Tween::ease_value(TransitionType trans, EaseType ease, double t) {
    if (t <= 0) t = 0;
    if (t >= 1) t = 1;
    // The expo curve is 0.999 at t = 1, so without this line EASE_IN would end at 0.999 and
    // EASE_OUT would begin at 0.001.
    if (trans == TRANS_EXPO && (t == 0 || t == 1)) return t;
    switch (ease) {
        case EASE_IN: return ease_in(trans, t);
        case EASE_OUT: return 1 - ease_in(trans, 1 - t);
        case EASE_IN_OUT:
            return t < 0.5 ? ease_in(trans, 2 * t) / 2 : 1 - ease_in(trans, 2 - 2 * t) / 2;
        case EASE_OUT_IN:
            return t < 0.5 ? (1 - ease_in(trans, 1 - 2 * t)) / 2 : 0.5 + ease_in(trans, 2 * t - 1) / 2;
    }
    return t;
}

namespace {
struct IntervalTweener : Tween::Tweener {
    double duration;
    bool step(double dt, double& over) override {
        elapsed += dt;
        if (elapsed >= duration) { over = elapsed - duration; return true; }
        return false;
    }
};
struct CallbackTweener : Tween::Tweener {
    std::function<void()> fn;
    bool step(double dt, double& over) override {
        // A callback uses no time, so the whole budget is handed back for the following step.
        over = dt;
        if (fn) fn();
        return true;
    }
};
}  // namespace

// Joining needs an existing step, and chain() wins over both parallel settings. The two one-shot
// flags are cleared after each tweener, while set_parallel stays in force. Tweeners live on the
// heap, so the returned reference stays valid when _steps grows.
Tween::Tweener& Tween::_append(std::unique_ptr<Tweener> t) {
    bool join = !_steps.empty() && !_force_chain && (_parallel_all || _next_parallel);
    if (!join) _steps.emplace_back();
    _next_parallel = false;
    _force_chain = false;
    _steps.back().push_back(std::move(t));
    return *_steps.back().back();
}

Tween::Tweener& Tween::tween_interval(double seconds) {
    auto t = std::make_unique<IntervalTweener>();
    t->duration = seconds;
    return _append(std::move(t));
}

Tween::Tweener& Tween::tween_callback(std::function<void()> fn) {
    auto t = std::make_unique<CallbackTweener>();
    t->fn = std::move(fn);
    return _append(std::move(t));
}

// Rewinds to the first step and pauses, so play() begins there. Clearing `started` makes start()
// run again, which reads a getter afresh.
void Tween::stop() {
    _paused = true;
    _current = 0;
    _total = 0;
    for (auto& s : _steps)
        for (auto& t : s) {
            t->elapsed = 0;
            t->started = false;
        }
}

bool Tween::step(SceneTree& tree, double dt) {
    if (_killed || _finished) return false;
    // The bound node is looked up by id on each call, so no pointer to it is kept; once the lookup
    // fails the tween kills itself without emitting finished.
    if (_has_bound && !node_from_id(_bound)) {
        _killed = true;
        return false;
    }
    // A paused tween reports true because it is still valid and can be resumed.
    if (_paused) return true;
    if (_pause_mode == TWEEN_PAUSE_STOP && tree.is_paused()) return true;
    if (_pause_mode == TWEEN_PAUSE_BOUND) {
        Node* b = _has_bound ? node_from_id(_bound) : nullptr;
        if (b ? !b->can_process() : tree.is_paused()) return true;
    }
    if (_steps.empty()) {
        _finished = true;
        finished.emit();
        return false;
    }
    auto self = shared_from_this();  // callbacks may drop the last outside reference
    double left = dt * _speed;
    _total += left;
    // Time left over at the end of a step flows into the next one.
    for (int guard = 0; guard < 10000 && !_killed; ++guard) {
        auto& step = _steps[_current];
        bool all_done = true;
        // A step lasts as long as its slowest tweener, so the smallest leftover counts: with 0.1
        // left, leftovers of 0.07 and 0.04 pass 0.04 on.
        double min_over = left;
        for (auto& t : step) {
            double budget = left;
            // The delay is paid from the same budget: a delay of 0.05 with 0.08 available leaves
            // 0.03 for the tweener itself.
            if (t->delay > 0) {
                double d = std::min(t->delay, budget);
                t->delay -= d;
                budget -= d;
                if (t->delay > 0) { all_done = false; min_over = 0; continue; }
            }
            // Runs only after the delay, so a getter is read when the motion begins, not when the
            // tween was built.
            if (!t->started) { t->started = true; t->start(); }
            // A negative elapsed is the done mark. Without this check a finished callback would
            // fire again on each frame that a slower neighbour still needs.
            if (t->elapsed < 0) continue;  // finished earlier in this step
            double over = 0;
            if (t->step(budget, over)) {
                t->elapsed = -1;  // mark done
                min_over = std::min(min_over, over);
            } else {
                all_done = false;
                min_over = 0;
            }
        }
        if (!all_done) break;
        step_finished.emit((int)_current);
        ++_current;
        left = min_over;
        if (_current >= _steps.size()) {
            ++_loops_done;
            loop_finished.emit(_loops_done);
            if (_loops != 0 && _loops_done >= _loops) {
                _finished = true;
                finished.emit();
                return false;
            }
            // If no tweener in the loop uses time, `left` never shrinks; the guard count then ends
            // this call after 10000 steps instead of spinning forever.
            _current = 0;
            for (auto& s : _steps)
                for (auto& t : s) { t->elapsed = 0; t->started = false; }
            if (left <= 0) break;
        }
        if (left <= 0 && _current < _steps.size()) {
            // Instant tweeners (callbacks) of the next step still run now.
            bool instant = true;
            // One tweener that is not a callback, or one with delay remaining, makes the whole
            // step wait for the next call.
            for (auto& t : _steps[_current])
                if (!dynamic_cast<CallbackTweener*>(t.get()) || t->delay > 0) instant = false;
            if (!instant) break;
        }
    }
    return !_finished && !_killed;
}

namespace {
class TweenRunner : public TreeExtension {
public:
    explicit TweenRunner(SceneTree& t) : tree(t) {
        tree.on_frame_end_process.push_back([this](double dt) { run(dt, Tween::TWEEN_PROCESS_IDLE); });
        tree.on_tick_end.push_back([this](double dt) { run(dt, Tween::TWEEN_PROCESS_PHYSICS); });
    }
    void run(double dt, Tween::ProcessMode mode) {
        // A tween created during the run is not in the copy, so its first step comes with a later
        // run.
        auto now = tweens;  // steps may create tweens
        for (auto& tw : now)
            if (tw->get_process_mode() == mode && tw->is_valid()) tw->step(tree, dt);
        // Looks at tweens of both modes, so a killed one is dropped by whichever run comes next.
        std::erase_if(tweens, [](auto& tw) { return !tw->is_valid(); });
    }
    SceneTree& tree;
    std::vector<std::shared_ptr<Tween>> tweens;
};

std::shared_ptr<Tween> make_tween(SceneTree& tree, Node* node) {
    auto tw = std::make_shared<Tween>();
    if (node) tw->bind_node(node);
    tree.ext<TweenRunner>().tweens.push_back(tw);
    return tw;
}
}  // namespace

std::shared_ptr<Tween> create_tween(Node* node) {
    SceneTree* t = node && node->get_tree() ? node->get_tree() : SceneTree::current();
    // With no tree there is no runner: the tween is returned unbound and moves only if its step is
    // called directly.
    if (!t) return std::make_shared<Tween>();
    return make_tween(*t, node);
}

std::shared_ptr<Tween> create_tween(SceneTree& tree) { return make_tween(tree, nullptr); }

void Tween::Wait::await_suspend(std::coroutine_handle<Task::promise_type> h) {
    // Only a weak reference to the routine's control block is captured, so a pending wait does not
    // keep that block alive.
    std::weak_ptr<TaskCtl> w = h.promise().ctl;
    auto c = w.lock();
    Node* owner = c ? node_from_id(c->owner) : nullptr;
    tween->finished.connect(
        owner, [w, h]() { resume_if_alive(w, h); }, Signal<>::ONE_SHOT);
}

}  // namespace eng
