// `--structtest`: the progression structure. On the hub the Sound Bubble locks and the
// Tracklist hand-off; on World 1 (with `--mission=W1-2`) the lifecycle filter of free play and
// after tapes, the campaign round with its Hall Monitor reset, a spirit group's reward, three
// named movers and the counts of signs, Cue Points and stashes. Not applicable on the house.
// Ends with 1 on a failure; it wipes the profile, so it runs on test profiles only.
#pragma once

#include "engine/task/task.h"

class CheckList;
class GreyboxMain;

class StructTest {
public:
    static constexpr const char* TAG = "STRUCT";
    static eng::Task run(GreyboxMain& main);
    static eng::Task hub(GreyboxMain& m, CheckList& out);
    static eng::Task world1(GreyboxMain& m, CheckList& out);
};
