// Text set in a TrueType font through FreeType: the glyphs' own coverage and, aligned with it,
// outlines grown by given widths (the stroker's outer border), for logos with coloured rims.
#pragma once

#include "tools/art_gen/canvas.h"

#include <memory>
#include <string>
#include <vector>

namespace artgen {

class Font {
public:
    // The first of the paths that loads; check ok() afterwards.
    explicit Font(const std::vector<std::string>& paths);
    ~Font();
    bool ok() const { return _face != nullptr; }
    const std::string& path() const { return _path; }

    // layers[0] is the plain text, layers[i] the text grown by strokes[i - 1] pixels; all share
    // one frame, which leaves room for the widest stroke.
    struct Set {
        std::vector<Mask> layers;
        int baseline = 0;  // from the frame's top
    };
    Set render(const std::string& text, int px, const std::vector<float>& strokes, float tracking = 0.0f) const;

private:
    struct Impl;
    std::unique_ptr<Impl> _impl;
    void* _face = nullptr;
    std::string _path;
};

}  // namespace artgen
