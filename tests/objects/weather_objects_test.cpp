// The two weather objects on a small world built in code: the flare's shade pools under the
// cover blocks and their pulse, and the mirror puddle's dry hint, wet showing, hold, blink,
// hiding, reveals and look-down shot.
#include "objects/flare_shade.h"
#include "objects/mirror_puddle.h"

#include "core/game.h"
#include "engine/input/input.h"
#include "engine/io/paths.h"
#include "engine/physics/area3d.h"
#include "engine/physics/static_body3d.h"
#include "engine/render/camera_3d.h"
#include "engine/render/label_3d.h"
#include "engine/render/material.h"
#include "engine/render/mesh_instance_3d.h"
#include "engine/scene/scene_tree.h"
#include "greybox/greybox_builder.h"
#include "greybox/greybox_main.h"
#include "greybox/greybox_weather.h"
#include "greybox/map_keys.h"
#include "player/qz5_camera.h"
#include "player/qz5_player.h"

#include "tests/support/idle_main.h"
#include "tests/support/temp_home.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

namespace fs = std::filesystem;
using eng::Json;
using eng::Vec3;

namespace {

constexpr double DT = 1.0 / 60.0;

// A rect is x, z, width and depth. The "mirror" key ties both the step block and the entry E9 to
// marker MP1, so they start hidden and appear with that puddle. The ground spans -40 to 40, which
// leaves the canopy at 100 with no floor beneath it.
const char* const WORLD = R"({
    "id": "t_wobj", "title": "Test Town",
    "areas": [{"id": "ground", "kind": "street", "rect": [-40, -40, 80, 80]}],
    "blocks": [
        {"kind": "block", "rect": [10, 10, 4, 2], "y": 3, "h": 0.3, "name": "Bus Shelter"},
        {"kind": "block", "rect": [20, 10, 4, 4], "y": 4, "h": 0.3, "name": "Cab roof"},
        {"kind": "block", "rect": [-30, 20, 4, 4], "y": 20, "h": 0.3, "name": "High awning"},
        {"kind": "block", "rect": [100, 100, 4, 4], "y": 3, "h": 0.3, "name": "Canopy over nothing"},
        {"kind": "block", "rect": [0, 20, 4, 4], "y": 3, "h": 0.3, "name": "Plain deck"},
        {"kind": "block", "rect": [-2, -22, 4, 4], "y": 2, "h": 0.3, "name": "Mirror step", "mirror": "MP1"}
    ],
    "markers": [
        {"type": "weather", "id": "MP1", "name": "Mirror Puddle One", "pos": [0, 0], "shows": "Steps in the water!"},
        {"type": "entry", "id": "E9", "pos": [0, -20], "y": 3, "name": "Reflection", "mirror": "MP1"}
    ]
})";

struct WeatherObjects : TempHome {
    std::unique_ptr<Game> game;
    eng::SceneTree tree;
    IdleMain* main = nullptr;
    QZ5Player* hero = nullptr;
    std::unique_ptr<GreyboxWeather> weather;
    // The start lies well below the 8 s between hints, so code that took 0 as the time of the last
    // hint would swallow the first one.
    int64_t now_ms = 500;  // just after the program started

    void SetUp() override {
        TempHome::SetUp();
        game = std::make_unique<Game>("t_wobj");
        for (const std::string& a : GreyboxMain::MT_ACTIONS) eng::Input::singleton().map().add_action(a, 0.2f);
        for (const char* a : {"interact", "respawn", "pause", "photo", "next_marker", "prev_marker", "dev_fly"})
            eng::Input::singleton().map().add_action(a, 0.2f);

        main = new IdleMain();
        tree.set_current_scene(main);
        main->map_id = "t_wobj";
        main->data = MapData::from_json(Json::parse(WORLD), "t_wobj");
        main->builder = std::make_unique<GreyboxBuilder>(main);
        main->builder->build(main->data);
        main->builder->build_markers(main->data);
        main->_wire_touch_areas();
        hero = main->add<QZ5Player>();
        hero->set_physics_process(false);  // placed by hand
        main->player = hero;
        main->builder->player_ref = hero;
        main->_make_hud();
        // The clock is a variable of the fixture, so a test can jump 8 s ahead without running the
        // frames.
        main->_ms_clock = [this] { return now_ms; };
        main->_ready_done = true;
        weather = std::make_unique<GreyboxWeather>();
        main->weather = weather.get();
        // He starts far from the puddle at the origin, so no test begins with him standing in it.
        put_hero({30.0f, 0.0f, 30.0f});
    }
    void TearDown() override {
        // The scene goes first, because main holds a plain pointer to the weather, which must
        // outlive it.
        tree.set_current_scene(nullptr);
        weather.reset();
        game.reset();
        TempHome::TearDown();
    }

    void frame() {
        tree.physics_tick(DT);
        tree.process_frame(DT);
        tree.end_frame();
        // 17 ms is a frame rounded up, so the message clock runs slightly ahead of the frame time:
        // 60 frames make 1020 ms.
        now_ms += 17;
    }
    void frames(int n) {
        for (int i = 0; i < n; ++i) frame();
    }
    // Rounding keeps the count right when s / DT comes out a hair below a whole number; a plain
    // cast would drop a frame.
    void seconds(double s) { frames(int(std::lround(s / DT))); }
    void put_hero(const Vec3& p) { hero->set_global_position(p); }
    void rain(bool on) {
        weather->kind = "sunshower";
        // A sunshower alone is not rain: it counts as wet in the part "Hook" and as dry in
        // "Verse".
        weather->part = on ? "Hook" : "Verse";
    }
};

// ------------------------------------------------------------------ shade pools

TEST_F(WeatherObjects, ShadePoolsLieUnderCoverBlocksOnly) {
    EXPECT_TRUE(FlareShade::is_shade_name("Bus SHELTER"));
    // Words match inside longer ones and in any case: "cabin" counts because it contains "cab".
    EXPECT_TRUE(FlareShade::is_shade_name("old cabin"));
    EXPECT_FALSE(FlareShade::is_shade_name("Plain deck"));

    auto* shade = new FlareShade();
    shade->main = main;
    main->add_child(shade);
    EXPECT_TRUE(shade->_pools.empty()) << "waits for the grey box to be solid";
    frames(3);
    // The shelter, the cab roof (one pool for two words) and the high awning; the canopy over
    // nothing has no floor within 12 m, the deck is no cover.
    ASSERT_EQ(shade->_pools.size(), 2u) << "the high awning's floor is 20 m down: too far";
    // This reference points into the list and is used until the end of the test, so the pools must
    // not be rebuilt meanwhile.
    const FlareShade::Pool& p = shade->_pools[0];
    // The pool lies under the middle of its block: the rect [10, 10, 4, 2] gives x = 10 + 4 / 2 =
    // 12 and z = 10 + 2 / 2 = 11. It floats 4 cm above the ground, with its label at 2.2 m.
    EXPECT_NEAR(glm::distance(p.mesh->get_global_position(), Vec3(12.0f, 0.04f, 11.0f)), 0.0f, 1e-3f);
    EXPECT_NEAR(glm::distance(p.label->get_global_position(), Vec3(12.0f, 2.2f, 11.0f)), 0.0f, 1e-3f);
    EXPECT_EQ(p.label->text, "SHADE");
    EXPECT_NEAR(glm::distance(shade->_pools[1].mesh->get_global_position(), Vec3(22.0f, 0.04f, 12.0f)), 0.0f, 1e-3f);

    // No flare: steady and unlabelled.
    frame();
    EXPECT_NEAR(p.mat->albedo_color.a, FlareShade::POOL_ALPHA, 1e-5f);
    EXPECT_FALSE(p.label->is_visible());
    for (const char* state : {"warn", "burst"}) {
        weather->flare_state = state;
        float lo = 1.0f, hi = 0.0f;
        // The lowest and highest alpha over 40 frames, two thirds of a second, show the pulse
        // without relying on its phase.
        for (int i = 0; i < 40; ++i) {
            frame();
            lo = std::min(lo, p.mat->albedo_color.a);
            hi = std::max(hi, p.mat->albedo_color.a);
            EXPECT_TRUE(p.label->is_visible()) << state;
        }
        EXPECT_GE(lo, 0.2f - 1e-4f);
        EXPECT_LE(hi, 0.9f + 1e-4f);
        EXPECT_GT(hi - lo, 0.3f) << state << ": the pool pulses";
    }
    // Clearing the state must bring back the resting alpha and hide the label within one frame,
    // not leave the pool at whatever brightness the pulse had reached.
    weather->flare_state = "";
    frame();
    EXPECT_NEAR(p.mat->albedo_color.a, FlareShade::POOL_ALPHA, 1e-5f);
    EXPECT_FALSE(p.label->is_visible());

    main->weather = nullptr;  // a world without weather never warns
    frame();
    EXPECT_FALSE(p.label->is_visible());
}

// ------------------------------------------------------------------ mirror puddle

struct Puddle : WeatherObjects {
    MirrorPuddle* puddle = nullptr;
    eng::StaticBody3D* step = nullptr;

    void SetUp() override {
        WeatherObjects::SetUp();
        // With this argument the puddle takes no camera shot, so the other tests need no camera of
        // their own.
        main->args["mirrortest"] = true;  // the shot has its own test
        puddle = main->add(MirrorPuddle::make(main, main->marker_by_id("MP1")));
        ASSERT_EQ(main->builder->mirrors["MP1"].size(), 1u);
        // A plain pointer to the single platform; the builder's list still holds it, so it stays
        // valid while the builder lives.
        step = main->builder->mirrors["MP1"][0].get();
        frame();
    }
    void step_in() {
        // The puddle notices the hero during a frame, so moving him alone has no effect until one
        // has run. The same goes for step_out.
        put_hero({1.0f, 0.05f, 1.0f});
        frame();
    }
    void step_out() {
        put_hero({30.0f, 0.0f, 30.0f});
        frame();
    }
    // Being visible and being solid are separate switches: a blink turns off the first and leaves
    // the second on.
    bool step_solid() const { return step->get_collision_layer() == 1u; }
    // Reading a message also clears it, so an empty result means that nothing new was said since
    // the last call.
    std::string said() {
        std::string s = main->_msg_text;
        main->_msg_text.clear();
        return s;
    }
};

TEST_F(Puddle, DryPuddleHintsAtOnceThenAtMostEveryEightSeconds) {
    EXPECT_EQ(puddle->get_name(), "MirrorPuddle_MP1");
    EXPECT_NEAR(puddle->get_global_position().y, 0.03f, 1e-5f);
    EXPECT_FALSE(puddle->raining());
    step_in();
    EXPECT_EQ(said(), MirrorPuddle::HINT) << "right after start-up too";
    // One frame has already passed since the message was set, hence the tolerance around 3 s.
    EXPECT_NEAR(main->_msg_time, 3.0, 0.05);
    frames(5);
    EXPECT_EQ(said(), "") << "standing in is one step";
    step_out();
    step_in();
    EXPECT_EQ(said(), "") << "within 8 s";
    step_out();
    // Only the millisecond clock moves here, which shows that the pause between hints is measured
    // by it and not by frames.
    now_ms += 8000;
    step_in();
    EXPECT_EQ(said(), MirrorPuddle::HINT);
    EXPECT_FALSE(step->is_visible());
    EXPECT_FALSE(step_solid());
    EXPECT_FALSE(puddle->showing());
    EXPECT_TRUE(main->builder->hidden.count("E9")) << "a dry step reveals nothing";
}

TEST_F(Puddle, InRainThePlatformsShowForThirtySecondsThenBlinkAndHide) {
    rain(true);
    EXPECT_TRUE(puddle->raining());
    ASSERT_TRUE(main->builder->hidden.count("E9"));
    step_in();
    EXPECT_EQ(said(), "Steps in the water!");
    EXPECT_NEAR(main->_msg_time, 4.5, 0.05);
    EXPECT_TRUE(step->is_visible());
    EXPECT_TRUE(step_solid());
    EXPECT_EQ(puddle->_shots, 0) << "--mirrortest skips the shot";
    // Passes if E9 has left the hidden list, or if its entry there has no area or a visible one.
    // The count check must come first, since indexing a missing key in a map would insert it.
    EXPECT_FALSE(main->builder->hidden.count("E9") && main->builder->hidden["E9"].area &&
                 !main->builder->hidden["E9"].area->is_visible())
        << "the mirror's pickup is revealed";
    step_out();

    // About 4 of the 30 s remain, just before the blinking begins, so the step must still be
    // steadily visible.
    seconds(26.0);
    EXPECT_TRUE(step->is_visible());
    EXPECT_TRUE(step_solid());
    bool hid = false, showed = false;
    // 300 frames are 5 s, more than the time left, so the loop ends through the break. That break
    // stands before the solid check, because the platform stops being solid once the showing is
    // over.
    for (int i = 0; i < 300; ++i) {  // through the last seconds until it hides
        frame();
        if (!puddle->showing()) break;
        (step->is_visible() ? showed : hid) = true;
        EXPECT_TRUE(step_solid()) << "solid while blinking";
    }
    EXPECT_TRUE(hid && showed) << "blinks in the last 3 s";
    seconds(0.5);
    EXPECT_FALSE(puddle->showing());
    EXPECT_FALSE(step->is_visible());
    EXPECT_FALSE(step_solid());
}

TEST_F(Puddle, StandingOnThePlatformsKeepsThemAndSteppingInAgainRefills) {
    rain(true);
    step_in();
    said();
    step_out();
    seconds(10.0);
    step_in();
    EXPECT_EQ(said(), "") << "a refill shows no message";
    // The field counts down the seconds left. Stepping in sets it to the full time and the same
    // frame already takes one step off, so 10 s of waiting are wiped out and not added to.
    EXPECT_NEAR(puddle->_shown, MirrorPuddle::SHOW_SECS - DT, 1e-6);
    step_out();
    // This leaves roughly 1 s, so the platform can last through the next 10 s only if standing on
    // it holds the time up.
    seconds(29.0);
    put_hero(step->get_global_position() + Vec3(1.0f, 0.3f, 0.0f));  // on the step
    seconds(10.0);
    EXPECT_TRUE(puddle->showing());
    EXPECT_TRUE(step_solid());
    // While he stands there the time left is kept from falling under the hold; up to two frames
    // may have been taken off when it is read.
    EXPECT_GE(puddle->_shown, MirrorPuddle::HOLD_SECS - 2 * DT);
    put_hero(step->get_global_position() + Vec3(1.0f, -1.5f, 0.0f));  // below it: not on it
    // Below the step nothing tops up the time any more, and 4.5 s are enough for the rest of the
    // hold to run out.
    seconds(4.5);
    EXPECT_FALSE(puddle->showing());
    EXPECT_FALSE(step_solid());

    rain(false);
    step_out();
    step_in();
    EXPECT_EQ(said(), MirrorPuddle::HINT) << "dry again";
    EXPECT_FALSE(step_solid());
}

TEST_F(Puddle, ComingNearInTheHiddenBlinkShowsThePlatformsAgain) {
    rain(true);
    step_in();
    step_out();
    // About 2.5 s are left, inside the blinking window of the last 3 s.
    seconds(27.5);
    for (int i = 0; i < 60 && step->is_visible(); ++i) frame();  // catch a hidden blink
    ASSERT_FALSE(step->is_visible());
    ASSERT_TRUE(puddle->showing());
    // Being near raises the time left to the hold and so ends the blinking. If the refill did not
    // also switch visibility back on, the step would stay unseen while still carrying him.
    put_hero(step->get_global_position() + Vec3(1.0f, 0.3f, 0.0f));
    frame();
    EXPECT_TRUE(step->is_visible()) << "refilled: no longer blinking, so not left invisible but solid";
    EXPECT_TRUE(step_solid());
}

TEST_F(Puddle, GlowAndRimFollowTheWeather) {
    // Glow and rim get a second to settle before they are read, here and after each change below.
    seconds(1.0);
    EXPECT_NEAR(puddle->_water_mat->emission_energy_multiplier, 0.0f, 1e-5f);
    EXPECT_NEAR(puddle->_rim_mat->albedo_color.a, 0.0f, 1e-5f);
    rain(true);
    seconds(1.0);
    EXPECT_NEAR(puddle->_rim_mat->albedo_color.a, 0.55f, 1e-3f);
    EXPECT_GT(puddle->_water_mat->emission_energy_multiplier, 0.05f);
    EXPECT_LT(puddle->_water_mat->emission_energy_multiplier, 0.61f);
    // He stays in the puddle for this last second: the glow then rises above 0.75, while rain
    // alone keeps it under 0.61.
    step_in();
    seconds(1.0);
    EXPECT_GT(puddle->_water_mat->emission_energy_multiplier, 0.75f);
}

TEST_F(Puddle, LookDownShotBorrowsTheViewAndHandsItBack) {
    // The fixture's argument is removed so that the shot does run. A current camera must then
    // exist, since the shot copies its field of view and later gives the view back to it.
    main->args.erase("mirrortest");
    auto* rig = new QZ5Camera();
    main->add_child(rig);
    auto* orbit = new eng::Camera3D();
    rig->add_child(orbit);
    orbit->set_global_position({0.0f, 6.0f, 12.0f});
    orbit->fov = 63.0f;
    orbit->make_current();
    rig->cam = orbit;
    main->cam = rig;

    rain(true);
    step_in();
    EXPECT_EQ(puddle->_shots, 1);
    auto* shot = dynamic_cast<eng::Camera3D*>(main->find_child("MirrorShot", false));
    ASSERT_NE(shot, nullptr);
    EXPECT_TRUE(shot->is_current());
    EXPECT_FLOAT_EQ(shot->fov, 63.0f);
    seconds(1.0);  // in the hold: above the orbit camera, looking at the puddle
    // The shot hangs 0.6 m above the orbit camera, so its height is 6.0 + 0.6 = 6.6 with x and z
    // unchanged.
    EXPECT_NEAR(glm::distance(shot->get_global_position(), Vec3(0.0f, 6.6f, 12.0f)), 0.0f, 1e-3f);
    // A camera looks along its own -z axis, so the third basis column is negated. A dot product
    // above 0.999 allows about 2.6 degrees of error.
    const Vec3 ahead = -shot->get_global_transform().basis[2];
    const Vec3 want = glm::normalize(puddle->get_global_position() - shot->get_global_position());
    EXPECT_GT(glm::dot(ahead, want), 0.999f);
    EXPECT_TRUE(step_solid()) << "the hero keeps playing meanwhile";
    seconds(1.5);
    EXPECT_TRUE(orbit->is_current());
    // The shot camera is gone from the scene after 2.5 s in all, so the pointer taken above must
    // not be used from here on.
    EXPECT_EQ(main->find_child("MirrorShot", false), nullptr);

    step_out();
    step_in();
    EXPECT_EQ(puddle->_shots, 1) << "a refill takes no second shot";
}

}  // namespace
