// `--movetest`: seventeen moves of the hero performed on the test course with scripted input
// and measured against the hero's own tuning, so the test keeps its meaning as the tuning
// changes. Ends the process with 1 when any check failed.
#pragma once

#include "engine/task/task.h"
#include "player/qz5_tuning.h"

class GreyboxMain;

class MoveTest {
public:
    static constexpr const char* TAG = "MOVETEST";
    static constexpr double M = QZ5Tuning::MOTION;

    // The apexes a correct hero reaches, worked out from the tuning, and the fixed windows.
    struct Expect {
        double standing = 0.0;  // standing jump
        double backflip = 0.0;  // backflip, and the side flip
        double triple = 0.0;    // third jump of a chain
        double run_lo = 0.0, run_hi = 0.0;  // run speed: lo < v <= hi
        static constexpr double jump_lo = 2.2 * M, jump_hi = 2.8 * M;
        static constexpr double double_lo = 2.9 * M, double_hi = 3.8 * M;
        static constexpr double long_far = 9.0 * M;
        static constexpr double long_lo = 1.5 * M, long_hi = 2.1 * M;
        static constexpr double apex_tol = 0.05;
    };
    // Height gained by a jump launched at `up` m/s (less the launch compensation).
    static double apex(double up, const QZ5Tuning& t);
    static Expect expect(const QZ5Tuning& t);

    // The whole test; started by the dispatch, it prints its lines and quits.
    static eng::Task run(GreyboxMain& main);
};
