/*
 * Helpers the self-tests use to steer the game and look into it: they feed input actions, place
 * the hero and camera, and find pickups. They keep no state of their own; everything is read from
 * or written to the main, its builder and the input and settings singletons. Pickups are found
 * through their touch areas, whose "marker" meta links back to the map entry with the id and type.
 */
#include "selftest/test_kit.h"

#include "core/settings.h"
#include "engine/input/input.h"
#include "engine/physics/area3d.h"
#include "greybox/greybox_builder.h"
#include "greybox/greybox_main.h"
#include "player/qz5_camera.h"
#include "player/qz5_player.h"
#include "selftest/self_test.h"

#include <algorithm>
#include <cmath>

using eng::Vec3;

void TestKit::lock_camera(GreyboxMain& m) {
    // Locking the camera and switching off the option keep the view from turning a heading that a
    // test has set. Neither is put back here.
    if (QZ5Camera* c = m._mt_camera()) c->locked = true;
    if (Settings* s = Settings::instance()) s->options["auto_camera"] = false;
}

void TestKit::press(const std::string& action) { eng::Input::singleton().action_press(action); }
void TestKit::release(const std::string& action) { eng::Input::singleton().action_release(action); }

void TestKit::release_all() {
    for (const std::string& a : GreyboxMain::MT_ACTIONS) release(a);
}

void TestKit::teleport(GreyboxMain& m, const Vec3& pos, double yaw) {
    if (m.player) {
        m.player->teleport(pos, yaw);
        // The camera hands its yaw to the hero every tick; without one the stick turns by this.
        m.player->view_yaw = yaw;
    }
    if (QZ5Camera* c = m._mt_camera()) c->yaw = yaw;
}

// Turns the hero on the spot. snap() comes last, after the new heading is in place.
void TestKit::face(GreyboxMain& m, double yaw) {
    if (m.player) {
        m.player->facing = yaw;
        m.player->view_yaw = yaw;
    }
    if (QZ5Camera* c = m._mt_camera()) c->snap();
}

bool TestKit::hidden(const GreyboxMain& m, const std::string& id) {
    return m.builder && m.builder->hidden.count(id) > 0;
}

std::vector<std::string> TestKit::hidden_of_type(const GreyboxMain& m, const std::string& type) {
    std::vector<std::string> out;
    if (!m.builder) return out;
    for (const auto& [id, h] : m.builder->hidden) {
        // A pickup's type is on its touch area; a freed one falls back to the map's marker.
        std::string t;
        if (eng::Area3D* a = h.area.get())
            if (MapEntry e = a->get_meta("marker").as_entry()) t = MapData::text(*e, "type");
        // Still empty when the area is gone or its marker names no type.
        if (t.empty())
            if (MapEntry e = m.marker_by_id(id)) t = MapData::text(*e, "type");
        if (t == type) out.push_back(id);
    }
    // Sorted by id, so callers get the same order whatever container holds the hidden pickups.
    std::sort(out.begin(), out.end());
    return out;
}

// Yaw 0 looks along -z, and positive yaw turns towards -x: (0, 0, -1) gives 0 and (-1, 0, 0) gives
// about 1.57.
double TestKit::yaw_of(const Vec3& d) { return std::atan2(-double(d.x), -double(d.z)); }

// Distance on the ground plane; height is ignored.
double TestKit::flat(const Vec3& a, const Vec3& b) { return std::hypot(double(a.x - b.x), double(a.z - b.z)); }

// A block's y is its underside here: y 2 with no h and a default of 3 gives 5.
double TestKit::top_of(const eng::Json& block, double h_default) {
    return MapData::num(block, "y", 0.0) + MapData::num(block, "h", h_default);
}

std::string TestKit::point(const Vec3& p) { return SelfTest::format("(%.2f, %.2f, %.2f)", p.x, p.y, p.z); }

std::vector<eng::Area3D*> TestKit::touch_areas(const GreyboxMain& m) {
    std::vector<eng::Area3D*> out;
    if (!m.builder) return out;
    // Areas already queued for deletion are left out, though their references are still alive. The
    // raw pointers returned are meant for use before the next wait; keep weak references across
    // one.
    for (const auto& ref : m.builder->touch_areas)
        if (eng::Area3D* a = ref.get(); a && !a->is_queued_for_deletion()) out.push_back(a);
    return out;
}

eng::Area3D* TestKit::touch_area(const GreyboxMain& m, const std::string& marker_id) {
    for (eng::Area3D* a : touch_areas(m))
        if (MapEntry e = marker(a); e && MapData::text(*e, "id") == marker_id) return a;
    return nullptr;
}

// Null both for a null area and for one without the meta, so callers can test the result alone.
MapEntry TestKit::marker(const eng::Area3D* area) {
    return area && area->has_meta("marker") ? area->get_meta("marker").as_entry() : nullptr;
}
