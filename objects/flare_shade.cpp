// The flare world's shade pools: found from the block names, laid on the floor under each
// block, and pulsed with their labels while a flare is coming or burning.
#include "objects/flare_shade.h"

#include "core/sfx.h"
#include "core/ui_style.h"
#include "engine/physics/physics_space.h"
#include "engine/render/label_3d.h"
#include "engine/render/material.h"
#include "engine/render/mesh_instance_3d.h"
#include "engine/render/primitive_mesh.h"
#include "engine/render/texture.h"
#include "objects/object_world.h"
#include "greybox/map_keys.h"

#include <algorithm>
#include <cctype>
#include <cmath>

using eng::Color;
using eng::Vec3;

namespace {

// Opaque white in the middle, clear at the square's edge: the pool fades out at its rim.
eng::Ref<eng::Texture2D> square_fade() {
    // Built on the first call and then shared by every pool; the tint and the alpha come from each
    // pool's own material.
    static eng::Ref<eng::GradientTexture2D> tex;
    if (tex) return tex;
    tex = std::make_shared<eng::GradientTexture2D>();
    tex->gradient = std::make_shared<eng::Gradient>(std::vector<float>{0.0f, 1.0f},
                                                    std::vector<Color>{Color(1, 1, 1, 1), Color(1, 1, 1, 0)});
    tex->fill = eng::GradientTexture2D::FILL_SQUARE;
    // From the centre to the middle of one side: the gradient's end falls on the square's edge.
    tex->fill_from = {0.5f, 0.5f};
    tex->fill_to = {1.0f, 0.5f};
    return tex;
}

}  // namespace

FlareShade::FlareShade() { set_name("FlareShade"); }

bool FlareShade::is_shade_name(const std::string& name) {
    std::string low = name;
    // The cast to unsigned char matters: `std::tolower` is undefined for negative values, which a
    // plain char can hold for non-ASCII bytes.
    std::transform(low.begin(), low.end(), low.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    // A plain substring test, so "Cab_02" and "Old Roof" both match. A short word widens the net:
    // "cab" matches anywhere inside a longer word and already covers "cabana".
    for (const char* w : WORDS)
        if (low.find(w) != std::string::npos) return true;
    return false;
}

void FlareShade::_ready() { eng::start(this, _lay_later()); }

eng::Task FlareShade::_lay_later() {
    co_await eng::next_tick();
    co_await eng::next_tick();
    _make_pools();
}

void FlareShade::_make_pools() {
    // Without `main` nothing is marked as made, so a later call can still lay the pools.
    if (_made || !main) return;
    // Set before the space is looked up, so from here on there is one attempt, whatever it finds.
    _made = true;
    eng::PhysicsSpace* space = eng::PhysicsSpace::of(this);
    if (!space) return;
    for (const MapEntry& e : main->world_data().blocks) {
        // Skips null entries, blocks without a rectangle and names that are not cover.
        if (!e || !BlockKeys::has_rect(*e) || !is_shade_name(MapData::text(*e, "name"))) continue;
        const PlanarRect r = BlockKeys::rect(*e);
        const Vec3 c(float(r.center_x()), float(BlockKeys::y(*e) - 0.2), float(r.center_z()));
        // The ray starts 0.2 below the block's `y` and goes straight down. For a block at 4.0 it
        // runs from 3.8 to 3.8 - 12 = -8.2, and the hit point gives the floor height.
        eng::RayResult hit = space->intersect_ray(c, c - Vec3(0.0f, FLOOR_REACH, 0.0f));
        if (!hit) continue;  // no floor below: no pool
        const float floor_y = hit.position.y;

        Pool p;
        // One material per pool, held both by the mesh and by `Pool`, so `_process` can change the
        // alpha through `mat`.
        p.mat = std::make_shared<eng::StandardMaterial3D>(Color(0.3f, 0.6f, 1.0f, POOL_ALPHA));
        p.mat->shading_mode = eng::StandardMaterial3D::SHADING_MODE_UNSHADED;
        p.mat->transparency = eng::StandardMaterial3D::TRANSPARENCY_ALPHA;
        p.mat->albedo_texture = square_fade();
        p.mat->cast_shadows = false;
        // The plane covers 0.9 of the block's rectangle: a 4 by 3 awning gets a 3.6 by 2.7 pool, a
        // little inside the real cover.
        p.mesh = add_with<eng::MeshInstance3D>([&](eng::MeshInstance3D* m) {
            m->set_name("ShadePool");
            m->material_override = p.mat;
            m->cast_shadow = eng::GeometryInstance3D::SHADOW_CASTING_SETTING_OFF;
        }, std::make_shared<eng::PlaneMesh>(eng::Vec2(0.9f * float(r.w), 0.9f * float(r.d))));
        // Block and ray coordinates are world ones, hence the global position, set once the node
        // has been added. The 0.04 lift keeps the pool from flickering against the floor.
        p.mesh->set_global_position({c.x, floor_y + 0.04f, c.z});

        p.label = add_with<eng::Label3D>([&](eng::Label3D* l) {
            l->set_name("ShadeLabel");
            l->font = UIStyle::HEAD();
            l->font_size = 80;
            l->outline_size = 18;
            l->pixel_size = 0.01f;
            l->modulate = Color::html("9ad0ff");
            l->outline_modulate = Color::html("10203a");
            l->billboard = eng::StandardMaterial3D::BILLBOARD_ENABLED;
            // Drawn over whatever stands in front, so the sign can be read through walls and the
            // awning itself.
            l->no_depth_test = true;
        }, "SHADE");
        p.label->set_global_position({c.x, floor_y + 2.2f, c.z});
        p.label->set_visible(false);
        _pools.push_back(p);
    }
}

// Any other state, or no `main`, counts as calm.
bool FlareShade::_warning() const {
    if (!main) return false;
    const std::string& s = main->flare_state();
    return s == "warn" || s == "burst";
}

void FlareShade::_process(double) {
    const bool warning = _warning();
    // The blink follows the program's clock so it never hangs on a world's pause or time.
    const double t = double(main ? main->_now_ms() : Sfx::now_msec()) / 1000.0;
    // Swings between 0.55 - 0.35 = 0.2 and 0.55 + 0.35 = 0.9, about twice a second (12 / 2 pi).
    // When the warning ends, the next frame puts the resting alpha back and hides the labels.
    const float alpha = warning ? float(0.55 + 0.35 * std::sin(12.0 * t)) : POOL_ALPHA;
    for (Pool& p : _pools) {
        p.mat->albedo_color.a = alpha;
        p.label->set_visible(warning);
    }
}
