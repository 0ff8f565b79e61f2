// The mirror puddle: its water and rim, the hero's step in, the wet and dry answers, the
// platforms' showing, holding, blinking and hiding, and the short look-down shot.
#include "objects/mirror_puddle.h"
#include "objects/object_world.h"

#include "core/sfx.h"
#include "engine/physics/collision_object3d.h"
#include "engine/physics/static_body3d.h"
#include "engine/render/camera_3d.h"
#include "engine/render/material.h"
#include "engine/render/mesh_instance_3d.h"
#include "engine/render/primitive_mesh.h"
#include "engine/task/tween.h"
#include "greybox/map_keys.h"
#include "player/qz5_camera.h"
#include "player/qz5_player.h"

#include <algorithm>
#include <cmath>

using eng::Color;
using eng::Vec3;

namespace {

// Moves `v` by at most `step` and stops on the goal: 0.9 toward 1.0 by 0.3 gives 1.0, not 1.2.
// `step` must not be negative.
double toward(double v, double goal, double step) {
    if (v < goal) return std::min(goal, v + step);
    return std::max(goal, v - step);
}

// Ignores height; both callers test `y` separately.
double flat_distance(const Vec3& a, const Vec3& b) { return std::hypot(double(a.x - b.x), double(a.z - b.z)); }

}  // namespace

MirrorPuddle::MirrorPuddle() { set_name("MirrorPuddle"); }

// `main` is kept as a plain pointer and not owned. It may be null: the puddle then stays dry and
// leaves the platforms alone.
std::unique_ptr<MirrorPuddle> MirrorPuddle::make(ObjectWorld* main, const MapEntry& marker) {
    static const eng::Json empty = eng::Json::object();
    const eng::Json& m = marker ? *marker : empty;
    auto p = std::make_unique<MirrorPuddle>();
    p->main = main;
    p->marker = marker;
    p->id = MarkerKeys::id(m);
    p->set_name("MirrorPuddle_" + valid_node_name(p->id));
    // The water disc is 0.03 thick and centred, so this lift puts its underside 0.015 above the
    // marker's point.
    p->set_position(MarkerKeys::pos(m) + Vec3(0.0f, 0.03f, 0.0f));
    return p;
}

void MirrorPuddle::_ready() { _build(); }

void MirrorPuddle::_build() {
    if (_built) return;
    _built = true;
    _water_mat = std::make_shared<eng::StandardMaterial3D>(Color::html("0b1430"));
    _water_mat->metallic = 1.0f;
    _water_mat->roughness = 0.03f;
    _water_mat->emission_enabled = true;
    _water_mat->emission = Color::html("3fb8ff");
    // The glow and the rim's alpha both start at zero, so the physics tick fades them in from a
    // dark puddle.
    _water_mat->emission_energy_multiplier = 0.0f;
    _water = add_with<eng::MeshInstance3D>([&](eng::MeshInstance3D* _water) {
        _water->set_name("Water");
        _water->material_override = _water_mat;
        _water->cast_shadow = eng::GeometryInstance3D::SHADOW_CASTING_SETTING_OFF;
    }, std::make_shared<eng::CylinderMesh>(float(RADIUS), float(RADIUS), 0.03f, 40));

    auto rim = std::make_shared<eng::TorusMesh>(2.32f, 2.48f);
    rim->rings = 40;
    _rim_mat = std::make_shared<eng::StandardMaterial3D>(Color(0.55f, 0.9f, 1.0f, 0.0f));
    _rim_mat->shading_mode = eng::StandardMaterial3D::SHADING_MODE_UNSHADED;
    _rim_mat->transparency = eng::StandardMaterial3D::TRANSPARENCY_ALPHA;
    _rim_mat->cast_shadows = false;
    _rim = add_with<eng::MeshInstance3D>([&](eng::MeshInstance3D* _rim) {
        _rim->set_name("Rim");
        _rim->material_override = _rim_mat;
        _rim->set_scale({1.0f, 0.15f, 1.0f});
        _rim->cast_shadow = eng::GeometryInstance3D::SHADOW_CASTING_SETTING_OFF;
    }, rim);
}

// Strictly above 0.15: a drizzle of exactly that value still counts as dry.
bool MirrorPuddle::raining() const { return main && main->rain() > 0.15; }

void MirrorPuddle::_physics_process(double dt) {
    // Returns at once after the first build; it guarantees that the materials used below exist.
    _build();
    _t += dt;
    const bool wet = raining();

    double glow = 0.0;
    // Showing takes priority over rain. The target swings from 0.8 to 1.6 while showing, and from
    // 0.1 to 0.6 in rain alone.
    if (showing()) glow = 1.2 + 0.4 * std::sin(6.0 * _t);
    else if (wet) glow = 0.35 + 0.25 * std::sin(3.0 * _t);
    _water_mat->emission_energy_multiplier =
        float(toward(_water_mat->emission_energy_multiplier, glow, 2.0 * dt));
    // Changes by at most 1.0 per second, so the rim needs 0.55 s to appear fully or to vanish.
    _rim_mat->albedo_color.a = float(toward(_rim_mat->albedo_color.a, (wet || showing()) ? 0.55 : 0.0, dt));

    QZ5Player* hero = main ? main->hero() : nullptr;
    if (hero) {
        const Vec3 h = hero->get_global_position();
        const Vec3 me = get_global_position();
        // The height limit keeps a hero well above the puddle, as on a high platform, from
        // counting as in the water.
        const bool in = flat_distance(h, me) < RADIUS + 0.3 && std::abs(h.y - me.y) < 1.5f;
        // Acts on the step from outside to inside only. Standing in the puddle does not repeat it,
        // and rain that starts meanwhile does nothing until he leaves and steps in again.
        if (in && !_inside) _step_in(wet);
        _inside = in;
    }

    if (!showing()) return;
    // Tops the timer up to `HOLD_SECS` but never shortens a longer one. It comes before the
    // subtraction, so platforms the hero is using are refilled before the timer can run out.
    if (hero && _hero_on_platforms(hero->get_global_position())) _shown = std::max(_shown, HOLD_SECS);
    _shown -= dt;
    if (_shown <= 0.0) {
        _shown = 0.0;
        _show(false);
    } else {
        // A refill from the hero coming near can land mid-blink: show them again then.
        _blink(_shown >= BLINK_SECS || std::fmod(_t, 0.3) >= 0.15);
    }
}

// True near any live platform of this puddle, not just in contact with one, so a hero jumping
// between them keeps them up as well.
bool MirrorPuddle::_hero_on_platforms(const Vec3& hero) const {
    auto* platforms = main ? main->mirror_platforms(id) : nullptr;
    if (!platforms) return false;
    for (const auto& ref : *platforms) {
        eng::StaticBody3D* b = ref.get();
        if (!b) continue;
        const Vec3 o = b->get_global_position();
        // Within 5.0 horizontally and no more than 1.0 below the platform's origin: for one at
        // height 6.0 the hero must be above 5.0. There is no upper limit.
        if (flat_distance(hero, o) < 5.0 && hero.y > o.y - 1.0f) return true;
    }
    return false;
}

void MirrorPuddle::_step_in(bool wet) {
    if (!main) return;
    if (!wet) {
        const int64_t now = main->_now_ms();
        // An empty `_hint_at` means the hint was never given, so the first dry step always speaks.
        // After that it is silent until more than `HINT_GAP_MS` has passed.
        if (_hint_at && now - *_hint_at <= HINT_GAP_MS) return;
        _hint_at = now;
        main->say(HINT, 3.0);
        return;
    }
    if (Sfx* sfx = Sfx::instance()) sfx->play("splash", std::nullopt, -6.0f);
    // Read before the timer is refilled, since that refill is what starts the showing.
    const bool first = !showing();
    _shown = SHOW_SECS;
    _show(true);
    // Stepping in again while the platforms show restarts the timer and the splash, but not the
    // message or the camera shot.
    if (!first) return;
    main->say(marker ? MapData::text(*marker, "shows", SHOWS) : std::string(SHOWS), 4.5);
    // `_look_down` uses the hero camera and its `cam` without checking them, so both are tested
    // here.
    if (main->hero_cam() && main->hero_cam()->cam && !main->has_arg("mirrortest")) eng::start(this, _look_down());
}

void MirrorPuddle::_show(bool on) {
    // Visibility and collision change together. With layer 0 a hidden platform is on no collision
    // layer, so nothing invisible is left to stand on.
    if (auto* platforms = main ? main->mirror_platforms(id) : nullptr) {
        for (const auto& ref : *platforms)
            if (eng::StaticBody3D* b = ref.get()) {
                b->set_visible(on);
                b->set_collision_layer(on ? 1u : 0u);
            }
    }
    if (!on || !main) return;
    // Revealed pickups stay when the platforms hide again.
    for (const MapEntry& m : main->world_data().markers)
        if (m && MarkerKeys::mirror(*m) == id) main->reveal(MarkerKeys::id(*m));
}

// Changes the look alone. The collision layer stays, so a platform in the dark half of a blink
// (0.15 s of every 0.3 s) still carries the hero.
void MirrorPuddle::_blink(bool visible) {
    auto* platforms = main ? main->mirror_platforms(id) : nullptr;
    if (!platforms) return;
    for (const auto& ref : *platforms)
        if (eng::StaticBody3D* b = ref.get()) b->set_visible(visible);
}

eng::Task MirrorPuddle::_look_down() {
    ++_shots;
    // The shot lasts 0.5 + 1.1 + 0.5 = 2.1 s, and either camera can go away in that time, so both
    // are held weakly.
    eng::WeakRef<eng::Camera3D> orbit(main->hero_cam()->cam);
    auto* shot = main->world_root()->add_with<eng::Camera3D>([&](eng::Camera3D* shot) {
        shot->set_name("MirrorShot");
    });
    // Starts with the orbit camera's exact view and field of view, so the switch to the new camera
    // causes no jump.
    shot->set_global_transform(orbit->get_global_transform());
    shot->fov = orbit->fov;
    shot->make_current();
    eng::WeakRef<eng::Camera3D> shot_ref(shot);
    const Vec3 centre = get_global_position();
    // k blends from the orbit camera as it is now (0) to the view down at the puddle (1).
    auto blend = [orbit, shot_ref, centre](const double& k) {
        eng::Camera3D* o = orbit.get();
        eng::Camera3D* s = shot_ref.get();
        if (!o || !s) return;
        // Read afresh on each step, so the way back ends where the orbit camera is by then, not
        // where it was when the shot began.
        const eng::Transform3D from = o->get_global_transform();
        eng::Transform3D look;
        look.origin = from.origin + Vec3(0.0f, 0.6f, 0.0f);
        look = look.looking_at(centre);
        // The turn is blended as unit quaternions, because mixing the two matrices directly would
        // skew the view on the way.
        const eng::Quat qa = glm::normalize(glm::quat_cast(from.basis));
        const eng::Quat qb = glm::normalize(glm::quat_cast(look.basis));
        const float t = float(k);
        s->set_global_transform({glm::mat3_cast(glm::slerp(qa, qb, t)), glm::mix(from.origin, look.origin, t)});
    };
    auto tw = eng::create_tween(shot);
    tw->set_trans(eng::Tween::TRANS_SINE).set_ease(eng::Tween::EASE_IN_OUT);
    tw->tween_method(blend, 0.0, 1.0, 0.5);
    // A blend from 1 to 1 is a hold that still runs `blend` each step, so the shot keeps following
    // the orbit camera's position.
    tw->tween_method(blend, 1.0, 1.0, 1.1);
    tw->tween_method(blend, 1.0, 0.0, 0.5);
    co_await eng::wait_for(tw);
    // The view goes back to the orbit camera before the shot camera is queued for freeing, so the
    // current camera is not the one being removed.
    if (eng::Camera3D* o = orbit.get()) o->make_current();
    if (eng::Camera3D* s = shot_ref.get()) s->queue_free();
}
