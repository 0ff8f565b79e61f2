// `--worldtest`: one world's content and solvability. In free play it checks the counts
// (tracks, CDs, Journal Entries, song, weather, Cue Points, the way home), one feature check
// per keyword of the map's `features`, then a pass that triggers every reveal and beats every
// boss and names any Master Tape still hidden. With `--mission=` only that pass runs, with
// two checks of the mission.
#pragma once

#include "engine/task/task.h"
#include "greybox/map_data.h"

#include <string>
#include <utility>
#include <vector>

class Boss;
class GreyboxMain;

class WorldTest {
public:
    static constexpr const char* TAG = "WORLD";
    // The boss stage, where the three count checks do not apply.
    static constexpr const char* BOSS_STAGE = "middleman";

    // [name, passed] of one check.
    using Check = std::pair<std::string, bool>;

    static eng::Task run(GreyboxMain& main);

    // The counts of a world in free play.
    static std::vector<Check> counts(GreyboxMain& m);
    // One feature check; an unknown keyword fails with its name.
    static eng::Task feature(GreyboxMain& m, std::string keyword, Check& out);
    // Triggers every reveal and beats every boss; the check names the tapes left hidden.
    static eng::Task solve(GreyboxMain& m, Check& out);

    // The first block of the filtered map for which `test` holds; null when none.
    template <class F>
    static MapEntry first_block(const GreyboxMain& m, F test);
    // The hero on a block's top centre, 0.3 m up, facing -z; 12 ticks to settle.
    static eng::Task stand_on(GreyboxMain& m, MapEntry block);
    // A boss beaten by direct hits: tired, damaged, until it falls (20 tries at most).
    static eng::Task beat_boss(GreyboxMain& m, Boss* boss);
};
