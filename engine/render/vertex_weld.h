// Sharing the vertices a triangle list repeats, so the vertex shader runs once for each and
// not once per corner. Internal to engine/render.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace eng::gl3d {

// `verts` holds vertices of `stride` floats each. Bitwise-equal vertices become one (kept in
// the order of their first use); `verts` shrinks to the distinct ones and the result indexes
// them, drawing the same triangles as `indices` (empty: the vertices in order) did.
std::vector<uint32_t> weld_vertices(std::vector<float>& verts, size_t stride, const std::vector<uint32_t>& indices);

}  // namespace eng::gl3d
