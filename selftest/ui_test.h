// `--uitest`: the pause menu pauses and resumes, a live rebinding is saved and reset, a
// conversation opens and closes with Interact presses, and a run to a Master Tape is timed and
// leaves a ghost to race. `--uishot=<dir>`: captures of the game's screens, chosen by the map.
#pragma once

#include "engine/task/task.h"

#include <string>

class GreyboxMain;

class UiTest {
public:
    static constexpr const char* TAG = "UITEST";
    static constexpr const char* SHOT_TAG = "UISHOT";
    static eng::Task run(GreyboxMain& main);
    static eng::Task shots(GreyboxMain& main);
};
