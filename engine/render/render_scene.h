// The render part of a World3D: the lists of drawable nodes, lights, decals, cameras and
// environments that joined it. Nodes add and remove themselves; the renderer reads it.
#pragma once

#include "engine/scene/world3d.h"

#include <algorithm>
#include <vector>

namespace eng {

class Camera3D;
class Decal;
class GeometryInstance3D;
class Light3D;
class SubViewport;
class WorldEnvironment;
class Environment;

class RenderScene : public WorldExtension {
public:
    RenderScene() = default;
    ~RenderScene() override;

    std::vector<GeometryInstance3D*> geometry;
    std::vector<Light3D*> lights;
    std::vector<Decal*> decals;
    std::vector<Camera3D*> cameras;
    std::vector<WorldEnvironment*> environments;

    // The current camera of a view: the window's (nullptr) or a sub-view's.
    Camera3D* get_current_camera(const SubViewport* view) const;
    void set_current_camera(const SubViewport* view, Camera3D* cam);
    // The first environment that joined (null when none).
    Environment* get_environment() const;

    template <class T>
    static void add_to(std::vector<T*>& v, T* n) {
        if (std::find(v.begin(), v.end(), n) == v.end()) v.push_back(n);
    }
    template <class T>
    static void remove_from(std::vector<T*>& v, T* n) {
        auto it = std::find(v.begin(), v.end(), n);
        if (it != v.end()) v.erase(it);
    }

    struct CurrentCamera {
        const SubViewport* view;
        Camera3D* camera;
    };
    std::vector<CurrentCamera> _current;
};

}  // namespace eng
