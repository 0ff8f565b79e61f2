// The GL renderer on an offscreen context: what lands in the frame for small scenes built
// in code, read back pixel by pixel.
#include "gl_fixture.h"

#include "engine/io/png.h"
#include "engine/render/camera_3d.h"
#include "engine/render/cpu_particles_3d.h"
#include "engine/render/environment.h"
#include "engine/render/font.h"
#include "engine/render/label_3d.h"
#include "engine/render/light_3d.h"
#include "engine/render/mesh_instance_3d.h"
#include "engine/render/multi_mesh.h"
#include "engine/render/primitive_mesh.h"
#include "engine/render/shader_material.h"
#include "engine/render/sub_viewport.h"
#include "engine/scene/scene_tree.h"

#include <filesystem>
#include <functional>

using namespace eng;
using eng::test::GLTest;

namespace {

// Renders small scenes through the fixture's renderer r and checks them in two ways: by the colour
// of chosen pixels and by the counters in r->stats. A Scene supplies the tree, camera and
// environment; a test adds meshes and lights, renders, then captures, and both the image and the
// counters describe the latest render. Several scenes in one test share the same r, so a setting
// made on r carries over to the next scene until it is changed. Pixel positions are either worked
// out from the camera's distance and angle or asked of unproject_position.
constexpr int W = 64, H = 48;

// A tree with a camera 5 units in front of the origin and an environment. The order in the
// constructor matters: the camera is the root's child 0 and the WorldEnvironment child 1, so the
// first mesh a test adds is child 2. The environment is shared with its node, so changes made
// through env after construction reach the next render.
struct Scene {
    SceneTree tree;
    Node3D* root = new Node3D("Root");
    Camera3D* cam = nullptr;
    Ref<Environment> env = std::make_shared<Environment>();
    Scene() {
        tree.set_current_scene(root);
        cam = root->add<Camera3D>();
        cam->fov = 60.0f;
        cam->set_position({0, 0, 5});
        root->add<WorldEnvironment>(env);
    }
    // Flat black background, no tone curve: colours come out as the materials say.
    void plain() {
        env->background_mode = Environment::BG_COLOR;
        env->background_color = Color(0, 0, 0);
        // Without ambient light a shaded material stays black unless a light or its own emission
        // brightens it, which lets tests tell lit from unlit.
        env->ambient_light_source = Environment::AMBIENT_SOURCE_DISABLED;
    }
    // The material goes on the node as an override and not on the mesh, so one mesh can be added
    // several times with different materials. The returned pointer belongs to the tree.
    MeshInstance3D* add_mesh(Ref<Mesh> m, Ref<Material> mat, Vec3 pos = {}) {
        auto* mi = root->add<MeshInstance3D>(std::move(m));
        mi->material_override = std::move(mat);
        mi->set_position(pos);
        return mi;
    }
};

// An unshaded colour does not depend on lights, so a pixel can be compared with the colour given
// here. Channels above 1 are allowed and are used to feed the glow.
Ref<StandardMaterial3D> unshaded(Color c) {
    auto m = std::make_shared<StandardMaterial3D>(c);
    m->shading_mode = StandardMaterial3D::SHADING_MODE_UNSHADED;
    return m;
}

// Renders a fresh frame on each call, so changes made since the last call are included and
// r->stats is renewed. x and y count from the top left corner. A failed capture gives -1 in each
// channel, a value no drawn pixel has. The pixel must lie inside w by h.
Color frame_pixel(Renderer& r, Scene& s, int x, int y, int w = W, int h = H) {
    r.render(s.tree, w, h);
    auto img = r.capture_frame();
    return img ? img->get_pixel(x, y) : Color(-1, -1, -1, -1);
}

}  // namespace

TEST_F(GLTest, LitBoxAgainstTheSky) {
    Scene s;
    auto sky = std::make_shared<ProceduralSkyMaterial>();
    sky->sky_top_color = Color::html("3a5f9a");
    sky->sky_horizon_color = Color::html("9fb3c8");
    s.env->background_mode = Environment::BG_SKY;
    s.env->sky = std::make_shared<Sky>(sky);
    s.env->ambient_light_source = Environment::AMBIENT_SOURCE_SKY;
    s.env->tonemap_mode = Environment::TONE_MAPPER_FILMIC;
    auto* sun = s.root->add<DirectionalLight3D>();
    sun->set_rotation_degrees({-50, -35, 0});
    sun->shadow_enabled = true;
    sun->directional_shadow_max_distance = 140.0f;
    auto mat = std::make_shared<StandardMaterial3D>(Color::html("d9795a"));
    s.add_mesh(std::make_shared<BoxMesh>(Vec3(2.0f)), mat);
    s.cam->set_position({0, 1, 5});
    s.cam->look_at({0, 0, 0});

    r->render(s.tree, W, H);
    auto img = r->capture_frame();
    ASSERT_TRUE(img);
    // Four pixels below the centre is still on the front face: the camera stands 1 above the box's
    // middle and looks at the origin.
    Color box = img->get_pixel(W / 2, H / 2 + 4);
    EXPECT_GT(box.r, 0.2f);
    EXPECT_GT(box.r, box.b);  // the box's warm colour, lit
    // Close to the top left corner, clear of the box, so the sky colour shows.
    Color corner = img->get_pixel(2, 2);
    EXPECT_GT(corner.b, corner.r);  // the blue sky above
    EXPECT_GT(corner.b, 0.25f);
    EXPECT_GE(r->stats.draw_calls, 1);
    // The window is the one view; the sun's shadow does not add to this count.
    EXPECT_EQ(r->stats.views, 1);
}

TEST_F(GLTest, MaterialChangesShowOnTheNextFrame) {
    Scene s;
    s.plain();
    auto mat = unshaded(Color(1, 0, 0));
    s.add_mesh(std::make_shared<BoxMesh>(Vec3(2.0f)), mat);
    Color a = frame_pixel(*r, s, W / 2, H / 2);
    EXPECT_GT(a.r, 0.9f);
    EXPECT_LT(a.g, 0.1f);
    mat->albedo_color = Color(0, 1, 0);  // a shared material changed at run time
    Color b = frame_pixel(*r, s, W / 2, H / 2);
    EXPECT_LT(b.r, 0.1f);
    EXPECT_GT(b.g, 0.9f);
    // Emission above 1 on a lit material reads as full brightness.
    auto lit = std::make_shared<StandardMaterial3D>(Color(0, 0, 0));
    lit->emission_enabled = true;
    lit->emission = Color(0, 0, 1);
    lit->emission_energy_multiplier = 3.0f;
    // Child 2 is the box, after the camera and the WorldEnvironment that Scene adds.
    static_cast<MeshInstance3D*>(s.root->get_child(2))->material_override = lit;
    Color c = frame_pixel(*r, s, W / 2, H / 2);
    EXPECT_GT(c.b, 0.95f);
}

TEST_F(GLTest, TransparentObjectsBlendBackToFrontWithPriority) {
    Scene s;
    s.plain();
    auto near_m = unshaded(Color(0, 1, 0, 0.5f));
    near_m->transparency = StandardMaterial3D::TRANSPARENCY_ALPHA;
    auto far_m = unshaded(Color(1, 0, 0, 0.5f));
    far_m->transparency = StandardMaterial3D::TRANSPARENCY_ALPHA;
    auto quad = std::make_shared<QuadMesh>(Vec2(4, 4));
    // The near quad is 4 from the camera and the far one 6. The near one is added first on
    // purpose: drawing in the order of adding would leave red on top and fail the first check.
    s.add_mesh(quad, near_m, {0, 0, 1});
    s.add_mesh(quad, far_m, {0, 0, -1});
    Color c = frame_pixel(*r, s, W / 2, H / 2);
    // In linear light, red over black gives 0.5, then green at half alpha gives green 0.5 and
    // leaves red 0.25.
    EXPECT_GT(c.g, c.r);  // the near one was drawn last, over the far one
    // Priority has to outweigh distance. It also relies on the near quad not hiding the far one by
    // depth, though the far one is now drawn later and lies behind it.
    far_m->render_priority = 1;  // now the far one draws on top
    Color d = frame_pixel(*r, s, W / 2, H / 2);
    EXPECT_GT(d.r, d.g);

    // Per-instance transparency on an opaque material.
    Scene t;
    t.plain();
    auto* mi = t.add_mesh(std::make_shared<BoxMesh>(Vec3(2.0f)), unshaded(Color(1, 1, 1)));
    mi->transparency = 0.82f;
    Color e = frame_pixel(*r, t, W / 2, H / 2);
    // Blending must happen in linear light: 0.18 encoded as sRGB is about 0.46, while blending
    // encoded values would give 0.18.
    EXPECT_NEAR(e.r, 0.46f, 0.05f);  // 18% of linear white, shown in sRGB
    // Fully transparent must leave just the black background, even though the material itself is
    // opaque.
    mi->transparency = 1.0f;
    EXPECT_LT(frame_pixel(*r, t, W / 2, H / 2).r, 0.02f);
}

TEST_F(GLTest, CaptureWritesAValidPngAndDraw2dRunsOnTop) {
    Scene s;
    s.plain();
    s.add_mesh(std::make_shared<SphereMesh>(1.0f, 16, 8), unshaded(Color(1, 1, 0)));
    int calls = 0;
    // The hook has to receive the window's size and run once for each render.
    r->draw_2d = [&](int w, int h) {
        ++calls;
        EXPECT_EQ(w, W);
        EXPECT_EQ(h, H);
    };
    r->render(s.tree, W, H);
    EXPECT_EQ(calls, 1);
    auto img = r->capture_frame();
    ASSERT_TRUE(img);
    EXPECT_EQ(img->get_width(), W);
    auto path = (std::filesystem::temp_directory_path() / "qz5_capture_test.png").string();
    ASSERT_TRUE(img->save_png(path));
    // The size is read back from the file on disk, so this checks what was written and not the
    // image in memory. The asserts stop the test before an empty result is used.
    auto info = read_png_size(path);
    ASSERT_TRUE(info);
    EXPECT_EQ(info->width, W);
    EXPECT_EQ(info->height, H);
}

TEST_F(GLTest, TransparentSubViewCropsToItsContent) {
    Scene s;
    auto* view = new SubViewport();
    view->set_size(40, 40);
    // The background then keeps alpha 0, which is what lets get_used_rect find the box.
    view->transparent_bg = true;
    // With its own world the view draws the stage alone, and the window does not draw the stage.
    view->set_use_own_world_3d(true);
    s.root->add_child(view);
    auto* stage = view->add<Node3D>();
    auto* cam = stage->add<Camera3D>();
    cam->set_position({0, 0, 6});
    auto* box = stage->add<MeshInstance3D>(std::make_shared<BoxMesh>(Vec3(1.0f)));
    box->material_override = unshaded(Color(0, 0, 1));
    r->render(s.tree, W, H);
    // One render call draws both the sub-view and the window.
    EXPECT_EQ(r->stats.views, 2);
    EXPECT_NE(view->get_texture()->_gpu_id(), 0u);
    auto img = r->capture_viewport(*view);
    ASSERT_TRUE(img);
    EXPECT_EQ(img->get_width(), 40);
    // A corner the box does not reach: its alpha has to be exactly 0, not a background colour.
    EXPECT_FLOAT_EQ(img->get_pixel(1, 1).a, 0.0f);
    Color mid = img->get_pixel(20, 20);
    EXPECT_GT(mid.b, 0.9f);
    EXPECT_GT(mid.a, 0.99f);
    // The rectangle around the pixels that are not transparent. A unit box seen from 6 units away
    // covers just the middle, so both sides come out shorter than the view's 40.
    Rect2i used = img->get_used_rect();
    EXPECT_TRUE(used.has_area());
    EXPECT_LT(used.width, 40);
    EXPECT_LT(used.height, 40);
    // The window's own world does not see the stage's box.
    Color win = r->capture_frame()->get_pixel(W / 2, H / 2);
    EXPECT_LT(win.b, 0.5f);
}

TEST_F(GLTest, ShaderMaterialFromTextAndFallback) {
    Scene s;
    s.plain();
    // A small shader text with one uniform that has no default and one that has. The later checks
    // depend on gain starting at 1.
    auto shader = std::make_shared<Shader>(R"(
render_mode unshaded;
uniform vec4 base_color;
uniform float gain = 1.0;
void fragment() {
    ALBEDO = base_color.rgb * gain;
}
)");
    auto mat = std::make_shared<ShaderMaterial>(shader);
    mat->set_shader_parameter("base_color", Color(0, 1, 0, 1));
    mat->set_shader_parameter("no_such_parameter", 3.0f);  // ignored
    auto* mi = s.add_mesh(std::make_shared<BoxMesh>(Vec3(2.0f)), mat);
    Color a = frame_pixel(*r, s, W / 2, H / 2);
    EXPECT_GT(a.g, 0.9f);
    EXPECT_LT(a.r, 0.1f);
    // A changed parameter must reach the next frame: the colour times 0 is black.
    mat->set_shader_parameter("gain", 0.0f);
    EXPECT_LT(frame_pixel(*r, s, W / 2, H / 2).g, 0.05f);

    // A second material on the same shader leaving "gain" unset gets its default again.
    auto other = std::make_shared<ShaderMaterial>(shader);
    // Both materials use one shader, and the first has just set gain to 0. If that value stayed in
    // the program, this box would come out black instead of red.
    other->set_shader_parameter("base_color", Color(1, 0, 0, 1));
    mi->material_override = other;
    EXPECT_GT(frame_pixel(*r, s, W / 2, H / 2).r, 0.9f);

    // A broken shader draws plain in its base colour (lit by nothing but itself here).
    auto broken = std::make_shared<ShaderMaterial>(std::make_shared<Shader>("void fragment() { ALBEDO = nonsense; }"));
    broken->set_shader_parameter("base_color", Color(1, 1, 1, 1));
    // The fallback look is lit, and plain() switched the ambient light off, so white ambient is
    // needed for the box to be seen at all.
    s.env->ambient_light_source = Environment::AMBIENT_SOURCE_COLOR;
    s.env->ambient_light_color = Color(1, 1, 1);
    mi->material_override = broken;
    // The base_color parameter is still used although the shader failed, so the white box is
    // bright.
    EXPECT_GT(frame_pixel(*r, s, W / 2, H / 2).r, 0.5f);
    // No shader at all: the same plain look.
    mi->material_override = std::make_shared<ShaderMaterial>();
    // No base_color is given here, so the limit is lower than for the broken shader above.
    EXPECT_GT(frame_pixel(*r, s, W / 2, H / 2).r, 0.3f);
}

TEST_F(GLTest, IdenticalPrimitivesShareBuffersAndBatch) {
    Scene s;
    s.plain();
    // Far enough back to see the whole 10 by 10 grid, which runs from -9 to 9 on both axes; box
    // 37, for example, stands at x = 7 × 2 - 9 = 5 and y = 3 × 2 - 9 = -3. A box out of view would
    // lower the counts below.
    s.cam->set_position({0, 0, 40});
    auto mat = unshaded(Color(1, 1, 1));
    // 100 separate box meshes with equal parameters, as the dressing makes them.
    for (int i = 0; i < 100; ++i) s.add_mesh(std::make_shared<BoxMesh>(Vec3(0.5f)), mat, {float(i % 10) * 2 - 9, float(i / 10) * 2 - 9, 0});
    r->render(s.tree, W, H);
    EXPECT_EQ(r->stats.objects, 100);
    // Each box has its own mesh object, so a single draw call means that meshes are matched by
    // their parameters and not by pointer.
    EXPECT_EQ(r->stats.draw_calls, 1);
    EXPECT_EQ(r->stats.instances, 100);

    // A multimesh with per-instance colours draws in one call too.
    Scene t;
    t.plain();
    auto mm = std::make_shared<MultiMesh>();
    mm->mesh = std::make_shared<BoxMesh>(Vec3(1.0f));
    mm->use_colors = true;
    mm->set_instance_count(2);
    mm->set_instance_transform(0, Transform3D(Mat3(1.0f), {-1, 0, 0}));
    mm->set_instance_transform(1, Transform3D(Mat3(1.0f), {1, 0, 0}));
    mm->set_instance_color(0, Color(1, 0, 0));
    mm->set_instance_color(1, Color(0, 0, 1));
    auto* mmi = t.root->add<MultiMeshInstance3D>(mm);
    // White, so that the instance colours come through the multiplication unchanged.
    mmi->material_override = unshaded(Color(1, 1, 1));
    r->render(t.tree, W, H);
    EXPECT_EQ(r->stats.draw_calls, 1);
    auto img = r->capture_frame();
    // At 5 units away the boxes' centres at x = -1 and 1 lie about 8 pixels left and right of the
    // middle.
    Color left = img->get_pixel(W / 2 - 8, H / 2), right = img->get_pixel(W / 2 + 8, H / 2);
    EXPECT_GT(left.r, 0.9f);
    EXPECT_GT(right.b, 0.9f);
    // Beyond its visibility range the whole set is cut.
    mmi->visibility_range_end = 3.0f;
    r->render(t.tree, W, H);
    EXPECT_EQ(r->stats.draw_calls, 0);
}

// Objects that each own a material batch while the materials hold the same values, and
// split as soon as one changes (a spirit's body fading, a trial ring turning green).
TEST_F(GLTest, MaterialsEqualInValueBatchAndSplitWhenOneChanges) {
    r->static_batching = false;  // as for things that move
    Scene s;
    s.plain();
    s.cam->set_position({0, 0, 20});
    auto mesh = std::make_shared<BoxMesh>(Vec3(0.5f));
    std::vector<Ref<StandardMaterial3D>> mats;
    MeshInstance3D* first = nullptr;
    for (int i = 0; i < 4; ++i) {
        // A new material object for each box, all with the same values: batching by pointer would
        // need four draw calls.
        mats.push_back(unshaded(Color(0.2f, 0.6f, 0.9f)));
        MeshInstance3D* mi = s.add_mesh(mesh, mats.back(), {float(i) * 2 - 3, 0, 0});
        if (!first) first = mi;
    }
    r->render(s.tree, W, H);
    EXPECT_EQ(r->stats.draw_calls, 1);
    EXPECT_EQ(r->stats.instances, 4);

    // One case of the table: a name for the failure message and the edit to make to a material.
    struct Change {
        const char* what;
        std::function<void(StandardMaterial3D&)> apply;
    };
    const std::vector<Change> changes = {
        {"albedo", [](StandardMaterial3D& m) { m.albedo_color = Color(1, 0, 0); }},
        {"emission", [](StandardMaterial3D& m) { m.emission_enabled = true; }},
        {"a texture", [](StandardMaterial3D& m) { m.albedo_texture = ImageTexture::create_from_image(Image::create(2, 2)); }},
        {"the uv offset", [](StandardMaterial3D& m) { m.uv1_offset = Vec3(0.5f, 0, 0); }},
        {"a next pass", [](StandardMaterial3D& m) { m.next_pass = std::make_shared<StandardMaterial3D>(); }},
    };
    for (const Change& c : changes) {
        SCOPED_TRACE(c.what);
        // Edits a copy, so mats[0] keeps the values it shares with the other boxes and the copy
        // differs in just the one setting.
        auto changed = std::static_pointer_cast<StandardMaterial3D>(mats[0]->duplicate());
        c.apply(*changed);
        first->material_override = changed;
        r->render(s.tree, W, H);
        // At least 2, not exactly 2: the changed box leaves the batch of the other three, and a
        // next pass may need a draw of its own.
        EXPECT_GE(r->stats.draw_calls, 2);
        // Back to the shared values, so that cases do not build on each other.
        first->material_override = mats[0];
    }
    // The changed box shows its own colour, not its neighbours'.
    auto red = unshaded(Color(1, 0, 0));
    first->material_override = red;
    r->render(s.tree, W, H);
    // The first box stands at x = 0 × 2 - 3 = -3.
    Vec2 at = s.cam->unproject_position({-3, 0, 0});
    Color c = r->capture_frame()->get_pixel(int(at.x), int(at.y));
    EXPECT_GT(c.r, 0.9f);
    EXPECT_LT(c.b, 0.1f);
}

// A scatter spans near and far: each instance is culled, ended by the range and given its
// detail by its own place, not by the box around the whole set.
TEST_F(GLTest, MultiMeshInstancesAreCulledAndCoarsenedOneByOne) {
    Scene s;
    s.plain();
    auto sphere = std::make_shared<SphereMesh>(0.5f, 64, 32);
    // The count for one sphere in full detail, the measure for the saving checked below.
    const long full = long(sphere->surface_get_arrays(0).index_count());
    auto mm = std::make_shared<MultiMesh>();
    mm->mesh = sphere;
    mm->use_colors = true;
    // Seen from the camera at z = 5 looking towards -z, these are 1, 65, 15 behind and 75 units
    // away. One set thus holds a near, a culled and two far instances.
    const Vec3 at[] = {{0, 0, 4}, {0, 0, -60}, {0, 0, 20}, {0, 0, -70}};
    mm->set_instance_count(4);
    for (int i = 0; i < 4; ++i) {
        mm->set_instance_transform(i, Transform3D(Mat3(1.0f), at[i]));
        mm->set_instance_color(i, Color(0, 0, 0));
    }
    // The other instances are black, so red in the middle of the frame can come from this one
    // alone.
    mm->set_instance_color(0, Color(1, 0, 0));  // the near one, in front of the camera
    auto* mmi = s.root->add<MultiMeshInstance3D>(mm);
    mmi->material_override = unshaded(Color(1, 1, 1));
    r->render(s.tree, W, H);
    EXPECT_EQ(r->stats.instances, 3) << "the one behind the camera is not drawn";
    // The two far spheres share one coarser level and so one draw call; the near one needs
    // another.
    EXPECT_EQ(r->stats.draw_calls, 2) << "the near sphere in full, the far ones coarser";
    // Three spheres in full detail would cost 3 × full. The limit leaves half a sphere's worth for
    // both far ones together.
    EXPECT_LT(r->stats.colour_vertices, full + full / 2);
    auto img = r->capture_frame();
    Color mid = img->get_pixel(W / 2, H / 2);
    // Grouping by detail can move instances to other places in the buffer, so each colour has to
    // travel with its transform.
    EXPECT_GT(mid.r, 0.9f) << "the near instance keeps its own colour after the regrouping";

    // Of the distances 1, 65 and 75 in front of the camera, just the first is within 10.
    mmi->visibility_range_end = 10.0f;
    r->render(s.tree, W, H);
    EXPECT_EQ(r->stats.instances, 1) << "the range ends each instance by its own distance";
    mmi->visibility_range_end = 100.0f;
    // Now the near one at 1 is too close, while 65 and 75 both lie between 4 and 100.
    mmi->visibility_range_begin = 4.0f;
    r->render(s.tree, W, H);
    EXPECT_EQ(r->stats.instances, 2);
    EXPECT_LT(frame_pixel(*r, s, W / 2, H / 2).r, 0.1f) << "the near one is before the range begins";
}

TEST_F(GLTest, OmniLightReachesOnlyItsRangeAndLayers) {
    Scene s;
    s.plain();
    auto plane = std::make_shared<PlaneMesh>(Vec2(20, 20));
    auto* floor = s.add_mesh(plane, std::make_shared<StandardMaterial3D>(Color(1, 1, 1)));
    // Almost straight above the floor. The small z offset keeps the view direction from being
    // parallel to the up axis, where look_at has no defined roll.
    s.cam->set_position({0, 6, 0.01f});
    s.cam->look_at({0, 0, 0});
    auto* lamp = s.root->add<OmniLight3D>();
    lamp->set_position({-3, 1, 0});
    // The floor below the lamp is 1 away and inside the range. The dark point at x = 3 is about
    // 6.1 away, the root of 36 + 1, and outside it.
    lamp->omni_range = 2.5f;
    lamp->light_energy = 2.0f;
    r->render(s.tree, W, H);
    auto img = r->capture_frame();
    Vec2 under = s.cam->unproject_position({-3, 0, 0}), away = s.cam->unproject_position({3, 0, 0});
    Color lit = img->get_pixel((int)under.x, (int)under.y), dark = img->get_pixel((int)away.x, (int)away.y);
    EXPECT_GT(lit.r, 0.3f);
    EXPECT_LT(dark.r, 0.02f);
    EXPECT_EQ(r->stats.lights, 1);
    // A light that does not reach the floor's layer leaves it dark.
    lamp->light_cull_mask = 2;
    r->render(s.tree, W, H);
    img = r->capture_frame();
    EXPECT_LT(img->get_pixel((int)under.x, (int)under.y).r, 0.02f);
    // A camera that does not see layer 1 does not draw the floor.
    floor->layers = 1;
    // The same test on the camera's side: layers 1 and mask 2 have no common bit, so the floor is
    // dropped before it is counted as an object.
    s.cam->cull_mask = 2;
    r->render(s.tree, W, H);
    EXPECT_EQ(r->stats.objects, 0);
}

TEST_F(GLTest, FogAndGlowAndSaturation) {
    Scene s;
    s.plain();
    auto* mi = s.add_mesh(std::make_shared<BoxMesh>(Vec3(2.0f)), unshaded(Color(1, 0, 0)));
    s.env->fog_enabled = true;
    s.env->fog_density = 0.5f;
    s.env->fog_light_color = Color(0, 0, 1);
    // Keeps the fog off the background, which the corner pixel below checks.
    s.env->fog_sky_affect = 0.0f;
    Color fogged = frame_pixel(*r, s, W / 2, H / 2);
    EXPECT_GT(fogged.b, fogged.r);  // 4 m of thick blue fog
    EXPECT_LT(frame_pixel(*r, s, 1, 1).b, 0.05f);  // the background is spared
    auto clear = unshaded(Color(1, 0, 0));
    // The same red as before, so the change from blue back to red comes from this switch alone.
    clear->disable_fog = true;
    mi->material_override = clear;
    EXPECT_GT(frame_pixel(*r, s, W / 2, H / 2).r, 0.9f);
    // Switched off so that the saturation check sees just one effect.
    s.env->fog_enabled = false;

    // Saturation 0 turns red grey.
    s.env->adjustment_enabled = true;
    s.env->adjustment_saturation = 0.0f;
    Color grey = frame_pixel(*r, s, W / 2, H / 2);
    // Without saturation the channels have to be equal; how bright the grey is does not matter
    // here.
    EXPECT_NEAR(grey.r, grey.g, 0.02f);
    s.env->adjustment_enabled = false;

    // Glow spreads a bright emitter beyond its edge.
    Scene g;
    g.plain();
    // Far above the glow threshold of 0.9 set below, so this box is sure to feed the glow.
    auto hot = unshaded(Color(4, 4, 4));
    g.add_mesh(std::make_shared<BoxMesh>(Vec3(0.5f)), hot);
    // The box's edge is only about 2 pixels from the centre, so 9 pixels out is black background.
    // This value from before the glow is the one to compare with.
    Color edge0 = frame_pixel(*r, g, W / 2 + 9, H / 2);
    g.env->glow_enabled = true;
    g.env->glow_intensity = 1.0f;
    g.env->glow_hdr_threshold = 0.9f;
    Color edge1 = frame_pixel(*r, g, W / 2 + 9, H / 2);
    // The gain has to be clear, not a rounding difference: 0.05 is about 13 steps of 255.
    EXPECT_GT(edge1.r, edge0.r + 0.05f);
}

// Each switch of a material is compiled into its program: every one must still build and
// draw its box (a program that fails to compile draws nothing).
TEST_F(GLTest, EveryMaterialSwitchStillDrawsItsBox) {
    using SM = StandardMaterial3D;
    // A name for the failure message and the switch to set. The two fade cases end their fade at 1
    // unit while the front face is 4 away, so the box must still be fully there.
    const std::vector<std::pair<const char*, std::function<void(SM&)>>> cases = {
        {"plain", [](SM&) {}},
        {"toon diffuse", [](SM& m) { m.diffuse_mode = SM::DIFFUSE_TOON; }},
        {"rim", [](SM& m) { m.rim_enabled = true; m.rim = 1.0f; }},
        {"no specular", [](SM& m) { m.specular_mode = SM::SPECULAR_DISABLED; }},
        {"toon specular", [](SM& m) { m.specular_mode = SM::SPECULAR_TOON; }},
        {"no ambient", [](SM& m) { m.disable_ambient_light = true; }},
        {"no shadows received", [](SM& m) { m.disable_receive_shadows = true; }},
        {"no fog", [](SM& m) { m.disable_fog = true; }},
        {"additive", [](SM& m) { m.blend_mode = SM::BLEND_MODE_ADD; }},
        {"scissor", [](SM& m) { m.transparency = SM::TRANSPARENCY_ALPHA_SCISSOR; }},
        {"fade by alpha", [](SM& m) { m.distance_fade_mode = SM::DISTANCE_FADE_PIXEL_ALPHA; m.distance_fade_max_distance = 1.0f; }},
        {"fade by dither", [](SM& m) { m.distance_fade_mode = SM::DISTANCE_FADE_PIXEL_DITHER; m.distance_fade_max_distance = 1.0f; }},
        {"all at once", [](SM& m) {
             // Switches that work alone can still clash when compiled into one program, so several
             // are set together.
             m.diffuse_mode = SM::DIFFUSE_TOON;
             m.specular_mode = SM::SPECULAR_TOON;
             m.rim_enabled = true;
             m.disable_fog = true;
             m.disable_receive_shadows = true;
         }},
    };
    for (const auto& [name, apply] : cases) {
        // A new scene for each case, so lights and boxes do not pile up.
        Scene s;
        s.plain();
        s.env->fog_enabled = true;
        // Thin enough to leave the box's colour alone, yet the fog code takes part in the cases
        // that do not switch it off.
        s.env->fog_density = 0.01f;
        auto* sun = s.root->add<DirectionalLight3D>();
        sun->set_rotation_degrees({-40, 20, 0});
        sun->shadow_enabled = true;
        auto* lamp = s.root->add<OmniLight3D>();  // the lamp loop is compiled in as well
        lamp->omni_range = 6.0f;
        // The lamp hangs 2 units in front of the face and inside its range of 6, so the visible
        // side is lit whatever the sun does.
        lamp->set_position({0, 0, 3});
        auto mat = std::make_shared<SM>(Color(0.9f, 0.2f, 0.1f));
        apply(*mat);
        s.add_mesh(std::make_shared<BoxMesh>(Vec3(2.0f)), mat);
        Color c = frame_pixel(*r, s, W / 2, H / 2);
        // The background is black, so a box that was not drawn fails here. Red above blue shows
        // that the material's own colour arrived.
        EXPECT_GT(c.r, 0.15f) << name;
        EXPECT_GT(c.r, c.b) << name;
    }
}

// The window's last passes: scaled, sharpened and anti-aliased images keep a flat colour flat
// and come out at the window's size; every tone curve gives a colour between black and white.
TEST_F(GLTest, PostPassesKeepFlatColoursAndEveryToneCurveDraws) {
    // One combination of the renderer's settings for the last passes.
    struct Post {
        float scale;
        bool sharpen, fxaa;
    };
    // Full size with anti-aliasing, then smaller frames with both filters, with sharpening alone
    // and with plain scaling. At 0.7 the scene is drawn at about 45 by 34 pixels and has to come
    // back as 64 by 48.
    for (Post p : {Post{1.0f, false, true}, Post{0.85f, true, true}, Post{0.7f, true, false}, Post{0.7f, false, false}}) {
        Scene s;
        s.plain();
        s.add_mesh(std::make_shared<BoxMesh>(Vec3(2.0f)), unshaded(Color(0.2f, 0.6f, 0.4f)));
        r->render_scale = p.scale;
        r->upscale_sharpen = p.sharpen;
        r->fxaa = p.fxaa;
        r->render(s.tree, W, H);
        auto img = r->capture_frame();
        ASSERT_TRUE(img);
        EXPECT_EQ(img->get_width(), W);
        EXPECT_EQ(img->get_height(), H);
        // Both points lie well inside the front face, which reaches about 10 pixels from the
        // centre, so smoothing at the edges does not touch them.
        for (Vec2 at : {Vec2(W / 2, H / 2), Vec2(W / 2 + 3, H / 2 - 2)}) {
            Color c = img->get_pixel(int(at.x), int(at.y));
            EXPECT_NEAR(c.g, 0.6f, 0.03f) << "scale " << p.scale << " sharpen " << p.sharpen << " fxaa " << p.fxaa;
            EXPECT_NEAR(c.r, 0.2f, 0.03f) << "scale " << p.scale;
        }
        EXPECT_LT(img->get_pixel(1, 1).g, 0.02f);  // the black around stays black
    }
    // These settings live on the renderer and not on the scene, so they are put back before the
    // tone curves are tried.
    r->render_scale = 1.0f;
    r->upscale_sharpen = false;
    r->fxaa = false;

    for (auto tm : {Environment::TONE_MAPPER_LINEAR, Environment::TONE_MAPPER_REINHARDT, Environment::TONE_MAPPER_FILMIC,
                    Environment::TONE_MAPPER_ACES}) {
        Scene s;
        s.plain();
        s.env->tonemap_mode = tm;
        // Glow is on so that it is combined with each curve as well.
        s.env->glow_enabled = true;
        s.env->glow_intensity = 0.5f;
        s.add_mesh(std::make_shared<BoxMesh>(Vec3(2.0f)), unshaded(Color(0.5f, 0.5f, 0.5f)));
        Color c = frame_pixel(*r, s, W / 2, H / 2);
        EXPECT_GT(c.g, 0.1f) << "tone curve " << int(tm);
        // Middle grey must stay below white: a curve that clips it would fail here.
        EXPECT_LT(c.g, 0.99f) << "tone curve " << int(tm);
    }
}

// With no tone curve a colour comes back to the display as it was authored: the display
// curve's approximation holds to a step or two of eight bits, down in its straight toe too.
TEST_F(GLTest, AuthoredColoursComeBackToTheDisplay) {
    // The reds 0.03 and 0.01 lie below about 0.04, where the sRGB curve is a straight line; the
    // other channels test the curved part.
    for (Color in : {Color(0.03f, 0.35f, 0.9f), Color(0.1f, 0.6f, 1.0f), Color(0.01f, 0.2f, 0.75f)}) {
        Scene s;
        s.plain();
        s.add_mesh(std::make_shared<BoxMesh>(Vec3(2.0f)), unshaded(in));
        Color c = frame_pixel(*r, s, W / 2, H / 2);
        // 0.01 is about 2.5 steps of 255.
        EXPECT_NEAR(c.r, in.r, 0.01f) << in.r;
        EXPECT_NEAR(c.g, in.g, 0.01f) << in.g;
        EXPECT_NEAR(c.b, in.b, 0.01f) << in.b;
    }
}

TEST_F(GLTest, ParticlesAndLabelsDraw) {
    Scene s;
    s.plain();
    auto* p = s.root->add<CPUParticles3D>();
    p->amount = 20;
    p->lifetime = 2.0f;
    // All 20 are born in the one step below, and without gravity they stay near the camera's axis.
    p->explosiveness = 1.0f;
    p->emission_shape = CPUParticles3D::EMISSION_SHAPE_BOX;
    p->emission_box_extents = {1, 1, 0};
    p->gravity = {0, 0, 0};
    p->scale_amount_min = p->scale_amount_max = 0.6f;
    p->color = Color(1, 0.5f, 0);
    // Time is advanced by hand, since nothing is alive to draw before the first step.
    p->_process(1.0 / 60);
    r->render(s.tree, W, H);
    EXPECT_EQ(r->stats.instances, 20);
    EXPECT_EQ(r->stats.draw_calls, 1);

    // The particles have been checked by now, so a machine without a font skips just the label
    // half.
    if (!Font::get_default()) GTEST_SKIP() << "no system font";
    Scene t;
    t.plain();
    auto* l = t.root->add<Label3D>("Hi\nthere");
    l->font_size = 64;
    // 64 font pixels × 0.02 make letters about 1.3 units tall, large in a view that is about 5.8
    // units high at this distance.
    l->pixel_size = 0.02f;
    l->outline_size = 8;
    l->modulate = Color(1, 1, 1);
    l->billboard = StandardMaterial3D::BILLBOARD_ENABLED;
    EXPECT_GT(l->get_aabb().size.y, l->get_aabb().size.x * 0.5f);  // two lines
    r->render(t.tree, W, H);
    auto img = r->capture_frame();
    // Glyph shapes depend on the system font, so bright pixels are counted over the whole frame
    // instead of testing fixed places.
    int bright = 0;
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) bright += img->get_pixel(x, y).r > 0.8f;
    EXPECT_GT(bright, 20);
    EXPECT_GE(r->stats.draw_calls, 2);  // outline and fill
}

// A small dressed scene written to the temp folder for a look by eye.
TEST_F(GLTest, ShowcaseScene) {
    // No pixel is checked here: the test passes when the frame can be captured and saved. It mixes
    // sky, fog, glow, shadows and many material kinds in one frame.
    Scene s;
    auto sky = std::make_shared<ProceduralSkyMaterial>();
    sky->sky_top_color = Color::html("2b1458");
    sky->sky_horizon_color = Color::html("ff8a4c");
    sky->ground_horizon_color = Color::html("c2367a");
    sky->ground_bottom_color = Color::html("1a1030");
    sky->sky_curve = 0.12f;
    sky->sun_angle_max = 8.0f;
    s.env->background_mode = Environment::BG_SKY;
    s.env->sky = std::make_shared<Sky>(sky);
    s.env->ambient_light_source = Environment::AMBIENT_SOURCE_SKY;
    s.env->ambient_light_energy = 0.75f;
    s.env->tonemap_mode = Environment::TONE_MAPPER_FILMIC;
    s.env->tonemap_exposure = 1.05f;
    s.env->fog_enabled = true;
    s.env->fog_density = 0.01f;
    s.env->fog_light_color = Color::html("b0507a");
    s.env->fog_sky_affect = 0.0f;
    s.env->glow_enabled = true;
    s.env->glow_intensity = 0.7f;
    s.env->glow_bloom = 0.08f;
    s.env->glow_hdr_threshold = 0.9f;
    s.env->adjustment_enabled = true;
    s.env->adjustment_saturation = 1.3f;
    auto* sun = s.root->add<DirectionalLight3D>();
    sun->light_color = Color::html("ffb070");
    sun->light_energy = 1.25f;
    sun->set_rotation_degrees({-30, -62, 0});
    sun->shadow_enabled = true;
    sun->directional_shadow_max_distance = 140.0f;

    auto ground = std::make_shared<StandardMaterial3D>(Color::html("53684c"));
    // The slab is 1 thick and centred at -0.5, so its top lies at y = 0 and other shapes stand on
    // it when raised by half their height.
    s.add_mesh(std::make_shared<BoxMesh>(Vec3(40, 1, 40)), ground, {0, -0.5f, 0});
    auto grad = std::make_shared<GradientTexture2D>();
    grad->gradient = std::make_shared<Gradient>(std::vector<float>{0, 1}, std::vector<Color>{Color(1, 1, 1), Color(0.2f, 0.2f, 0.6f)});
    grad->fill = GradientTexture2D::FILL_RADIAL;
    // The radial fill runs from the middle of the texture to its right edge, so the last colour is
    // reached there.
    grad->fill_from = {0.5f, 0.5f};
    grad->fill_to = {1.0f, 0.5f};
    grad->repeat = true;
    auto tri = std::make_shared<StandardMaterial3D>(Color::html("9a8fae"));
    tri->albedo_texture = grad;
    tri->uv1_triplanar = true;
    // Projects the texture by world position, so the pattern does not depend on the mesh's own
    // UVs.
    tri->uv1_world_triplanar = true;
    tri->uv1_scale = Vec3(0.5f);
    s.add_mesh(std::make_shared<BoxMesh>(Vec3(2, 4, 2)), tri, {-3, 2, -2});
    auto metal = std::make_shared<StandardMaterial3D>(Color::html("d4a514"));
    metal->metallic = 0.85f;
    metal->roughness = 0.28f;
    s.add_mesh(std::make_shared<SphereMesh>(1.0f, 32, 16), metal, {0, 1, 0});
    auto rim = std::make_shared<StandardMaterial3D>(Color::html("5c9be0"));
    rim->rim_enabled = true;
    rim->rim = 1.0f;
    s.add_mesh(std::make_shared<CapsuleMesh>(0.4f, 1.8f), rim, {2.2f, 0.9f, 0.5f});
    auto toon = std::make_shared<StandardMaterial3D>(Color::html("ff6fae"));
    toon->diffuse_mode = StandardMaterial3D::DIFFUSE_TOON;
    auto* torus = s.add_mesh(std::make_shared<TorusMesh>(0.26f, 0.5f), toon, {3.5f, 0.6f, -1.5f});
    torus->set_rotation_degrees({60, 0, 0});
    auto vase = std::make_shared<LatheMesh>(std::vector<Vec2>{{0.0f, 0}, {0.5f, 0}, {0.5f, 0}, {0.7f, 0.5f}, {0.3f, 1.2f}, {0.45f, 1.6f}}, 24);
    s.add_mesh(vase, std::make_shared<StandardMaterial3D>(Color::html("e9e4f2")), {-1.2f, 0, 1.5f});
    // A top radius of 0 turns the cylinder into a cone; at 1.5 high and centred at 0.75 it stands
    // on the ground.
    auto cone = std::make_shared<CylinderMesh>(0.0f, 0.6f, 1.5f, 16);
    s.add_mesh(cone, std::make_shared<StandardMaterial3D>(Color::html("ffe14d")), {1.0f, 0.75f, 2.2f});
    // Low alpha with emission: a see-through slab that still glows, drawn in the transparent pass.
    auto ghost = std::make_shared<StandardMaterial3D>(Color(0.54f, 0.9f, 1.0f, 0.35f));
    ghost->transparency = StandardMaterial3D::TRANSPARENCY_ALPHA;
    ghost->emission_enabled = true;
    ghost->emission = Color(0.4f, 0.85f, 1.0f);
    ghost->emission_energy_multiplier = 1.5f;
    s.add_mesh(std::make_shared<BoxMesh>(Vec3(3, 0.4f, 3)), ghost, {-1, 2.8f, 0.5f});
    // Red and blue above 1 exceed the glow threshold of 0.9, so this post gets a halo.
    auto neon = unshaded(Color(3, 0.6f, 1.5f));
    s.add_mesh(std::make_shared<BoxMesh>(Vec3(0.2f, 2.5f, 0.2f)), neon, {4.5f, 1.25f, 1});
    auto* lamp = s.root->add<OmniLight3D>();
    lamp->set_position({1.5f, 1.5f, 1.5f});
    lamp->light_color = Color::html("ffe9cc");
    lamp->light_energy = 1.4f;
    lamp->omni_range = 4.0f;
    auto* label = s.root->add<Label3D>("Gym · 3m");
    label->font_size = 90;
    label->pixel_size = 0.01f;
    label->outline_size = 14;
    label->outline_modulate = Color(0, 0, 0, 0.85f);
    label->billboard = StandardMaterial3D::BILLBOARD_ENABLED;
    label->set_position({-3, 4.8f, -2});
    s.cam->fov = 70.0f;
    s.cam->set_position({0, 3.5f, 8});
    s.cam->look_at({0, 1, 0});

    // Larger than the other frames here because it is meant to be looked at.
    const int w = 480, h = 270;
    r->render(s.tree, w, h);
    auto img = r->capture_frame();
    ASSERT_TRUE(img);
    auto path = (std::filesystem::temp_directory_path() / "qz5_render_scene.png").string();
    EXPECT_TRUE(img->save_png(path));
}

TEST_F(GLTest, SunShadowDarkensTheGroundBehindABox) {
    Scene s;
    s.plain();
    auto* sun = s.root->add<DirectionalLight3D>();
    // Lights shine along their -z axis. Turned by 180 and tilted down by 45, this one travels down
    // and towards +z at equal rates.
    sun->set_rotation_degrees({-45, 180, 0});  // from behind the box, toward the camera
    sun->shadow_enabled = true;
    sun->directional_shadow_max_distance = 40.0f;
    s.add_mesh(std::make_shared<BoxMesh>(Vec3(20, 1, 20)), std::make_shared<StandardMaterial3D>(), {0, -0.5f, 0});
    s.add_mesh(std::make_shared<BoxMesh>(Vec3(2.0f)), std::make_shared<StandardMaterial3D>(), {0, 1, 0});
    s.cam->set_position({0, 6, 6});
    s.cam->look_at({0, 0, 0});
    r->render(s.tree, 160, 120);
    auto img = r->capture_frame();
    // The box's front top edge is at height 2 and z = 1, so at 45 degrees its shadow ends at z =
    // 3. The point at z = 2 is in the middle of it. The other point has the same z, but x = 3.5 is
    // well beyond the box's side at x = 1.
    Vec2 shade = s.cam->unproject_position({0, 0, 2.0f}), open = s.cam->unproject_position({3.5f, 0, 2.0f});
    Color in_shadow = img->get_pixel((int)shade.x, (int)shade.y), lit = img->get_pixel((int)open.x, (int)open.y);
    // There is no ambient light, so ground the sun does not reach stays almost black.
    EXPECT_LT(in_shadow.r, 0.2f);
    EXPECT_GT(lit.r, 0.6f);
    // Without shadows the same spot is lit.
    sun->shadow_enabled = false;
    r->render(s.tree, 160, 120);
    EXPECT_GT(r->capture_frame()->get_pixel((int)shade.x, (int)shade.y).r, 0.6f);
}
