// `--cooptest[=<dir>]`: a second player joins by controller, splits the screen, plays,
// collects for Player 1's save, opens their own menu and leaves. On the hub and the house,
// where nobody may join, it checks that nobody can. Ends with 0 whatever it finds; with a
// folder it also saves "coop_split.png" and "coop_menu.png" there.
#pragma once

#include "engine/task/task.h"

#include <string>

class GreyboxMain;

class CoopTest {
public:
    static constexpr const char* TAG = "COOP";
    // The controller the test plays Player 2 on: one no real pad will be.
    static constexpr int PAD = 3;

    static eng::Task run(GreyboxMain& main);
    // The end of every branch with a second player: their Start opens their own menu, the
    // menu's last entry lets them leave.
    static eng::Task menu_and_leave(GreyboxMain& main, int& fails);
};
