// Builds a map's grey box under the world controller: areas, blocks and walls, then the
// markers with their pickups and touch areas, filling typed lists that the rules wire to.
// It also owns the switches the weather and the mirror puddles flip every frame.
#pragma once

#include "engine/scene/node3d.h"
#include "greybox/map_data.h"

#include <array>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace eng {
class Area3D;
class CollisionObject3D;
class Label3D;
class Material;
class Mesh;
class MeshInstance3D;
class ShaderMaterial;
class StandardMaterial3D;
class StaticBody3D;
class BoxMesh;
}  // namespace eng

class BassSwitch;
class Boss;
class CuePoint;
class DigSpot;
class Mover;
class RecordCrate;
class RingTrial;
class Spirit;

class GreyboxBuilder {
public:
    // The grid shader of every grey-box piece; its one parameter is `base_color`.
    static constexpr const char* GRID_SHADER = "scripts/greybox/grid";
    // Area `kind` -> colour (any other kind 555555) and block `kind` -> colour (888888).
    static const std::map<std::string, std::string, std::less<>> AREA_COL;
    static const std::map<std::string, std::string, std::less<>> BLOCK_COL;
    static constexpr const char* AREA_OTHER = "555555";
    static constexpr const char* BLOCK_OTHER = "888888";
    static constexpr const char* ICE_COL = "bfefff";
    static constexpr const char* HOT_COL = "ff8a4c";
    static const std::array<const char*, 6> RAINBOW;
    // Marker `type` -> colour (any other type white); labels and looks of markers use it.
    static const std::map<std::string, std::string, std::less<>> MARK_COL;
    static eng::Color mark_colour(const std::string& type);
    // A pickup's spinner stands this close to its touch area.
    static constexpr float PICKUP_REACH = 0.2f;
    // Transparencies of switched pieces.
    static constexpr float HELD_STEP_FADE = 0.7f;
    static constexpr float BEAT_OFF_FADE = 0.82f;

    // Pickups hidden until revealed, by marker id.
    struct HiddenPickup {
        eng::WeakRef<eng::Area3D> area;
        eng::WeakRef<eng::Node3D> spinner;
        eng::WeakRef<eng::Node3D> label;
    };
    // A column of rising air: base point, radius, height, lift.
    struct Updraft {
        eng::Vec3 base{0.0f};
        double radius = 2.2, height = 20.0, strength = 60.0;
    };

    explicit GreyboxBuilder(eng::Node3D* root);
    ~GreyboxBuilder();
    GreyboxBuilder(const GreyboxBuilder&) = delete;
    GreyboxBuilder& operator=(const GreyboxBuilder&) = delete;

    eng::Node3D* root;
    std::string ghost_style;
    int boxes = 0;
    // The hero, set by the world controller; keeps a Ghost Step solid under his feet.
    eng::WeakRef<eng::Node3D> player_ref;

    // --- the lists, in build order; freed pieces stay as dead handles that readers skip.
    std::vector<eng::WeakRef<eng::StaticBody3D>> ghosts;
    std::vector<std::pair<eng::WeakRef<eng::StaticBody3D>, int>> beats;
    std::vector<eng::WeakRef<eng::Node3D>> calms;
    std::map<std::string, std::vector<eng::WeakRef<eng::StaticBody3D>>> mirrors;
    std::vector<eng::WeakRef<RecordCrate>> crates;
    std::vector<eng::WeakRef<Mover>> movers;
    std::vector<eng::WeakRef<eng::Node3D>> spinners;
    std::vector<eng::WeakRef<eng::Area3D>> touch_areas;
    std::map<std::string, HiddenPickup> hidden;
    std::vector<eng::WeakRef<CuePoint>> cues;
    std::vector<eng::WeakRef<BassSwitch>> switches;
    std::vector<eng::WeakRef<DigSpot>> digs;
    std::vector<eng::WeakRef<RingTrial>> trials;
    std::vector<eng::WeakRef<Spirit>> spirits;
    std::vector<eng::WeakRef<Boss>> bosses;
    std::vector<Updraft> updrafts;
    // Objects of marker kinds that keep no typed list of their own, by marker type
    // (MarkerKinds::placed): a new kind of object needs no new list here.
    std::map<std::string, std::vector<eng::WeakRef<eng::Node3D>>> placed;
    // The live objects of one such kind.
    template <class T>
    std::vector<T*> placed_of(const std::string& type) const {
        std::vector<T*> out;
        if (auto it = placed.find(type); it != placed.end())
            for (const auto& ref : it->second)
                if (T* o = dynamic_cast<T*>(ref.get())) out.push_back(o);
        return out;
    }

    // Areas in file order, then blocks in file order.
    void build(const Map& data);
    // Every marker in file order: pickups, the objects of the map, figures, discs, bubbles,
    // signs, exits, rifts, updrafts and stations. Called once, after build().
    void build_markers(const Map& data);

    // The grid material of a colour, one per colour for the whole builder.
    std::shared_ptr<eng::ShaderMaterial> mat(const eng::Color& colour);
    std::shared_ptr<eng::ShaderMaterial> mat(const std::string& hex) { return mat(eng::Color::html(hex.c_str())); }
    // A solid box (static body on layer 1 with a box shape and box mesh) or, without
    // `collide`, a plain node holding the mesh; centred on `pos`, turned by `rot` (radians).
    eng::Node3D* box(const std::string& label, const eng::Vec3& size, const eng::Vec3& pos, const eng::Color& colour,
                     bool collide = true, const eng::Vec3& rot = eng::Vec3(0.0f));
    // A camera-facing label in group "gb_label".
    eng::Label3D* label3d(const std::string& text, const eng::Vec3& pos, const eng::Color& colour, int size = 64,
                          float range_end = 90.0f);

    void set_ghosts(bool on, double fade = 0.0);
    void set_beat(int on_phase);
    void set_calm(bool on);

    // A height as labels show it: whole metres when it is one, else one decimal.
    static std::string number_text(double v);
    // The colour 25% darker, as the pit walls are.
    static eng::Color darkened(const eng::Color& c, float amount);
    static std::string hex_of(const eng::Color& c);

    // --- internals (public for the self-tests)
    std::map<std::string, std::shared_ptr<eng::ShaderMaterial>> _mats;
    std::map<std::string, std::shared_ptr<eng::BoxMesh>> _box_meshes;
    std::shared_ptr<eng::StandardMaterial3D> _ghost_mat;
    bool _ghosts_on = true;
    std::vector<eng::WeakRef<eng::StaticBody3D>> _held;
    int _rainbow = 0;
    MapEntry _block;  // the block being built
    // The hero's floor body; empty asks player_ref (tests may put their own).
    std::function<eng::CollisionObject3D*()> _floor_of_hero;
    // The platform clock in milliseconds; empty uses the program's clock.
    std::function<int64_t()> _clock;

    // The marker half: each marker is built by its row of MarkerKinds::TABLE.
    void _marker(const MapEntry& m);
    void _pickup(const MapEntry& m, const eng::Color& colour);
    void _enemy(const MapEntry& m, const eng::Color& colour);
    void _wardrobe(const MapEntry& m, const eng::Color& colour);
    void _npc(const MapEntry& m, const eng::Color& colour);
    // The flat disc of a "weather" or "start" marker.
    void _disc(const MapEntry& m, const eng::Color& colour);
    void _landmark(const MapEntry& m, const eng::Color& colour);
    void _station(const MapEntry& m, const eng::Color& colour);
    void _portal(const MapEntry& m, const eng::Color& colour);
    void _sign(const MapEntry& m);
    void _exit(const MapEntry& m);
    void _rift(const MapEntry& m, const eng::Color& colour);
    void _updraft(const MapEntry& m);
    // A trigger sphere named "Touch_" and the id, watching layer 1, metadata "marker".
    eng::Area3D* _touch_area(const MapEntry& m, float radius, const eng::Vec3& at);
    // A mesh node under root at `at`, with the given material.
    eng::MeshInstance3D* _mesh_at(const std::string& name, std::shared_ptr<eng::Mesh> mesh,
                                  std::shared_ptr<eng::Material> material, const eng::Vec3& at);
    std::shared_ptr<eng::BoxMesh> _shared_box(const eng::Vec3& size);

    void _area(const MapEntry& a, const std::vector<PlanarRect>& holes);
    void _block_piece(const MapEntry& b);
    void _plain(const MapEntry& b);
    void _walls(const MapEntry& b);
    void _ramp(const MapEntry& b);
    void _dome(const MapEntry& b);
    void _ring(const MapEntry& b);
    void _pole(const MapEntry& b);
    void _spiral(const MapEntry& b);
    void _room_light(const eng::Vec3& at, float reach);
    eng::Label3D* _height_label(const std::string& name, double top, const PlanarRect& r);
    void _make_ghost(eng::StaticBody3D* body);
    void _make_mirror(eng::StaticBody3D* body, const std::string& puddle);
    void _recolor_ghost_mat();
    eng::CollisionObject3D* _step_under_hero() const;
    int64_t _now_ms() const;
    // Shown and on layer 1, or hidden and on no layer.
    static void _switch(eng::Node3D* piece, bool on);
    static void _set_fade(eng::Node3D* piece, float transparency);
    static void _set_material(eng::Node3D* piece, const std::shared_ptr<eng::Material>& m);
};
