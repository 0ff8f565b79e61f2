// Photo mode in a headless tree with the settings service and a world camera: taking over
// and handing back the camera, pausing, the opening press, the filter and help text, the
// free camera's limits, mouse look, and a photo that cannot be saved without a renderer.
#include "ui/photo_mode.h"

#include "core/settings.h"
#include "engine/input/input.h"
#include "engine/io/date_time.h"
#include "engine/io/paths.h"
#include "engine/scene/node3d.h"
#include "engine/io/png.h"
#include "engine/render/canvas_renderer.h"
#include "engine/render/renderer.h"
#include "engine/ui/ui_root.h"
#include "tests/support/gl_context.h"
#include "tests/support/temp_home.h"

#include <gtest/gtest.h>

#include <functional>

#include <cstdlib>
#include <memory>
#include <optional>
#include <regex>
#include <string>
#include <vector>

namespace {

// With this fixed step 60 frames are one second of flying and turning, however fast the machine
// is.
constexpr double DT = 1.0 / 60.0;

// Photo mode sits in the current scene beside the camera it takes over from. The tests press
// actions directly in Input, move time on with frame(), and look at photo mode's fields, the two
// cameras and the count of closed signals. The raw pointers only look at nodes that were handed to
// the tree.
struct PhotoModeTest : TempHome {
    std::unique_ptr<eng::SceneTree> tree;
    Settings* settings = nullptr;
    eng::Node3D* world = nullptr;
    eng::Camera3D* hero_cam = nullptr;
    PhotoMode* photo = nullptr;
    int closed = 0;
    // Neither the origin nor the camera's own place, which is about 5.4 m away, so a limit
    // measured from either of those would show.
    const eng::Vec3 anchor{2.0f, 1.0f, -4.0f};

    void SetUp() override {
        TempHome::SetUp();
        eng::set_data_dir(QZ5_SOURCE_DIR);
        tree = std::make_unique<eng::SceneTree>();
        settings = new Settings(std::vector<std::string>{});
        tree->get_root()->add_child(settings);
        world = new eng::Node3D("World");
        tree->set_current_scene(world, "world");
        hero_cam = new eng::Camera3D();
        hero_cam->set_name("HeroCam");
        hero_cam->fov = 62.0f;
        hero_cam->far = 1500.0f;
        world->add_child(hero_cam);
        // Pitch, yaw and roll all differ and none is zero, so mixed-up axes would be noticed, and
        // there is a roll for the free camera to drop. The transform is global, so it is set once
        // the camera has its place in the tree.
        hero_cam->set_global_transform(
            eng::Transform3D(eng::basis_from_euler({-0.3f, 0.5f, 0.2f}), eng::Vec3(2.0f, 3.0f, 1.0f)));
        photo = new PhotoMode();
        world->add_child(photo);
        photo->closed.connect([this] { ++closed; });
        eng::Input::singleton().set_mouse_mode(eng::MouseMode::captured);
    }
    // Input outlives the fixture, and a failed ASSERT can leave a test while an action is still
    // down. The list names each action that the tests press; a test that presses a new one has to
    // add it here.
    void TearDown() override {
        for (const char* a : {"photo", "pause", "dig", "attack", "jump", "crouch", "move_forward", "move_back",
                              "move_left", "cam_up", "cam_down", "ui_cancel"})
            eng::Input::singleton().action_release(a);
        // The drawing function refers to locals of the test that set it, and those are gone by
        // now.
        draw = nullptr;
        tree.reset();
        eng::set_data_dir({});
        TempHome::TearDown();
    }
    std::function<void()> draw;  // set by the test that renders
    // Drawing comes after the step and before end_frame, so the picture shows the state this step
    // has left.
    void frame() {
        eng::Input::singleton().begin_frame();
        tree->process_frame(DT);
        if (draw) draw();
        tree->end_frame();
    }
    void frames(int n) {
        for (int i = 0; i < n; ++i) frame();
    }
    // The action is down for one whole frame and let go after it. The next frame finds it up, so
    // two taps in a row are two presses.
    void tap(const char* action) {
        eng::Input::singleton().action_press(action);
        frame();
        eng::Input::singleton().action_release(action);
    }
    // Holding for n frames is n / 60 seconds: hold("cam_up", 240) turns the camera for four
    // seconds.
    void hold(const char* action, int n) {
        eng::Input::singleton().action_press(action);
        frames(n);
        eng::Input::singleton().action_release(action);
    }
    // An ASSERT leaves only the function it stands in. If opening fails here, the failure is
    // recorded but the calling test runs on.
    void open() { ASSERT_TRUE(photo->open(anchor)); }
};

TEST_F(PhotoModeTest, StartsHiddenOnItsLayer) {
    EXPECT_EQ(photo->layer, 40);
    EXPECT_FALSE(photo->is_open());
    EXPECT_EQ(photo->get_process_mode(), eng::Node::PROCESS_MODE_ALWAYS);
    EXPECT_EQ(photo->last_photo, "");
    EXPECT_EQ(photo->photo_dir, "");
    EXPECT_EQ(PhotoMode::FILTERS, (std::vector<std::string>{"No filter", "Black & white"}));
    EXPECT_EQ(photo->_overlay->mouse_filter, eng::Control::MOUSE_FILTER_IGNORE);
    EXPECT_FLOAT_EQ(photo->_flash->modulate.a, 0.0f);
    // Filter, then help, then flash, bottom to top.
    EXPECT_LT(photo->_overlay->get_index(), photo->_info->get_index());
    EXPECT_LT(photo->_info->get_index(), photo->_flash->get_index());
}

TEST_F(PhotoModeTest, WithoutACurrentCameraNothingOpens) {
    // This is the only camera there is, so the tree is left without a current one. The fixture's
    // pointer must not be used after this line.
    eng::Node::free_now(hero_cam);
    EXPECT_FALSE(photo->open(anchor));
    EXPECT_FALSE(photo->is_open());
    EXPECT_FALSE(tree->is_paused());
    photo->close();  // closing what never opened says nothing
    EXPECT_EQ(closed, 0);
}

TEST_F(PhotoModeTest, OpeningTakesOverTheCameraAndClosingHandsItBack) {
    // Undoes the capture from SetUp, so the captured mouse after open() is photo mode's own doing.
    eng::Input::singleton().set_mouse_mode(eng::MouseMode::visible);
    open();
    EXPECT_TRUE(photo->is_open());
    EXPECT_TRUE(tree->is_paused());
    EXPECT_EQ(eng::Input::singleton().get_mouse_mode(), eng::MouseMode::captured);
    ASSERT_NE(photo->_cam, nullptr);
    // close() clears photo->_cam and the camera itself goes soon after. A weak reference turns
    // false then, where a plain pointer would dangle.
    eng::WeakRef<eng::Camera3D> cam(photo->_cam);
    EXPECT_TRUE(cam->is_current());
    EXPECT_FALSE(hero_cam->is_current());
    EXPECT_EQ(cam->get_parent(), world);
    // The lens is taken over along with the position, so the view does not jump when photo mode
    // opens.
    EXPECT_FLOAT_EQ(cam->fov, 62.0f);
    EXPECT_FLOAT_EQ(cam->far, 1500.0f);
    EXPECT_EQ(cam->get_global_position(), hero_cam->get_global_position());
    // These angles were read back from a rotation matrix, hence the tolerance.
    EXPECT_NEAR(photo->_pitch, -0.3f, 1e-4f);
    EXPECT_NEAR(photo->_yaw, 0.5f, 1e-4f);
    EXPECT_EQ(photo->_filter, 0);
    EXPECT_FALSE(photo->_overlay->is_visible());

    // The free camera keeps the yaw and pitch and drops the roll.
    frame();
    EXPECT_NEAR(eng::euler_from_basis(cam->get_global_transform().basis).z, 0.0f, 1e-4f);
    EXPECT_TRUE(photo->is_open());

    photo->close();
    EXPECT_FALSE(photo->is_open());
    EXPECT_FALSE(tree->is_paused());
    EXPECT_TRUE(hero_cam->is_current());
    // Closing captures the mouse for play; it does not bring back the visible cursor from the top
    // of the test.
    EXPECT_EQ(eng::Input::singleton().get_mouse_mode(), eng::MouseMode::captured);
    EXPECT_EQ(closed, 1);
    EXPECT_EQ(photo->_cam, nullptr);
    frame();
    EXPECT_FALSE(cam);  // freed
    photo->close();
    EXPECT_EQ(closed, 1);
}

TEST_F(PhotoModeTest, ThePressThatOpensDoesNotCloseTheNextOneDoes) {
    for (const char* leave : {"photo", "pause", "ui_cancel"}) {
        SCOPED_TRACE(leave);
        closed = 0;
        // As the world controller does: it sees the press in its frame step and opens.
        eng::Input::singleton().action_press(leave);
        // The frame is written out because open() has to fall between begin_frame and the tree's
        // step. Photo mode then takes its first step while the opening press still reads as just
        // pressed, and would close at once if it acted on it.
        eng::Input::singleton().begin_frame();
        ASSERT_TRUE(photo->open(anchor));
        tree->process_frame(DT);
        tree->end_frame();
        eng::Input::singleton().action_release(leave);
        frames(3);
        EXPECT_TRUE(photo->is_open());
        // This press comes after frames with the action up, so it is a new one and has to close.
        tap(leave);
        EXPECT_FALSE(photo->is_open());
        EXPECT_EQ(closed, 1);
        // Closing notes the number of its frame, so other code can tell that a press seen in this
        // same frame has already been used.
        EXPECT_EQ(photo->_closed_frame, tree->get_frame());
        EXPECT_TRUE(hero_cam->is_current());
        EXPECT_FALSE(tree->is_paused());
    }
}

TEST_F(PhotoModeTest, DigCyclesTheFilterAndTheHelpFollows) {
    open();
    const std::string move = "Move: W/A/S/D   Up: Space   Down: Shift   Look: mouse / right stick";
    EXPECT_EQ(photo->_info->text,
              "PHOTO MODE   \u00B7   No filter\n" + move + "\nTake photo: Left click   Filter: Q   Leave: F12");
    // The movement line is available by itself because it also stands under "Saved:" once a photo
    // has been taken.
    EXPECT_EQ(photo->move_line(), move);
    // The opening frame is let pass, so the tap that follows is clearly a press of its own.
    frame();
    tap("dig");
    EXPECT_EQ(photo->_filter, 1);
    EXPECT_TRUE(photo->_overlay->is_visible());
    // The shader receives the filter's index in FILTERS as an int, 1 for "Black & white". The
    // pointer is null if the parameter was never set, so it is checked before it is read.
    auto* mode = photo->_filter_mat->get_shader_parameter("mode");
    ASSERT_NE(mode, nullptr);
    EXPECT_EQ(std::get<int>(*mode), 1);
    EXPECT_EQ(photo->_info->text.substr(0, photo->_info->text.find('\n')), "PHOTO MODE   \u00B7   Black & white");
    tap("dig");
    EXPECT_EQ(photo->_filter, 0);
    EXPECT_FALSE(photo->_overlay->is_visible());
    EXPECT_EQ(std::get<int>(*photo->_filter_mat->get_shader_parameter("mode")), 0);
    // Opening again always starts without a filter.
    tap("dig");
    // Closed with the filter still on, so the 0 after opening again is a reset and not a leftover.
    photo->close();
    open();
    EXPECT_EQ(photo->_filter, 0);
}

TEST_F(PhotoModeTest, FlyingStopsThirtyMetresFromTheAnchorInEveryDirection) {
    for (const char* action : {"move_forward", "move_back", "move_left", "jump", "crouch"}) {
        SCOPED_TRACE(action);
        open();
        frame();
        // The reachable sphere is 60 m across, so 84 m in a straight line meets its edge from any
        // start inside it, whatever the direction.
        hold(action, 60 * 12);  // 84 m of flying at 7 m/s
        const eng::Vec3 p = photo->_cam->get_global_position();
        EXPECT_NEAR(glm::length(p - anchor), PhotoMode::RANGE, 1e-3f);
        // The next open() copies the untouched hero camera again, so each direction starts from
        // the same place.
        photo->close();
    }
    // Straight up from the anchor ends right above it.
    hero_cam->set_global_transform(eng::Transform3D(eng::Mat3(1.0f), anchor));
    open();
    frame();
    // Six seconds at 7 m/s would be 42 m, well past the limit. Checking x and z as well shows that
    // the stop does not push the camera sideways.
    hold("jump", 60 * 6);
    const eng::Vec3 p = photo->_cam->get_global_position();
    EXPECT_NEAR(p.y, anchor.y + PhotoMode::RANGE, 1e-3f);
    EXPECT_NEAR(p.x, anchor.x, 1e-4f);
    EXPECT_NEAR(p.z, anchor.z, 1e-4f);
}

TEST_F(PhotoModeTest, ForwardFliesWhereTheCameraLooks) {
    hero_cam->set_global_transform(eng::Transform3D(eng::basis_from_euler({0.0f, 0.0f, 0.0f}), anchor));
    open();
    frame();
    // Seven metres stay far inside the range, so the limit plays no part. One frame is about 0.117
    // m of flight, so with a tolerance of 0.05 a single frame too many or too few would fail.
    hold("move_forward", 60);  // one second
    eng::Vec3 p = photo->_cam->get_global_position() - anchor;
    EXPECT_NEAR(p.z, -7.0f, 0.05f);  // yaw 0 faces -z
    EXPECT_NEAR(p.x, 0.0f, 1e-4f);
    EXPECT_NEAR(p.y, 0.0f, 1e-4f);
}

TEST_F(PhotoModeTest, PitchStopsAtTheLimitsFromStickAndMouse) {
    open();
    frame();
    hold("cam_up", 240);
    // The limit lies just short of straight up, which is about 1.571. There the view direction
    // would no longer tell one yaw from another.
    EXPECT_FLOAT_EQ(photo->_pitch, 1.5f);
    hold("cam_down", 480);
    EXPECT_FLOAT_EQ(photo->_pitch, -1.5f);

    const float yaw = photo->_yaw;
    // Moving 100 to the right lowers the yaw by 0.3, that is 0.003 for each unit. Upward motion
    // has a negative y and raises the pitch; this much of it overshoots by far and is cut at the
    // limit.
    tree->input_event(eng::mouse_motion_event({0, 0}, {100.0f, -5000.0f}));
    EXPECT_FLOAT_EQ(photo->_pitch, 1.5f);
    EXPECT_NEAR(photo->_yaw, yaw - 0.3f, 1e-5f);
    // Written straight into the options while photo mode is open, so the next motion has to read
    // the current value. At 2.0, moving 50 turns as far as 100 did before, which makes 0.6 in
    // total.
    settings->options["mouse_sensitivity"] = 2.0;
    tree->input_event(eng::mouse_motion_event({0, 0}, {50.0f, 10000.0f}));
    EXPECT_FLOAT_EQ(photo->_pitch, -1.5f);
    EXPECT_NEAR(photo->_yaw, yaw - 0.6f, 1e-5f);
    // The camera follows the mouse at once.
    EXPECT_NEAR(eng::euler_from_basis(photo->_cam->get_global_transform().basis).x, -1.5f, 1e-4f);

    // A free mouse does not look around.
    eng::Input::singleton().set_mouse_mode(eng::MouseMode::visible);
    tree->input_event(eng::mouse_motion_event({0, 0}, {100.0f, 0.0f}));
    EXPECT_NEAR(photo->_yaw, yaw - 0.6f, 1e-5f);
}

TEST_F(PhotoModeTest, APhotoThatCannotBeSavedNeverSaysSaved) {
    photo->photo_dir = (home / "shots").string();
    open();
    frame();
    tap("dig");
    // Taken after the filter change, so the comparison further down also demands the right filter
    // name.
    const std::string help = photo->_info->text;
    // The frame inside tap() only starts the shot: the help is hidden and the routine waits. The
    // next frame() carries it to its end.
    tap("attack");
    EXPECT_TRUE(photo->_busy);
    EXPECT_FALSE(photo->_info->is_visible());
    EXPECT_TRUE(photo->_overlay->is_visible());  // the filter belongs in the picture
    frame();
    EXPECT_FALSE(photo->_busy);
    EXPECT_TRUE(photo->_shot.is_done());
    // A headless tree has no renderer to read a picture from, so the shot still ends properly but
    // leaves the path empty.
    EXPECT_EQ(photo->_taken, "");
    EXPECT_EQ(photo->last_photo, "");
    EXPECT_TRUE(photo->_info->is_visible());
    EXPECT_EQ(photo->_info->text, help);
    EXPECT_EQ(photo->_info->text.find("Saved:"), std::string::npos);
    EXPECT_FLOAT_EQ(photo->_flash->modulate.a, 0.0f);
    // Without a picture not even the folder is made.
    EXPECT_FALSE(std::filesystem::exists(home / "shots"));

    // A caller's routine, resumed at a tick before the frame step: the help must be gone
    // from a drawn frame first, and presses meanwhile are ignored.
    eng::Input::singleton().action_press("photo");
    // The frame is opened by hand so that take_photo() runs after begin_frame and ahead of the
    // tree's step.
    eng::Input::singleton().begin_frame();
    eng::TaskRef shot = photo->take_photo();
    photo->take_photo();  // one photo at a time
    tree->process_frame(DT);
    tree->end_frame();
    eng::Input::singleton().action_release("photo");
    // "photo" is also an action that leaves photo mode, so being open here shows that the press
    // was dropped during the shot.
    EXPECT_TRUE(photo->is_open());
    // The help was hidden just before this frame's step, so the frame that has now ended is the
    // first one without it. The shot may finish only in the one after.
    EXPECT_FALSE(shot.is_done());
    EXPECT_FALSE(photo->_info->is_visible());
    frame();
    EXPECT_TRUE(shot.is_done());
    EXPECT_EQ(photo->_taken, "");
    EXPECT_TRUE(photo->_info->is_visible());
}

TEST_F(PhotoModeTest, PhotosGoToTheirFolderUnderAFreshName) {
    // photo_dir first, then the Pictures folder, then "photos" in the per-user folder.
    struct Env {
        const char* name;
        // Stays empty if the variable was not set, so the restore can tell "unset" from "set to
        // nothing".
        std::optional<std::string> old;
    };
    std::vector<Env> env = {{"HOME", {}}, {"XDG_CONFIG_HOME", {}}};
    // The values are copied before the first setenv, because the pointer from getenv need not stay
    // valid once the environment changes.
    for (auto& e : env)
        if (const char* v = std::getenv(e.name)) e.old = v;
    // Both variables point into the temporary home, so a Pictures folder or a setting of the
    // person running the test cannot decide the result.
    setenv("HOME", (home / "me").c_str(), 1);
    setenv("XDG_CONFIG_HOME", (home / "me" / ".config").c_str(), 1);
    std::filesystem::create_directories(home / "me");

    // The home folder exists but has no Pictures folder yet, so the last choice applies. Creating
    // one moves the answer up a step.
    EXPECT_EQ(photo->photo_folder(), user / "photos");
    std::filesystem::create_directories(home / "me" / "Pictures");
    EXPECT_EQ(photo->photo_folder(), home / "me" / "Pictures" / "SUPER Q.Z.5");
    // A folder set by hand wins even though a Pictures folder is there now.
    photo->photo_dir = (home / "caps").string();
    EXPECT_EQ(photo->photo_folder(), home / "caps");

    // Only EXPECTs stand between the change and this restore, so a failed check cannot skip it and
    // leave the process with a false home.
    for (auto& e : env) {
        if (e.old) setenv(e.name, e.old->c_str(), 1);
        else unsetenv(e.name);
    }

    const std::filesystem::path dir = home / "caps";
    std::filesystem::create_directories(dir);
    // One stamp serves all the calls, so the clock moving on by a second cannot change the name
    // between two checks.
    const std::string stamp = eng::datetime_file_string();
    EXPECT_TRUE(std::regex_match(PhotoMode::photo_path(dir, stamp).filename().string(),
                                 std::regex(R"(photo_\d{4}-\d\d-\d\d_\d\d-\d\d-\d\d\.png)")));
    // The content does not matter, only that the name is taken. The plain name counts as the first
    // photo, so the next free ones are _2 and then _3.
    spit(dir / ("photo_" + stamp + ".png"), "x");
    EXPECT_EQ(PhotoMode::photo_path(dir, stamp), dir / ("photo_" + stamp + "_2.png"));
    spit(dir / ("photo_" + stamp + "_2.png"), "x");
    EXPECT_EQ(PhotoMode::photo_path(dir, stamp), dir / ("photo_" + stamp + "_3.png"));
}

// With a real renderer on the offscreen driver (skipped where there is none): the photo is
// the drawn frame with the filter and without the help, and only then does it say "Saved:".
TEST_F(PhotoModeTest, APhotoIsTheDrawnFrameWithTheFilterAndWithoutTheHelp) {
    constexpr int W = 320, H = 180;
    auto gl = std::make_unique<support::GLContext>(W, H);
    auto renderer = std::make_unique<eng::Renderer>();
    eng::CanvasRenderer canvas;
    // The order matters: without a context the expression stops at once, and neither init gets to
    // make a GL call.
    const bool ready = *gl && renderer->init() && canvas.init();
    // Used on both ways out of the test. The drawing function goes first because it refers to the
    // renderer, then the GL objects are released while their context still exists, and the context
    // goes last.
    auto cleanup = [&] {
        draw = nullptr;
        if (*gl) {
            canvas.shutdown();
            renderer->shutdown();
        }
        renderer.reset();  // no renderer is left behind for the headless tests
        gl.reset();
    };
    if (!ready) {
        // GTEST_SKIP returns from the test, so the cleanup has to come before it.
        cleanup();
        GTEST_SKIP() << "no GL 3.3 context";
    }
    // The resolver keeps a plain pointer to the renderer, so the canvas must not draw once
    // cleanup() has run.
    canvas.texture_resolver = [r = renderer.get()](eng::Texture2D& t) { return r->texture_id(t); };
    // The interface is drawn inside the renderer's own frame, so filter and help would both land
    // in a photo if they were visible.
    renderer->draw_2d = [this, &canvas](int w, int h) { eng::UiRoot::of(*tree).draw(canvas, w, h, 0.0); };
    draw = [&] { renderer->render(*tree, W, H); };

    // A red world behind photo mode.
    auto* backdrop = new eng::CanvasLayer(1);
    // Layer 1 lies below photo mode's layer 40, so the filter works on the red and the help would
    // cover it.
    world->add_child(backdrop);
    auto* red = new eng::ColorRect(eng::Color(1, 0, 0, 1));
    red->set_anchors_and_offsets_preset(eng::Control::PRESET_FULL_RECT);
    backdrop->add_child(red);

    photo->photo_dir = (home / "shots").string();
    open();
    frame();
    tap("dig");  // black and white
    tap("attack");
    frame();
    // A copy, because the next photo replaces _taken.
    const std::string grey_path = photo->_taken;
    ASSERT_FALSE(grey_path.empty());
    EXPECT_EQ(photo->last_photo, grey_path);
    EXPECT_EQ(std::filesystem::path(grey_path).parent_path(), home / "shots");
    EXPECT_EQ(photo->_info->text, "Saved: " + grey_path + "\n" + photo->move_line());
    EXPECT_TRUE(photo->_info->is_visible());
    EXPECT_GT(photo->_flash->modulate.a, 0.7f);  // from 0.8, one frame into its fade
    // Half a second lets the flash fade out completely, so the second photo is taken without a
    // trace of it.
    frames(30);
    EXPECT_FLOAT_EQ(photo->_flash->modulate.a, 0.0f);

    tap("dig");  // the full help again, for the new filter
    EXPECT_EQ(photo->_info->text, photo->help_text(0));
    tap("attack");
    frame();
    const std::string colour_path = photo->_taken;
    ASSERT_FALSE(colour_path.empty());
    EXPECT_NE(colour_path, grey_path);  // the same second still gets a name of its own
    photo->close();
    // Both files are written by now, and the checks below read only them, so the renderer can go.
    cleanup();

    auto grey = eng::load_png(grey_path);
    auto colour = eng::load_png(colour_path);
    ASSERT_TRUE(grey && colour);
    ASSERT_EQ(grey->width, W);
    ASSERT_EQ(grey->height, H);
    auto px = [](const eng::RgbaImage& img, int x, int y) {
        // Four bytes a pixel, row after row; the fourth, alpha, is not compared. Widening y first
        // keeps the offset from being computed in int.
        const uint8_t* p = &img.pixels[(size_t(y) * img.width + x) * 4];
        return std::array<int, 3>{p[0], p[1], p[2]};
    };
    // Everywhere, the help's corner included, one grey in one photo and red in the other.
    for (auto [x, y] : {std::pair{4, 4}, {14, 12}, {30, 16}, {60, 20}, {160, 90}, {300, 170}}) {
        SCOPED_TRACE(std::to_string(x) + "," + std::to_string(y));
        auto g = px(*grey, x, y);
        // Full red comes out as the same value in all three channels, about 0.3 of 255. The
        // tolerance leaves room for rounding in the filter, while the photo without a filter has
        // to match exactly.
        EXPECT_NEAR(g[0], 76, 3);
        EXPECT_NEAR(g[1], 76, 3);
        EXPECT_NEAR(g[2], 76, 3);
        auto c = px(*colour, x, y);
        EXPECT_EQ(c, (std::array<int, 3>{255, 0, 0}));
    }
}

}  // namespace
