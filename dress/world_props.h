// The themed half of the dressing, static only: five theme surface materials with their own
// run-long cache, the beat blocks' trim, instanced batches, the free-spot finder, themed tree
// kinds and ride looks (world_props.cpp); the distant surroundings (world_props_surroundings.cpp);
// building extras, neon signs and the seven theme scatters (world_props_themes.cpp).
#pragma once

#include "engine/render/material.h"
#include "engine/render/mesh.h"
#include "engine/scene/math.h"
#include "greybox/map_data.h"

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace eng {
class MultiMeshInstance3D;
class Node3D;
class RandomNumberGenerator;
}  // namespace eng

class WorldDresser;

class WorldProps {
public:
    WorldProps() = delete;

    // --- theme materials, cached in _m for the whole run
    static inline std::map<std::string, eng::Ref<eng::Material>> _m;
    static eng::Ref<eng::Material> ice_mat();
    static eng::Ref<eng::Material> hot_mat();
    static eng::Ref<eng::Material> beat_mat(int phase);
    static eng::Ref<eng::Material> snow_mat();
    static eng::Ref<eng::Material> quicksand_mat();
    // A skirt round the lower 30 % of a beat block and a glowing dot on its top.
    static void beat_trim(eng::Node3D* node, const PlanarRect& rect, double h, int phase);

    // --- batches and spots
    // One instance per transform; far > 0 ends its visibility there.
    static std::unique_ptr<eng::MultiMeshInstance3D> batch(eng::Ref<eng::Mesh> mesh, eng::Ref<eng::Material> mat,
                                                           const std::vector<eng::Transform3D>& xforms, double far = 0.0);
    // Yaw first, then the scale along the world axes.
    static eng::Transform3D _xf(const eng::Vec3& pos, double yaw = 0.0, const eng::Vec3& scale = eng::Vec3(1.0f));
    // Up to n free ground points, each reserved as a square of twice the pad.
    static std::vector<eng::Vec3> _spots(WorldDresser& d, int n, double pad = 2.0, bool paved_ok = false);

    // --- trees and rides
    static std::unique_ptr<eng::Node3D> tree_batch(const std::string& kind, const std::vector<eng::Transform3D>& xforms,
                                                   const std::vector<double>& sizes, eng::RandomNumberGenerator& rng);
    static std::unique_ptr<eng::Node3D> ride_look(const std::string& look, const eng::Vec3& size, eng::RandomNumberGenerator& rng);

    // --- surroundings
    static const std::map<std::string, std::string> HORIZON;
    static const std::map<std::string, std::string> CLOUDS;
    static const std::map<std::string, double> FOG_K;
    // The band's radius for a world of that half-size.
    static double band_radius(double half);
    // The render layer of the picture band and the cloud dome (layer 20): far past the world's
    // edge, off layer 1 that the painted shade and light pools cover, so their pixels skip the
    // pools' look-ups.
    static constexpr uint32_t FAR_LAYER = 1u << 19;
    static void surroundings(WorldDresser& d);
    static void horizon(WorldDresser& d, const std::string& key, eng::Vec2 c, double half);
    static void clouds(WorldDresser& d, const std::string& key, eng::Vec2 c, double half);
    static void ring(WorldDresser& d, const std::string& kind, eng::Vec2 c, double half);
    static void _skyline(WorldDresser& d, eng::Vec2 c, double radius, const std::vector<eng::Color>& tones,
                         const eng::Color& lit, int count, double base = 0.0);
    static void _sun_disc(eng::Node3D* parent, const eng::Vec3& pos, double radius, const eng::Color& colour,
                          const eng::Color& corona = eng::Color(0, 0, 0, 0));

    // --- themes
    static void building_extra(WorldDresser& d, eng::Node3D* node, const MapEntry& block, const std::string& theme);
    static void dress(WorldDresser& d, const std::string& theme);
    static void _neons(WorldDresser& d);
    static void _snow(WorldDresser& d);
    static void _highway(WorldDresser& d);
    static void _heat(WorldDresser& d);
    static void _desert(WorldDresser& d);
    static void _sunrise(WorldDresser& d);
    static void _eclipse(WorldDresser& d);
    static void _office(WorldDresser& d);

    static void clear_caches();
};
