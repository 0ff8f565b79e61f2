// `--touchtest[=<png>]`: scripted fingers on the on-screen controls: the stick runs, JUMP jumps,
// a drag on the right turns the camera. With a path, the stick held is also captured there.
// Ends with 0 whatever it finds.
#pragma once

#include "engine/scene/math.h"
#include "engine/task/task.h"

class GreyboxMain;

class TouchTest {
public:
    static constexpr const char* TAG = "TOUCH";
    static eng::Task run(GreyboxMain& main);
    // A finger down or up, or a drag, at a point of the 1920 x 1080 layout, fed to the input
    // system in window pixels.
    static void touch(int finger, eng::Vec2 design, bool down);
    static void drag(int finger, eng::Vec2 design, eng::Vec2 by);
};
