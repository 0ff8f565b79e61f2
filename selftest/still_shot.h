// `--shot=<png>`: a still shot from a camera of its own (`--tp=`, `--cam=`, `--fov=`,
// `--frames=`), saved after the frame is drawn. Ends with 0; malformed options end with 1.
#pragma once

#include "engine/task/task.h"

class GreyboxMain;

class StillShot {
public:
    static constexpr const char* TAG = "SHOT";
    static eng::Task run(GreyboxMain& main);
};
