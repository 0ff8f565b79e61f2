// The dive test. Its two runs are two processes on one test profile; a run tells which it is
// by its own tape, the first unhidden Master Tape of the map: owned means the first run has
// been, so only the absence of owned pickups is checked. (Keying on any owned tape would let
// a profile that owns a tape elsewhere skip every check and still end without a failure.)
#include "selftest/dive_test.h"

#include "core/game.h"
#include "engine/physics/area3d.h"
#include "engine/render/camera_3d.h"
#include "engine/scene/scene_tree.h"
#include "greybox/greybox_builder.h"
#include "greybox/greybox_main.h"
#include "greybox/map_keys.h"
#include "objects/spirit.h"
#include "player/qz5_camera.h"
#include "player/qz5_player.h"
#include "player/threat_aura.h"
#include "selftest/self_test.h"

#include <cmath>

using eng::Vec3;

namespace {


const char* verdict(bool ok) { return ok ? "PASS" : "FAIL"; }

std::string vec2_text(const eng::Vec2& v) { return SelfTest::format("(%g, %g)", v.x, v.y); }

bool gone(const eng::Area3D* area) { return !area || area->is_queued_for_deletion() || !area->is_inside_tree(); }

// The camera's right axis on the ground.
Vec3 camera_right(const GreyboxMain& m) {
    Vec3 r(0.0f);
    if (m.cam && m.cam->cam) r = m.cam->cam->get_global_transform().basis[0];
    else if (m.cam) r = Vec3(std::cos(m.cam->yaw), 0.0, -std::sin(m.cam->yaw));
    r.y = 0.0f;
    return glm::length(r) > 1e-4f ? glm::normalize(r) : Vec3(1, 0, 0);
}

Spirit* living(const eng::WeakRef<Spirit>& ref) {
    Spirit* s = ref.get();
    return s && s->alive && !s->is_queued_for_deletion() ? s : nullptr;
}

}  // namespace

eng::Task DiveTest::run(GreyboxMain& m) {
    co_await m._f(30);
    Game* game = Game::instance();
    auto owned = [&](const std::string& marker_id) { return game && game->has_tape(m.mission_id(marker_id)); };
    auto still_hidden = [&](const eng::Json& marker) {
        return MarkerKeys::starts_hidden(marker) || (m.builder && m.builder->hidden.count(MarkerKeys::id(marker)));
    };

    // The test's own tape, in map order; owned ones have no pickup left to find it by.
    MapEntry own;
    for (const MapEntry& mk : m.data.markers)
        if (mk && MarkerKeys::type(*mk) == marker_type::TAPE && !MarkerKeys::hidden(*mk)) {
            own = mk;
            break;
        }
    // Owned tapes whose pickup is still in the world, and the area of the test tape.
    int left = 0;
    eng::Area3D* test_area = nullptr;
    if (m.builder)
        for (const auto& ref : m.builder->touch_areas) {
            eng::Area3D* area = ref.get();
            if (gone(area) || !area->has_meta("marker")) continue;
            MapEntry mk = area->get_meta("marker").as_entry();
            if (!mk || MarkerKeys::type(*mk) != marker_type::TAPE) continue;
            if (owned(MarkerKeys::id(*mk))) ++left;
            else if (own && mk == own && !still_hidden(*mk)) test_area = area;
        }

    if (own && owned(MarkerKeys::id(*own))) {
        SelfTest::print(SelfTest::format("%s %s owned tapes gone after reload: %d left in the world", TAG, verdict(left == 0),
                                         left));
        m.get_tree()->quit(0);
        co_return;
    }

    int failed = 0;
    QZ5Player* p = m.player;
    Spirit* spirit = nullptr;
    if (m.builder)
        for (const auto& ref : m.builder->spirits)
            if (Spirit* s = living(ref); s && s->kind != "wraith") {
                spirit = s;
                break;
            }
    if (!p || !spirit || !m.aura) {
        SelfTest::print(SelfTest::format("%s FAIL set-up: hero %s, a spirit other than a wraith %s, threat aura %s", TAG,
                                         SelfTest::yes(p), SelfTest::yes(spirit), SelfTest::yes(m.aura)));
        SelfTest::print(SelfTest::format(
            "%s SUMMARY %d failed (now run again on this profile: the tape must stay gone)", TAG, 1));
        m.get_tree()->quit(0);
        co_return;
    }
    eng::WeakRef<Spirit> ws(spirit);
    const std::string kind = spirit->kind;

    // The warning's side: 5 m to the hero's right, then to his left.
    for (int side : {1, -1}) {
        if (Spirit* s = living(ws)) s->set_global_position(p->get_global_position() + camera_right(m) * float(5 * side));
        co_await m._f(40);
        const eng::Vec2 dir = m.aura->_dir;
        const bool ok = side > 0 ? dir.x > 0.6f : dir.x < -0.6f;
        if (!ok) ++failed;
        SelfTest::print(SelfTest::format("%s %s alert on the %s: dir %s", TAG, verdict(ok), side > 0 ? "right" : "left",
                                         vec2_text(dir).c_str()));
    }

    // A dive from the ground at a spirit 6 m ahead.
    p->teleport(p->get_global_position(), p->facing);
    co_await m._f(5);
    bool banished = !living(ws);
    if (Spirit* s = living(ws)) {
        s->set_global_position(p->get_global_position() + p->facing_vec() * 6.0f);
        p->fwd = p->t->dive_max;
        p->_start_dive(true);
        for (int i = 0; i < 90 && !banished; ++i) {
            co_await m._f(1);
            banished = !living(ws);
        }
    }
    if (!banished) ++failed;
    SelfTest::print(SelfTest::format("%s %s dive banishes a %s", TAG, verdict(banished), kind.c_str()));

    // The ordinary award: the profile saves it, the pickup and its label go.
    const std::string tape = own ? MarkerKeys::id(*own) : "";
    eng::WeakRef<eng::Area3D> wa(test_area);
    eng::WeakRef<eng::Node> wl(test_area ? test_area->get_meta("label").as_node() : nullptr);
    if (test_area) eng::start(&m, m._collect_tape(own, wa));
    co_await m._f(5);
    const bool taken = test_area && gone(wa.get()) && !wl.get();
    if (!taken) ++failed;
    SelfTest::print(SelfTest::format("%s %s tape %s gone when grabbed", TAG, verdict(taken),
                                     tape.empty() ? "(none unowned and unhidden)" : tape.c_str()));

    SelfTest::print(SelfTest::format("%s SUMMARY %d failed (now run again on this profile: the tape must stay gone)", TAG,
                                     failed));
    co_await m._f(30);
    m.get_tree()->quit(0);
}
