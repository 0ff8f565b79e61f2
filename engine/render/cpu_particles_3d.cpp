// CPU particle simulation: births spread over the lifetime (or in one burst), simple
// ballistic motion with damping, colour and scale over the life.
#include "engine/render/cpu_particles_3d.h"

#include "engine/scene/scene_tree.h"

#include <algorithm>
#include <cmath>

namespace eng {

// Runs a fixed pool of particles: _process scales the frame time and calls _simulate, which ages
// and moves the living, works out how many births fall in the step and hands slots to _spawn in
// ring order. _next counts births and picks slots, _time places the step in the emission cycle,
// and _emit_acc carries fractions of a birth between steps. The pool must match amount, so
// _simulate restarts when they disagree. A one-shot burst ends in two stages, the last birth and
// then the last death, and finished fires after the second.
CPUParticles3D::CPUParticles3D() { cast_shadow = SHADOW_CASTING_SETTING_OFF; }

float CPUParticles3D::_rand(float a, float b) { return a + (b - a) * float(_rng.randf()); }

void CPUParticles3D::restart() {
    _particles.assign(std::max(amount, 0), Particle{});
    _time = 0.0f;
    _emit_acc = 0.0f;
    _next = 0;
    _burst_done = false;
    emitting = true;
    _started = true;
}

void CPUParticles3D::set_amount(int n) {
    amount = std::max(n, 0);
    restart();
}

int CPUParticles3D::_active_count() const {
    int n = 0;
    for (auto& p : _particles) n += p.alive;
    return n;
}

void CPUParticles3D::_spawn(Particle& p) {
    p = Particle{};
    p.alive = true;
    // The larger of the two randomness values counts: lifetime 2 with 0.5 gives lives of 1 to 2
    // seconds. The floor keeps life above zero at full randomness.
    p.life = std::max(lifetime * (1.0f - _rand(0.0f, std::max(lifetime_randomness, randomness))), 0.001f);
    Vec3 local(0.0f);
    switch (emission_shape) {
        case EMISSION_SHAPE_POINT: break;
        case EMISSION_SHAPE_SPHERE:
        case EMISSION_SHAPE_SPHERE_SURFACE: {
            Vec3 d;
            // Points outside the unit ball are drawn again, which keeps the density even; so are
            // those near zero, which normalize could not handle.
            do d = Vec3(_rand(-1, 1), _rand(-1, 1), _rand(-1, 1));
            while (glm::dot(d, d) > 1.0f || glm::dot(d, d) < 1e-6f);
            if (emission_shape == EMISSION_SHAPE_SPHERE_SURFACE) d = glm::normalize(d);
            local = d * emission_sphere_radius;
            break;
        }
        case EMISSION_SHAPE_BOX:
            local = Vec3(_rand(-1, 1), _rand(-1, 1), _rand(-1, 1)) * emission_box_extents;
            break;
        case EMISSION_SHAPE_RING: {
            // Drawing the squared radius and taking its root spreads births evenly over the ring's
            // area: inner 1 and outer 2 draw from 0.25..1, so r runs from 1 to 2.
            float a = _rand(0.0f, 6.2831853f), r = std::sqrt(_rand(emission_ring_inner_radius * emission_ring_inner_radius / std::max(emission_ring_radius * emission_ring_radius, 1e-6f), 1.0f)) * emission_ring_radius;
            Vec3 axis = glm::length(emission_ring_axis) > 0 ? glm::normalize(emission_ring_axis) : Vec3(0, 0, 1);
            // The helper vector changes near the vertical, where a cross product with (0, 1, 0)
            // would vanish.
            Vec3 u = glm::normalize(glm::cross(std::fabs(axis.y) < 0.99f ? Vec3(0, 1, 0) : Vec3(1, 0, 0), axis));
            Vec3 v = glm::cross(axis, u);
            local = (u * std::cos(a) + v * std::sin(a)) * r + axis * _rand(-0.5f, 0.5f) * emission_ring_height;
            break;
        }
    }
    // Direction within the spread cone around `direction`.
    Vec3 dir = glm::length(direction) > 0 ? glm::normalize(direction) : Vec3(1, 0, 0);
    float spread_rad = deg_to_rad(spread);
    float ang = _rand(-spread_rad, spread_rad);
    float roll = _rand(0.0f, 6.2831853f);
    if (flatness > 0) roll = std::round(roll / 3.14159265f) * 3.14159265f * flatness + roll * (1 - flatness);
    Vec3 perp = glm::normalize(glm::cross(dir, std::fabs(dir.y) < 0.99f ? Vec3(0, 1, 0) : Vec3(1, 0, 0)));
    Vec3 perp2 = glm::cross(dir, perp);
    Vec3 off = perp * std::cos(roll) + perp2 * std::sin(roll);
    Vec3 vdir = dir * std::cos(ang) + off * std::sin(ang);
    Vec3 vel = vdir * _rand(initial_velocity_min, initial_velocity_max);
    if (!local_coords) {
        // The node's transform is applied once, at birth, so particles stay behind when the node
        // moves on.
        const Transform3D& g = get_global_transform();
        p.pos = g.xform(local);
        p.vel = g.basis * vel;
    } else {
        p.pos = local;
        p.vel = vel;
    }
    p.scale = _rand(scale_amount_min, scale_amount_max);
    p.angle = deg_to_rad(_rand(angle_min, angle_max));
    p.spin = deg_to_rad(_rand(angular_velocity_min, angular_velocity_max));
    p.damping = _rand(damping_min, damping_max);
    p.anim = _rand(anim_offset_min, anim_offset_max);
    p.anim_speed = _rand(anim_speed_min, anim_speed_max);
    p.tint = color_initial_ramp ? color_initial_ramp->sample(_rand(0.0f, 1.0f)) : Color(1, 1, 1, 1);
}

void CPUParticles3D::_simulate(float dt) {
    if (!_started || (int)_particles.size() != std::max(amount, 0)) restart();
    if (dt <= 0 || lifetime <= 0) return;
    // Ageing and motion; a run that never draws keeps the ageing alone, which is all that
    // decides births, deaths and the end of a burst.
    const bool shown = !is_inside_tree() || !get_tree()->never_drawn;
    for (auto& p : _particles) {
        if (!p.alive) continue;
        p.age += dt;
        if (p.age >= p.life) {
            p.alive = false;
            continue;
        }
        if (!shown) continue;
        p.vel += gravity * dt;
        if (p.damping > 0) {
            float sp = glm::length(p.vel);
            // Damping takes off speed linearly: speed 5, damping 10 and dt 0.1 scale by 4/5.
            // Without the floor at zero a long step would reverse the motion.
            if (sp > 0) p.vel *= std::max(sp - p.damping * dt, 0.0f) / sp;
        }
        p.pos += p.vel * dt;
        p.angle += p.spin * dt;
        p.anim += p.anim_speed * dt / std::max(p.life, 1e-3f);
    }
    if (!emitting) return;
    int n = (int)_particles.size();
    if (n == 0) return;
    if (one_shot && _next >= n) {  // switched on again after a burst: a new burst
        _next = 0;
        _time = 0.0f;
        _emit_acc = 0.0f;
    }
    // Births: the pool is spread over one lifetime; explosiveness squeezes them toward the
    // cycle's start.
    float cycle = lifetime;
    // Lifetime 2 with explosiveness 0.75 leaves a window of 0.5 seconds for the whole pool.
    float window = std::max(cycle * (1.0f - clampf(explosiveness, 0.0f, 1.0f)), 0.0f);
    float t0 = _time, t1 = _time + dt;
    int births = 0;
    if (window <= 1e-6f) {
        // All at once at each cycle start.
        if (t0 == 0.0f || std::floor(t0 / cycle) != std::floor(t1 / cycle)) births = n;
    } else {
        _emit_acc += dt * n / window;
        float in_window = std::fmod(t0, cycle);
        // Past the window the accumulator is cleared, so births pause until the next cycle.
        if (in_window > window) _emit_acc = 0.0f;
        births = (int)_emit_acc;
        _emit_acc -= births;
    }
    if (one_shot) {
        int left = n - _next;
        // A burst uses no slot twice, so births stop at the end of the pool.
        births = std::min(births, std::max(left, 0));
    }
    for (int b = 0; b < births; ++b) {
        _spawn(_particles[_next % n]);
        ++_next;
    }
    _time = t1;
    if (one_shot && _next >= n) {
        emitting = false;
        _burst_done = true;
    }
}

void CPUParticles3D::_process(double delta) {
    if (!_started && preprocess > 0) {
        restart();
        // Fixed steps keep the warm-up independent of the frame rate; speed_scale does not apply
        // to it.
        for (float t = 0; t < preprocess; t += 1.0f / 30.0f) _simulate(1.0f / 30.0f);
    }
    _simulate(float(delta) * speed_scale);
    if (_burst_done && _active_count() == 0) {
        _burst_done = false;
        finished.emit();
    }
}

}  // namespace eng
