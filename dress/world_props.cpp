// The themed props' entry points, empty until the themes exist (see world_props.h).
#include "dress/world_props.h"

using namespace eng;

Ref<Material> WorldProps::ice_mat() { return nullptr; }
Ref<Material> WorldProps::hot_mat() { return nullptr; }
Ref<Material> WorldProps::beat_mat(int) { return nullptr; }
Ref<Material> WorldProps::snow_mat() { return nullptr; }
Ref<Material> WorldProps::quicksand_mat() { return nullptr; }
void WorldProps::beat_trim(Node3D*, const PlanarRect&, double, int) {}
Node3D* WorldProps::ride_look(const std::string&, const Vec3&, RandomNumberGenerator&) { return nullptr; }
Node3D* WorldProps::tree_batch(const std::string&, const std::vector<Transform3D>&, const std::vector<double>&,
                               RandomNumberGenerator&) {
    return nullptr;
}
void WorldProps::building_extra(WorldDresser&, Node3D*, const MapEntry&, const std::string&) {}
void WorldProps::dress(WorldDresser&, const std::string&) {}
void WorldProps::clear_caches() {}
