// `--endingtest=<dir>` on the hub: records the last boss tape, runs the hub's ending check and
// films the son beside Q.Z.5 in three captures ("<dir>/ending_0.png" to "ending_2.png").
// Writes the tape and the ending flag; ends with 0 whatever it finds.
#pragma once

#include "engine/task/task.h"

class GreyboxMain;

class EndingTest {
public:
    static constexpr const char* TAG = "ENDING";
    static constexpr const char* LAST_TAPE = "MM-3";
    // Seconds waited before each capture, in turn (at 3, 12 and 22 s).
    static constexpr double WAITS[] = {3.0, 9.0, 10.0};

    static eng::Task run(GreyboxMain& main);
};
