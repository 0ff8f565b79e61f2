/*
 * Merges bitwise-equal vertices by walking the corners in drawing order and looking each vertex up
 * in a hash table of those already kept. The table stores new indices, and remap remembers the
 * answer for each old one, so a vertex is hashed only once.
 */
#include "engine/render/vertex_weld.h"

#include <cstring>

namespace eng::gl3d {

std::vector<uint32_t> weld_vertices(std::vector<float>& verts, size_t stride, const std::vector<uint32_t>& indices) {
    const size_t n = stride ? verts.size() / stride : 0;
    const size_t corners = indices.empty() ? n : indices.size();
    std::vector<uint32_t> out(corners);
    if (n == 0) return out;
    // Open addressing over the bit patterns: -0 and +0 (or two NaNs) stay apart, which only
    // costs a vertex, never a wrong one.
    size_t cap = 1;
    while (cap < n * 2) cap <<= 1;
    // The capacity is a power of two, so a mask can replace the modulo, and at least 2n, so
    // probing always meets an empty slot. Five vertices get 16 slots.
    std::vector<uint32_t> slot(cap, UINT32_MAX);
    std::vector<uint32_t> remap(n, UINT32_MAX);
    std::vector<float> kept;
    kept.reserve(verts.size());
    uint32_t distinct = 0;
    for (size_t c = 0; c < corners; ++c) {
        const uint32_t src = indices.empty() ? uint32_t(c) : indices[c];
        if (remap[src] == UINT32_MAX) {
            const float* v = &verts[size_t(src) * stride];
            uint64_t h = 1469598103934665603ull;
            for (size_t k = 0; k < stride; ++k) {
                uint32_t w;
                std::memcpy(&w, v + k, 4);
                h = (h ^ w) * 1099511628211ull;
            }
            // Multiplication carries differences only upwards, so high bits are folded into the
            // low ones the mask keeps.
            size_t at = size_t(h ^ (h >> 29)) & (cap - 1);
            while (slot[at] != UINT32_MAX && std::memcmp(&kept[size_t(slot[at]) * stride], v, stride * 4) != 0) at = (at + 1) & (cap - 1);
            if (slot[at] == UINT32_MAX) {
                slot[at] = distinct++;
                kept.insert(kept.end(), v, v + stride);
            }
            remap[src] = slot[at];
        }
        out[c] = remap[src];
    }
    // Swapped last because v points into verts during the loop. Vertices that no index uses are
    // dropped here.
    verts.swap(kept);
    return out;
}

}  // namespace eng::gl3d
