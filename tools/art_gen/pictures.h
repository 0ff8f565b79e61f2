// The pictures the game reads, one function each, listed in one table: a new horizon or cloud
// picture is one more function and one more row.
#pragma once

#include "tools/art_gen/canvas.h"
#include "tools/art_gen/type.h"

#include <functional>
#include <string>
#include <vector>

namespace artgen {

struct Ctx {
    const Font& heading;  // the logo's face (the heading font, else the fallback)
};

struct Picture {
    const char* path;  // under assets/
    std::function<Canvas(const Ctx&)> draw;
};

const std::vector<Picture>& pictures();
// The horizon bands and cloud domes (scenery.cpp), the signs and the mural (signs.cpp).
const std::vector<Picture>& scenery();
const std::vector<Picture>& signs();

// The game's name as the title shows it; `burst` adds the gold rays of the credits' version.
Canvas title_logo(const Ctx& c, int w, int h, bool burst);
Canvas label_logo(const Ctx& c);
Canvas skyline_night(const Ctx& c);
Canvas clouds_night(const Ctx& c);
// The hero standing, on a transparent ground, for the loading screen (portrait.cpp).
Canvas loading_portrait(const Ctx& c);

}  // namespace artgen
