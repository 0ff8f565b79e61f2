#include "selftest/place_check.h"

#include "engine/physics/physics_space.h"
#include "engine/scene/scene_tree.h"
#include "greybox/greybox_builder.h"
#include "greybox/greybox_main.h"
#include "greybox/greybox_weather.h"
#include "player/qz5_player.h"
#include "selftest/self_test.h"

using eng::Vec3;

std::string PlaceCheck::detail(bool inside, double gap) {
    std::string d;
    if (inside) d = "inside something solid";
    if (float(gap) > float(MAX_GAP)) d += SelfTest::format(" no ground under it (%.1f m)", gap);
    return d;
}

eng::Task PlaceCheck::run(GreyboxMain& m) {
    // Markers may stand on Ghost Steps: they count as ground here. The weather sets the steps
    // every frame (storm and eclipse show them only in lightning), so it is told to keep them on.
    if (m.weather) m.weather->force_ghosts = true;
    if (m.builder) m.builder->set_ghosts(true);
    co_await m._f(3);
    if (!m.is_inside_tree() || m.is_queued_for_deletion()) co_return;
    eng::PhysicsSpace* space = eng::PhysicsSpace::of(&m);
    std::vector<eng::RID> skip;
    if (m.player) skip.push_back(m.player->get_rid());
    int problems = 0;
    for (const MapEntry& e : m.data.markers) {
        const eng::Json& mk = *e;
        const std::string type = MapData::text(mk, "type");
        if (type == "portal" || type == "weather" || MapData::truth(mk, "air")) continue;
        const Vec3 p = MapData::pos_of(mk);
        bool inside = false;
        double gap = NO_GROUND;
        if (space) {
            eng::PointQuery q;
            q.position = p + Vec3(0.0f, PROBE_UP, 0.0f);
            q.exclude = skip;
            inside = !space->intersect_point(q).empty();
            const eng::RayResult hit =
                space->intersect_ray(p + Vec3(0.0f, RAY_FROM, 0.0f), p - Vec3(0.0f, RAY_TO, 0.0f), skip);
            // In the map's own precision, so a marker exactly 1.6 m up is not reported.
            if (hit) gap = double(p.y - hit.position.y);
        }
        if (!inside && float(gap) <= float(MAX_GAP)) continue;
        ++problems;
        SelfTest::print(SelfTest::format("%s %s %s %s: %s", TAG, MapData::text(mk, "id").c_str(), type.c_str(),
                                         MapData::text(mk, "name").c_str(), detail(inside, gap).c_str()));
    }
    SelfTest::print(SelfTest::format("%s SUMMARY %d problems", TAG, problems));
    m.get_tree()->quit(problems > 0 ? 1 : 0);
}
