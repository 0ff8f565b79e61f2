// Welding repeated vertices: the triangles drawn stay exactly the same, with fewer vertices.
#include "engine/render/vertex_weld.h"

#include <gtest/gtest.h>

#include <vector>

using eng::gl3d::weld_vertices;

namespace {

// The corners' values in draw order: what the rasteriser sees, however the vertices are shared.
std::vector<float> corners(const std::vector<float>& verts, size_t stride, const std::vector<uint32_t>& idx) {
    std::vector<float> out;
    const size_t n = idx.empty() ? verts.size() / stride : idx.size();
    for (size_t c = 0; c < n; ++c) {
        const size_t v = idx.empty() ? c : idx[c];
        out.insert(out.end(), verts.begin() + long(v * stride), verts.begin() + long((v + 1) * stride));
    }
    return out;
}

struct WeldCase {
    const char* name;
    size_t stride;
    std::vector<float> verts;
    std::vector<uint32_t> indices;
    size_t distinct;
};

}  // namespace

TEST(VertexWeld, SameCornersFewerVertices) {
    const WeldCase cases[] = {
        // A quad as a triangle soup shares its diagonal's two corners.
        {"soup quad", 2, {0, 0, 1, 0, 1, 1, 0, 0, 1, 1, 0, 1}, {}, 4},
        // Equal positions with different normals are different vertices (a hard edge).
        {"hard edge", 3, {0, 0, 1, 1, 0, 1, 0, 1, 1, 0, 0, 0, 1, 0, 0, 1, -1, 0, 1, 0, 0, 0, 0, 0, 0, -1, 0}, {}, 7},
        // An index list with duplicate vertices behind different indices, and one vertex never used.
        {"indexed duplicates", 1, {5, 6, 5, 7, 9}, {0, 1, 2, 2, 1, 3}, 3},
        // The two zeros differ in their bits: kept apart, which is never wrong.
        {"signed zeros", 1, {0.0f, -0.0f, 1.0f}, {}, 3},
        {"all distinct", 3, {0, 0, 0, 1, 0, 0, 0, 1, 0}, {}, 3},
    };
    for (const WeldCase& c : cases) {
        std::vector<float> v = c.verts;
        const std::vector<float> before = corners(c.verts, c.stride, c.indices);
        const std::vector<uint32_t> idx = weld_vertices(v, c.stride, c.indices);
        EXPECT_EQ(v.size() / c.stride, c.distinct) << c.name;
        ASSERT_EQ(idx.size(), c.indices.empty() ? c.verts.size() / c.stride : c.indices.size()) << c.name;
        for (uint32_t i : idx) ASSERT_LT(i, v.size() / c.stride) << c.name;
        EXPECT_EQ(corners(v, c.stride, idx), before) << c.name;
    }
}

TEST(VertexWeld, ManyCollidingVerticesStayApart) {
    // A large grid as a soup: every interior corner is shared by six triangles, and the table
    // must tell tens of thousands of near-equal vertices apart.
    const int n = 120;
    std::vector<float> v;
    auto put = [&](int x, int y) { v.insert(v.end(), {float(x) * 0.01f, float(y) * 0.01f}); };
    for (int y = 0; y < n; ++y)
        for (int x = 0; x < n; ++x) {
            put(x, y), put(x + 1, y), put(x + 1, y + 1);
            put(x, y), put(x + 1, y + 1), put(x, y + 1);
        }
    const std::vector<float> before = corners(v, 2, {});
    const std::vector<uint32_t> idx = weld_vertices(v, 2, {});
    EXPECT_EQ(v.size() / 2, size_t((n + 1) * (n + 1)));
    EXPECT_EQ(corners(v, 2, idx), before);
}

TEST(VertexWeld, EmptyInput) {
    std::vector<float> v;
    EXPECT_TRUE(weld_vertices(v, 16, {}).empty());
    EXPECT_TRUE(v.empty());
}
