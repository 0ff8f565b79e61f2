// The eye of a view. Each view (the window, or a SubViewport) has one current camera: the one
// made current last, else the first that entered. Projection helpers work headless too.
#pragma once

#include "engine/scene/node3d.h"

#include <cstdint>

namespace eng {

class Environment;
class RenderScene;
class SubViewport;

class Camera3D : public Node3D {
public:
    enum ProjectionType { PROJECTION_PERSPECTIVE, PROJECTION_ORTHOGONAL };
    enum KeepAspect { KEEP_WIDTH, KEEP_HEIGHT };

    Camera3D();
    ~Camera3D() override;
    const char* get_class() const override { return "Camera3D"; }

    ProjectionType projection = PROJECTION_PERSPECTIVE;
    float fov = 75.0f;  // degrees, vertical with KEEP_HEIGHT
    float size = 1.0f;  // orthogonal: the height (KEEP_HEIGHT) seen, in metres
    float near = 0.05f;
    float far = 4000.0f;
    KeepAspect keep_aspect = KEEP_HEIGHT;
    uint32_t cull_mask = 0xFFFFF;
    // Replaces the world's environment for this camera.
    Ref<Environment> environment;
    // Set before entering the tree to start as the view's camera.
    bool current = false;

    void make_current();
    void clear_current(bool enable_next = true);
    bool is_current() const;
    void set_cull_mask_value(int layer, bool on);
    bool get_cull_mask_value(int layer) const { return layer >= 1 && layer <= 32 && (cull_mask >> (layer - 1)) & 1u; }

    // The size in pixels of the view this camera draws: its SubViewport's, else the window's.
    Vec2 get_viewport_size() const;
    // The window's size; set by the renderer every frame and by the app when headless.
    static void set_main_viewport_size(int width, int height);
    static Vec2 main_viewport_size();

    Mat4 get_camera_projection(float aspect) const;
    Mat4 get_view_matrix() const;
    // Screen position in pixels (y down) of a world point.
    Vec2 unproject_position(const Vec3& world_point) const;
    bool is_position_behind(const Vec3& world_point) const;
    bool is_position_in_frustum(const Vec3& world_point) const;
    // The ray through a screen point (pixels, y down).
    Vec3 project_ray_origin(const Vec2& screen_point) const;
    Vec3 project_ray_normal(const Vec2& screen_point) const;
    Vec3 project_position(const Vec2& screen_point, float z_depth) const;

    SubViewport* _viewport = nullptr;  // found when entering the tree
    RenderScene* _scene = nullptr;

private:
    void _join();
    void _leave();
    int _conn_enter = 0, _conn_exit = 0;
};

}  // namespace eng
