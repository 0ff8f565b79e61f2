// `--mechtest`: the world's mechanics on the test course, ten checks in a fixed order (Volume
// and MUTED, record crate, dig spot, Bass Drop switch, the three platform kinds, ring trial,
// wind lane, spirits, outfit powers, the Guide tip), driven partly by held actions and partly
// through the world rules. On "w1" it is the World 1 chain test instead. Ends with 1 on a failure.
#pragma once

#include "engine/task/task.h"

class CheckList;
class GreyboxMain;

class MechTest {
public:
    static constexpr const char* TAG = "MECHTEST";
    static eng::Task run(GreyboxMain& main);

    // The checks, each recording one entry; public so a check can be run on its own fixture.
    static eng::Task volume_meter(GreyboxMain& m, CheckList& out);
    static eng::Task crate(GreyboxMain& m, CheckList& out);
    static eng::Task dig_spot(GreyboxMain& m, CheckList& out);
    static eng::Task bass_switch(GreyboxMain& m, CheckList& out);
    static eng::Task platforms(GreyboxMain& m, CheckList& out);
    static eng::Task ring_trial(GreyboxMain& m, CheckList& out);
    static eng::Task wind_lane(GreyboxMain& m, CheckList& out);
    static eng::Task spirits(GreyboxMain& m, CheckList& out);
    static eng::Task outfit_powers(GreyboxMain& m, CheckList& out);
    static eng::Task guide_tip(GreyboxMain& m, CheckList& out);
};
