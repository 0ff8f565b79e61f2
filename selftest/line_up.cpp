/*
 * Builds a photo set around the hero's position and shoots it with one camera that is moved from
 * group to group. Each group is placed, given some frames and then captured before the next is
 * built. A failed capture ends the task at once, so the later groups don't appear.
 */
#include "selftest/line_up.h"

#include "core/ui_style.h"
#include "dress/idle_figure.h"
#include "engine/render/camera_3d.h"
#include "engine/render/mesh_instance_3d.h"
#include "engine/scene/scene_tree.h"
#include "engine/ui/canvas_layer.h"
#include "greybox/greybox_main.h"
#include "objects/boss.h"
#include "objects/spirit.h"
#include "player/qz5_player.h"
#include "selftest/self_test.h"
#include "selftest/test_kit.h"

#include <numbers>

using eng::Vec3;

namespace {

constexpr float PI = std::numbers::pi_v<float>;

}  // namespace

eng::Task LineUp::run(GreyboxMain& m) {
    const std::string out = SelfTest::text(m.args, "lineup");
    co_await m._f(40);
    if (!m.player) {
        SelfTest::print(SelfTest::format("LINEUP FAIL %s has no hero to stand the rows by", m.map_id.c_str()));
        m.get_tree()->quit(1);
        co_return;
    }
    // The rows are all laid out from this point, 7 m down -z from the hero: the people end up at
    // his z + 3 and the bosses at his z - 21.
    const Vec3 base = m.player->get_global_position() - Vec3(0.0f, 0.0f, 7.0f);
    m.player->input_locked = true;
    if (m._hud_layer) m._hud_layer->hide();

    // Shown, not played: no physics step, one pose of the chase.
    for (size_t i = 0; i < SPIRITS.size(); ++i) {
        const std::string kind = SPIRITS[i];
        // Six spirits at steps of 3.5 m run from x = -8.75 to -8.75 + 3.5 * 5 = 8.75, which
        // centres the row on base.
        auto s_owner = Spirit::make(kind, base + Vec3(-8.75f + 3.5f * float(i), 0.0f, 0.0f));
        Spirit* s = s_owner.get();
        // Half a turn brings the -z side round to +z, where the camera will stand.
        s->set_rotation(Vec3(0.0f, PI, 0.0f));
        s->set_physics_process(false);
        m.add(std::move(s_owner));
        // With the physics step off, the height of these three kinds is set by hand; the other
        // kinds keep the one they came with.
        if (s->_body) {
            Vec3 p = s->_body->get_position();
            if (kind == "ghost" || kind == "wisp") p.y = 1.1f;
            if (kind == "mite") p.y = 0.5f;
            s->_body->set_position(p);
        }
        SpiritLook::animate(s->_look.anim, 0.7, 0.016, true, kind);
    }
    co_await m._f(420);
    auto* c = m.add<eng::Camera3D>();
    c->set_name("LineUpCamera");
    c->make_current();
    auto frame = [c](const Vec3& eye, const Vec3& at) {
        c->set_global_position(eye);
        c->look_at(at, Vec3(0.0f, 1.0f, 0.0f));
    };
    bool ok = false;
    // The first shot takes in the whole row from 9 m. The other two go in to 5.2 m and aim at the
    // middle spirit of each half: the left three stand at -8.75, -5.25 and -1.75.
    const Vec3 aims[] = {base, base - Vec3(5.25f, 0.0f, 0.0f), base + Vec3(5.25f, 0.0f, 0.0f)};
    for (int k = 0; k < 3; ++k) {
        frame(aims[k] + (k == 0 ? Vec3(0.0f, 2.6f, 9.0f) : Vec3(0.0f, 1.6f, 5.2f)), aims[k] + Vec3(0.0f, 1.25f, 0.0f));
        co_await m._f(20);
        co_await SelfTest::capture(m, TAG, SelfTest::suffixed(out, SelfTest::format("_%d", k)), ok);
        if (!ok) co_return;
    }

    const Vec3 row = base + Vec3(0.0f, 0.0f, 10.0f);
    for (size_t k = 0; k < PEOPLE.size(); ++k) {
        auto* f = m.add_with<IdleFigure>([&](IdleFigure* f) {
            f->look_i = PEOPLE[k].look_i;
            f->hoodie = ui_rgb(PEOPLE[k].hoodie);
            f->skin = ui_rgb(PEOPLE[k].skin);
        });
        // Eight people at steps of 1.6 m reach from -5.6 to -5.6 + 1.6 * 7 = 5.6, again centred.
        f->set_global_position(row + Vec3(-5.6f + 1.6f * float(k), 0.0f, 0.0f));
        f->set_rotation(Vec3(0.0f, PI, 0.0f));
    }
    frame(row + Vec3(0.0f, 1.7f, 5.0f), row + Vec3(0.0f, 1.2f, 0.0f));
    co_await m._f(20);
    co_await SelfTest::capture(m, TAG, SelfTest::suffixed(out, "_people"), ok);
    if (!ok) co_return;

    const Vec3 stage = base - Vec3(0.0f, 0.0f, 14.0f);
    const char* kinds[] = {"middleman", "vidivavez"};
    for (int k = 0; k < 2; ++k) {
        // The boss is made from a marker, so one is put together in memory. Its pos holds x and z,
        // with the height apart in y; the two bosses stand 3.5 m to either side of the stage's
        // middle.
        auto marker = std::make_shared<eng::Json>(eng::Json{{"type", "boss"},
                                                            {"id", SelfTest::format("LINEUP_BOSS%d", k)},
                                                            {"pos", {stage.x - 3.5 + 7.0 * k, stage.z}},
                                                            {"y", stage.y},
                                                            {"boss", kinds[k]},
                                                            {"level", 3}});
        auto b_owner = Boss::make(marker);
        Boss* b = b_owner.get();
        b->set_rotation(Vec3(0.0f, PI, 0.0f));
        b->set_physics_process(false);
        m.add(std::move(b_owner));
    }
    frame(stage + Vec3(0.0f, 3.4f, 11.0f), stage + Vec3(0.0f, 2.6f, 0.0f));
    co_await m._f(20);
    co_await SelfTest::capture(m, TAG, SelfTest::suffixed(out, "_boss"), ok);
    if (!ok) co_return;
    SelfTest::print("LINEUP saved");
    m.get_tree()->quit(0);
}
