// Draws the hero's poses into one sheet for checking them by eye: one cell per animation
// state (and the combo steps), each after running the animator for a moment into the pose,
// on the offscreen GL driver.
//   SDL_VIDEODRIVER=offscreen pose_sheet <out.png> [--rig=<file.glb>] [--hat=<outfit id>] [--cell=<w>x<h>] [--only=<label>,...]
#include "anim/anim64.h"
#include "engine/app/app.h"
#include "engine/render/camera_3d.h"
#include "engine/render/environment.h"
#include "engine/render/image.h"
#include "engine/render/label_3d.h"
#include "engine/render/light_3d.h"
#include "engine/render/mesh_instance_3d.h"
#include "engine/render/primitive_mesh.h"
#include "engine/render/renderer.h"
#include "engine/scene/scene_tree.h"
#include "player/anim64_player.h"
#include "player/qz5_player.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

// A pose: the animation state, how long to run into it, and the bridge's fields for it.
struct Pose {
    const char* label;
    const char* state;
    double at;          // seconds into the state
    // Also decides footing: a pose with zero here runs as grounded, any other value as airborne.
    double vy = 0.0;    // vertical speed, animation units/s
    float speed = 0.0f; // forward speed, animation units/s
    int combo = 1;
    // Sent through the attacked signal on the second frame of the pose; null sends nothing.
    const char* strike = nullptr;
    double yaw = 0.0;   // camera around the hero (radians, 0 = front three-quarter)
};

// Order here is cell order, left to right and then down. Trailing fields left out take the
// defaults above, so "idle" stands on the ground with no speed and no strike. A label is also the
// key for --only, so it must hold no comma.
const Pose POSES[] = {
    {"idle", "idle", 1.0},
    {"walk", "walk", 0.5, 0, 2.0f},
    {"run", "walk", 0.55, 0, 7.5f},
    {"skid", "skid", 0.15},
    {"crouch", "crouch", 0.5},
    {"crawl", "crouch", 0.45, 0, 1.0f},
    {"jab 1", "punch", 0.16, 0, 0, 1, "punch"},
    {"jab 2", "punch", 0.16, 0, 0, 2, "punch"},
    {"spin kick", "punch", 0.3, 0, 0, 3, "kick"},
    {"jump", "jump", 0.3, 4.0},
    {"fall", "jump", 0.4, -8.0},
    {"double jump", "double_jump", 0.2, 6.0},
    {"triple jump", "triple_jump", 0.3, 8.0},
    {"backflip", "backflip", 0.3, 8.0},
    {"side flip", "side_flip", 0.3, 8.0},
    {"long jump", "long_jump", 0.3, 3.0, 8.0f, 1, nullptr, 1.2},
    {"dive", "dive", 0.15, -1.0, 8.0f, 1, "dive", 1.2},
    {"belly slide", "belly_slide", 0.4, 0, 4.0f, 1, nullptr, 1.2},
    {"get-up", "slide_getup", 0.15},
    {"air kick", "jump_kick", 0.2, 1.0, 0, 1, "kick", 1.2},
    {"wall slide", "wall_slide", 0.5, -2.0},
    {"wall kick", "wall_kick", 0.12, 6.0},
    {"ledge hang", "ledge_hang", 0.8},
    {"ledge climb", "ledge_climb", 0.15},
    {"pole", "pole_climb", 0.6},
    {"bass drop spin", "ham_slam", 0.25},
    {"bass drop", "ham_slam", 0.7, -12.0},
    {"slam landing", "slam_land", 0.05},
    {"bounce", "bounce", 0.3, 6.0},
    {"knock-back", "hurt_air", 0.25, 2.0},
    {"floored", "hurt_land", 0.3},
    {"bonk", "bonk", 0.35, -1.0},
};

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: pose_sheet <out.png> [--rig=<file.glb>] [--hat=<outfit id>] [--cell=<w>x<h>] [--only=<label>,...]\n");
        return 2;
    }
    // `only` is stored with a comma at each end, as ",walk,run,", and a label is looked up with
    // its own commas, so "jump" does not also pick "double jump".
    std::string out = argv[1], hat = "bucket", only;
    // The sscanf below overwrites just the numbers it can read: --cell=300 gives 300 wide and
    // keeps the height of 240.
    int cw = 200, ch = 240;
    for (int i = 2; i < argc; ++i) {
        // A static member, so it can be set here, before the player object exists and its setup()
        // runs.
        if (std::strncmp(argv[i], "--rig=", 6) == 0) Anim64Player::rig_override = argv[i] + 6;
        else if (std::strncmp(argv[i], "--hat=", 6) == 0) hat = argv[i] + 6;
        else if (std::strncmp(argv[i], "--cell=", 7) == 0) std::sscanf(argv[i] + 7, "%dx%d", &cw, &ch);
        else if (std::strncmp(argv[i], "--only=", 7) == 0) only = std::string(",") + (argv[i] + 7) + ",";
    }
    // The app sees the program name alone; the sheet's own options stop here.
    char* app_argv[] = {argv[0]};
    eng::App app(1, app_argv);
    if (!app.init() || !app.has_gl()) {
        std::fprintf(stderr, "pose_sheet: no GL context (set SDL_VIDEODRIVER=offscreen)\n");
        return 1;
    }
    eng::Renderer renderer;
    if (!renderer.init()) return 1;

    auto* root = new eng::Node3D("Sheet");
    app.tree().set_current_scene(root);
    auto env = std::make_shared<eng::Environment>();
    env->background_mode = eng::Environment::BG_COLOR;
    env->background_color = eng::Color(0.42f, 0.5f, 0.62f);
    env->ambient_light_source = eng::Environment::AMBIENT_SOURCE_COLOR;
    env->ambient_light_color = eng::Color(0.55f, 0.55f, 0.6f);
    root->add<eng::WorldEnvironment>(env);
    auto* sun = root->add<eng::DirectionalLight3D>();
    sun->set_rotation({-0.9f, 0.6f, 0.0f});
    // The slab is 0.1 thick and centred at -0.05, which puts its top at y = 0, under the hero's
    // feet.
    auto* floor = root->add<eng::MeshInstance3D>(std::make_shared<eng::BoxMesh>(eng::Vec3(4, 0.1f, 4)));
    floor->set_position({0, -0.05f, 0});
    floor->material_override = std::make_shared<eng::StandardMaterial3D>(eng::Color(0.6f, 0.58f, 0.52f));
    auto* cam = root->add<eng::Camera3D>();
    cam->fov = 40;
    auto* label = root->add<eng::Label3D>();
    label->font_size = 40;
    label->pixel_size = 0.004f;
    label->billboard = eng::StandardMaterial3D::BILLBOARD_ENABLED;

    auto* hero = root->add<QZ5Player>();
    // State, speed and footing are written by hand for each pose, so the physics step is switched
    // off here and on the bridge, leaving process_frame() to advance the animation.
    hero->set_physics_process(false);
    auto* bridge = new Anim64Player();
    hero->add_child(bridge);
    if (!bridge->setup(hero)) {
        std::fprintf(stderr, "pose_sheet: FAIL the rig did not load\n");
        return 1;
    }
    bridge->set_physics_process(false);
    bridge->set_hat(hat);
    // Bound only after setup() has succeeded; used just for the time printed per cell.
    Anim64& anim = *bridge->animator;

    std::vector<const Pose*> poses;
    for (const Pose& p : POSES)
        if (only.empty() || only.find("," + std::string(p.label) + ",") != std::string::npos) poses.push_back(&p);
    // Rows round up: the full table of 32 gives 8 columns and (32 + 7) / 8 = 4 rows, while 10
    // chosen poses give 8 columns and 2 rows.
    const int n = (int)poses.size(), cols = std::min(n, 8), rows = (n + cols - 1) / cols;
    eng::Image sheet(cw * cols, ch * rows);
    sheet.fill(eng::Color(0.1f, 0.1f, 0.12f));
    const double dt = 1.0 / 60;
    for (int i = 0; i < n; ++i) {
        const Pose& p = *poses[i];
        // From a standing start, so every pose enters its state afresh.
        bridge->state = "idle";
        bridge->velocity = {};
        bridge->vy = 0;
        // Ten frames, a sixth of a second, of standing still between one pose and the next.
        for (int f = 0; f < 10; ++f) app.tree().process_frame(dt);
        bridge->state = p.state;
        bridge->combo_step = p.combo;
        bridge->vy = p.vy;
        // Forward is -z, hence the minus sign; the camera below stands on the -z side too and so
        // sees the front.
        bridge->velocity = eng::Vec3(0, (float)p.vy, -p.speed);
        bridge->grounded = p.vy == 0.0;
        // Zero starts the climb clock and -1 keeps it off; the frame loop advances it only from
        // zero up.
        bridge->mantle_time = std::strcmp(p.state, "ledge_climb") == 0 ? 0.0 : -1.0;
        // Rounded to the nearest frame at 60 a second and never below one: 0.16 s is int(9.6 +
        // 0.5) = 10 frames.
        const int frames = std::max(1, (int)(p.at * 60 + 0.5));
        for (int f = 0; f < frames; ++f) {
            // Waits for frame 1 so that one tick has already run with the new state when the
            // strike arrives. A pose with a strike therefore needs at least two frames.
            if (p.strike && f == 1) bridge->attacked.emit(p.strike);
            if (bridge->mantle_time >= 0) bridge->mantle_time += dt;
            // Nothing else here moves the hero up the pole, so the travel is fed by hand: 36
            // frames at 0.4 a second add 0.24.
            if (std::strcmp(p.state, "pole_climb") == 0) bridge->pole_climb_travel += 0.4 * dt;
            app.tree().process_frame(dt);
        }
        // The base of 0.6 rad is about 34 degrees off the front. Poses with a yaw of 1.2 reach 1.8
        // rad, about 103 degrees, which shows them nearly side-on.
        const float yaw = 0.6f + (float)p.yaw;
        eng::Vec3 at(0, 0.72f, 0), eye = at + eng::Vec3(-std::sin(yaw) * 2.6f, 0.35f, -std::cos(yaw) * 2.6f);
        cam->set_global_transform(eng::Transform3D(eng::Mat3(1.0f), eye).looking_at(at));
        label->text = p.label;
        // Same direction as the camera but only 0.9 out, so the text stands between the lens and
        // the hero, low in the cell.
        label->set_position(eng::Vec3(-std::sin(yaw) * 0.9f, 0.15f, -std::cos(yaw) * 0.9f));
        renderer.render(app.tree(), cw, ch);
        eng::Ref<eng::Image> img = renderer.capture_frame();
        // Cell 9 of an eight-column sheet lands at column 1, row 1, or pixel (200, 240) at the
        // default size. A frame that could not be captured leaves its cell in the fill colour and
        // the run goes on.
        if (img) sheet.blend_image(*img, (i % cols) * cw, (i / cols) * ch);
        std::printf("POSESHEET %d %s: state %s, %.2f s\n", i, p.label, p.state, anim._st);
    }
    bool ok = sheet.save_png(out);
    // Both formats take the same path and count in the same order; keep them in step.
    std::printf(ok ? "POSESHEET saved %s (%d poses)\n" : "POSESHEET FAIL could not save %s (%d poses)\n", out.c_str(), n);
    // The scene is taken out of the tree before the renderer shuts down, while the app and its GL
    // context are still alive.
    app.tree().set_current_scene(nullptr);
    renderer.shutdown();
    return ok ? 0 : 1;
}
