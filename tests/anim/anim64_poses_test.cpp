// The pose library on the generated rigs: which state runs which pose, the timings the poses
// keep (somersault lengths, whole turns, the Bass Drop's impact stretch), the idle variations
// and the turn toward the camera, the face's blinks and lids, the headwear and the trails.
#include "anim/rig_fix64.h"
#include "anim/swoosh64.h"
#include "core/cache_registry.h"
#include "engine/physics/static_body3d.h"
#include "engine/render/camera_3d.h"
#include "engine/render/label_3d.h"
#include "engine/render/mesh_instance_3d.h"
#include "tests/anim/rigged.h"

#include <gtest/gtest.h>

#include <map>
#include <set>

using eng::Vec3;
using eng::test::DEG;
using eng::test::Rigged;
using eng::test::test_rig;

namespace {

constexpr double DT = 1 / 60.0;
constexpr float PI = 3.14159265f;

// Runs the animator in a state for n frames.
void run(Anim64& a, Anim64Player& b, const char* state, int frames) {
    b.state = state;
    for (int f = 0; f < frames; ++f) a.frame(DT);
}

}  // namespace

// ---------------------------------------------------------------- which state, which pose

TEST_F(Rigged, EachStateRunsItsOwnPose) {
    ASSERT_TRUE(make());
    auto& a = anim();
    // A mark each pose leaves on its first frame: the body pitch it asks for.
    struct Case {
        const char* state;
        float pitch_deg;
    };
    const Case cases[] = {
        {"belly_slide", -95}, {"dive", -80},        {"long_jump", -62}, {"hurt_air", 24},
        {"slide_getup", -60}, {"hurt_land", 45},    {"ledge_hang", -10}, {"wall_slide", -10},
        {"bonk", -8},         {"crouch", -9},       {"ham_slam", 0},    {"jump_kick", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.state);
        run(a, *bridge, "idle", 2);
        run(a, *bridge, c.state, 1);
        EXPECT_NEAR(a._tbody_pitch, c.pitch_deg * DEG, 0.5f * DEG);
    }
    // Names nobody poses fall back to the fall pose: arms out, blend rate 10.
    run(a, *bridge, "mystery", 1);
    EXPECT_EQ(a._k, 10.0f);
    EXPECT_NEAR(a._trot[Anim64::ARM_R].z, (62 + Anim64::ARM_ABD) * DEG, 20 * DEG);
}

TEST_F(Rigged, ComboShowsRightJabLeftJabThenTheSpinKick) {
    ASSERT_TRUE(make());
    auto& a = anim();
    bridge->state = "punch";
    struct Case {
        int step;
        int striking;  // the arm that reaches forward, or -1 for the kick
    };
    for (Case c : {Case{1, Anim64::ARM_R}, Case{2, Anim64::ARM_L}, Case{3, -1}}) {
        SCOPED_TRACE(c.step);
        bridge->combo_step = c.step;
        // 0.16 s in: the jab at full extension, the kick turning.
        for (int f = 0; f < 11; ++f) a.frame(DT);
        if (c.striking >= 0) {
            int guard = c.striking == Anim64::ARM_R ? Anim64::ARM_L : Anim64::ARM_R;
            EXPECT_GT(a._trot[c.striking].x, 60 * DEG);
            EXPECT_LT(a._trot[guard].x, 10 * DEG);
        } else {
            EXPECT_GT(a._trot[Anim64::THIGH_R].z, 30 * DEG);  // the right leg swung out
            EXPECT_NE(a._spin.y, 0.0f);
        }
    }
}

// ---------------------------------------------------------------- timings

TEST_F(Rigged, SomersaultsStretchToTheFlightButKeepTheirBaseLength) {
    ASSERT_TRUE(make());
    auto& a = anim();
    struct Case {
        const char* state;
        double entry_vy;
        double turn;  // seconds to the end of the turn
    };
    const Case cases[] = {
        {"triple_jump", 14, 0.68 * 2 * 14 / 28.125},  // about 0.677
        {"backflip", 14, 0.7},
        {"rollout", 2, 0.42},
        {"side_flip", -5, 0.62},  // falling at entry counts as no flight
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.state);
        run(a, *bridge, "idle", 1);
        bridge->vy = c.entry_vy;
        bridge->state = c.state;
        a.frame(DT);
        double ended = -1;
        float before = 0;
        for (int f = 1; f < 90 && ended < 0; ++f) {
            float turned = glm::length(a._spin);
            a.frame(DT);
            // The whole turn plus its overshoot drops to the settling wobble in one frame.
            if (turned > 6.0f && glm::length(a._spin) < 0.2f) ended = a._st, before = turned;
        }
        EXPECT_NEAR(ended, c.turn, DT);
        EXPECT_NEAR(before, 2 * PI + 0.17f, 0.02f);
    }
}

TEST_F(Rigged, SpinsEndOnAWholeTurn) {
    ASSERT_TRUE(make());
    auto& a = anim();
    struct Case {
        const char* state;
        int combo;
        double end;  // a time past the motion
        Vec3 spin;
    };
    const Case cases[] = {
        {"punch", 3, 0.867, {0, -2 * PI, 0}},   // the spin kick
        {"hurt_air", 1, 0.56, {0, 2 * PI, 0}},  // the knock-back's turn
        {"double_jump", 1, 0.5, {0, 2 * PI, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.state);
        run(a, *bridge, "idle", 1);
        bridge->combo_step = c.combo;
        run(a, *bridge, c.state, (int)(c.end * 60) + 2);
        EXPECT_NEAR(a._spin.x, c.spin.x, 1e-4f);
        EXPECT_NEAR(a._spin.y, c.spin.y, 1e-4f);
        EXPECT_NEAR(a._spin.z, c.spin.z, 1e-4f);
    }
}

TEST_F(Rigged, BassDropStretchesOnlyNearTheGround) {
    auto* floor = new eng::StaticBody3D("Floor");
    floor->add_shape(std::make_shared<eng::BoxShape3D>(Vec3(20, 1, 20)));
    floor->set_position({0, -0.5f, 0});
    world->add_child(floor);
    ASSERT_TRUE(make());
    auto& a = anim();
    struct Case {
        float height;  // feet above the floor, metres
        double vy;     // animation units per second
        bool stretch;
    };
    const Case cases[] = {
        {0.60f, -11.72, true},   // at the drop's starting speed the stretch starts about 0.64 m up
        {0.70f, -11.72, false},
        {0.95f, -17.58, true},   // at the terminal speed about 0.97 m up
        {1.00f, -17.58, false},
        {0.30f, -0.5, false},    // hardly falling
        {7.00f, -17.58, false},  // no ground within 6 m
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.height) + " m at " + std::to_string(c.vy));
        hero->set_global_position({0, c.height, 0});
        bridge->vy = c.vy;
        run(a, *bridge, "idle", 1);
        run(a, *bridge, "ham_slam", 32);  // past the 0.5 s spin
        EXPECT_EQ(a._tspine_scale == 1.15f, c.stretch) << a._tspine_scale;
    }
}

TEST_F(Rigged, ClimbAndHurtFollowTheirClocks) {
    ASSERT_TRUE(make());
    auto& a = anim();
    // A climb started with the jump button runs the whole motion in its 0.26 s.
    bridge->_climb_time = 0.26;
    run(a, *bridge, "idle", 1);
    run(a, *bridge, "ledge_climb", 17);
    EXPECT_NEAR(a._troot_pos.y, 0.0f, 1e-3f);
    EXPECT_NEAR(a._troot_pos.z, 0.0f, 1e-3f);
    // A floored hurt that lasts its 0.8 s rests upright; a shorter one is left mid-way.
    run(a, *bridge, "idle", 1);
    run(a, *bridge, "hurt_land", 30);
    EXPECT_GT(a._tbody_pitch, 20 * DEG);
    run(a, *bridge, "hurt_land", 25);
    EXPECT_NEAR(a._tbody_pitch, 0.0f, 1e-4f);
    // The belly slide's feet kick only once it slows.
    for (float hs : {6.5f, 1.0f}) {
        bridge->velocity = {0, 0, -hs};
        float most = 0;
        run(a, *bridge, "idle", 1);
        for (int f = 0; f < 30; ++f) {
            run(a, *bridge, "belly_slide", 1);
            most = std::min(most, std::min(a._trot[Anim64::SHIN_L].x, a._trot[Anim64::SHIN_R].x));
        }
        if (hs >= 6) EXPECT_NEAR(most, -12 * DEG, 1e-4f);
        else EXPECT_LT(most, -30 * DEG);
    }
}

// ---------------------------------------------------------------- idle

TEST_F(Rigged, IdleExhalesOnlyAfterExertion) {
    ASSERT_TRUE(make());
    auto& a = anim();
    for (const char* before : {"punch", "slam_land", "ledge_climb", "skid", "walk", "jump"}) {
        SCOPED_TRACE(before);
        bool exerted = std::set<std::string>(Anim64::EXHALE_FROM.begin(), Anim64::EXHALE_FROM.end()).count(before) > 0;
        run(a, *bridge, before, 3);
        run(a, *bridge, "idle", 16);  // 0.25 s in: the slump's deepest part
        EXPECT_EQ(a._eye_open < 0.9f, exerted) << a._eye_open;
    }
}

TEST_F(Rigged, IdleVariationsComeFromAShuffledBag) {
    ASSERT_TRUE(make());
    auto& a = anim();
    run(a, *bridge, "idle", 1);
    std::vector<std::string> seen;
    double first_at = -1;
    std::string last;
    for (int f = 0; f < 60 * 40 && seen.size() < 7; ++f) {
        a.frame(DT);
        if (!a._idle_var.empty() && a._idle_var != last) {
            if (first_at < 0) first_at = a._idle_time;
            seen.push_back(a._idle_var);
        }
        last = a._idle_var;
    }
    EXPECT_NEAR(first_at, 3.0, 2 * DT);  // the first after 3 s of idling
    ASSERT_GE(seen.size(), 6u);
    EXPECT_EQ(std::set<std::string>(seen.begin(), seen.begin() + 6).size(), 6u);  // each once per bag
    // Moving drops a running variation.
    run(a, *bridge, "walk", 1);
    EXPECT_TRUE(a._idle_var.empty());
}

TEST_F(Rigged, HatTipOrBeanieByRigAndHeadwear) {
    struct Case {
        const char* rig;  // empty: the hero
        const char* outfit;
        bool beanie;  // the beanie adjustment rather than the hat tip
    };
    const Case cases[] = {{"", "bucket", false}, {"", "durag", true}, {"nolids", "bucket", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.rig) + " " + c.outfit);
        if (bridge) eng::Node::free_now(bridge);
        ASSERT_TRUE(*c.rig ? make(test_rig(c.rig)) : make());
        auto& a = anim();
        bridge->set_hat(c.outfit);
        run(a, *bridge, "idle", 1);
        a._idle_var = "hattip";
        a._idle_var_t = 0.9;  // the middle: hand on the hat
        a.frame(DT);
        EXPECT_EQ(a._hat_lift > 0.01f, !c.beanie);
        EXPECT_EQ(a._hat_tug < -0.01f, c.beanie);
    }
}

TEST_F(Rigged, IdleTurnsTowardTheCameraOnTheLidRig) {
    auto* cam = new eng::Camera3D();
    world->add_child(cam);
    cam->make_current();
    struct Case {
        const char* rig;
        Vec3 cam_at;  // the hero faces -z
        float body, head;  // degrees after a while in idle
    };
    const Case cases[] = {
        {"", {0, 2, 6}, 90, 45},       // straight behind: turned 90, looking a further 45
        {"", {-6, 2, -6}, 45, 0},      // front-left: the body alone
        {"nolids", {0, 2, 6}, 0, 0},   // the other rig never turns for a camera behind
        {"nolids", {-6, 2, -6}, 0, 35},  // but glances at one in front
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.rig) + " " + std::to_string(c.cam_at.x));
        if (bridge) eng::Node::free_now(bridge);
        ASSERT_TRUE(*c.rig ? make(test_rig(c.rig)) : make());
        auto& a = anim();
        a._idle_next = 99;  // no variation gets in the way
        cam->set_global_position(c.cam_at);
        run(a, *bridge, "idle", 60 * 5);
        EXPECT_NEAR(std::fabs(a._cam_turn_target), c.body * DEG, 1 * DEG);
        EXPECT_NEAR(std::fabs(a._trot[Anim64::HEAD].y), c.head * DEG, 3.5f * DEG);
    }
    // Switched off for a camera flight: no turn.
    eng::Node::free_now(bridge);
    ASSERT_TRUE(make());
    anim()._cam_turn_on = false;
    cam->set_global_position({0, 2, 6});
    run(anim(), *bridge, "idle", 60);
    EXPECT_EQ(anim()._cam_turn_target, 0.0f);
}

// ---------------------------------------------------------------- face

TEST_F(Rigged, BlinksComeEveryFewSecondsAndSomeTwice) {
    ASSERT_TRUE(make());
    auto& a = anim();
    bridge->state = "walk";  // no idle exhale or variations closing the eyes
    std::vector<double> starts;
    double t = 0;
    bool was = false;
    float deepest = 0;
    for (int f = 0; f < 60 * 600; ++f) {
        a.frame(DT);
        t += DT;
        bool now = a._blink > 0;
        if (now && !was) starts.push_back(t);
        if (now) deepest = std::max(deepest, a._lid_shown);
        was = now;
    }
    ASSERT_GT(starts.size(), 100u);
    int doubles = 0;
    for (size_t i = 1; i < starts.size(); ++i) {
        double gap = starts[i] - starts[i - 1];
        if (gap < 0.5) {
            ++doubles;
            EXPECT_NEAR(gap, 0.32, 2 * DT);
        } else {
            EXPECT_GE(gap, 2.5 - DT);
            EXPECT_LE(gap, 5.0 + DT);
        }
    }
    EXPECT_NEAR(doubles / double(starts.size()), 0.2 / 1.2, 0.06);
    EXPECT_GT(deepest, 0.95f);  // a 0.07 s blink nearly closes the lid
}

TEST_F(Rigged, LidsShowWhatThePosesAskForOnBothRigs) {
    for (const char* rig : {"", "nolids"}) {
        SCOPED_TRACE(*rig ? rig : "hero");
        if (bridge) eng::Node::free_now(bridge);
        ASSERT_TRUE(*rig ? make(test_rig(rig)) : make());
        auto& a = anim();
        a._blink_timer = 1e9;  // no random blinks
        struct Case {
            float eye_open, lid_tilt, shown;
        };
        const float tilt_share = a.hero_v2 ? 0.3f : 0.25f;
        for (Case c : {Case{1.4f, 0, 0}, Case{1, 1, tilt_share}, Case{0, 0, 1}}) {
            for (int f = 0; f < 60; ++f) {
                a._eye_open = c.eye_open;
                a._lid_tilt = c.lid_tilt;
                a._apply_face((float)DT);
            }
            EXPECT_NEAR(a._lid_shown, c.shown, 0.01f);
            if (!a.hero_v2) {
                ASSERT_EQ(a._lid_mats.size(), 2u);
                EXPECT_NEAR(a._lid_mats[0]->get_shader_parameter("close_amount").as_float(), c.shown, 0.01f);
                EXPECT_EQ(a._lid_nodes[0]->is_visible(), c.shown > 0.02f);
            }
        }
    }
}

TEST_F(Rigged, TurnBlinksAreSpacedOut) {
    ASSERT_TRUE(make());
    auto& a = anim();
    a._blink_timer = 1e9;
    int blinks = 0;
    bool was = false;
    for (int f = 0; f < 60 * 3; ++f) {
        a._yaw_rate = 6;  // a fast turn all along
        a._apply_face((float)DT);
        if (a._blink > 0 && !was) ++blinks;
        was = a._blink > 0;
    }
    EXPECT_EQ(blinks, 3);  // at 0, 1.2 and 2.4 s
}

TEST_F(Rigged, ShaderLidsSitOnTheHeadOfTheOlderRig) {
    ASSERT_TRUE(make(test_rig("nolids")));
    auto& a = anim();
    eng::Node* socket = a.skeleton->find_child("EyelidSocket", false);
    ASSERT_NE(socket, nullptr);
    ASSERT_EQ(socket->get_children().size(), 2u);
    EXPECT_EQ(socket->get_children()[0]->get_name(), "Eyelid_L");
    EXPECT_FALSE(a._lid_nodes[0]->is_visible());
    // The lid colour is the fur sampled above the eye, not the default skin.
    eng::Color skin = a._lid_mats[0]->get_shader_parameter("skin").as_color();
    EXPECT_LT(skin.r, 0.6f);
    // The lid shader carries the shared toon light.
    EXPECT_NE(RigFix64::lid_shader()->get_code().find("stylized_light("), std::string::npos);
    EXPECT_EQ(RigFix64::lid_shader()->get_code().find("#include"), std::string::npos);
}

// ---------------------------------------------------------------- headwear

TEST_F(Rigged, HeadwearFollowsTheOutfit) {
    ASSERT_TRUE(make());
    auto& a = anim();
    eng::Node3D* own = a._find_hat_node("qz5_hat");
    ASSERT_NE(own, nullptr);
    auto* own_mesh = dynamic_cast<eng::MeshInstance3D*>(own);
    struct Step {
        const char* outfit;
        bool own_hat, gold;
        const char* built;  // a part of the primitive headwear, or none
    };
    const Step steps[] = {
        {"crown", false, false, "Spike4"}, {"gold", true, true, nullptr},  {"bucket", true, false, nullptr},
        {"durag", false, false, "Knot"},   {"cans", false, false, nullptr}, {"durag", false, false, "Knot"},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.outfit);
        float pop = a._hat_sq_v;
        bridge->set_hat(s.outfit);
        EXPECT_NEAR(a._hat_sq_v, pop - 2.5f, 1e-5f);
        EXPECT_EQ(own->is_visible(), s.own_hat);
        if (own_mesh) {
            EXPECT_EQ(own_mesh->material_override != nullptr, s.gold);
        }
        eng::Node* worn = a.skeleton->find_child("QZ5Headwear", false);
        EXPECT_EQ(worn != nullptr, s.built != nullptr);
        if (worn && s.built) {
            EXPECT_NE(worn->find_child(s.built, true), nullptr);
        }
        // Only one headwear at a time.
        int count = 0;
        for (eng::Node* c : a.skeleton->get_children()) count += c->get_name().rfind("QZ5Headwear", 0) == 0;
        EXPECT_LE(count, 1);
    }
}

TEST_F(Rigged, TheBeanieRigSwapsItsBeanie) {
    ASSERT_TRUE(make(test_rig("beanie")));
    auto& a = anim();
    eng::Node3D* beanie = a._find_hat_node("beanie");
    ASSERT_NE(beanie, nullptr);
    bridge->set_hat("durag");
    EXPECT_TRUE(beanie->is_visible());
    // Without the top-hat model the beanie stays as it was.
    bridge->set_hat("bucket");
    EXPECT_EQ(beanie->is_visible(), a._top_hat == nullptr);
}

// ---------------------------------------------------------------- trails

TEST_F(Rigged, EachStrikeDrawsItsTrail) {
    ASSERT_TRUE(make());
    auto& a = anim();
    struct Case {
        const char* kind;
        int combo;
        const char* state;
        float a0, a1;
        double life;
        const char* axis;
    };
    const Case cases[] = {
        {"punch", 1, "punch", -110, 25, 0.24, "y"},  {"punch", 2, "punch", 110, -25, 0.24, "y"},
        {"punch", 3, "punch", -110, 25, 0.24, "y"},  {"kick", 3, "punch", 40, 400, 0.4, "y"},
        {"dive", 1, "dive", 150, 80, 0.24, "x"},     {"kick", 1, "jump_kick", 160, 60, 0.26, "x"},
        {"jump_kick", 1, "jump", 160, 60, 0.26, "x"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.kind) + " in " + c.state);
        bridge->state = c.state;
        bridge->combo_step = c.combo;
        size_t before = bridge->visual->get_children().size();
        bridge->attacked.emit(c.kind);
        ASSERT_EQ(bridge->visual->get_children().size(), before + 1);
        auto* s = dynamic_cast<Swoosh64*>(bridge->visual->get_children().back());
        ASSERT_NE(s, nullptr);
        EXPECT_EQ(s->a0, c.a0);
        EXPECT_EQ(s->a1, c.a1);
        EXPECT_DOUBLE_EQ(s->life, c.life);
        EXPECT_EQ(s->axis, c.axis);
        eng::Node::free_now(s);
    }
    size_t before = bridge->visual->get_children().size();
    bridge->attacked.emit("slam");
    EXPECT_EQ(bridge->visual->get_children().size(), before);
    (void)a;
}

TEST_F(Rigged, TrailsLiveTheirLifeAndShareOneMaterial) {
    ASSERT_TRUE(make());
    auto* s1 = Swoosh64::spawn(bridge->visual, {{"life", 0.24}});
    auto* s2 = Swoosh64::spawn(bridge->visual, {{"a0", 40.0}, {"a1", 400.0}, {"life", 0.4}});
    EXPECT_EQ(s1->material_override, s2->material_override);
    eng::WeakRef<Swoosh64> w1(s1), w2(s2);
    // Nothing is drawn at the start, while the head has not left the tail.
    EXPECT_EQ(s1->_mesh->get_surface_count(), 0);
    std::map<int, int> strips;
    for (int f = 1; f <= 30; ++f) {
        tree.process_frame(DT);
        tree.end_frame();
        if (auto* s = w1.get()) strips[f] = s->_mesh->get_surface_count();
        if (f == 15) {
            EXPECT_EQ(w1.get(), nullptr);  // gone after 0.24 s
        }
    }
    EXPECT_EQ(strips[3], 5);
    EXPECT_EQ(w2.get(), nullptr);
    // Emptying the caches drops the shared material; the next trail makes a new one.
    auto old = Swoosh64::shared_material();
    CacheRegistry::clear_all();
    EXPECT_NE(Swoosh64::shared_material(), old);
}
