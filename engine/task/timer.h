// One-shot tree timers: advanced every frame, optionally while the tree is paused.
#pragma once

#include "engine/scene/scene_tree.h"

#include <memory>

namespace eng {

class SceneTreeTimer {
public:
    double time_left = 0.0;
    bool process_always = true;
    Signal<> timeout;
    bool is_done() const { return _done; }

private:
    friend class TimerSet;
    bool _done = false;
};

std::shared_ptr<SceneTreeTimer> create_timer(SceneTree& tree, double seconds, bool process_always = true);

}  // namespace eng
