// Particles simulated on the CPU in _process and drawn instanced: a mesh per particle, or a
// camera-facing quad (give it a material with a billboard mode; particles without a material
// get an unshaded billboard). Coordinates are the world's unless local_coords.
#pragma once

#include "engine/io/random_number_generator.h"
#include "engine/render/mesh.h"
#include "engine/render/texture.h"
#include "engine/render/visual_instance_3d.h"

#include <vector>

namespace eng {

class CPUParticles3D : public GeometryInstance3D {
public:
    enum EmissionShape { EMISSION_SHAPE_POINT, EMISSION_SHAPE_SPHERE, EMISSION_SHAPE_SPHERE_SURFACE, EMISSION_SHAPE_BOX, EMISSION_SHAPE_RING };
    enum DrawOrder { DRAW_ORDER_INDEX, DRAW_ORDER_LIFETIME, DRAW_ORDER_VIEW_DEPTH };

    CPUParticles3D();
    const char* get_class() const override { return "CPUParticles3D"; }

    bool emitting = true;
    int amount = 8;  // the pool; changing it restarts
    float lifetime = 1.0f;
    bool one_shot = false;
    float preprocess = 0.0f;
    float speed_scale = 1.0f;
    float explosiveness = 0.0f;  // 0 spreads births over the lifetime, 1 births all at once
    float randomness = 0.0f;     // of each particle's lifetime
    float lifetime_randomness = 0.0f;
    bool local_coords = false;
    DrawOrder draw_order = DRAW_ORDER_INDEX;
    Ref<Mesh> mesh;  // null: a 1 x 1 quad

    EmissionShape emission_shape = EMISSION_SHAPE_POINT;
    float emission_sphere_radius = 1.0f;
    Vec3 emission_box_extents{1.0f};  // half sizes
    float emission_ring_radius = 1.0f, emission_ring_inner_radius = 0.0f, emission_ring_height = 0.0f;
    Vec3 emission_ring_axis{0, 0, 1};

    Vec3 direction{1, 0, 0};
    float spread = 45.0f;   // degrees
    float flatness = 0.0f;  // 1 keeps directions in the x-z plane
    Vec3 gravity{0.0f, -9.8f, 0.0f};
    float initial_velocity_min = 0.0f, initial_velocity_max = 0.0f;
    float damping_min = 0.0f, damping_max = 0.0f;
    float angle_min = 0.0f, angle_max = 0.0f;  // degrees about the view axis (billboards)
    float angular_velocity_min = 0.0f, angular_velocity_max = 0.0f;  // degrees per second
    float scale_amount_min = 1.0f, scale_amount_max = 1.0f;
    Ref<Gradient> scale_curve;  // red channel over the life, if set
    Color color{1, 1, 1, 1};
    Ref<Gradient> color_ramp;          // over each particle's life
    Ref<Gradient> color_initial_ramp;  // picked at birth
    // Sprite-sheet frame (0..1 over the frames of the material's sheet).
    float anim_offset_min = 0.0f, anim_offset_max = 0.0f;
    float anim_speed_min = 0.0f, anim_speed_max = 0.0f;
    AABB visibility_aabb{Vec3(-4.0f), Vec3(8.0f)};

    void restart();
    void set_amount(int n);
    // Emitted when a one-shot burst has fully died out.
    Signal<> finished;

    AABB get_aabb() const override { return visibility_aabb; }
    void _process(double delta) override;
    // Advances the simulation (also used by _process and preprocess).
    void _simulate(float dt);

    struct Particle {
        Vec3 pos{0.0f}, vel{0.0f};
        float age = 0.0f, life = 1.0f;
        float scale = 1.0f, angle = 0.0f, spin = 0.0f, damping = 0.0f;
        float anim = 0.0f, anim_speed = 0.0f;
        Color tint{1, 1, 1, 1};
        bool alive = false;
    };
    std::vector<Particle> _particles;
    float _time = 0.0f;       // time within the emission cycle
    float _emit_acc = 0.0f;
    int _next = 0;
    bool _burst_done = false;
    bool _started = false;
    RandomNumberGenerator _rng{12345};
    int _active_count() const;

private:
    void _spawn(Particle& p);
    float _rand(float a, float b);
};

}  // namespace eng
