// CPU-side resources: primitive shapes, SurfaceTool, images and textures, shader parameters.
#include "engine/render/image.h"
#include "engine/render/material.h"
#include "engine/render/primitive_mesh.h"
#include "engine/render/shader_material.h"
#include "engine/render/surface_tool.h"
#include "engine/render/texture.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <functional>

#include "engine/io/json.h"
#include "engine/io/png.h"

using namespace eng;

namespace {

// One row of the shape table: how to build the mesh and what its single surface must hold. The
// lambdas return different mesh types, and std::function converts each result to Ref<Mesh>.
// Nothing is built until make is called.
struct PrimCase {
    const char* name;
    std::function<Ref<Mesh>()> make;
    int vertices;
    // Opposite corners of the expected bounds. AABB keeps a position and a size, so hi is compared
    // with get_end().
    Vec3 lo, hi;
};

// Allows 1e-4 per component for rounding. EXPECT lets all three axes report, where ASSERT would
// stop at the first.
void expect_vec_near(Vec3 a, Vec3 b, const char* what) {
    EXPECT_NEAR(a.x, b.x, 1e-4) << what;
    EXPECT_NEAR(a.y, b.y, 1e-4) << what;
    EXPECT_NEAR(a.z, b.z, 1e-4) << what;
}

}  // namespace

TEST(PrimitiveMesh, CountsBoundsAndWinding) {
    // A side cut into n segments has n + 1 vertices. The plain box has 6 faces of 4, so 24; the
    // sphere has 8 + 1 columns by 4 + 1 rows, so 45. Eight segments put vertices on both the x and
    // the z axis, so round shapes reach their full radius there and the bounds are exact.
    const PrimCase cases[] = {
        {"box", [] { return std::make_shared<BoxMesh>(Vec3(1.0f)); }, 24, Vec3(-0.5f), Vec3(0.5f)},
        {"box subdivided", [] {
             auto b = std::make_shared<BoxMesh>(Vec3(2, 1, 3));
             // One cut across the width and two across the depth give 3 and 4 vertices along those
             // edges, with 2 along the height: 2 * (3 * 2 + 4 * 2 + 3 * 4) = 52.
             b->subdivide_width = 1;
             b->subdivide_depth = 2;
             return b;
         }, 52, {-1, -0.5f, -1.5f}, {1, 0.5f, 1.5f}},
        {"sphere", [] { return std::make_shared<SphereMesh>(0.5f, 8, 4); }, 45, Vec3(-0.5f), Vec3(0.5f)},
        {"hemisphere", [] {
             auto s = std::make_shared<SphereMesh>(1.0f, 8, 4);
             // A height equal to the radius makes a true half sphere, from y = 0 to 1. The flat
             // base adds a centre and 9 rim vertices to the dome's 45.
             s->height = 1.0f;
             s->is_hemisphere = true;
             return s;
         }, 55, {-1, 0, -1}, {1, 1, 1}},
        {"cylinder", [] {
             // Two caps of 10 vertices (a centre and 9 on the rim) leave 54 for the side, which is
             // 6 rows of 9. The cone below has no cap at its zero radius, hence 64.
             auto c = std::make_shared<CylinderMesh>(0.5f, 0.5f, 2.0f, 8);
             return c;
         }, 74, {-0.5f, -1, -0.5f}, {0.5f, 1, 0.5f}},
        {"cone", [] { return std::make_shared<CylinderMesh>(0.0f, 0.5f, 2.0f, 8); }, 64, {-0.5f, -1, -0.5f}, {0.5f, 1, 0.5f}},
        {"capsule", [] {
             auto c = std::make_shared<CapsuleMesh>(0.5f, 2.0f);
             c->radial_segments = 8;
             c->rings = 4;
             return c;
         }, 90, {-0.5f, -1, -0.5f}, {0.5f, 1, 0.5f}},
        {"capsule shorter than its diameter", [] {
             // The two 0.5 radii need a height of 1, more than the 0.4 given, so the bounds end at
             // 0.5 and not at 0.2. The vertex count stays that of the long capsule.
             auto c = std::make_shared<CapsuleMesh>(0.5f, 0.4f);
             c->radial_segments = 8;
             c->rings = 4;
             return c;
         }, 90, {-0.5f, -0.5f, -0.5f}, {0.5f, 0.5f, 0.5f}},
        {"torus", [] {
             // Inner radius 0.5 and outer radius 1 make a tube of radius (1 - 0.5) / 2 = 0.25,
             // which is the half height expected below.
             auto t = std::make_shared<TorusMesh>(0.5f, 1.0f);
             t->rings = 8;
             t->ring_segments = 4;
             return t;
         }, 45, {-1, -0.25f, -1}, {1, 0.25f, 1}},
        {"plane", [] {
             auto p = std::make_shared<PlaneMesh>(Vec2(2, 4));
             p->subdivide_width = 1;
             p->subdivide_depth = 1;
             return p;
         }, 9, {-1, 0, -2}, {1, 0, 2}},
        {"quad", [] { return std::make_shared<QuadMesh>(Vec2(1, 2)); }, 4, {-0.5f, -1, 0}, {0.5f, 1, 0}},
        {"lathe", [] { return std::make_shared<LatheMesh>(std::vector<Vec2>{{0.5f, 0}, {1, 1}, {0.25f, 2}}, 8); }, 27, {-1, 0, -1}, {1, 2, 1}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Ref<Mesh> m = c.make();
        // ASSERT leaves the whole test, so after a wrong surface count the later shapes are not
        // checked either.
        ASSERT_EQ(m->get_surface_count(), 1);
        const SurfaceArrays& a = m->surface_get_arrays(0);
        EXPECT_EQ(a.vertex_count(), c.vertices);
        EXPECT_EQ(a.normals.size(), a.vertices.size());
        EXPECT_EQ(a.uvs.size(), a.vertices.size());
        EXPECT_EQ(a.tangents.size(), a.vertices.size());
        AABB b = m->get_aabb();
        expect_vec_near(b.position, c.lo, "aabb min");
        expect_vec_near(b.get_end(), c.hi, "aabb max");
        // Every triangle winds counter-clockwise around its vertex normals.
        int bad = 0;
        // Written as i + 2 < size because size() - 2 would wrap round to a huge number on an empty
        // index list.
        for (size_t i = 0; i + 2 < a.indices.size(); i += 3) {
            uint32_t i0 = a.indices[i], i1 = a.indices[i + 1], i2 = a.indices[i + 2];
            Vec3 fn = glm::cross(a.vertices[i1] - a.vertices[i0], a.vertices[i2] - a.vertices[i0]);
            // Triangles that collapse to a line or point, as at a sphere's pole, have no direction
            // to compare.
            if (glm::length(fn) < 1e-7f) continue;
            // Only the sign matters, so the summed normals need no normalizing. A normal exactly
            // at right angles to the face counts as bad too.
            if (glm::dot(fn, a.normals[i0] + a.normals[i1] + a.normals[i2]) <= 0) ++bad;
        }
        EXPECT_EQ(bad, 0);
        EXPECT_FALSE(m->get_faces().empty());
    }
}

TEST(PrimitiveMesh, ParameterChangeRebuildsAndEqualShapesShareAKey) {
    auto a = std::make_shared<BoxMesh>(Vec3(1.0f));
    auto b = std::make_shared<BoxMesh>(Vec3(1.0f));
    // The boxes are separate objects, so the key must come from the shape's parameters and not
    // from its identity.
    EXPECT_EQ(a->_geometry_key(), b->_geometry_key());
    uint64_t v = a->_geometry_version();
    // A plain assignment is enough: the version, the key and the bounds read below already reflect
    // the new size.
    a->size = {2, 3, 4};
    EXPECT_NE(a->_geometry_version(), v);
    EXPECT_NE(a->_geometry_key(), b->_geometry_key());
    expect_vec_near(a->get_aabb().size, {2, 3, 4}, "resized");
    // A mesh without a key is never merged with another.
    auto arr = std::make_shared<ArrayMesh>();
    EXPECT_TRUE(arr->_geometry_key().empty());
    // A material set on the primitive applies to its surface.
    auto mat = std::make_shared<StandardMaterial3D>();
    a->material = mat;
    EXPECT_EQ(a->surface_get_material(0), mat);
}

TEST(PrimitiveMesh, SphereFromKitParametersHasHalfTheSegmentsAsRings) {
    // sphere(r, 10): 10 segments around and 5 rings.
    SphereMesh s(0.3f, 10, 10 / 2);
    // Rows count both poles and columns repeat the seam, so this is 6 * 11 = 66.
    EXPECT_EQ(s.surface_get_arrays(0).vertex_count(), (5 + 1) * (10 + 1));
    EXPECT_NEAR(s.get_aabb().size.y, 0.6f, 1e-5);
}

TEST(SurfaceTool, FlatAndSmoothNormals) {
    // Two triangles folded along the x axis: a roof.
    auto build = [](int group) {
        SurfaceTool st;
        st.begin();
        // Group -1 keeps each face's own normal; group 0 averages the normals of vertices at the
        // same position.
        st.set_smooth_group(group);
        st.add_vertex({-1, 0, 0});
        st.add_vertex({1, 0, 0});
        st.add_vertex({0, 1, -1});
        st.add_vertex({1, 0, 0});
        st.add_vertex({-1, 0, 0});
        st.add_vertex({0, 1, 1});
        st.generate_normals();
        return st.commit_to_arrays();
    };
    SurfaceArrays flat = build(-1);
    ASSERT_EQ(flat.normals.size(), 6u);
    // From the winding: (2, 0, 0) x (1, 1, -1) = (0, 2, 2) for the first face, and (0, 2, -2) for
    // the second. Their sum points straight up, which is the smooth ridge normal.
    Vec3 n0 = glm::normalize(Vec3(0, 1, 1)), n1 = glm::normalize(Vec3(0, 1, -1));
    expect_vec_near(flat.normals[0], n0, "first face");
    expect_vec_near(flat.normals[3], n1, "second face");
    SurfaceArrays smooth = build(0);
    // The shared ridge vertices average the two faces; the apexes keep their face's.
    expect_vec_near(smooth.normals[0], {0, 1, 0}, "ridge");
    // Vertex 4 is the second face's copy of the point at vertex 0.
    expect_vec_near(smooth.normals[4], {0, 1, 0}, "ridge again");
    expect_vec_near(smooth.normals[2], n0, "apex");
}

TEST(SurfaceTool, IndexMergesDuplicatesAndCommitAddsSurfaces) {
    SurfaceTool st;
    st.begin();
    st.set_color({1, 0, 0, 1});
    st.set_uv({0, 0});
    // Two triangles of a unit square. Two corners come twice with the same color and UV, so
    // index() can merge 6 vertices into 4 while 6 indices remain.
    for (Vec3 p : {Vec3(0, 0, 0), Vec3(1, 0, 0), Vec3(1, 1, 0), Vec3(0, 0, 0), Vec3(1, 1, 0), Vec3(0, 1, 0)}) st.add_vertex(p);
    st.index();
    SurfaceArrays a = st.commit_to_arrays();
    EXPECT_EQ(a.vertex_count(), 4);
    EXPECT_EQ(a.index_count(), 6);
    EXPECT_EQ(a.colors.size(), 4u);
    st.generate_normals();
    st.generate_tangents();
    auto mesh = st.commit();
    // Committing does not empty the tool, so passing the mesh back in appends the same geometry as
    // a second surface.
    st.commit(mesh);
    EXPECT_EQ(mesh->get_surface_count(), 2);
    EXPECT_EQ(mesh->surface_get_arrays(0).normals[0], Vec3(0, 0, 1));
    EXPECT_EQ(mesh->surface_get_arrays(0).tangents.size(), 4u);

    // append_from transforms another mesh into the tool.
    SurfaceTool merged;
    merged.begin();
    auto box = std::make_shared<BoxMesh>();
    // This box spans x from 9.5 to 10.5 and the doubled one spans -1 to 1 on each axis, which
    // gives the merged bounds. Each adds 24 vertices and 36 indices.
    merged.append_from(box, 0, Transform3D(Mat3(1.0f), {10, 0, 0}));
    merged.append_from(box, 0, Transform3D(Mat3(2.0f), {0, 0, 0}));
    SurfaceArrays m = merged.commit_to_arrays();
    EXPECT_EQ(m.vertex_count(), 48);
    EXPECT_EQ(m.index_count(), 72);
    AABB bb = m.compute_aabb();
    expect_vec_near(bb.position, {-1, -1, -1}, "merged min");
    expect_vec_near(bb.get_end(), {10.5f, 1, 1}, "merged max");
}

TEST(ImmediateMesh, RebuiltEachFrame) {
    ImmediateMesh im;
    uint64_t v0 = im._geometry_version();
    im.surface_begin(SurfaceArrays::PRIMITIVE_LINES);
    im.surface_add_vertex({0, 0, 0});
    im.surface_add_vertex({1, 2, 3});
    im.surface_end();
    EXPECT_EQ(im.get_surface_count(), 1);
    EXPECT_NE(im._geometry_version(), v0);
    im.clear_surfaces();
    EXPECT_EQ(im.get_surface_count(), 0);
}

TEST(Image, PixelsCropAndPng) {
    Image img(8, 6);
    EXPECT_EQ(img.get_used_rect(), Rect2i{});
    img.fill_rect({2, 1, 3, 2}, Color(1, 0, 0, 1));
    // The extra parentheses keep the macro from splitting its arguments at the commas inside the
    // braces.
    EXPECT_EQ(img.get_used_rect(), (Rect2i{2, 1, 3, 2}));
    Color c = img.get_pixel(3, 2);
    EXPECT_FLOAT_EQ(c.r, 1.0f);
    EXPECT_FLOAT_EQ(img.get_pixel(100, 100).a, 0.0f);  // outside reads as transparent

    auto dir = std::filesystem::temp_directory_path() / "qz5_render_image_test";
    std::filesystem::create_directories(dir);
    auto whole = (dir / "whole.png").string(), cropped = (dir / "crop.png").string();
    ASSERT_TRUE(img.save_png(whole));
    ASSERT_TRUE(img.save_png(cropped, true));
    EXPECT_EQ(read_png_size(whole)->width, 8);
    auto cs = read_png_size(cropped);
    ASSERT_TRUE(cs);
    EXPECT_EQ(cs->width, 3);
    EXPECT_EQ(cs->height, 2);
    // A fully transparent picture is saved whole.
    Image empty(5, 4);
    // Overwrites the 3 pixel wide crop, so reading back a width of 5 shows that this save took
    // place.
    ASSERT_TRUE(empty.save_png(cropped, true));
    EXPECT_EQ(read_png_size(cropped)->width, 5);

    auto back = Image::load_from_file(cropped);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->get_width(), 5);
    EXPECT_FALSE(Image::load_from_file((dir / "missing.png").string()));
    EXPECT_FALSE(ImageTexture::load((dir / "missing.png").string()));
    EXPECT_FALSE(ImageTexture::exists((dir / "missing.png").string()));
    auto t1 = ImageTexture::load(whole), t2 = ImageTexture::load(whole);
    ASSERT_TRUE(t1);
    EXPECT_EQ(t1, t2);  // loaded once
    EXPECT_TRUE(t1->get_image()->has_mipmaps());
}

TEST(GradientTexture2D, RadialFill) {
    GradientTexture2D g;
    g.gradient = std::make_shared<Gradient>(std::vector<float>{0.0f, 1.0f}, std::vector<Color>{Color(1, 1, 1, 1), Color(1, 1, 1, 0)});
    g.fill = GradientTexture2D::FILL_RADIAL;
    g.fill_from = {0.5f, 0.5f};
    // The distance between the two points is the radius: half the width, or 16 of 32 pixels. The
    // corner lies about 0.7 from the centre, past 0.5, so it takes the last color, with alpha 0.
    g.fill_to = {1.0f, 0.5f};
    g.width = g.height = 32;
    auto img = g.get_image();
    ASSERT_TRUE(img);
    EXPECT_GT(img->get_pixel(16, 16).a, 0.9f);
    EXPECT_LT(img->get_pixel(0, 0).a, 0.05f);  // beyond the radius
    uint64_t v = g._content_version();
    // The next get_image() must draw the picture again at the new size, not return the 32 pixel
    // one.
    g.width = 16;
    EXPECT_NE(g._content_version(), v);
    EXPECT_EQ(g.get_image()->get_width(), 16);
}

TEST(ShaderMaterial, ParametersConvertAndMissingFilesFallBack) {
    ShaderMaterial m;
    m.set_shader_parameter("base_color", Color(1, 0, 0, 1));
    m.set_shader_parameter("tile", 2.5);
    m.set_shader_parameter("kind", 3);
    m.set_shader_parameter("dir", Vec2(1, 0));
    EXPECT_EQ(m.get_shader_parameter("base_color").as_color(), Color(1, 0, 0, 1));
    EXPECT_FLOAT_EQ(m.get_shader_parameter("tile").as_float(), 2.5f);
    EXPECT_EQ(m.get_shader_parameter("kind").as_int(), 3);
    EXPECT_TRUE(m.get_shader_parameter("never_set").is_nil());
    m.set_shader_parameter("tile", 4.0f);  // replaces, keeps one entry
    // The four are base_color, tile, kind and dir. Asking for never_set added no entry.
    EXPECT_EQ(m.get_shader_parameters().size(), 4u);

    EXPECT_EQ(ShaderParam::from_json(Json::array({1, 2, 3})).as_vec3(), Vec3(1, 2, 3));
    EXPECT_EQ(ShaderParam::from_json(Json("ff0000")).as_color(), Color(1, 0, 0, 1));
    EXPECT_TRUE(ShaderParam::from_json(Json(true)).as_bool());
    EXPECT_FLOAT_EQ(ShaderParam::from_variant(Variant(0.25)).as_float(), 0.25f);
    EXPECT_FALSE(Shader::load("scripts/does/not/exist"));

    // The duplicate comes back as a base type, hence the cast. It holds its own parameters, so the
    // original's tile stays 4.
    auto copy = std::static_pointer_cast<ShaderMaterial>(m.duplicate());
    copy->set_shader_parameter("tile", 9.0f);
    EXPECT_FLOAT_EQ(m.get_shader_parameter("tile").as_float(), 4.0f);
}

TEST(StandardMaterial3D, TransparencyKindsAndCopies) {
    StandardMaterial3D m;
    EXPECT_FALSE(m.is_transparent());
    m.transparency = StandardMaterial3D::TRANSPARENCY_ALPHA_SCISSOR;
    EXPECT_FALSE(m.is_transparent());  // scissor draws with the opaque ones
    // Alpha is switched off again so that the blend mode alone decides the next answer.
    m.transparency = StandardMaterial3D::TRANSPARENCY_DISABLED;
    m.blend_mode = StandardMaterial3D::BLEND_MODE_ADD;
    EXPECT_TRUE(m.is_transparent());
    auto copy = std::static_pointer_cast<StandardMaterial3D>(m.duplicate());
    copy->albedo_color = Color(0, 1, 0);
    EXPECT_EQ(m.albedo_color, Color(1, 1, 1, 1));
    EXPECT_EQ(copy->blend_mode, StandardMaterial3D::BLEND_MODE_ADD);
}
