// The themed half of the dressing: theme materials (ice, heat, beat, snow, quicksand), themed
// tree kinds and ride looks, building extras and the theme scatter. This is the seam the
// dresser calls at each of those points; until the themes are made every entry gives nothing,
// so the dresser's own fallbacks (the builder's colours, a plain box) stand.
#pragma once

#include "engine/render/material.h"
#include "engine/scene/math.h"
#include "greybox/map_data.h"

#include <string>
#include <vector>

namespace eng {
class Node3D;
class RandomNumberGenerator;
}  // namespace eng

class WorldDresser;

class WorldProps {
public:
    WorldProps() = delete;

    // Gameplay-surface materials; null while no theme material exists.
    static eng::Ref<eng::Material> ice_mat();
    static eng::Ref<eng::Material> hot_mat();
    static eng::Ref<eng::Material> beat_mat(int phase);
    static eng::Ref<eng::Material> snow_mat();
    static eng::Ref<eng::Material> quicksand_mat();
    // The beat block's trim of a block node; nothing yet.
    static void beat_trim(eng::Node3D* node, const PlanarRect& rect, double h, int phase);
    // A themed ride look, or null when the theme has none for that name.
    static eng::Node3D* ride_look(const std::string& look, const eng::Vec3& size, eng::RandomNumberGenerator& rng);
    // Trees of a themed kind (pine, cactus, palm, golden, dead), or null.
    static eng::Node3D* tree_batch(const std::string& kind, const std::vector<eng::Transform3D>& xforms,
                                   const std::vector<double>& sizes, eng::RandomNumberGenerator& rng);
    // Theme extras on a building or walls node.
    static void building_extra(WorldDresser& dresser, eng::Node3D* node, const MapEntry& block, const std::string& theme);
    // The theme scatter, late in the pass.
    static void dress(WorldDresser& dresser, const std::string& theme);
    static void clear_caches();
};
