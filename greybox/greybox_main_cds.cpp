// CDs: the trails laid along the map's drop paths at start, the bursts thrown out by crates,
// stashes and spirits, their collection with the rising chain pitch, the tally kept in the
// profile, and the taken keys that survive an in-place rebuild.
#include "greybox/greybox_main.h"

#include "core/game.h"
#include "core/sfx.h"
#include "dress/dress_kit.h"
#include "engine/physics/area3d.h"
#include "engine/physics/physics_space.h"
#include "engine/render/mesh_instance_3d.h"
#include "engine/scene/scene_tree.h"
#include "engine/task/tween.h"
#include "greybox/cd_drops.h"
#include "player/qz5_player.h"

#include <algorithm>

using eng::Json;
using eng::Vec3;

static_assert(GreyboxMain::DROP_SPACING == CdDrops::DROP_SPACING);

namespace {

int drop_count(const Json& tally) {
    return tally.contains("drop") && tally["drop"].is_number() ? tally["drop"].get<int>() : 0;
}

// A CD still waiting to be taken: not collected, not removed by a resume record.
bool waiting(const eng::Node* n) {
    auto* a = dynamic_cast<const eng::Area3D*>(n);
    return a && a->is_monitoring() && !a->is_queued_for_deletion();
}

}  // namespace

double GreyboxMain::_ground_at(double x, double z, double from_y) const {
    eng::PhysicsSpace* space = eng::PhysicsSpace::of(this);
    if (!space) return 0.0;
    std::vector<eng::RID> skip;
    if (player) skip.push_back(player->get_rid());
    const eng::RayResult hit = space->intersect_ray(Vec3(float(x), float(from_y), float(z)),
                                                    Vec3(float(x), float(CdDrops::PROBE_FLOOR), float(z)), skip);
    return hit ? double(hit.position.y) : 0.0;
}

std::string GreyboxMain::_drop_key(Vec3 position) const { return CdDrops::key(position).text(); }

eng::Area3D* GreyboxMain::_drop(Vec3 position, std::shared_ptr<eng::Mesh> mesh) {
    auto cd_owner = std::make_unique<eng::Area3D>("Drop");
    eng::Area3D* cd = cd_owner.get();
    cd->set_meta("drop", true);
    cd->add_to_group("drop");
    cd->set_collision_mask(1);
    cd->add_shape(std::make_shared<eng::SphereShape3D>(float(CdDrops::PICKUP_RADIUS)));
    // Shapes are not nodes here: an empty first child keeps the mesh second, where the frame
    // loop bobs it.
    cd->add<eng::Node3D>("Shape");
    auto* mi = cd->add<eng::MeshInstance3D>(std::move(mesh));
    mi->set_name("Mesh");
    mi->set_surface_override_material(0, DressKit::cd_material());
    mi->set_surface_override_material(1, DressKit::drop_material(drop_count(totals)));
    cd->set_position(position);
    add(std::move(cd_owner));
    cd->body_entered.connect(this, [this, cd](eng::Node3D* body) { _on_touch(body, cd); });
    totals["drop"] = drop_count(totals) + 1;
    return cd;
}

void GreyboxMain::_place_drops() {
    auto mesh = DressKit::drop_mesh();
    for (const MapEntry& path : data.paths) {
        if (!path || MapData::text(*path, "kind") != "drops") continue;
        const double top = MapData::num(*path, "y", CdDrops::PATH_Y) + CdDrops::PROBE_ABOVE;
        for (const auto& [x, z] : CdDrops::trail(CdDrops::path_points(*path))) {
            const Vec3 at(float(x), float(_ground_at(x, z, top) + CdDrops::LIFT), float(z));
            _drop(at, mesh)->set_meta("drop_key", _drop_key(at));
        }
    }
}

void GreyboxMain::spawn_drops(Vec3 at, int n) {
    if (n <= 0) return;
    auto mesh = DressKit::drop_mesh();
    const double from = double(at.y) + CdDrops::BURST_PROBE_ABOVE;
    for (int i = 0; i < n; ++i) {
        Vec3 land = at + CdDrops::burst_offset(i, n);
        land.y = float(_ground_at(land.x, land.z, from) + CdDrops::LIFT);
        eng::Area3D* cd = _drop(at, mesh);
        cd->set_meta("drop_key", _drop_key(land));
        // Bound to the CD: a CD taken in flight takes its tween with it.
        auto tw = eng::create_tween(cd);
        tw->tween_property<Vec3>([cd](const Vec3& p) { cd->set_position(p); }, at, land, CdDrops::BURST_TIME)
            .set_trans(eng::Tween::TRANS_BACK)
            .set_ease(eng::Tween::EASE_OUT);
    }
}

void GreyboxMain::_collect_drop(eng::Area3D* area, bool gold) {
    // Switched off at once, so that the other hero's touch in the same report finds it taken.
    if (!waiting(area)) return;
    area->set_monitoring(false);
    const int64_t now = _now_ms();
    _cd_chain = CdDrops::next_chain(_cd_chain, _cd_last, now);
    _cd_last = now;
    _cd_pitch = CdDrops::chain_pitch(_cd_chain);
    if (Sfx* sfx = Sfx::instance()) sfx->play(CdDrops::SOUND, std::nullopt, CdDrops::SOUND_DB, float(_cd_pitch));
    counts["drop"] = drop_count(counts) + (gold ? 2 : 1);
    _drop_taken(area);
}

void GreyboxMain::_drop_taken(eng::Area3D* area) {
    if (!area) return;
    // Keyed by where the CD came to rest, not where a magnet pulled it: the rebuilt world
    // must find the key at the place it lays the CD again.
    const std::string key = area->get_meta("drop_key", std::string()).as_string("");
    _taken[key.empty() ? _drop_key(area->get_global_position()) : key] = true;
    const int n = drop_count(counts);
    if (_heal) _heal(1);
    if (_drops_changed) _drops_changed(n);
    area->set_monitoring(false);
    area->remove_from_group("drop");
    area->queue_free();
    bool last = n == drop_count(totals);
    if (!last && is_inside_tree()) {
        // The gold hat's double count can step over the total: the last CD still stores.
        const auto cds = get_tree()->get_nodes_in_group("drop");
        last = std::none_of(cds.begin(), cds.end(), waiting);
    }
    if (n % 10 == 0 || last)
        if (Game* game = Game::instance()) game->record_drops(MapData::upper(map_id), n);
}

void GreyboxMain::_resume_drops(const Json& record) {
    if (!record.is_object()) return;
    if (record.contains("taken") && record["taken"].is_object())
        for (const auto& [key, v] : record["taken"].items()) _taken[key] = true;
    if (is_inside_tree())
        for (eng::Node* n : get_tree()->get_nodes_in_group("drop")) {
            auto* cd = dynamic_cast<eng::Area3D*>(n);
            if (!cd) continue;
            std::string key = cd->get_meta("drop_key", std::string()).as_string("");
            if (key.empty()) key = _drop_key(cd->get_global_position());
            if (!_taken.contains(key)) continue;
            cd->set_monitoring(false);
            cd->remove_from_group("drop");
            cd->queue_free();
        }
    const int n = record.contains("drop") && record["drop"].is_number() ? std::max(0, int(record["drop"].get<double>())) : 0;
    counts["drop"] = n;
    if (_drops_changed) _drops_changed(n);
}
