/*
 * Counts down one-shot timers at the start of each frame. create_timer stores a shared timer in
 * the tree's TimerSet extension; advance lowers it, emits timeout once and then drops the set's
 * reference, so a caller that wants to watch the timer holds its own.
 */
#include "engine/task/timer.h"

#include <vector>

namespace eng {

class TimerSet : public TreeExtension {
public:
    explicit TimerSet(SceneTree& t) : tree(t) {
        tree.on_frame_begin.push_back([this](double dt) { advance(dt); });
    }
    void advance(double dt) {
        // A timer started by a handler is missing from this copy, so it first counts down on the
        // next advance.
        auto now = timers;  // timeouts may start new timers
        for (auto& t : now) {
            if (t->_done || (tree.is_paused() && !t->process_always)) continue;
            t->time_left -= dt;
            if (t->time_left <= 0.0) {
                t->time_left = 0.0;
                // Set before the emit, so handlers already see is_done() as true.
                t->_done = true;
                t->timeout.emit();
            }
        }
        std::erase_if(timers, [](auto& t) { return t->_done; });
    }
    SceneTree& tree;
    std::vector<std::shared_ptr<SceneTreeTimer>> timers;
};

std::shared_ptr<SceneTreeTimer> create_timer(SceneTree& tree, double seconds, bool process_always) {
    auto t = std::make_shared<SceneTreeTimer>();
    t->time_left = seconds;
    t->process_always = process_always;
    tree.ext<TimerSet>().timers.push_back(t);
    return t;
}

}  // namespace eng
