/*
 * Works directly on a running session's camera, hero, settings and builder lists. Where one of
 * these is missing, the step is skipped or the answer is empty or false, so callers need no null
 * checks of their own. A marker's touch area is found by walking the filtered area list and
 * comparing the id held in each area's metadata.
 */
#include "selftest/test_world.h"

#include "core/settings.h"
#include "engine/physics/area3d.h"
#include "greybox/greybox_builder.h"
#include "greybox/greybox_main.h"
#include "player/qz5_camera.h"
#include "player/qz5_player.h"

bool TestWorld::alive(const GreyboxMain& m) { return m.is_inside_tree() && !m.is_queued_for_deletion(); }

void TestWorld::take_camera(GreyboxMain& m) {
    if (m.cam) m.cam->locked = true;
    if (Settings* s = Settings::instance()) s->options["auto_camera"] = false;
}

void TestWorld::teleport(GreyboxMain& m, eng::Vec3 pos, double yaw) {
    if (m.player) {
        m.player->teleport(pos, yaw);
        // The camera hands its yaw to the hero every tick; without one the stick turns by this.
        m.player->view_yaw = yaw;
    }
    if (m.cam) m.cam->yaw = yaw;
}

bool TestWorld::hidden(const GreyboxMain& m, const std::string& id) { return m.builder && m.builder->hidden.count(id) > 0; }

std::vector<eng::Area3D*> TestWorld::touch_areas(const GreyboxMain& m) {
    std::vector<eng::Area3D*> out;
    if (!m.builder) return out;
    for (const auto& ref : m.builder->touch_areas)
        if (eng::Area3D* a = ref.get(); a && !a->is_queued_for_deletion()) out.push_back(a);
    return out;
}

eng::Area3D* TestWorld::touch_area(const GreyboxMain& m, const std::string& marker_id) {
    // The list is gathered anew for each call, so an area queued for deletion since the last one
    // is not found.
    for (eng::Area3D* a : touch_areas(m))
        if (MapEntry e = marker(a); e && MapData::text(*e, "id") == marker_id) return a;
    return nullptr;
}

MapEntry TestWorld::marker(const eng::Area3D* area) {
    return area && area->has_meta("marker") ? area->get_meta("marker").as_entry() : nullptr;
}
