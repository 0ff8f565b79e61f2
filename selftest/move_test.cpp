// The movement test: each check starts from a fresh reset on the course, drives the hero with
// held actions exactly as a player would and records one PASS or FAIL entry.
#include "selftest/move_test.h"

#include "core/settings.h"
#include "engine/input/input.h"
#include "greybox/greybox_main.h"
#include "player/qz5_camera.h"
#include "player/qz5_player.h"
#include "selftest/self_test.h"

#include <cmath>
#include <numbers>

using eng::Vec3;
using S = QZ5Player::S;

namespace {

constexpr double PI = std::numbers::pi;
// At yaw 0 the hero runs towards -z, so the lane stretches from z = 38 downwards.
const Vec3 LANE{0.0f, 0.1f, 38.0f};
const Vec3 OPEN{0.0f, 0.1f, 30.0f};

double horizontal(const Vec3& a, const Vec3& b) { return std::hypot(double(a.x - b.x), double(a.z - b.z)); }

}  // namespace

// Gives the height at which a launch runs out of speed, v * v / (2 * gravity), once launch_comp is
// taken off. With up 12, launch_comp 2 and gravity 25, v is 10 and the apex 100 / 50 = 2 m.
double MoveTest::apex(double up, const QZ5Tuning& t) {
    double v = up - t.launch_comp;
    return v * v / (2.0 * t.gravity);
}

// Works the targets out from the hero's own tuning, so a retuned jump moves its target along. The
// run speed gets a band instead: at a run_speed of 10, anything above 9.4 and up to 10.1 passes.
MoveTest::Expect MoveTest::expect(const QZ5Tuning& t) {
    Expect e;
    e.standing = apex(t.jump_up, t);
    e.backflip = apex(t.backflip_up, t);
    e.triple = apex(t.triple_up, t);
    e.run_lo = 0.94 * t.run_speed;
    e.run_hi = 1.01 * t.run_speed;
    return e;
}

// Plays the checks in order on one hero. Held actions would outlast a check, so each block
// releases what it pressed before the next reset. Verdicts go through _mt_check and are printed
// together at the end, where a single failure turns the exit code into 1.
eng::Task MoveTest::run(GreyboxMain& m) {
    m._test_running = true;
    QZ5Player* p = m.player;
    if (!p || !p->t) {
        SelfTest::print(SelfTest::line(TAG, SelfTest::entry(false, "set-up", "the world has no hero")));
        SelfTest::print(SelfTest::summary(TAG, 0, 1));
        m.get_tree()->quit(1);
        co_return;
    }
    // Nothing but the test may turn the camera.
    if (QZ5Camera* cam = m._mt_camera()) cam->locked = true;
    if (Settings* s = Settings::instance()) s->options["auto_camera"] = false;
    const Expect ex = expect(*p->t);
    const bool debug = m.has_arg("mtdebug");
    eng::Input& in = eng::Input::singleton();
    auto press = [&](const char* a) { in.action_press(a); };
    auto release = [&](const char* a) { in.action_release(a); };
    auto pos = [&] { return p->get_global_position(); };
    auto y = [&] { return (double)p->get_global_position().y; };
    GreyboxMain::MtPeak pk;

    // 1. standing jump
    co_await m._mt_reset(LANE, 0.0);
    co_await m._mt_jump_peak(pk);
    m._mt_check("standing jump", std::fabs(pk.height - ex.standing) < Expect::apex_tol,
                SelfTest::format("%.2f m (64: %.2f m)", pk.height, ex.standing));

    // 2.-5. one run and three chained jumps, each pressed on the tick the last one landed
    {
        co_await m._mt_reset(LANE, 0.0);
        press("move_forward");
        co_await m._f(110);
        // Read before the first jump, while he is still running on the ground.
        double v = p->speed();
        GreyboxMain::MtPeak a, b, c;
        // Nothing is awaited between the three calls and forward stays down, as the kind of a jump
        // depends on how soon it follows the last landing.
        co_await m._mt_jump_peak(a);
        co_await m._mt_jump_peak(b);
        co_await m._mt_jump_peak(c);
        release("move_forward");
        m._mt_check("run speed", v > ex.run_lo && v <= ex.run_hi,
                    SelfTest::format("%.2f m/s after 1.8 s (top %.1f)", v, p->t->run_speed));
        m._mt_check("running jump", a.kind == "jump" && a.height > Expect::jump_lo && a.height < Expect::jump_hi,
                    SelfTest::format("%s %.2f m", a.kind.c_str(), a.height));
        m._mt_check("double jump",
                    b.kind == "double jump" && b.height > Expect::double_lo && b.height < Expect::double_hi,
                    SelfTest::format("%s %.2f m", b.kind.c_str(), b.height));
        m._mt_check("triple jump", c.kind == "triple jump" && std::fabs(c.height - ex.triple) < Expect::apex_tol,
                    SelfTest::format("%s %.2f m (64: %.2f m)", c.kind.c_str(), c.height, ex.triple));
    }

    // 6. long jump
    {
        co_await m._mt_reset(LANE, 0.0);
        press("move_forward");
        co_await m._f(110);
        Vec3 from = pos();
        // Crouch goes down at full speed right before the jump; with a wait in between he might no
        // longer be fast enough for a long jump.
        press("crouch");
        co_await m._mt_jump_peak(pk);
        release("crouch");
        release("move_forward");
        double far = horizontal(from, pos());
        m._mt_check("long jump",
                    pk.kind == "long jump" && far > Expect::long_far && pk.height > Expect::long_lo &&
                        pk.height < Expect::long_hi,
                    SelfTest::format("%s %.1f m far, %.2f m high", pk.kind.c_str(), far, pk.height));
    }

    // 7. backflip
    {
        co_await m._mt_reset(LANE, 0.0);
        press("crouch");
        // Six ticks of crouching at a standstill come first; the same two actions out of a run
        // give the long jump above.
        co_await m._f(6);
        Vec3 from = pos();
        co_await m._mt_jump_peak(pk);
        release("crouch");
        // He faces -z, so backwards is +z and counts as positive: from z = 38 to 40.5 gives 2.5 m.
        double back = pos().z - from.z;
        m._mt_check("backflip",
                    pk.kind == "backflip" && std::fabs(pk.height - ex.backflip) < Expect::apex_tol && back > 1.0,
                    SelfTest::format("%.2f m high (64: %.2f), %.1f m backwards", pk.height, ex.backflip, back));
    }

    // 8. side flip out of a skid
    {
        co_await m._mt_reset(LANE, 0.0);
        press("move_forward");
        co_await m._f(110);
        release("move_forward");
        // Reversing from full speed is what starts the skid. Three ticks later the state must say
        // so, and the jump has to come while it lasts.
        press("move_back");
        co_await m._f(3);
        StateName skid = p->state_name();
        co_await m._mt_jump_peak(pk);
        release("move_back");
        // The height is held to the backflip's apex, so a change to backflip_up moves this target
        // too.
        m._mt_check("side flip",
                    skid == "skid" && pk.kind == "side flip" && std::fabs(pk.height - ex.backflip) < Expect::apex_tol,
                    SelfTest::format("%s then %s %.2f m", skid.c_str(), pk.kind.c_str(), pk.height));
    }

    // 9. wall cling and wall kick
    {
        // Yaw -PI / 2 turns him to +x, since forward is (-sin yaw, 0, -cos yaw); the ledge checks
        // use +PI / 2 and run towards -x.
        co_await m._mt_reset(Vec3(15.0f, 0.1f, 0.0f), -PI / 2);
        press("move_forward");
        co_await m._f(40);
        press("jump");
        bool clung = false;
        for (int i = 0; i < 60 && !clung; ++i) {
            co_await m._f(1);
            clung = p->state == S::WALL;
        }
        release("jump");
        release("move_forward");
        // The first press was held until the cling. It is let go, with a few ticks in between, for
        // the next one to count as a new press.
        co_await m._f(4);
        press("jump");
        co_await m._f(2);
        bool kicked = p->state_name() == "wall kick";
        double up = p->vy;
        release("jump");
        m._mt_check("wall kick", clung && kicked,
                    SelfTest::format("cling %s, kick %s (up %.1f m/s)", SelfTest::yes(clung), SelfTest::yes(kicked), up));
    }

    // 10. 2 m ledge: grabbed or landed on, either passes
    {
        co_await m._mt_reset(Vec3(-16.5f, 0.1f, 0.0f), PI / 2);
        press("move_forward");
        co_await m._f(40);
        press("jump");
        bool hung = false;
        for (int i = 0; i < 90; ++i) {
            if (debug && i % 3 == 0) {
                Vec3 at = pos();
                SelfTest::print(SelfTest::format("MTDBG %d pos=(%.2f, %.2f) vy=%.2f state=%s wall=%s", i, at.x, at.y, p->vy,
                                       p->state_name().c_str(), SelfTest::yes(p->is_on_wall())));
            }
            if (p->state == S::HANG || p->state == S::CLIMB) hung = true;
            // The height test keeps the loop from ending on the floor he starts from: grounded at
            // 0 m goes on, grounded at 2 m stops.
            if (p->is_grounded_state() && y() > 1.0) break;
            co_await m._f(1);
        }
        release("jump");
        release("move_forward");
        co_await m._f(30);
        double top = y();
        m._mt_check("2 m ledge", std::fabs(top - 2.0) < 0.2,
                    SelfTest::format("%s, standing at %.2f m (ledge 2.0 m)", hung ? "grabbed" : "jumped or vaulted on", top));
    }

    // 11. 5 m ledge: only through a hang, then the climb
    {
        co_await m._mt_reset(Vec3(-15.0f, 0.1f, -30.0f), PI / 2);
        press("move_forward");
        co_await m._f(50);
        press("jump");
        bool hung = false;
        for (int i = 0; i < 150; ++i) {
            // Grounded counts only after a hang, as he is also grounded at the start. Without a
            // hang the loop runs its 150 ticks and the check fails, even if he stands at 5 m.
            if (p->state == S::HANG) hung = true;
            if (hung && p->is_grounded_state()) break;
            co_await m._f(1);
        }
        release("jump");
        co_await m._f(30);
        release("move_forward");
        double top = y();
        m._mt_check("5 m ledge hang + climb", hung && std::fabs(top - 5.0) < 0.2,
                    SelfTest::format("hung %s, standing at %.2f m (ledge 5.0 m)", SelfTest::yes(hung), top));
    }

    // 12. pole: grab, climb for a second, leap off
    {
        co_await m._mt_reset(Vec3(30.0f, 0.1f, 34.5f), 0.0);
        press("move_forward");
        co_await m._f(50);
        press("jump");
        bool grabbed = false;
        for (int i = 0; i < 60 && !grabbed; ++i) {
            co_await m._f(1);
            grabbed = p->state == S::POLE;
        }
        release("jump");
        // Measured from where he caught the pole, so the height of the jump doesn't count as
        // climbing.
        double from = y();
        co_await m._f(60);
        double climbed = y() - from;
        release("move_forward");
        press("jump");
        co_await m._f(2);
        bool leapt = p->state_name() == "pole jump";
        release("jump");
        m._mt_check("pole", grabbed && climbed > 1.0 && leapt,
                    SelfTest::format("grab %s, climbed %.1f m in 1 s, leap %s", SelfTest::yes(grabbed), climbed,
                           SelfTest::yes(leapt)));
    }

    // 13. trampoline
    {
        co_await m._mt_reset(Vec3(-27.5f, 0.1f, 31.0f), 0.0);
        press("move_forward");
        co_await m._f(12);
        press("jump");
        co_await m._f(4);
        release("jump");
        bool bounced = false;
        double highest = 0.0;
        for (int i = 0; i < 150; ++i) {
            co_await m._f(1);
            if (p->state == S::AIR && p->air_kind == "bounce") bounced = true;
            // This is absolute height, not gain: the 4 m in the verdict are counted from y = 0.
            highest = std::max(highest, y());
        }
        release("move_forward");
        m._mt_check("trampoline", bounced && highest > 4.0,
                    SelfTest::format("bounce %s, %.1f m high", SelfTest::yes(bounced), highest));
    }

    // 14. Bass Drop: the spin, then exactly one shockwave
    {
        co_await m._mt_reset(OPEN, 0.0);
        // The count is compared with its value here, so slams from before don't matter. A
        // difference of 2 fails just as 0 does.
        int slams = m._slams;
        press("jump");
        co_await m._f(20);
        release("jump");
        press("crouch");
        co_await m._f(2);
        // The spin is looked for two ticks after crouch, while it should still be going on; the
        // 120 ticks below leave time for the fall and the landing.
        bool spun = p->state == S::SLAM_SPIN;
        release("crouch");
        co_await m._f(120);
        bool wave = m._slams - slams == 1;
        m._mt_check("Bass Drop", spun && wave, SelfTest::format("spin %s, shockwave %s", SelfTest::yes(spun), SelfTest::yes(wave)));
    }

    // 15. punch combo: three presses, three strikes
    {
        co_await m._mt_reset(OPEN, 0.0);
        int strikes = m._strikes;
        for (int i = 0; i < 3; ++i) {
            press("attack");
            co_await m._f(2);
            // Each press is let go after 2 of its 11 ticks, so that the next one counts as new and
            // the three follow on as one combo.
            release("attack");
            co_await m._f(9);
        }
        // The wait lets a late or surplus strike be counted as well, since the total must be
        // exactly 3.
        co_await m._f(60);
        int hits = m._strikes - strikes;
        m._mt_check("punch combo", hits == 3, SelfTest::format("%d hits (want 3)", hits));
    }

    // 16. dive out of a full run, belly slide, rollout
    {
        co_await m._mt_reset(LANE, 0.0);
        press("move_forward");
        co_await m._f(110);
        // The action that punches at a standstill gives a dive at full run, hence the run-up.
        press("attack");
        co_await m._f(2);
        release("attack");
        bool dived = p->state_name() == "dive";
        bool slid = false;
        for (int i = 0; i < 90 && !slid; ++i) {
            co_await m._f(1);
            slid = p->state == S::BELLY;
        }
        // Without a slide in 90 ticks jump is pressed all the same, but slid stays false and fails
        // the check.
        press("jump");
        co_await m._f(2);
        bool rolled = p->state_name() == "rollout";
        release("jump");
        release("move_forward");
        m._mt_check("dive + belly slide + rollout", dived && slid && rolled,
                    SelfTest::format("dive %s, slide %s, rollout %s", SelfTest::yes(dived), SelfTest::yes(slid),
                           SelfTest::yes(rolled)));
    }

    // 17. knockback from a hit in front: the hero's own hurt, so no Volume is lost
    {
        co_await m._mt_reset(OPEN, 0.0);
        p->hurt(pos() + Vec3(0.0f, 0.0f, -1.0f));
        co_await m._f(3);
        // He starts at z = 30 and the hit comes from z = 29, so being thrown away from it means a
        // z above 30.
        bool thrown = p->state == S::HURT && pos().z > 30.0f;
        co_await m._f(80);
        bool up = p->is_grounded_state();
        m._mt_check("knockback", thrown && up,
                    SelfTest::format("thrown back %s, back on feet %s", SelfTest::yes(thrown), SelfTest::yes(up)));
    }

    for (const std::string& e : m._mt_results) SelfTest::print(SelfTest::line(TAG, e));
    int failed = m._mt_fail;
    // Passes aren't counted on their own: 17 entries with 2 failures are reported as 15 passed and
    // 2 failed.
    SelfTest::print(SelfTest::summary(TAG, (int)m._mt_results.size() - failed, failed));
    m.get_tree()->quit(failed > 0 ? 1 : 0);
}
