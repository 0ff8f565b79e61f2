// A world controller that never starts itself: the tests assemble the session's pieces
// (map, builder, hero, rules, screens) by hand, as far as each test needs them.
#pragma once

#include "greybox/greybox_main.h"

struct IdleMain : GreyboxMain {
    void _ready() override {}
};
