// RenderScene bookkeeping and the join/leave of the render nodes (no GL here).
#include "engine/render/render_scene.h"

#include "engine/render/camera_3d.h"
#include "engine/render/decal.h"
#include "engine/render/environment.h"
#include "engine/render/light_3d.h"
#include "engine/render/mesh_instance_3d.h"
#include "engine/render/sub_viewport.h"
#include "engine/render/visual_instance_3d.h"

namespace eng {

// Clearing each back pointer keeps a node that outlives the world from reaching into freed lists:
// _leave() and the node destructors below do nothing once _scene is null.
RenderScene::~RenderScene() {
    // The world may die before its nodes leave (a sub-view deleted while attached).
    for (auto* n : geometry) n->_scene = nullptr;
    for (auto* n : lights) n->_scene = nullptr;
    for (auto* n : decals) n->_scene = nullptr;
    for (auto* n : cameras) n->_scene = nullptr;
    for (auto* n : environments) n->_scene = nullptr;
}

// Views are matched by address, and a null view stands for the window. A view never registered and
// one whose camera was set to null both give nullptr.
Camera3D* RenderScene::get_current_camera(const SubViewport* view) const {
    for (auto& c : _current)
        if (c.view == view) return c.camera;
    return nullptr;
}

// Overwrites the view's entry if it has one, so _current holds at most one entry per view and the
// lookup above can stop at the first match.
void RenderScene::set_current_camera(const SubViewport* view, Camera3D* cam) {
    for (auto& c : _current)
        if (c.view == view) {
            c.camera = cam;
            return;
        }
    _current.push_back({view, cam});
}

// Joined nodes with no environment resource are passed over, so the second node's is returned when
// the first has none.
Environment* RenderScene::get_environment() const {
    for (auto* w : environments)
        if (w->environment) return w->environment.get();
    return nullptr;
}

// ---- VisualInstance3D

VisualInstance3D::VisualInstance3D() {
    // Signals, not overridable callbacks: a subclass that forgets the base _enter_tree
    // still joins.
    _conn_enter = tree_entered.connect([this] { _join(); });
    _conn_exit = tree_exiting.connect([this] { _leave(); });
}

VisualInstance3D::~VisualInstance3D() {
    // Deleted while still in the tree: the derived part is gone, so no virtual calls here.
    tree_entered.disconnect(_conn_enter);
    tree_exiting.disconnect(_conn_exit);
    // Null here means the node never joined, has already left, or outlived its RenderScene.
    if (!_scene) return;
    auto drop = [this](auto& list) {
        // The type that chose the list can no longer be asked, so all three are searched,
        // comparing each entry as its base pointer with this.
        std::erase_if(list, [this](auto* n) { return static_cast<VisualInstance3D*>(n) == this; });
    };
    drop(_scene->geometry);
    drop(_scene->lights);
    drop(_scene->decals);
    _scene = nullptr;
}

void VisualInstance3D::set_layer_mask_value(int layer, bool on) {
    if (layer < 1 || layer > 32) return;
    // Layers count from 1: layer 3 gives 1u << 2 = 4, and layer 32 the top bit, which is why the
    // shifted one is unsigned.
    uint32_t bit = 1u << (layer - 1);
    layers = on ? (layers | bit) : (layers & ~bit);
}

void VisualInstance3D::_join() {
    World3D* w = get_world_3d();
    if (!w) return;
    _scene = &w->ext<RenderScene>();
    _render_enter(*_scene);
}

void VisualInstance3D::_leave() {
    if (!_scene) return;
    // Uses the scene remembered by _join(), so the node is removed from the same lists it was
    // added to.
    _render_exit(*_scene);
    _scene = nullptr;
}

// These pairs pick the list by node type. add_to skips a node already listed and remove_from
// ignores one that is absent, so repeated calls do no harm.
void GeometryInstance3D::_render_enter(RenderScene& s) { RenderScene::add_to(s.geometry, this); }
void GeometryInstance3D::_render_exit(RenderScene& s) { RenderScene::remove_from(s.geometry, this); }
void Light3D::_render_enter(RenderScene& s) { RenderScene::add_to(s.lights, this); }
void Light3D::_render_exit(RenderScene& s) { RenderScene::remove_from(s.lights, this); }
void Decal::_render_enter(RenderScene& s) { RenderScene::add_to(s.decals, this); }
void Decal::_render_exit(RenderScene& s) { RenderScene::remove_from(s.decals, this); }

Vec3 DirectionalLight3D::get_direction() const {
    // The light shines along its local -z axis. Dividing by the length removes node scale; a z
    // axis scaled to zero falls back to straight down.
    Vec3 d = -get_global_transform().basis[2];
    float l = glm::length(d);
    return l > 0 ? d / l : Vec3(0, -1, 0);
}

// ---- MeshInstance3D

void MeshInstance3D::set_surface_override_material(int surface, Ref<Material> m) {
    if (surface < 0) return;
    // Setting surface 3 on an empty list grows it to 4 entries; 0 to 2 stay null, which reads as
    // no override.
    if ((int)_surface_overrides.size() <= surface) _surface_overrides.resize(surface + 1);
    _surface_overrides[surface] = std::move(m);
}

Ref<Material> MeshInstance3D::get_surface_override_material(int surface) const {
    return surface >= 0 && surface < (int)_surface_overrides.size() ? _surface_overrides[surface] : nullptr;
}

Ref<Material> MeshInstance3D::get_active_material(int surface) const {
    // The node-wide override wins over the per-surface one, which wins over the mesh's own
    // material. The result may be null, and the renderer then draws its default material.
    if (material_override) return material_override;
    if (auto m = get_surface_override_material(surface)) return m;
    return mesh ? mesh->surface_get_material(surface) : nullptr;
}

// ---- WorldEnvironment

WorldEnvironment::WorldEnvironment() {
    _conn_enter = tree_entered.connect([this] {
        if (World3D* w = get_world_3d()) {
            _scene = &w->ext<RenderScene>();
            RenderScene::add_to(_scene->environments, this);
        }
    });
    _conn_exit = tree_exiting.connect([this] {
        if (_scene) RenderScene::remove_from(_scene->environments, this);
        _scene = nullptr;
    });
}

WorldEnvironment::~WorldEnvironment() {
    tree_entered.disconnect(_conn_enter);
    tree_exiting.disconnect(_conn_exit);
    if (_scene) RenderScene::remove_from(_scene->environments, this);
}

// ---- SubViewport

namespace {
std::vector<SubViewport*>& viewports() {
    // Built on first call, so the list exists even for a view constructed during static
    // initialisation.
    static std::vector<SubViewport*> v;
    return v;
}
}  // namespace

SubViewport::SubViewport() : _texture(std::make_shared<ViewportTexture>()) { viewports().push_back(this); }

SubViewport::~SubViewport() {
    // Renderer::sweep() frees the targets of views missing from this list, so a destroyed view
    // must not stay in it.
    RenderScene::remove_from(viewports(), this);
    _texture->_gl_id = 0;  // the renderer frees its target when it sees the view gone
}

const std::vector<SubViewport*>& SubViewport::all() { return viewports(); }

void SubViewport::set_use_own_world_3d(bool on) {
    // Switching on twice keeps the existing world; switching off destroys it.
    if (on && !_own_world)
        _own_world = std::make_unique<World3D>();
    else if (!on)
        _own_world.reset();
}

World3D* SubViewport::get_view_world_3d() const { return get_world_3d(); }

Camera3D* SubViewport::get_camera_3d() const {
    World3D* w = get_world_3d();
    if (!w) return nullptr;
    // A world that nothing has rendered into may have no RenderScene, so this lookup can give
    // null, unlike the reference _join() takes.
    auto* s = w->find_ext<RenderScene>();
    return s ? s->get_current_camera(this) : nullptr;
}

}  // namespace eng
