// `--mechtest` on "w1": the chains of reveals behind five of World 1's Master Tapes (VANTO's
// parts, the Flood Gate valve, the gym's Static Wraith, 100 CDs, the sky lyric on the hook).
// Ends with 1 on a failure. Run it with `--song=` inside a sky line, or the lyric check fails.
#pragma once

#include "engine/task/task.h"

class GreyboxMain;

class W1Test {
public:
    static constexpr const char* TAG = "W1TEST";
    static eng::Task run(GreyboxMain& main);
};
