// Geometry that stays put, merged into a few big meshes: one per material, render layers,
// shadow setting and 32 m cell of the world. Every plain mesh node takes part on its own once
// it has kept its place, look and visibility for a second or so (the grey box, and whatever
// the dressing adds); one that moves or changes again leaves its cell, which is rebuilt. The
// nodes stay as they are, so everything that counts or changes them sees no difference.
// CPU only: the renderer draws the cells' meshes like any other.
#pragma once

#include "engine/render/aabb.h"
#include "engine/render/mesh.h"
#include "engine/scene/object_id.h"

#include <functional>
#include <map>
#include <tuple>
#include <unordered_map>
#include <vector>

namespace eng {

class GeometryInstance3D;
class Material;
class MeshInstance3D;
class RenderScene;

class StaticBatch {
public:
    // Frames a node must keep still before it joins a cell.
    static constexpr int SETTLE_FRAMES = 20;
    // Surfaces above this many vertices are drawn on their own (they have their own detail).
    static constexpr int MAX_VERTICES = 2000;
    static constexpr float CELL_SIZE = 32.0f;

    struct Cell {
        Ref<ArrayMesh> mesh;
        Ref<Material> material;
        uint32_t layers = 1;
        bool casts = true;
        bool shadows_only = false;
        AABB box;
        bool dirty = true;
        std::vector<const GeometryInstance3D*> members;  // for the rebuild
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
    int batched_nodes() const { return _batched_nodes; }

private:
    using Key = std::tuple<const Material*, uint32_t, int, int, int, int>;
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
    };
    bool _eligible(const MeshInstance3D& mi, std::vector<const Material*>& mats) const;
    void _join(const GeometryInstance3D* g, Track& t);
    void _leave(const GeometryInstance3D* g, Track& t);
    void _rebuild(Cell& c);

    std::unordered_map<const GeometryInstance3D*, Track> _tracks;
    std::map<Key, Cell> _cells;
    std::vector<Cell*> _live;
    mutable std::unordered_map<const Material*, std::pair<std::weak_ptr<Resource>, bool>> _mat_ok;
    uint64_t _frame = 0;
    int _batched_nodes = 0;
};

}  // namespace eng
