// The dressing pass: once per world load it turns the builder's grey box into a furnished
// place. It sets sky and light from the map's look, re-materials block and area nodes,
// replaces placeholder pickups, labels, marker discs and capsule figures, and adds street
// furniture, trees, puddles, figures and set pieces. One generator seeded 99 feeds every draw,
// in a fixed order, so the same map always dresses the same way. A plain object: the world
// controller keeps it in `dresser` until the scene reloads.
//
// Files: world_dresser.cpp (the pass, sky and light, look vocabulary), world_dresser_blocks.cpp
// (blocks, areas, pickups), world_dresser_street.cpp (free ground, furniture, scatter),
// world_dresser_light.cpp (mural, art panels, baked shade and light pools).
#pragma once

#include "engine/io/json.h"
#include "engine/io/random_number_generator.h"
#include "engine/render/material.h"
#include "engine/scene/math.h"
#include "dress/dress_kit.h"
#include "dress/dress_world.h"
#include "greybox/map_data.h"

#include <array>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace eng {
class GeometryInstance3D;
class Image;
class MeshInstance3D;
class Node3D;
}  // namespace eng

class IdleFigure;

class WorldDresser {
public:
    // Sound Bubble id -> weather kind and colour.
    struct Bubble {
        const char* kind;
        eng::Color color;
    };
    static const std::map<std::string, Bubble> BUBBLES;
    // Built-in wall styles by block-name prefix, tried in this order.
    static const std::vector<std::pair<std::string, WallStyle>> BUILDING_STYLES;
    static const std::array<eng::Color, 5> HOUSE_COLORS;
    static const std::array<eng::Color, 4> CONTAINER_COLORS;
    // The dusk palette every world without a `palette` hands the weather.
    static const std::map<std::string, eng::Color> DUSK_PALETTE;

    DressWorld* main = nullptr;
    eng::RandomNumberGenerator rng;
    std::string style = "dusk";
    eng::Json look = eng::Json::object();
    std::vector<PlanarRect> _blocked;
    int _house_i = 0;

    void dress(DressWorld* main);
    // The world root the pass builds under.
    eng::Node3D* stage() const { return main ? main->world_root() : nullptr; }
    // The look's `palette` over the dusk palette.
    std::map<std::string, eng::Color> weather_palette() const;

    // --- shared operations of the pass
    static eng::MeshInstance3D* _mesh_of(eng::Node3D* node);
    eng::Ref<eng::Material> _look_mat(const eng::Json& desc) const;
    static WallStyle _style_from(const eng::Json& obj);
    eng::Ref<eng::Material> _special_surface(const eng::Json& block) const;
    static void _fade(eng::GeometryInstance3D* g, float far);
    static void _fade_node(eng::Node3D* node, float far);
    void _light(const eng::Vec3& at, float yaw);
    // A colour text of map data: rrggbb, with an optional alpha pair and leading "#".
    static eng::Color _col(const eng::Json& v, const eng::Color& def = eng::Color(1, 1, 1, 1));
    bool _look_empty() const { return !look.is_object() || look.empty(); }

    // --- the steps of the pass
    void _sky_and_light();
    void _surroundings();
    // The mural, art panels, baked shade and painted light pools (world_dresser_light.cpp).
    static constexpr double GLOW_RES = 1.0;  // metres per pixel of the light-pool picture
    void _murals();
    void _art_pieces();
    void _baked_light();
    void _baked_glow();
    // A square brush of side 2 r + 1 pixels fading from the centre.
    static eng::Ref<eng::Image> _pool_brush(int r, const eng::Color& c, double amount);
    double _pool_strength() const;
    eng::Color _shade_color() const;

    // --- blocks, areas and pickups
    void _dress_block(eng::Node3D* node, const MapEntry& block);
    void _dress_area(eng::Node3D* node, const MapEntry& area);
    void _dress_pickup(eng::Node3D* spinner);
    eng::Ref<eng::Material> _wall_for(const eng::Json& block);
    void _rails(eng::Node3D* node, const eng::Json& block);
    void _ribs(const eng::Json& block, const eng::Color& colour);
    void _scoreboard(eng::Node3D* node, const eng::Json& block);
    void _stall_lines(const eng::Vec3& at);
    void _flag(eng::Node3D* pole, double height);
    void _bubble_water(eng::Node3D* spinner, const eng::Color& tint);
    void _car_block(eng::Node3D* node, const eng::Json& block);
    void _school_sign(eng::Node3D* node, const eng::Json& block);

    // --- street furniture and scatter
    void _lot_props();
    void _road_lights();
    void _trees();
    void _puddles();
    void _people();
    void _landmarks();
    void _hub_rooms();
    // One standing figure in the colours of outfit row i; the yaw is drawn when not given.
    IdleFigure* _figure(const eng::Vec3& at, int i, std::optional<float> yaw = std::nullopt,
                         const eng::Json& fields = eng::Json::object());

    // --- the free-ground model
    bool _free(eng::Vec2 p, double pad) const;
    bool _on_paved(eng::Vec2 p) const;
    double _ground_y(eng::Vec2 p) const;
    bool _on_hill_edge(eng::Vec2 p) const;
    PlanarRect _area(const std::string& id) const;
    // Minimum edge inside, maximum edge outside.
    static bool _in(const PlanarRect& r, eng::Vec2 p, double grow = 0.0);
};
