// The hero's animation on the generated rigs: the bridge's choices and mirror, the skeleton
// adapter's orientation, the two-bone leg solver, the frame clock, overlays and springs, and
// that every animation state poses the rig without breaking it.
#include "anim/anim64.h"
#include "engine/render/skeleton_3d.h"
#include "engine/render/skinned_mesh_instance_3d.h"
#include "engine/scene/scene_tree.h"
#include "greybox/greybox_main.h"
#include "player/anim64_player.h"
#include "player/qz5_player.h"
#include "player/qz5_visual.h"

#include "tests/anim/rigged.h"

#include <gtest/gtest.h>

#include <cmath>

using eng::Vec3;

using eng::test::DEG;
using eng::test::expect_dir;
using eng::test::Rigged;
using eng::test::test_rig;

// ---------------------------------------------------------------- the bridge

TEST_F(Rigged, RefusedOrMissingRigsKeepThePrimitiveFigure) {
    // Rows two and three pair a good rig file with an argument, so only the argument can cause
    // their primitive figure. The last two rows pass no argument and fail on the file itself.
    struct Case {
        std::filesystem::path rig;
        std::vector<std::string> args;
        bool rigged;
    };
    const Case cases[] = {
        {QZ5_RIG_FILE, {}, true},
        {QZ5_RIG_FILE, {"--standin"}, false},
        {QZ5_RIG_FILE, {"--pieces"}, false},
        {test_rig("noskel"), {}, false},  // refused at setup
        {"/nonexistent/qz5_rigged.glb", {}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.rig.string() + (c.args.empty() ? "" : " " + c.args[0]));
        // Both settings are static and outlive a row, so each row writes both. They have to be in
        // place before setup(), where the choice between rig and primitive figure is made.
        Anim64Player::rig_override = c.rig;
        GreyboxMain::user_args = c.args;
        auto* vis = new QZ5Visual();
        hero->add_child(vis);
        vis->setup(hero);
        EXPECT_EQ(vis->anim64 != nullptr, c.rigged);
        EXPECT_EQ(vis->_pivot == nullptr, c.rigged);  // the primitive figure otherwise
        EXPECT_EQ(hero->find_child("Anim64Player", false) != nullptr, c.rigged);
        // The bridge is looked up as a direct child of the hero, not of the visual, so freeing the
        // visual alone would leave it behind and the next row's find_child would still see it.
        if (vis->anim64) eng::Node::free_now(vis->anim64);
        eng::Node::free_now(vis);
    }
}

// The hero rig's own measures are the reference for the scale: the leg parts 0.13 and 0.16 add up
// to the hip height 0.29, and ls comes out as 1.
TEST_F(Rigged, SetupBuildsTheBranchScaledAndTurned) {
    ASSERT_TRUE(make());
    ASSERT_NE(bridge->visual, nullptr);
    EXPECT_EQ(bridge->visual->get_name(), "Visual64");
    EXPECT_NEAR(bridge->visual->get_scale().x, QZ5Tuning::MOTION, 1e-5);
    EXPECT_EQ(bridge->model->get_parent(), bridge->visual);
    EXPECT_EQ(bridge->animator->get_name(), "Anim64");
    EXPECT_EQ(bridge->animator->model_root, bridge->model);
    EXPECT_TRUE(anim().hero_v2);
    EXPECT_NEAR(anim().l1, 0.13f, 1e-3f);
    EXPECT_NEAR(anim().l2, 0.16f, 1e-3f);
    EXPECT_NEAR(anim().hip_h, 0.29f, 1e-3f);
    EXPECT_NEAR(anim().ls, 1.0f, 0.01f);
}

TEST_F(Rigged, TheBodyTakesTheRigsCoarserCopiesAndIsDrawnOnce) {
    for (const std::filesystem::path& rig : {std::filesystem::path(QZ5_RIG_FILE), test_rig("longlegs")}) {
        SCOPED_TRACE(rig.string());
        ASSERT_TRUE(make(rig));
        const auto bodies = bridge->model->find_descendants_of_type<eng::SkinnedMeshInstance3D>();
        ASSERT_EQ(bodies.size(), 1u) << "the copies leave the tree";
        EXPECT_EQ(bodies[0]->get_name(), "body");
        const eng::Ref<eng::Mesh>& full = bodies[0]->mesh;
        // Starts at the full mesh's index count, so level 1 must already be smaller than the
        // original, and each later level smaller than the one before it.
        int last = full->surface_get_arrays(0).index_count();
        for (int level = 1; level <= 3; ++level) {
            eng::Ref<eng::Mesh> copy = full->_lod(level);
            ASSERT_NE(copy, nullptr) << level;
            const eng::SurfaceArrays& a = copy->surface_get_arrays(0);
            EXPECT_LT(a.index_count(), last) << "each copy coarser than the one before";
            last = a.index_count();
            EXPECT_EQ(a.weights.size(), a.vertices.size()) << "skinned alike";
            EXPECT_EQ(a.uvs.size(), a.vertices.size());
            const eng::AABB fb = full->get_aabb(), cb = copy->get_aabb();
            for (int k = 0; k < 3; ++k) {
                // A corner of the box may move by 0.02. The size gets twice that, because opposite
                // sides can each move by 0.02 in opposite directions.
                EXPECT_NEAR(cb.position[k], fb.position[k], 0.02f) << "the same figure";
                EXPECT_NEAR(cb.size[k], fb.size[k], 0.04f);
            }
        }
        // By now last holds level 3's count. With 30000 indices in the full mesh, for example,
        // that copy would need fewer than 3000.
        EXPECT_LT(last * 10, full->surface_get_arrays(0).index_count()) << "the last copy is for a few pixels";
        eng::Node::free_now(bridge);
        // After the last row no make() follows to replace the pointer, so it is cleared here
        // rather than left pointing at a freed node.
        bridge = nullptr;
    }
}

// Doubling the hip height from 0.29 to 0.58 doubles ls to 2. The nolids rig, by contrast, changes
// the kind of rig: hero_v2 turns false.
TEST_F(Rigged, LegMeasuresScaleAndLidBonesDecideTheRigKind) {
    ASSERT_TRUE(make(test_rig("longlegs")));
    EXPECT_NEAR(anim().ls, 2.0f, 1e-3f);
    EXPECT_NEAR(anim().hip_h, 0.58f, 1e-3f);
    eng::Node::free_now(bridge);
    ASSERT_TRUE(make(test_rig("nolids")));
    EXPECT_FALSE(anim().hero_v2);
}

TEST_F(Rigged, MirrorMapsStatesAndRelaysNewAirPhases) {
    ASSERT_TRUE(make());
    std::vector<std::string> jumps;
    // Records the relayed phases in order, so the final comparison catches a repeated or missing
    // signal as well as a wrong name.
    bridge->jumped.connect([&](std::string k) { jumps.push_back(k); });
    using S = QZ5Player::S;
    struct Step {
        S state;
        const char* air;
        const char* anim;
    };
    // The rows run in order on one bridge, and each starts from what the row before left. Sixteen
    // rows give six signals: a repeated jump or bounce adds nothing, the fall and pole rows add
    // one "jump" between them, and hurt_air is not sent again when AIR changes to HURT.
    const Step steps[] = {
        {S::IDLE, "fall", "idle"},        {S::AIR, "jump", "jump"},      {S::AIR, "jump", "jump"},
        {S::AIR, "kick", "jump_kick"},    {S::AIR, "bonk", "bonk"},      {S::RUN, "bonk", "walk"},
        {S::AIR, "fall", "jump"},         {S::AIR, "pole", "jump"},      {S::AIR, "bounce", "bounce"},
        {S::AIR, "bounce", "bounce"},     {S::SLAM_SPIN, "", "ham_slam"}, {S::SLAM_FALL, "", "ham_slam"},
        {S::SLAM_LAND, "", "slam_land"},  {S::DIG, "", "sniff"},          {S::AIR, "hurt", "hurt_air"},
        {S::HURT, "hurt", "hurt_air"},
    };
    for (const Step& s : steps) {
        hero->state = s.state;
        hero->air_kind = s.air;
        bridge->_sync();
        EXPECT_EQ(bridge->state, s.anim);
    }
    const std::vector<std::string> want = {"jump", "jump_kick", "bonk", "jump", "bounce", "hurt_air"};
    EXPECT_EQ(jumps, want);
    EXPECT_EQ(Anim64Player::hat_for("gold"), "golden_top_hat");
    EXPECT_EQ(Anim64Player::hat_for("nope"), "top_hat");
}

TEST_F(Rigged, BrakingNeedsARunAboveHalfTheBrakeSpeed) {
    ASSERT_TRUE(make());
    hero->state = QZ5Player::S::RUN;
    // With _mag held at zero, only the forward speed decides. The values 3.0 and 2.0 lie on either
    // side of the threshold.
    hero->_mag = 0.0;
    hero->fwd = 3.0;
    bridge->_sync();
    EXPECT_TRUE(bridge->braking);
    hero->fwd = 2.0;
    bridge->_sync();
    EXPECT_FALSE(bridge->braking);
}

// ---------------------------------------------------------------- the adapter

TEST_F(Rigged, ZeroAnglesHangTheLimbsAndAnglesTurnAboutTheCharacterAxes) {
    ASSERT_TRUE(make());
    auto& a = anim();
    auto& sk = *a.skel;
    // The hero's right arm sits on the character's +x (the model was turned half a turn).
    EXPECT_GT(bone_at("arm_r").x, 0.1f);
    EXPECT_LT(bone_at("arm_l").x, -0.1f);
    // The angles are in degrees and dir is the expected direction from one bone to the next in the
    // character frame, where -y is down and -z is ahead. For example, 90 degrees about x takes the
    // hanging (0, -1, 0) to (0, 0, -1), and 90 about z takes it to (1, 0, 0).
    struct Case {
        int joint;
        const char* from;
        const char* to;
        Vec3 euler_deg;
        Vec3 dir;
    };
    const Case cases[] = {
        {Anim64::ARM_R, "arm_r", "forearm_r", {0, 0, 0}, {0, -1, 0}},
        {Anim64::ARM_L, "arm_l", "forearm_l", {0, 0, 0}, {0, -1, 0}},
        {Anim64::THIGH_R, "thigh_r", "shin_r", {0, 0, 0}, {0, -1, 0}},
        {Anim64::THIGH_L, "thigh_l", "shin_l", {0, 0, 0}, {0, -1, 0}},
        {Anim64::ARM_R, "arm_r", "forearm_r", {90, 0, 0}, {0, 0, -1}},  // raised in front
        {Anim64::ARM_R, "arm_r", "forearm_r", {0, 0, 90}, {1, 0, 0}},   // out to the right
        {Anim64::THIGH_L, "thigh_l", "shin_l", {90, 0, 0}, {0, 0, -1}}, // hip bent
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.from + std::string(" ") + std::to_string(c.euler_deg.x) + "," + std::to_string(c.euler_deg.z));
        // Every joint goes back to identity first, so a limb bent by an earlier row cannot tilt
        // the one being measured. The root is left out because set_joint does not move it;
        // set_root resets it instead.
        for (int j = 0; j < Anim64::JOINT_COUNT; ++j)
            if (j != sk.root_joint()) sk.set_joint(j, eng::Mat3(1.0f));
        sk.set_root(eng::Transform3D());
        sk.set_joint(c.joint, eng::basis_from_euler(c.euler_deg * DEG));
        expect_dir(limb_dir(c.from, c.to), c.dir);
    }
    // A negative shin angle bends the knee: the foot goes back (+z). The shin keeps its own
    // few degrees of rest slant (it has no pre-turn).
    sk.set_joint(Anim64::THIGH_R, eng::Mat3(1.0f));
    sk.set_joint(Anim64::SHIN_R, eng::basis_from_euler(Vec3(-90 * DEG, 0, 0)));
    expect_dir(limb_dir("shin_r", "foot_r"), {0, 0, 1}, 0.1f);
    // The root joint only through set_root; an offset moves it in the character frame.
    Vec3 before = bone_at("hips");
    sk.set_joint(sk.root_joint(), eng::Mat3(1.0f), {0, 1, 0});
    EXPECT_NEAR(bone_at("hips").y, before.y, 1e-5f);
    sk.set_root(eng::Transform3D(eng::Mat3(1.0f), {0.1f, 0, 0}));
    EXPECT_NEAR(bone_at("hips").x, before.x + 0.1f, 1e-5f);
}

// Feeds the solver's angles back through forward kinematics, so the test checks where the foot
// ends up rather than particular angles. The lower limit of 0.04 times ls lies just above 0.03,
// the difference of the two leg lengths, below which the triangle could not close.
TEST_F(Rigged, LegSolverReachesAndClamps) {
    ASSERT_TRUE(make());
    auto& a = anim();
    // Angles are measured from straight down, and the knee angle is relative to the thigh, so the
    // shin's own angle is the sum of the two. Both at zero put the foot at (0, 0.29).
    auto foot = [&](eng::Vec2 ang) {  // (forward, down) of the foot from the hip
        float th = ang.x, sh = ang.x + ang.y;
        return eng::Vec2(a.l1 * std::sin(th) + a.l2 * std::sin(sh), a.l1 * std::cos(th) + a.l2 * std::cos(sh));
    };
    struct Case {
        float f, d;
    };
    // All four targets are within reach: the farthest is 0.25 from the hip, against a leg of 0.29.
    for (Case c : {Case{0.0f, 0.25f}, Case{0.06f, 0.2f}, Case{-0.05f, 0.18f}, Case{0.1f, 0.12f}}) {
        SCOPED_TRACE(std::to_string(c.f) + " " + std::to_string(c.d));
        eng::Vec2 ang = a._ik_solve(c.f, c.d);
        eng::Vec2 p = foot(ang);
        EXPECT_NEAR(p.x, c.f, 1e-4f);
        EXPECT_NEAR(p.y, c.d, 1e-4f);
        // Two mirrored knee positions reach the same point, so the position checks alone would
        // accept a knee bent the wrong way.
        EXPECT_LE(ang.y, 0.0f);  // the knee bends forward
    }
    // Out of reach: nearly straight along the hip-foot line, 0.002 short.
    eng::Vec2 far = foot(a._ik_solve(0.3f, 0.4f));
    // The target (0.3, 0.4) is 0.5 from the hip, so the foot stops at 0.288. The next check makes
    // sure that shortening the reach kept the direction.
    EXPECT_NEAR(glm::length(far), a.l1 + a.l2 - 0.002f, 1e-4f);
    EXPECT_NEAR(std::atan2(far.x, far.y), std::atan2(0.3f, 0.4f), 1e-3f);
    // At the hip: folded to the minimum reach.
    EXPECT_NEAR(glm::length(foot(a._ik_solve(0.0f, 0.0f))), 0.04f * a.ls, 1e-4f);
}

// ---------------------------------------------------------------- the frame

TEST_F(Rigged, FrameStepIsClampedAndComboStepsRestartTheClock) {
    ASSERT_TRUE(make());
    auto& a = anim();
    // A step of 0.2 s is cut to 0.05. The zero step that follows is raised to 0.0001, which makes
    // 0.0501.
    a.frame(0.2);
    EXPECT_NEAR(a.t, 0.05, 1e-9);
    a.frame(0.0);
    EXPECT_NEAR(a.t, 0.0501, 1e-9);
    bridge->state = "punch";
    bridge->combo_step = 1;
    a.frame(1 / 60.0);
    a.frame(1 / 60.0);
    // The frame that enters a state leaves its clock at 0, so after two frames only the second has
    // been counted.
    EXPECT_NEAR(a._st, 1 / 60.0, 1e-9);
    bridge->combo_step = 2;
    a.frame(1 / 60.0);
    EXPECT_EQ(a._st, 0.0);
    EXPECT_EQ(a._state, "punch");
}

TEST_F(Rigged, TakeOffAndLandingOverlaysKeepTheirWindows) {
    ASSERT_TRUE(make());
    auto& a = anim();
    bridge->state = "jump";
    a.frame(1 / 60.0);  // entry: _st 0
    // Steps of 0.049 stay under the 0.05 clamp and count in full: two make 0.098, and the 0.004
    // after them makes 0.102, just past the window.
    a.frame(0.049);
    a.frame(0.049);
    EXPECT_GE(a._k, 46.0f);  // 0.098 s into the jump: still the take-off
    a.frame(0.004);
    EXPECT_LT(a._k, 46.0f);  // past 0.1 s: over

    struct Case {
        const char* state;
        bool dips;
    };
    for (Case c : {Case{"walk", true}, Case{"idle", true}, Case{"belly_slide", false}, Case{"dive", false}}) {
        SCOPED_TRACE(c.state);
        bridge->state = c.state;
        a.frame(1 / 60.0);
        // Called after a frame in the new state, so that the landing falls within that state and
        // not on its entry. The impact of 13 gives the full landing strength.
        a._on_landed(13.0);
        a.frame(1 / 60.0);
        a.frame(1 / 60.0);
        EXPECT_EQ(a._k >= 40.0f, c.dips);
    }
}

TEST_F(Rigged, LandingStrengthAndSquashFollowTheImpact) {
    ASSERT_TRUE(make());
    auto& a = anim();
    struct Case {
        double impact;
        float amt, sq;
    };
    // The strength is the impact over 13, held between 0.25 and 1: an impact of 1 would give 0.08
    // and is raised to 0.25, while 5 gives 0.38. The squash reaches its limit sooner, with -0.2
    // already at an impact of 10.
    for (Case c : {Case{13, 1.0f, -0.2f}, Case{1, 0.25f, -0.06f}, Case{5, 5 / 13.0f, -0.12f}, Case{10, 10 / 13.0f, -0.2f}}) {
        SCOPED_TRACE(c.impact);
        // Cleared so that the squash measured below comes from this row's landing alone.
        a._sq = 0;
        a._on_landed(c.impact);
        EXPECT_NEAR(a._land_amt, c.amt, 1e-5f);
        EXPECT_NEAR(a._sq, c.sq, 1e-5f);
        EXPECT_EQ(a._gait_lock, 1.0f);
    }
    // A Bass Drop: the slam squashes to -0.3, the landing after it caps at -0.2.
    a._on_slam({});
    EXPECT_FLOAT_EQ(a._sq, -0.3f);
    a._on_landed(20);
    EXPECT_FLOAT_EQ(a._sq, -0.2f);
}

TEST_F(Rigged, TeleportPopsBackFromAQuarterWithOneOvershoot) {
    ASSERT_TRUE(make());
    auto& a = anim();
    a.frame(1 / 60.0);
    bridge->teleported.emit();
    // The signal's handler has already run when emit() returns, so the quarter size is there
    // before any frame advances the spring.
    EXPECT_FLOAT_EQ(a._pop, 0.25f);
    float peak = 0;
    double peak_t = 0, settled_from = -1;
    for (int f = 1; f <= 90; ++f) {
        a.frame(1 / 60.0);
        double tt = f / 60.0;
        if (a._pop > peak) peak = a._pop, peak_t = tt;
        // Each frame outside the 2 percent band discards the candidate time. Passing through 1 on
        // the way to the overshoot therefore does not count, and the value left at the end is the
        // start of the final calm stretch.
        if (std::fabs(a._pop - 1) > 0.02f) settled_from = -1;
        else if (settled_from < 0) settled_from = tt;
    }
    EXPECT_NEAR(peak, 1.17f, 0.03f);
    EXPECT_NEAR(peak_t, 0.23, 0.03);
    EXPECT_NEAR(settled_from, 0.57, 0.05);
}

TEST_F(Rigged, SpringsStopAtTheirClampWhileTheirSpeedRunsOn) {
    ASSERT_TRUE(make());
    auto& a = anim();
    // At a speed of 50 a sixtieth of a second would carry the spring about 0.83, well beyond the
    // 0.3 clamp.
    a._pack_v = {50, 0};
    a.frame(1 / 60.0);
    EXPECT_FLOAT_EQ(a._pack.x, 0.3f);  // hero_v2 clamp
    EXPECT_GT(a._pack_v.x, 0.0f);
}

TEST_F(Rigged, HurtBlinkHidesTheHeroInItsBeat) {
    ASSERT_TRUE(make());
    auto& a = anim();
    bridge->hurt_blink = 0.5;
    int hidden = 0, frames = 140;
    for (int f = 0; f < frames; ++f) {
        // The 140 steps of 1 ms cover 0.14 s, of which about 50 should be hidden. The blink of 0.5
        // s outlasts them, so it is still running when hurt_air is tested below.
        a.frame(0.001);
        hidden += bridge->visual->is_visible() ? 0 : 1;
    }
    EXPECT_NEAR(hidden / double(frames), 0.05 / 0.14, 0.05);
    bridge->state = "hurt_air";
    a.frame(0.001);
    EXPECT_TRUE(bridge->visual->is_visible());
}

TEST_F(Rigged, EveryStatePosesTheRigWithFiniteBones) {
    ASSERT_TRUE(make());
    auto& a = anim();
    // The states follow one another with no idle between, so each pose also blends out of the one
    // before. The last name belongs to no pose and exercises the fallback.
    const char* states[] = {"idle", "walk", "sniff", "skid", "crouch", "crouch_slide", "punch", "slam_land", "belly_slide",
                            "slide_getup", "hurt_land", "ledge_hang", "ledge_climb", "pole_climb", "jump", "double_jump",
                            "bounce", "wall_kick", "triple_jump", "backflip", "side_flip", "rollout", "long_jump", "dive",
                            "jump_kick", "wall_slide", "ham_slam", "hurt_air", "bonk", "something_new"};
    bridge->velocity = {0, 0, -3};
    for (const char* s : states) {
        SCOPED_TRACE(s);
        bridge->state = s;
        // Set again for each state, so that the climb's time does not carry over into the states
        // after it.
        bridge->mantle_time = std::string(s) == "ledge_climb" ? 0.1 : -1;
        for (int f = 0; f < 40; ++f) a.frame(1 / 60.0);
        for (int b = 0; b < a.skeleton->get_bone_count(); ++b) {
            Vec3 p = a.skeleton->get_bone_global_pose(b).origin;
            ASSERT_TRUE(std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z)) << a.skeleton->get_bone_name(b);
            // A bone can be finite and still be flung far off the body; the 3.0 limit catches
            // that.
            ASSERT_LT(glm::length(p), 3.0f) << a.skeleton->get_bone_name(b);
        }
    }
    // Standing again: the soles come back to the floor.
    bridge->state = "idle";
    for (int f = 0; f < 60; ++f) a.frame(1 / 60.0);
    EXPECT_NEAR(bone_at("foot_r").y, a._sole_h, 0.02f);
    EXPECT_NEAR(bone_at("foot_l").y, a._sole_h, 0.02f);
}

TEST_F(Rigged, GaitCadenceCapsAtRunningSpeedAndTheLegsAlternate) {
    ASSERT_TRUE(make());
    auto& a = anim();
    bridge->state = "walk";
    bridge->velocity = {0, 0, -7.5f};  // top speed: the cadence is capped at 4.5 cycles a second
    // Enters the walk before the phase is read, so the second measured below consists of walking
    // frames only.
    a.frame(1 / 60.0);
    double g0 = a.gait;
    float most_apart = 0;
    for (int f = 0; f < 60; ++f) {
        a.frame(1 / 60.0);
        most_apart = std::max(most_apart, std::fabs(a._rot[Anim64::THIGH_L].x - a._rot[Anim64::THIGH_R].x));
    }
    // Only the fraction of a cycle is compared, and 4.5 cycles leave 0.5. The added 10 keeps
    // fmod's argument positive when the phase has wrapped: from 0.7 to 0.2 gives 9.5, and so 0.5.
    double moved = std::fmod(a.gait - g0 + 10.0, 1.0);
    EXPECT_NEAR(moved, 0.5, 0.01);  // 4.5 cycles in the second
    EXPECT_GT(most_apart, 30 * DEG);
    // Letting go of the stick at speed braces the lead foot ahead of the other.
    bridge->braking = true;
    for (int f = 0; f < 10; ++f) a.frame(1 / 60.0);
    EXPECT_GE(a._brake_t, 0.0);
    const int lead = a._brake_lead, other = 1 - a._brake_lead;
    // Both feet need a request before their forward distances can be read, so a missing one ends
    // the test here.
    ASSERT_TRUE(a._ik_req[lead] && a._ik_req[other]);
    EXPECT_GT(a._ik_req[lead]->f, a._ik_req[other]->f);
    // Standing still again: a settle, and the idle clock runs only in idle.
    bridge->braking = false;
    bridge->velocity = {};
    bridge->state = "idle";
    a.frame(1 / 60.0);
    EXPECT_LT(a._settle_t, 0.1);
    for (int f = 0; f < 30; ++f) a.frame(1 / 60.0);
    // 31 frames of idle make about 0.5 s, and the first frame of the jump then has to put the
    // clock back to exactly zero.
    EXPECT_GT(a._idle_time, 0.4);
    bridge->state = "jump";
    a.frame(1 / 60.0);
    EXPECT_EQ(a._idle_time, 0.0);
}
