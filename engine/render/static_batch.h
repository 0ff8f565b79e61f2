// Geometry that stays put, merged into a few big meshes: one per look, render layers,
// shadow setting and 64 m cell of the world. Plain standard materials that differ only in
// their albedo colour share one look: the colour goes into the merged vertices, so a world of
// many painted props costs a draw per look and cell, not per colour. Every plain mesh node takes part on its own once
// it has kept its place, look and visibility for a second or so (the grey box, and whatever
// the dressing adds); one that moves or changes again leaves its cell, which is rebuilt. The
// nodes stay as they are, so everything that counts or changes them sees no difference.
// Far cells draw coarser copies, made when first drawn: each member merged at the detail the
// renderer would give it on its own from the cell's distance.
// CPU only: the renderer draws the cells' meshes like any other.
#pragma once

#include "engine/render/aabb.h"
#include "engine/render/mesh.h"
#include "engine/scene/object_id.h"

#include <array>
#include <functional>
#include <string>
#include <map>
#include <tuple>
#include <unordered_map>
#include <vector>

namespace eng {

class GeometryInstance3D;
class Material;
class StandardMaterial3D;
class MeshInstance3D;
class RenderScene;

class StaticBatch {
public:
    // Frames a node must keep still before it joins a cell.
    static constexpr int SETTLE_FRAMES = 20;
    // Surfaces above this many vertices are drawn on their own (they have their own detail).
    static constexpr int MAX_VERTICES = 2000;
    // Larger cells cost fewer draws and cull coarser; 64 m measured best on the dressed worlds.
    static constexpr float CELL_SIZE = 64.0f;
    // Copies of a cell by detail: 0 is the full one; copy k gives every member the level a lone
    // object of its radius gets at detail_scale(k) pixels per metre of radius.
    static constexpr int DETAILS = 9;
    static float detail_scale(int k) { return 128.0f / float(1 << k); }
    // The copy for a cell whose members span at most this many pixels per metre of radius (the
    // view's scale over the distance to the cell, divided by the tier's threshold): the
    // coarsest one still as fine as that.
    static int detail_for(float px_per_metre);

    struct Cell {
        Ref<ArrayMesh> mesh;  // full detail
        std::array<Ref<ArrayMesh>, DETAILS> coarse{};  // made on first ask (see mesh_at)
        Ref<Material> material;  // the members' own, or the shared look of their tinted ones
        uint32_t layers = 1;
        bool casts = true;
        bool shadows_only = false;
        AABB box;
        // Its distance picks the detail: the box of its depth cell where it has one, so the
        // colour pass draws the very triangles the depth prepass laid down.
        AABB lod_box;
        bool dirty = true;
        std::vector<const GeometryInstance3D*> members;  // for the rebuild
        // Its surfaces are also in the depth cell of its place, which draws them in the
        // depth passes instead.
        bool depth_merged = false;
    };
    // The depth passes (shadow map, depth prepass) draw plain standard surfaces all alike,
    // so one mesh of bare positions per render layers, shadow setting and place serves every
    // look there.
    struct DepthCell {
        Ref<ArrayMesh> mesh;
        std::array<Ref<ArrayMesh>, DETAILS> coarse{};
        Ref<Material> material;  // a plain one
        uint32_t layers = 1;
        bool casts = true;
        bool shadows_only = false;
        AABB box;
        bool dirty = true;
        std::vector<const GeometryInstance3D*> members;
    };

    // Whether a material may be drawn pre-transformed (opaque, no vertex code, no object
    // space); asked once per material and remembered while it lives.
    std::function<bool(const Material*)> batchable;

    // Looks at every geometry node of the scene once per frame: settles, joins, evicts and
    // rebuilds the cells that changed.
    void update(RenderScene& scene, uint64_t frame);
    // True when the node is drawn through a cell this frame.
    bool batched(const GeometryInstance3D* g) const;
    const std::vector<Cell*>& cells() const { return _live; }
    const std::vector<DepthCell*>& depth_cells() const { return _live_depth; }
    // A cell's mesh at a detail (0 full, up to DETAILS - 1), made on first ask and kept until
    // the cell changes; a copy that would match a finer one is that one.
    const Ref<ArrayMesh>& mesh_at(Cell& c, int detail);
    const Ref<ArrayMesh>& mesh_at(DepthCell& c, int detail);
    // The shared look (a white copy that takes its colour from the vertices and the instance)
    // of a plain standard material, or null; noted on first ask and kept current.
    const Ref<Material>& look_for(const Material* m);
    // Whether a surface of this material draws the same in the depth passes as a plain one.
    static bool depth_plain(const Material* m);
    int batched_nodes() const { return _batched_nodes; }
    // Changes whenever a cell is rebuilt or goes, so a cached shadow map of the cells knows
    // when it is stale.
    uint64_t version() const { return _version; }
    // The material a cell draws a member's surface of this material with: the shared look for
    // a tinted one, else the material itself.
    const Material* look_of(const Material* m) const;

private:
    using Key = std::tuple<const Material*, uint32_t, int, int, int, int>;
    using DepthKey = std::tuple<uint32_t, int, int, int, int>;
    struct Track {
        ObjectId id = 0;
        Transform3D xf;
        uint64_t mesh_version = 0;
        const Mesh* mesh = nullptr;
        std::vector<const Material*> mats;
        int still = 0;
        uint64_t seen = 0;
        bool in = false;
        std::vector<Key> keys;
        bool in_depth = false;
        DepthKey depth_key;
    };
    bool _eligible(const MeshInstance3D& mi, std::vector<const Material*>& mats) const;
    void _join(const GeometryInstance3D* g, Track& t);
    void _leave(const GeometryInstance3D* g, Track& t);
    template <class C>
    void _rebuild(C& c);
    SurfaceArrays _merge(const Cell& c, int detail) const;
    SurfaceArrays _merge(const DepthCell& c, int detail) const;
    // The mesh a member merges with at a detail.
    Ref<Mesh> _member_mesh(const GeometryInstance3D* g, int detail) const;
    template <class C>
    const Ref<ArrayMesh>& _mesh_at(C& c, int detail);
    // Notes the tint of a material, or finds it changed since it was noted.
    void _check_tints();
    void _note_tint(const Material* m);

    // A standard material whose albedo colour can move into the vertices: its look (everything
    // but the colour), the colour and look it had when noted, so a change at run time is seen.
    struct Tint {
        std::weak_ptr<const Resource> src;
        std::string sig;
        Color albedo;
        Ref<Material> look;
        bool changed = false;
    };
    std::unordered_map<const Material*, Tint> _tints;
    std::unordered_map<std::string, Ref<Material>> _looks;
    void _note_look(Tint& t, const StandardMaterial3D& src);

    std::unordered_map<const GeometryInstance3D*, Track> _tracks;
    std::map<Key, Cell> _cells;
    std::vector<Cell*> _live;
    std::map<DepthKey, DepthCell> _depth_cells;
    std::vector<DepthCell*> _live_depth;
    Ref<Material> _plain;
    mutable std::unordered_map<const Material*, std::pair<std::weak_ptr<Resource>, bool>> _mat_ok;
    uint64_t _frame = 0;
    uint64_t _version = 0;
    uint64_t _boxed = ~uint64_t(0);  // the version the cells' lod boxes were set at
    int _batched_nodes = 0;
};

}  // namespace eng
