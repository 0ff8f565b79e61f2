// Decals as they land in the frame: a camera looks straight down at unshaded surfaces, so a
// pixel's colour is the albedo and emission the decals leave, checked against the decal's
// own formula (mixes and fades in linear light).
#include "gl_fixture.h"
#include "top_view.h"

#include "engine/render/camera_3d.h"
#include "engine/render/decal.h"
#include "engine/render/environment.h"
#include "engine/render/material.h"
#include "engine/render/mesh_instance_3d.h"
#include "engine/render/primitive_mesh.h"
#include "engine/scene/scene_tree.h"

#include <cmath>
#include <functional>
#include <string>
#include <vector>

using namespace eng;
using eng::test::GLTest;

namespace {

// Renders a 64 by 48 frame of a small scene for each case and compares chosen pixels with colours
// worked out on the CPU. A Case pairs a build callback, which adds surfaces and sets up the decal,
// with probes, whose world x and z become pixels through PX_PER_M. Colours are written in sRGB, so
// the helpers go to linear light to mix or scale and back again to compare. The second test reuses
// them with several decals and one probe.
constexpr int W = 64, H = 48;
// 48 / 12 gives 4 m of depth and 64 / 12 about 5.33 m of width, so a probe beyond 2.66 in x or 2
// in z falls off the image.
constexpr float PX_PER_M = 12.0f;  // the orthographic camera sees H / PX_PER_M metres

float to_lin(float c) { return c <= 0.04045f ? c / 12.92f : std::pow((c + 0.055f) / 1.055f, 2.4f); }
float to_srgb(float l) { return l <= 0.0031308f ? l * 12.92f : 1.055f * std::pow(l, 1 / 2.4f) - 0.055f; }
Vec3 lin(const Color& c) { return {to_lin(c.r), to_lin(c.g), to_lin(c.b)}; }
Color srgb(const Vec3& l) { return Color(to_srgb(l.x), to_srgb(l.y), to_srgb(l.z)); }

Ref<Texture2D> solid(const Color& c) {
    auto img = Image::create(8, 8);
    img->fill(c);
    return ImageTexture::create_from_image(img);
}

Ref<StandardMaterial3D> unshaded(const Color& c) {
    auto m = std::make_shared<StandardMaterial3D>(c);
    m->shading_mode = StandardMaterial3D::SHADING_MODE_UNSHADED;
    return m;
}

struct Probe {
    float x, z;  // world point seen by the pixel
    Color want;  // as captured (sRGB)
};

struct Case {
    std::string name;
    std::function<void(Node3D* root, Decal* d)> build;  // surfaces and the decal's settings
    std::vector<Probe> probes;
};

const Color PIC(0.2f, 0.5f, 0.8f);
const Color GLOW(0.5f, 0.25f, 0.1f);

MeshInstance3D* add(Node3D* root, Ref<Mesh> m, const Color& c, Vec3 pos = {}) {
    auto* mi = root->add<MeshInstance3D>(std::move(m));
    mi->material_override = unshaded(c);
    mi->set_position(pos);
    return mi;
}

Ref<Mesh> floor_mesh(float size) { return std::make_shared<PlaneMesh>(Vec2(size)); }

// The base comes in as sRGB, the paint already linear. Half of sRGB 0.2 (linear 0.033) over white
// gives 0.517, or sRGB 0.75; mixing the sRGB values would give 0.6.
Color mixed(const Color& base, const Vec3& paint, float t) {
    Vec3 b = lin(base);
    return srgb(b + (paint - b) * t);
}

}  // namespace

TEST_F(GLTest, DecalsPaintWhatTheirBoxHoldsAsTheirValuesSay) {
    const float slope = 40.0f;
    const float up = std::cos(slope * 3.14159265f / 180.0f);
    // The ramp turns about its own centre, so the probe at the origin stays at height 0. Its
    // normal's y is 0.766, and the expected share of paint is that to the power of 4 * fade: 0.62
    // for 0.45, 0.90 for 0.1. The inner lambda copies its values because it runs after slope_case
    // has returned.
    auto slope_case = [&](float normal_fade) {
        return Case{"normal fade " + std::to_string(normal_fade),
                    [=](Node3D* root, Decal* d) {
                        auto* ramp = add(root, floor_mesh(4.0f), Color(1, 1, 1));
                        ramp->set_rotation_degrees({0, 0, slope});
                        d->size = Vec3(6.0f);
                        d->texture_albedo = solid(PIC);
                        d->normal_fade = normal_fade;
                    },
                    {{0.0f, 0.0f, mixed(Color(1, 1, 1), lin(PIC), std::pow(up, 4 * normal_fade))}}};
    };
    const Ref<Mesh> slab = std::make_shared<BoxMesh>(Vec3(1.0f, 0.2f, 1.0f));
    const std::vector<Case> cases = {
        {"a picture over part of a floor",
         [](Node3D* root, Decal* d) {
             add(root, floor_mesh(20.0f), Color(1, 1, 1));
             d->size = Vec3(2.0f, 2.0f, 2.0f);
             d->texture_albedo = solid(PIC);
         },
         {{0.0f, 0.0f, PIC}, {0.7f, -0.7f, PIC}, {1.5f, 0.0f, Color(1, 1, 1)}, {0.0f, -1.5f, Color(1, 1, 1)}}},
        {"a floor the box holds whole",
         [](Node3D* root, Decal* d) {
             add(root, floor_mesh(2.0f), Color(1, 1, 1));
             d->size = Vec3(4.0f, 2.0f, 4.0f);
             d->texture_albedo = solid(PIC);
         },
         {{0.0f, 0.0f, PIC}, {0.8f, 0.8f, PIC}}},
        {"mix and modulate in linear light",
         [](Node3D* root, Decal* d) {
             add(root, floor_mesh(20.0f), Color(0.9f, 0.9f, 0.4f));
             d->size = Vec3(4.0f);
             d->texture_albedo = solid(PIC);
             // Modulate is made linear before it multiplies: green is 0.214 * 0.214 = 0.046, and
             // the even mix with the floor's 0.787 gives 0.417, or sRGB 0.68.
             d->modulate = Color(1.0f, 0.5f, 0.5f);
             d->albedo_mix = 0.5f;
         },
         {{0.0f, 0.0f, mixed(Color(0.9f, 0.9f, 0.4f), lin(PIC) * lin(Color(1.0f, 0.5f, 0.5f)), 0.5f)}}},
        {"emission adds the picture times the energy",
         [](Node3D* root, Decal* d) {
             add(root, floor_mesh(20.0f), Color(0, 0, 0));
             d->size = Vec3(4.0f);
             d->texture_emission = solid(GLOW);
             // Red becomes 0.214 * 1.5 = 0.321, or sRGB 0.60. No channel reaches 1, so clamping
             // cannot hide a wrong energy.
             d->emission_energy = 1.5f;
         },
         {{0.0f, 0.0f, srgb(lin(GLOW) * 1.5f)}, {2.5f, 0.0f, Color(0, 0, 0)}}},
        {"a turned box paints only inside itself",
         [](Node3D* root, Decal* d) {
             add(root, floor_mesh(20.0f), Color(1, 1, 1));
             d->size = Vec3(2.0f);
             // The turn puts the corners 1.41 m out along world x and z, so (0, 1.2) is inside:
             // 0.85 m along each of the box's own axes, against a half size of 1.
             d->set_rotation_degrees({0, 45, 0});
             d->texture_albedo = solid(PIC);
         },
         // (0.9, 0.9) lies in the turned box's world bounds but 1.27 m out along its axis.
         {{0.5f, 0.0f, PIC}, {0.0f, 1.2f, PIC}, {0.9f, 0.9f, Color(1, 1, 1)}}},
        slope_case(0.45f),  // a curve close to pow
        slope_case(0.1f),   // too steep at 0 for the curve: pow itself
        {"one draw of slabs, one inside the box and one across its edge",
         [slab](Node3D* root, Decal* d) {
             add(root, slab, Color(1, 1, 1), {-1.5f, 0.0f, 0.0f});
             add(root, slab, Color(1, 1, 1), {0.5f, 0.0f, 0.0f});
             d->size = Vec3(3.5f, 2.0f, 2.0f);
             // The box spans x from -3 to 0.5. The first slab (-2 to -1) lies wholly inside, while
             // the second (0 to 1) is cut in the middle, between its probes at 0.2 and 0.8.
             d->set_position({-1.25f, 0.0f, 0.0f});
             d->texture_albedo = solid(PIC);
         },
         {{-1.5f, 0.0f, PIC}, {0.2f, 0.0f, PIC}, {0.8f, 0.0f, Color(1, 1, 1)}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        eng::test::TopView view(H / PX_PER_M, 5.0f);
        Node3D* root = view.root;
        auto* d = root->add<Decal>();
        // Set before build, because the probes' formulas have no term for these two fades.
        d->upper_fade = d->lower_fade = 0.0f;
        c.build(root, d);

        r->render(view.tree, W, H);
        auto img = r->capture_frame();
        ASSERT_TRUE(img);
        for (const Probe& p : c.probes) {
            // Image y grows with world z. Truncation puts the pixel's centre up to half a pixel,
            // about 0.04 m, from the probe, so probes must keep clear of paint edges.
            const int px = int(W / 2 + p.x * PX_PER_M), py = int(H / 2 + p.z * PX_PER_M);
            const Color got = img->get_pixel(px, py);
            SCOPED_TRACE("at x " + std::to_string(p.x) + " z " + std::to_string(p.z));
            EXPECT_NEAR(got.r, p.want.r, 0.02f);
            EXPECT_NEAR(got.g, p.want.g, 0.02f);
            EXPECT_NEAR(got.b, p.want.b, 0.02f);
        }
    }
}

// More decals than the lit programs hold: those in sight paint, whatever their place in the
// world's order.
TEST_F(GLTest, AWorldWithMoreDecalsThanTheProgramsHoldPaintsThoseInSight) {
    eng::test::TopView view(H / PX_PER_M, 5.0f);
    Node3D* root = view.root;
    add(root, floor_mesh(20.0f), Color(1, 1, 1));
    auto decal_at = [&](Vec3 at) {
        auto* d = root->add<Decal>();
        d->size = Vec3(2.0f);
        d->texture_albedo = solid(PIC);
        d->set_position(at);
    };
    // These four lie far outside the view and are added first, so the visible decal comes last.
    // The test only bites while the programs hold fewer than five decals.
    for (int i = 0; i < 4; ++i) decal_at({60.0f + 5.0f * float(i), 0.0f, 0.0f});
    decal_at({0.0f, 0.0f, 0.0f});
    r->render(view.tree, W, H);
    auto img = r->capture_frame();
    ASSERT_TRUE(img);
    const Color got = img->get_pixel(W / 2, H / 2);
    EXPECT_NEAR(got.r, PIC.r, 0.02f);
    EXPECT_NEAR(got.g, PIC.g, 0.02f);
    EXPECT_NEAR(got.b, PIC.b, 0.02f);
}
