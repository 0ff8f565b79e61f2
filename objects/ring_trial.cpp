// Ring trials: the pad's and rings' areas answer any hero body (group "player"); the clock
// counts physics ticks so a finish time never depends on the frame rate.
#include "objects/ring_trial.h"

#include "core/sfx.h"
#include "core/ui_style.h"
#include "engine/physics/area3d.h"
#include "engine/physics/shape3d.h"
#include "engine/render/label_3d.h"
#include "engine/render/material.h"
#include "engine/render/mesh_instance_3d.h"
#include "engine/render/primitive_mesh.h"
#include "greybox/map_keys.h"

#include <algorithm>
#include <cstdio>
#include <numbers>

namespace {
using eng::Color;
using eng::StandardMaterial3D;

// Runs a timed race through rings. _ready() builds the pad, arch, beam and rings from the marker;
// a hero entering the pad calls begin(), and each ring entered is marked until the last one ends
// the run as a success. The physics tick keeps the clock and ends the run as a failure when time
// is up. running and the rings' passed flags are the shared state, and _process() derives the
// labels, the visibility and the ring transparency from them every frame.
const Color PAD = Color::html("3a86ff");
const Color PAD_GLOW = Color::html("1b3f8a");
const Color GREEN = Color::html("5fe08a");
const Color GOLD = Color::html("ffcf3a");
const Color GOLD_GLOW = Color::html("b07a00");
const Color GREEN_GLOW = Color::html("1e7a3a");

// Makes a new material on each call, which lets one ring be repainted without touching the others.
std::shared_ptr<StandardMaterial3D> glowing(const Color& c, const Color& glow, float energy = 1.0f) {
    auto m = std::make_shared<StandardMaterial3D>(c);
    m->emission_enabled = true;
    m->emission = glow;
    m->emission_energy_multiplier = energy;
    return m;
}

void paint(StandardMaterial3D& m, const Color& c, const Color& glow) {
    // Keeps the current alpha, because _process() decides how see-through a ring is.
    m.albedo_color = c.with_alpha(m.albedo_color.a);
    m.emission = glow;
}

eng::MeshInstance3D* part(eng::Node3D* parent, eng::Ref<eng::Mesh> mesh, eng::Ref<eng::Material> mat,
                          const eng::Vec3& at, const char* name) {
    auto* n = parent->add_with<eng::MeshInstance3D>([&](eng::MeshInstance3D* n) {
        n->set_name(name);
        n->material_override = std::move(mat);
        n->set_position(at);
    }, std::move(mesh));
    return n;
}

eng::Label3D* label(eng::Node3D* parent, int size, int outline, const eng::Vec3& at, const char* name) {
    auto* l = parent->add_with<eng::Label3D>([&](eng::Label3D* l) {
        l->set_name(name);
        l->font = UIStyle::HEAD();
        l->font_size = size;
        l->outline_size = outline;
        l->pixel_size = 0.006f;
        l->billboard = StandardMaterial3D::BILLBOARD_FIXED_Y;
        l->set_position(at);
    });
    return l;
}

void sound(const std::string& key, float db, float pitch = 1.0f) {
    // Without a sound player the trial runs silently.
    if (Sfx* s = Sfx::instance()) s->play(key, std::nullopt, db, pitch);
}

bool is_hero(eng::Node3D* body) { return body && body->is_in_group("player"); }
}  // namespace

RingTrial::RingTrial() { set_name("Trial"); }

std::unique_ptr<RingTrial> RingTrial::make(const MapEntry& marker) {
    static const eng::Json empty = eng::Json::object();
    const eng::Json& m = marker ? *marker : empty;
    auto t = std::make_unique<RingTrial>();
    t->marker = marker;
    t->set_name("Trial_" + valid_node_name(MarkerKeys::id(m)));
    t->set_position(MarkerKeys::pos(m));
    t->limit = MapData::num(m, "time", 30.0);
    return t;
}

std::string RingTrial::key() const {
    if (!marker) return "-trial";
    // The marker's own "key" wins; otherwise the id is used, so a marker with the id "roof" gives
    // "roof-trial".
    return MapData::text(*marker, "key", MarkerKeys::id(*marker) + "-trial");
}

int RingTrial::passed_count() const {
    // Counted from the flags each time, so clearing the flags in begin() is all the reset the
    // count needs.
    return int(std::count_if(_rings.begin(), _rings.end(), [](const TrialRing& r) { return r.passed; }));
}

void RingTrial::_ready() {
    // The pad pointer doubles as the mark that everything is built, so a repeated _ready() adds
    // nothing.
    if (!_pad) _build();
}

void RingTrial::_build() {
    // Start pad: a detector nothing else can detect, from the ground to 2 m.
    _pad = add_with<eng::Area3D>([&](eng::Area3D* _pad) {
        _pad->set_collision_layer(0);
        // The mask lets in any body on that layer; is_hero() sorts out the hero's when the signal
        // arrives.
        _pad->set_collision_mask(1);
        _pad->add_shape(std::make_shared<eng::CylinderShape3D>(float(PAD_R), 2.0f),
                        eng::Transform3D(eng::Mat3(1.0f), {0.0f, 1.0f, 0.0f}));
    }, "Pad");
    _pad->body_entered.connect(this, [this](eng::Node3D* b) { _on_pad(b); });
    _pad_mat = glowing(PAD, PAD_GLOW);
    auto disc = std::make_shared<eng::CylinderMesh>();
    disc->top_radius = disc->bottom_radius = float(PAD_R);
    disc->height = 0.1f;
    part(this, disc, _pad_mat, {0.0f, 0.05f, 0.0f}, "PadDisc");

    _arch_mat = glowing(PAD, Color::html("2a6aff"), 1.4f);
    auto leg = std::make_shared<eng::CylinderMesh>();
    leg->top_radius = 0.12f;
    leg->bottom_radius = 0.16f;
    leg->height = 3.2f;
    // A leg 3.2 high centred at 1.6 stands on the ground. The crossbar's underside is at 3.05, so
    // it overlaps the leg tops by 0.15 and leaves no gap.
    part(this, leg, _arch_mat, {-1.7f, 1.6f, 0.0f}, "ArchLeg");
    part(this, leg, _arch_mat, {1.7f, 1.6f, 0.0f}, "ArchLeg");
    part(this, std::make_shared<eng::BoxMesh>(eng::Vec3(3.8f, 0.5f, 0.3f)), _arch_mat, {0.0f, 3.3f, 0.0f}, "ArchTop");

    _sign = label(this, 96, 22, {0.0f, 4.15f, 0.0f}, "Sign");
    _sign->text = "START";
    _sign->modulate = Color::html("fff3a8");
    _sign->outline_modulate = Color::html("1a0f24");
    _info = label(this, 56, 14, {0.0f, 4.85f, 0.0f}, "Info");

    // The beam marks the trial from afar: an open, additive tube.
    auto tube = std::make_shared<eng::CylinderMesh>();
    tube->bottom_radius = 1.4f;
    tube->top_radius = 1.6f;
    tube->height = 22.0f;
    // With the ends open and culling off, the inner wall of the tube is drawn too, so the beam
    // also shows from within.
    tube->cap_top = tube->cap_bottom = false;
    _beam_mat = std::make_shared<StandardMaterial3D>(Color(0.25f, 0.55f, 1.0f, 0.12f));
    _beam_mat->shading_mode = StandardMaterial3D::SHADING_MODE_UNSHADED;
    _beam_mat->blend_mode = StandardMaterial3D::BLEND_MODE_ADD;
    _beam_mat->transparency = StandardMaterial3D::TRANSPARENCY_ALPHA;
    _beam_mat->cull_mode = StandardMaterial3D::CULL_DISABLED;
    _beam_mat->cast_shadows = false;
    _beam = part(this, tube, _beam_mat, {0.0f, 11.0f, 0.0f}, "Beam");
    _beam->cast_shadow = eng::GeometryInstance3D::SHADOW_CASTING_SETTING_OFF;

    // Rings, placed in world coordinates.
    const eng::Json* list = nullptr;
    // A missing list, or one that is not an array, leaves the pointer null and the loop below does
    // not run.
    if (marker)
        if (auto it = marker->find("rings"); it != marker->end() && it->is_array()) list = &*it;
    auto torus = std::make_shared<eng::TorusMesh>();
    torus->inner_radius = 1.6f;
    torus->outer_radius = 2.0f;
    for (size_t i = 0; list && i < list->size(); ++i) {
        const eng::Json& e = (*list)[i];
        // An entry needs three numbers for its position; a bad one is skipped without stopping the
        // rest. A fourth number is an optional yaw in degrees.
        if (!e.is_array() || e.size() < 3 || !e[0].is_number() || !e[1].is_number() || !e[2].is_number()) continue;
        float yaw = e.size() >= 4 && e[3].is_number() ? e[3].get<float>() : 0.0f;
        TrialRing r;
        r.node = add_with<eng::Area3D>([&](eng::Area3D* n) {
            n->set_collision_layer(0);
            n->set_collision_mask(1);
            n->add_shape(std::make_shared<eng::SphereShape3D>(float(RING_R)));
        }, "Ring");
        // The rings are children of the trial, but their map positions are in world space, so the
        // global transform is set, and only once the node has been added.
        r.node->set_global_transform(eng::Transform3D(eng::basis_from_euler({0.0f, eng::deg_to_rad(yaw), 0.0f}),
                                                      {e[0].get<float>(), e[1].get<float>(), e[2].get<float>()}));
        r.mat = glowing(GOLD, GOLD_GLOW);
        // Stood upright: the torus's axis turned from y onto z.
        auto* mesh = part(r.node, torus, r.mat, eng::Vec3(0.0f), "RingMesh");
        mesh->set_rotation({float(std::numbers::pi / 2), 0.0f, 0.0f});
        // The index counts the rings kept, not the entries read: if entry 1 is skipped, entry 2
        // becomes ring 1. The handler holds an index rather than a reference because push_back may
        // move the vector's elements.
        const size_t index = _rings.size();
        r.node->body_entered.connect(this, [this, index](eng::Node3D* b) { _on_ring(index, b); });
        _rings.push_back(r);
    }
    // Fills in the texts and the faint look now, so the first frame does not show unset labels.
    _process(0.0);
}

void RingTrial::begin() {
    // The whole run state is reset here, so calling begin() during a run starts it over. started
    // goes out last, when listeners can already read the fresh clock and rings.
    running = true;
    sound("trial_start", -2.0f);
    time_left = limit;
    elapsed = 0.0;
    for (TrialRing& r : _rings) {
        r.passed = false;
        paint(*r.mat, GOLD, GOLD_GLOW);
    }
    if (_pad_mat) _pad_mat->albedo_color = GREEN;
    started.emit(this);
}

void RingTrial::_on_pad(eng::Node3D* body) {
    // Entering the pad again during a run does not restart it.
    if (!running && is_hero(body)) begin();
}

void RingTrial::_on_ring(size_t i, eng::Node3D* body) {
    // The range check must stand before the flag is read. A ring already passed is ignored, so
    // flying through it twice counts once; the order of the rings does not matter.
    if (!running || i >= _rings.size() || _rings[i].passed || !is_hero(body)) return;
    TrialRing& r = _rings[i];
    r.passed = true;
    paint(*r.mat, GREEN, GREEN_GLOW);
    // The flag is already set, so the pitch climbs from the first ring on: 1.08 for the first,
    // 1.24 for the third.
    sound("ring", -4.0f, 1.0f + 0.08f * float(passed_count()));
    if (passed_count() == ring_total()) _end(true);
}

void RingTrial::_end(bool success) {
    // Cleared before the signals go out, so a listener may call begin() at once and nothing after
    // the emit undoes the new run. The passed flags and elapsed stay as they are until then.
    running = false;
    if (_pad_mat) _pad_mat->albedo_color = PAD;
    sound(success ? "trial_success" : "trial_fail", -2.0f);
    if (success) finished.emit(this, elapsed);
    else failed.emit(this);
}

void RingTrial::_physics_process(double dt) {
    // Once the last ring has ended the run the clock stands still, so a success cannot be followed
    // by a failure.
    if (!running) return;
    elapsed += dt;
    time_left -= dt;
    if (time_left <= 0.0) _end(false);
}

std::string RingTrial::info_text() const {
    // During a run the text gives rings passed and seconds left, never below 0.0. At rest it gives
    // the limit in whole seconds, cut off rather than rounded: 45.5 shows as 45s.
    char buf[96];
    if (running)
        std::snprintf(buf, sizeof buf, "%d / %d   %.1f", passed_count(), ring_total(), std::max(time_left, 0.0));
    else
        std::snprintf(buf, sizeof buf, "RING RUN \xC2\xB7 %d RINGS \xC2\xB7 %ds", ring_total(), int(limit));
    return buf;
}

eng::Color RingTrial::info_color() const {
    if (!running) return Color::html("b8e0ff");
    // The warning colour starts below 5 seconds; at exactly 5.0 the text is still green.
    return time_left < 5.0 ? Color::html("ff6b6b") : GREEN;
}

void RingTrial::_process(double) {
    // The null checks allow a call before the parts are built.
    if (_info) {
        _info->text = info_text();
        _info->modulate = info_color();
    }
    if (_sign) _sign->set_visible(!running);
    if (_beam) _beam->set_visible(!running);
    for (TrialRing& r : _rings) {
        // Rings are faint only while waiting to be run. Those passed in the last run stay opaque
        // until begin() clears their flags.
        bool faint = !running && !r.passed;
        r.mat->albedo_color.a = faint ? 0.45f : 1.0f;
        // Switched together with the alpha, because the 0.45 only takes effect with alpha
        // transparency on, and opaque rings then skip blending.
        r.mat->transparency = faint ? StandardMaterial3D::TRANSPARENCY_ALPHA : StandardMaterial3D::TRANSPARENCY_DISABLED;
    }
}
