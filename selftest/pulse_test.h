// `--pulsetest`: lets the song play for ten seconds, then reports what the beat pulse heard and
// what it drives. A report, not a verdict: it always ends with 0.
#pragma once

#include "engine/task/task.h"

class GreyboxMain;

class PulseTest {
public:
    static constexpr const char* TAG = "PULSE";
    static constexpr double LISTEN_S = 10.0;
    static eng::Task run(GreyboxMain& main);
};
