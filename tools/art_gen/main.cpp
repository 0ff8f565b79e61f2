// Writes the game's pictures (logos, skyline, clouds) under an assets folder:
//   art_gen --out <assets> --font <heading.ttf> [--font <fallback.ttf>]... [picture path...]
// With picture paths (as listed in pictures.cpp) only those are written.
#include "tools/art_gen/pictures.h"

#include <cstdio>
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

int main(int argc, char** argv) {
    std::string out;
    std::vector<std::string> fonts, only;
    for (int i = 1; i < argc; ++i) {
        if (!std::strcmp(argv[i], "--out") && i + 1 < argc)
            out = argv[++i];
        else if (!std::strcmp(argv[i], "--font") && i + 1 < argc)
            fonts.push_back(argv[++i]);
        else
            only.push_back(argv[i]);
    }
    if (out.empty()) {
        std::fprintf(stderr, "usage: art_gen --out <assets folder> --font <ttf>... [picture...]\n");
        return 2;
    }
    artgen::Font heading(fonts);
    if (!heading.ok()) {
        std::fprintf(stderr, "art_gen: no usable font among the %zu given\n", fonts.size());
        return 1;
    }
    artgen::Ctx ctx{heading};
    int failed = 0;
    for (const artgen::Picture& p : artgen::pictures()) {
        if (!only.empty() && std::find(only.begin(), only.end(), p.path) == only.end()) continue;
        if (!p.draw(ctx).save_png(out + "/" + p.path)) {
            std::fprintf(stderr, "art_gen: could not write %s/%s\n", out.c_str(), p.path);
            ++failed;
        }
    }
    return failed ? 1 : 0;
}
