// `--mutetest`: the Volume cycle with real hits: three hits mute the hero and bring him back
// at the Cue Point, a CD between hits keeps him standing, and a fall while hurt mutes him too.
#pragma once

#include "engine/task/task.h"

class GreyboxMain;

class MuteTest {
public:
    static constexpr const char* TAG = "MUTETEST";
    // What the test falls to when the map gives no kill height.
    static constexpr double DEFAULT_KILL_Y = -30.0;
    static eng::Task run(GreyboxMain& main);
};
