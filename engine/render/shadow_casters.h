// Which shadow casters stay put. The renderer keeps their shadow map between frames and
// draws only the others each frame, so a still world costs no shadow vertices. A node counts
// as settled once it has kept its place, mesh, looks and visibility for SETTLE_FRAMES; when a
// settled node changes or goes, version() changes and the kept map is redrawn. The merged
// static cells are the batch's (StaticBatch::version); this covers every other node.
// CPU only: the GL side is the renderer's.
#pragma once

#include "engine/render/aabb.h"
#include "engine/scene/object_id.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <unordered_map>
#include <vector>

namespace eng {

class GeometryInstance3D;
class Material;
class RenderScene;
class Resource;
class StaticBatch;

class ShadowCasters {
public:
    static constexpr int SETTLE_FRAMES = 30;
    // A node that starts moving again after settling this often stays moving: every settle
    // and every start redraws the kept map.
    static constexpr int MAX_SETTLES = 3;
    // Objects whose bounds are smaller than this (diagonal, m) cast shadows only within the
    // range of the camera, where one can see them; that follows the camera, so they never settle.
    static constexpr float SMALL = 1.5f;
    static constexpr float SMALL_RANGE = 24.0f;

    // Whether a material's shadow stays the same while its node stays put (no vertex code,
    // no camera-facing billboard); asked once per material and remembered while it lives.
    std::function<bool(const Material*)> still_look;

    // Once per frame, before the shadow pass. Nodes drawn through the batch's cells are left
    // to it.
    void update(RenderScene& scene, const StaticBatch* batch, uint64_t frame);
    bool settled(const GeometryInstance3D* g) const;
    uint64_t version() const { return _version; }
    int settled_count() const { return _settled; }

private:
    struct Track {
        ObjectId id = 0;
        Transform3D xf;
        const void* mesh = nullptr;  // the mesh, or the multimesh
        uint64_t mesh_version = 0;
        int instances = 0;
        float transparency = 0.0f;
        int cast = 0;
        std::vector<const Material*> mats;
        int still = 0;
        int settles = 0;
        uint64_t seen = 0;
        bool in = false;
    };
    void _leave(Track& t);
    bool _eligible(const GeometryInstance3D& g);

    std::unordered_map<const GeometryInstance3D*, Track> _tracks;
    std::vector<const Material*> _mats;  // scratch
    std::unordered_map<const Material*, std::pair<std::weak_ptr<Resource>, bool>> _look_ok;
    uint64_t _version = 0;
    int _settled = 0;
};

}  // namespace eng
