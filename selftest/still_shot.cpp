/*
 * Takes one picture in a strict order: read every option, then move the hero and add the camera,
 * then let frames pass, then capture and write. Because parsing comes first, a malformed option
 * ends the run before the world is touched. Each failure goes through one lambda that prints the
 * reason and asks for exit code 1.
 */
#include "selftest/still_shot.h"

#include "engine/app/clock.h"
#include "engine/render/camera_3d.h"
#include "engine/render/image.h"
#include "engine/render/renderer.h"
#include "engine/scene/scene_tree.h"
#include "greybox/greybox_main.h"
#include "player/qz5_player.h"
#include "selftest/self_test.h"


using eng::Vec3;

eng::Task StillShot::run(GreyboxMain& m) {
    const std::string path = SelfTest::text(m.args, "shot");
    // This only requests the quit and returns to the caller, so each use is followed by its own
    // co_return.
    auto fail = [&m](const std::string& why) {
        SelfTest::print("SHOT FAIL " + why);
        m.get_tree()->quit(1);
    };
    // An empty `tp` means the hero stays where he is. `cam` holds the eye and then the point
    // looked at: by default from (0, 60, 80) towards the origin.
    std::vector<double> tp, cam = {0, 60, 80, 0, 0, 0};
    if (m.has_arg("tp")) {
        auto v = SelfTest::numbers(SelfTest::text(m.args, "tp"));
        if (!v || v->size() < 3 || v->size() > 4) {
            fail("--tp= needs x,y,z or x,y,z,yaw, got \"" + SelfTest::text(m.args, "tp") + "\"");
            co_return;
        }
        tp = *v;
    }
    if (m.has_arg("cam")) {
        auto v = SelfTest::numbers(SelfTest::text(m.args, "cam"));
        if (!v || v->size() != 6) {
            fail("--cam= needs px,py,pz,lx,ly,lz, got \"" + SelfTest::text(m.args, "cam") + "\"");
            co_return;
        }
        cam = *v;
    }
    double fov = 60.0;
    if (m.has_arg("fov")) {
        auto v = SelfTest::numbers(SelfTest::text(m.args, "fov"));
        // Both ends are refused: 0 and 180 fail, 0.5 and 179 pass.
        if (!v || v->size() != 1 || (*v)[0] <= 0.0 || (*v)[0] >= 180.0) {
            fail("--fov= needs degrees between 0 and 180, got \"" + SelfTest::text(m.args, "fov") + "\"");
            co_return;
        }
        fov = (*v)[0];
    }
    long frames = 45;
    if (m.has_arg("frames")) {
        auto v = SelfTest::whole(SelfTest::text(m.args, "frames"));
        if (!v || *v < 0) {
            fail("--frames= needs a whole number of frames, got \"" + SelfTest::text(m.args, "frames") + "\"");
            co_return;
        }
        frames = *v;
    }

    if (m.player && !tp.empty()) m.player->teleport(Vec3(tp[0], tp[1], tp[2]), tp.size() > 3 ? tp[3] : 0.0);
    auto* c = m.add<eng::Camera3D>();
    c->far = 1200.0f;
    c->fov = (float)fov;
    // Position before look_at, which aims from where the camera stands.
    c->set_global_position(Vec3(cam[0], cam[1], cam[2]));
    c->look_at(Vec3(cam[3], cam[4], cam[5]), Vec3(0, 1, 0));
    c->make_current();

    const double t0 = eng::clock::wall_seconds();
    // The frame the camera became current in is drawn at its end: the first one that counts.
    for (long i = 0; i <= frames; ++i) {
        // The loop includes its upper bound, so 45 frames means 46 waits, and 0 still waits for
        // one.
        co_await eng::next_frame();
    }
    double secs = eng::clock::wall_seconds() - t0;
    // Uses the same count as the loop: 46 waits in 0.5 seconds give 92.0. The guard avoids
    // dividing by a zero duration.
    double fps = secs > 0.0 ? (frames + 1) / secs : 0.0;

    eng::Renderer* r = eng::Renderer::current();
    if (!r || !r->is_ready()) {
        fail("no frame to capture: this run draws nothing (headless, or no renderer)");
        co_return;
    }
    eng::Ref<eng::Image> img = r->capture_frame();
    if (!img) {
        fail("the renderer gave no image of the frame");
        co_return;
    }
    if (!img->save_png(path)) {
        fail("could not write " + path);
        co_return;
    }
    // Printed only after save_png has answered true.
    SelfTest::print(SelfTest::format("SHOT saved %s  fps %.1f", path.c_str(), fps));
    m.get_tree()->quit(0);
}
