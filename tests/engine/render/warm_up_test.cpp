// Compiling under the loading screen: the hidden frames show nothing of the world, and the
// first frame after them draws it whole, its kept shadow map included, and an emitter that
// begins only as the world shows is ready for it; and the depth program
// a shader material shares in the shadow pass only when its own would draw the same depth.
#include "gl_fixture.h"
#include "yard.h"

#include "engine/render/camera_3d.h"
#include "engine/render/cpu_particles_3d.h"
#include "engine/render/environment.h"
#include "engine/render/light_3d.h"
#include "engine/render/mesh_instance_3d.h"
#include "engine/render/primitive_mesh.h"
#include "engine/render/shader_material.h"
#include "engine/render/shadow_casters.h"
#include "engine/render/static_batch.h"
#include "engine/scene/scene_tree.h"

#include <cmath>
#include <string>

using namespace eng;
using eng::test::GLTest;
using eng::test::Yard;

namespace {

constexpr int W = 160, H = 120;

// A slab 6 m up at x over the yard: its shadow lies about (x, 0, -6).
MeshInstance3D* slab(Yard& y, Ref<Material> mat, float x = 0.0f) {
    auto* m = y.root->add<MeshInstance3D>(std::make_shared<BoxMesh>(Vec3(4, 0.5f, 4)));
    m->material_override = std::move(mat);
    m->set_position({x, 6, 0});
    return m;
}

Ref<ShaderMaterial> shader_material(const std::string& code) {
    return std::make_shared<ShaderMaterial>(std::make_shared<Shader>(code));
}

}  // namespace

TEST_F(GLTest, ShaderMaterialsCastTheShadowOfWhatTheyDraw) {
    struct Case {
        const char* what;
        std::string code;
        float shadow_x;  // where the shadow falls; NAN for none
    };
    const Case cases[] = {
        {"colour only", "void fragment() { ALBEDO = vec3(0.2, 0.6, 0.3); }", 0.0f},
        {"alpha written, nothing cut", "void fragment() { ALBEDO = vec3(0.5); ALPHA = 0.2; }", NAN},  // transparent: casts nothing
        {"every pixel discarded", "void fragment() { if (UV.x > -1.0) discard; ALBEDO = vec3(1.0); }", NAN},
        {"vertices moved", "void vertex() { VERTEX.x += 10.0; }\nvoid fragment() { ALBEDO = vec3(0.5); }", 10.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Yard y;
        slab(y, shader_material(c.code));
        r->render(y.tree, W, H);
        if (std::isnan(c.shadow_x)) {
            EXPECT_FALSE(y.dark_at(*r, 0, -6));
            EXPECT_FALSE(y.dark_at(*r, 10, -6));
        } else {
            EXPECT_TRUE(y.dark_at(*r, c.shadow_x, -6));
            EXPECT_FALSE(y.dark_at(*r, c.shadow_x == 0.0f ? 10.0f : 0.0f, -6));
        }
    }
}

TEST_F(GLTest, ShaderMaterialsThatDrawPlainDepthShareTheShadowProgram) {
    Yard y;
    slab(y, shader_material("void fragment() { ALBEDO = vec3(0.2, 0.6, 0.3); }"), -8.0f);
    r->render(y.tree, W, H);
    const int programs = r->stats.programs;
    // A second look of the kind adds its colour program only.
    slab(y, shader_material("void fragment() { ALBEDO = vec3(0.7, 0.1, 0.3); }"), 8.0f);
    r->render(y.tree, W, H);
    r->render(y.tree, W, H);
    EXPECT_EQ(r->stats.programs, programs + 1);
    EXPECT_TRUE(y.dark_at(*r, -8, -6));
    EXPECT_TRUE(y.dark_at(*r, 8, -6));
}

TEST_F(GLTest, TheLoadingScreenHidesTheWorldAndItsFirstFrameIsWhole) {
    Yard y;
    slab(y, std::make_shared<StandardMaterial3D>(), 0.0f);
    slab(y, shader_material("void fragment() { ALBEDO = vec3(0.9, 0.8, 0.2); }"), 8.0f);
    // A world whose casters have settled into the kept shadow map, then a loading screen over
    // it while the sun turns a little: the kept map must be drawn again, and is, by the
    // rehearsal of the first frame.
    bool hidden = false, due = false;
    for (int i = 0; i < StaticBatch::SETTLE_FRAMES + ShadowCasters::SETTLE_FRAMES + 4; ++i) r->render(y.tree, W, H);
    ASSERT_TRUE(y.dark_at(*r, 0, -6));
    y.sun->set_rotation_degrees({-46, 0, 0});
    hidden = true;
    r->world_hidden = [&] { return hidden; };
    r->world_due = [&] { return due; };
    auto black = [&] {
        auto img = r->capture_frame();
        for (int py = 0; py < H; py += 7)
            for (int px = 0; px < W; px += 7)
                if (img->get_pixel(px, py).r > 0.01f) return false;
        return true;
    };
    // Loading: the warm-up, then the rehearsal of the first frame; neither shows or counts.
    r->render(y.tree, W, H);
    EXPECT_TRUE(black());
    EXPECT_EQ(r->stats.objects, 0);
    due = true;
    r->render(y.tree, W, H);
    r->render(y.tree, W, H);
    EXPECT_TRUE(black());
    EXPECT_EQ(r->stats.objects, 0);
    const int programs = r->stats.programs;

    // The first frame compiles no program and shows the shadows the rehearsal kept.
    hidden = due = false;
    r->render(y.tree, W, H);
    EXPECT_EQ(r->stats.programs, programs);
    EXPECT_GT(r->stats.objects, 0);
    EXPECT_TRUE(y.dark_at(*r, 0, -6));
    EXPECT_TRUE(y.dark_at(*r, 8, -6));
    EXPECT_FALSE(y.dark_at(*r, -8, -6));
    EXPECT_FALSE(y.dark_at(*r, 0, 8));
}

TEST_F(GLTest, AnEmitterThatBeginsAsTheWorldShowsIsReadyForItsFirstFrame) {
    Yard y;
    // Beads of a look nothing else in the yard has, so their program is theirs alone.
    auto bead = std::make_shared<SphereMesh>(0.3f, 8, 4);
    auto look = std::make_shared<StandardMaterial3D>(Color(1, 1, 1, 0.5f));
    look->transparency = StandardMaterial3D::TRANSPARENCY_ALPHA;
    look->blend_mode = StandardMaterial3D::BLEND_MODE_ADD;
    bead->material = look;
    auto* fizz = y.root->add<CPUParticles3D>();
    fizz->mesh = bead;
    fizz->amount = 8;
    fizz->lifetime = 2.0f;
    fizz->set_position({0, 2, 0});

    bool hidden = true, due = false;
    r->world_hidden = [&] { return hidden; };
    r->world_due = [&] { return due; };
    r->render(y.tree, W, H);
    due = true;
    r->render(y.tree, W, H);
    const int programs = r->stats.programs;

    // Shown before it begins, the emitter draws nothing: the bead stood in only unseen.
    hidden = due = false;
    r->render(y.tree, W, H);
    const int instances = r->stats.instances;
    fizz->_process(0.5);
    ASSERT_GT(fizz->_active_count(), 0);
    r->render(y.tree, W, H);
    EXPECT_EQ(r->stats.instances, instances + fizz->_active_count());
    EXPECT_EQ(r->stats.programs, programs);
}
