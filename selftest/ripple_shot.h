// `--rippleshot=<png>` on the hub: a ripple running over the Sound Bubble B1, caught twice
// ("<png less .png>_0.png" and "_1.png"). Ends with 0.
#pragma once

#include "engine/task/task.h"

class GreyboxMain;

class RippleShot {
public:
    static constexpr const char* TAG = "RIPPLE";
    static eng::Task run(GreyboxMain& main);
};
