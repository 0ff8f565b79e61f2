// `--bubbletest` (with `--enter=<id>`): touches every Sound Bubble of the hub and reports its
// lock, its Tracklist and the message shown; with `--enter=` it then goes through one bubble,
// and the world's start-up reports the arrival ("WORLD LOADED ..."). Ends with 0.
#pragma once

#include "engine/task/task.h"

class GreyboxMain;

class BubbleTest {
public:
    static constexpr const char* TAG = "BUBBLE";
    static eng::Task run(GreyboxMain& main);
};
