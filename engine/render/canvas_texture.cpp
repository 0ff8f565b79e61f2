// GL names freed without a current context wait here for the next canvas pass.
#include "engine/render/canvas_texture.h"

#include <epoxy/gl.h>

#include <vector>

namespace eng {

namespace {
std::vector<unsigned>& pending_deletes() {
    static std::vector<unsigned> v;
    return v;
}
}  // namespace

void canvas_defer_texture_delete(unsigned name) {
    if (name) pending_deletes().push_back(name);
}

void canvas_flush_texture_deletes() {
    auto& v = pending_deletes();
    if (v.empty()) return;
    glDeleteTextures((GLsizei)v.size(), v.data());
    v.clear();
}

}  // namespace eng
