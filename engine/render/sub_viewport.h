// An off-screen view (split-screen panes, the title stage, portraits): its own current
// camera, optionally its own 3D world, drawn before the window into a texture that 2D
// controls show (get_texture()).
#pragma once

#include "engine/render/texture.h"
#include "engine/scene/node.h"
#include "engine/scene/world3d.h"

#include <memory>
#include <vector>

namespace eng {

class Camera3D;

class SubViewport : public Node {
public:
    enum UpdateMode { UPDATE_DISABLED, UPDATE_ONCE, UPDATE_WHEN_VISIBLE, UPDATE_WHEN_PARENT_VISIBLE, UPDATE_ALWAYS };
    enum MSAA { MSAA_DISABLED, MSAA_2X, MSAA_4X, MSAA_8X };

    SubViewport();
    ~SubViewport() override;
    const char* get_class() const override { return "SubViewport"; }

    int width = 512, height = 512;
    void set_size(int w, int h) {
        width = w;
        height = h;
    }
    Vec2 get_size() const { return {float(width), float(height)}; }
    // Clear to transparent and leave the sky out (portraits cropped to their content).
    bool transparent_bg = false;
    UpdateMode render_target_update_mode = UPDATE_ALWAYS;
    MSAA msaa_3d = MSAA_DISABLED;

    // A world of its own for the nodes below (set before adding them); else the parent's.
    void set_use_own_world_3d(bool on);
    bool is_using_own_world_3d() const { return _own_world != nullptr; }
    World3D* own_world_3d() override { return _own_world.get(); }
    // The world this view draws.
    World3D* get_view_world_3d() const;

    Ref<ViewportTexture> get_texture() const { return _texture; }
    Camera3D* get_camera_3d() const;

    // Every sub-view alive, in creation order (the renderer draws those in its tree).
    static const std::vector<SubViewport*>& all();

private:
    std::unique_ptr<World3D> _own_world;
    Ref<ViewportTexture> _texture;
};

}  // namespace eng
