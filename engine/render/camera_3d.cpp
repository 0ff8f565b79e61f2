// Camera3D: current-camera bookkeeping per view and the projection helpers.
#include "engine/render/camera_3d.h"

#include "engine/render/render_scene.h"
#include "engine/render/sub_viewport.h"

namespace eng {

namespace {
// Pixel size for cameras with no SubViewport above them, and for cameras outside the tree. The
// setter ignores zero or negative sizes, so dividing width by height stays finite.
Vec2 g_main_size{1920.0f, 1080.0f};
}

Camera3D::Camera3D() {
    _conn_enter = tree_entered.connect([this] { _join(); });
    _conn_exit = tree_exiting.connect([this] { _leave(); });
}

// The handlers capture `this`, so they are disconnected first. _leave() then unregisters a camera
// that still has a scene, and returns at once if it has already left.
Camera3D::~Camera3D() {
    tree_entered.disconnect(_conn_enter);
    tree_exiting.disconnect(_conn_exit);
    _leave();
}

void Camera3D::set_main_viewport_size(int width, int height) {
    if (width > 0 && height > 0) g_main_size = {float(width), float(height)};
}

Vec2 Camera3D::main_viewport_size() { return g_main_size; }

void Camera3D::_join() {
    World3D* w = get_world_3d();
    if (!w) return;
    // The nearest SubViewport ancestor is the camera's view; null stands for the main view.
    _viewport = nullptr;
    for (Node* n = get_parent(); n; n = n->get_parent())
        if (auto* vp = dynamic_cast<SubViewport*>(n)) {
            _viewport = vp;
            break;
        }
    _scene = &w->ext<RenderScene>();
    RenderScene::add_to(_scene->cameras, this);
    // A camera flagged before it entered takes the view from its present holder; an unflagged one
    // gets it only if the view has none.
    if (current || !_scene->get_current_camera(_viewport)) make_current();
}

void Camera3D::_leave() {
    if (!_scene) return;
    RenderScene* s = _scene;
    // Removed before the search below, so the camera cannot be chosen as its own successor. Its
    // `current` flag is left set, so it reclaims the view when it enters again.
    RenderScene::remove_from(s->cameras, this);
    if (s->get_current_camera(_viewport) == this) {
        // Hand over to another camera of the same view, as a window never goes blind.
        Camera3D* next = nullptr;
        for (Camera3D* c : s->cameras)
            if (c->_viewport == _viewport) {
                next = c;
                break;
            }
        s->set_current_camera(_viewport, next);
        if (next) next->current = true;
    }
    _scene = nullptr;
}

void Camera3D::make_current() {
    current = true;
    if (!_scene) return;
    // Clearing the old holder's flag keeps it from taking the view back on a later re-entry.
    if (Camera3D* old = _scene->get_current_camera(_viewport); old && old != this) old->current = false;
    _scene->set_current_camera(_viewport, this);
}

// With enable_next false the view is left without a camera until one joins or is made current.
void Camera3D::clear_current(bool enable_next) {
    current = false;
    if (!_scene || _scene->get_current_camera(_viewport) != this) return;
    Camera3D* next = nullptr;
    if (enable_next)
        for (Camera3D* c : _scene->cameras)
            if (c != this && c->_viewport == _viewport) {
                next = c;
                break;
            }
    _scene->set_current_camera(_viewport, next);
    if (next) next->current = true;
}

bool Camera3D::is_current() const {
    // Outside a scene the flag is only a request, which _join() honours.
    if (!_scene) return current;
    return _scene->get_current_camera(_viewport) == this;
}

void Camera3D::set_cull_mask_value(int layer, bool on) {
    // Layers count from 1: layer 1 is bit 0 and layer 32 is bit 31. Other values would shift out
    // of range.
    if (layer < 1 || layer > 32) return;
    uint32_t bit = 1u << (layer - 1);
    cull_mask = on ? (cull_mask | bit) : (cull_mask & ~bit);
}

Vec2 Camera3D::get_viewport_size() const {
    if (_viewport && is_inside_tree()) return {float(std::max(_viewport->width, 1)), float(std::max(_viewport->height, 1))};
    return g_main_size;
}

Mat4 Camera3D::get_camera_projection(float aspect) const {
    aspect = aspect > 0 ? aspect : 1.0f;
    if (projection == PROJECTION_ORTHOGONAL) {
        // `size` is the full extent of the kept axis. With size 10 and aspect 2 the half extents
        // are 10 by 5, or 5 by 2.5 under KEEP_WIDTH.
        float hh = size * 0.5f, hw = hh * aspect;
        if (keep_aspect == KEEP_WIDTH) {
            hw = size * 0.5f;
            hh = hw / aspect;
        }
        return glm::ortho(-hw, hw, -hh, hh, near, far);
    }
    float fovy = deg_to_rad(fov);
    // Here `fov` is horizontal, while glm wants the vertical angle: 90 degrees at aspect 2 becomes
    // about 53.
    if (keep_aspect == KEEP_WIDTH) fovy = 2.0f * std::atan(std::tan(fovy * 0.5f) / aspect);
    return glm::perspective(fovy, aspect, near, far);
}

Mat4 Camera3D::get_view_matrix() const {
    Transform3D t = get_global_transform();
    // Drops the node's scale, which would otherwise resize everything seen.
    t.basis = basis_orthonormalized(t.basis);
    return t.affine_inverse().mat4();
}

Vec2 Camera3D::unproject_position(const Vec3& p) const {
    Vec2 vs = get_viewport_size();
    Vec4 clip = get_camera_projection(vs.x / vs.y) * get_view_matrix() * Vec4(p, 1.0f);
    // Avoids dividing by zero for points in the eye's plane. Points behind a perspective camera
    // still give a mirrored position, so check is_position_behind() too.
    if (std::fabs(clip.w) < 1e-9f) clip.w = 1e-9f;
    Vec3 ndc = Vec3(clip) / clip.w;
    // Pixel y runs down while NDC y runs up: NDC (0, 1) on 1920x1080 is pixel (960, 0).
    return {(ndc.x * 0.5f + 0.5f) * vs.x, (0.5f - ndc.y * 0.5f) * vs.y};
}

bool Camera3D::is_position_behind(const Vec3& p) const {
    Transform3D t = get_global_transform();
    Vec3 fwd = -glm::normalize(t.basis[2]);
    // Points in front of the eye but closer than `near` also count as behind.
    return glm::dot(fwd, p - t.origin) < near;
}

bool Camera3D::is_position_in_frustum(const Vec3& p) const {
    Vec2 vs = get_viewport_size();
    Vec4 clip = get_camera_projection(vs.x / vs.y) * get_view_matrix() * Vec4(p, 1.0f);
    return clip.w > 0 && std::fabs(clip.x) <= clip.w && std::fabs(clip.y) <= clip.w && clip.z >= -clip.w && clip.z <= clip.w;
}

static Vec3 unproject_ndc(const Camera3D& c, const Vec2& screen, float ndc_z) {
    Vec2 vs = c.get_viewport_size();
    Mat4 inv = glm::inverse(c.get_camera_projection(vs.x / vs.y) * c.get_view_matrix());
    Vec4 ndc(screen.x / vs.x * 2.0f - 1.0f, 1.0f - screen.y / vs.y * 2.0f, ndc_z, 1.0f);
    Vec4 w = inv * ndc;
    return Vec3(w) / w.w;
}

Vec3 Camera3D::project_ray_origin(const Vec2& screen) const {
    // Orthogonal rays are parallel, so the origin moves with the pixel instead of the direction.
    if (projection == PROJECTION_ORTHOGONAL) return unproject_ndc(*this, screen, -1.0f);
    return get_global_transform().origin;
}

Vec3 Camera3D::project_ray_normal(const Vec2& screen) const {
    if (projection == PROJECTION_ORTHOGONAL) return -glm::normalize(get_global_transform().basis[2]);
    // Any depth on the pixel's ray gives the same direction; 0.5 just picks a point away from the
    // eye.
    Vec3 a = get_global_transform().origin, b = unproject_ndc(*this, screen, 0.5f);
    return glm::normalize(b - a);
}

Vec3 Camera3D::project_position(const Vec2& screen, float z_depth) const {
    Vec3 o = project_ray_origin(screen), n = project_ray_normal(screen);
    Vec3 fwd = -glm::normalize(get_global_transform().basis[2]);
    float c = glm::dot(n, fwd);
    // z_depth is measured along the view axis, not along the ray. A ray 60 degrees off axis has c
    // = 0.5, so depth 10 means travelling 20.
    return o + n * (c > 1e-6f ? z_depth / c : z_depth);
}

}  // namespace eng
