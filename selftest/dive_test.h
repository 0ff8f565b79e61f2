// `--divetest`: the threat warning points to the side a spirit stands on, a dive banishes a
// spirit, and a grabbed Master Tape's pickup goes. Run twice on one test profile: the second
// run checks that the owned tape's pickup is absent from the world built anew. Ends with 0.
#pragma once

#include "engine/task/task.h"

class GreyboxMain;

class DiveTest {
public:
    static constexpr const char* TAG = "DIVETEST";
    static eng::Task run(GreyboxMain& main);
};
