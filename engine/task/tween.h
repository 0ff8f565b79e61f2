// Tweens: properties animated through setters over time with the usual transitions and
// eases, in sequence or in parallel, with delays, callbacks and loops. A tween bound to a
// node stops while that node cannot process and dies with it.
#pragma once

#include "engine/scene/math.h"
#include "engine/scene/scene_tree.h"
#include "engine/task/task.h"

#include <functional>
#include <memory>
#include <vector>

namespace eng {

class Tween : public std::enable_shared_from_this<Tween> {
public:
    enum TransitionType { TRANS_LINEAR, TRANS_SINE, TRANS_QUINT, TRANS_QUART, TRANS_QUAD, TRANS_EXPO,
                          TRANS_ELASTIC, TRANS_CUBIC, TRANS_CIRC, TRANS_BOUNCE, TRANS_BACK, TRANS_SPRING };
    enum EaseType { EASE_IN, EASE_OUT, EASE_IN_OUT, EASE_OUT_IN };
    // BOUND: pauses when the bound node cannot process (or the tree is paused, if unbound);
    // STOP: stops while the tree is paused; PROCESS: runs while paused.
    enum PauseMode { TWEEN_PAUSE_BOUND, TWEEN_PAUSE_STOP, TWEEN_PAUSE_PROCESS };
    enum ProcessMode { TWEEN_PROCESS_IDLE, TWEEN_PROCESS_PHYSICS };

    // Eased progress for t in [0, 1].
    static double ease_value(TransitionType trans, EaseType ease, double t);

    struct Tweener {
        virtual ~Tweener() = default;
        virtual void start() {}
        // Returns true when done; `over` gets the time left over past the end.
        virtual bool step(double dt, double& over) = 0;
        double delay = 0.0;
        double elapsed = 0.0;
        bool started = false;
    };

    template <class T>
    struct PropertyTweener : Tweener {
        std::function<void(const T&)> setter;
        std::function<T()> getter;  // read at start when no explicit from
        T from{}, to{};
        bool has_from = false, relative = false;
        double duration = 0.0;
        TransitionType trans = TRANS_LINEAR;
        EaseType ease = EASE_IN_OUT;
        PropertyTweener& set_trans(TransitionType t) { trans = t; return *this; }
        PropertyTweener& set_ease(EaseType e) { ease = e; return *this; }
        PropertyTweener& set_delay(double d) { delay = d; return *this; }
        PropertyTweener& from_value(const T& v) { from = v; has_from = true; return *this; }
        PropertyTweener& as_relative() { relative = true; return *this; }
        void start() override {
            if (!has_from && getter) from = getter();
            if (relative) to = from + to;
        }
        bool step(double dt, double& over) override {
            elapsed += dt;
            double t = duration > 0 ? elapsed / duration : 1.0;
            if (t >= 1.0) {
                over = duration > 0 ? elapsed - duration : elapsed;
                setter(to);
                return true;
            }
            setter(mix(from, to, (float)Tween::ease_value(trans, ease, t)));
            return false;
        }
        static T mix(const T& a, const T& b, float k) {
            if constexpr (std::is_same_v<T, Color>) return a.lerp(b, k);
            else if constexpr (std::is_same_v<T, Quat>) return glm::slerp(a, b, k);
            else return a + (b - a) * k;
        }
    };

    // --- building. A tweener joins the current step if parallel, else starts a new step.
    template <class T>
    PropertyTweener<T>& tween_property(std::function<void(const T&)> setter, const T& from, const T& to, double duration) {
        auto tw = std::make_unique<PropertyTweener<T>>();
        tw->setter = std::move(setter);
        tw->from = from;
        tw->has_from = true;
        tw->to = to;
        tw->duration = duration;
        tw->trans = _trans;
        tw->ease = _ease;
        return static_cast<PropertyTweener<T>&>(_append(std::move(tw)));
    }
    // From the value the getter gives when this tweener starts.
    template <class T>
    PropertyTweener<T>& tween_property(std::function<T()> getter, std::function<void(const T&)> setter, const T& to,
                                       double duration) {
        auto tw = std::make_unique<PropertyTweener<T>>();
        tw->getter = std::move(getter);
        tw->setter = std::move(setter);
        tw->to = to;
        tw->duration = duration;
        tw->trans = _trans;
        tw->ease = _ease;
        return static_cast<PropertyTweener<T>&>(_append(std::move(tw)));
    }
    Tweener& tween_interval(double seconds);
    Tweener& tween_callback(std::function<void()> fn);
    // Calls fn with the eased value from `from` to `to`.
    PropertyTweener<double>& tween_method(std::function<void(const double&)> fn, double from, double to, double duration) {
        return tween_property<double>(std::move(fn), from, to, duration);
    }

    Tween& set_parallel(bool on = true) { _parallel_all = on; return *this; }
    // The next tweener runs beside the previous one.
    Tween& parallel() { _next_parallel = true; return *this; }
    // The next tweener waits for the current step.
    Tween& chain() { _next_parallel = false; _force_chain = true; return *this; }
    Tween& set_trans(TransitionType t) { _trans = t; return *this; }
    Tween& set_ease(EaseType e) { _ease = e; return *this; }
    // 0 loops forever.
    Tween& set_loops(int loops = 0) { _loops = loops; return *this; }
    Tween& set_pause_mode(PauseMode m) { _pause_mode = m; return *this; }
    Tween& set_process_mode(ProcessMode m) { _process_mode = m; return *this; }
    ProcessMode get_process_mode() const { return _process_mode; }
    Tween& set_speed_scale(double s) { _speed = s; return *this; }
    Tween& bind_node(Node* n) { _bound = n ? n->get_instance_id() : 0; _has_bound = n != nullptr; return *this; }

    void kill() { _killed = true; }
    void pause() { _paused = true; }
    void play() { _paused = false; }
    void stop();
    bool is_running() const { return !_killed && !_finished && !_paused; }
    bool is_valid() const { return !_killed && !_finished; }
    double get_total_elapsed_time() const { return _total; }

    // Advances by dt; returns false once finished or killed.
    bool step(SceneTree& tree, double dt);

    Signal<> finished;
    Signal<int> loop_finished;
    Signal<int> step_finished;

    // Awaitable in a routine: resumes when the tween finishes (or is killed).
    struct Wait {
        std::shared_ptr<Tween> tween;
        bool await_ready() const noexcept { return !tween || !tween->is_valid(); }
        void await_suspend(std::coroutine_handle<Task::promise_type> h);
        void await_resume() const noexcept {}
    };

private:
    Tweener& _append(std::unique_ptr<Tweener> t);
    std::vector<std::vector<std::unique_ptr<Tweener>>> _steps;
    size_t _current = 0;
    bool _parallel_all = false, _next_parallel = false, _force_chain = false;
    TransitionType _trans = TRANS_LINEAR;
    EaseType _ease = EASE_IN_OUT;
    int _loops = 1, _loops_done = 0;
    PauseMode _pause_mode = TWEEN_PAUSE_BOUND;
    ProcessMode _process_mode = TWEEN_PROCESS_IDLE;
    double _speed = 1.0, _total = 0.0;
    ObjectId _bound = 0;
    bool _has_bound = false;
    bool _killed = false, _finished = false, _paused = false, _started = false;
};

// A tween run by the tree, bound to `node` (pauses with it, dies with it) when one is given.
std::shared_ptr<Tween> create_tween(Node* node);
std::shared_ptr<Tween> create_tween(SceneTree& tree);
inline Tween::Wait wait_for(const std::shared_ptr<Tween>& t) { return {t}; }

}  // namespace eng
