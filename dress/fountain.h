// The hub's fountain plaza: a floating stone disc with its rock island, railing, basin,
// two-tier fountain, record and climbable golden mic stand (fountain.cpp), and its jets,
// furniture, bubble fonts, the city far below, the wardrobe kiosk and the beat animation
// (fountain_furniture.cpp). Built once, from primitives and lathed profiles, when the map
// has a `fountain` key; it stays at the world origin, so its positions are world positions.
#pragma once

#include "engine/render/mesh.h"
#include "engine/render/shader_material.h"
#include "engine/scene/variant.h"
#include "engine/scene/node3d.h"

#include <array>
#include <memory>
#include <vector>

namespace eng {
class CPUParticles3D;
class MeshInstance3D;
class OmniLight3D;
class RandomNumberGenerator;
class StandardMaterial3D;
class StaticBody3D;
}  // namespace eng

class DressWorld;

class Fountain : public eng::Node3D {
public:
    Fountain();
    const char* get_class() const override { return "Fountain"; }

    static constexpr const char* WATER_SHADER = "scripts/dress/fountain_water";
    static constexpr const char* FALL_SHADER = "scripts/dress/fountain_fall";
    static constexpr const char* TILES_SHADER = "scripts/dress/plaza_tiles";
    static const std::array<eng::Color, 7> BUBBLE_COLS;

    DressWorld* main = nullptr;
    eng::Json cfg = eng::Json::object();

    // The four measures a map may change; everything else keeps its size.
    double R_PLAZA = 38.0;
    double R_BASIN = 15.0;
    double RIM_W = 1.2;
    double WATER_Y = 0.55;

    std::vector<eng::Ref<eng::ShaderMaterial>> water_mats;
    std::vector<eng::Ref<eng::ShaderMaterial>> fall_mats;
    eng::Ref<eng::ShaderMaterial> _plaza_mat;
    // The seven basin lights, then the crown glow (metadata "fixed").
    std::vector<eng::OmniLight3D*> _lights;
    std::vector<eng::CPUParticles3D*> _jets;
    eng::Node3D* _record = nullptr;
    double _t = 0.0;
    // "Plaza stone": nearly every collider of the plaza; the hero's steps read its name.
    eng::StaticBody3D* _body = nullptr;
    // What the build made, for the self-tests and the benchmarks.
    int _posts = 0, _segments = 0;
    int _lamps = 0, _benches = 0, _planters = 0, _fonts = 0;
    eng::Node3D* _kiosk_node = nullptr;
    eng::Node3D* _city_lights = nullptr;

    // The only entry point: builds everything for m, once; the caller has already placed the
    // fountain under m's world root.
    void build(DressWorld* m);

    static std::vector<eng::Vec2> rev(std::vector<eng::Vec2> p);
    // A surface of revolution about y; see the .cpp for the side it shows.
    static eng::Ref<eng::ArrayMesh> lathe(const std::vector<eng::Vec2>& profile, int seg = 64, double v_scale = 1.0);

    eng::MeshInstance3D* _solid(eng::Ref<eng::Mesh> mesh, eng::Ref<eng::Material> mat, const eng::Vec3& at = eng::Vec3(0.0f),
                                bool collide = true);
    eng::MeshInstance3D* _water(double radius, double y, eng::Vec2 centre = eng::Vec2(0.0f));
    eng::MeshInstance3D* _fall(double r_top, double y_top, double r_bot, double y_bot);

    void _plaza();
    void _island();
    void _railing();
    void _basin();
    void _tiers();
    void _crown();

    eng::CPUParticles3D* _jet(const eng::Vec3& at, const eng::Vec3& vel, int amount, double life);
    void _jets_ring();
    void _lamps_benches_planters();
    void _bubble_fonts();
    void _city_below();
    void _kiosk();
    // Whether the point (x, z) keeps clear of every marker of the map.
    bool _clear(eng::Vec2 p, double pad = 3.0) const;
    // Hides the map's grey-box area floors: the plaza replaces them.
    void _hide_areas();

    // kick squared of the song pulse, or 0 without one.
    double _beat() const;
    void _process(double dt) override;
    void _animate(double dt);

    // --- materials and pieces the build shares
    static eng::Ref<eng::StandardMaterial3D> _marble(const eng::Color& c = eng::Color::html("efe7dc"));
    static eng::Ref<eng::StandardMaterial3D> _gold();
    static eng::Ref<eng::Mesh> _torus(double inner, double outer, int rings, int ring_segments = 8);
    // A piece without collision under `parent` (the fountain when null).
    eng::MeshInstance3D* _piece(eng::Ref<eng::Mesh> mesh, eng::Ref<eng::Material> mat, const eng::Vec3& at,
                                const eng::Vec3& rot = eng::Vec3(0.0f), const eng::Vec3& sc = eng::Vec3(1.0f),
                                eng::Node3D* parent = nullptr);
    void _box_collider(const eng::Vec3& size, const eng::Vec3& at, double yaw);
    void _cyl_collider(double radius, double height, const eng::Vec3& at);
    // A text in the world facing +z (the kit's sign look).
    static std::unique_ptr<eng::Node3D> _sign_label(const std::string& text, const eng::Color& c, int size, double pixel);
    // A small tree for the planters: a trunk and three crowns, 17 draws of rng.
    static std::unique_ptr<eng::Node3D> _tree(eng::RandomNumberGenerator& rng, double size);
    // A soft disc: opaque white in the middle, clear at the rim (jets and city lights).
    static eng::Ref<eng::Texture2D> _soft_disc();
    eng::Color _bubble_colour(const std::string& id) const;
};
