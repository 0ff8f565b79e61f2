// `--lineup=<png>`: every spirit kind, eight townsfolk and both bosses stood in rows in front of
// the hero's spawn and photographed: "<png less .png>_0.png" to "_2.png" for the spirits,
// "_people.png" and "_boss.png". Writes nothing else; ends with 0.
#pragma once

#include "engine/task/task.h"

#include <array>

class GreyboxMain;

class LineUp {
public:
    static constexpr const char* TAG = "LINEUP";
    static constexpr std::array<const char*, 6> SPIRITS = {"shade", "ghost", "wraith", "mite", "wisp", "contract"};
    struct Person {
        int look_i;
        unsigned hoodie, skin;
    };
    static constexpr std::array<Person, 8> PEOPLE = {{
        {0, 0x3a86ff, 0x8d5a3b},
        {6, 0xffd84a, 0x5a3a24},
        {12, 0x5fe08a, 0xc68a5e},
        {18, 0x9b5de5, 0x6f4428},
        {4, 0xff6fae, 0x8d5a3b},
        {1, 0xe63946, 0x5a3a24},
        {7, 0x3a86ff, 0xc68a5e},
        {13, 0xffd84a, 0x6f4428},
    }};

    static eng::Task run(GreyboxMain& main);
};
